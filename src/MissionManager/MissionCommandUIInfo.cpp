/*
 * Turns the entries of a MavCmdInfo JSON file into command records, and lets one record be laid
 * over another. A list opens the file and hands each entry to a new record, which checks its keys
 * and types, copies the values present into a key-to-value map and builds a record for each
 * parameter object. Five flags are cached outside that map, so a change to the map has to be
 * followed by a fresh read of them. An entry is either full, with its gaps filled by defaults, or
 * partial, holding just what it states so that the rest shows through when it is merged onto
 * another record. One bad entry empties the whole list.
 */
#include "MissionCommandUIInfo.h"

#include <QJsonArray>
#include <QLocale>
#include <QtNumeric>

#include "JsonHelper.h"


namespace {
const char* const kIdKey                    = "id";
const char* const kRawNameKey               = "rawName";
const char* const kFriendlyNameKey          = "friendlyName";
const char* const kDescriptionKey           = "description";
const char* const kStandaloneCoordinateKey  = "standaloneCoordinate";
const char* const kSpecifiesCoordinateKey   = "specifiesCoordinate";
const char* const kFriendlyEditKey          = "friendlyEdit";
const char* const kParamRemoveKey           = "paramRemove";
const char* const kCategoryKey              = "category";
const char* const kSpecifiesAltitudeOnlyKey = "specifiesAltitudeOnly";
const char* const kIsLandCommandKey         = "isLandCommand";
const char* const kIsTakeoffCommandKey      = "isTakeoffCommand";
const char* const kCommentKey               = "comment";
const char* const kParamKeys[7] = { "param1", "param2", "param3", "param4", "param5", "param6", "param7" };
} // namespace

// QObject cannot be copied, so the base takes just the new parent and the fields come through the
// assignment below. A field added to the class has to be added there, or both ways of copying
// leave it at its default.
MissionCmdParamInfo::MissionCmdParamInfo(const MissionCmdParamInfo& other, QObject* parent)
    : QObject(parent)
{
    *this = other;
}

// Copies the ten data fields and leaves the QObject side alone: the parent, and with it the
// ownership, of the target does not change.
const MissionCmdParamInfo& MissionCmdParamInfo::operator=(const MissionCmdParamInfo& other)
{
    _decimalPlaces = other._decimalPlaces;
    _defaultValue = other._defaultValue;
    _minValue = other._minValue;
    _maxValue = other._maxValue;
    _enumStrings = other._enumStrings;
    _enumValues = other._enumValues;
    _label = other._label;
    _param = other._param;
    _units = other._units;
    _nanUnchanged = other._nanUnchanged;
    return *this;
}

MissionCommandUIInfo::MissionCommandUIInfo(const MissionCommandUIInfo& other, QObject* parent)
    : QObject(parent)
    , _command(other._command)
    , _infoMap(other._infoMap)
    , _paramRemoveList(other._paramRemoveList)
{
    // Each parameter record is cloned with the new object as parent, so the copy stays valid after
    // the source is destroyed. Sharing the pointers would tie it to the source's lifetime.
    for (auto it = other._paramInfoMap.cbegin(); it != other._paramInfoMap.cend(); ++it) {
        _paramInfoMap[it.key()] = new MissionCmdParamInfo(*it.value(), this);
    }
    _readFlags();
}

QString MissionCommandUIInfo::category() const
{
    // A partial entry gets no default category when it loads, hence the fallback here as well.
    // Testing for the key rather than for an empty text keeps an explicitly empty category as it
    // is.
    return _infoMap.contains(QLatin1String(kCategoryKey)) ? _infoValue(kCategoryKey).toString() : QString::fromLatin1(_advancedCategory);
}

// These getters read the map directly, so they are usable while an entry is still loading. A
// missing key yields an invalid QVariant, which converts to an empty string or false.
QString MissionCommandUIInfo::description() const   { return _infoValue(kDescriptionKey).toString(); }
bool MissionCommandUIInfo::friendlyEdit() const      { return _infoValue(kFriendlyEditKey).toBool(); }
QString MissionCommandUIInfo::friendlyName() const  { return _infoValue(kFriendlyNameKey).toString(); }
QString MissionCommandUIInfo::rawName() const       { return _infoValue(kRawNameKey).toString(); }
// From here on the getters answer from cached members, which match the map only once _readFlags
// has run after the last change.
bool MissionCommandUIInfo::isStandaloneCoordinate() const { return _standaloneCoordinate; }
bool MissionCommandUIInfo::specifiesCoordinate() const    { return _specifiesCoordinate; }
bool MissionCommandUIInfo::specifiesAltitudeOnly() const  { return _specifiesAltitudeOnly; }
bool MissionCommandUIInfo::isLandCommand() const          { return _landCommand; }
bool MissionCommandUIInfo::isTakeoffCommand() const       { return _takeoffCommand; }

