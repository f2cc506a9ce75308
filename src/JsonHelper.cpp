/*
 * Checks JSON objects and converts them to and from application types: required keys and value
 * types, file headers with type and version, and geographic coordinates. Most loaders report
 * failure by returning false and filling errorString, which they leave alone on success. Opening
 * an internal resource chains the steps: read, parse, validate the header, then walk the whole
 * tree and replace the texts under the translatable keys. That walk uses the one translator shared
 * by the whole program, so it has to be set before such files are opened.
 */
#include "JsonHelper.h"
#include "Math/OrvGeo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonParseError>
#include <QObject>
#include <QPointer>
#include <QtNumeric>
#include <QTranslator>

#include <cmath>
#include <limits>

namespace {

// The static is created on the first call, so it is ready whenever another static object asks for
// it. QPointer does not own the translator and turns null when it is destroyed, so jsonTranslator
// never returns a dangling pointer. The reference lets setJsonTranslator assign to it.
QPointer<QTranslator>& jsonTranslatorPointer()
{
    static QPointer<QTranslator> translator;
    return translator;
}

// Resource types whose texts are translated, with the keys used when the resource
// does not list its own under "translateKeys".
constexpr const char* kFactMetaDataFileType = "FactMetaData";
// These lists are split at commas without trimming, so a space after a comma would become part of
// the key and it would no longer match.
constexpr const char* kFactMetaDataTranslateKeys = "shortDescription,longDescription,enumStrings";
constexpr const char* kFactMetaDataArrayIDKeys = "name";
constexpr const char* kMavCmdInfoFileType = "MavCmdInfo";
constexpr const char* kMavCmdInfoTranslateKeys = "label,enumStrings,friendlyName,description,category";
constexpr const char* kMavCmdInfoArrayIDKeys = "rawName,comment";

constexpr const char* kDisambiguationMarker = "#loc.disambiguation#";

} // namespace

// The caller keeps ownership. With null, texts are returned untranslated.
void JsonHelper::setJsonTranslator(QTranslator* translator)
{
    jsonTranslatorPointer() = translator;
}

QTranslator* JsonHelper::jsonTranslator()
{
    return jsonTranslatorPointer().data();
}

// Gathers all missing keys before failing, so one message names them all. A key whose value is
// null counts as present.
bool JsonHelper::validateRequiredKeys(const QJsonObject& jsonObject, const QStringList& keys, QString& errorString)
{
    QString missingKeys;

    for (const QString& key : keys) {
        if (!jsonObject.contains(key)) {
            if (!missingKeys.isEmpty()) {
                missingKeys += QStringLiteral(", ");
            }
            missingKeys += key;
        }
    }

    if (!missingKeys.isEmpty()) {
        errorString = QObject::tr("The following required keys are missing: %1").arg(missingKeys);
        return false;
    }
    return true;
}

// Reads [latitude, longitude] or, with altitudeRequired, [latitude, longitude, altitude]. The
// result is built in a local, so coordinate is unchanged on failure.
bool JsonHelper::loadGeoCoordinate(const QJsonValue& jsonValue,
                                   bool altitudeRequired,
                                   QGeoCoordinate& coordinate,
                                   QString& errorString)
{
    if (!jsonValue.isArray()) {
        errorString = QObject::tr("value for coordinate is not array");
        return false;
    }

    const QJsonArray coordinateArray = jsonValue.toArray();
    // The count must match exactly: [47, 8, 100] is refused when altitudeRequired is false, rather
    // than losing its altitude unnoticed.
    const int requiredCount = altitudeRequired ? 3 : 2;
    if (coordinateArray.count() != requiredCount) {
        errorString = QObject::tr("Coordinate array must contain %1 values").arg(requiredCount);
        return false;
    }

    for (const QJsonValue element : coordinateArray) {
        if (element.type() != QJsonValue::Double && element.type() != QJsonValue::Null) {
            errorString = QObject::tr("Coordinate array may only contain double values, found: %1").arg(element.type());
            return false;
        }
    }

    // A default QGeoCoordinate has NaN in all three fields, so an altitude that is not read
    // reaches the range check as unset.
    QGeoCoordinate result;
    result.setLatitude(possibleNaNJsonValue(coordinateArray[0]));
    result.setLongitude(possibleNaNJsonValue(coordinateArray[1]));
    if (altitudeRequired) {
        result.setAltitude(possibleNaNJsonValue(coordinateArray[2]));
    }
    // Unset values (null) stay allowed; a place that cannot exist is refused rather than
    // kept, drawn nowhere and written back or sent.
    const QString rangeError = geoPositionRangeError(result.latitude(), result.longitude(), result.altitude());
    if (!rangeError.isEmpty()) {
        errorString = QObject::tr("Coordinate out of range: %1").arg(rangeError);
        return false;
    }
    coordinate = result;
    return true;
}

