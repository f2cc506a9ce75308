#include "TerrainCollisionInterface.h"

#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/GuidedActionsLogging.h"

namespace guided_actions {

void TerrainCollisionModel::_setState(State state)
{
    if (_state != state) {
        _state = state;
        emit stateChanged(state);
    }
}

Result<QSharedPointer<TerrainCollisionInterface>> TerrainCollisionInterface::createShared(
    const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
    Milliseconds minUpdateInterval)
{
    Q_UNUSED(minUpdateInterval)
    if (!appSettings || !vehicleData) {
        qCCritical(TerrainCollisionLog) << "createShared" << "appSettings or vehicleData is null";
        return fail(!appSettings ? Error::Code::AppSettingsIsNull : Error::Code::VehicleDataIsNull);
    }
    return QSharedPointer<TerrainCollisionInterface>(
        new TerrainCollisionInterface(QSharedPointer<LandApproachesCollisionModel>::create()));
}

TerrainCollisionInterface::TerrainCollisionInterface(QSharedPointer<LandApproachesCollisionModel>&& landApproaches,
                                                     QObject* parent)
    : QObject(parent), _landApproaches(std::move(landApproaches))
{
}

bool TerrainCollisionInterface::actionSupported(Action::Id id)
{
    switch (id) {
    case Action::Id::GoTo:
    case Action::Id::Orbit:
    case Action::Id::VtolTakeoff:
    case Action::Id::LandApproaches:
    case Action::Id::FigureEight:
    case Action::Id::FixedWingTakeoff:
        return true;
    default:
        return false;
    }
}

Result<void> TerrainCollisionInterface::setAction(const QSharedPointer<GeoAction>& action)
{
    if (!action) {
        return fail(Error::Code::ActionIsNull);
    }
    _action = action;
    return {};
}

void TerrainCollisionInterface::clear()
{
    _action.reset();
    _setState(TerrainCollisionModel::State::None);
}

void TerrainCollisionInterface::_setState(TerrainCollisionModel::State state, bool onlyRtlCollision)
{
    _onlyRtlCollision = onlyRtlCollision && state == TerrainCollisionModel::State::Collision;
    if (_state != state) {
        _state = state;
        emit stateChanged(state);
    }
}

TerrainCollisionInterfaceUiAdapter::TerrainCollisionInterfaceUiAdapter(
    const QSharedPointer<TerrainCollisionInterface>& tci, QObject* parent)
    : QObject(parent), _tci(tci)
{
    if (_tci) {
        connect(_tci.data(), &TerrainCollisionInterface::stateChanged, this,
                &TerrainCollisionInterfaceUiAdapter::stateChanged);
    }
}

TerrainCollisionModel::State TerrainCollisionInterfaceUiAdapter::state() const
{
    return _tci ? _tci->state() : TerrainCollisionModel::State::None;
}

} // namespace guided_actions
