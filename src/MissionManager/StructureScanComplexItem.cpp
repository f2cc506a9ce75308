/*
 * Plans a scan that flies round a structure in stacked horizontal layers. The structure outline,
 * offset by the camera's distance to the surface, becomes the flight polygon, while structure
 * height, scan bottom and frontal footprint give the layer count. The constructor wires these
 * inputs by signal to the derived values: entry point, last sequence number, shot count, distance,
 * bounding cube and terrain segments. appendMissionItems turns the same state into mission
 * commands, so its item count, lastSequenceNumber and the drawn segments have to change together.
 * Loading restores the camera first, then the facts, then the outline, because each later step is
 * computed from the earlier ones.
 */
#include "StructureScanComplexItem.h"

#include <QJsonArray>
#include <QMetaMethod>

#include <cmath>

#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "OrvApplication.h"
#include "OrvGeoBoundingCube.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(StructureScanComplexItemLog, "StructureScanComplexItemLog")

const QString StructureScanComplexItem::name(StructureScanComplexItem::tr("Structure Scan"));

namespace {

// Qt's fuzzy equality.
bool sameDouble(double a, double b)
{
    // The tolerance scales with the smaller magnitude, so a zero matches nothing but zero, and a
    // NaN on either side compares as different. For 100 and 100.00000000001 the left side is about
    // 10, which is below 100, so they count as equal.
    return std::abs(a - b) * 1000000000000. <= qMin(std::abs(a), std::abs(b));
}

// Gives null when the environment, its settings manager or the plan view settings do not exist, so
// callers have to test the result before using it.
PlanViewSettings* planViewSettings()
{
    SettingsManager* settings = FactEnvironment::instance() ? FactEnvironment::instance()->settingsManager() : nullptr;
    return settings ? settings->planViewSettings() : nullptr;
}

} // namespace

