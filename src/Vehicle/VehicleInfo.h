#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

// The identity of a vehicle computer: the device information its REST service
// gives ("sysinfo" device reply) plus the autopilot's unique id the station adds.
// A small value record, copied into signal arguments and read by QML as a gadget.
// Missing members give empty values; the empty record is the default.
class VehicleInfo
{
    Q_GADGET
    Q_PROPERTY(QString fcid READ fcidText CONSTANT)
    Q_PROPERTY(QString uuid READ uuidText CONSTANT)
    Q_PROPERTY(QString device READ deviceText CONSTANT)
    Q_PROPERTY(QString tarvexonOs READ tarvexonOsText CONSTANT)
    Q_PROPERTY(QString target READ targetText CONSTANT)
    Q_PROPERTY(QString releaseVersion READ releaseVersion CONSTANT)
    Q_PROPERTY(bool isValid READ isValid CONSTANT)

public:
    VehicleInfo() = default;
    explicit VehicleInfo(const QJsonObject& json);

    bool operator==(const VehicleInfo& other) const;
    bool operator!=(const VehicleInfo& other) const { return !(*this == other); }

    // True when the record differs from the empty record in any field.
    bool isValid() const { return *this != VehicleInfo(); }
    // The part of the release after its last ":"; the whole release without one.
    QString releaseVersion() const;
    // Every field under its JSON key; "uniqueId" as decimal text. Reading the
    // object back gives an equal record.
    QJsonObject toJson() const;

    QString fcid;
    QString uuid;
    QString device;
    QString release;
    QString tarvexonOs;
    QString target;
    quint64 uniqueId = 0;
    QUrl    supportUrl;

private:
    QString fcidText() const { return fcid; }
    QString uuidText() const { return uuid; }
    QString deviceText() const { return device; }
    QString tarvexonOsText() const { return tarvexonOs; }
    QString targetText() const { return target; }
};
Q_DECLARE_METATYPE(VehicleInfo)
