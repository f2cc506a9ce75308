#include "AISVehicleManager.h"

#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"

#include <QQmlEngine>


AISVehicleManager::AISVehicleManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _aisVehicles(new QmlObjectListModel(this))
{
    qmlRegisterType<AISVehicle>("Orvane.FlightMap", 1, 0, "AISVehicle");
}

void AISVehicleManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    connect(&_cleanupTimer, &QTimer::timeout, this, &AISVehicleManager::_cleanupStaleVehicles, Qt::UniqueConnection);
    _cleanupTimer.setSingleShot(false);
    _cleanupTimer.start(1000);
}

void AISVehicleManager::aisVehicleUpdate(const AISVehicle::VehicleInfo& vehicleInfo)
{
    if (AISVehicle* known = _aisVehicleMap.value(vehicleInfo.mmsi, nullptr)) {
        known->update(vehicleInfo);
        return;
    }
    auto* vessel = new AISVehicle(vehicleInfo, this);
    _aisVehicleMap[vehicleInfo.mmsi] = vessel;
    _aisVehicles->append(vessel);
}

void AISVehicleManager::_cleanupStaleVehicles()
{
    for (AISVehicle* vessel : qAsConst(_pendingDeletion)) {
        vessel->deleteLater();
    }
    _pendingDeletion.clear();

    for (int i = _aisVehicles->count() - 1; i >= 0; i--) {
        AISVehicle* vessel = _aisVehicles->value<AISVehicle*>(i);
        if (vessel->tslc() > expirationSeconds) {
            qCDebug(AISLog) << "Expired" << QString::number(vessel->mmsi(), 16);
            _aisVehicles->removeAt(i);
            _aisVehicleMap.remove(vessel->mmsi());
            if (_pendingDeletion.contains(vessel)) {
                qCWarning(AISLog) << "Vehicle already pending deletion:" << vessel->mmsi();
            } else {
                _pendingDeletion.append(vessel);
            }
        }
    }
}