StructureScanComplexItem::StructureScanComplexItem(PlanMasterController* masterController, bool flyView,
                                                   const QString& kmlOrShpFile, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
    , _structurePolygon(nullptr)
    , _flightPolygon(nullptr)
    , _cameraCalc(masterController, QLatin1String(_settingsGroup), nullptr)
{
    // Resources linked in from a static library may stay unregistered until this macro names them,
    // so it has to come before resource paths are read.
    Q_INIT_RESOURCE(MissionCommands);
    _scanMetaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/StructureScan.SettingsGroup.json"), this);
    // The name must be a key of the metadata map; the assertion checks this in debug builds. The
    // facts get no QObject parent, which is why the destructor deletes each of them.
    auto make = [this](const char* factName) {
        FactMetaData* metaData = _scanMetaDataMap.value(QLatin1String(factName));
        Q_ASSERT(metaData);
        return new SettingsFact(QLatin1String(_settingsGroup), metaData, nullptr);
    };
    _scanBottomAltFact   = make(_scanBottomAltName);
    _structureHeightFact = make(_structureHeightName);
    _layersFact          = make(_layersName);
    _gimbalPitchFact     = make(_gimbalPitchName);
    _startFromTopFact    = make(_startFromTopName);
    _entranceAltFact     = make(_entranceAltName);

    _editorQml = QStringLiteral("qrc:/qml/StructureScanEditor.qml");

    // Done before the signals are connected, so taking over the default altitude runs none of this
    // item's slots.
    if (PlanViewSettings* planView = planViewSettings()) {
        _entranceAltFact->setRawValue(planView->defaultMissionItemAltitude()->rawValue());
    }

    // The order matters where one signal has several receivers: a new flight polygon
    // moves the entry before the shots and the distance are counted again.
    connect(_entranceAltFact,     &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_scanBottomAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_layersFact,          &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_gimbalPitchFact,     &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    connect(_startFromTopFact,    &Fact::valueChanged, this, &StructureScanComplexItem::_setDirty);
    // Switching the direction hangs the layers from the other end of the structure, which can move
    // both the highest and the lowest layer even though their number stays the same.
    connect(_startFromTopFact,    &Fact::valueChanged, this, &StructureScanComplexItem::_signalTopBottomAltChanged);
    connect(_layersFact,          &Fact::valueChanged, this, &StructureScanComplexItem::_signalTopBottomAltChanged);
    // Height, bottom and footprint are the three inputs of the layer count. They reach shots,
    // distance and sequence numbers through the layers fact, whose own connections do the rest.
    connect(_structureHeightFact, &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(_scanBottomAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(_cameraCalc.adjustedFootprintFrontal(), &Fact::valueChanged, this, &StructureScanComplexItem::_recalcLayerInfo);
    connect(_entranceAltFact,     &Fact::valueChanged, this, &StructureScanComplexItem::_updateCoordinateAltitudes);
    connect(&_structurePolygon,   &OrvMapPolygon::dirtyChanged, this, &StructureScanComplexItem::_polygonDirtyChanged);
    // First link of the main chain: a changed outline rebuilds the flight polygon, and the flight
    // polygon's pathChanged then updates the bounding cube, shots, distance and segments.
    connect(&_structurePolygon,   &OrvMapPolygon::pathChanged, this, &StructureScanComplexItem::_rebuildFlightPolygon);
    connect(&_structurePolygon,   &OrvMapPolygon::isValidChanged, this, &StructureScanComplexItem::readyForSaveStateChanged);
    connect(&_structurePolygon,   &OrvMapPolygon::isValidChanged, this, &StructureScanComplexItem::_updateWizardMode);
    connect(&_structurePolygon,   &OrvMapPolygon::traceModeChanged, this, &StructureScanComplexItem::_updateWizardMode);
    connect(&_structurePolygon,   &OrvMapPolygon::countChanged, this, &StructureScanComplexItem::_updateLastSequenceNumber);
    connect(_layersFact,          &Fact::valueChanged, this, &StructureScanComplexItem::_updateLastSequenceNumber);
    connect(&_flightPolygon,      &OrvMapPolygon::pathChanged, this, &StructureScanComplexItem::_flightPathChanged);
    // The offset of the flight polygon is this distance, so changing it needs the same rebuild as
    // editing the outline.
    connect(_cameraCalc.distanceToSurface(), &Fact::valueChanged, this, &StructureScanComplexItem::_rebuildFlightPolygon);
    connect(&_flightPolygon,      &OrvMapPolygon::pathChanged, this, &StructureScanComplexItem::_recalcCameraShots);
    connect(_cameraCalc.adjustedFootprintSide(), &Fact::valueChanged, this, &StructureScanComplexItem::_recalcCameraShots);
    connect(_layersFact,          &Fact::valueChanged, this, &StructureScanComplexItem::_recalcCameraShots);
    connect(&_cameraCalc,         &CameraCalc::isManualCameraChanged, this, &StructureScanComplexItem::_updateGimbalPitch);
    connect(_layersFact,          &Fact::valueChanged, this, &StructureScanComplexItem::_recalcScanDistance);
    connect(&_flightPolygon,      &OrvMapPolygon::pathChanged, this, &StructureScanComplexItem::_recalcScanDistance);
    connect(this, &StructureScanComplexItem::wizardModeChanged, this, &StructureScanComplexItem::readyForSaveStateChanged);
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &StructureScanComplexItem::_amslEntryAltChanged);
    }
    connect(_entranceAltFact,     &Fact::valueChanged, this, &StructureScanComplexItem::_amslEntryAltChanged);
    // The scan leaves where it enters and at the same altitude, so each change of the entry
    // altitude is a change of the exit altitude too.
    connect(this, &StructureScanComplexItem::amslEntryAltChanged, this, &StructureScanComplexItem::amslExitAltChanged);
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &StructureScanComplexItem::_minAMSLAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &StructureScanComplexItem::_maxAMSLAltChanged);
    }
    connect(this, &StructureScanComplexItem::topFlightAltChanged, this, &StructureScanComplexItem::_minAMSLAltChanged);
    connect(this, &StructureScanComplexItem::topFlightAltChanged, this, &StructureScanComplexItem::_maxAMSLAltChanged);
    connect(this, &StructureScanComplexItem::bottomFlightAltChanged, this, &StructureScanComplexItem::_minAMSLAltChanged);
    connect(this, &StructureScanComplexItem::bottomFlightAltChanged, this, &StructureScanComplexItem::_maxAMSLAltChanged);
    connect(_entranceAltFact,     &Fact::valueChanged, this, &StructureScanComplexItem::_minAMSLAltChanged);
    connect(_entranceAltFact,     &Fact::valueChanged, this, &StructureScanComplexItem::_maxAMSLAltChanged);
    connect(&_flightPolygon,      &OrvMapPolygon::pathChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    connect(_startFromTopFact,    &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    connect(_structureHeightFact, &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    connect(_scanBottomAltFact,   &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    connect(_cameraCalc.adjustedFootprintFrontal(), &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    connect(_entranceAltFact,     &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    connect(_layersFact,          &Fact::valueChanged, this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this,
                &StructureScanComplexItem::_updateFlightPathSegmentsSignal);
    }
    // Queued, so the rebuild runs from the event loop after the current change is complete, not in
    // the middle of a load with half the facts set. Code that needs new segments should emit the
    // signal and not call the slot.
    connect(this, &StructureScanComplexItem::_updateFlightPathSegmentsSignal, this,
            &StructureScanComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);

    // A queued connection alone would run one rebuild for each emission, and a single edit can
    // emit this signal several times; registering it as compressed is meant for such bursts.
    // Without an application object the plain queued connection remains.
    if (OrvApplication* app = orvApp()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&StructureScanComplexItem::_updateFlightPathSegmentsSignal));
    }

    // The connections react to later changes only, so the count for the initial fact values has to
    // be worked out once here.
    _recalcLayerInfo();

    // The load runs through the connected slots and marks things dirty. The outline's flag is
    // cleared here and the item's own flag just below, so a new item starts without unsaved
    // changes.
    if (!kmlOrShpFile.isEmpty()) {
        _structurePolygon.loadKMLOrSHPFile(kmlOrShpFile);
        _structurePolygon.setDirty(false);
    }
    setDirty(false);
}

StructureScanComplexItem::~StructureScanComplexItem()
{
    delete _scanBottomAltFact;
    delete _structureHeightFact;
    delete _layersFact;
    delete _gimbalPitchFact;
    delete _startFromTopFact;
    delete _entranceAltFact;
}

// The scan's altitudes are relative to the planned home: without its altitude there is no
// AMSL altitude to give (NaN), not the relative one.
double StructureScanComplexItem::_plannedHomeAltitude() const
{
    // QGeoCoordinate reports NaN for an altitude it does not have, so a missing controller and a
    // home without altitude reach the callers as the same value.
    return _missionController ? _missionController->plannedHomePosition().altitude() : qQNaN();
}

// The frontal footprint separates the layers, while the side footprint separates the shots along a
// loop. Swapping the two would change the layer count, the altitudes and the trigger distance.
double StructureScanComplexItem::_layerSpacing() const
{
    // The calculator's facts have no const getters.
    return const_cast<CameraCalc&>(_cameraCalc).adjustedFootprintFrontal()->rawValue().toDouble();
}

// Layer 0 is the first one flown, and each layer flies at the middle of its band, hence the half
// spacing. With height 25, bottom 5 and spacing 10, two layers fly at 10 then 20 from the bottom,
// or at 20 then 10 from the top. The index is not checked; callers pass 0 to the layer count minus
// one.
double StructureScanComplexItem::_layerAltitude(int layer) const
{
    const double spacing = _layerSpacing();
    const double half = spacing / 2;
    if (_startFromTopFact->rawValue().toBool()) {
        return _structureHeightFact->rawValue().toDouble() - half - spacing * layer;
    }
    return _scanBottomAltFact->rawValue().toDouble() + half + spacing * layer;
}

// The highest layer is the first one flown when starting from the top and the last one otherwise;
// bottomFlightAlt is the mirror image.
double StructureScanComplexItem::topFlightAlt() const
{
    const int layers = _layersFact->rawValue().toInt();
    return _startFromTopFact->rawValue().toBool() ? _layerAltitude(0) : _layerAltitude(layers - 1);
}

double StructureScanComplexItem::bottomFlightAlt() const
{
    const int layers = _layersFact->rawValue().toInt();
    return _startFromTopFact->rawValue().toBool() ? _layerAltitude(layers - 1) : _layerAltitude(0);
}

double StructureScanComplexItem::amslEntryAlt() const
{
    return _entranceAltFact->rawValue().toDouble() + _plannedHomeAltitude();
}

double StructureScanComplexItem::minAMSLAltitude() const
{
    // The comparison is made on heights relative to home and home is added last, so an unknown
    // home gives NaN whichever of the two heights is lower.
    return qMin(_entranceAltFact->rawValue().toDouble(), bottomFlightAlt()) + _plannedHomeAltitude();
}

double StructureScanComplexItem::maxAMSLAltitude() const
{
    return qMax(_entranceAltFact->rawValue().toDouble(), topFlightAlt()) + _plannedHomeAltitude();
}

// Lets readers index the flight polygon while _entryVertex is out of step with it, without
// changing the stored value. For an empty polygon the result is still 0, which is no usable index,
// so callers check the vertex count first.
int StructureScanComplexItem::_validEntryVertex() const
{
    return _entryVertex >= 0 && _entryVertex < _flightPolygon.count() ? _entryVertex : 0;
}

// Serves as both entry and exit position. Without vertices it returns an invalid coordinate, not a
// point at zero latitude and longitude.
QGeoCoordinate StructureScanComplexItem::coordinate() const
{
    if (_flightPolygon.count() > 0) {
        return _flightPolygon.vertexCoordinate(_validEntryVertex());
    }
    return QGeoCoordinate();
}

void StructureScanComplexItem::rotateEntryPoint()
{
    // Wraps after the last vertex: with four vertices the entry goes 2, 3, 0. An empty polygon
    // keeps it at 0.
    _entryVertex = _entryVertex + 1 < _flightPolygon.count() ? _entryVertex + 1 : 0;
    setDirty(true);
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(coordinate());
}

// Checking the vertices is enough because the farthest point of a straight-edged outline is one of
// its corners. The result is 0 while there is no flight polygon.
double StructureScanComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    double greatest = 0;
    for (const QGeoCoordinate& vertex : _flightPolygon.coordinateList()) {
        greatest = qMax(greatest, vertex.distanceTo(other));
    }
    return greatest;
}

double StructureScanComplexItem::timeBetweenShots()
{
    // A side footprint of 10 m at 5 m/s gives 2 s between shots. A speed of zero yields 0 instead
    // of a division by zero.
    return _vehicleSpeed == 0 ? 0 : _cameraCalc.adjustedFootprintSide()->rawValue().toDouble() / _vehicleSpeed;
}

void StructureScanComplexItem::setMissionFlightStatus(MissionController::_MissionFlightStatus_t& missionFlightStatus)
{
    ComplexMissionItem::setMissionFlightStatus(missionFlightStatus);
    // The speed is kept because timeBetweenShots divides by it; the signal goes out only when it
    // really differs, so repeated status updates stay quiet.
    if (!sameDouble(missionFlightStatus.vehicleSpeed, _vehicleSpeed)) {
        _vehicleSpeed = missionFlightStatus.vehicleSpeed;
        emit timeBetweenShotsChanged();
    }
}

void StructureScanComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        // The last number is counted from the first, so it shifts by the same amount and has to be
        // announced as well.
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

int StructureScanComplexItem::lastSequenceNumber() const
{
    // Without a flight polygon there is nowhere to fly: the scan emits no items.
    if (_flightPolygon.count() < 3) {
        // One less than the first number stands for a range of no items, matching the early return
        // in appendMissionItems.
        return _sequenceNumber - 1;
    }
    // Must match appendMissionItems. A layer has one waypoint for each vertex, one more to close
    // the loop and two trigger commands; two items come before the layers and two after. Four
    // vertices and two layers starting at 10 make 7 * 2 + 4 = 18 items, so the last number is 10 +
    // 14 + 3 = 27.
    return _sequenceNumber + (_flightPolygon.count() + 3) * _layersFact->rawValue().toInt() + 3;
}

VisualMissionItem::ReadyForSaveState StructureScanComplexItem::readyForSaveState() const
{
    // The condition groups as "too few vertices or still in the wizard"; either one holds back
    // saving. Both inputs are connected to readyForSaveStateChanged in the constructor.
    return _structurePolygon.count() <= 2 || _wizardMode ? NotReadyForSaveData : ReadyForSave;
}

void StructureScanComplexItem::applyNewAltitude(double newAltitude)
{
    // Moves the entry and exit altitude only; the layer altitudes come from the structure and are
    // left alone.
    _entranceAltFact->setRawValue(newAltitude);
}

void StructureScanComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    saveObject[JsonHelper::jsonVersionKey] = jsonVersion;
    saveObject[VisualMissionItem::jsonTypeKey] = VisualMissionItem::jsonTypeComplexItemValue;
    saveObject[ComplexMissionItem::jsonComplexItemTypeKey] = QLatin1String(jsonComplexItemTypeValue);
    saveObject[QLatin1String(_entranceAltName)] = _entranceAltFact->rawValue().toDouble();
    saveObject[QLatin1String(_scanBottomAltName)] = _scanBottomAltFact->rawValue().toDouble();
    saveObject[QLatin1String(_structureHeightName)] = _structureHeightFact->rawValue().toDouble();
    saveObject[QLatin1String(_layersName)] = _layersFact->rawValue().toDouble();
    saveObject[QLatin1String(_gimbalPitchName)] = _gimbalPitchFact->rawValue().toDouble();
    saveObject[QLatin1String(_startFromTopName)] = _startFromTopFact->rawValue().toBool();
    // An index into the flight polygon, not a coordinate, so it has a meaning only together with
    // the outline saved below.
    saveObject[QLatin1String(_jsonEntryPointKey)] = _entryVertex;
    QJsonObject cameraObject;
    _cameraCalc.save(cameraObject);
    saveObject[QLatin1String(_jsonCameraCalcKey)] = cameraObject;
    _structurePolygon.saveToJson(saveObject);
    missionItems.append(saveObject);
}

bool StructureScanComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { JsonHelper::jsonVersionKey,                   QJsonValue::Double, true },
        { VisualMissionItem::jsonTypeKey,               QJsonValue::String, true },
        { ComplexMissionItem::jsonComplexItemTypeKey,   QJsonValue::String, true },
        { OrvMapPolygon::jsonPolygonKey,                QJsonValue::Array,  true },
        { _scanBottomAltName,                           QJsonValue::Double, true },
        { _structureHeightName,                         QJsonValue::Double, true },
        { _layersName,                                  QJsonValue::Double, true },
        { _jsonCameraCalcKey,                           QJsonValue::Object, true },
        { _entranceAltName,                             QJsonValue::Double, true },
        { _gimbalPitchName,                             QJsonValue::Double, true },
        { _startFromTopName,                            QJsonValue::Bool,   true },
        { _jsonEntryPointKey,                           QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(complexObject, keyInfo, errorString)) {
        return false;
    }

    // From here on a failed load leaves the item without its former outline, whereas a failed key
    // check above leaves the outline as it was.
    _structurePolygon.clear();

    const QString itemType = complexObject[VisualMissionItem::jsonTypeKey].toString();
    const QString complexItemType = complexObject[ComplexMissionItem::jsonComplexItemTypeKey].toString();
    if (itemType != QLatin1String(VisualMissionItem::jsonTypeComplexItemValue) || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3")
                          .arg(QCoreApplication::applicationName(), itemType, complexItemType);
        return false;
    }

    const int version = complexObject[JsonHelper::jsonVersionKey].toInt();
    if (version != jsonVersion) {
        errorString = tr("%1 version %2 not supported").arg(QLatin1String(jsonComplexItemTypeValue)).arg(version);
        return false;
    }

    setSequenceNumber(sequenceNumber);

    // Comes before the facts and the outline because the footprint decides the layer count and the
    // distance to the surface decides the flight polygon.
    if (!_cameraCalc.load(complexObject[QLatin1String(_jsonCameraCalcKey)].toObject(), errorString)) {
        return false;
    }

    _scanBottomAltFact->setRawValue(complexObject[QLatin1String(_scanBottomAltName)].toDouble());
    _layersFact->setRawValue(complexObject[QLatin1String(_layersName)].toDouble());
    _structureHeightFact->setRawValue(complexObject[QLatin1String(_structureHeightName)].toDouble());
    _startFromTopFact->setRawValue(complexObject[QLatin1String(_startFromTopName)].toBool());
    _entranceAltFact->setRawValue(complexObject[QLatin1String(_entranceAltName)].toDouble());
    // Set after the camera is loaded: a change of the manual camera state runs _updateGimbalPitch,
    // which may reset the pitch to 0, and the stored value has to win over that.
    _gimbalPitchFact->setRawValue(complexObject[QLatin1String(_gimbalPitchName)].toDouble());
    // The layer count follows the height, the bottom and the footprint, also when those
    // came in unchanged and a file's count disagrees.
    _recalcLayerInfo();
    const int entryVertex = complexObject[QLatin1String(_jsonEntryPointKey)].toInt();

    // The outline goes last so that the flight polygon is built with the restored camera distance.
    // The entry index is checked after it, against the vertex count of that new polygon.
    if (!_structurePolygon.loadFromJson(complexObject, true, errorString)) {
        _structurePolygon.clear();
        return false;
    }

    // Only a vertex of the loaded outline can be the entry: anything else in the file
    // would put the entry and exit waypoints nowhere.
    if (entryVertex < 0 || entryVertex >= _flightPolygon.count()) {
        qCWarning(StructureScanComplexItemLog) << "Entry vertex out of range, using 0:" << entryVertex;
        _entryVertex = 0;
    } else {
        _entryVertex = entryVertex;
    }
    // The rebuild announced the position for the entry vertex it knew then; the index was assigned
    // afterwards, so listeners need the signals again.
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(coordinate());
    return true;
}

