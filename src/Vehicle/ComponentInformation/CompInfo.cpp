/*
 * Turns fetched component metadata files into data a vehicle can use, in two steps. The static
 * readers parse and check a file without touching a holder, so they can run on a worker thread;
 * _take then hands the result to the holder or its vehicle on the holder's side. The general
 * metadata comes first: it fills a table of URIs by type, from which setUris tells the other
 * holders where their files are. Each reader has its own Content subclass, and _take recognises it
 * by dynamic_cast, so null or foreign content counts as nothing read.
 */
#include "CompInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CompInfoParam.h"
#include "JsonHelper.h"
#include "Vehicle.h"
#include "Actuators.h"

ORV_LOGGING_CATEGORY(CompInfoGeneralLog, "CompInfoGeneralLog")

CompInfo::CompInfo(COMP_METADATA_TYPE type_, uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : QObject(parent)
    , type(type_)
    , vehicle(vehicle_)
    , compId(compId_)
{
}

CompInfo::ContentPtr CompInfo::readContent(COMP_METADATA_TYPE type, uint8_t compId, const QString& metadataJsonFileName)
{
    if (metadataJsonFileName.isEmpty()) {
        return nullptr;
    }
    switch (type) {
    case COMP_METADATA_TYPE_GENERAL:
        return CompInfoGeneral::readGeneral(compId, metadataJsonFileName);
    case COMP_METADATA_TYPE_PARAMETER:
        return CompInfoParam::readParameters(compId, metadataJsonFileName);
    case COMP_METADATA_TYPE_EVENTS:
        return CompInfoEvents::readEvents(metadataJsonFileName);
    case COMP_METADATA_TYPE_ACTUATORS:
        return CompInfoActuators::readActuators(metadataJsonFileName);
    // Types without a reader end here; their holder still gets its _take call, with null content.
    default:
        return nullptr;
    }
}

// The content lives until this function returns, so _take gets a borrowed pointer and must not
// keep it.
void CompInfo::setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    const ContentPtr content = readContent(type, compId, metadataJsonFileName);
    _take(metadataJsonFileName, content.get(), translationJsonFileName);
}

void CompInfo::setContent(const QString& metadataJsonFileName, const ContentPtr& content, const QString& translationJsonFileName,
                          std::function<void()> done)
{
    _take(metadataJsonFileName, content.get(), translationJsonFileName);
    // The base class takes everything in the call above, so done runs before this function
    // returns. A holder that spreads the work over several events has to override this.
    if (done) {
        done();
    }
}

// The fallback and translation fields keep their values. The CRC counts as known even when it is
// 0.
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

// Replaces the holder's whole Uris, so nothing from an earlier answer survives. For an unlisted
// type the URI becomes empty and available() turns false.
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
        // Read as 64 bits first because a CRC can exceed the int range: "4294967295" and "-1" both
        // give 0xFFFFFFFF. Text that is not a number gives 0.
        return static_cast<uint32_t>(value.toString().toLongLong());
    }
    return static_cast<uint32_t>(static_cast<qint64>(value.toDouble()));
}

// Accepts whole numbers only: 3.0 gives 3, while 3.5, a string or a missing key gives the
// fallback.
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

namespace {

struct GeneralContent : CompInfo::Content {
    QMap<int, CompInfo::Uris> urisByType;
};

struct EventsContent : CompInfo::Content {
    events::parser::Parser definitions;
};

struct ActuatorsContent : CompInfo::Content {
    QJsonDocument document;
};

} // namespace

