/*
 * Keeps what the landing patterns have in common: their points, the ground heights below them, the
 * altitudes above mean sea level and the drawn path. A changed landing point reaches the pattern's
 * own recalculation. Once both points are valid, a terrain query asks for the ground below them,
 * and its reply is kept as the altitude of the two last queried coordinates. From there
 * _updateTerrainAltitudes derives the AMSL facts and queues a rebuild of the path segments. The
 * last part checks and reads what a saved pattern contains.
 */
#include "LandingComplexItem.h"

#include <QMetaMethod>

#include <cmath>

#include "FactEnvironment.h"
#include "FlightPathSegment.h"
#include "MissionController.h"
#include "OrvApplication.h"
#include "TakeoffMissionItem.h"
#include "TerrainQuery.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(LandingComplexItemLog, "LandingComplexItemLog")

LandingComplexItem::LandingComplexItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
    , _landingAMSLAltitudeFact(0, QStringLiteral("LandAMSLAltAboveTerrain"), FactMetaData::Double, this)
    , _loiterAltitudeFact(0, QStringLiteral("LoiterAltitude"), FactMetaData::Double, this)
    , _landingAltitudeFact(0, QStringLiteral("LandingAltitude"), FactMetaData::Double, this)
{
    _liveMissionController = _missionController;
    _isIncomplete = false;
    // NaN stands for an unknown ground height throughout this class, so no AMSL altitude is
    // derived before a terrain reply.
    _lastQueriedLoiter.setAltitude(qQNaN());
    _lastQueriedLanding.setAltitude(qQNaN());

    connect(this, &VisualMissionItem::altitudeModeChanged, this, &LandingComplexItem::_altitudeModeChanged);

    _amslAltAboveTerrainFact.setRawValue(qQNaN());
    _landingAMSLAltitudeFact.setRawValue(qQNaN());

    // Queued, so the segments are rebuilt after the change that asked for it has run to its end,
    // and not in the middle of it with only some points or altitudes updated.
    connect(this, &LandingComplexItem::_updateFlightPathSegmentsSignal, this,
            &LandingComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);
    if (OrvApplication* app = orvApp()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&LandingComplexItem::_updateFlightPathSegmentsSignal));
    }

    connect(&_loiterAltitudeFact, &Fact::rawValueChanged, this, &LandingComplexItem::_updateTerrainAltitudes);
    connect(&_landingAltitudeFact, &Fact::rawValueChanged, this, &LandingComplexItem::_updateTerrainAltitudes);
    // This connection carries a terrain reply on: _terrainDataReceived stores the heights and
    // emits the signal, and the slot then works out the altitudes.
    connect(this, &VisualMissionItem::terrainAltitudeChanged, this, &LandingComplexItem::_updateTerrainAltitudes);

    // The readiness follows the AMSL altitudes of the terrain-relative mode.
    connect(&_amslAltAboveTerrainFact, &Fact::rawValueChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    connect(&_landingAMSLAltitudeFact, &Fact::rawValueChanged, this, &VisualMissionItem::readyForSaveStateChanged);
}

// The mode changes the offered labels (absolute only while in it) and the readiness,
// which asks for the AMSL altitudes of the terrain-relative mode.
void LandingComplexItem::_altitudeModeChanged()
{
    emit altitudeModeLabelsChanged();
    emit readyForSaveStateChanged();
}

LandingComplexItem::~LandingComplexItem() = default;

void LandingComplexItem::setLoiterClockwise(bool clockwise)
{
    if (clockwise != _loiterClockwise) {
        _loiterClockwise = clockwise;
        emit loiterClockwiseChanged(clockwise);
    }
}

void LandingComplexItem::setLandingCoordSet(bool set)
{
    if (set != _landingCoordSet) {
        _landingCoordSet = set;
        emit landingCoordSetChanged(set);
    }
}

