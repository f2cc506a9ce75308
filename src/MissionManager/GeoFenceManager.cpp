/*
 * Translates a geofence between polygon and circle objects and the flat list of MAVLink fence
 * items, and leaves the transfer itself to the embedded PlanManager. Load, send and remove only
 * start a transaction; the outcome arrives later through a PlanManager signal, which updates the
 * fence held here before listeners are told. That stored fence is what the vehicle was last known
 * to hold. An upload therefore waits in separate pending copies until it succeeds, and a failed
 * upload or clear leaves the stored fence as it was.
 */
#include "GeoFenceManager.h"

#include "MissionItem.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(GeoFenceManagerLog, "GeoFenceManagerLog")

GeoFenceManager::GeoFenceManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _planManager(vehicle, MAV_MISSION_TYPE_FENCE)
{
    // Progress, error and id changes are relayed signal to signal. The three completion signals go
    // through slots instead, because the stored fence has to be brought up to date before
    // listeners hear of the outcome and read it.
    connect(&_planManager, &PlanManager::inProgressChanged,         this, &GeoFenceManager::inProgressChanged);
    connect(&_planManager, &PlanManager::error,                     this, &GeoFenceManager::error);
    connect(&_planManager, &PlanManager::removeAllComplete,         this, &GeoFenceManager::_removeAllComplete);
    connect(&_planManager, &PlanManager::sendComplete,              this, &GeoFenceManager::_sendComplete);
    connect(&_planManager, &PlanManager::newMissionItemsAvailable,  this, &GeoFenceManager::_planManagerLoadComplete);
    connect(&_planManager, &PlanManager::opaqueIdChanged,           this, &GeoFenceManager::fenceIdChanged);
}

GeoFenceManager::~GeoFenceManager() = default;

bool GeoFenceManager::supported() const
{
    // The field that tells fence items from mission items exists only in MAVLink 2 messages, so
    // the capability bit alone is not enough.
    return (_vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_FENCE) && _vehicle->maxProtoVersion() >= 200;
}

void GeoFenceManager::loadFromVehicle()
{
    _planManager.loadFromVehicle();
}

void GeoFenceManager::sendToVehicle(const QGeoCoordinate& breachReturn, QmlObjectListModel& polygons, QmlObjectListModel& circles)
{
    // Returning before the pending copies are touched matters: they may belong to an upload whose
    // completion has yet to arrive.
    if (_planManager.inProgress()) {
        qCDebug(GeoFenceManagerLog) << "sendToVehicle called while transaction in progress";
        return;
    }

    // Copies by value, so edits made to the models while the upload runs do not change what
    // _sendComplete later records as the vehicle's fence.
    _pendingPolygons.clear();
    _pendingCircles.clear();
    for (int i = 0; i < polygons.count(); i++) {
        if (auto* polygon = qobject_cast<OrvFencePolygon*>(polygons[i])) {
            _pendingPolygons.append(*polygon);
        }
    }
    for (int i = 0; i < circles.count(); i++) {
        if (auto* circle = qobject_cast<OrvFenceCircle*>(circles[i])) {
            _pendingCircles.append(*circle);
        }
    }
    // The return point, like the shapes, becomes the vehicle's once it accepted them.
    _pendingBreachReturnPoint = breachReturn;

    QList<MissionItem*> items;
    // Each vertex becomes an item of its own with the polygon's vertex count in param1, which is
    // how the load finds where a polygon ends. A four-cornered polygon gives four consecutive
    // items, each with 4 in param1.
    for (const OrvFencePolygon& polygon : qAsConst(_pendingPolygons)) {
        const MAV_CMD command = polygon.inclusion() ? MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION : MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION;
        for (const QGeoCoordinate& vertex : polygon.coordinateList()) {
            items.append(new MissionItem(0, command, MAV_FRAME_GLOBAL, polygon.count(), 0, 0, 0,
                                         vertex.latitude(), vertex.longitude(), 0, false, false, this));
        }
    }
    for (const OrvFenceCircle& circle : qAsConst(_pendingCircles)) {
        const MAV_CMD command = circle.inclusion() ? MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION : MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION;
        // A circle needs one item only: its radius goes in param1 and its centre in the position.
        items.append(new MissionItem(0, command, MAV_FRAME_GLOBAL, circle.radiusValue(), 0, 0, 0,
                                     circle.center().latitude(), circle.center().longitude(), 0, false, false, this));
    }
    // An unset point adds no item, which a later download reads back as no return point.
    if (breachReturn.isValid()) {
        items.append(new MissionItem(0, MAV_CMD_NAV_FENCE_RETURN_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                     breachReturn.latitude(), breachReturn.longitude(), breachReturn.altitude(), false, false, this));
    }

    _planManager.writeMissionItems(items);
}