CompInfo::ContentPtr CompInfoGeneral::readGeneral(uint8_t compId, const QString& metadataJsonFileName)
{
    QString errorString;
    QJsonDocument document;
    if (!JsonHelper::isJsonFile(metadataJsonFileName, document, errorString)) {
        qCWarning(CompInfoGeneralLog) << "Metadata json file open failed: compid:" << compId << errorString;
        return nullptr;
    }
    const QJsonObject root = document.object();
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { "version",       QJsonValue::Double, true },
        { "metadataTypes", QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(root, keyInfo, errorString)) {
        qCWarning(CompInfoGeneralLog) << "Metadata json validation failed: compid:" << compId << errorString;
        return nullptr;
    }
    const int version = integralOr(root.value(QStringLiteral("version")), 0);
    if (version != 1) {
        qCWarning(CompInfoGeneralLog) << "Metadata json unsupported version" << version;
        return nullptr;
    }

    auto content = std::make_shared<GeneralContent>();
    for (const QJsonValue& element : root.value(QStringLiteral("metadataTypes")).toArray()) {
        // An element that is not an object becomes an empty one here; it then has no type and is
        // skipped below.
        const QJsonObject entry = element.toObject();
        const int entryType = integralOr(entry.value(QStringLiteral("type")), -1);
        if (entryType == -1) {
            continue;
        }
        Uris uris;
        uris.uri = entry.value(QStringLiteral("uri")).toString();
        // Recorded apart from the value because crcValue also gives 0 for a missing key, and 0 can
        // be a real CRC.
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
            // When a type is listed twice, the later entry wins. An incomplete entry is logged and
            // left out without rejecting the rest of the file.
            content->urisByType[entryType] = uris;
            qCDebug(CompInfoGeneralLog) << "Metadata type : uri : crc" << entryType << uris.uri << uris.fileCrc;
        } else {
            qCWarning(CompInfoGeneralLog) << "Metadata missing required fields: type:uri:crcValid" << entryType << uris.uri
                                          << (uris.fileCrcKnown ? "true" : "false");
        }
    }
    return content;
}

void CompInfoGeneral::_take(const QString& /*metadataJsonFileName*/, Content* content, const QString& /*translationJsonFileName*/)
{
    const auto* general = dynamic_cast<const GeneralContent*>(content);
    if (!general) {
        return;
    }
    // Merges into the table: a type known from an earlier file stays when the new one does not
    // list it.
    for (auto it = general->urisByType.cbegin(); it != general->urisByType.cend(); ++it) {
        _urisByType[it.key()] = it.value();
    }
}

CompInfoEvents::CompInfoEvents(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_EVENTS, compId_, vehicle_, parent)
{
}

CompInfo::ContentPtr CompInfoEvents::readEvents(const QString& metadataJsonFileName)
{
    auto content = std::make_shared<EventsContent>();
    if (!content->definitions.loadDefinitionsFile(metadataJsonFileName.toStdString())) {
        return nullptr;
    }
    return content;
}

void CompInfoEvents::_take(const QString& /*metadataJsonFileName*/, Content* content, const QString& /*translationJsonFileName*/)
{
    // Also without a file: the vehicle then knows there is no events metadata to wait for.
    if (vehicle) {
        auto* events = dynamic_cast<EventsContent*>(content);
        // The pointer leads into the content, which setJson releases right after _take, so it
        // holds good only during this call.
        vehicle->setEventsDefinitions(compId, events ? &events->definitions : nullptr);
    }
}

CompInfoActuators::CompInfoActuators(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_ACTUATORS, compId_, vehicle_, parent)
{
}

CompInfo::ContentPtr CompInfoActuators::readActuators(const QString& metadataJsonFileName)
{
    auto content = std::make_shared<ActuatorsContent>();
    content->document = Actuators::readMetadataFile(metadataJsonFileName);
    // Not null even when the file yields no usable document; the content then carries whatever
    // readMetadataFile returned.
    return content;
}

void CompInfoActuators::_take(const QString& metadataJsonFileName, Content* content, const QString& /*translationJsonFileName*/)
{
    // Unlike events, a missing file is not reported to the vehicle, and the earlier file name
    // stays.
    if (metadataJsonFileName.isEmpty()) {
        return;
    }
    _metadataFileName = metadataJsonFileName;
    if (vehicle) {
        const auto* actuators = dynamic_cast<const ActuatorsContent*>(content);
        // With content of no use the vehicle is still told, with an empty document.
        vehicle->setActuatorsMetadata(compId, actuators ? actuators->document : QJsonDocument());
    }
}