// Called at the end of copying, loading and overriding. Any new code that writes one of these five
// keys to _infoMap must call it too; a key that is absent reads as false.
void MissionCommandUIInfo::_readFlags()
{
    _standaloneCoordinate = _infoValue(kStandaloneCoordinateKey).toBool();
    _specifiesCoordinate = _infoValue(kSpecifiesCoordinateKey).toBool();
    _specifiesAltitudeOnly = _infoValue(kSpecifiesAltitudeOnlyKey).toBool();
    _landCommand = _infoValue(kIsLandCommandKey).toBool();
    _takeoffCommand = _infoValue(kIsTakeoffCommandKey).toBool();
}

// Checks come first, then the copy into the record, then defaults and parameters. A failure in the
// later steps leaves the record partly filled, so after false the caller should drop it, as the
// list loader does.
bool MissionCommandUIInfo::loadJsonInfo(const QJsonObject& jsonObject, bool requireFullObject, QString& errorString)
{
    // Whatever of the entry was taken, on every way out.
    struct ReadFlagsAtEnd {
        MissionCommandUIInfo* info;
        // Being a destructor, this also covers an early return added later, which could otherwise
        // leave the cached flags behind the map.
        ~ReadFlagsAtEnd() { info->_readFlags(); }
    } readFlagsAtEnd { this };
    static const QStringList allKeys = {
        kIdKey, kRawNameKey, kFriendlyNameKey, kDescriptionKey, kStandaloneCoordinateKey, kSpecifiesCoordinateKey,
        kFriendlyEditKey, kParamKeys[0], kParamKeys[1], kParamKeys[2], kParamKeys[3], kParamKeys[4], kParamKeys[5],
        kParamKeys[6], kParamRemoveKey, kCategoryKey, kSpecifiesAltitudeOnlyKey, kIsLandCommandKey, kIsTakeoffCommandKey,
    };

    errorString.clear();
    for (const QString& key : jsonObject.keys()) {
        // Refusing unknown keys makes a misspelt one an error; ignored, it would silently read as
        // its default. The comment key is accepted but never stored.
        if (!allKeys.contains(key) && key != QLatin1String(kCommentKey)) {
            errorString = _loadErrorString(QStringLiteral("Unknown key: %1").arg(key));
            return false;
        }
    }

    QStringList requiredKeys = { QLatin1String(kIdKey) };
    if (requireFullObject) {
        requiredKeys << QLatin1String(kRawNameKey);
    }
    if (!JsonHelper::validateRequiredKeys(jsonObject, requiredKeys, errorString)) {
        errorString = _loadErrorString(errorString);
        return false;
    }
    // A partial entry is matched by id to a record that already has its names, so it may not carry
    // names of its own.
    if (!requireFullObject && (jsonObject.contains(QLatin1String(kRawNameKey)) || jsonObject.contains(QLatin1String(kFriendlyNameKey)))) {
        errorString = _loadErrorString(QStringLiteral("Only the full object should specify rawName or friendlyName"));
        return false;
    }

    // This list and the types below are parallel, position by position: one number and five
    // strings, then six booleans, then seven objects. A new key needs its type at the same place,
    // and also an entry in allKeys.
    const QStringList typeKeys = {
        kIdKey, kRawNameKey, kFriendlyNameKey, kDescriptionKey, kParamRemoveKey, kCategoryKey,
        kStandaloneCoordinateKey, kSpecifiesCoordinateKey, kFriendlyEditKey, kSpecifiesAltitudeOnlyKey, kIsLandCommandKey, kIsTakeoffCommandKey,
        kParamKeys[0], kParamKeys[1], kParamKeys[2], kParamKeys[3], kParamKeys[4], kParamKeys[5], kParamKeys[6],
    };
    const QList<QJsonValue::Type> types = {
        QJsonValue::Double, QJsonValue::String, QJsonValue::String, QJsonValue::String, QJsonValue::String, QJsonValue::String,
        QJsonValue::Bool, QJsonValue::Bool, QJsonValue::Bool, QJsonValue::Bool, QJsonValue::Bool, QJsonValue::Bool,
        QJsonValue::Object, QJsonValue::Object, QJsonValue::Object, QJsonValue::Object, QJsonValue::Object, QJsonValue::Object, QJsonValue::Object,
    };
    if (!JsonHelper::validateKeyTypes(jsonObject, typeKeys, types, errorString)) {
        errorString = _loadErrorString(errorString);
        return false;
    }

    _command = static_cast<MAV_CMD>(jsonObject.value(QLatin1String(kIdKey)).toInt());

    for (const char* key : { kCategoryKey, kRawNameKey, kFriendlyNameKey, kDescriptionKey, kStandaloneCoordinateKey, kSpecifiesCoordinateKey,
                             kSpecifiesAltitudeOnlyKey, kIsLandCommandKey, kIsTakeoffCommandKey, kFriendlyEditKey }) {
        // Only keys that are present are stored. In a partial entry a stored default would
        // overwrite the value of the record it is merged onto, because _overrideInfo copies every
        // key it finds.
        if (jsonObject.contains(QLatin1String(key))) {
            _infoMap[QLatin1String(key)] = jsonObject.value(QLatin1String(key)).toVariant();
        }
    }

    if (jsonObject.contains(QLatin1String(kParamRemoveKey))) {
        // The text "4,5" adds 4 and 5. A part that is not a number becomes 0, which matches none
        // of the indexes 1-7.
        for (const QString& part : jsonObject.value(QLatin1String(kParamRemoveKey)).toString().split(QLatin1Char(','))) {
            _paramRemoveList.append(part.toInt());
        }
    }

    if (requireFullObject) {
        auto setDefault = [this](const char* key, const QVariant& value) {
            if (!_infoMap.contains(QLatin1String(key))) {
                _infoMap[QLatin1String(key)] = value;
            }
        };
        setDefault(kCategoryKey, QString::fromLatin1(_advancedCategory));
        // Needs rawName already in the map, which the required-key check and the copy loop above
        // ensure for a full entry.
        setDefault(kFriendlyNameKey, _infoMap.value(QLatin1String(kRawNameKey)));
        setDefault(kDescriptionKey, QString());
        setDefault(kStandaloneCoordinateKey, false);
        setDefault(kSpecifiesCoordinateKey, false);
        setDefault(kIsLandCommandKey, false);
        setDefault(kIsTakeoffCommandKey, false);
        setDefault(kFriendlyEditKey, false);
        // A missing friendlyName was just filled with rawName, so equality is how the absence
        // shows. An entry with rawName "MAV_CMD_NAV_LAND", friendlyEdit true and no friendlyName
        // has two equal names and is refused.
        if (friendlyEdit() && friendlyName() == rawName()) {
            errorString = _loadErrorString(QStringLiteral("Missing friendlyName for friendly edit"));
            return false;
        }
    }

    QString infoLine;
    for (auto it = _infoMap.cbegin(); it != _infoMap.cend(); ++it) {
        infoLine += QStringLiteral("MavCmdInfo %1: %2 ").arg(it.key(), it.value().toString());
    }
    qCDebug(MissionCommandsLog) << infoLine;

    static const QStringList paramKeys = { "default", "min", "max", "decimalPlaces", "enumStrings", "enumValues", "label", "units", "nanUnchanged", "comment" };
    // Parameters count from 1 and the key array from 0: i = 3 reads kParamKeys[2], "param3".
    for (int i = 1; i <= 7; i++) {
        const QLatin1String paramKey(kParamKeys[i - 1]);
        if (!jsonObject.contains(paramKey)) {
            continue;
        }
        const QJsonObject paramObject = jsonObject.value(paramKey).toObject();
        for (const QString& key : paramObject.keys()) {
            if (!paramKeys.contains(key)) {
                errorString = _loadErrorString(QStringLiteral("Unknown param key: %1").arg(key));
                return false;
            }
        }
        // Any parameter object makes the command editable through its fields.
        _infoMap[QLatin1String(kFriendlyEditKey)] = true;
        if (!paramObject.contains(QLatin1String("label"))) {
            errorString = _loadErrorString(QStringLiteral("param object missing label key: %1").arg(paramKey));
            return false;
        }

        // Created after the key and label checks, so those returns have nothing to free. Each
        // failing return below deletes it, since it would otherwise linger as a child of this
        // record.
        auto* paramInfo = new MissionCmdParamInfo(this);
        paramInfo->_label = paramObject.value(QLatin1String("label")).toString();
        // -1 means no number of decimals is given; a value that is not a whole number ends up the
        // same.
        paramInfo->_decimalPlaces = paramObject.value(QLatin1String("decimalPlaces")).toInt(-1);
        paramInfo->_param = i;
        paramInfo->_units = paramObject.value(QLatin1String("units")).toString();
        paramInfo->_nanUnchanged = paramObject.value(QLatin1String("nanUnchanged")).toBool(false);
        // NaN stands for no limit. Every ordered comparison with NaN is false, so a reader has to
        // test for it rather than compare.
        paramInfo->_minValue = paramObject.contains(QLatin1String("min")) ? paramObject.value(QLatin1String("min")).toDouble(qQNaN()) : qQNaN();
        paramInfo->_maxValue = paramObject.contains(QLatin1String("max")) ? paramObject.value(QLatin1String("max")).toDouble(qQNaN()) : qQNaN();
        // Skipping empty parts turns a missing or empty text into an empty list. A plain split
        // would give one empty string and break the count comparison further down.
        paramInfo->_enumStrings = paramObject.value(QLatin1String("enumStrings")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);

        if (paramObject.contains(QLatin1String("default"))) {
            const QJsonValue defaultValue = paramObject.value(QLatin1String("default"));
            // With nanUnchanged a null default is not refused here, as NaN is then a legal value;
            // without it null is an error.
            if (paramInfo->_nanUnchanged) {
                paramInfo->_defaultValue = JsonHelper::possibleNaNJsonValue(defaultValue);
            } else if (defaultValue.isNull()) {
                errorString = QStringLiteral("Param %1 default value was null/NaN but NaN is not allowed").arg(i);
                delete paramInfo;
                return false;
            } else {
                paramInfo->_defaultValue = defaultValue.toDouble(0);
            }
        } else {
            // With no default stated, a parameter that allows NaN starts as NaN and any other
            // starts at 0.
            paramInfo->_defaultValue = paramInfo->_nanUnchanged ? qQNaN() : 0;
        }

        const QStringList enumValues = paramObject.value(QLatin1String("enumValues")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& enumValue : enumValues) {
            bool ok = false;
            // The C locale reads "0.5" with a decimal point whatever language the system uses.
            const double value = QLocale::c().toDouble(enumValue, &ok);
            if (!ok) {
                errorString = _loadErrorString(QStringLiteral("Bad enumValue: %1").arg(enumValue));
                delete paramInfo;
                return false;
            }
            paramInfo->_enumValues << QVariant(value);
        }
        // Texts and values are paired by position, so "Off,On" needs two values such as "0,1".
        // With neither key given both counts are 0 and the check passes.
        if (paramInfo->_enumStrings.count() != paramInfo->_enumValues.count()) {
            errorString = _loadErrorString(QStringLiteral("enum strings/values count mismatch, label:'%1' enumStrings:'%2'")
                                               .arg(paramInfo->_label, paramInfo->_enumStrings.join(QLatin1Char(','))));
            delete paramInfo;
            return false;
        }
        qCDebug(MissionCommandsLog) << "Param" << paramInfo->_label << paramInfo->_defaultValue << paramInfo->_decimalPlaces
                                    << paramInfo->_param << paramInfo->_units << paramInfo->_enumStrings
                                    << paramInfo->_enumValues << (paramInfo->_nanUnchanged ? "true" : "false");
        // Loading into the same record again replaces the parameter; on the first load the lookup
        // gives null and the delete does nothing.
        delete _paramInfoMap.value(i, nullptr);
        _paramInfoMap[i] = paramInfo;
    }
    return true;
}

