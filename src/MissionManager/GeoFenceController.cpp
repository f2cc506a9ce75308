/*
 * Holds the geofence being edited, made of polygons, circles and an optional breach return point,
 * and moves it between the map editor, the plan file and the managed vehicle's GeoFenceManager.
 * Edits end in setDirty, which also notes when one falls into a running upload. Transfers start in
 * loadFromVehicle, sendToVehicle or removeAllFromVehicle and finish in the slots connected to the
 * manager's completion signals. load and _managerLoadComplete replace the whole fence and call
 * setDirty(false) last, because the replacing itself marks the plan dirty.
 */
#include "GeoFenceController.h"

#include "ClassMetaData.h"
#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "GeoFenceManager.h"
#include "JsonHelper.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"

#include <QJsonArray>

#include <cmath>

ORV_LOGGING_CATEGORY(GeoFenceControllerLog, "GeoFenceControllerLog")

QMap<QString, FactMetaData*> GeoFenceController::_metaDataMap;

namespace {

// Gives 0 when there are no plan view settings. The constructor keeps the result as the altitude
// to go back to whenever the fence has no return point. The FactEnvironment instance must exist by
// then.
double defaultBreachReturnAltitude()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    PlanViewSettings* planView = settings ? settings->planViewSettings() : nullptr;
    return planView ? planView->defaultMissionItemAltitude()->rawValue().toDouble() : 0;
}

// Exact in all three values; two unknown (NaN) altitudes are the same.
bool sameCoordinate(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    if (a.isValid() != b.isValid()) {
        return false;
    }
    // Two invalid coordinates are the same whatever they hold, so clearing a return point that is
    // already clear is no edit.
    if (!a.isValid()) {
        return true;
    }
    const bool sameAltitude = (std::isnan(a.altitude()) && std::isnan(b.altitude())) || a.altitude() == b.altitude();
    return a.latitude() == b.latitude() && a.longitude() == b.longitude() && sameAltitude;
}

// The visible map area's half width and half height, in metres, and its centre.
void viewGeometry(const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight, double& halfWidth, double& halfHeight,
                  QGeoCoordinate& center)
{
    // The width is measured along the top edge and the height along the left one. The centre takes
    // its latitude from a walk of half the height south of the top left corner and its longitude
    // from a walk of half the width east of it.
    const QGeoCoordinate topRight(topLeft.latitude(), bottomRight.longitude());
    const QGeoCoordinate bottomLeft(bottomRight.latitude(), topLeft.longitude());
    halfWidth = topLeft.distanceTo(topRight) / 2.0;
    halfHeight = topLeft.distanceTo(bottomLeft) / 2.0;
    const QGeoCoordinate centerLeftEdge = topLeft.atDistanceAndAzimuth(halfHeight, 180);
    const QGeoCoordinate centerTopEdge = topLeft.atDistanceAndAzimuth(halfWidth, 90);
    center = QGeoCoordinate(centerLeftEdge.latitude(), centerTopEdge.longitude());
}

} // namespace

