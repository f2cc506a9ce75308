/*
 * Fetches the terrain height under one coordinate at a time, with a time limit. A query ends in
 * Success, Error or Timeout, and its result is the queried point with the terrain height as
 * altitude, or nothing. Starting another query, clearing or timing out disconnects the pending
 * one, so a late answer cannot change the state.
 */
#include "TerrainFetcher.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "TerrainQuery.h"

namespace guided_actions {

namespace {
constexpr double kSamePointMetres = 0.001;
}

TerrainFetcher::TerrainFetcher(Milliseconds timeout, QObject* parent) : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(static_cast<int>(timeout.count()));
    connect(&_timer, &QTimer::timeout, this, &TerrainFetcher::_onTimeout);
}

TerrainFetcher::~TerrainFetcher()
{
    _forgetQuery();
}

Result<void> TerrainFetcher::query(const QGeoCoordinate& coordinate)
{
    if (!coordinate.isValid()) {
        qCDebug(GuidedActionsLog) << "query" << coordinate << "is invalid";
        _queryCoordinate.reset();
        return fail(Error::Code::CoordinateInvalid);
    }
    // Asking again for the point in progress neither restarts the timer nor sends a second
    // request. distanceTo() ignores altitude, so the same latitude and longitude at another height
    // also counts as the same point.
    if (_queryCoordinate && _state == State::InProgress && _queryCoordinate->distanceTo(coordinate) < kSamePointMetres) {
        qCDebug(GuidedActionsLog) << "query" << coordinate << "already in progress";
        return {};
    }
    qCDebug(GuidedActionsLog) << "query" << coordinate;
    _setState(State::InProgress);
    // Started before the request, so that an answer delivered from within requestData() would
    // still find a running timer to stop.
    _timer.start();
    // The caller's altitude is dropped; the terrain height takes its place when the answer
    // arrives.
    _queryCoordinate = QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
    _forgetQuery();
    _query = new TerrainAtCoordinateQuery(true);
    connect(_query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &TerrainFetcher::_terrainDataReceived);
    _query->requestData(QList<QGeoCoordinate>{*_queryCoordinate});
    return {};
}

void TerrainFetcher::clear()
{
    _forgetQuery();
    _timer.stop();
    _setResult(std::nullopt);
    _setState(State::Idle);
}

Result<void> TerrainFetcher::setTimeout(Milliseconds timeout)
{
    if (timeout.count() == _timer.interval()) {
        return {};
    }
    // Setting the interval of a running QTimer would restart its countdown. With 5000 ms running,
    // 3000 is refused, while 5000 has already returned success above.
    if (_timer.isActive()) {
        return fail(Error::Code::TimerCurrentlyActive);
    }
    _timer.setInterval(static_cast<int>(timeout.count()));
    return {};
}

void TerrainFetcher::_terrainDataReceived(bool success, QList<double> heights)
{
    if (GuidedActionsLog().isDebugEnabled()) {
        QStringList texts;
        for (double height : heights) {
            texts << QString::number(height);
        }
        QDebug line = QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO, GuidedActionsLog().categoryName()).debug();
        line << "_terrainDataReceived" << "for";
        if (_queryCoordinate) {
            line << *_queryCoordinate;
        } else {
            line << "nullopt";
        }
        line << " Result:" << (success ? "success" : "failed")
             << qPrintable(QStringLiteral("(%1)").arg(texts.join(QStringLiteral(", "))));
    }

    _timer.stop();
    // The query deletes itself after this answer.
    _query = nullptr;
    if (success && !heights.isEmpty() && _queryCoordinate) {
        // One point was requested, so the first height belongs to it.
        _queryCoordinate->setAltitude(heights.first());
        // The state goes out before the result: during stateChanged, _result still holds the
        // previous value.
        _setState(State::Success);
        _setResult(_queryCoordinate);
    } else {
        _setState(State::Error);
        _setResult(std::nullopt);
    }
}

void TerrainFetcher::_onTimeout()
{
    qCDebug(GuidedActionsLog) << "_onTimeout";
    _forgetQuery();
    _setState(State::Timeout);
    _setResult(std::nullopt);
}

void TerrainFetcher::_setState(State state)
{
    if (state == _state) {
        return;
    }
    _state = state;
    emit stateChanged(state);
}

void TerrainFetcher::_setResult(const std::optional<QGeoCoordinate>& result)
{
    // Emits even when the value is unchanged, unlike _setState(), so two failures in a row are
    // both announced.
    _result = result;
    emit resultChanged(_result);
}

void TerrainFetcher::_forgetQuery()
{
    if (_query) {
        // Cuts only the connections to this object and does not delete the query.
        disconnect(_query, nullptr, this, nullptr);
        _query = nullptr;
    }
}

} // namespace guided_actions
