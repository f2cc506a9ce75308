/*
 * Translates the state of an actions controller into objects and texts that QML can bind to. When
 * the controller reports another action, the adapter for the previous one is replaced by one that
 * fits the new identifier, the slider is shown or hidden, and a single signal makes QML read all
 * typed getters again. Readouts are not stored here: their signals are passed on, and the getters
 * format the controller's current value on demand. The constructor first builds the slider
 * adapter, then connects, then replays the current state, and the handlers rely on that order.
 */
#include "ActionsControllerUiAdapter.h"

#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/HomePosition.h"
#include "GuidedActions/Actions/LandApproaches/LandApproaches.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Actions/Poi.h"
#include "GuidedActions/Actions/SpeedAndWind.h"
#include "GuidedActions/Actions/VehicleEstimates.h"
#include "GuidedActions/Actions/VtolTakeoff.h"
#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/AppSettingsData.h"

namespace guided_actions {

// A null controller or a controller without a slider ends construction early, before anything is
// connected. The object can still be called afterwards: the getters test for null and return null
// pointers, false or the invalid-value texts, but changes in the controller are not forwarded.
ActionsControllerUiAdapter::ActionsControllerUiAdapter(const QSharedPointer<ActionsController>& controller,
                                                       Milliseconds holdTime, QObject* parent)
    : QObject(parent), _controller(controller), _holdTime(holdTime)
{
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "ActionsControllerUiAdapter" << "actions controller is null";
        return;
    }
    if (!_controller->altitudeSlider()) {
        qCCritical(GuidedActionsLog) << "ActionsControllerUiAdapter" << "altitude slider is null";
        return;
    }
    // Has to exist before the replay at the end of the constructor, because _onActionChanged
    // returns without building anything while it is missing.
    _sliderAdapter = QSharedPointer<AltitudeSliderUiAdapter>::create(_controller->altitudeSlider(), true, _holdTime);

    ActionsController* c = _controller.data();
    if (const auto& settings = _controller->appSettings()) {
        connect(settings.data(), &AppSettingsData::maxDistanceChanged, this,
                &ActionsControllerUiAdapter::_onMaxDistanceToActionChanged, Qt::UniqueConnection);
        // A change of units leaves the stored distance as it is but alters its text, so both
        // distance properties have to be announced again or QML would keep showing the old unit.
        connect(settings.data(), &AppSettingsData::horizontalDistanceUnitsChanged, this,
                &ActionsControllerUiAdapter::distanceToHomeChanged, Qt::UniqueConnection);
        connect(settings.data(), &AppSettingsData::horizontalDistanceUnitsChanged, this,
                &ActionsControllerUiAdapter::distanceToEntryPointChanged, Qt::UniqueConnection);
    }
    // The limit check has two inputs, the limit and the distance. The settings connection above
    // covers the first and this one the second, so the flag follows whichever moves.
    connect(c, &ActionsController::distanceToEntryPointChanged, this,
            &ActionsControllerUiAdapter::_onMaxDistanceToActionChanged, Qt::UniqueConnection);
    connect(c, &ActionsController::actionIdChanged, this, &ActionsControllerUiAdapter::_onActionChanged);
    connect(c, &ActionsController::terrainCollisionChecksEnabledChanged, this,
            &ActionsControllerUiAdapter::_onTerrainCollisionChecksEnabledChanged);
    connect(c, &ActionsController::distanceToHomeChanged, this, &ActionsControllerUiAdapter::distanceToHomeChanged);
    connect(c, &ActionsController::distanceToEntryPointChanged, this,
            &ActionsControllerUiAdapter::distanceToEntryPointChanged);
    connect(c, &ActionsController::timeToEntryPointChanged, this,
            &ActionsControllerUiAdapter::timeToEntryPointChanged);
    connect(c, &ActionsController::stationTimeChanged, this, &ActionsControllerUiAdapter::stationTimeChanged);
    // The controller's signal carries a bool and this class's signal has no parameter. Qt allows
    // the receiver to take fewer arguments, and QML reads the value through the getter.
    connect(c, &ActionsController::readoutsMeasuredChanged, this, &ActionsControllerUiAdapter::readoutsMeasuredChanged);

    // Connections only deliver later changes, so an action or terrain check that was already
    // active when this adapter was created is picked up by calling both handlers once by hand.
    _onActionChanged(_controller->actionId());
    _onTerrainCollisionChecksEnabledChanged(_controller->terrainCollisionChecksEnabled());
}