// Sets up what belongs to the controller itself: the altitude fact and the signals of the fact and
// the shape lists. The vehicle's signals are not connected here; start does that through
// _managerVehicleChanged.
GeoFenceController::GeoFenceController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
    , _managerVehicle(masterController ? masterController->managerVehicle() : nullptr)
    , _geoFenceManager(_managerVehicle ? _managerVehicle->geoFenceManager() : nullptr)
    , _breachReturnAltitudeFact(0, QLatin1String(_breachReturnAltitudeFactName), FactMetaData::Double)
    , _breachReturnDefaultAltitude(defaultBreachReturnAltitude())
{
    // The map is static, so the first controller loads it and later ones share it. The resource
    // has to be registered before the file inside it can be read.
    if (_metaDataMap.isEmpty()) {
        Q_INIT_RESOURCE(MissionCommands);
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/GeoFenceController.FactMetaData.json"),
                                                           classMetaDataOwner());
    }
    if (FactMetaData* metaData = _metaDataMap.value(QLatin1String(_breachReturnAltitudeFactName))) {
        _breachReturnAltitudeFact.setMetaData(metaData);
    }
    _breachReturnAltitudeFact.setRawValue(_breachReturnDefaultAltitude);

    // Wired after the altitude is set: a new controller is clean. The models repeat
    // their shapes' dirty state; only a change to dirty counts, a shape cleaned along
    // with the plan says nothing new.
    connect(&_polygons, &QmlObjectListModel::countChanged, this, &GeoFenceController::_updateContainsItems);
    connect(&_circles, &QmlObjectListModel::countChanged, this, &GeoFenceController::_updateContainsItems);
    connect(this, &GeoFenceController::breachReturnPointChanged, this, &GeoFenceController::_setDirty);
    connect(&_breachReturnAltitudeFact, &Fact::rawValueChanged, this, &GeoFenceController::_breachReturnAltitudeChanged);
    connect(&_breachReturnAltitudeFact, &Fact::rawValueChanged, this, &GeoFenceController::_setDirty);
    connect(&_polygons, &QmlObjectListModel::dirtyChanged, this, &GeoFenceController::_polygonDirtyChanged);
    connect(&_circles, &QmlObjectListModel::dirtyChanged, this, &GeoFenceController::_polygonDirtyChanged);
    // Whatever way a list changes, _shapeListChanged has to run, or a new shape's later moves
    // would not reach shapesChanged.
    for (QmlObjectListModel* shapes : { &_polygons, &_circles }) {
        connect(shapes, &QAbstractItemModel::rowsInserted, this, &GeoFenceController::_shapeListChanged);
        connect(shapes, &QAbstractItemModel::rowsRemoved, this, &GeoFenceController::_shapeListChanged);
        connect(shapes, &QAbstractItemModel::modelReset, this, &GeoFenceController::_shapeListChanged);
    }
    // The mission's warnings name the items the fence leaves out.
    if (_masterController) {
        connect(this, &GeoFenceController::shapesChanged, _masterController->missionController(),
                &MissionController::implausibilityWarningsChanged);
    }
}

// Goes through all shapes at each change of either list instead of tracking the one that came.
// Qt::UniqueConnection refuses the connections that already exist: when a fourth polygon joins
// three, only the fourth gains any. It needs member function pointers as slots, as a lambda cannot
// be checked for uniqueness. Shapes taken out need no disconnecting here, since their connections
// end when they are deleted.
void GeoFenceController::_shapeListChanged()
{
    for (int i = 0; i < _polygons.count(); i++) {
        auto* polygon = _polygons.value<OrvFencePolygon*>(i);
        connect(polygon, &OrvMapPolygon::pathChanged, this, &GeoFenceController::shapesChanged, Qt::UniqueConnection);
        connect(polygon, &OrvFencePolygon::inclusionChanged, this, &GeoFenceController::shapesChanged, Qt::UniqueConnection);
    }
    for (int i = 0; i < _circles.count(); i++) {
        auto* circle = _circles.value<OrvFenceCircle*>(i);
        connect(circle, &OrvMapCircle::centerChanged, this, &GeoFenceController::shapesChanged, Qt::UniqueConnection);
        connect(circle->radius(), &Fact::rawValueChanged, this, &GeoFenceController::shapesChanged, Qt::UniqueConnection);
        connect(circle, &OrvFenceCircle::inclusionChanged, this, &GeoFenceController::shapesChanged, Qt::UniqueConnection);
    }
    emit shapesChanged();
}

// Takes on the present vehicle by a direct call and connects for later changes, as the signal will
// not come for a vehicle already set. The unique connection keeps a repeated start from doubling
// the slot.
void GeoFenceController::start(bool flyView)
{
    qCDebug(GeoFenceControllerLog) << "start flyView" << flyView;
    if (_masterController) {
        _managerVehicleChanged(_masterController->managerVehicle());
        connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &GeoFenceController::_managerVehicleChanged,
                Qt::UniqueConnection);
    }
    PlanElementController::start(flyView);
}