QString MissionCommandUIInfo::_loadErrorString(const QString& message) const
{
    // Both texts go in through one arg call, so a "%1" inside the message is not replaced. Until
    // rawName is stored the text starts with a space, as in " Unknown key: foo".
    return QStringLiteral("%1 %2").arg(rawName(), message);
}

const MissionCmdParamInfo* MissionCommandUIInfo::getParamInfo(int index, bool& showUI) const
{
    const MissionCmdParamInfo* paramInfo = _paramInfoMap.value(index, nullptr);
    // The record is returned even when the parameter is removed, so callers must look at showUI
    // and not just at the pointer. An index without a record gives null and false.
    showUI = paramInfo && !_paramRemoveList.contains(index);
    return paramInfo;
}

// Lays uiInfo over this record: its keys win and keys it lacks stay as they were. Parameter
// records are shared, not cloned, and remain children of uiInfo, which therefore has to outlive
// this object.
void MissionCommandUIInfo::_overrideInfo(MissionCommandUIInfo* uiInfo)
{
    for (auto it = uiInfo->_infoMap.cbegin(); it != uiInfo->_infoMap.cend(); ++it) {
        _infoMap[it.key()] = it.value();
    }
    _readFlags();
    for (int index : uiInfo->_paramRemoveList) {
        if (!_paramRemoveList.contains(index)) {
            _paramRemoveList.append(index);
        }
    }
    for (auto it = uiInfo->_paramInfoMap.cbegin(); it != uiInfo->_paramInfoMap.cend(); ++it) {
        // Runs after the removals are merged, so a parameter defined by the override becomes
        // visible again. If this record removes 4 and uiInfo has a param4 object, 4 leaves the
        // list and the editor shows it.
        _paramRemoveList.removeOne(it.key());
        _paramInfoMap[it.key()] = it.value();
    }
}

