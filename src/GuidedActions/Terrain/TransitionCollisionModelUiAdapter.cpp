/*
 * Keeps its own copy of the line and of its colliding stretches, so that drawing can follow the
 * vehicle while the model keeps the coordinates it last checked. Telemetry and a timer both lead
 * to _onVehiclePositionChanged(), which rebuilds the line and then reprojects the stretches;
 * changes of the model arrive through the two overridden slots. The getters return the copies, so
 * a change of the model shows only after one of these slots has run.
 */
#include "TransitionCollisionModelUiAdapter.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

namespace guided_actions {

namespace {
constexpr int kRefreshMs = 40;
}

TransitionCollisionModelUiAdapter::TransitionCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model,
                                                                     const QSharedPointer<VehicleData>& vehicleData,
                                                                     QObject* parent)
    : LineCollisionModelUiAdapter(model, parent)
{
    // Without telemetry nothing is connected and the copies are not seeded here; the slots
    // therefore test _telemetry before they use it.
    if (!vehicleData || !vehicleData->telemetry()) {
        qCCritical(TerrainCollisionLog) << "TransitionCollisionModelUiAdapter" << "vehicle data is null";
        return;
    }
    if (_model) {
        _displayPath = _model->coordinates();
        _displaySegments = _model->collisionSegments();
    }
    _telemetry = vehicleData->telemetry();
    connect(_telemetry.data(), &Telemetry::positionChanged, this,
            &TransitionCollisionModelUiAdapter::_onVehiclePositionChanged);
    connect(&_refreshTimer, &QTimer::timeout, this, &TransitionCollisionModelUiAdapter::_onVehiclePositionChanged);
    // Must be single shot: a repeating timer would still be active during its own timeout, and the
    // isActive() test in the slot would turn every such refresh away.
    _refreshTimer.setSingleShot(true);
    _refreshTimer.setInterval(kRefreshMs);
}

GeoPath TransitionCollisionModelUiAdapter::path() const
{
    return _displayPath;
}

QList<GeoPath> TransitionCollisionModelUiAdapter::collisionSegments() const
{
    return _displaySegments;
}

void TransitionCollisionModelUiAdapter::_onPathChanged()
{
    // The line between the model's ends, started where the vehicle is when that is known.
    _takeEndPoints();
    const auto position = _telemetry ? _telemetry->position() : std::nullopt;
    if (position && !_displayPath.isEmpty()) {
        _displayPath.first() = *position;
    }
    emit coordinatesChanged();
}

void TransitionCollisionModelUiAdapter::_onCollisionSegmentsChanged()
{
    _reprojectCollisionSegments();
}

void TransitionCollisionModelUiAdapter::_reprojectCollisionSegments()
{
    const QList<GeoPath> segments = _model ? _model->collisionSegments() : QList<GeoPath>();
    // Without a displayed line there is nothing to project onto.
    if (segments.isEmpty() || _displayPath.size() < 2) {
        _displaySegments.clear();
        emit collisionSegmentsChanged();
        return;
    }
    // A reference into _displayPath, so the path must not change while the loop runs.
    const QGeoCoordinate& start = _displayPath.first();
    const double azimuth = start.azimuthTo(_displayPath.last());
    QList<GeoPath> projected;
    projected.reserve(segments.size());
    for (const auto& segment : segments) {
        GeoPath line;
        line.reserve(segment.size());
        for (const auto& point : segment) {
            // Only the distance from the start is kept: a point 300 m away lands 300 m along the
            // displayed line, whatever its original bearing.
            QGeoCoordinate moved = start.atDistanceAndAzimuth(point.distanceTo(start), azimuth);
            moved.setAltitude(start.altitude());
            line.append(moved);
        }
        projected.append(std::move(line));
    }
    _displaySegments = std::move(projected);
    emit collisionSegmentsChanged();
}

void TransitionCollisionModelUiAdapter::_onVehiclePositionChanged()
{
    if (_refreshTimer.isActive() || !_telemetry || !_telemetry->position() || !_model
        || _model->coordinates().size() <= 1) {
        return;
    }
    // Replaced before the reprojection, which measures from the new start.
    _displayPath = GeoPath{*_telemetry->position(), _model->coordinates().last()};
    _reprojectCollisionSegments();
    emit coordinatesChanged();
    _refreshTimer.start();
}

} // namespace guided_actions
