#include "CompInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "JsonHelper.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(CompInfoGeneralLog, "CompInfoGeneralLog")

CompInfo::CompInfo(COMP_METADATA_TYPE type_, uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : QObject(parent)
    , type(type_)
    , vehicle(vehicle_)
    , compId(compId_)
{
}

void CompInfo::setUriMetaData(const QString& uri, uint32_t crc)
{
    _fileUris.uri = uri;
    _fileUris.fileCrc = crc;
    _fileUris.fileCrcKnown = true;
}

CompInfoGeneral::CompInfoGeneral(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_GENERAL, compId_, vehicle_, parent)
{
}

void CompInfoGeneral::setUris(CompInfo& holder) const
{
    holder._fileUris = _urisByType.value(holder.type, Uris());
}

namespace {

// A CRC as the general metadata gives it: a number or decimal digits in a string,
// of which the low 32 bits count.
uint32_t crcValue(const QJsonValue& value)
{
    if (value.isString()) {
        return static_cast<uint32_t>(value.toString().toLongLong());
    }
    return static_cast<uint32_t>(static_cast<qint64>(value.toDouble()));
}

int integralOr(const QJsonValue& value, int fallback)
{
    if (!value.isDouble()) {
        return fallback;
    }
    const double number = value.toDouble();
    const int integral = static_cast<int>(number);
    return static_cast<double>(integral) == number ? integral : fallback;
}

} // namespace

void CompInfoGeneral::setJson(const QString& metadataJsonFileName, const QString& /*translationJsonFileName*/)
{
    if (metadataJsonFileName.isEmpty()) {
        return;
    }

    QString errorString;
    QJsonDocument document;
    if (!JsonHelper::isJsonFile(metadataJsonFileName, document, errorString)) {
        qCWarning(CompInfoGeneralLog) << "Metadata json file open failed: compid:" << compId << errorString;
        return;
    }
    const QJsonObject root = document.object();
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { "version",       QJsonValue::Double, true },
        { "metadataTypes", QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(root, keyInfo, errorString)) {
        qCWarning(CompInfoGeneralLog) << "Metadata json validation failed: compid:" << compId << errorString;
        return;
    }
    const int version = integralOr(root.value(QStringLiteral("version")), 0);
    if (version != 1) {
        qCWarning(CompInfoGeneralLog) << "Metadata json unsupported version" << version;
        return;
    }

    for (const QJsonValue& element : root.value(QStringLiteral("metadataTypes")).toArray()) {
        const QJsonObject entry = element.toObject();
        const int entryType = integralOr(entry.value(QStringLiteral("type")), -1);
        if (entryType == -1) {
            continue;
        }
        Uris uris;
        uris.uri = entry.value(QStringLiteral("uri")).toString();
        uris.fileCrcKnown = entry.contains(QStringLiteral("fileCrc"));
        uris.fileCrc = crcValue(entry.value(QStringLiteral("fileCrc")));
        uris.uriFallback = entry.value(QStringLiteral("uriFallback")).toString();
        uris.fileCrcFallbackKnown = entry.contains(QStringLiteral("fileCrcFallback"));
        uris.fileCrcFallback = crcValue(entry.value(QStringLiteral("fileCrcFallback")));
        uris.translationUri = entry.value(QStringLiteral("translationUri")).toString();
        uris.translationFileCrcKnown = entry.contains(QStringLiteral("translationFileCrc"));
        uris.translationFileCrc = crcValue(entry.value(QStringLiteral("translationFileCrc")));
        uris.translationUriFallback = entry.value(QStringLiteral("translationUriFallback")).toString();
        uris.translationFileCrcFallbackKnown = entry.contains(QStringLiteral("translationFileCrcFallback"));
        uris.translationFileCrcFallback = crcValue(entry.value(QStringLiteral("translationFileCrcFallback")));

        if (!uris.uri.isEmpty() && uris.fileCrcKnown) {
            _urisByType[entryType] = uris;
            qCDebug(CompInfoGeneralLog) << "Metadata type : uri : crc" << entryType << uris.uri << uris.fileCrc;
        } else {
            qCWarning(CompInfoGeneralLog) << "Metadata missing required fields: type:uri:crcValid" << entryType << uris.uri
                                          << (uris.fileCrcKnown ? "true" : "false");
        }
    }
}

CompInfoEvents::CompInfoEvents(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_EVENTS, compId_, vehicle_, parent)
{
}

void CompInfoEvents::setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    if (vehicle) {
        vehicle->setEventsMetadata(compId, metadataJsonFileName, translationJsonFileName);
    }
}

CompInfoActuators::CompInfoActuators(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_ACTUATORS, compId_, vehicle_, parent)
{
}

void CompInfoActuators::setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    if (metadataJsonFileName.isEmpty()) {
        return;
    }
    _metadataFileName = metadataJsonFileName;
    if (vehicle) {
        vehicle->setActuatorsMetadata(compId, metadataJsonFileName, translationJsonFileName);
    }
}
