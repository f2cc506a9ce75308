/*
 * Takes a list of coordinates with altitudes, asks the terrain service for the ground height under
 * each, and turns the comparison into one state plus the list of colliding points. Coordinates and
 * heights are matched by index, so a verdict is reached only while both lists have the same
 * length. New coordinates start an asynchronous query whose answer leads to the comparison, while
 * a change of altitude or buffer repeats the comparison on the heights already held. Progress and
 * outcome are announced through stateChanged, which the adapter at the end forwards to the UI.
 */
#include "TerrainCollisionModel.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "TerrainQuery.h"

#include <cmath>

namespace guided_actions {

TerrainCollisionModel::TerrainCollisionModel(QString name, double altitudeBuffer, QObject* parent)
    : QObject(parent), _name(std::move(name)), _altitudeBuffer(altitudeBuffer)
{
}

TerrainCollisionModel::~TerrainCollisionModel()
{
    _forgetQuery();
}

// A coordinate built from latitude and longitude alone has a NaN altitude in Qt, so it is rejected
// here too. An empty list passes, and callers deal with it themselves.
bool TerrainCollisionModel::_coordinatesAreValid(const QList<QGeoCoordinate>& coordinates) const
{
    for (const auto& coordinate : coordinates) {
        if (std::isnan(coordinate.latitude()) || std::isnan(coordinate.longitude())
            || std::isnan(coordinate.altitude())) {
            return false;
        }
    }
    return true;
}

bool TerrainCollisionModel::_altitudesAreValid(const QList<double>& altitudes) const
{
    for (double altitude : altitudes) {
        if (std::isnan(altitude)) {
            return false;
        }
    }
    return true;
}

Result<void> TerrainCollisionModel::setCoordinates(const QList<QGeoCoordinate>& coordinates)
{
    // The explicit copy is a temporary, which selects the rvalue overload; passing the argument on
    // as it is would make this function call itself without end.
    return setCoordinates(QList<QGeoCoordinate>(coordinates));
}

Result<void> TerrainCollisionModel::setCoordinates(QList<QGeoCoordinate>&& coordinates)
{
    return _takeCoordinates(std::move(coordinates));
}

// Success means the coordinates were accepted, not that they are free of collisions: the verdict
// comes later through stateChanged. Rejected input leaves the previous coordinates, state and
// running query untouched.
Result<void> TerrainCollisionModel::_takeCoordinates(QList<QGeoCoordinate>&& coordinates)
{
    if (!_coordinatesAreValid(coordinates)) {
        qCWarning(TerrainCollisionLog) << _name << "invalid coordinates:" << coordinates;
        return fail(Error::Code::InvalidArgument);
    }
    // Leaving Collision before the swap makes the adapter return an empty list while coordinates
    // and terrain do not belong together.
    _setState(InProgress);
    _coordinates = std::move(coordinates);
    emit coordinatesChanged();
    // The old heights belong to the old points. If the new list had the same length, they would
    // pass the size check in _updateCollisions and be compared at the wrong places.
    _terrain.clear();
    if (_coordinates.isEmpty()) {
        // Nothing to ask the terrain about: no answer would ever come, so the model
        // says at once that there is nothing to check, and no running query may
        // overwrite that.
        _forgetQuery();
        _setState(None);
        return {};
    }
    _queryTerrain();
    return {};
}

void TerrainCollisionModel::_forgetQuery()
{
    // A query still waiting for its tiles is the model's alone: it would delete itself
    // only once answered, and an answer that never comes (the tiles still on their way
    // when the model is cleared or goes, or at shut-down) would leave it behind. The tile
    // manager holds its requests by guarded pointer and skips one whose query is gone.
    // An answered query is no longer held here (its answer cleared _query first) and
    // deletes itself.
    if (_query) {
        disconnect(_query, &TerrainAtCoordinateQuery::terrainDataReceived, this,
                   &TerrainCollisionModel::_terrainQueryFinished);
        delete _query.data();
    }
    _query = nullptr;
}

void TerrainCollisionModel::_queryTerrain()
{
    _forgetQuery();
    qCDebug(TerrainCollisionLog) << _name << "_queryTerrain";
    auto* query = new TerrainAtCoordinateQuery(true);
    // Stored and connected before the request goes out, so that an answer given during requestData
    // still finds both in place.
    _query = query;
    connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &TerrainCollisionModel::_terrainQueryFinished);
    query->requestData(_coordinates, Terrain::DefaultZoom);
}

