/*
 * Turns one mission object of the cloud's JSON into a mission with an id, a drop-off position, a
 * distance and a display address. The constructor parses once, and _valid is set only when
 * _parseJson reaches its end, so every early return leaves it unset. _parseDropOff decides which
 * gaps are tolerated: coordinates are required, an address is optional.
 */
#include "DeliveryMission.h"

#include "OrvLoggingCategory.h"

#include <QJsonArray>

// The category is defined here and also used by the manager's log lines.
ORV_LOGGING_CATEGORY(DeliveryManagerLog, "DeliveryManagerLog")

namespace {
const QString kId = QStringLiteral("id");
const QString kStatus = QStringLiteral("status");
const QString kCommands = QStringLiteral("commands");
const QString kCommandType = QStringLiteral("commandType");
const QString kDropOff = QStringLiteral("dropOff");
const QString kMetadata = QStringLiteral("metadata");
const QString kAddress = QStringLiteral("address");
} // namespace

DeliveryMission::DeliveryMission(const QJsonObject& json, const QGeoCoordinate& vehiclePosition, QObject* parent)
    : QObject(parent)
    , _vehiclePosition(vehiclePosition)
{
    _parseJson(json);
}

void DeliveryMission::_parseJson(const QJsonObject& json)
{
    for (const QString& key : { kId, kStatus }) {
        if (!json.contains(key)) {
            qCWarning(DeliveryManagerLog) << "_parseJson" << "Missing" << key << "returning";
            return;
        }
    }
    // Returning before _id is stored means that a mission in another state carries no id for the
    // manager to look up.
    if (json.value(kStatus).toString() != QLatin1String("created")) {
        return;
    }
    if (!json.contains(kCommands)) {
        qCWarning(DeliveryManagerLog) << "_parseJson" << "Missing" << kCommands << "returning";
        return;
    }
    // Stored before the commands are read, so that a mission rejected for its drop-off can still
    // be found by id and taken off the manager's list.
    _id = json.value(kId).toString();
    const QJsonArray commands = json.value(kCommands).toArray();
    for (const QJsonValue& value : commands) {
        const QJsonObject command = value.toObject();
        // Other command types are skipped, and a mission without a drop-off is still valid. With
        // several drop-offs, the last one sets location, distance and address.
        if (command.contains(kCommandType) && command.value(kCommandType).toString() == kDropOff) {
            if (!_parseDropOff(command)) {
                qCWarning(DeliveryManagerLog) << "_parseJson" << "Error parsing" << kDropOff << "returning";
                return;
            }
        }
    }
    _valid = true;
}

bool DeliveryMission::_parseDropOff(const QJsonObject& command)
{
    if (!command.contains(QStringLiteral("lat")) || !command.contains(QStringLiteral("lon"))
            || !command.contains(QStringLiteral("alt"))) {
        qCWarning(DeliveryManagerLog) << "_parseDropOff" << "Malformed dropOff" << command << "returning";
        return false;
    }
    _deliveryLocation = QGeoCoordinate(command.value(QStringLiteral("lat")).toDouble(),
                                       command.value(QStringLiteral("lon")).toDouble(),
                                       command.value(QStringLiteral("alt")).toDouble());
    // In metres over the ground, without the altitude difference; 0 also stands for an unknown
    // distance when either position is invalid.
    _distance = (_vehiclePosition.isValid() && _deliveryLocation.isValid())
                    ? _vehiclePosition.distanceTo(_deliveryLocation) : 0;
    // Fallback text until an address is found. Six significant digits turn 45.123456 into 45.1235.
    _address = QStringLiteral("[lat: %1 , lon: %2]")
                   .arg(QString::number(_deliveryLocation.latitude(), 'g', 6),
                        QString::number(_deliveryLocation.longitude(), 'g', 6));

    if (!command.contains(kMetadata)) {
        qCInfo(DeliveryManagerLog) << "_parseDropOff" << "Dropoff missing" << kMetadata
                                   << "returning true since it's optional";
        return true;
    }
    const QJsonObject metadata = command.value(kMetadata).toObject();
    if (!metadata.contains(kAddress)) {
        qCInfo(DeliveryManagerLog) << "_parseDropOff" << "Metadata missing" << kAddress << "returning";
        return true;
    }
    const QJsonObject outer = metadata.value(kAddress).toObject();
    if (!outer.contains(kAddress)) {
        qCInfo(DeliveryManagerLog) << "_parseDropOff" << "Malformed address missing" << kAddress << "returning";
        return true;
    }
    const QJsonObject address = outer.value(kAddress).toObject();
    // An absent address keeps the fallback, but one that is present and lacks a part fails the
    // drop-off and with it the whole mission.
    if (!address.contains(QStringLiteral("street")) || !address.contains(QStringLiteral("postalCode"))
            || !address.contains(QStringLiteral("city"))) {
        qCWarning(DeliveryManagerLog) << "_parseDropOff" << "Malformed address" << address << "returning";
        return false;
    }
    // City "Springfield", street "Main St 1" and postal code "12345" give "Springfield, Main St 1
    // 12345". Passing the three together fills the places in one pass, so a "%2" inside a city
    // name stays as text.
    _address = QStringLiteral("%1, %2 %3").arg(address.value(QStringLiteral("city")).toString(),
                                               address.value(QStringLiteral("street")).toString(),
                                               address.value(QStringLiteral("postalCode")).toString());
    return true;
}
