/*
 * Recognises vehicle boards and radios among the machine's serial ports and filters out ports that
 * are of no use for a vehicle link. Board knowledge comes from a JSON table, held in static lists
 * that all port objects share and loaded by the first lookup or by loadBoardListFromJson. Each
 * lookup goes through boardInfoForIdentity, which tries USB ids first, then patterns on the
 * description, then patterns on the manufacturer. It takes a PortIdentity, a plain copy of a
 * port's properties, so the same rules work without a real port. Listing ports is separate and
 * doesn't read the table.
 */
#include "OrvLoggingCategory.h"
#include "OrvSerialPortInfo.h"

#include "JsonHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegExp>
#include <QSerialPort>

ORV_LOGGING_CATEGORY(OrvSerialPortInfoLog, "OrvSerialPortInfoLog")

bool                                                    OrvSerialPortInfo::_jsonLoaded = false;
// These three lists keep the order of the JSON file, and that order matters because a lookup takes
// the first entry that fits.
QList<OrvSerialPortInfo::BoardInfo_t>                   OrvSerialPortInfo::_boardInfoList;
QList<OrvSerialPortInfo::BoardRegExpFallback_t>         OrvSerialPortInfo::_boardDescriptionFallbackList;
QList<OrvSerialPortInfo::BoardRegExpFallback_t>         OrvSerialPortInfo::_boardManufacturerFallbackList;

// Q_INIT_RESOURCE can't be used inside a namespace, so this wrapper has to stay at global scope,
// outside the unnamed namespace below.
static void initCommResources()
{
    Q_INIT_RESOURCE(comm_resources);
}

namespace {

// Guards the loading of the board lists. As a function-local static, the mutex is built on first
// use and doesn't depend on the initialisation order of other static objects.
QMutex& loadMutex()
{
    static QMutex mutex;
    return mutex;
}

const char* const kJsonFileTypeValue                = "USBBoardInfo";
const char* const kJsonBoardInfoKey                 = "boardInfo";
const char* const kJsonBoardDescriptionFallbackKey  = "boardDescriptionFallback";
const char* const kJsonBoardManufacturerFallbackKey = "boardManufacturerFallback";
const char* const kJsonVendorIDKey                  = "vendorID";
const char* const kJsonProductIDKey                 = "productID";
const char* const kJsonBoardClassKey                = "boardClass";
const char* const kJsonNameKey                      = "name";
const char* const kJsonRegExpKey                    = "regExp";
const char* const kJsonAndroidOnlyKey               = "androidOnly";

// Links a boardClass text of the JSON file to its enum value. The texts are file format, not
// display text, so they must not be translated.
struct BoardClassRow {
    const char*                     text;
    OrvSerialPortInfo::BoardType_t  type;
};

// Searched in this order.
const BoardClassRow kBoardClass2BoardType[] = {
    { "Pixhawk",    OrvSerialPortInfo::BoardTypePixhawk },
    { "PX4 Flow",   OrvSerialPortInfo::BoardTypePX4Flow },
    { "RTK GPS",    OrvSerialPortInfo::BoardTypeRTKGPS },
    { "SiK Radio",  OrvSerialPortInfo::BoardTypeSiKRadio },
    { "OpenPilot",  OrvSerialPortInfo::BoardTypeOpenPilot },
};

} // namespace

OrvSerialPortInfo::OrvSerialPortInfo()
    : QSerialPortInfo()
{
}

OrvSerialPortInfo::OrvSerialPortInfo(const QSerialPort& port)
    : QSerialPortInfo(port)
{
}

OrvSerialPortInfo::OrvSerialPortInfo(const QSerialPortInfo& info)
    : QSerialPortInfo(info)
{
}

OrvSerialPortInfo::BoardType_t OrvSerialPortInfo::_boardClassStringToType(const QString& boardClass)
{
    for (const BoardClassRow& row : kBoardClass2BoardType) {
        // The comparison is exact and case-sensitive: "Pixhawk" is found, "pixhawk" gives
        // BoardTypeUnknown, which the parser treats as an error.
        if (boardClass == QLatin1String(row.text)) {
            return row.type;
        }
    }
    return BoardTypeUnknown;
}