// Serves the first vehicle as well as a change to another one. The old vehicle's signals are cut
// before the new ones are connected; otherwise a load that completes on the old vehicle would be
// taken for the new one's fence.
void GeoFenceController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // The old vehicle may be on its way out: its managers are followed by guarded
    // pointers, which are null once they are gone (their connections went with them).
    if (_geoFenceManager) {
        disconnect(_geoFenceManager, nullptr, this, nullptr);
    }
    if (_managerVehicle) {
        disconnect(_managerVehicle, nullptr, this, nullptr);
    }
    if (_parameterManager) {
        disconnect(_parameterManager, nullptr, this, nullptr);
    }
    _geoFenceManager = nullptr;
    _parameterManager = nullptr;
    // A download asked of the previous vehicle asks nothing of this one.
    _itemsRequested = false;

    _managerVehicle = managerVehicle;
    if (!_managerVehicle) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::managerVehicleChanged managerVehicle=nullptr";
        return;
    }

    _geoFenceManager = _managerVehicle->geoFenceManager();
    if (_geoFenceManager) {
        connect(_geoFenceManager, &GeoFenceManager::loadComplete, this, &GeoFenceController::_managerLoadComplete);
        connect(_geoFenceManager, &GeoFenceManager::sendComplete, this, &GeoFenceController::_managerSendComplete);
        connect(_geoFenceManager, &GeoFenceManager::removeAllComplete, this, &GeoFenceController::_managerRemoveAllComplete);
        connect(_geoFenceManager, &GeoFenceManager::inProgressChanged, this, &GeoFenceController::syncInProgressChanged);
        connect(_geoFenceManager, &GeoFenceManager::fenceIdChanged, this, &GeoFenceController::loadFromVehicle);
    }
    // supported() rests on two values that may become known after the vehicle is set, so the
    // arrival of either announces it afresh. Naming this as the context lets the blanket
    // disconnect above remove the lambdas as well at the next change of vehicle.
    connect(_managerVehicle, &Vehicle::capabilityBitsChanged, this, [this]() { emit supportedChanged(supported()); });
    connect(_managerVehicle, &Vehicle::requestProtocolVersion, this, [this]() { emit supportedChanged(supported()); });
    _parameterManager = _managerVehicle->parameterManager();
    if (_parameterManager) {
        connect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &GeoFenceController::_parametersReady);
    }

    // Called directly because the parameters may be ready already, in which case no signal would
    // follow.
    _parametersReady();
    emit supportedChanged(supported());
}

// Looks the fence parameter up again and follows its changes. The fact followed before is let go
// first, so that repeated calls do not stack connections. The closing signal is sent even when no
// parameter is found, because paramCircularFence() then falls back to 0.
void GeoFenceController::_parametersReady()
{
    if (_px4ParamCircularFenceFact) {
        disconnect(_px4ParamCircularFenceFact, nullptr, this, nullptr);
        _px4ParamCircularFenceFact = nullptr;
    }
    if (_managerVehicle && !_managerVehicle->isOfflineEditingVehicle() && _parameterManager
        && _parameterManager->parameterExists(-1, QLatin1String(_px4ParamCircularFence))) {
        _px4ParamCircularFenceFact = _parameterManager->getParameter(-1, QLatin1String(_px4ParamCircularFence));
        connect(_px4ParamCircularFenceFact, &Fact::rawValueChanged, this, &GeoFenceController::paramCircularFenceChanged);
    }
    emit paramCircularFenceChanged();
}

// Reads the vehicle's parameter afresh at each call. The result 0 also stands for no vehicle, an
// offline editing vehicle or a vehicle without the parameter, so a caller cannot tell these from a
// parameter set to 0.
double GeoFenceController::paramCircularFence()
{
    ParameterManager* parameters = _managerVehicle ? _managerVehicle->parameterManager() : nullptr;
    if (!parameters || _managerVehicle->isOfflineEditingVehicle() || !parameters->parameterExists(-1, QLatin1String(_px4ParamCircularFence))) {
        return 0;
    }
    return parameters->getParameter(-1, QLatin1String(_px4ParamCircularFence))->rawValue().toDouble();
}

