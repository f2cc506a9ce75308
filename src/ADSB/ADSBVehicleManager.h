#pragma once

#include <QMap>
#include <QTimer>

#include "ADSBVehicle.h"
#include "OrvToolbox.h"

class ADSBTCPLink;
class QmlObjectListModel;

/// All aircraft heard over ADS-B, one ADSBVehicle per ICAO address, for the map.
/// Reports come from the vehicles (directly, on the main thread) and from the SBS-1
/// reader when its setting is on; an aircraft not heard for two minutes goes.
class ADSBVehicleManager : public OrvTool
{
    Q_OBJECT

public:
    ADSBVehicleManager(OrvApplication* app, OrvToolbox* toolbox);
    ~ADSBVehicleManager() override;

    Q_PROPERTY(QmlObjectListModel* adsbVehicles READ adsbVehicles CONSTANT)

    QmlObjectListModel* adsbVehicles() { return _adsbVehicles; }

    void setToolbox(OrvToolbox* toolbox) override;

    /// Starts reading an SBS-1 server (setToolbox does when the setting is on).
    void connectToServer(const QString& hostAddress, int port);
    ADSBTCPLink* tcpLink() const { return _tcpLink; }

    /// The aircraft of an ICAO address, or null.
    ADSBVehicle* vehicle(uint32_t icaoAddress) const { return _adsbVehicleMap.value(icaoAddress, nullptr); }

public slots:
    void adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t vehicleInfo);
    void _tcpError(const QString errorMsg);

signals:
    /// The operator's message for a reader failure, as shown.
    void serverError(const QString& message);

private slots:
    void _cleanupStaleVehicles();

private:
    QmlObjectListModel*           _adsbVehicles;
    QMap<uint32_t, ADSBVehicle*>  _adsbVehicleMap;
    QTimer                        _adsbVehicleCleanupTimer;
    ADSBTCPLink*                  _tcpLink = nullptr;
};