// Checks only the range, not the shape: a missing or non-numeric entry stays NaN, entries after
// the third are ignored, and a value that is not an array counts as three unset numbers. Use
// loadGeoCoordinate where the shape matters too.
QString JsonHelper::geoCoordinateRangeError(const QJsonValue& jsonValue)
{
    const QJsonArray values = jsonValue.toArray();
    double place[3] = { qQNaN(), qQNaN(), qQNaN() };
    for (int i = 0; i < 3 && i < values.count(); i++) {
        if (values[i].isDouble()) {
            place[i] = values[i].toDouble();
        }
    }
    return geoPositionRangeError(place[0], place[1], place[2]);
}

// The array has three entries with writeAltitude and two without, so it must be loaded with the
// same flag. An unset NaN becomes null in the JSON text and is read back as NaN.
void JsonHelper::saveGeoCoordinate(const QGeoCoordinate& coordinate, bool writeAltitude, QJsonValue& jsonValue)
{
    QJsonArray coordinateArray;
    coordinateArray << coordinate.latitude() << coordinate.longitude();
    if (writeAltitude) {
        coordinateArray << coordinate.altitude();
    }
    jsonValue = QJsonValue(coordinateArray);
}

// Entry i of types belongs to entry i of keys. Absent keys are skipped, since presence is the task
// of validateRequiredKeys. JSON has a single number type, so integers are listed as Double too.
bool JsonHelper::validateKeyTypes(const QJsonObject& jsonObject,
                                  const QStringList& keys,
                                  const QList<QJsonValue::Type>& types,
                                  QString& errorString)
{
    Q_ASSERT(keys.count() == types.count());
    // Where the assertion is compiled out, the shorter list sets the limit and no index runs past
    // an end.
    const int count = qMin(keys.count(), types.count());

    for (int i = 0; i < count; i++) {
        const QString& valueKey = keys[i];
        if (!jsonObject.contains(valueKey)) {
            continue;
        }
        const QJsonValue jsonValue = jsonObject.value(valueKey);
        if (jsonValue.type() == QJsonValue::Null && types[i] == QJsonValue::Double) {
            // A NaN number is written as null.
            continue;
        }
        if (jsonValue.type() != types[i]) {
            errorString = QObject::tr("Incorrect value type - key:type:expected %1:%2:%3")
                              .arg(valueKey, _jsonValueTypeToString(jsonValue.type()), _jsonValueTypeToString(types[i]));
            return false;
        }
    }
    return true;
}