// The first placement and later moves take different ways. A default, invalid coordinate given
// before any placement equals the stored one and returns early, so it does not count as a
// placement.
void LandingComplexItem::setLandingCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate == _landingCoordinate) {
        return;
    }
    _landingCoordinate = coordinate;
    if (_landingCoordSet) {
        emit exitCoordinateChanged(coordinate);
        emit landingCoordinateChanged(coordinate);
        // The item's own coordinate is the loiter point, hence this value and not the landing
        // point.
        emit coordinateChanged(_loiterCoordinate);
    } else {
        // On the first placement the guard is up while the new point is announced, so that
        // handlers which heed it do not recalculate yet. It must be down again before the explicit
        // recalculation from heading and distance. landingCoordSetChanged goes out last, when the
        // pattern has done that recalculation.
        _ignoreRecalcSignals = true;
        emit exitCoordinateChanged(coordinate);
        emit landingCoordinateChanged(coordinate);
        _landingCoordSet = true;
        _ignoreRecalcSignals = false;
        _recalcFromHeadingAndDistanceChange();
        emit landingCoordSetChanged(true);
    }
}

void LandingComplexItem::setLoiterCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _loiterCoordinate) {
        _loiterCoordinate = coordinate;
        emit coordinateChanged(coordinate);
        emit loiterCoordinateChanged(coordinate);
    }
}

double LandingComplexItem::amslEntryAlt() const
{
    // The cast is needed because the fact getter is not const; the fact is only read here.
    const double altitude = const_cast<LandingComplexItem*>(this)->loiterAltitude()->rawValue().toDouble();
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeRelative:
        // With home at 120 m and a loiter altitude of 40 m the entry is at 160 m. Without a
        // controller the result is NaN.
        return altitude + (_missionController ? _missionController->plannedHomePosition().altitude() : qQNaN());
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
    case OrvaneQmlGlobal::AltitudeModeTerrainFrame:
        // Computed earlier from the ground height, or read from a saved plan; NaN while unknown.
        return _amslAltAboveTerrainFact.rawValue().toDouble();
    default:
        return altitude;
    }
}

double LandingComplexItem::amslExitAlt() const
{
    const double altitude = const_cast<LandingComplexItem*>(this)->landingAltitude()->rawValue().toDouble();
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeRelative:
        return altitude + (_missionController ? _missionController->plannedHomePosition().altitude() : qQNaN());
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
    case OrvaneQmlGlobal::AltitudeModeTerrainFrame:
        return _landingAMSLAltitudeFact.rawValue().toDouble();
    default:
        return altitude;
    }
}

// Sums the two straight legs, loiter point to tangent point to landing point. The way flown around
// the circle is not included.
double LandingComplexItem::complexDistance() const
{
    return _loiterCoordinate.distanceTo(_loiterTangentCoordinate) + _loiterTangentCoordinate.distanceTo(_landingCoordinate);
}

double LandingComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    return qMax(_landingCoordinate.distanceTo(other), _loiterCoordinate.distanceTo(other));
}

namespace {

// Leaves altitudes out, since the last queried coordinates carry ground heights there. An invalid
// point matches nothing, so the first query is not skipped.
bool sameHorizontal(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    return a.isValid() && b.isValid() && qFuzzyCompare(a.latitude(), b.latitude()) && qFuzzyCompare(a.longitude(), b.longitude());
}

} // namespace

void LandingComplexItem::_reallyUpdateTerrainAltitude()
{
    if (!_loiterCoordinate.isValid() || !_landingCoordinate.isValid()) {
        return;
    }
    // Altitude edits alone need no new query: the ground below the points is the same. This also
    // holds back a second request while the first is still awaited.
    if (sameHorizontal(_loiterCoordinate, _lastQueriedLoiter) && sameHorizontal(_landingCoordinate, _lastQueriedLanding)) {
        return;
    }
    _lastQueriedLoiter = _loiterCoordinate;
    _lastQueriedLanding = _landingCoordinate;
    // The copied points may bring an altitude of their own, which would otherwise be read as a
    // ground height.
    _lastQueriedLoiter.setAltitude(qQNaN());
    _lastQueriedLanding.setAltitude(qQNaN());
    // The answer for the old place is of no use any more.
    delete _currentTerrainAtCoordinateQuery.data();
    auto* query = new TerrainAtCoordinateQuery(true);
    _currentTerrainAtCoordinateQuery = query;
    // Connected before the request, so that a reply given at once is not missed. The loiter point
    // is asked for first, and _terrainDataReceived relies on that order.
    connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &LandingComplexItem::_terrainDataReceived);
    _setTerrainUnavailable(false);
    query->requestData({ _loiterCoordinate, _landingCoordinate }, Terrain::DefaultZoom);
}