MissionCommandList::MissionCommandList(const QString& jsonFilename, bool baseCommandList, QObject* parent)
    : QObject(parent)
{
    _loadMavCmdInfoJson(jsonFilename, baseCommandList);
}

void MissionCommandList::_loadMavCmdInfoJson(const QString& jsonFilename, bool baseCommandList)
{
    // An empty name is a valid way to ask for an empty list, so it gives no warning.
    if (jsonFilename.isEmpty()) {
        return;
    }
    qCDebug(MissionCommandsLog) << "Loading" << jsonFilename;

    int version = 0;
    QString errorString;
    const QJsonObject root = JsonHelper::openInternalOrvJsonFile(jsonFilename, QStringLiteral("MavCmdInfo"), 1, 1, version, errorString);
    if (!errorString.isEmpty()) {
        qCWarning(MissionCommandsLog) << "Internal Error: " << errorString;
        return;
    }
    const QJsonValue array = root.value(QLatin1String("mavCmdInfo"));
    if (!array.isArray()) {
        qCWarning(MissionCommandsLog) << jsonFilename << "mavCmdInfo not array";
        return;
    }

    // Records are kept only when the whole file reads: a file that fails part way
    // contributes nothing, rather than some commands found and others not.
    QMap<MAV_CMD, MissionCommandUIInfo*> loaded;
    // Captures the map by reference and so covers records added after this point. The entry being
    // read is not in the map yet, which is why the failing paths below release it separately.
    auto discard = [&loaded]() {
        for (MissionCommandUIInfo* info : qAsConst(loaded)) {
            info->deleteLater();
        }
    };
    for (const QJsonValue& entry : array.toArray()) {
        if (!entry.isObject()) {
            qCWarning(MissionCommandsLog) << jsonFilename << "mavCmdArray should contain objects";
            discard();
            return;
        }
        auto* info = new MissionCommandUIInfo(this);
        if (!info->loadJsonInfo(entry.toObject(), baseCommandList, errorString)) {
            qCWarning(MissionCommandsLog) << jsonFilename << errorString;
            info->deleteLater();
            discard();
            return;
        }
        // Has to come before the insertion, which would replace the first record and hide it from
        // discard. Ids 16, 17, 16 release all three records and leave the list empty.
        if (loaded.contains(info->command())) {
            // Two entries for one command: which one is meant cannot be told.
            qCWarning(MissionCommandsLog) << jsonFilename << "duplicate command id" << info->command();
            info->deleteLater();
            discard();
            return;
        }
        loaded[info->command()] = info;
    }
    // The members are set here and nowhere else, so a failed load leaves both empty. QMap returns
    // its keys sorted, which gives the ids their ascending order.
    _infoMap = loaded;
    _ids = _infoMap.keys();
}