bool JsonHelper::isJsonFile(const QByteArray& bytes, QJsonDocument& jsonDoc, QString& errorString)
{
    QJsonParseError parseError;

    jsonDoc = QJsonDocument::fromJson(bytes, &parseError);

    if (parseError.error == QJsonParseError::NoError) {
        return true;
    }

    // Logs up to 200 bytes, starting at most 100 before the error. With 1000 bytes and an error at
    // 250 that is bytes 150 to 349; with 300 bytes and an error at 290 it starts at 190 and the
    // length shrinks to 110.
    const int startPos = qMax(0, parseError.offset - 100);
    const int length = qMin(bytes.count() - startPos, 200);
    qDebug().noquote() << QStringLiteral("Json read error '%1'").arg(QString::fromUtf8(bytes.mid(startPos, length)));
    errorString = parseError.errorString();
    return false;
}

bool JsonHelper::isJsonFile(const QString& fileName, QJsonDocument& jsonDoc, QString& errorString)
{
    QFile jsonFile(fileName);
    if (!jsonFile.open(QFile::ReadOnly)) {
        errorString = QCoreApplication::translate("JsonHelper", "File open failed: file:error %1 %2")
                          .arg(jsonFile.fileName(), jsonFile.errorString());
        return false;
    }
    const QByteArray jsonBytes = jsonFile.readAll();
    jsonFile.close();

    return isJsonFile(jsonBytes, jsonDoc, errorString);
}

// Checks the keys first, so that the type and version read afterwards exist. version is written
// only once the file type matches, but then also when the version is refused, so it can be used in
// a message.
bool JsonHelper::validateInternalOrvJsonFile(const QJsonObject& jsonObject,
                                             const QString& expectedFileType,
                                             int minSupportedVersion,
                                             int maxSupportedVersion,
                                             int& version,
                                             QString& errorString)
{
    // Validate required keys
    const QList<KeyValidateInfo> requiredKeys = {
        {jsonFileTypeKey, QJsonValue::String, true},
        {jsonVersionKey, QJsonValue::Double, true},
    };
    if (!validateKeys(jsonObject, requiredKeys, errorString)) {
        return false;
    }

    // Make sure file type is correct
    const QString fileTypeValue = jsonObject[QLatin1String(jsonFileTypeKey)].toString();
    if (fileTypeValue != expectedFileType) {
        errorString = QObject::tr("Incorrect file type key expected:%1 actual:%2").arg(expectedFileType, fileTypeValue);
        return false;
    }

    // Version check
    version = jsonObject[QLatin1String(jsonVersionKey)].toInt();
    // Both bounds are inclusive. toInt gives 0 for null, which the key check accepts for a number,
    // and for a fraction such as 1.5; with a minimum of 1 both end up here as too old.
    if (version < minSupportedVersion) {
        errorString = QObject::tr("File version %1 is no longer supported").arg(version);
        return false;
    }
    if (version > maxSupportedVersion) {
        errorString = QObject::tr("File version %1 is newer than current supported version %2")
                          .arg(version)
                          .arg(maxSupportedVersion);
        return false;
    }

    return true;
}

// Adds one condition to the internal check: the ground station key must hold a string, whose
// content is not compared. saveOrvJsonFileHeader writes the three keys needed to pass.
bool JsonHelper::validateExternalOrvJsonFile(const QJsonObject& jsonObject,
                                             const QString& expectedFileType,
                                             int minSupportedVersion,
                                             int maxSupportedVersion,
                                             int& version,
                                             QString& errorString)
{
    // Validate required keys
    const QList<KeyValidateInfo> requiredKeys = {
        {jsonGroundStationKey, QJsonValue::String, true},
    };
    if (!validateKeys(jsonObject, requiredKeys, errorString)) {
        return false;
    }

    return validateInternalOrvJsonFile(jsonObject, expectedFileType, minSupportedVersion, maxSupportedVersion, version,
                                       errorString);
}