// Both conditions must hold: a vehicle that reports the fence capability but a protocol version
// below 200 is not supported, and neither is a missing vehicle.
bool GeoFenceController::supported() const
{
    return _managerVehicle && (_managerVehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_FENCE)
           && _managerVehicle->maxProtoVersion() >= 200;
}

bool GeoFenceController::syncInProgress() const
{
    return _geoFenceManager && _geoFenceManager->inProgress();
}

bool GeoFenceController::containsItems() const
{
    return _polygons.count() > 0 || _circles.count() > 0;
}

// Differs from !containsItems() for a fence that has a return point and no shapes: that one
// contains no items and yet is not empty.
bool GeoFenceController::isEmpty() const
{
    return _polygons.count() == 0 && _circles.count() == 0 && !_breachReturnPoint.isValid();
}

void GeoFenceController::_updateContainsItems()
{
    emit containsItemsChanged(containsItems());
}

// Without a master controller the controller counts as offline, so the transfer methods below
// refuse to run.
bool GeoFenceController::_offline() const
{
    return !_masterController || _masterController->offline();
}

// ---- editing

void GeoFenceController::addPolygon(QGeoCoordinate topLeft, QGeoCoordinate bottomRight)
{
    double halfWidth = 0;
    double halfHeight = 0;
    QGeoCoordinate center;
    viewGeometry(topLeft, bottomRight, halfWidth, halfHeight, center);

    // Three quarters of the view, at most 3000 m each way.
    const double w = qMin(halfWidth * 0.75, 1500.0);
    const double h = qMin(halfHeight * 0.75, 1500.0);
    // Each corner lies w west or east and then h north or south of the centre. A view 2000 m wide
    // has a half width of 1000 m, so w is 750 and the polygon 1500 m wide; from a half width of
    // 2000 m upwards w stays at 1500.
    const QGeoCoordinate newTopLeft = center.atDistanceAndAzimuth(w, -90).atDistanceAndAzimuth(h, 0);
    const QGeoCoordinate newTopRight = center.atDistanceAndAzimuth(w, 90).atDistanceAndAzimuth(h, 0);
    const QGeoCoordinate newBottomLeft = center.atDistanceAndAzimuth(w, -90).atDistanceAndAzimuth(h, 180);
    const QGeoCoordinate newBottomRight = center.atDistanceAndAzimuth(w, 90).atDistanceAndAzimuth(h, 180);

    // The shape becomes an inclusion only when no other shape is one; otherwise it starts as an
    // exclusion.
    auto* polygon = new OrvFencePolygon(!_hasInclusion(), this);
    connect(polygon, &OrvFencePolygon::dirtyChanged, this, &GeoFenceController::_setDirty);
    polygon->setDirty(true);
    // The vertices follow the outline clockwise from the top left; adding the bottom left before
    // the bottom right would make two edges cross.
    polygon->appendVertex(newTopLeft);
    polygon->appendVertex(newTopRight);
    polygon->appendVertex(newBottomRight);
    polygon->appendVertex(newBottomLeft);
    // Appended once the outline is complete. The path is connected to shapesChanged only from here
    // on, so the listeners hear of the finished polygon and not of each vertex.
    _polygons.append(polygon);
    // The clearing covers the polygon just appended too, so its own flag has to be set afterwards.
    clearAllInteractive();
    polygon->setInteractive(true);
}

void GeoFenceController::addCircle(QGeoCoordinate topLeft, QGeoCoordinate bottomRight)
{
    double halfWidth = 0;
    double halfHeight = 0;
    QGeoCoordinate center;
    viewGeometry(topLeft, bottomRight, halfWidth, halfHeight, center);

    // The smaller half decides, which keeps the circle inside the view: halves of 1000 m and 400 m
    // give a radius of 300 m. The radius stops growing at 1500 m.
    const double radius = qMin(qMin(halfWidth, halfHeight) * 0.75, 1500.0);
    auto* circle = new OrvFenceCircle(center, radius, !_hasInclusion(), this);
    connect(circle, &OrvFenceCircle::dirtyChanged, this, &GeoFenceController::_setDirty);
    circle->setDirty(true);
    _circles.append(circle);
    clearAllInteractive();
    circle->setInteractive(true);
}

