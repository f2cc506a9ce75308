#include "ActionRecords.h"

#include "GuidedActions/GuidedActionsLogging.h"

#include <cmath>
#include <sstream>
#include <typeinfo>

namespace guided_actions {

namespace {
void writeCoordinate(std::ostream& stream, const QGeoCoordinate& c)
{
    stream << "QGeoCoordinate(" << c.latitude() << ", " << c.longitude();
    if (!std::isnan(c.altitude())) {
        stream << ", " << c.altitude();
    }
    stream << ")";
}

template <typename Record>
std::ostream& writeGeo(std::ostream& stream, const char* name, const Record& data)
{
    stream << name << "(";
    writeCoordinate(stream, data.coordinate());
    return stream << ")";
}

template <typename Record>
QDebug writeGeo(QDebug stream, const char* name, const Record& data)
{
    QDebugStateSaver saver(stream);
    stream.nospace() << name << "(" << data.coordinate() << ")";
    return stream;
}
} // namespace

GoToData::GoToData(const QGeoCoordinate& coordinate) : GeoActionData(coordinate, Action::Id::GoTo) {}
GoToData::GoToData(const QGeoCoordinate& coordinate, const Altitude& altitude)
    : GeoActionData(coordinate, Action::Id::GoTo, std::optional<Altitude>(altitude))
{
}
GoToData::GoToData(const QGeoCoordinate& coordinate, bool coordinate2dOnly)
    : GeoActionData(coordinate, Action::Id::GoTo, coordinate2dOnly)
{
}

PoiData::PoiData(const QGeoCoordinate& coordinate) : GeoActionData(coordinate, Action::Id::Poi) {}
PoiData::PoiData(const QGeoCoordinate& coordinate, const Altitude& altitude)
    : GeoActionData(coordinate, Action::Id::Poi, std::optional<Altitude>(altitude))
{
}

HomePositionData::HomePositionData(const QGeoCoordinate& coordinate)
    : GeoActionData(coordinate, Action::Id::HomePosition)
{
}
HomePositionData::HomePositionData(const QGeoCoordinate& coordinate, const Altitude& altitude)
    : GeoActionData(coordinate, Action::Id::HomePosition, std::optional<Altitude>(altitude))
{
}

ChangeAltitudeData::ChangeAltitudeData(const QGeoCoordinate& coordinate)
    : GeoActionData(coordinate, Action::Id::ChangeAltitude, std::optional<Altitude>())
{
}
ChangeAltitudeData::ChangeAltitudeData(const QGeoCoordinate& coordinate, const std::optional<Altitude>& altitude)
    : GeoActionData(coordinate, Action::Id::ChangeAltitude, altitude)
{
}

OrbitData::OrbitData(const QGeoCoordinate& centre, float radius, Direction direction)
    : GeoActionData(centre, Action::Id::Orbit), _radius(radius), _direction(direction)
{
}
OrbitData::OrbitData(const QGeoCoordinate& centre, float radius, Direction direction, const Altitude& altitude)
    : GeoActionData(centre, Action::Id::Orbit, std::optional<Altitude>(altitude)), _radius(radius),
      _direction(direction)
{
}
OrbitData::OrbitData(const QGeoCoordinate& centre, float radius, Direction direction, Action::Id id)
    : GeoActionData(centre, id), _radius(radius), _direction(direction)
{
}
OrbitData::OrbitData(const QGeoCoordinate& centre, float radius, Direction direction, bool twoDimensional)
    : GeoActionData(centre, Action::Id::Orbit, twoDimensional), _radius(radius), _direction(direction)
{
}

bool OrbitData::isValid() const
{
    return GeoActionData::isValid() && !std::isnan(_radius)
           && (_direction == Direction::Clockwise || _direction == Direction::CounterClockwise);
}

bool OrbitData::_equals(const ActionData& other) const
{
    if (!GeoActionData::_equals(other) || typeid(*this) != typeid(other)) {
        return false;
    }
    const auto& orbit = static_cast<const OrbitData&>(other);
    return std::abs(_radius - orbit._radius) < 0.1f && _direction == orbit._direction;
}

VtolTakeoffData::VtolTakeoffData(const QGeoCoordinate& vehicleCoordinate, const QGeoCoordinate& loiterCoordinate,
                                 float loiterRadius, Direction direction)
    : OrbitData(loiterCoordinate, loiterRadius, direction, Action::Id::VtolTakeoff),
      _vehicleCoordinate(vehicleCoordinate)
{
}
VtolTakeoffData::VtolTakeoffData(const Altitude& transitionAltitude, const QGeoCoordinate& vehicleCoordinate,
                                 const QGeoCoordinate& loiterCoordinate, float loiterRadius, Direction direction)
    : OrbitData(loiterCoordinate, loiterRadius, direction, Action::Id::VtolTakeoff),
      _vehicleCoordinate(vehicleCoordinate), _transitionAltitude(transitionAltitude)
{
}

VtolTakeoffData::VtolTakeoffData(Action::Id id, const std::optional<Altitude>& transitionAltitude,
                                 const QGeoCoordinate& vehicleCoordinate, const QGeoCoordinate& loiterCoordinate,
                                 float loiterRadius, Direction direction)
    : OrbitData(loiterCoordinate, loiterRadius, direction, id), _vehicleCoordinate(vehicleCoordinate),
      _transitionAltitude(transitionAltitude)
{
}

bool VtolTakeoffData::isValid() const
{
    return !std::isnan(_vehicleCoordinate.latitude()) && !std::isnan(_vehicleCoordinate.longitude())
           && !std::isnan(_vehicleCoordinate.altitude()) && OrbitData::isValid();
}

bool VtolTakeoffData::_equals(const ActionData& other) const
{
    return OrbitData::_equals(other) && typeid(*this) == typeid(other);
}

std::ostream& operator<<(std::ostream& stream, OrbitData::Direction direction)
{
    switch (direction) {
    case OrbitData::Direction::None:
        return stream << "None";
    case OrbitData::Direction::Clockwise:
        return stream << "Clockwise";
    case OrbitData::Direction::CounterClockwise:
        return stream << "CounterClockwise";
    }
    return stream << "Invalid value";
}

QDebug operator<<(QDebug stream, OrbitData::Direction direction)
{
    std::ostringstream text;
    text << direction;
    QDebugStateSaver saver(stream);
    stream.noquote() << QString::fromStdString(text.str());
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const GoToData& data) { return writeGeo(stream, "GoToData", data); }
QDebug operator<<(QDebug stream, const GoToData& data) { return writeGeo(stream, "GoToData", data); }
std::ostream& operator<<(std::ostream& stream, const PoiData& data) { return writeGeo(stream, "PoiData", data); }
QDebug operator<<(QDebug stream, const PoiData& data) { return writeGeo(stream, "PoiData", data); }
std::ostream& operator<<(std::ostream& stream, const HomePositionData& data)
{
    return writeGeo(stream, "HomePositionData", data);
}
QDebug operator<<(QDebug stream, const HomePositionData& data) { return writeGeo(stream, "HomePositionData", data); }

std::ostream& operator<<(std::ostream& stream, const ChangeAltitudeData& data)
{
    stream << "ChangeAltitudeData(";
    if (data.altitude()) {
        stream << *data.altitude();
    } else {
        stream << "nullopt";
    }
    return stream << ")";
}

QDebug operator<<(QDebug stream, const ChangeAltitudeData& data)
{
    QDebugStateSaver saver(stream);
    stream.nospace() << "ChangeAltitudeData(";
    if (data.altitude()) {
        stream << *data.altitude();
    } else {
        stream << "nullopt";
    }
    stream << ")";
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const OrbitData& data)
{
    stream << "OrbitData(";
    writeCoordinate(stream, data.coordinate());
    return stream << ", radius: " << data.radius() << ", " << data.direction() << ")";
}

QDebug operator<<(QDebug stream, const OrbitData& data)
{
    stream.nospace() << "OrbitData(" << data.coordinate() << ", radius: " << data.radius() << ", "
                     << data.direction() << ")";
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const VtolTakeoffData& data)
{
    stream << "VtolTakeoffData(vehicle: ";
    writeCoordinate(stream, data.vehicleCoordinate());
    stream << ", transition altitude: ";
    if (data.transitionAltitude()) {
        stream << *data.transitionAltitude();
    } else {
        stream << "nullopt";
    }
    stream << ", loiter: ";
    writeCoordinate(stream, data.coordinate());
    return stream << ", radius: " << data.radius() << ", " << data.direction() << ")";
}

QDebug operator<<(QDebug stream, const VtolTakeoffData& data)
{
    stream.nospace() << "VtolTakeoffData(vehicle: " << data.vehicleCoordinate() << ", transition altitude: ";
    if (data.transitionAltitude()) {
        stream << *data.transitionAltitude();
    } else {
        stream << "nullopt";
    }
    stream << ", loiter: " << data.coordinate() << ", radius: " << data.radius() << ", " << data.direction() << ")";
    return stream;
}

OrbitDataUiAdapter::OrbitDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent)
    : GeoActionDataUiAdapter(data, parent), _orbitData(data.dynamicCast<OrbitData>())
{
    if (!_orbitData) {
        qCCritical(GuidedActionsLog) << "OrbitDataUiAdapter" << "failed to cast action data to OrbitData";
    }
}

float OrbitDataUiAdapter::radius() const
{
    return _orbitData ? _orbitData->radius() : qQNaN();
}

bool OrbitDataUiAdapter::clockwise() const
{
    return _orbitData ? _orbitData->direction() == OrbitData::Direction::Clockwise : true;
}

VtolTakeoffDataUiAdapter::VtolTakeoffDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent)
    : OrbitDataUiAdapter(data, parent), _vtolData(data.dynamicCast<VtolTakeoffData>())
{
    if (!_vtolData) {
        qCCritical(GuidedActionsLog) << "VtolTakeoffDataUiAdapter" << "failed to cast action data to VtolTakeoffData";
    }
}

QGeoCoordinate VtolTakeoffDataUiAdapter::vehicleCoordinate() const
{
    return _vtolData ? _vtolData->vehicleCoordinate() : QGeoCoordinate();
}

} // namespace guided_actions