void TerrainCollisionModel::_terrainQueryFinished(bool success, QList<double> heights)
{
    // Released first because the query is still emitting and deletes itself afterwards. A listener
    // that reacts to the state changes below by calling clear or setCoordinates would otherwise
    // delete it in the middle of its signal.
    _query = nullptr;
    // The heights carry no positions, so their count is the only check that they fit: two heights
    // for three coordinates end in TerrainError.
    if (success && heights.size() == _coordinates.size()) {
        if (!_setTerrain(heights)) {
            qCDebug(TerrainCollisionLog) << _name << "_terrainQueryFinished" << "failed to set terrain";
        }
        return;
    }
    qCDebug(TerrainCollisionLog) << _name << "_terrainQueryFinished" << "failed";
    _terrain.clear();
    _setState(TerrainError);
}

Result<void> TerrainCollisionModel::_setTerrain(const QList<double>& heights)
{
    // With no coordinates the call fails but the state stays as it is, whereas unusable heights
    // for existing coordinates set TerrainError.
    if (_coordinates.isEmpty()) {
        return fail(Error::Code::TerrainCollisionModelPathIsEmpty);
    }
    if (heights.size() != _coordinates.size()) {
        qCDebug(TerrainCollisionLog) << _name << "_setTerrain" << "path and altitudes have different lengths";
        _setState(TerrainError);
        return fail(Error::Code::InvalidData);
    }
    if (!_altitudesAreValid(heights)) {
        qCDebug(TerrainCollisionLog) << _name << "_setTerrain" << "altitudes contain NaN";
        _setState(TerrainError);
        return fail(Error::Code::InvalidData);
    }
    _setState(InProgress);
    _terrain = heights;
    return _updateCollisions();
}

Result<void> TerrainCollisionModel::_updateCollisions()
{
    if (_terrain.size() != _coordinates.size()) {
        qCDebug(TerrainCollisionLog) << _name << "_updateCollisions" << "path and altitudes have different lengths";
        _setState(TerrainError);
        return fail(Error::Code::InvalidData);
    }
    _collisions.clear();
    for (int i = 0; i < _coordinates.size(); ++i) {
        if (_collides(_coordinates[i].altitude(), _terrain[i])) {
            _collisions.append(_coordinates[i]);
        }
    }
    // Set after the list is complete, so a listener reading the collisions on stateChanged gets
    // the new ones. One colliding point out of three is enough for Collision, and the list then
    // holds just that point.
    _setState(_collisions.isEmpty() ? CollisionFree : Collision);
    return {};
}

Result<void> TerrainCollisionModel::setAltitudeBuffer(double buffer)
{
    if (std::isnan(buffer)) {
        qCWarning(TerrainCollisionLog) << _name << "setAltitudeBuffer" << "altitude buffer is NaN";
        return fail(Error::Code::InvalidArgument);
    }
    if (buffer < 0.0) {
        qCWarning(TerrainCollisionLog) << _name << "setAltitudeBuffer" << "altitude buffer is negative";
        return fail(Error::Code::InvalidArgument);
    }
    // The ground under the points does not depend on the buffer, so the held heights are compared
    // again without a new query. Zero is accepted.
    _altitudeBuffer = buffer;
    return _updateCollisions();
}

