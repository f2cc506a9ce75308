#pragma once

#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVariant>

// The vehicle's cloud settings as its companion computer reports them: the cloud
// connection, the features switched on (telemetry, picture upload, live video with
// its stream and region) and the vehicle's identity in the cloud. A value type, read
// by QML as a gadget.
class KelvraSettings
{
    Q_GADGET
    Q_PROPERTY(bool         kelvraConnectionEnabled MEMBER kelvraConnectionEnabled)
    Q_PROPERTY(bool         pictureUpload           MEMBER pictureUpload)
    Q_PROPERTY(bool         telemetry               MEMBER telemetry)
    Q_PROPERTY(bool         liveStream              MEMBER liveStream)
    Q_PROPERTY(int          stream                  MEMBER stream)
    Q_PROPERTY(QVariant     vehicleKelvraId         MEMBER vehicleKelvraId)
    Q_PROPERTY(QVariant     vehicleKelvraName       MEMBER vehicleKelvraName)
    Q_PROPERTY(StreamRegion streamRegion            MEMBER streamRegion)
    Q_PROPERTY(QStringList  streamRegionList        READ streamRegionList)

public:
    enum StreamRegion { EUCentral = 0, USEast = 1, USWest = 2, undefined = 3 };
    Q_ENUM(StreamRegion)

    // The region keys of the vehicle's wire format, indexed by StreamRegion.
    static const QStringList& regionKeys();
    // The regions' names for display (the defined ones only).
    static const QStringList& regionNames();
    QStringList streamRegionList() const { return regionNames(); }

    bool operator==(const KelvraSettings& other) const;
    bool operator!=(const KelvraSettings& other) const { return !(*this == other); }

    bool         kelvraConnectionEnabled = false;
    bool         pictureUpload = false;
    bool         telemetry = false;
    bool         liveStream = false;
    int          stream = 0;
    QVariant     vehicleKelvraId;
    QVariant     vehicleKelvraName;
    StreamRegion streamRegion = USWest;
};

Q_DECLARE_METATYPE(KelvraSettings)