// A text may carry a hint for translators: "#loc.disambiguation#verb#Arm" is split into the hint
// "verb" and the text "Arm". The hint ends at the first '#', so it cannot contain one, while the
// text can. Without that second '#', all that follows the marker is text and the hint is empty.
QString JsonHelper::_translateString(const QString& value, const QString& translateContext)
{
    QTranslator* translator = jsonTranslator();

    QString text = value;
    QString disambiguation;
    const QString marker = QLatin1String(kDisambiguationMarker);
    const bool marked = value.startsWith(marker);
    if (marked) {
        text = value.mid(marker.length());
        const int separator = text.indexOf(QLatin1Char('#'));
        if (separator != -1) {
            disambiguation = text.left(separator);
            text = text.mid(separator + 1);
        }
    }

    if (translator != nullptr) {
        // Named byte arrays keep the UTF-8 data alive while translate uses the raw pointers.
        const QByteArray contextBytes = translateContext.toUtf8();
        const QByteArray textBytes = text.toUtf8();
        const QByteArray disambiguationBytes = disambiguation.toUtf8();
        const QString translated = translator->translate(contextBytes.constData(), textBytes.constData(),
                                                         marked ? disambiguationBytes.constData() : nullptr);
        // A null string means that no translation was found; an empty but non-null one is a result
        // and is returned.
        if (!translated.isNull()) {
            return translated;
        }
    }

    // Not translated: the marker is an annotation for translators, never shown.
    return marked ? text : value;
}

// Changes the object passed in and also returns it. A key is matched at any depth, and arrays and
// objects are entered whatever their own key is. Qt hands out children as copies, so each has to
// be stored back under its key or its translation would be lost.
QJsonObject JsonHelper::_translateObject(QJsonObject& jsonObject,
                                         const QString& translateContext,
                                         const QStringList& translateKeys)
{
    const QStringList keys = jsonObject.keys();
    for (const QString& key : keys) {
        QJsonValue value = jsonObject.value(key);
        if (value.isString()) {
            if (translateKeys.contains(key)) {
                jsonObject[key] = _translateString(value.toString(), translateContext);
            }
        } else if (value.isArray()) {
            QJsonArray childJsonArray = value.toArray();
            jsonObject[key] = _translateArray(childJsonArray, key, translateContext, translateKeys);
        } else if (value.isObject()) {
            QJsonObject childJsonObject = value.toObject();
            jsonObject[key] = _translateObject(childJsonObject, translateContext, translateKeys);
        }
    }

    return jsonObject;
}

// arrayKey is the key the outermost array stands under, passed on unchanged through nested arrays.
// With "enumStrings" translatable, both strings of "enumStrings": ["On", "Off"] are translated,
// while objects inside an array go by their own keys.
QJsonArray JsonHelper::_translateArray(QJsonArray& jsonArray,
                                       const QString& arrayKey,
                                       const QString& translateContext,
                                       const QStringList& translateKeys)
{
    for (int i = 0; i < jsonArray.count(); i++) {
        const QJsonValue element = jsonArray[i];
        if (element.isObject()) {
            QJsonObject childJsonObject = element.toObject();
            jsonArray[i] = _translateObject(childJsonObject, translateContext, translateKeys);
        } else if (element.isArray()) {
            QJsonArray childJsonArray = element.toArray();
            jsonArray[i] = _translateArray(childJsonArray, arrayKey, translateContext, translateKeys);
        } else if (element.isString() && translateKeys.contains(arrayKey)) {
            // The strings of an array under a translated key are texts of that key.
            jsonArray[i] = _translateString(element.toString(), translateContext);
        }
        // Numbers, booleans and nulls stay as they are.
    }

    return jsonArray;
}

QJsonObject JsonHelper::_translateRoot(QJsonObject& jsonObject,
                                       const QString& translateContext,
                                       const QStringList& translateKeys)
{
    return _translateObject(jsonObject, translateContext, translateKeys);
}

