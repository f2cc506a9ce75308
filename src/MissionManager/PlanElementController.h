#pragma once

#include "DirtyState.h"

#include <QJsonObject>
#include <QString>

class PlanMasterController;

// One part of a plan (mission, geofence, rally points): the operations through which the
// plan master drives it. The part's own dirtyChanged(bool) is a signal of its own, apart
// from the one of DirtyState; parts whose dirty flag lives elsewhere (the mission's item
// list, the rally point list) report through it.
class PlanElementController : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(PlanMasterController* masterController READ masterController CONSTANT)
    Q_PROPERTY(bool supported READ supported NOTIFY supportedChanged)
    Q_PROPERTY(bool containsItems READ containsItems NOTIFY containsItemsChanged)
    Q_PROPERTY(bool syncInProgress READ syncInProgress NOTIFY syncInProgressChanged)

public:
    PlanElementController(PlanMasterController* masterController, QObject* parent = nullptr);

    PlanMasterController* masterController() const { return _masterController; }
    bool flyView() const { return _flyView; }

    bool dirty() const override { return DirtyState::dirty(); }
    void setDirty(bool dirty) override { DirtyState::setDirty(dirty); }

    // Stores the view the part serves; the parts also bind to the master's manager vehicle.
    virtual void start(bool flyView);
    // Writes the part's section of a plan file.
    virtual void save(QJsonObject& json) = 0;
    // Reads the part's section; false with the reason on error.
    virtual bool load(const QJsonObject& json, QString& errorString) = 0;
    virtual void loadFromVehicle() = 0;
    // Clears the part here, not on the vehicle.
    virtual void removeAll() = 0;
    // Shows what the manager vehicle holds; true when the caller must wait for it.
    virtual bool showPlanFromManagerVehicle() = 0;
    // Takes what the manager vehicle's last download brought as that download's end
    // would have: by the part's own rule, which keeps the operator's work.
    virtual void offerPlanFromManagerVehicle() = 0;
    virtual bool supported() const = 0;
    virtual bool containsItems() const = 0;
    virtual bool syncInProgress() const = 0;
    virtual void sendToVehicle() = 0;
    virtual void removeAllFromVehicle() = 0;

signals:
    void supportedChanged(bool supported);
    void containsItemsChanged(bool containsItems);
    void syncInProgressChanged(bool syncInProgress);
    void dirtyChanged(bool dirty);
    void sendComplete();
    void removeAllComplete();
    // The operator changed the part (whether or not it was dirty before).
    void edited();

protected:
    PlanMasterController* _masterController;
    bool _flyView = false;
};
