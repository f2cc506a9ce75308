#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

// The identity record of a vehicle computer, read from its device information
// ("sysinfo" device reply). Missing members give empty values.
class VehicleInfo
{
public:
    VehicleInfo() = default;
    explicit VehicleInfo(const QJsonObject& json)
        : fcid(json.value(QStringLiteral("fcid")).toString())
        , uuid(json.value(QStringLiteral("uuid")).toString())
        , device(json.value(QStringLiteral("device")).toString())
        , release(json.value(QStringLiteral("release")).toString())
        , tarvexonOs(json.value(QStringLiteral("tarvexon_os")).toString())
        , target(json.value(QStringLiteral("target")).toString())
        , uniqueId(json.value(QStringLiteral("uniqueId")).toDouble())
        , supportUrl(json.value(QStringLiteral("support_url")).toString())
    {
    }

    // True when the record differs from an empty one.
    bool isValid() const
    {
        return !fcid.isEmpty() || !uuid.isEmpty() || !device.isEmpty() || !release.isEmpty() || !tarvexonOs.isEmpty()
               || !target.isEmpty() || uniqueId != 0 || !supportUrl.isEmpty();
    }

    QString fcid;
    QString uuid;
    QString device;
    QString release;
    QString tarvexonOs;
    QString target;
    double  uniqueId = 0;
    QUrl    supportUrl;
};