ActionsControllerUiAdapter::~ActionsControllerUiAdapter() = default;

bool ActionsControllerUiAdapter::readoutsMeasured() const
{
    return _controller && _controller->readoutsMeasured();
}

bool ActionsControllerUiAdapter::initialize(Action::Id id)
{
    if (!_controller) {
        return false;
    }
    // The Result is reduced to a bool, so the caller in QML learns that starting the action failed
    // but not why.
    return static_cast<bool>(_controller->initialize(id));
}

void ActionsControllerUiAdapter::discard()
{
    if (_controller) {
        _controller->discard();
    }
}

// Rebuilds the typed adapter for the given identifier. Both paths that get past the slider check
// finish their changes before emitting, because QML calls the getters again as soon as the signal
// arrives.
void ActionsControllerUiAdapter::_onActionChanged(Action::Id id)
{
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "_onActionChanged" << "actions controller is null";
        return;
    }
    if (!_sliderAdapter) {
        // Without a slider the adapter builds no typed adapters.
        return;
    }
    // An action started with showUi off is treated like no action at all: the slider is hidden and
    // the typed getters return null, although the controller may still be holding and running it.
    if (!_controller->showUi() || id == Action::Id::None || !_controller->action()) {
        _sliderAdapter->setVisible(false);
        _typedAdapter.reset();
        emit actionIdChanged();
        return;
    }
    const QSharedPointer<Action>& action = _controller->action();
    std::unique_ptr<ActionUiAdapter> adapter;
    // Three outcomes are needed, so a plain bool would not do. Kinds that leave it empty, such as
    // Poi, ChangeSpeed or VehicleHeading, keep whatever visibility the preceding change set.
    std::optional<bool> sliderVisible; // empty: unchanged
    switch (id) {
    case Action::Id::MultiRotorTakeoff:
    case Action::Id::ChangeAltitude:
        adapter = std::make_unique<ActionUiAdapter>(action);
        sliderVisible = true;
        break;
    case Action::Id::GoTo: {
        adapter = std::make_unique<GoToUiAdapter>(action, _holdTime);
        const auto goTo = action.dynamicCast<GoTo>();
        // The slider is hidden only if the cast succeeds and the action takes a 2D coordinate. If
        // the cast yields null, the inner condition is false and the slider is shown. Orbit
        // follows the same rule.
        sliderVisible = !(goTo && goTo->coordinate2dOnly());
        break;
    }
    case Action::Id::Orbit: {
        adapter = std::make_unique<OrbitUiAdapter>(action, _holdTime);
        const auto orbit = action.dynamicCast<Orbit>();
        sliderVisible = !(orbit && orbit->coordinate2dOnly());
        break;
    }
    case Action::Id::Poi: adapter = std::make_unique<PoiUiAdapter>(action, _holdTime); break;
    case Action::Id::VtolTakeoff:
        adapter = std::make_unique<VtolTakeoffUiAdapter>(action, _holdTime);
        sliderVisible = true;
        break;
    case Action::Id::LandApproaches:
        adapter = std::make_unique<LandApproachesUiAdapter>(action, _holdTime);
        sliderVisible = true;
        break;
    case Action::Id::ChangeSpeed: adapter = std::make_unique<ChangeSpeedUiAdapter>(action, _holdTime); break;
    case Action::Id::ChangeWind: adapter = std::make_unique<ChangeWindUiAdapter>(action, _holdTime); break;
    case Action::Id::FigureEight:
        adapter = std::make_unique<FigureEightUiAdapter>(action, _holdTime);
        sliderVisible = true;
        break;
    case Action::Id::HomePosition: adapter = std::make_unique<HomePositionUiAdapter>(action, _holdTime); break;
    case Action::Id::VehiclePosition:
        adapter = std::make_unique<VehiclePositionUiAdapter>(action, _holdTime);
        break;
    case Action::Id::VehicleHeading: adapter = std::make_unique<VehicleHeadingUiAdapter>(action, _holdTime); break;
    case Action::Id::CfovPosition: adapter = std::make_unique<CfovPositionUiAdapter>(action, _holdTime); break;
    case Action::Id::FixedWingTakeoff:
        adapter = std::make_unique<FixedWingTakeoffUiAdapter>(action, _holdTime);
        sliderVisible = true;
        break;
    // Identifiers without a case of their own get the plain adapter and no slider. A new kind of
    // action therefore works without changes here, but needs a case as soon as it has typed
    // properties or an altitude to set.
    default:
        adapter = std::make_unique<ActionUiAdapter>(action);
        sliderVisible = false;
        break;
    }
    // The assignment destroys the previous adapter, so raw pointers obtained earlier from the
    // getters are invalid from here on. The new adapter was fully built before that, and the
    // signal follows only after the swap.
    _typedAdapter = std::move(adapter);
    // Tests whether a decision was made, not what it is: a stored false also enters the branch and
    // hides the slider.
    if (sliderVisible) {
        _sliderAdapter->setVisible(*sliderVisible);
    }
    emit actionIdChanged();
}

