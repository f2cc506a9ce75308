/*
 * Lets the operator pick the sectors through which a VTOL may approach home, and sends the
 * resulting loiter points to the vehicle. initialize() takes the ring from telemetry or samples a
 * new one at home, then connects to each sector. From there, coordinate changes flow into the
 * sectors through _onCoordinateChanged(), and sector toggles flow out as selection and state
 * signals. Throughout, _landCoordinate carries the ground altitude while the altitude of the
 * action is the transition altitude. The adapter links this to the user interface and guards
 * against azimuth echoes.
 */
#include "LandApproaches.h"

#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <QtGlobal>

#include <cmath>

namespace guided_actions {

namespace {
constexpr double kHomeFrameDistance = 15.0; // metres: closer to home the frame is HGT
// Only this share of the estimated range counts as reachable.
constexpr double kReachMargin = 0.9;

// Separates three cases: a limit that could not be read passes its error on, a limit that was read
// but not specified yields the fallback, and a limit in a frame other than AGL is refused because
// just the bare number is returned. The fallback is itself a Result, so an error inside it
// surfaces only when it is needed.
Result<float> backTransitionLimit(const Result<std::optional<Altitude>>& limit, const Result<float>& fallback,
                                  const char* operation, const char* unavailable, const char* invalid,
                                  const char* unspecified)
{
    if (!limit) {
        qCDebug(GuidedActionsLog) << operation << unavailable;
        return tl::make_unexpected(limit.error());
    }
    if (!*limit) {
        qCDebug(GuidedActionsLog) << operation << unspecified;
        return fallback;
    }
    if ((*limit)->frame() != Altitude::Frame::Agl) {
        qCDebug(GuidedActionsLog) << operation << invalid << (*limit)->frame();
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    return (*limit)->value();
}
} // namespace

Result<QSharedPointer<LandApproaches>> LandApproaches::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                    const QSharedPointer<VehicleData>& vehicleData,
                                                                    const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    if (!appSettings || !vehicleData || !altitudeSlider) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<LandApproaches>(new LandApproaches(appSettings, vehicleData, altitudeSlider));
}

LandApproaches::LandApproaches(const QSharedPointer<AppSettingsData>& appSettings,
                               const QSharedPointer<VehicleData>& vehicleData,
                               const QSharedPointer<AltitudeSlider>& altitudeSlider)
    : GeoAction(appSettings, vehicleData, altitudeSlider, std::nullopt, nullptr)
{
    _keepAltitudeValue = true;
    if (!_vehicleData) {
        qCCritical(GuidedActionsLog) << "vehicle data not available";
        return;
    }
    // Cuts these connections before the class adds its own, so that their handlers no longer run
    // for this action. The altitude frame is chosen by _getUserAltitudeFrame() instead.
    disconnect(_altitudeFrameConnection);
    disconnect(_supportedFramesConnection);
    disconnect(_homePositionConnection);
    if (const auto& telemetry = _telemetry()) {
        connect(telemetry.data(), &Telemetry::homeLandApproachesChanged, this,
                &LandApproaches::_onLandApproachesChanged);
        // A mission landing can stand in for selected sectors while armed, so its arrival or
        // removal may change state().
        connect(telemetry.data(), &Telemetry::vtolMissionLandingCoordinateChanged, this,
                [this]() { emit stateChanged(state()); });
    }
    // Both limits feed the slider range, see _getSliderMinValue() and _getSliderMaxValue().
    connect(_vehicleData.data(), &VehicleData::minVtolBackTransitionAltitudeChanged, this, &GeoAction::_recomputeSlot);
    connect(_vehicleData.data(), &VehicleData::maxVtolBackTransitionAltitudeChanged, this, &GeoAction::_recomputeSlot);
    // Keeps the land point and the sectors in step whenever the coordinate moves.
    connect(this, &GeoAction::coordinateChanged, this, &LandApproaches::_onCoordinateChanged);
}

QString LandApproaches::name() const
{
    return tr("Land Approaches");
}

// Flattens the two ways of having no value, a failed read and an absent default, into one error
// result, so callers test once.
Result<Altitude> LandApproaches::_defaultBackTransitionAltitude() const
{
    const auto altitude = _vehicleData->defaultVtolBackTransitionAltitude();
    if (!altitude) {
        return tl::make_unexpected(altitude.error());
    }
    if (!*altitude) {
        // A vehicle that is not a VTOL has no back transition.
        return fail(Error::Code::AltitudeUnavailable);
    }
    return **altitude;
}

Result<void> LandApproaches::initialize()
{
    // Read before anything is modified, so a failure here leaves the action as it was.
    const auto loiterRadius = _vehicleData->rtlLoiterRadius();
    if (!loiterRadius) {
        qCWarning(GuidedActionsLog) << "initialize" << "failed to get RTL loiter radius:" << loiterRadius.error();
        return tl::make_unexpected(loiterRadius.error());
    }
    _resetSlider = true;
    _loiterRadius = static_cast<double>(*loiterRadius);
    const auto& telemetry = _telemetry();
    const auto reported = telemetry ? telemetry->reportedHomeLandApproaches() : QSharedPointer<LandApproachesData>();
    // The reported ring is adopted with its selection. A freshly sampled one starts with nothing
    // selected, so the operator still has to choose.
    if (reported) {
        qCInfo(GuidedActionsLog) << "initialize" << "using telemetry data";
        _landCoordinate = reported->coordinate();
        _radius = reported->radius();
        _azimuth = reported->azimuth();
        _sectors = reported->sectors();
    } else {
        qCInfo(GuidedActionsLog) << "initialize" << "No telemetry available, using home position";
        if (!telemetry || !telemetry->homePosition()) {
            qCWarning(GuidedActionsLog) << "initialize" << "failed to get home position";
            return fail(Error::Code::VehicleHomePositionUnavailable);
        }
        _landCoordinate = telemetry->homePosition();
        _azimuth = 0;
        const auto backTransition = _defaultBackTransitionAltitude();
        if (!backTransition) {
            qCWarning(GuidedActionsLog) << "initialize" << "failed to get default back transition altitude:"
                                        << backTransition.error();
            return tl::make_unexpected(backTransition.error());
        }
        auto sampled = LandApproachesData::sampleSectors(*_landCoordinate, _azimuth, _loiterRadius,
                                                         static_cast<double>(backTransition->toMsl().value()),
                                                         kSectorCount);
        if (!sampled) {
            qCWarning(GuidedActionsLog) << "initialize" << "failed to sample sectors:" << sampled.error();
            return tl::make_unexpected(sampled.error());
        }
        _sectors = std::move(*sampled);
        // The ring is drawn with the side length, not the loiter radius: 80 m of loiter radius
        // gives about 344 m.
        _radius = ApproachSector::sectorSideLength(_loiterRadius);
    }
    // Connections belong to the individual sector objects and are not copied with them, so this
    // must follow the last assignment to _sectors. Assigning to a vector may also reuse objects
    // that are already connected, when initialize() runs again; UniqueConnection prevents double
    // notifications then.
    for (ApproachSector& sector : _sectors) {
        connect(&sector, &ApproachSector::selectedChanged, this, &LandApproaches::_onSelectedSectorChanged,
                Qt::UniqueConnection);
    }
    emit selectedSectorsChanged();
    emit stateChanged(state());
    // Comes last because a coordinate change runs _onCoordinateChanged(), which writes into the
    // sectors prepared above.
    return setCoordinate(*_landCoordinate);
}

// Translates the action's coordinate into a land point on the ground and a transition altitude,
// and hands both to the sectors. It gives up early without a coordinate, home position or needed
// terrain result, leaving the previous land point and sectors untouched.
void LandApproaches::_onCoordinateChanged()
{
    if (!_coordinate) {
        qCDebug(GuidedActionsLog) << "_onCoordinateChanged" << "coordinate3d is null";
        return;
    }
    const auto& telemetry = _telemetry();
    if (!telemetry || !telemetry->homePosition()) {
        qCWarning(GuidedActionsLog) << "_onCoordinateChanged" << "home coordinate not set";
        return;
    }
    // Only latitude and longitude survive from this copy. Its altitude is replaced by the terrain
    // height in AGL, or by the altitude of home in other frames.
    QGeoCoordinate land = *_coordinate;
    if (_currentAltitudeFrame == Altitude::Frame::Agl) {
        if (!_terrainFetcher.result()) {
            qCWarning(GuidedActionsLog) << "_onCoordinateChanged" << "terrain result not available";
            return;
        }
        land.setAltitude(_terrainFetcher.result()->altitude());
    } else {
        land.setAltitude(telemetry->homePosition()->altitude());
    }
    _landCoordinate = land;
    // Requested in MSL whatever the current frame is, because the sectors store their transition
    // altitude that way.
    const auto transition = _getCoordinateAltitude(Altitude::Frame::Msl);
    if (!transition) {
        qCWarning(GuidedActionsLog) << "_onCoordinateChanged" << "failed to get transition altitude:"
                                    << transition.error();
        return;
    }
    for (ApproachSector& sector : _sectors) {
        sector.setLandCoordinate(land);
        sector.setBackTransitionMsl(static_cast<double>(transition->value()));
    }
    qCDebug(GuidedActionsLog) << "_onCoordinateChanged" << "Updated land coordinate:" << land
                              << "transition:" << *_coordinate << "slider value:"
                              << (_altitudeSlider ? _altitudeSlider->value() : qQNaN());
}

// Takes over just the land point from telemetry. Sectors, selection, radius and azimuth stay as
// they are, so a selection in progress survives an update from the vehicle.
void LandApproaches::_onLandApproachesChanged()
{
    const auto& telemetry = _telemetry();
    const auto reported = telemetry ? telemetry->reportedHomeLandApproaches() : QSharedPointer<LandApproachesData>();
    if (!reported) {
        qCWarning(GuidedActionsLog) << "_onLandApproachesChanged" << "failed to get telemetry land approaches";
        return;
    }
    _landCoordinate = reported->coordinate();
    const auto set = setCoordinate(*_landCoordinate);
    if (!set) {
        qCWarning(GuidedActionsLog) << "_onLandApproachesChanged" << "failed to set coordinate:" << set.error();
    }
}

void LandApproaches::_onSelectedSectorChanged()
{
    emit selectedSectorsChanged();
    emit stateChanged(state());
}

// Turns the whole ring. The formula has to match the one in LandApproachesData::sampleSectors():
// with 8 sectors and azimuth 10, sector 0 points to 32.5 and sector 7 to 347.5. The selection
// stays with the index and therefore turns along.
Result<void> LandApproaches::setAzimuth(double azimuth)
{
    if (std::isnan(azimuth)) {
        return fail(Error::Code::InvalidArgument);
    }
    qCDebug(GuidedActionsLog) << "setAzimuth" << azimuth;
    _azimuth = azimuth;
    if (!_sectors.empty()) {
        const double step = 360.0 / _sectors.size();
        const double half = step * 0.5;
        for (size_t i = 0; i < _sectors.size(); ++i) {
            _sectors[i].setAzimuth(i * step + azimuth + half);
        }
    }
    // Emitted even if the value is unchanged; the adapter compares before it reacts.
    emit azimuthChanged(azimuth);
    return {};
}

Result<void> LandApproaches::toggleSector(unsigned index)
{
    if (index >= _sectors.size()) {
        return fail(Error::Code::InvalidArgument);
    }
    qCDebug(GuidedActionsLog) << "toggleSector" << index;
    // Nothing is emitted here directly: the sector's selectedChanged reaches
    // _onSelectedSectorChanged() through the connection made in initialize().
    _sectors[index].setSelected(!_sectors[index].selected());
    return {};
}

bool LandApproaches::_anySelected() const
{
    for (const ApproachSector& sector : _sectors) {
        if (sector.selected()) {
            return true;
        }
    }
    return false;
}

// An armed vehicle with a mission landing coordinate needs no selected sector. Disarmed, or
// without telemetry, at least one sector must be selected.
bool LandApproaches::_noLandApproachesError() const
{
    const auto& telemetry = _telemetry();
    if (telemetry && telemetry->armed()) {
        return !_anySelected() && !telemetry->vtolMissionLandingCoordinate();
    }
    return !_anySelected();
}

// Works on the order of the State values. The distance warning replaces raw states up to Executed,
// and the missing-approaches error replaces raw states below itself, so a higher raw state passes
// through. The warning is tested first and can hide that no sector is selected.
Action::State LandApproaches::state() const
{
    const State raw = Action::state();
    if (_isTooFar() && raw <= State::Executed) {
        return State::WarningLocationTooFar;
    }
    if (_noLandApproachesError() && raw < State::ErrorNoHomeLandApproachesSet) {
        return State::ErrorNoHomeLandApproachesSet;
    }
    return raw;
}

bool LandApproaches::executable() const
{
    switch (state()) {
    case State::Complete:
    case State::CompleteWithTerrainError:
        return true;
    case State::WarningLocationTooFar:
        // Being too far away does not block execution, but state() may have hidden the
        // missing-approaches error behind this warning, so it is checked again.
        return !_noLandApproachesError();
    default:
        return false;
    }
}

// Hints at a mismatch only while the vehicle is on the ground: parked 3 m from the land point it
// returns the text, at 0.5 m or in flight an empty string.
QString LandApproaches::info() const
{
    const auto& telemetry = _telemetry();
    if (_landCoordinate && telemetry && telemetry->position() && !telemetry->flying()
        && _landCoordinate->distanceTo(*telemetry->position()) >= 1.0) {
        return QStringLiteral("Land Coordinate and Vehicle Position are not co-located");
    }
    return QString();
}

// Chooses HGT below 15 m from home and AGL from exactly 15 m on. It reads the 2D coordinate, so no
// altitude has to be known yet.
Result<Altitude::Frame> LandApproaches::_getUserAltitudeFrame() const
{
    if (!_coordinate2d) {
        qCWarning(GuidedActionsLog) << "_getUserAltitudeFrame" << "_coordinate2d is not set";
        return fail(Error::Code::CoordinateIsNull);
    }
    const auto& telemetry = _telemetry();
    if (!telemetry || !telemetry->homePosition()) {
        qCWarning(GuidedActionsLog) << "_getUserAltitudeFrame" << "home position not available";
        return fail(Error::Code::VehicleHomePositionUnavailable);
    }
    if (_coordinate2d->distanceTo(*telemetry->homePosition()) < kHomeFrameDistance) {
        qCDebug(GuidedActionsLog) << "_getUserAltitudeFrame" << "home distance is less than threshold, using HGT";
        return Altitude::Frame::Hgt;
    }
    return Altitude::Frame::Agl;
}

QString LandApproaches::_getSliderText() const
{
    return tr("Transition\nto Hover");
}

// The base class limit is evaluated on each call, but it is used only when the vehicle specifies
// no minimum of its own.
Result<float> LandApproaches::_getSliderMinValue() const
{
    return backTransitionLimit(_vehicleData->minVtolBackTransitionAltitude(), GeoAction::_getSliderMinValue(),
                               "_getSliderMinValue", "back transition min altitude not available",
                               "min back transition altitude frame is invalid:",
                               "back transition min altitude is not specified, using default guided mode min altitude");
}

Result<float> LandApproaches::_getSliderMaxValue() const
{
    return backTransitionLimit(_vehicleData->maxVtolBackTransitionAltitude(), GeoAction::_getSliderMaxValue(),
                               "_getSliderMaxValue", "max back transition altitude not available",
                               "max back transition altitude frame is invalid",
                               " max back transition altitude is not specified, using default guided mode max altitude");
}

// Prefers the transition altitude reported by the vehicle and expresses it in the current frame.
// With a transition at 560 m MSL and a land point at 500 m, HGT and AGL both give 60 m with 500 m
// as reference, and MSL gives 560 m. A report without an altitude is an error and does not fall
// back to the default.
Result<Altitude> LandApproaches::_getSliderResetAltitude() const
{
    const auto& telemetry = _telemetry();
    const auto reported = telemetry ? telemetry->reportedHomeLandApproaches() : QSharedPointer<LandApproachesData>();
    if (reported) {
        if (!reported->altitude()) {
            return fail(Error::Code::AltitudeUnavailable);
        }
        qCInfo(GuidedActionsLog) << "_getSliderResetAltitude" << "using telemetry data";
        const float b = reported->altitude()->toMsl().value();
        const float h = static_cast<float>(reported->coordinate().altitude());
        switch (_currentAltitudeFrame) {
        case Altitude::Frame::Hgt:
            return Altitude::createHgt(b - h, std::optional<float>(h));
        case Altitude::Frame::Agl:
            return Altitude::createAgl(b - h, std::optional<float>(h));
        case Altitude::Frame::Msl:
            return Altitude::createMsl(b);
        default:
            qCWarning(GuidedActionsLog) << "_getSliderResetAltitude" << "invalid altitude frame:" << _currentAltitudeFrame;
            return fail(Error::Code::AltitudeFrameInvalid);
        }
    }
    const auto backTransition = _defaultBackTransitionAltitude();
    if (!backTransition) {
        qCWarning(GuidedActionsLog) << "_getSliderResetAltitude" << "failed to get default back transition altitude:"
                                    << backTransition.error();
    }
    return backTransition;
}

// Speed times remaining battery time, reduced by the margin: a speed of 15 and a time of 600 give
// 8100. Without either input there is an error, not a distance of zero.
Result<double> LandApproaches::_getMaxDistance() const
{
    const auto battery = _vehicleData->batteryRemainingTime();
    if (!battery || !*battery) {
        qCWarning(GuidedActionsLog) << "_getMaxDistance"
                                    << "cannot estimate max travel distance as battery time is not available";
        return fail(Error::Code::VehicleBatteryError);
    }
    const auto speed = _vehicleData->defaultSpeed();
    if (!speed) {
        qCWarning(GuidedActionsLog) << "_getMaxDistance"
                                    << "cannot estimate max travel distance as vehicle speed is not available";
        return fail(Error::Code::VehicleDataUnavailable);
    }
    return static_cast<double>(speed->value) * **battery * kReachMargin;
}

// Returns null while the land point or the altitude is missing, so callers have to test the
// result. GoTo and HomePosition return a record without altitude in that situation.
QSharedPointer<ActionData> LandApproaches::data() const
{
    if (!_landCoordinate) {
        return {};
    }
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (!altitude) {
        qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error();
        return {};
    }
    return QSharedPointer<LandApproachesData>::create(*_landCoordinate, *altitude, _sectors, _radius, _azimuth);
}

// Sends the land point, the loiter points of the selected sectors, the loiter radius and the
// transition altitude. An empty selection is not refused here; the list is then sent empty.
Result<void> LandApproaches::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    if (!_landCoordinate) {
        return fail(Error::Code::CoordinateInvalid);
    }
    const auto transition = _getCoordinateAltitude(Altitude::Frame::Msl);
    if (!transition) {
        return tl::make_unexpected(transition.error());
    }
    const double msl = static_cast<double>(transition->value());
    std::vector<QGeoCoordinate> loiters;
    for (const ApproachSector& sector : _sectors) {
        if (sector.selected()) {
            // Takes the horizontal position from the sector but the altitude just computed, so the
            // loiter points agree with the altitude passed as last argument.
            loiters.emplace_back(sector.loiterCoordinate().latitude(), sector.loiterCoordinate().longitude(), msl);
        }
    }
    qCDebug(GuidedActionsLog) << "execute:" << *_landCoordinate << QVector<QGeoCoordinate>(loiters.begin(), loiters.end())
                              << _loiterRadius << msl;
    return commands->setLandApproaches(*_landCoordinate, loiters, _loiterRadius, msl);
}