void GeoFenceManager::_sendComplete(bool error)
{
    if (error) {
        // The vehicle may still hold the fence it had: keep showing the last one
        // known to be on it rather than no fence at all.
        qCDebug(GeoFenceManagerLog) << "Fence upload failed, keeping the last known fence";
    } else {
        // The pending copies are committed before sendComplete is emitted, so a listener that
        // reads the fence from its handler sees the new one.
        _fencePolygons = _pendingPolygons;
        _fenceCircles = _pendingCircles;
        _breachReturnPoint = _pendingBreachReturnPoint;
    }
    _pendingPolygons.clear();
    _pendingCircles.clear();
    _pendingBreachReturnPoint = QGeoCoordinate();
    emit sendComplete(error);
}

void GeoFenceManager::_sendError(int errorCode, const QString& errorMsg)
{
    qCDebug(GeoFenceManagerLog) << "Sending error" << errorCode << errorMsg;
    emit error(errorCode, errorMsg);
}

// Rebuilds the fence from the downloaded items in one pass. Vertices gather in workingPolygon
// until the announced count is reached; circles and the return point are taken over at once. The
// first item that does not fit reports an error and ends the pass, keeping the shapes completed
// before it.
void GeoFenceManager::_planManagerLoadComplete()
{
    _fencePolygons.clear();
    _fenceCircles.clear();
    // Each download says where the return point is; none in it means there is none.
    _breachReturnPoint = QGeoCoordinate();

    OrvFencePolygon workingPolygon(true /* inclusion */);
    int expectedVertexCount = 0;
    int previousVertexCommand = 0;

    for (const MissionItem* item : _planManager.vehicleItems()) {
        const MAV_CMD command = item->command();
        if (command == MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION || command == MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION) {
            if (workingPolygon.count() == 0) {
                // The first vertex sets the count that the others must repeat. With 3 announced, a
                // second vertex that says 4 stops the load.
                expectedVertexCount = static_cast<int>(item->param1());
            } else {
                if (static_cast<int>(item->param1()) != expectedVertexCount) {
                    _sendError(LoadErrorBadPolygonItem, tr("GeoFence load: Vertex count change mid-polygon - actual:expected %1:%2")
                                                        .arg(static_cast<int>(item->param1())).arg(expectedVertexCount));
                    break;
                }
                if (command != previousVertexCommand) {
                    _sendError(LoadErrorBadPolygonItem, tr("GeoFence load: Polygon type changed before last load complete - actual:expected %1:%2")
                                                        .arg(static_cast<int>(command)).arg(previousVertexCommand));
                    break;
                }
            }
            workingPolygon.appendVertex(QGeoCoordinate(item->param5(), item->param6()));
            previousVertexCommand = command;
            // The count alone separates neighbouring polygons of the same type: after the third
            // vertex of three, the polygon is stored and the working one emptied, so a fourth
            // vertex starts the next polygon.
            if (workingPolygon.count() == expectedVertexCount) {
                workingPolygon.setInclusion(command == MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION);
                _fencePolygons.append(workingPolygon);
                workingPolygon.clear();
            }
        } else if (command == MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION || command == MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION) {
            // A circle may only follow a finished polygon; one that comes after two of three
            // vertices is an error.
            if (workingPolygon.count() != 0) {
                _sendError(LoadErrorIncompletePolygon, tr("GeoFence load: Incomplete polygon loaded"));
                break;
            }
            _fenceCircles.append(OrvFenceCircle(QGeoCoordinate(item->param5(), item->param6()), item->param1(),
                                                command == MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION));
        } else if (command == MAV_CMD_NAV_FENCE_RETURN_POINT) {
            _breachReturnPoint = QGeoCoordinate(item->param5(), item->param6(), item->param7());
        } else {
            _sendError(LoadErrorUnsupportedCommand, tr("GeoFence load: Unsupported command %1").arg(static_cast<int>(command)));
            break;
        }
    }

    // Emitted after an early stop as well, by which time the error signal has already gone out.
    emit loadComplete();
}

void GeoFenceManager::removeAll()
{
    // The local fence goes once the vehicle confirms the clear.
    _planManager.removeAll();
}

void GeoFenceManager::_removeAllComplete(bool error)
{
    // After a failed clear the vehicle may still hold its fence, so the stored one stays.
    if (!error) {
        _fencePolygons.clear();
        _fenceCircles.clear();
        _breachReturnPoint = QGeoCoordinate();
    }
    emit removeAllComplete(error);
}