template <typename T>
T* ActionsControllerUiAdapter::_typed(Action::Id id) const
{
    // Both tests matter. qobject_cast also accepts classes derived from T, so the identifier ties
    // the result to one kind of action; the cast then makes sure the object really has the
    // requested type.
    if (!_typedAdapter || _typedAdapter->id() != id) {
        return nullptr;
    }
    return qobject_cast<T*>(_typedAdapter.get());
}

GeoActionUiAdapter* ActionsControllerUiAdapter::geoAction() const
{
    // Uses no identifier, so it returns the adapter for every kind whose class derives from
    // GeoActionUiAdapter. The cast of a null pointer gives null, which covers the time without an
    // action.
    return qobject_cast<GeoActionUiAdapter*>(_typedAdapter.get());
}

GoToUiAdapter* ActionsControllerUiAdapter::goTo() const
{
    // Unlike most typed getters it does not compare the identifier, so an adapter derived from
    // GoToUiAdapter is returned as well, whatever its action is.
    return qobject_cast<GoToUiAdapter*>(_typedAdapter.get());
}

OrbitUiAdapter* ActionsControllerUiAdapter::orbit() const { return _typed<OrbitUiAdapter>(Action::Id::Orbit); }
FigureEightUiAdapter* ActionsControllerUiAdapter::figureEight() const
{
    return _typed<FigureEightUiAdapter>(Action::Id::FigureEight);
}
VtolTakeoffUiAdapter* ActionsControllerUiAdapter::vtolTakeoff() const
{
    return _typed<VtolTakeoffUiAdapter>(Action::Id::VtolTakeoff);
}
FixedWingTakeoffUiAdapter* ActionsControllerUiAdapter::fwTakeoffUiAdapter() const
{
    return _typed<FixedWingTakeoffUiAdapter>(Action::Id::FixedWingTakeoff);
}
PoiUiAdapter* ActionsControllerUiAdapter::poi() const { return _typed<PoiUiAdapter>(Action::Id::Poi); }
ChangeSpeedUiAdapter* ActionsControllerUiAdapter::changeSpeed() const
{
    return _typed<ChangeSpeedUiAdapter>(Action::Id::ChangeSpeed);
}
ChangeWindUiAdapter* ActionsControllerUiAdapter::changeWind() const
{
    return _typed<ChangeWindUiAdapter>(Action::Id::ChangeWind);
}
HomePositionUiAdapter* ActionsControllerUiAdapter::homePosition() const
{
    return _typed<HomePositionUiAdapter>(Action::Id::HomePosition);
}
VehiclePositionUiAdapter* ActionsControllerUiAdapter::vehiclePosition() const
{
    return _typed<VehiclePositionUiAdapter>(Action::Id::VehiclePosition);
}
VehicleHeadingUiAdapter* ActionsControllerUiAdapter::vehicleHeading() const
{
    return _typed<VehicleHeadingUiAdapter>(Action::Id::VehicleHeading);
}
CfovPositionUiAdapter* ActionsControllerUiAdapter::cfovPosition() const
{
    return _typed<CfovPositionUiAdapter>(Action::Id::CfovPosition);
}
LandApproachesUiAdapter* ActionsControllerUiAdapter::landApproaches() const
{
    return _typed<LandApproachesUiAdapter>(Action::Id::LandApproaches);
}

