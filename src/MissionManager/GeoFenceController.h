#pragma once

#include "PlanElementController.h"

// The plan's geofence. A seam: the operations do nothing yet.
class GeoFenceController : public PlanElementController
{
    Q_OBJECT

public:
    explicit GeoFenceController(PlanMasterController* masterController, QObject* parent = nullptr);

    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override {}
    void removeAll() override {}
    bool showPlanFromManagerVehicle() override { return false; }
    bool supported() const override { return false; }
    bool containsItems() const override { return false; }
    bool syncInProgress() const override { return false; }
    void sendToVehicle() override {}
    void removeAllFromVehicle() override {}
};