// Returns an empty object on any failure. A valid file has at least its type and version keys, so
// an empty result cannot be mistaken for success.
QJsonObject JsonHelper::openInternalOrvJsonFile(const QString& jsonFilename,
                                                const QString& expectedFileType,
                                                int minSupportedVersion,
                                                int maxSupportedVersion,
                                                int& version,
                                                QString& errorString)
{
    QFile jsonFile(jsonFilename);
    if (!jsonFile.open(QFile::ReadOnly | QFile::Text)) {
        errorString = QCoreApplication::translate("JsonHelper", "Unable to open file: '%1', error: %2")
                          .arg(jsonFilename, jsonFile.errorString());
        return QJsonObject();
    }

    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();
    QJsonParseError jsonParseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &jsonParseError);
    if (jsonParseError.error != QJsonParseError::NoError) {
        errorString = QCoreApplication::translate("JsonHelper", "Unable to parse json file: %1 error: %2 offset: %3")
                          .arg(jsonFilename, jsonParseError.errorString())
                          .arg(jsonParseError.offset);
        return QJsonObject();
    }

    if (!doc.isObject()) {
        errorString =
            QCoreApplication::translate("JsonHelper", "Root of json file is not object: %1").arg(jsonFilename);
        return QJsonObject();
    }

    QJsonObject jsonObject = doc.object();
    const bool success = validateInternalOrvJsonFile(jsonObject, expectedFileType, minSupportedVersion,
                                                     maxSupportedVersion, version, errorString);
    if (!success) {
        // The validator's message is wrapped here to add the file name, which it does not know.
        errorString = QCoreApplication::translate("JsonHelper", "Json file: '%1'. %2").arg(jsonFilename, errorString);
        return QJsonObject();
    }

    // Only metadata resources carry translated texts.
    QStringList translateKeyList;
    const QString fileType = jsonObject[QLatin1String(jsonFileTypeKey)].toString();
    QString defaultKeys;
    QString defaultArrayIDKeys;
    // For other file types defaultKeys stays empty: the key list is then empty too, the walk
    // changes no text, and a "translateKeys" entry in such a file has no effect.
    if (fileType == QLatin1String(kFactMetaDataFileType)) {
        defaultKeys = QLatin1String(kFactMetaDataTranslateKeys);
        defaultArrayIDKeys = QLatin1String(kFactMetaDataArrayIDKeys);
    } else if (fileType == QLatin1String(kMavCmdInfoFileType)) {
        defaultKeys = QLatin1String(kMavCmdInfoTranslateKeys);
        defaultArrayIDKeys = QLatin1String(kMavCmdInfoArrayIDKeys);
    }
    if (!defaultKeys.isEmpty()) {
        // The root carries the keys its translation used: its own, else the type's.
        if (!jsonObject.contains(QLatin1String(_translateKeysKey))) {
            jsonObject[QLatin1String(_translateKeysKey)] = defaultKeys;
        }
        if (!jsonObject.contains(QLatin1String(_arrayIDKeysKey))) {
            jsonObject[QLatin1String(_arrayIDKeysKey)] = defaultArrayIDKeys;
        }
        translateKeyList = jsonObject[QLatin1String(_translateKeysKey)].toString().split(QLatin1Char(','));
    }

    // The translation context is the bare file name, so "dir/Foo.json" looks up its texts under
    // "Foo.json". Renaming a resource cuts it off from its existing translations.
    return _translateRoot(jsonObject, QFileInfo(jsonFile).fileName(), translateKeyList);
}

// Overwrites these three keys if present and leaves the rest of the object alone, so it may be
// called before or after the content is filled in.
void JsonHelper::saveOrvJsonFileHeader(QJsonObject& jsonObject, const QString& fileType, int version)
{
    jsonObject[QLatin1String(jsonGroundStationKey)] = QLatin1String(jsonGroundStationValue);
    jsonObject[QLatin1String(jsonFileTypeKey)] = fileType;
    jsonObject[QLatin1String(jsonVersionKey)] = version;
}

