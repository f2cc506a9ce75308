#pragma once

#include <QHash>
#include <QList>
#include <QTimer>

#include <list>

#include "AISVehicle.h"
#include "ListModelFeed.h"
#include "OrvToolbox.h"

class QmlObjectListModel;

/// All vessels the vehicles relay over AIS, one AISVehicle per MMSI, for the map. A
/// vessel not heard for three minutes leaves the list, and is deleted one pass later.
///
/// The list holds at most kMaxVessels vessels: beyond it the vessel heard longest ago
/// makes way for the new one (logged once for each time the list runs full, with the
/// count when it is over). The map's list model follows through a ListModelFeed.
class AISVehicleManager : public OrvTool
{
    Q_OBJECT

public:
    AISVehicleManager(OrvApplication* app, OrvToolbox* toolbox);

    Q_PROPERTY(QmlObjectListModel* aisVehicles READ aisVehicles CONSTANT)

    QmlObjectListModel* aisVehicles() { return _aisVehicles; }
    AISVehicle* vehicle(uint32_t mmsi) const;
    /// Vessels known (the map's list follows within a batch interval).
    int vesselCount() const { return _aisVehicleMap.count(); }
    /// Vessels that made way for newer ones since the start.
    int droppedVessels() const { return _droppedTotal; }

    /// Vessels the list holds at most.
    static constexpr int kMaxVessels = 500;

    void setToolbox(OrvToolbox* toolbox) override;

    static constexpr int expirationSeconds = 180;

public slots:
    void aisVehicleUpdate(const AISVehicle::VehicleInfo& vehicleInfo);

private slots:
    void _cleanupStaleVehicles();

private:
    struct Entry {
        AISVehicle*                   vessel = nullptr;
        std::list<uint32_t>::iterator age;      // place in _byAge
    };

    QmlObjectListModel*         _aisVehicles;
    ListModelFeed               _feed;
    QHash<uint32_t, Entry>      _aisVehicleMap;
    std::list<uint32_t>         _byAge;         // heard longest ago first
    QTimer                      _cleanupTimer;
    QList<AISVehicle*>          _pendingDeletion;
    int                         _droppedTotal = 0;
    int                         _droppedEpisode = 0;
};