bool GeoFenceController::_hasInclusion() const
{
    for (int i = 0; i < _polygons.count(); i++) {
        if (_polygons.value<OrvFencePolygon*>(i)->inclusion()) {
            return true;
        }
    }
    for (int i = 0; i < _circles.count(); i++) {
        if (_circles.value<OrvFenceCircle*>(i)->inclusion()) {
            return true;
        }
    }
    return false;
}

// Covers polygons and circles together, since an inclusion of either kind gives way when another
// shape is chosen.
void GeoFenceController::_clearAllInclusion()
{
    for (int i = 0; i < _polygons.count(); i++) {
        _polygons.value<OrvFencePolygon*>(i)->setInclusion(false);
    }
    for (int i = 0; i < _circles.count(); i++) {
        _circles.value<OrvFenceCircle*>(i)->setInclusion(false);
    }
}

// Choosing a polygon as inclusion first turns all other shapes into exclusions, so it is the only
// inclusion afterwards. Switching it off touches this polygon alone and can leave the fence with
// no inclusion. An index outside the list is ignored.
void GeoFenceController::changePolygonInclusion(int index, bool inclusion)
{
    if (!_polygons.isIndexValid(index)) {
        return;
    }
    if (inclusion) {
        _clearAllInclusion();
    }
    _polygons.value<OrvFencePolygon*>(index)->setInclusion(inclusion);
}

void GeoFenceController::changeCircleInclusion(int index, bool inclusion)
{
    if (!_circles.isIndexValid(index)) {
        return;
    }
    if (inclusion) {
        _clearAllInclusion();
    }
    _circles.value<OrvFenceCircle*>(index)->setInclusion(inclusion);
}

void GeoFenceController::deletePolygon(int index)
{
    if (!_polygons.isIndexValid(index)) {
        return;
    }
    // The polygon leaves the list at once but is destroyed only when control is back in the event
    // loop, so code still running on its behalf does not lose it midway.
    _polygons.removeAt(index)->deleteLater();
    setDirty(true);
}

void GeoFenceController::deleteCircle(int index)
{
    if (!_circles.isIndexValid(index)) {
        return;
    }
    _circles.removeAt(index)->deleteLater();
    setDirty(true);
}

void GeoFenceController::clearAllInteractive()
{
    for (int i = 0; i < _polygons.count(); i++) {
        _polygons.value<OrvFencePolygon*>(i)->setInteractive(false);
    }
    for (int i = 0; i < _circles.count(); i++) {
        _circles.value<OrvFenceCircle*>(i)->setInteractive(false);
    }
}

void GeoFenceController::setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint)
{
    // The altitude lives in its fact; the point carries the same value at all times,
    // so that what is sent, saved and shown agree.
    QGeoCoordinate point = breachReturnPoint;
    // The altitude passed in is overruled: a point given with 30 m while the fact says 50 is
    // stored with 50. An invalid point clears the return point and leaves the fact alone.
    if (point.isValid()) {
        point.setAltitude(_breachReturnAltitudeFact.rawValue().toDouble());
    }
    if (!sameCoordinate(point, _breachReturnPoint)) {
        _breachReturnPoint = point;
        setDirty(true);
        emit breachReturnPointChanged(_breachReturnPoint);
    }
}

// Carries a change of the altitude fact into the point. Without a valid point only the fact
// changes, and its value is used for the next point set. The comparison keeps quiet when the point
// already has the altitude, as it does when _adoptBreachReturnPoint sets the fact.
void GeoFenceController::_breachReturnAltitudeChanged()
{
    if (!_breachReturnPoint.isValid()) {
        return;
    }
    const double altitude = _breachReturnAltitudeFact.rawValue().toDouble();
    if (_breachReturnPoint.altitude() != altitude) {
        _breachReturnPoint.setAltitude(altitude);
        emit breachReturnPointChanged(_breachReturnPoint);
    }
}

