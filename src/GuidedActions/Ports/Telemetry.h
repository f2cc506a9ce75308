#pragma once

#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Ports/ExpectedAction.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"
#include "MAVLinkLib.h"
#include "Terrain/TerrainIntersection.h" // the optional coordinate's meta-type

#include <QGeoCoordinate>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

#include <optional>

class Vehicle;
struct SafePointLandArea;

namespace guided_actions {

class Gimbal;
class GeoActionData;
class PoiData;
class OrbitData;
class FigureEightData;
class LandApproachesData;
class GoToData;

// The state of one vehicle as the guided actions read it: home, position, heading,
// ground speed, armed state, flight mode, the return coordinate, the flight task it
// executes (expected after a command, then confirmed by the vehicle's execution
// reports), the gimbal's point of interest and the home land approaches. Each stored
// coordinate holds a latitude, a longitude and an altitude that are numbers; every
// value is announced only when it changes.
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

    // Where the return coordinate comes from.
    enum class RtlTarget : int { LandApproaches = 0, MissionLanding = 1, Home = 2 };
    Q_ENUM(RtlTarget)

    static Result<QSharedPointer<Telemetry>> createShared(Vehicle* vehicle, Milliseconds timeout);

    // The vehicle may be null: the port then holds only what its setters are given.
    Telemetry(Vehicle* vehicle, QSharedPointer<Gimbal>&& gimbal, Milliseconds timeout, QObject* parent = nullptr);
    ~Telemetry() override;

    const QSharedPointer<Gimbal>& gimbal() const { return _gimbal; }
    const std::optional<QGeoCoordinate>& homePosition() const { return _homePosition; }
    const std::optional<QGeoCoordinate>& vtolMissionLandingCoordinate() const { return _missionLandingCoordinate; }
    const std::optional<QGeoCoordinate>& position() const { return _position; }
    const std::optional<QGeoCoordinate>& rtlCoordinate() const { return _rtlCoordinate; }
    const std::optional<double>& heading() const { return _heading; }
    const std::optional<double>& groundSpeed() const { return _groundSpeed; }
    const std::optional<FlightMode>& flightMode() const { return _flightMode; }
    const std::optional<RtlTarget>& rtlTarget() const { return _rtlTarget; }
    bool armed() const { return _armed; }
    bool flying() const { return _flying; }
    Milliseconds timeout() const { return _timeout; }

    Action::Id flightTaskId() const;
    QSharedPointer<GeoActionData> flightTask() const;
    QSharedPointer<PoiData> currentPoi() const;
    const QSharedPointer<GoToData>& globalPositionTarget() const { return _globalPositionTarget; }
    const QSharedPointer<OrbitData>& orbitExecutionStatus() const { return _orbitExecutionStatus; }
    const QSharedPointer<FigureEightData>& figureEightExecutionStatus() const { return _figureEightExecutionStatus; }
    // The tracker of the home land approaches: its telemetry() is what the vehicle
    // reports, its expected() what was just sent.
    const ExpectedAction& homeLandApproaches() const { return _landApproachesTracker; }
    // The reported home land approaches (null while the vehicle reports none).
    QSharedPointer<LandApproachesData> reportedHomeLandApproaches() const;
    const ExpectedAction& flightTaskTracker() const { return _flightTaskTracker; }

