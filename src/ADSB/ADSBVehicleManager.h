#pragma once

#include <QHash>
#include <QTimer>
#include <QVector>

#include <list>

#include "ADSBVehicle.h"
#include "ListModelFeed.h"
#include "OrvToolbox.h"

class ADSBTCPLink;
class QmlObjectListModel;

/// All aircraft heard over ADS-B, one ADSBVehicle per ICAO address, for the map.
/// Reports come from the vehicles (directly, on the main thread) and from the SBS-1
/// reader when its setting is on; an aircraft not heard for two minutes goes.
///
/// The list holds at most kMaxAircraft aircraft: beyond it the aircraft heard longest
/// ago makes way for the new one (logged once for each time the list runs full, with
/// the count when it is over). The map's list model follows through a ListModelFeed,
/// so a flood of new addresses never makes the map build a delegate per report.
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
    ADSBVehicle* vehicle(uint32_t icaoAddress) const;
    /// Aircraft known (the map's list follows within a batch interval).
    int aircraftCount() const { return _adsbVehicleMap.count(); }
    /// Aircraft that made way for newer ones since the start.
    int droppedAircraft() const { return _droppedTotal; }

    /// Aircraft the list holds at most.
    static constexpr int kMaxAircraft = 500;

public slots:
    void adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t vehicleInfo);
    void _tcpError(const QString errorMsg);

signals:
    /// The operator's message for a reader failure, as shown.
    void serverError(const QString& message);

private slots:
    void _cleanupStaleVehicles();
    void _tcpUpdates(const QVector<ADSBVehicle::VehicleInfo_t>& vehicleInfos);

private:
    struct Entry {
        ADSBVehicle*                 vehicle = nullptr;
        std::list<uint32_t>::iterator age;      // place in _byAge
    };
    void _remove(QHash<uint32_t, Entry>::iterator it);

    QmlObjectListModel*           _adsbVehicles;
    ListModelFeed                 _feed;
    QHash<uint32_t, Entry>        _adsbVehicleMap;
    std::list<uint32_t>           _byAge;       // heard longest ago first
    QTimer                        _adsbVehicleCleanupTimer;
    ADSBTCPLink*                  _tcpLink = nullptr;
    int                           _droppedTotal = 0;
    int                           _droppedEpisode = 0;  // since the list last ran full
};