void LandingComplexItem::_terrainDataReceived(bool success, const QList<double>& heights)
{
    _forgetTerrainQuery();
    // Two heights are needed, loiter then landing; a shorter reply counts as a failure.
    _setTerrainUnavailable(!(success && heights.count() >= 2));
    if (success && heights.count() >= 2) {
        qCDebug(LandingComplexItemLog) << " received loiter terrain altitude: " << heights[0];
        qCDebug(LandingComplexItemLog) << " received land terrain altitude: " << heights[1];
        _lastQueriedLoiter.setAltitude(heights[0]);
        _lastQueriedLanding.setAltitude(heights[1]);
    } else {
        qCDebug(LandingComplexItemLog) << "terrain query not successful";
        _lastQueriedLoiter.setAltitude(qQNaN());
        _lastQueriedLanding.setAltitude(qQNaN());
        // The AMSL altitudes belong to the ground the points were on before: not to be
        // sent for this place. The item waits for terrain instead.
        _amslAltAboveTerrainFact.setRawValue(qQNaN());
        _landingAMSLAltitudeFact.setRawValue(qQNaN());
        // Said also when the altitudes were unknown already: now the reason is known.
        emit readyForSaveStateChanged();
    }
    // _updateTerrainAltitudes ignores the value sent and reads the stored heights. After a failure
    // these are NaN, so it leaves the AMSL facts unknown.
    emit terrainAltitudeChanged(0);
}

// Adds the pattern's altitudes to the ground: ground at 312 m and a loiter altitude of 40 m give
// 352 m. With an unknown height the fact keeps its value, so AMSL altitudes read from a saved plan
// last until a reply arrives.
void LandingComplexItem::_updateTerrainAltitudes()
{
    const double loiterTerrain = _lastQueriedLoiter.altitude();
    const double landingTerrain = _lastQueriedLanding.altitude();
    if (!std::isnan(loiterTerrain)) {
        _amslAltAboveTerrainFact.setRawValue(loiterTerrain + loiterAltitude()->rawValue().toDouble());
    }
    if (!std::isnan(landingTerrain)) {
        _landingAMSLAltitudeFact.setRawValue(landingTerrain + landingAltitude()->rawValue().toDouble());
    }
    // Emitted in every altitude mode, because an edited altitude moves the entry or exit in the
    // other modes too.
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());
    emit _updateFlightPathSegmentsSignal();
}

// Reached through the queued signal. Draws a level leg from the loiter point to the tangent point,
// then the descent to the landing point. The collision state is worked out again at the end, as
// the old segments are gone.
void LandingComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    _appendFlightPathSegment(_loiterCoordinate, amslEntryAlt(), _loiterTangentCoordinate, amslEntryAlt());
    _appendFlightPathSegment(_loiterTangentCoordinate, amslEntryAlt(), _landingCoordinate, amslExitAlt());
    _flightPathSegments.endReset();
    _onSegmentTerrainCollisionChanged();
}

void LandingComplexItem::handleLoiterAltitudeFactConstraints(double minAltitude, double maxAltitude)
{
    Fact* altitude = loiterAltitude();
    const double value = altitude->rawValue().toDouble();
    // With a maximum of 120 m and a current 150 m, the absolute mode raises the maximum to 150 m
    // and keeps the value; other modes bring the value down to 120 m.
    if (_altitudeMode == OrvaneQmlGlobal::AltitudeModeAbsolute && value > maxAltitude) {
        maxAltitude = value;
    }
    altitude->setMin(minAltitude);
    altitude->setMax(maxAltitude);
    if (value < minAltitude) {
        altitude->setRawValue(minAltitude);
    } else if (value > maxAltitude) {
        altitude->setRawValue(maxAltitude);
    }
}

