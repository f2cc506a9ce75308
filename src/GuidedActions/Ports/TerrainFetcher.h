#pragma once

#include "GuidedActions/Utils/GuidedActionsTypes.h"
#include "Terrain/TerrainIntersection.h" // the optional coordinate's meta-type

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QTimer>

#include <optional>

class TerrainAtCoordinateQuery;

namespace guided_actions {

// The terrain height under one coordinate at a time, with a timeout. A new point
// abandons the running request; answers that come after a timeout or a clear are not
// heard.
class TerrainFetcher : public QObject
{
    Q_OBJECT

public:
    enum class State : int {
        Idle = 0,
        InProgress = 1,
        Error = 2,
        Timeout = 3,
        Success = 4,
    };
    Q_ENUM(State)

    TerrainFetcher(Milliseconds timeout, QObject* parent = nullptr);
    ~TerrainFetcher() override;

    Result<void> query(const QGeoCoordinate& coordinate);
    void clear();
    Result<void> setTimeout(Milliseconds timeout);

    State state() const { return _state; }
    const std::optional<QGeoCoordinate>& result() const { return _result; }

signals:
    void stateChanged(guided_actions::TerrainFetcher::State state);
    void resultChanged(std::optional<QGeoCoordinate> result);

private slots:
    void _terrainDataReceived(bool success, QList<double> heights);
    void _onTimeout();

private:
    void _setState(State state);
    void _setResult(const std::optional<QGeoCoordinate>& result);
    void _forgetQuery();

    State _state = State::Idle;
    std::optional<QGeoCoordinate> _queryCoordinate;
    std::optional<QGeoCoordinate> _result;
    TerrainAtCoordinateQuery* _query = nullptr;
    QTimer _timer;
};

} // namespace guided_actions