// Translated names for the user. A board found by a text pattern gets its name from here, because
// fallback entries carry none of their own.
QString OrvSerialPortInfo::_boardTypeToString(BoardType_t boardType)
{
    switch (boardType) {
    case BoardTypePixhawk:   return QObject::tr("Pixhawk");
    case BoardTypeSiKRadio:  return QObject::tr("SiK Radio");
    case BoardTypePX4Flow:   return QObject::tr("PX4 Flow");
    case BoardTypeOpenPilot: return QObject::tr("OpenPilot");
    case BoardTypeRTKGPS:    return QObject::tr("RTK GPS");
    default:                 return QObject::tr("Unknown");
    }
}

void OrvSerialPortInfo::_loadJsonData()
{
    // Held until the table is parsed, so a second thread making its first lookup waits here
    // instead of finding half-filled lists.
    QMutexLocker locker(&loadMutex());
    if (_jsonLoaded) {
        return;
    }
    // Set before the file is read, so a load that fails isn't tried again and doesn't repeat its
    // warning on each lookup. Later lookups then work with whatever entries were read.
    _jsonLoaded = true;

    initCommResources();
    QFile file(QStringLiteral(":/json/USBBoardInfo.json"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Unable to open board info json:" << file.errorString();
        return;
    }
    _parseJsonData(file.readAll());
}

// Replaces the whole table. The old lists are emptied before the new text is parsed, so a false
// result doesn't bring the old entries back.
bool OrvSerialPortInfo::loadBoardListFromJson(const QByteArray& json)
{
    QMutexLocker locker(&loadMutex());
    // Without this the next lookup would load the built-in table and append it to the entries read
    // here.
    _jsonLoaded = true;
    _boardInfoList.clear();
    _boardDescriptionFallbackList.clear();
    _boardManufacturerFallbackList.clear();
    // Both callers of _parseJsonData already hold the mutex, which isn't recursive, so the parser
    // must not lock it again.
    return _parseJsonData(json);
}

// Entries read before a failure stay in their lists; the rest is never read.
bool OrvSerialPortInfo::_parseJsonData(const QByteArray& bytes)
{
    QJsonParseError jsonParseError;
    const QJsonDocument jsonDoc = QJsonDocument::fromJson(bytes, &jsonParseError);
    if (jsonParseError.error != QJsonParseError::NoError) {
        qWarning() << "Unable to parse board info json:" << jsonParseError.errorString();
        return false;
    }
    const QJsonObject json = jsonDoc.object();

    int version = 0;
    QString errorString;
    if (!JsonHelper::validateInternalOrvJsonFile(json, QString::fromLatin1(kJsonFileTypeValue), 1, 1, version, errorString)) {
        qWarning() << errorString;
        return false;
    }

    const QList<JsonHelper::KeyValidateInfo> rootKeyInfoList = {
        { kJsonBoardInfoKey,                 QJsonValue::Array, true },
        { kJsonBoardDescriptionFallbackKey,  QJsonValue::Array, true },
        { kJsonBoardManufacturerFallbackKey, QJsonValue::Array, true },
    };
    if (!JsonHelper::validateKeys(json, rootKeyInfoList, errorString)) {
        qWarning() << errorString;
        return false;
    }

    const QList<JsonHelper::KeyValidateInfo> boardKeyInfoList = {
        { kJsonVendorIDKey,   QJsonValue::Double, true },
        { kJsonProductIDKey,  QJsonValue::Double, true },
        { kJsonBoardClassKey, QJsonValue::String, true },
        { kJsonNameKey,       QJsonValue::String, true },
    };
    // Boards are read before both fallback lists, so a bad board entry also leaves the fallback
    // lists without new entries.
    const QJsonArray boardInfoArray = json[QLatin1String(kJsonBoardInfoKey)].toArray();
    for (const QJsonValue& value : boardInfoArray) {
        if (!value.isObject()) {
            qWarning() << "Entry in boardInfo array is not object";
            return false;
        }
        const QJsonObject boardObject = value.toObject();
        if (!JsonHelper::validateKeys(boardObject, boardKeyInfoList, errorString)) {
            qWarning() << errorString;
            return false;
        }
        BoardInfo_t boardInfo;
        boardInfo.vendorId  = boardObject[QLatin1String(kJsonVendorIDKey)].toInt();
        // A product id of 0 in the table stands for any product of that vendor; see
        // boardInfoForIdentity.
        boardInfo.productId = boardObject[QLatin1String(kJsonProductIDKey)].toInt();
        boardInfo.name      = boardObject[QLatin1String(kJsonNameKey)].toString();
        const QString boardClass = boardObject[QLatin1String(kJsonBoardClassKey)].toString();
        boardInfo.boardType = _boardClassStringToType(boardClass);
        // The class is checked before the append, so no entry of unknown type gets into the list.
        if (boardInfo.boardType == BoardTypeUnknown) {
            qWarning() << "Bad board class" << boardClass;
            return false;
        }
        _boardInfoList.append(boardInfo);
    }

    const QList<JsonHelper::KeyValidateInfo> fallbackKeyInfoList = {
        { kJsonRegExpKey,      QJsonValue::String, true },
        { kJsonBoardClassKey,  QJsonValue::String, true },
        { kJsonAndroidOnlyKey, QJsonValue::Bool,   false },
    };
    // Reads one fallback array into the given list; both arrays have the same entry format. It
    // returns false at the first bad entry, keeping those already appended.
    const auto readFallbacks = [&](const char* key, QList<BoardRegExpFallback_t>& list) {
        const QJsonArray array = json[QLatin1String(key)].toArray();
        for (const QJsonValue& value : array) {
            if (!value.isObject()) {
                qWarning() << "Entry in boardFallback array is not object";
                return false;
            }
            const QJsonObject fallbackObject = value.toObject();
            if (!JsonHelper::validateKeys(fallbackObject, fallbackKeyInfoList, errorString)) {
                qWarning() << errorString;
                return false;
            }
            BoardRegExpFallback_t fallback;
            fallback.regExp      = fallbackObject[QLatin1String(kJsonRegExpKey)].toString();
            // The key is optional; an entry without it counts as not limited to Android.
            fallback.androidOnly = fallbackObject[QLatin1String(kJsonAndroidOnlyKey)].toBool(false);
            const QString boardClass = fallbackObject[QLatin1String(kJsonBoardClassKey)].toString();
            fallback.boardType = _boardClassStringToType(boardClass);
            if (fallback.boardType == BoardTypeUnknown) {
                qWarning() << "Bad board class" << boardClass;
                return false;
            }
            list.append(fallback);
        }
        return true;
    };
    // A failure in the description list ends the parse before the manufacturer list is read.
    if (!readFallbacks(kJsonBoardDescriptionFallbackKey, _boardDescriptionFallbackList)) {
        return false;
    }
    return readFallbacks(kJsonBoardManufacturerFallbackKey, _boardManufacturerFallbackList);
}

OrvSerialPortInfo::PortIdentity OrvSerialPortInfo::identity() const
{
    PortIdentity identity;
    identity.isNull       = isNull();
    // Both ids must be present; a port with only one of them is looked up by its texts alone.
    identity.hasIds       = hasVendorIdentifier() && hasProductIdentifier();
    identity.vendorId     = vendorIdentifier();
    identity.productId    = productIdentifier();
    identity.description  = description();
    identity.manufacturer = manufacturer();
    return identity;
}

// Returns true at the first match. On false, boardType is BoardTypeUnknown but name keeps what the
// caller had in it, so read name only after a true result.
bool OrvSerialPortInfo::boardInfoForIdentity(const PortIdentity& identity, BoardType_t& boardType, QString& name)
{
    boardType = BoardTypeUnknown;
    _loadJsonData();

    if (identity.isNull) {
        return false;
    }

    if (identity.hasIds) {
        for (const BoardInfo_t& boardInfo : _boardInfoList) {
            // The first fitting entry wins, so an entry with product 0 must come after the
            // specific ones of its vendor. With (0x1234, 0) listed before (0x1234, 0x0010), a port
            // with product 0x0010 would take the name and type of the first.
            if (identity.vendorId == boardInfo.vendorId
                && (identity.productId == boardInfo.productId || boardInfo.productId == 0)) {
                boardType = boardInfo.boardType;
                name = boardInfo.name;
                return true;
            }
        }
    }

    // Tries the patterns in list order and stops at the first usable match. The references
    // captured here let it fill the caller's boardType and name directly.
    const auto searchFallbacks = [&](const QList<BoardRegExpFallback_t>& list, const QString& text) {
        for (const BoardRegExpFallback_t& fallback : list) {
            const QRegExp regExp(fallback.regExp, Qt::CaseInsensitive, QRegExp::RegExp);
            // The pattern may match anywhere in the text, in upper or lower case; an entry that
            // needs the whole text has to anchor itself with ^ and $.
            if (text.contains(regExp)) {
                if (fallback.androidOnly) {
                    // Goes on to the next entry, so a later pattern without the Android limit can
                    // still match the same text.
                    continue;   // never matches on this platform
                }
                boardType = fallback.boardType;
                name = _boardTypeToString(boardType);
                return true;
            }
        }
        return false;
    };
    // The whole description list comes before any manufacturer pattern, so a late description
    // entry still beats an early manufacturer one.
    if (searchFallbacks(_boardDescriptionFallbackList, identity.description)) {
        return true;
    }
    return searchFallbacks(_boardManufacturerFallbackList, identity.manufacturer);
}

bool OrvSerialPortInfo::isBootloaderIdentity(const PortIdentity& identity)
{
    BoardType_t boardType;
    QString name;
    // The lookup has to come first, since it sets boardType. "BL" is matched with case: a Pixhawk
    // described as "PX4 BL FMU" counts as a bootloader, one described as "PX4 bl FMU" doesn't.
    return boardInfoForIdentity(identity, boardType, name) && boardType == BoardTypePixhawk
           && identity.description.contains(QLatin1String("BL"));
}

// Being recognised isn't enough: RTK GPS and OpenPilot boards are found by the lookup but still
// give false. A new board type also gives false until it gets a case here.
bool OrvSerialPortInfo::canFlashIdentity(const PortIdentity& identity)
{
    BoardType_t boardType;
    QString name;
    if (!boardInfoForIdentity(identity, boardType, name)) {
        return false;
    }
    switch (boardType) {
    case BoardTypePixhawk:
    case BoardTypeSiKRadio:
    case BoardTypePX4Flow:
        return true;
    default:
        return false;
    }
}

bool OrvSerialPortInfo::getBoardInfo(BoardType_t& boardType, QString& name) const
{
    return boardInfoForIdentity(identity(), boardType, name);
}

bool OrvSerialPortInfo::isBootloader() const
{
    return isBootloaderIdentity(identity());
}

bool OrvSerialPortInfo::canFlash() const
{
    return canFlashIdentity(identity());
}

bool OrvSerialPortInfo::isSystemLocation(const QString& systemLocation)
{
    // Matched anywhere in the location and with case. "/dev/tty.usbmodem1" is left out, while
    // "/dev/cu.usbmodem1", the name macOS gives the call-out side of the same device, is kept.
    static const char* const kSystemPortTexts[] = {
        "tty.MALS", "tty.SOC", "tty.Bluetooth-Incoming-Port", "tty.usbserial", "tty.usbmodem",
    };
    for (const char* text : kSystemPortTexts) {
        if (systemLocation.contains(QLatin1String(text))) {
            return true;
        }
    }
    return false;
}

bool OrvSerialPortInfo::isSystemPort(const QSerialPortInfo& port)
{
    return isSystemLocation(port.systemLocation());
}

// Asks the system anew on each call and keeps no list, so ports plugged in or removed show up at
// the next call.
QList<OrvSerialPortInfo> OrvSerialPortInfo::availablePorts()
{
    return vehiclePorts(QSerialPortInfo::availablePorts());
}

// Keeps the order of the input and drops system ports and secondary Cube ports. Ports of
// unrecognised boards stay in the list, because the board table isn't consulted here.
QList<OrvSerialPortInfo> OrvSerialPortInfo::vehiclePorts(const QList<QSerialPortInfo>& machinePorts)
{
    QList<OrvSerialPortInfo> list;
    // Local to the call, so each new listing again keeps the first port it meets of each of the
    // two Cube products.
    bool cubeOrangeTaken = false;
    bool cubeYellowTaken = false;

    for (const QSerialPortInfo& portInfo : machinePorts) {
        if (isSystemPort(portInfo)) {
            continue;
        }
        if (portInfo.hasVendorIdentifier() && portInfo.hasProductIdentifier() && portInfo.vendorIdentifier() == 0x2DAE) {
            // Cube boards list a second port that does not speak MAVLink.
            if (portInfo.productIdentifier() == 0x1016) {
                // Which port is kept depends on the input order alone: of two ports with product
                // 0x1016, the one listed first stays and the later one is skipped.
                if (cubeOrangeTaken) {
                    qCDebug(OrvSerialPortInfoLog) << "Skipping secondary port on Cube Orange" << portInfo.portName();
                    continue;
                }
                cubeOrangeTaken = true;
            } else if (portInfo.productIdentifier() == 0x1012) {
                if (cubeYellowTaken) {
                    qCDebug(OrvSerialPortInfoLog) << "Skipping secondary port on Cube Yellow" << portInfo.portName();
                    continue;
                }
                cubeYellowTaken = true;
            }
        }
        // Other products of the same vendor, and ports without USB ids, arrive here without the
        // secondary-port check.
        list.append(OrvSerialPortInfo(portInfo));
    }
    return list;
}