// Takes the bearing from the launch point to the takeoff point, so a takeoff due east gives 90
// degrees. Without a placed takeoff item the heading stays as it is.
void LandingComplexItem::setLandingHeadingToTakeoffHeading()
{
    TakeoffMissionItem* takeoff = _missionController ? _missionController->takeoffMissionItem() : nullptr;
    if (takeoff && takeoff->specifiesCoordinate()) {
        const double heading = takeoff->launchCoordinate().azimuthTo(takeoff->coordinate());
        landingHeading()->setRawValue(heading);
    }
}

QStringList LandingComplexItem::getAltitudeModeLabels() const
{
    QStringList labels = VisualMissionItem::getAltitudeModeLabels();
    // A pattern already in the absolute mode keeps the label, so that its current mode is still
    // among the choices.
    if (_altitudeMode != OrvaneQmlGlobal::AltitudeModeAbsolute) {
        labels.removeAll(QStringLiteral("MSL"));
    }
    return labels;
}

bool LandingComplexItem::_terrainAltitudesMissing() const
{
    return _altitudeMode == OrvaneQmlGlobal::AltitudeModeAboveTerrain
        && (std::isnan(_amslAltAboveTerrainFact.rawValue().toDouble())
            || std::isnan(_landingAMSLAltitudeFact.rawValue().toDouble()));
}

VisualMissionItem::ReadyForSaveState LandingComplexItem::_landingReadyForSaveState() const
{
    // A missing landing point is reported ahead of missing terrain.
    if (!_landingCoordSet) {
        return NotReadyForSaveData;
    }
    return _terrainAltitudesMissing() ? NotReadyForSaveTerrain : ReadyForSave;
}

int LandingComplexItem::_positionFrame() const
{
    // Altitudes in MAV_FRAME_GLOBAL are above mean sea level, which is why terrain-relative
    // altitudes have to be converted before they are sent.
    return _altitudeMode == OrvaneQmlGlobal::AltitudeModeRelative ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL;
}

bool LandingComplexItem::_validateLoadObject(const QJsonObject& object, const QList<JsonHelper::KeyValidateInfo>& patternKeys,
                                             const char* complexItemType, QString& errorString)
{
    QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
        { VisualMissionItem::jsonTypeKey, QJsonValue::String, true },
        { ComplexMissionItem::jsonComplexItemTypeKey, QJsonValue::String, true },
    };
    keyInfo << patternKeys;
    // The keys and their types are checked first; the two type names are compared only after that.
    if (!JsonHelper::validateKeys(object, keyInfo, errorString)) {
        return false;
    }
    const QString itemType = object[QLatin1String(VisualMissionItem::jsonTypeKey)].toString();
    const QString complexType = object[QLatin1String(ComplexMissionItem::jsonComplexItemTypeKey)].toString();
    if (itemType != QLatin1String(VisualMissionItem::jsonTypeComplexItemValue) || complexType != QLatin1String(complexItemType)) {
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(FactEnvironment::instance()->applicationName(), itemType, complexType);
        return false;
    }
    return true;
}

bool LandingComplexItem::_loadAltitudeModeAndTerrain(const QJsonObject& object, QString& errorString)
{
    const QList<JsonHelper::KeyValidateInfo> keys = {
        { _jsonAltitudeModeKey, QJsonValue::Double, true },
        { _jsonLoiterAMSLAltAboveTerrainKey, QJsonValue::Double, true },
        { _jsonLandAMSLAltAboveTerrainKey, QJsonValue::Double, true },
    };
    // Nothing is assigned before all three keys have passed, so a refused object leaves the mode
    // and altitudes untouched.
    if (!JsonHelper::validateKeys(object, keys, errorString)) {
        return false;
    }
    _altitudeMode = static_cast<OrvaneQmlGlobal::AltitudeMode>(object[QLatin1String(_jsonAltitudeModeKey)].toInt());
    // The altitude may have been unknown when the plan was saved, so NaN has to survive the
    // reading.
    _amslAltAboveTerrainFact.setRawValue(JsonHelper::possibleNaNJsonValue(object[QLatin1String(_jsonLoiterAMSLAltAboveTerrainKey)]));
    _landingAMSLAltitudeFact.setRawValue(JsonHelper::possibleNaNJsonValue(object[QLatin1String(_jsonLandAMSLAltAboveTerrainKey)]));
    return true;
}