// Builds entrance waypoint, camera aiming, the layers, release of the aiming, and a waypoint back
// at the entrance altitude. Numbers run on from _sequenceNumber without gaps, and the new items
// are children of missionItemParent. An added or removed command also changes the formula in
// lastSequenceNumber.
void StructureScanComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    const int vertexCount = _flightPolygon.count();
    if (vertexCount < 3) {
        return;
    }
    const QList<QGeoCoordinate> vertices = _flightPolygon.coordinateList();
    const int entry = _validEntryVertex();
    const double entranceAlt = _entranceAltFact->rawValue().toDouble();
    const double triggerDistance = _cameraCalc.adjustedFootprintSide()->rawValue().toDouble();
    const QGeoCoordinate entryCoordinate = vertices[entry];
    int seqNum = _sequenceNumber;

    // Collected in a list of its own so that the group tag below reaches only this scan's items
    // and not those already in the caller's list.
    QList<MissionItem*> scan;
    auto add = [&](MAV_CMD command, MAV_FRAME frame, double p1, double p2, double p3, double p4, double p5, double p6, double p7) {
        scan.append(new MissionItem(seqNum++, command, frame, p1, p2, p3, p4, p5, p6, p7, true, false, missionItemParent));
    };

    // The vehicle reaches the entrance altitude above the entry vertex before it moves to the
    // first layer. NaN as the yaw parameter leaves the heading to the vehicle.
    add(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), entryCoordinate.latitude(), entryCoordinate.longitude(),
        entranceAlt);
    // Aims the camera relative to the direction of the next waypoint, with the gimbal pitch as
    // offset, so the aim turns with the vehicle at each corner. It stays in force until the
    // ROI_NONE command after the last layer.
    add(MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET, MAV_FRAME_MISSION, 0, 0, 0, 0, _gimbalPitchFact->rawValue().toDouble(), 0, 90);

    for (int layer = 0; layer < _layersFact->rawValue().toInt(); ++layer) {
        const double altitude = _layerAltitude(layer);
        // The bound is inclusive so that the loop returns to its start and the closing edge is
        // photographed too. With four vertices and entry 2 the order is 2, 3, 0, 1, 2.
        for (int i = 0; i <= vertexCount; ++i) {
            const QGeoCoordinate& vertex = vertices[(entry + i) % vertexCount];
            add(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), vertex.latitude(), vertex.longitude(), altitude);
            // Triggering starts after the layer's first waypoint, when the vehicle has arrived at
            // the layer's altitude, so the way there takes no pictures.
            if (i == 0) {
                add(MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION, triggerDistance, 0, 1, 0, 0, 0, 0);
            }
        }
        // A trigger distance of zero stops the camera, which keeps the change to the next layer
        // and the way out free of pictures.
        add(MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0);
    }

    add(MAV_CMD_DO_SET_ROI_NONE, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0);
    add(MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), entryCoordinate.latitude(), entryCoordinate.longitude(),
        entranceAlt);

    for (MissionItem* item : scan) {
        item->setGroupTag(groupTag);
    }
    items.append(scan);
}

