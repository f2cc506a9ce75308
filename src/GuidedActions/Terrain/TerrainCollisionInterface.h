#pragma once

#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>

namespace guided_actions {

class AppSettingsData;
class GeoAction;
class VehicleData;

// A check of an action's flight path against the terrain; it announces each verdict.
class TerrainCollisionModel : public QObject
{
    Q_OBJECT

public:
    enum class State : int { None = 0, InProgress = 1, CollisionFree = 2, Collision = 3, TerrainError = 4 };
    Q_ENUM(State)

    explicit TerrainCollisionModel(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return _state; }

signals:
    void stateChanged(guided_actions::TerrainCollisionModel::State state);

protected:
    void _setState(State state);

private:
    State _state = State::None;
};

// The land-approaches check: which approach sectors cross the terrain.
class LandApproachesCollisionModel : public TerrainCollisionModel
{
    Q_OBJECT

public:
    using TerrainCollisionModel::TerrainCollisionModel;
};

// Combines the terrain checks of the action being set up into one verdict.
class TerrainCollisionInterface : public QObject
{
    Q_OBJECT

public:
    static Result<QSharedPointer<TerrainCollisionInterface>> createShared(
        const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
        Milliseconds minUpdateInterval);

    TerrainCollisionInterface(QSharedPointer<LandApproachesCollisionModel>&& landApproaches,
                              QObject* parent = nullptr);

    static bool actionSupported(Action::Id id);

    Result<void> setAction(const QSharedPointer<GeoAction>& action);
    void clear();

    TerrainCollisionModel::State state() const { return _state; }
    bool onlyRtlCollision() const { return _onlyRtlCollision; }
    const QSharedPointer<LandApproachesCollisionModel>& landApproachesTcm() const { return _landApproaches; }
    const QSharedPointer<GeoAction>& action() const { return _action; }

signals:
    void stateChanged(guided_actions::TerrainCollisionModel::State state);

protected:
    void _setState(TerrainCollisionModel::State state, bool onlyRtlCollision = false);

private:
    QSharedPointer<LandApproachesCollisionModel> _landApproaches;
    QSharedPointer<GeoAction> _action;
    TerrainCollisionModel::State _state = TerrainCollisionModel::State::None;
    bool _onlyRtlCollision = false;
};

// The overlay of the terrain checks on the map.
class TerrainCollisionInterfaceUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::TerrainCollisionModel::State state READ state NOTIFY stateChanged)

public:
    TerrainCollisionInterfaceUiAdapter(const QSharedPointer<TerrainCollisionInterface>& tci,
                                       QObject* parent = nullptr);

    TerrainCollisionModel::State state() const;

signals:
    void stateChanged(guided_actions::TerrainCollisionModel::State state);

private:
    QSharedPointer<TerrainCollisionInterface> _tci;
};

} // namespace guided_actions