// The list is cleared once the value proves to be an array. If a later point fails, the points
// before it stay in the list: with the third of five refused, two remain.
bool JsonHelper::loadGeoCoordinateArray(const QJsonValue& jsonValue,
                                        bool altitudeRequired,
                                        QVariantList& rgVarPoints,
                                        QString& errorString)
{
    if (!jsonValue.isArray()) {
        errorString = QObject::tr("value for coordinate array is not array");
        return false;
    }
    const QJsonArray rgJsonPoints = jsonValue.toArray();

    rgVarPoints.clear();
    for (const QJsonValue point : rgJsonPoints) {
        QGeoCoordinate coordinate;
        if (!loadGeoCoordinate(point, altitudeRequired, coordinate, errorString)) {
            return false;
        }
        rgVarPoints.append(QVariant::fromValue(coordinate));
    }

    return true;
}

bool JsonHelper::loadGeoCoordinateArray(const QJsonValue& jsonValue,
                                        bool altitudeRequired,
                                        QList<QGeoCoordinate>& rgPoints,
                                        QString& errorString)
{
    // Loading goes through a temporary list, so unlike in the overload above rgPoints is unchanged
    // on failure.
    QVariantList rgVarPoints;

    if (!loadGeoCoordinateArray(jsonValue, altitudeRequired, rgVarPoints, errorString)) {
        return false;
    }

    rgPoints.clear();
    for (const QVariant& point : qAsConst(rgVarPoints)) {
        rgPoints.append(point.value<QGeoCoordinate>());
    }

    return true;
}

// Replaces jsonValue even for an empty list, which gives an empty array rather than null.
void JsonHelper::saveGeoCoordinateArray(const QVariantList& rgVarPoints, bool writeAltitude, QJsonValue& jsonValue)
{
    QJsonArray rgJsonPoints;

    for (const QVariant& point : rgVarPoints) {
        QJsonValue jsonPoint;
        saveGeoCoordinate(point.value<QGeoCoordinate>(), writeAltitude, jsonPoint);
        rgJsonPoints.append(jsonPoint);
    }

    jsonValue = rgJsonPoints;
}

// Works in two passes: required keys must exist, then the types of all listed keys are checked, so
// an optional key may be absent but not of the wrong type.
bool JsonHelper::validateKeys(const QJsonObject& jsonObject, const QList<KeyValidateInfo>& keyInfo, QString& errorString)
{
    QStringList keyList;
    QList<QJsonValue::Type> typeList;

    for (const KeyValidateInfo& info : keyInfo) {
        if (info.required) {
            keyList.append(QString::fromLatin1(info.key));
        }
    }
    if (!validateRequiredKeys(jsonObject, keyList, errorString)) {
        return false;
    }

    // Without this, the required keys would stay in front and the two lists would no longer line
    // up: with two required keys out of three, five names would face three types.
    keyList.clear();
    for (const KeyValidateInfo& info : keyInfo) {
        keyList.append(QString::fromLatin1(info.key));
        typeList.append(info.type);
    }
    return validateKeyTypes(jsonObject, keyList, typeList, errorString);
}

QString JsonHelper::_jsonValueTypeToString(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:
        return QStringLiteral("NULL");
    case QJsonValue::Bool:
        return QStringLiteral("Bool");
    case QJsonValue::Double:
        return QStringLiteral("Double");
    case QJsonValue::String:
        return QStringLiteral("String");
    case QJsonValue::Array:
        return QStringLiteral("Array");
    case QJsonValue::Object:
        return QStringLiteral("Object");
    case QJsonValue::Undefined:
        return QStringLiteral("Undefined");
    }

    // Reached only by a value outside the enumerators above.
    return QObject::tr("Unknown type: %1").arg(type);
}

// Only null becomes NaN. Any other value that is not a number gives 0, and so does the undefined
// value of a missing key, so check the presence and type first where 0 would be misleading.
double JsonHelper::possibleNaNJsonValue(const QJsonValue& value)
{
    if (value.type() == QJsonValue::Null) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value.toDouble();
}
