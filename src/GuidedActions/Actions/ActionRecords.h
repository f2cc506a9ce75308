#pragma once

#include "GuidedActions/Actions/GeoAction.h"

#include <QDebug>
#include <QGeoCoordinate>
#include <QMetaType>

#include <optional>
#include <ostream>

namespace guided_actions {

// The record of a go-to: the target point, in three dimensions or horizontal only.
class GoToData : public GeoActionData
{
public:
    explicit GoToData(const QGeoCoordinate& coordinate);
    GoToData(const QGeoCoordinate& coordinate, const Altitude& altitude);
    GoToData(const QGeoCoordinate& coordinate, bool coordinate2dOnly);
    GoToData(const GoToData& other) = default;
};

// The record of a point of interest the gimbal looks at.
class PoiData : public GeoActionData
{
public:
    explicit PoiData(const QGeoCoordinate& coordinate);
    PoiData(const QGeoCoordinate& coordinate, const Altitude& altitude);
    PoiData(const PoiData& other) = default;
};

// The record of a new home position.
class HomePositionData : public GeoActionData
{
public:
    explicit HomePositionData(const QGeoCoordinate& coordinate);
    HomePositionData(const QGeoCoordinate& coordinate, const Altitude& altitude);
    HomePositionData(const HomePositionData& other) = default;
};

// The record of an altitude change over a horizontal position.
class ChangeAltitudeData : public GeoActionData
{
public:
    explicit ChangeAltitudeData(const QGeoCoordinate& coordinate);
    ChangeAltitudeData(const QGeoCoordinate& coordinate, const std::optional<Altitude>& altitude);
    ChangeAltitudeData(const ChangeAltitudeData& other) = default;
};

// An orbit: centre (the record's coordinate), radius and turning direction.
class OrbitData : public GeoActionData
{
public:
    enum class Direction : int { None = 0, Clockwise = 1, CounterClockwise = 2 };

    OrbitData(const QGeoCoordinate& centre, float radius, Direction direction);
    OrbitData(const QGeoCoordinate& centre, float radius, Direction direction, const Altitude& altitude);
    OrbitData(const QGeoCoordinate& centre, float radius, Direction direction, Action::Id id);
    OrbitData(const QGeoCoordinate& centre, float radius, Direction direction, bool twoDimensional);
    OrbitData(const OrbitData& other) = default;

    bool isValid() const override;

    float radius() const { return _radius; }
    Direction direction() const { return _direction; }

protected:
    bool _equals(const ActionData& other) const override;

private:
    float _radius;
    Direction _direction;
};

// A VTOL takeoff: the loiter orbit, the position it starts from and the altitude of
// the transition to forward flight.
class VtolTakeoffData : public OrbitData
{
public:
    VtolTakeoffData(const QGeoCoordinate& vehicleCoordinate, const QGeoCoordinate& loiterCoordinate, float loiterRadius,
                    Direction direction);
    VtolTakeoffData(const Altitude& transitionAltitude, const QGeoCoordinate& vehicleCoordinate,
                    const QGeoCoordinate& loiterCoordinate, float loiterRadius, Direction direction);
    // The same record for another takeoff action (the fixed-wing takeoff).
    VtolTakeoffData(Action::Id id, const std::optional<Altitude>& transitionAltitude,
                    const QGeoCoordinate& vehicleCoordinate, const QGeoCoordinate& loiterCoordinate,
                    float loiterRadius, Direction direction);
    VtolTakeoffData(const VtolTakeoffData& other) = default;

    bool isValid() const override;

    const QGeoCoordinate& vehicleCoordinate() const { return _vehicleCoordinate; }
    const std::optional<Altitude>& transitionAltitude() const { return _transitionAltitude; }

protected:
    bool _equals(const ActionData& other) const override;

private:
    QGeoCoordinate _vehicleCoordinate;
    std::optional<Altitude> _transitionAltitude;
};

std::ostream& operator<<(std::ostream& stream, OrbitData::Direction direction);
QDebug operator<<(QDebug stream, OrbitData::Direction direction);
std::ostream& operator<<(std::ostream& stream, const GoToData& data);
QDebug operator<<(QDebug stream, const GoToData& data);
std::ostream& operator<<(std::ostream& stream, const PoiData& data);
QDebug operator<<(QDebug stream, const PoiData& data);
std::ostream& operator<<(std::ostream& stream, const HomePositionData& data);
QDebug operator<<(QDebug stream, const HomePositionData& data);
std::ostream& operator<<(std::ostream& stream, const ChangeAltitudeData& data);
QDebug operator<<(QDebug stream, const ChangeAltitudeData& data);
std::ostream& operator<<(std::ostream& stream, const OrbitData& data);
QDebug operator<<(QDebug stream, const OrbitData& data);
std::ostream& operator<<(std::ostream& stream, const VtolTakeoffData& data);
QDebug operator<<(QDebug stream, const VtolTakeoffData& data);

class GoToDataUiAdapter : public GeoActionDataUiAdapter
{
    Q_OBJECT
public:
    using GeoActionDataUiAdapter::GeoActionDataUiAdapter;
};

class PoiDataUiAdapter : public GeoActionDataUiAdapter
{
    Q_OBJECT
public:
    using GeoActionDataUiAdapter::GeoActionDataUiAdapter;
};

class HomePositionDataUiAdapter : public GeoActionDataUiAdapter
{
    Q_OBJECT
public:
    using GeoActionDataUiAdapter::GeoActionDataUiAdapter;
};

class OrbitDataUiAdapter : public GeoActionDataUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius CONSTANT)
    Q_PROPERTY(bool clockwise READ clockwise CONSTANT)

public:
    OrbitDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent = nullptr);

    float radius() const;
    bool clockwise() const;

protected:
    QSharedPointer<OrbitData> _orbitData;
};

class VtolTakeoffDataUiAdapter : public OrbitDataUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate vehicleCoordinate READ vehicleCoordinate CONSTANT)

public:
    VtolTakeoffDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent = nullptr);

    QGeoCoordinate vehicleCoordinate() const;

private:
    QSharedPointer<VtolTakeoffData> _vtolData;
};

} // namespace guided_actions

Q_DECLARE_METATYPE(guided_actions::OrbitData::Direction)
