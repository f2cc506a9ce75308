#pragma once

#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"
#include "Terrain/TerrainIntersection.h" // the optional coordinate's meta-type

#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <optional>

class Vehicle;

namespace guided_actions {

class Gimbal;
class GeoActionData;
class PoiData;
class OrbitData;
class FigureEightData;
class LandApproachesData;

// The state of one vehicle as the guided actions read it: home, position, heading,
// armed state, the flight task it executes and the gimbal's point of interest. Each
// stored coordinate holds a latitude, a longitude and an altitude that are numbers;
// every value is announced only when it changes.
class Telemetry : public QObject
{
    Q_OBJECT

public:
    enum class FlightMode : int {
        Land = 0,
        Takeoff = 1,
        Position = 2,
        Altitude = 3,
        Loiter = 4,
        Mission = 5,
        Rtl = 6,
        Other = 7,
    };
    Q_ENUM(FlightMode)

    static Result<QSharedPointer<Telemetry>> createShared(Vehicle* vehicle, Milliseconds timeout);

    // The vehicle may be null: the port then holds only what its setters are given.
    Telemetry(Vehicle* vehicle, QSharedPointer<Gimbal>&& gimbal, Milliseconds timeout, QObject* parent = nullptr);
    ~Telemetry() override;

    const QSharedPointer<Gimbal>& gimbal() const { return _gimbal; }
    const std::optional<QGeoCoordinate>& homePosition() const { return _homePosition; }
    const std::optional<QGeoCoordinate>& vtolMissionLandingCoordinate() const { return _missionLandingCoordinate; }
    const std::optional<QGeoCoordinate>& position() const { return _position; }
    const std::optional<double>& heading() const { return _heading; }
    const std::optional<FlightMode>& flightMode() const { return _flightMode; }
    bool armed() const { return _armed; }
    bool flying() const { return _flying; }
    Milliseconds timeout() const { return _timeout; }

    Action::Id flightTaskId() const;
    QSharedPointer<GeoActionData> flightTask() const;
    QSharedPointer<PoiData> currentPoi() const;
    const QSharedPointer<OrbitData>& orbitExecutionStatus() const { return _orbitExecutionStatus; }
    const QSharedPointer<FigureEightData>& figureEightExecutionStatus() const { return _figureEightExecutionStatus; }
    // The home land approaches the vehicle reports (null while it reports none).
    const QSharedPointer<LandApproachesData>& homeLandApproaches() const { return _homeLandApproaches; }

    // The flight task the station expects the vehicle to report after a command; while
    // one is expected it is the current flight task.
    Result<void> setExpectedFlightTask(const QSharedPointer<ActionData>& expected);
    // The command that asked for the expected flight task was accepted.
    Result<void> confirmExpectedFlightTask(const QSharedPointer<ActionData>& expected);
    void clearExpectedFlightTask();
    // Forgets the expected and the reported flight task.
    void clearFlightTask();

signals:
    void homePositionChanged(std::optional<QGeoCoordinate> homePosition);
    void vtolMissionLandingCoordinateChanged(std::optional<QGeoCoordinate> coordinate);
    void positionChanged(std::optional<QGeoCoordinate> position);
    void headingChanged(std::optional<double> heading);
    void flightModeChanged(std::optional<guided_actions::Telemetry::FlightMode> flightMode);
    void armedChanged(bool armed);
    void flightTaskChanged(guided_actions::Action::Id id);
    void poiChanged();
    void homeLandApproachesChanged();
    // The vehicle reports the flight task that was expected.
    void expectedFlightTaskConfirmed(QSharedPointer<guided_actions::ActionData> flightTask);

protected slots:
    void _onVehicleHomePositionChanged(const QGeoCoordinate& homePosition);
    void _onVehicleCoordinateChanged(const QGeoCoordinate& coordinate);
    void _onVehicleHeadingChanged();
    void _onVehicleArmedChanged(bool armed);
    void _onVehicleFlyingChanged(bool flying);

protected:
    Result<void> _setHomePosition(const std::optional<QGeoCoordinate>& homePosition);
    Result<void> _setMissionLandingCoordinate(const std::optional<QGeoCoordinate>& coordinate);
    Result<void> _setPosition(const std::optional<QGeoCoordinate>& position);
    Result<void> _setHeading(const std::optional<double>& heading);
    void _setFlightMode(const std::optional<FlightMode>& flightMode);
    void _setArmed(bool armed);
    void _setFlying(bool flying);
    // The flight task the vehicle executes, as its reports describe it (null: none).
    void _setFlightTask(const QSharedPointer<ActionData>& flightTask);
    void _setPoi(const QSharedPointer<PoiData>& poi);
    void _setOrbitExecutionStatus(const QSharedPointer<OrbitData>& orbit);
    void _setFigureEightExecutionStatus(const QSharedPointer<FigureEightData>& figureEight);
    void _setHomeLandApproaches(const QSharedPointer<LandApproachesData>& landApproaches);

private:
    static bool _coordinateValid(const std::optional<QGeoCoordinate>& coordinate);
    Result<void> _setCoordinate(std::optional<QGeoCoordinate>& stored, const std::optional<QGeoCoordinate>& value,
                                void (Telemetry::*changed)(std::optional<QGeoCoordinate>));

    QPointer<Vehicle> _vehicle;
    QSharedPointer<Gimbal> _gimbal;
    Milliseconds _timeout;
    std::optional<QGeoCoordinate> _homePosition;
    std::optional<QGeoCoordinate> _missionLandingCoordinate;
    std::optional<QGeoCoordinate> _position;
    std::optional<double> _heading;
    std::optional<FlightMode> _flightMode;
    bool _armed = false;
    bool _flying = false;
    QSharedPointer<ActionData> _flightTask;
    QSharedPointer<ActionData> _expectedFlightTask;
    QSharedPointer<PoiData> _poi;
    QSharedPointer<OrbitData> _orbitExecutionStatus;
    QSharedPointer<FigureEightData> _figureEightExecutionStatus;
    QSharedPointer<LandApproachesData> _homeLandApproaches;
};

} // namespace guided_actions

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<guided_actions::Telemetry::FlightMode>)