// ---- slots

void StructureScanComplexItem::_setDirty()
{
    setDirty(true);
}

void StructureScanComplexItem::_polygonDirtyChanged(bool dirty)
{
    // Only the change to dirty is passed on. An outline that becomes clean says nothing about
    // other unsaved changes of the item, so it must not clear the item's flag.
    if (dirty) {
        setDirty(true);
    }
}

void StructureScanComplexItem::_signalTopBottomAltChanged()
{
    emit topFlightAltChanged();
    emit bottomFlightAltChanged();
}

void StructureScanComplexItem::_updateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

void StructureScanComplexItem::_clearInternal()
{
    setDirty(true);
    emit specifiesCoordinateChanged();
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

void StructureScanComplexItem::_updateCoordinateAltitudes()
{
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(coordinate());
}

void StructureScanComplexItem::_minAMSLAltChanged()
{
    emit minAMSLAltitudeChanged(minAMSLAltitude());
}

void StructureScanComplexItem::_maxAMSLAltChanged()
{
    emit maxAMSLAltitudeChanged(maxAMSLAltitude());
}

// Rounds up so that the whole surface is covered: height 30, bottom 5 and spacing 10 give 25 / 10
// = 2.5, hence 3 layers. A bottom above the structure height counts as no surface, and a spacing
// of zero cannot be divided by; both end in one layer, so the count is at least 1.
void StructureScanComplexItem::_recalcLayerInfo()
{
    const double surfaceHeight = qMax(0.0, _structureHeightFact->rawValue().toDouble() - _scanBottomAltFact->rawValue().toDouble());
    const double spacing = _layerSpacing();
    int layers = spacing > 0 ? static_cast<int>(std::ceil(surfaceHeight / spacing)) : 1;
    layers = qMax(1, layers);
    _layersFact->setRawValue(layers);
}

void StructureScanComplexItem::_rebuildFlightPolygon()
{
    // Starts from the structure outline each time, because offsetting the previous flight polygon
    // again would add one distance to the next. An empty result leaves a stored entry index alone,
    // as readers go through _validEntryVertex.
    _flightPolygon = _structurePolygon;
    _flightPolygon.offset(_cameraCalc.distanceToSurface()->rawValue().toDouble());
    // An outline that lost vertices takes the entry back to the first one.
    if (_entryVertex < 0 || (_flightPolygon.count() > 0 && _entryVertex >= _flightPolygon.count())) {
        _entryVertex = 0;
    }
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(coordinate());
    // The number of items follows the flight polygon's vertices.
    _updateLastSequenceNumber();
}

// Length of the closed loop: the modulo joins the last vertex to the first, so a square of 25 m
// sides gives 100 m. Without vertices the result is 0.
double StructureScanComplexItem::_perimeter() const
{
    const QList<QGeoCoordinate> vertices = _flightPolygon.coordinateList();
    double perimeter = 0;
    for (int i = 0; i < vertices.count(); ++i) {
        perimeter += vertices[i].distanceTo(vertices[(i + 1) % vertices.count()]);
    }
    return perimeter;
}

void StructureScanComplexItem::_setCameraShots(int cameraShots)
{
    if (_cameraShots != cameraShots) {
        _cameraShots = cameraShots;
        emit cameraShotsChanged(_cameraShots);
    }
}

void StructureScanComplexItem::_recalcCameraShots()
{
    const double triggerDistance = _cameraCalc.adjustedFootprintSide()->rawValue().toDouble();
    // With no trigger distance or no closed polygon there is nothing to count, and the trigger
    // distance is the divisor below.
    if (triggerDistance == 0 || _flightPolygon.count() <= 2) {
        _setCameraShots(0);
        return;
    }
    const double perimeter = _perimeter();
    if (perimeter == 0) {
        _setCameraShots(0);
        return;
    }
    // Shots are cut to whole numbers for each loop before multiplying, since triggering starts
    // afresh in each layer. A 100 m loop with 30 m between shots gives 3, so four layers make 12,
    // not the 13 that 400 / 30 would give.
    _setCameraShots(static_cast<int>(perimeter / triggerDistance) * _layersFact->rawValue().toInt());
}

void StructureScanComplexItem::_recalcScanDistance()
{
    const double surfaceHeight = qMax(0.0, _structureHeightFact->rawValue().toDouble() - _scanBottomAltFact->rawValue().toDouble());
    double distance = 0;
    if (_flightPolygon.count() > 2) {
        // All loops plus the surface height as the vertical travel between them: four loops of 100
        // m over 25 m of surface make 425 m. The legs between entrance altitude and layers are not
        // included.
        distance = _perimeter() * _layersFact->rawValue().toInt() + surfaceHeight;
    }
    qCDebug(StructureScanComplexItemLog) << "StructureScanComplexItem--_recalcScanDistance layers: " << _layersFact->rawValue().toInt()
                                         << " structure height: " << surfaceHeight << " scanDistance: " << _scanDistance;
    if (!sameDouble(distance, _scanDistance)) {
        _scanDistance = distance;
        emit complexDistanceChanged();
    }
}

void StructureScanComplexItem::_updateGimbalPitch()
{
    // Any camera other than the manual one gets a level gimbal; for the manual camera the pitch
    // keeps the value it has.
    if (_cameraCalc.cameraName()->rawValue().toString() != CameraCalc::manualCameraName()) {
        _gimbalPitchFact->setRawValue(0);
    }
}

void StructureScanComplexItem::_updateWizardMode()
{
    // Only ever ends the wizard mode, once the outline is valid and tracing is finished; an
    // outline that becomes invalid later does not bring it back.
    if (_structurePolygon.isValid() && !_structurePolygon.traceMode()) {
        setWizardMode(false);
    }
}

void StructureScanComplexItem::_flightPathChanged()
{
    // Latitude and longitude are shifted to ranges starting at 0, so that 0 can serve as the
    // starting maximum. Unshifted, longitudes of -120 and -110 would leave the maximum at 0;
    // shifted they are 60 and 70. The shift is taken off again when the cube is built.
    double north = 0, south = 180, east = 0, west = 360, bottom = 100000, top = 0;
    for (const QGeoCoordinate& coord : _flightPolygon.coordinateList()) {
        const double lat = coord.latitude() + 90.0;
        const double lon = coord.longitude() + 180.0;
        north = qMax(north, lat);
        south = qMin(south, lat);
        east = qMax(east, lon);
        west = qMin(west, lon);
        bottom = std::fmin(bottom, coord.altitude());
        top = std::fmax(top, coord.altitude());
    }
    _setBoundingCube(OrvGeoBoundingCube(QGeoCoordinate(north - 90.0, west - 180.0, bottom),
                                        QGeoCoordinate(south - 90.0, east - 180.0, top)));
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(coordinate());
    emit greatestDistanceToChanged();
    // The first path change makes the item complete, and the signal is sent that one time; nothing
    // in this slot sets the flag back.
    if (_isIncomplete) {
        _isIncomplete = false;
        emit isIncompleteChanged();
    }
}

void StructureScanComplexItem::_onDefaultMissionItemAltitudeChanged()
{
    PlanViewSettings* planView = planViewSettings();
    if (!planView) {
        return;
    }
    // A changed default does not replace the entrance altitude, it only supplies new limits. The
    // value is read before the limits are set and then moved to the nearer one if it lies outside:
    // 50 with a new maximum of 40 becomes 40, while 30 stays.
    const double value = _entranceAltFact->rawValue().toDouble();
    const QVariant minimum = planView->defaultMissionItemAltitudeMin()->rawValue();
    const QVariant maximum = planView->defaultMissionItemAltitudeMax()->rawValue();
    _entranceAltFact->setMin(minimum);
    _entranceAltFact->setMax(maximum);
    if (minimum.toDouble() > value) {
        _entranceAltFact->setRawValue(minimum);
    } else if (value > maximum.toDouble()) {
        _entranceAltFact->setRawValue(maximum);
    }
}

// Extends the base handling to the structure outline, whose colouring follows the collision state
// as well.
void StructureScanComplexItem::_onSegmentTerrainCollisionChanged()
{
    ComplexMissionItem::_onSegmentTerrainCollisionChanged();
    _structurePolygon.setShowAltColor(_cTerrainCollision);
}

// Rebuilds the profile as AMSL segments: down or up to the first layer, each loop, the steps
// between layers, and back to the entrance altitude. With home at 100, entrance 50 and layers at
// 10 and 20 this gives 150 to 110, a loop at 110, 110 to 120, a loop at 120, then 120 to 150.
void StructureScanComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    _flightPathSegments.beginReset();
    _flightPathSegments.clearAndDeleteContents();
    const int vertexCount = _flightPolygon.count();
    if (vertexCount > 2) {
        const QList<QGeoCoordinate> vertices = _flightPolygon.coordinateList();
        const double home = _plannedHomeAltitude();
        const QGeoCoordinate entry = vertices[_validEntryVertex()];
        const double entranceAmsl = _entranceAltFact->rawValue().toDouble() + home;
        double layerAmsl = _layerAltitude(0) + home;
        _appendFlightPathSegment(entry, entranceAmsl, entry, layerAmsl);
        const int layers = _layersFact->rawValue().toInt();
        // The sign follows the flying direction, in step with _layerAltitude, so adding the step
        // to one layer's altitude gives the next one.
        const double step = _startFromTopFact->rawValue().toBool() ? -_layerSpacing() : _layerSpacing();
        for (int layer = 0; layer < layers; ++layer) {
            if (layer > 0) {
                _appendFlightPathSegment(entry, layerAmsl - step, entry, layerAmsl);
            }
            // The edges are added from vertex 0 and not from the entry; a closed loop at one
            // altitude has the same edges wherever it starts.
            for (int i = 0; i < vertexCount - 1; ++i) {
                _appendFlightPathSegment(vertices[i], layerAmsl, vertices[i + 1], layerAmsl);
            }
            _appendFlightPathSegment(vertices.last(), layerAmsl, vertices.first(), layerAmsl);
            // Not advanced after the last layer, because the segment to the exit below starts from
            // that layer's altitude.
            if (layer < layers - 1) {
                layerAmsl += step;
            }
        }
        _appendFlightPathSegment(entry, layerAmsl, entry, entranceAmsl);
    }
    _flightPathSegments.endReset();
    // The old segments are gone, along with any collision they stood for, so the state is worked
    // out again even if no new segment was added.
    _onSegmentTerrainCollisionChanged();
}