// Takes a point from a file or a vehicle together with its own altitude, where
// setBreachReturnPoint would put the fact's altitude on it. The point is stored before the fact is
// set: the other way round, _breachReturnAltitudeChanged would write the new altitude into the old
// point and announce it. An invalid point puts the fact back to the default altitude.
void GeoFenceController::_adoptBreachReturnPoint(const QGeoCoordinate& breachReturnPoint)
{
    _breachReturnPoint = breachReturnPoint;
    emit breachReturnPointChanged(_breachReturnPoint);
    _breachReturnAltitudeFact.setRawValue(_breachReturnPoint.isValid() ? _breachReturnPoint.altitude() : _breachReturnDefaultAltitude);
}

void GeoFenceController::removeAll()
{
    // Shapes taken away are an edit like any other, breach return point or not: the
    // plan no longer holds what the vehicle or the file does.
    const bool hadShapes = containsItems();
    setBreachReturnPoint(QGeoCoordinate());
    _polygons.clearAndDeleteContents();
    _circles.clearAndDeleteContents();
    // By now the lists are empty, so hadShapes had to be read before they were cleared. A return
    // point that was removed has marked the plan dirty through its setter already.
    if (hadShapes) {
        setDirty(true);
    }
}

// ---- dirty state

void GeoFenceController::setDirty(bool dirty)
{
    // _managerSendComplete reads this flag: an edit made during the upload is not in what the
    // vehicle received, so the plan must stay dirty even when the upload succeeds.
    if (dirty && _sendPending) {
        _editedDuringSend = true;
    }
    // Comes before the early return because each further edit of a plan that is already dirty has
    // to be announced too.
    if (dirty) {
        emit edited();
    }
    if (dirty == this->dirty()) {
        return;
    }
    // The shapes are cleaned while the controller still counts as dirty. A shape's dirtyChanged
    // may lead back into setDirty(true), which then finds nothing to change; after
    // DirtyState::setDirty(false) the same call would make the plan dirty again.
    if (!dirty) {
        _cleanShapes();
    }
    DirtyState::setDirty(dirty);
}

void GeoFenceController::_cleanShapes()
{
    for (int i = 0; i < _polygons.count(); i++) {
        _polygons.value<OrvFencePolygon*>(i)->setDirty(false);
    }
    for (int i = 0; i < _circles.count(); i++) {
        _circles.value<OrvFenceCircle*>(i)->setDirty(false);
    }
    _polygons.setDirty(false);
    _circles.setDirty(false);
}

void GeoFenceController::_setDirty()
{
    setDirty(true);
}

void GeoFenceController::_polygonDirtyChanged(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}

// ---- plan file section

void GeoFenceController::save(QJsonObject& json)
{
    // Both arrays are written even when they are empty, because load requires their keys. The
    // return point is optional there and is left out when there is none.
    json[QLatin1String(JsonHelper::jsonVersionKey)] = _jsonCurrentVersion;

    QJsonArray polygons;
    for (int i = 0; i < _polygons.count(); i++) {
        QJsonObject polygon;
        _polygons.value<OrvFencePolygon*>(i)->saveToJson(polygon);
        polygons.append(polygon);
    }
    json[QLatin1String(_jsonPolygonsKey)] = polygons;

    QJsonArray circles;
    for (int i = 0; i < _circles.count(); i++) {
        QJsonObject circle;
        _circles.value<OrvFenceCircle*>(i)->saveToJson(circle);
        circles.append(circle);
    }
    json[QLatin1String(_jsonCirclesKey)] = circles;

    // The altitude is taken from the fact once more, so that the file holds the value shown; load
    // insists on an altitude for this point.
    if (_breachReturnPoint.isValid()) {
        _breachReturnPoint.setAltitude(_breachReturnAltitudeFact.rawValue().toDouble());
        QJsonValue point;
        JsonHelper::saveGeoCoordinate(_breachReturnPoint, true /* writeAltitude */, point);
        json[QLatin1String(_jsonBreachReturnKey)] = point;
    }
}