bool ActionsControllerUiAdapter::initFromMapItemEnabled() const
{
    if (!_controller) {
        return false;
    }
    // Lists the kinds that are excluded; everything else is allowed, including None and any
    // identifier added later. For example HomePosition gives true while CfovPosition gives false.
    switch (_controller->actionId()) {
    case Action::Id::GoTo:
    case Action::Id::Orbit:
    case Action::Id::Poi:
    case Action::Id::VtolTakeoff:
    case Action::Id::LandApproaches:
    case Action::Id::FigureEight:
    case Action::Id::VehiclePosition:
    case Action::Id::CfovPosition:
        return false;
    default:
        return true;
    }
}

bool ActionsControllerUiAdapter::showAdditionalInfo() const
{
    // Looks at the controller's action and not at the typed adapter, so the answer does not depend
    // on whether that action is shown in the UI.
    if (!_controller || !_controller->action()) {
        return false;
    }
    const Action::Id id = _controller->actionId();
    return id == Action::Id::GoTo || id == Action::Id::Orbit || id == Action::Id::FigureEight;
}

void ActionsControllerUiAdapter::_onTerrainCollisionChecksEnabledChanged(bool enabled)
{
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "actions controller is null";
        return;
    }
    if (enabled) {
        qCDebug(GuidedActionsLog) << "Setting terrain collision ui adapter";
        // Each enabling builds a fresh adapter and releases the one before, so QML must drop the
        // old pointer when the signal below arrives. After disabling, the getter returns null.
        _tciAdapter = std::make_unique<TerrainCollisionInterfaceUiAdapter>(_controller->terrainCollisionInterface());
    } else {
        qCDebug(GuidedActionsLog) << "Resetting terrain collision ui adapter";
        _tciAdapter.reset();
    }
    emit terrainCollisionInterfaceChanged();
}

void ActionsControllerUiAdapter::_onMaxDistanceToActionChanged()
{
    if (!_controller || !_controller->appSettings()) {
        return;
    }
    const auto maximum = _controller->appSettings()->maxDistance();
    if (!maximum) {
        return;
    }
    // A distance that is not a number never exceeds (the comparison is false).
    const bool exceeded = _controller->getDistanceToEntryPoint().getData() > *maximum;
    // Emits only when the flag flips. With a limit of 1000, a distance of 1000 is not exceeded,
    // 1000.5 sets the flag and emits, and a following 1001 emits nothing.
    if (exceeded != _distanceToEntryPointExceeded) {
        _distanceToEntryPointExceeded = exceeded;
        emit distanceToEntryPointExceededChanged();
    }
}

int ActionsControllerUiAdapter::_getDistanceUnits() const
{
    if (!_controller || !_controller->appSettings()) {
        return UnitsSettings::HorizontalDistanceUnitsMeters;
    }
    const auto units = _controller->appSettings()->horizontalDistanceUnits();
    // The setting may have no value; metres are then used, the same fallback as for a missing
    // controller or missing settings.
    return units ? static_cast<int>(*units) : static_cast<int>(UnitsSettings::HorizontalDistanceUnitsMeters);
}

QString ActionsControllerUiAdapter::_distanceText(const DistanceData& distance) const
{
    // Only feet are singled out; any other unit setting is shown in metres.
    return _getDistanceUnits() == UnitsSettings::HorizontalDistanceUnitsFeet ? distance.getInFeetString(0)
                                                                             : distance.getInMetersString(0);
}

QString ActionsControllerUiAdapter::distanceToHome() const
{
    return _controller ? _distanceText(_controller->getDistanceToHome()) : QString::fromLatin1(DistanceData::INVALID_DISTANCE);
}

QString ActionsControllerUiAdapter::distanceToEntryPoint() const
{
    return _controller ? _distanceText(_controller->getDistanceToEntryPoint())
                       : QString::fromLatin1(DistanceData::INVALID_DISTANCE);
}

QString ActionsControllerUiAdapter::timeToEntryPoint() const
{
    // An invalid time is replaced by the fixed placeholder before formatting, so timeString is
    // only called on a valid value. stationTime() does the same.
    if (!_controller || !_controller->getTimeToEntryPoint().isValid()) {
        return QString::fromLatin1(TimeData::INVALID_TIME);
    }
    return _controller->getTimeToEntryPoint().timeString(TIME_FORMAT_MM_SS);
}

QString ActionsControllerUiAdapter::stationTime() const
{
    if (!_controller || !_controller->getStationTime().isValid()) {
        return QString::fromLatin1(TimeData::INVALID_TIME);
    }
    return _controller->getStationTime().timeString(TIME_FORMAT_MM_SS);
}

} // namespace guided_actions