// ---- adapter ----

LandApproachesUiAdapter::LandApproachesUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold)
    : GeoActionUiAdapter(action, std::chrono::milliseconds(hold.count()), nullptr),
      _landApproaches(action.dynamicCast<LandApproaches>()), _azimuthControl(std::chrono::milliseconds(hold.count()), this)
{
    // The action is checked for its kind: another action here gives an adapter with
    // the no-action values instead of one that reads a wrong object.
    if (!_landApproaches) {
        qCCritical(GuidedActionsLog) << "LandApproachesUiAdapter" << "action is not LandApproaches";
        return;
    }
    connect(_landApproaches.data(), &LandApproaches::selectedSectorsChanged, this,
            &LandApproachesUiAdapter::selectedSectorsChanged);
    connect(&_azimuthControl, &ChockedVariant::valueChanged, this, [this](const QVariant& value) {
        // Set while the action's own azimuth is being written into the control; handling the
        // change would send it straight back to setAzimuth().
        if (_forcing) {
            return;
        }
        bool ok = false;
        double azimuth = value.toDouble(&ok);
        if (!ok) {
            // A value that does not convert to a number turns the ring to 0 instead of being
            // ignored.
            azimuth = 0;
        }
        const auto result = _landApproaches->setAzimuth(azimuth);
        if (!result) {
            qCWarning(GuidedActionsLog) << "operator()" << "Failed to set azimuth:" << azimuth << result.error();
        }
    });
    connect(_landApproaches.data(), &LandApproaches::azimuthChanged, this, [this](double azimuth) {
        const double committed = _azimuthControl.value().toDouble();
        // Ends the loop for changes that began in the control: setAzimuth() emits azimuthChanged,
        // the control already holds that value, and nothing more happens. NaN needs its own test
        // because it never compares equal.
        if ((std::isnan(azimuth) && std::isnan(committed)) || qFuzzyCompare(azimuth, committed)) {
            return;
        }
        _forcing = true;
        _azimuthControl.forceValue(QVariant::fromValue(azimuth));
        _forcing = false;
    });
    _azimuthControl.setReal(_landApproaches->azimuth());
    // Both ends of the range describe the same ring, one full turn apart.
    _azimuthControl.setMin(0);
    _azimuthControl.setMax(360);
}

QVector<bool> LandApproachesUiAdapter::selectedSectors() const
{
    QVector<bool> flags;
    if (!_landApproaches) {
        // Keeps the usual number of entries, none selected, when there is no action to ask.
        return QVector<bool>(LandApproaches::kSectorCount, false);
    }
    for (const ApproachSector& sector : _landApproaches->sectors()) {
        flags.append(sector.selected());
    }
    return flags;
}

// Slightly larger than the action's radius, by the same factor as in LandApproachesDataUiAdapter,
// so both adapters report the same size for the same ring.
double LandApproachesUiAdapter::radius() const
{
    return _landApproaches ? 1.05 * _landApproaches->radius() : qQNaN();
}

void LandApproachesUiAdapter::toggleSector(uint index)
{
    if (!_landApproaches) {
        return;
    }
    // An index beyond the ring changes nothing and ends up in the log, as this slot returns no
    // result.
    const auto result = _landApproaches->toggleSector(index);
    if (!result) {
        qCWarning(GuidedActionsLog) << "toggleSector" << "failed to toggle sector:" << index << result.error();
    }
}

} // namespace guided_actions
