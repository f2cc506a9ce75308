/*
 * Turns the state held by a Telemetry object into adapter objects for display. A change of flight
 * task, point of interest or land approaches runs a slot that reads the current data back, builds
 * a new adapter or drops the old one, and then emits this class's own signal so that readers fetch
 * the pointer again. Editing and visibility also depend on the flight mode, so a change of mode
 * recomputes both on the adapters that exist.
 */
#include "TelemetryUiAdapter.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/GuidedActionsLogging.h"

namespace guided_actions {

TelemetryUiAdapter::TelemetryUiAdapter(const QSharedPointer<Telemetry>& telemetry, QObject* parent)
    : QObject(parent), _telemetry(telemetry)
{
    // With null telemetry nothing is connected, and the getters answer None, null or an invalid
    // coordinate.
    if (!_telemetry) {
        qCCritical(GuidedActionsLog) << "UiAdapterTelemetryUiAdapter telemetry is null";
        return;
    }
    connect(_telemetry.data(), &Telemetry::flightTaskChanged, this, &TelemetryUiAdapter::_flightTaskChanged);
    connect(_telemetry.data(), &Telemetry::poiChanged, this, &TelemetryUiAdapter::_onPoiChanged);
    connect(&_telemetry->homeLandApproaches(), &ExpectedAction::changed, this,
            &TelemetryUiAdapter::_onLandApproachesChanged);
    connect(_telemetry.data(), &Telemetry::flightModeChanged, this, &TelemetryUiAdapter::_onFlightModeChanged);
    _updateInteractivity();
    _updateLandApproachesVisibility();
}

TelemetryUiAdapter::~TelemetryUiAdapter() = default;

Action::Id TelemetryUiAdapter::flightTaskId() const
{
    const Action::Id id = _telemetry ? _telemetry->flightTaskId() : Action::Id::None;
    qCDebug(GuidedActionsLog) << "UiAdaptercurrentFlightTaskId:" << id;
    return id;
}

QGeoCoordinate TelemetryUiAdapter::coordinate() const
{
    if (!_flightTask) {
        qCWarning(GuidedActionsLog) << "coordinate" << "nullptr check failed, returning default coordinate";
        return QGeoCoordinate();
    }
    return _flightTask->coordinate();
}

template <typename T>
T* TelemetryUiAdapter::_taskAdapter(Action::Id id) const
{
    // Telemetry can already hold a new task while _flightTask is still the adapter of the old one.
    // The id is therefore checked against telemetry and the type against the adapter: with an
    // orbit in telemetry but a GoTo adapter still stored, orbit() passes the id check and the cast
    // returns null.
    if (!_telemetry || !_telemetry->flightTask() || _telemetry->flightTask()->id() != id) {
        return nullptr;
    }
    return qobject_cast<T*>(_flightTask.data());
}

GoToDataUiAdapter* TelemetryUiAdapter::goTo() const
{
    return _taskAdapter<GoToDataUiAdapter>(Action::Id::GoTo);
}

OrbitDataUiAdapter* TelemetryUiAdapter::orbit() const
{
    return _taskAdapter<OrbitDataUiAdapter>(Action::Id::Orbit);
}

FigureEightDataUiAdapter* TelemetryUiAdapter::figureEight() const
{
    return _taskAdapter<FigureEightDataUiAdapter>(Action::Id::FigureEight);
}

VtolTakeoffDataUiAdapter* TelemetryUiAdapter::vtolTakeoff() const
{
    return _taskAdapter<VtolTakeoffDataUiAdapter>(Action::Id::VtolTakeoff);
}

PoiDataUiAdapter* TelemetryUiAdapter::poi() const
{
    return _telemetry && _telemetry->currentPoi() ? _poi.data() : nullptr;
}

LandApproachesDataUiAdapter* TelemetryUiAdapter::landApproaches() const
{
    return _landApproaches.data();
}

void TelemetryUiAdapter::_flightTaskChanged(Action::Id id)
{
    // Kept from before the rebuild, so that isTelemetryActionChanged goes out only when an adapter
    // appears or disappears. Going from GoTo to Orbit emits flightTaskChanged alone.
    const bool wasTelemetryAction = _isTelemetryAction;
    const auto task = _telemetry ? _telemetry->flightTask() : QSharedPointer<GeoActionData>();
    if (!task) {
        _flightTask.reset();
        id = Action::Id::None;
    } else {
        switch (id) {
        case Action::Id::GoTo:
            _flightTask.reset(new GoToDataUiAdapter(task));
            break;
        case Action::Id::Orbit:
            _flightTask.reset(new OrbitDataUiAdapter(task));
            break;
        case Action::Id::VtolTakeoff:
        case Action::Id::FixedWingTakeoff:
            _flightTask.reset(new VtolTakeoffDataUiAdapter(task));
            break;
        case Action::Id::FigureEight:
            _flightTask.reset(new FigureEightDataUiAdapter(task));
            break;
        default:
            _flightTask.reset();
            break;
        }
    }
    _isTelemetryAction = !_flightTask.isNull();
    if (_isTelemetryAction != wasTelemetryAction) {
        emit isTelemetryActionChanged();
    }
    // Runs after the adapter is replaced and before the signal, so that readers of
    // flightTaskChanged find the new adapter already set for the current mode.
    _updateInteractivity();
    _updateLandApproachesVisibility();
    emit flightTaskChanged(id);
}

void TelemetryUiAdapter::_onPoiChanged()
{
    const auto poi = _telemetry ? _telemetry->currentPoi() : QSharedPointer<PoiData>();
    if (poi) {
        _poi.reset(new PoiDataUiAdapter(poi));
        _poi->setInteractive(true);
    } else {
        _poi.reset();
    }
    emit poiChanged();
}

void TelemetryUiAdapter::_onLandApproachesChanged()
{
    const auto data = _telemetry ? _telemetry->homeLandApproaches().get() : QSharedPointer<ActionData>();
    if (data.dynamicCast<LandApproachesData>()) {
        _landApproaches.reset(new LandApproachesDataUiAdapter(data));
    } else {
        _landApproaches.reset();
    }
    _updateLandApproachesVisibility();
    emit landApproachesChanged();
}

// The argument is ignored: both updates read the mode back from telemetry, which must have stored
// it before it emits.
void TelemetryUiAdapter::_onFlightModeChanged(std::optional<Telemetry::FlightMode>)
{
    _updateInteractivity();
    _updateLandApproachesVisibility();
}

void TelemetryUiAdapter::_updateInteractivity()
{
    // While the mode is unknown the adapter keeps its last interactive setting.
    if (!_telemetry || !_flightTask || !_telemetry->flightMode()) {
        return;
    }
    _flightTask->setInteractive(*_telemetry->flightMode() == Telemetry::FlightMode::Loiter);
}

void TelemetryUiAdapter::_updateLandApproachesVisibility()
{
    if (!_telemetry || !_landApproaches) {
        return;
    }
    // Comparing an empty optional with a value gives unequal. Rtl with target Home, or with no
    // target known, therefore shows the approaches; Rtl with MissionLanding, or an unknown mode,
    // hides them.
    const bool visible = _telemetry->flightMode() == Telemetry::FlightMode::Rtl
                         && _telemetry->rtlTarget() != Telemetry::RtlTarget::MissionLanding;
    qCDebug(GuidedActionsLog) << "_updateLandApproachesVisibility" << "visible:" << (visible ? "true" : "false");
    _landApproaches->setVisible(visible);
}

void TelemetryUiAdapter::setLandApproachesVisible(bool visible)
{
    if (!_landApproaches) {
        return;
    }
    // _telemetry needs no null check here, because _landApproaches is only ever filled from it.
    // During Rtl a request to hide has no effect: false || true still shows them.
    _landApproaches->setVisible(visible || _telemetry->flightMode() == Telemetry::FlightMode::Rtl);
}

} // namespace guided_actions