bool GeoFenceController::load(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    // Everything is read aside first: a section that fails leaves the plan's fence
    // as it was. A section without a version, or of the first version (whose shapes
    // this program no longer reads), is refused rather than read as an empty fence.
    // The version first: a section of another version is refused for that reason,
    // whatever else it holds.
    if (!JsonHelper::validateKeys(json, { { JsonHelper::jsonVersionKey, QJsonValue::Double, true } }, errorString)) {
        return false;
    }
    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != _jsonCurrentVersion) {
        errorString = tr("GeoFence supports version %1").arg(_jsonCurrentVersion);
        return false;
    }
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { _jsonCirclesKey,              QJsonValue::Array,  true },
        { _jsonPolygonsKey,             QJsonValue::Array,  true },
        { _jsonBreachReturnKey,         QJsonValue::Array,  false },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }

    // Owns the shapes while they are being read. Each early return below destroys it and with it
    // the shapes read so far, so a failed load leaves nothing behind.
    QObject staging;
    QList<QObject*> polygons;
    for (const QJsonValue& value : json[QLatin1String(_jsonPolygonsKey)].toArray()) {
        if (!value.isObject()) {
            errorString = tr("GeoFence polygon not stored as object");
            return false;
        }
        auto* polygon = new OrvFencePolygon(false /* inclusion */, &staging);
        if (!polygon->loadFromJson(value.toObject(), true /* required */, errorString)) {
            // Only the polygons that loaded are in the list, so with two read and the third
            // failing the message names polygon 3. The inner error text is built into the new one.
            errorString = tr("GeoFence polygon %1: %2").arg(polygons.count() + 1).arg(errorString);
            return false;
        }
        polygons.append(polygon);
    }
    QList<QObject*> circles;
    for (const QJsonValue& value : json[QLatin1String(_jsonCirclesKey)].toArray()) {
        if (!value.isObject()) {
            errorString = tr("GeoFence circle not stored as object");
            return false;
        }
        auto* circle = new OrvFenceCircle(&staging);
        if (!circle->loadFromJson(value.toObject(), errorString)) {
            errorString = tr("GeoFence circle %1: %2").arg(circles.count() + 1).arg(errorString);
            return false;
        }
        circles.append(circle);
    }
    QGeoCoordinate breachReturnPoint;
    // A missing key is no error: the point stays invalid, and adopting it clears the old return
    // point and restores the default altitude.
    if (json.contains(QLatin1String(_jsonBreachReturnKey))
        && !JsonHelper::loadGeoCoordinate(json[QLatin1String(_jsonBreachReturnKey)], true /* altitudeRequired */, breachReturnPoint,
                                          errorString)) {
        errorString = tr("GeoFence breach return point: %1").arg(errorString);
        return false;
    }

    // Nothing from here on can refuse the section, so the old fence may go.
    _polygons.clearAndDeleteContents();
    _circles.clearAndDeleteContents();
    // The shapes must change owner before the function ends, or staging would delete them while
    // the lists still point at them.
    for (QObject* polygon : qAsConst(polygons)) {
        polygon->setParent(this);
    }
    for (QObject* circle : qAsConst(circles)) {
        circle->setParent(this);
    }
    _polygons.append(polygons);
    _circles.append(circles);
    _adoptBreachReturnPoint(breachReturnPoint);
    // Adopting the point has marked the plan dirty through breachReturnPointChanged. Resetting the
    // state therefore belongs at the end, and it cleans the new shapes as well.
    setDirty(false);
    return true;
}

// ---- vehicle transfers

void GeoFenceController::loadFromVehicle()
{
    if (_offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::loadFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::loadFromVehicle called while syncInProgress";
    } else if (_geoFenceManager) {
        // Set before the manager is asked, so that _managerLoadComplete takes the fence that comes
        // back even over unsaved work.
        _itemsRequested = true;
        _geoFenceManager->loadFromVehicle();
    }
}

