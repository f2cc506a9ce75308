/*
 * Keeps the vessel table current: reports update or create vessels, and a one-second pass removes
 * those whose age has run out. The hash finds a vessel by MMSI and the list orders the MMSIs by
 * last report; each entry holds its own list position, so hash and list must gain and lose an MMSI
 * together. The map's model follows through _feed, which is told of each addition and removal.
 */
#include "AISVehicleManager.h"

#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"

#include <QQmlEngine>


AISVehicleManager::AISVehicleManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _aisVehicles(new QmlObjectListModel(this))
    , _feed(_aisVehicles)
{
    qmlRegisterType<AISVehicle>("Orvane.FlightMap", 1, 0, "AISVehicle");
}

AISVehicle* AISVehicleManager::vehicle(uint32_t mmsi) const
{
    const auto it = _aisVehicleMap.constFind(mmsi);
    return it == _aisVehicleMap.constEnd() ? nullptr : it->vessel;
}

void AISVehicleManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    // Unique, so a second setToolbox call does not make each tick run the pass twice.
    connect(&_cleanupTimer, &QTimer::timeout, this, &AISVehicleManager::_cleanupStaleVehicles, Qt::UniqueConnection);
    _cleanupTimer.setSingleShot(false);
    _cleanupTimer.start(1000);
}

void AISVehicleManager::aisVehicleUpdate(const AISVehicle::VehicleInfo& vehicleInfo)
{
    auto known = _aisVehicleMap.find(vehicleInfo.mmsi);
    if (known != _aisVehicleMap.end()) {
        known->vessel->update(vehicleInfo);
        // Splicing moves the node to the back without copying it, so the iterator kept in
        // known->age stays valid.
        _byAge.splice(_byAge.end(), _byAge, known->age);
        return;
    }
    // Reached only for an unknown MMSI, and one vessel goes before the new one enters, so the
    // count never passes kMaxVessels.
    if (_aisVehicleMap.count() >= kMaxVessels) {
        if (_droppedEpisode == 0) {
            qCWarning(AISLog) << "AIS vessel list full at" << kMaxVessels
                              << "vessels: the vessels heard longest ago make way for new ones";
        }
        _droppedEpisode++;
        _droppedTotal++;
        auto oldest = _aisVehicleMap.find(_byAge.front());
        AISVehicle* gone = oldest->vessel;
        _byAge.pop_front();
        _aisVehicleMap.erase(oldest);
        // Deleted once the map's list has let go of it.
        _feed.remove(gone);
    }
    auto* vessel = new AISVehicle(vehicleInfo, this);
    _byAge.push_back(vehicleInfo.mmsi);
    _aisVehicleMap.insert(vehicleInfo.mmsi, Entry{ vessel, std::prev(_byAge.end()) });
    _feed.add(vessel);
}

void AISVehicleManager::_cleanupStaleVehicles()
{
    // The vessels of the last pass are out of the map's list before they go.
    _feed.applyRemovals();
    for (AISVehicle* vessel : qAsConst(_pendingDeletion)) {
        vessel->deleteLater();
    }
    _pendingDeletion.clear();

    // A vessel's age includes the receiver's own age of its report, so the order in
    // which they were heard is not the order in which they expire: every one is asked.
    for (auto it = _byAge.begin(); it != _byAge.end();) {
        auto entry = _aisVehicleMap.find(*it);
        AISVehicle* vessel = entry->vessel;
        // The limit itself still counts as alive: a vessel reported with tslc 170 stays at 10
        // seconds (180) and goes at 11 (181).
        if (vessel->tslc() <= expirationSeconds) {
            ++it;
            continue;
        }
        qCDebug(AISLog) << "Expired" << QString::number(vessel->mmsi(), 16);
        it = _byAge.erase(it);
        _aisVehicleMap.erase(entry);
        // Unlike an evicted vessel, an expired one is deleted by this class, in the next pass,
        // hence the false.
        _feed.remove(vessel, false);
        if (_pendingDeletion.contains(vessel)) {
            qCWarning(AISLog) << "Vehicle already pending deletion:" << vessel->mmsi();
        } else {
            _pendingDeletion.append(vessel);
        }
    }

    if (_droppedEpisode > 0 && _aisVehicleMap.count() < kMaxVessels) {
        qCWarning(AISLog) << "AIS vessel list no longer full;" << _droppedEpisode
                          << "vessels made way for newer ones while it was";
        _droppedEpisode = 0;
    }
}