Result<void> TerrainCollisionModel::setCoordinatesAltitude(double altitude)
{
    if (_coordinates.isEmpty()) {
        return fail(Error::Code::TerrainCollisionModelPathIsEmpty);
    }
    if (std::isnan(altitude)) {
        qCWarning(TerrainCollisionLog) << _name << "setCoordinatesAltitude" << "altitude is NaN";
        return fail(Error::Code::InvalidArgument);
    }
    // _setState is silent when the state does not change. Passing through InProgress means that a
    // path which collided before and still collides is announced again, with its new list of
    // points.
    _setState(InProgress);
    for (auto& coordinate : _coordinates) {
        coordinate.setAltitude(altitude);
    }
    emit coordinatesChanged();
    return _updateCollisions();
}

Result<void> TerrainCollisionModel::setCoordinatesAltitudes(const QList<double>& altitudes)
{
    if (_coordinates.isEmpty()) {
        return fail(Error::Code::TerrainCollisionModelPathIsEmpty);
    }
    if (altitudes.size() != _coordinates.size() || !_altitudesAreValid(altitudes)) {
        qCWarning(TerrainCollisionLog) << _name << "setCoordinatesAltitudes" << "argument is invalid";
        return fail(Error::Code::InvalidArgument);
    }
    _setState(InProgress);
    // Latitude and longitude stay, so the heights held for these points remain valid and no query
    // is needed.
    for (int i = 0; i < _coordinates.size(); ++i) {
        _coordinates[i].setAltitude(altitudes[i]);
    }
    emit coordinatesChanged();
    return _updateCollisions();
}

// Takes over the altitudes alone and ignores the positions given: a stored point at 47.0, 8.0, 100
// m, given 47.1, 8.1, 150 m, becomes 47.0, 8.0, 150 m.
Result<void> TerrainCollisionModel::setCoordinatesAltitudes(const QList<QGeoCoordinate>& coordinates)
{
    if (_coordinates.isEmpty()) {
        return fail(Error::Code::TerrainCollisionModelPathIsEmpty);
    }
    if (coordinates.size() != _coordinates.size() || !_coordinatesAreValid(coordinates)) {
        qCWarning(TerrainCollisionLog) << _name << "setCoordinatesAltitudes" << "argument is invalid";
        return fail(Error::Code::InvalidArgument);
    }
    _setState(InProgress);
    for (int i = 0; i < _coordinates.size(); ++i) {
        _coordinates[i].setAltitude(coordinates[i].altitude());
    }
    emit coordinatesChanged();
    return _updateCollisions();
}

void TerrainCollisionModel::clear()
{
    // Dropped first, so that a late answer cannot replace None with a verdict.
    _forgetQuery();
    _setState(None);
    _coordinates.clear();
    emit coordinatesChanged();
    _terrain.clear();
}

void TerrainCollisionModel::_setState(State state)
{
    if (state == _state) {
        return;
    }
    qCDebug(TerrainCollisionLog) << _name << "state changed:" << state;
    _state = state;
    emit stateChanged(state);
}

TerrainCollisionModelUiAdapter::TerrainCollisionModelUiAdapter(const QSharedPointer<TerrainCollisionModel>& model,
                                                               QObject* parent)
    : QObject(parent), _model(model)
{
    if (!_model) {
        qCWarning(TerrainCollisionLog) << "TerrainCollisionModelUiAdapter" << "terrain collision model is null";
        return;
    }
    connect(_model.data(), &TerrainCollisionModel::stateChanged, this, &TerrainCollisionModelUiAdapter::stateChanged);
}

TerrainCollisionModel::State TerrainCollisionModelUiAdapter::state() const
{
    return _model ? _model->state() : TerrainCollisionModel::None;
}

QList<QGeoCoordinate> TerrainCollisionModelUiAdapter::collisions() const
{
    // The model rebuilds its collision list only when it compares, and clear leaves it alone, so
    // in other states it may hold points of an earlier path.
    if (!_model || _model->state() != TerrainCollisionModel::Collision) {
        return {};
    }
    return _model->collisions();
}

} // namespace guided_actions