void GeoFenceController::sendToVehicle()
{
    if (_offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle called while syncInProgress";
    } else if (_geoFenceManager) {
        qCDebug(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle";
        // The plan is clean once the vehicle has taken the fence, not before; the
        // shapes start over clean, so that an edit made while the upload runs is
        // seen and keeps the plan dirty.
        _cleanShapes();
        // The flags are set after the cleaning, whose signals may reach setDirty(true) and would
        // otherwise count as edits made during the upload, and before the manager starts, so that
        // a completion finds them ready.
        _sendPending = true;
        _editedDuringSend = false;
        _geoFenceManager->sendToVehicle(_breachReturnPoint, _polygons, _circles);
    }
}

// The signal also comes for uploads that this controller did not start; those leave its dirty
// state alone. For its own upload the plan becomes clean only if the vehicle took the fence and
// nothing was edited meanwhile. In the fly view a successful upload by whomever is followed by
// showing the vehicle's fence.
void GeoFenceController::_managerSendComplete(bool error)
{
    const bool ours = _sendPending;
    _sendPending = false;
    if (ours) {
        if (error) {
            qCWarning(GeoFenceControllerLog) << "GeoFenceController: the vehicle did not take the fence, the plan keeps its changes";
        } else if (!_editedDuringSend) {
            setDirty(false);
        }
    }
    if (!error && _flyView) {
        showPlanFromManagerVehicle();
    }
}

void GeoFenceController::removeAllFromVehicle()
{
    if (_offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while syncInProgress";
    } else if (_geoFenceManager) {
        // The fence held here is left as it is until the vehicle confirms;
        // _managerRemoveAllComplete then shows what the manager holds, and an error changes
        // nothing.
        _geoFenceManager->removeAll();
    }
}

void GeoFenceController::_managerRemoveAllComplete(bool error)
{
    if (!error) {
        showPlanFromManagerVehicle();
    }
}

// Returns false when the manager's fence has been dealt with during the call, and true when it has
// not: the first plan request or another transfer is still running, or the controller is offline,
// in which case nothing is requested.
bool GeoFenceController::showPlanFromManagerVehicle()
{
    qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    if (_offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::showPlanFromManagerVehicle called while offline";
        return true;
    }
    // Set ahead of the two waiting exits, so that the load that completes later counts as asked
    // for.
    _itemsRequested = true;
    if (!_managerVehicle || !_managerVehicle->initialPlanRequestComplete()) {
        qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: sync complete simulate signal";
    _itemsRequested = true;
    _managerLoadComplete();
    return false;
}

void GeoFenceController::_managerLoadComplete()
{
    if (!_geoFenceManager) {
        _itemsRequested = false;
        return;
    }
    // A station that does not hold control of the vehicle follows its fence while
    // nothing here is unsaved; the one in control keeps what it is editing. Unasked, the
    // vehicle's fence does not join a plan that holds the operator's work.
    const bool keepsWork = !_flyView && _masterController && _masterController->unsavedWork();
    // The fly view and a requested load take the fence in any case. Unasked in the plan view,
    // unsaved work keeps it out; otherwise an empty fence is filled, and a clean one with shapes
    // is replaced when this station is not the controller but kept when it is. loadComplete is
    // sent only if the fence was taken.
    if (_flyView || _itemsRequested || (!keepsWork && (isEmpty() || (!dirty() && !_geoFenceManager->isController())))) {
        _setReturnPointFromManager(_geoFenceManager->breachReturnPoint());
        _setFenceFromManager(_geoFenceManager->fencePolygons(), _geoFenceManager->fenceCircles());
        setDirty(false);
        emit loadComplete();
    }
    // A request is good for one completed load, whether or not its fence was taken; the next one
    // is judged as unasked again.
    _itemsRequested = false;
}

void GeoFenceController::_setReturnPointFromManager(QGeoCoordinate breachReturnPoint)
{
    _adoptBreachReturnPoint(breachReturnPoint);
}

// Fills the lists with copies that belong to this controller, so that editing them leaves the
// manager's own shapes untouched. The old shapes are deleted first, and the dirty state is reset
// after the last copy is in.
void GeoFenceController::_setFenceFromManager(const QList<OrvFencePolygon>& polygons, const QList<OrvFenceCircle>& circles)
{
    _polygons.clearAndDeleteContents();
    _circles.clearAndDeleteContents();
    for (const OrvFencePolygon& polygon : polygons) {
        _polygons.append(new OrvFencePolygon(polygon, this));
    }
    for (const OrvFenceCircle& circle : circles) {
        _circles.append(new OrvFenceCircle(circle, this));
    }
    setDirty(false);
}