    // Routes the data of an executed action to the tracker of its kind.
    Result<void> setExpectedFlightTask(const QSharedPointer<ActionData>& data);
    // The vehicle accepted the command of an executed action.
    Result<void> confirmExpectedFlightTask(const QSharedPointer<ActionData>& data);
    void clearExpectedFlightTask();
    void clearFlightTask();

signals:
    void homePositionChanged(std::optional<QGeoCoordinate> homePosition);
    void vtolMissionLandingCoordinateChanged(std::optional<QGeoCoordinate> coordinate);
    void rtlCoordinateChanged(std::optional<QGeoCoordinate> coordinate);
    void positionChanged(std::optional<QGeoCoordinate> position);
    void headingChanged(std::optional<double> heading);
    void groundSpeedChanged(std::optional<double> groundSpeed);
    void flightModeChanged(std::optional<guided_actions::Telemetry::FlightMode> flightMode);
    void globalPositionTargetChanged();
    void flightTaskChanged(guided_actions::Action::Id id);
    void poiChanged();
    void expectedFlightTaskConfirmed(QSharedPointer<guided_actions::ActionData> data);
    void armedChanged(bool armed);
    // The reported home land approaches changed or went away.
    void homeLandApproachesChanged();

protected slots:
    void _onVehicleHomePositionChanged(const QGeoCoordinate& homePosition);
    void _onVehicleMissionLandCoordinateChanged(const QGeoCoordinate& coordinate);
    void _updateRtlCoordinate();
    void _onVehicleCoordinateChanged(const QGeoCoordinate& coordinate);
    void _onVehicleHeadingChanged();
    void _onVehicleGroundSpeedChanged();
    void _onVehicleFlightModeChanged(const QString& flightMode);
    void _onVehicleSystemStatusChanged();
    void _onVehicleHomeLandApproachesChanged();
    void _mavlinkMessageReceived(const mavlink_message_t& message);
    void _onPoiCoordinateChanged(const std::optional<QGeoCoordinate>& coordinate);
    void _onVehicleArmedChanged(bool armed);
    void _onVehicleFlyingChanged(bool flying);

protected:
    Result<void> _setHomePosition(const std::optional<QGeoCoordinate>& homePosition);
    Result<void> _setMissionLandingCoordinate(const std::optional<QGeoCoordinate>& coordinate);
    Result<void> _setRtlCoordinate(const std::optional<QGeoCoordinate>& coordinate);
    Result<void> _setPosition(const std::optional<QGeoCoordinate>& position);
    Result<void> _setHeading(const std::optional<double>& heading);
    Result<void> _setGroundSpeed(const std::optional<double>& groundSpeed);
    Result<void> _setFlightMode(const std::optional<FlightMode>& flightMode);
    void _setArmed(bool armed);
    void _setFlying(bool flying);
    // The flight task the vehicle executes, as its reports describe it (null: none).
    void _setFlightTask(const QSharedPointer<ActionData>& flightTask);
    void _setPoi(const QSharedPointer<PoiData>& poi);
    void _setOrbitExecutionStatus(const QSharedPointer<OrbitData>& orbit);
    void _setFigureEightExecutionStatus(const QSharedPointer<FigureEightData>& figureEight);
    void _setHomeLandApproaches(const QSharedPointer<LandApproachesData>& landApproaches);

    void _handleMessage(const mavlink_message_t& message);
    void _handlePositionTargetGlobalInt(const mavlink_message_t& message);
    void _handleOrbitExecutionStatus(const mavlink_message_t& message);
    void _handleFigureEightExecutionStatus(const mavlink_message_t& message);
    void _handlePoiCoordinate(const std::optional<QGeoCoordinate>& coordinate);
    void _handleLandApproaches(const std::optional<SafePointLandArea>& area);

private:
    static bool _coordinateValid(const std::optional<QGeoCoordinate>& coordinate);
    // The reported point as a coordinate above mean sea level, by the report's frame;
    // empty for a frame that is no global position or cannot be converted now.
    std::optional<QGeoCoordinate> _globalCoordinate(const char* handler, uint8_t frame, double latitude,
                                                    double longitude, double altitude) const;
    Result<void> _setCoordinate(std::optional<QGeoCoordinate>& stored, const std::optional<QGeoCoordinate>& value,
                                void (Telemetry::*changed)(std::optional<QGeoCoordinate>));

    // Whether the vehicle has been heard without a break for the whole timeout, so that a
    // report it did not repeat meanwhile has ended.
    bool _heardThroughout() const;

    QPointer<Vehicle> _vehicle;
    QSharedPointer<Gimbal> _gimbal;
    Milliseconds _timeout;
    // The vehicle's messages: the last, and the first after the last break (a gap longer
    // than kHearingGapMsecs, or half the timeout when that is shorter: the link lost).
    static constexpr qint64 kHearingGapMsecs = 1000;
    qint64 _hearingGapMsecs() const;
    QElapsedTimer _lastHeard;
    QElapsedTimer _heardSince;
    std::optional<QGeoCoordinate> _homePosition;
    std::optional<QGeoCoordinate> _missionLandingCoordinate;
    std::optional<QGeoCoordinate> _rtlCoordinate;
    std::optional<QGeoCoordinate> _position;
    std::optional<double> _heading;
    std::optional<double> _groundSpeed;
    std::optional<FlightMode> _flightMode;
    std::optional<RtlTarget> _rtlTarget;
    bool _armed = false;
    bool _flying = false;
    QSharedPointer<GoToData> _globalPositionTarget;
    QSharedPointer<OrbitData> _orbitExecutionStatus;
    QSharedPointer<FigureEightData> _figureEightExecutionStatus;
    ExpectedAction _flightTaskTracker;
    ExpectedAction _poiTracker;
    ExpectedAction _landApproachesTracker;
};

} // namespace guided_actions

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<guided_actions::Telemetry::FlightMode>)
