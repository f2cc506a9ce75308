#pragma once

#include <QGeoCoordinate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QTranslator;

// Helpers for the program's JSON files: the versioned file header, key validation,
// coordinates as arrays, parsing with readable errors and the internal metadata
// resources with their translated texts. Failures return false (or an empty object)
// and fill `errorString`, which is left unchanged on success.
class JsonHelper
{
public:
    JsonHelper() = delete;

    static constexpr const char* jsonVersionKey = "version";
    static constexpr const char* jsonGroundStationKey = "groundStation";
    static constexpr const char* jsonGroundStationValue = "Orvane";
    static constexpr const char* jsonFileTypeKey = "fileType";

    struct KeyValidateInfo
    {
        const char* key;
        QJsonValue::Type type;
        bool required;
    };

    // The translator holding the catalogue of JSON texts for the user's language.
    // The application object sets it (and again after a language change); without
    // one, texts stay as stored. The translator must outlive its use here or be
    // reset to null first.
    static void setJsonTranslator(QTranslator* translator);
    static QTranslator* jsonTranslator();

    static void saveOrvJsonFileHeader(QJsonObject& jsonObject, const QString& fileType, int version);

    static bool validateInternalOrvJsonFile(const QJsonObject& jsonObject,
                                            const QString& expectedFileType,
                                            int minSupportedVersion,
                                            int maxSupportedVersion,
                                            int& version,
                                            QString& errorString);

    // As above, and the file must name its writer under "groundStation" (any writer).
    static bool validateExternalOrvJsonFile(const QJsonObject& jsonObject,
                                            const QString& expectedFileType,
                                            int minSupportedVersion,
                                            int maxSupportedVersion,
                                            int& version,
                                            QString& errorString);

    // Opens a program resource, checks its header and translates its marked texts.
    static QJsonObject openInternalOrvJsonFile(const QString& jsonFilename,
                                               const QString& expectedFileType,
                                               int minSupportedVersion,
                                               int maxSupportedVersion,
                                               int& version,
                                               QString& errorString);

    static bool isJsonFile(const QByteArray& bytes, QJsonDocument& jsonDoc, QString& errorString);
    static bool isJsonFile(const QString& fileName, QJsonDocument& jsonDoc, QString& errorString);

    static bool validateKeys(const QJsonObject& jsonObject, const QList<KeyValidateInfo>& keyInfo, QString& errorString);
    static bool validateRequiredKeys(const QJsonObject& jsonObject, const QStringList& keys, QString& errorString);
    static bool validateKeyTypes(const QJsonObject& jsonObject,
                                 const QStringList& keys,
                                 const QList<QJsonValue::Type>& types,
                                 QString& errorString);

    // [latitude, longitude] or [latitude, longitude, altitude]; null stands for NaN. A
    // latitude, longitude or altitude out of range (geoPositionRangeError) fails too.
    static bool loadGeoCoordinate(const QJsonValue& jsonValue,
                                  bool altitudeRequired,
                                  QGeoCoordinate& coordinate,
                                  QString& errorString);
    static void saveGeoCoordinate(const QGeoCoordinate& coordinate, bool writeAltitude, QJsonValue& jsonValue);
    // What is out of range among the numbers of a coordinate array, taken by place
    // (latitude, longitude, altitude) whatever the array's length; empty when nothing is.
    static QString geoCoordinateRangeError(const QJsonValue& jsonValue);

    static bool loadGeoCoordinateArray(const QJsonValue& jsonValue,
                                       bool altitudeRequired,
                                       QVariantList& rgVarPoints,
                                       QString& errorString);
    static bool loadGeoCoordinateArray(const QJsonValue& jsonValue,
                                       bool altitudeRequired,
                                       QList<QGeoCoordinate>& rgPoints,
                                       QString& errorString);
    static void saveGeoCoordinateArray(const QVariantList& rgVarPoints, bool writeAltitude, QJsonValue& jsonValue);

    static double possibleNaNJsonValue(const QJsonValue& value);

private:
    static constexpr const char* _translateKeysKey = "translateKeys";
    static constexpr const char* _arrayIDKeysKey = "_arrayIDKeys";

    static QString _jsonValueTypeToString(QJsonValue::Type type);
    static QJsonObject _translateRoot(QJsonObject& jsonObject, const QString& translateContext, const QStringList& translateKeys);
    static QJsonObject _translateObject(QJsonObject& jsonObject, const QString& translateContext, const QStringList& translateKeys);
    static QJsonArray _translateArray(QJsonArray& jsonArray,
                                      const QString& arrayKey,
                                      const QString& translateContext,
                                      const QStringList& translateKeys);
    static QString _translateString(const QString& text, const QString& translateContext);
};
