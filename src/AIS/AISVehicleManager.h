#pragma once

#include <QList>
#include <QMap>
#include <QTimer>

#include "AISVehicle.h"
#include "OrvToolbox.h"

class QmlObjectListModel;

/// All vessels the vehicles relay over AIS, one AISVehicle per MMSI, for the map. A
/// vessel not heard for three minutes leaves the list, and is deleted one pass later.
class AISVehicleManager : public OrvTool
{
    Q_OBJECT

public:
    AISVehicleManager(OrvApplication* app, OrvToolbox* toolbox);

    Q_PROPERTY(QmlObjectListModel* aisVehicles READ aisVehicles CONSTANT)

    QmlObjectListModel* aisVehicles() { return _aisVehicles; }
    AISVehicle* vehicle(uint32_t mmsi) const { return _aisVehicleMap.value(mmsi, nullptr); }

    void setToolbox(OrvToolbox* toolbox) override;

    static constexpr int expirationSeconds = 180;

public slots:
    void aisVehicleUpdate(const AISVehicle::VehicleInfo& vehicleInfo);

private slots:
    void _cleanupStaleVehicles();

private:
    QmlObjectListModel*         _aisVehicles;
    QMap<uint32_t, AISVehicle*> _aisVehicleMap;
    QTimer                      _cleanupTimer;
    QList<AISVehicle*>          _pendingDeletion;
};
