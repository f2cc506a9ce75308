/*
 * Models a figure eight as a data object, as an editable action that sends it to the vehicle, and
 * as two adapters for the UI. FigureEightData is the form in which a shape travels: FigureEight
 * produces it with data(), takes it in with setData(), and reads it from telemetry in
 * initialize(). The action owns the editable radius, azimuth and direction and announces changes
 * by signal. FigureEightUiAdapter edits a live action through two controls, while
 * FigureEightDataUiAdapter only reads a finished data object.
 */
#pragma once

#include "GuidedActions/Actions/GeoAction.h"

#include <QDebug>
#include <QList>

#include <ostream>

namespace guided_actions {

using GeoPath = QList<QGeoCoordinate>;

// One figure eight: centre, major radius (centre to the far edge of a lobe), the
// ratio of major to lobe radius, the azimuth of the main lobe and its sense.
class FigureEightData : public GeoActionData
{
public:
    // None stands for an unknown sense; isValid() and setDirection() both refuse it.
    enum class Direction : int { None = 0, MainArcClockwise = 1, MainArcCounterClockwise = 2 };

    // Leaves the altitude empty even if the centre has a height; the next overload is the one to
    // use when the altitude in its frame is known.
    FigureEightData(const QGeoCoordinate& centre, float majorRadius, float majorOverMinorRatio, float azimuth,
                    Direction direction);
    FigureEightData(const QGeoCoordinate& centre, float majorRadius, float majorOverMinorRatio, float azimuth,
                    Direction direction, const Altitude& altitude);
    FigureEightData(const QGeoCoordinate& centre, float majorRadius, float majorOverMinorRatio, float azimuth,
                    Direction direction, Action::Id id);
    FigureEightData(const FigureEightData& other) = default;

    bool isValid() const override;

    // Same value as majorRadius(), not the radius of a lobe, which is majorRadius() /
    // majorOverMinorRatio().
    float radius() const { return _majorRadius; }
    float majorRadius() const { return _majorRadius; }
    float majorOverMinorRatio() const { return _ratio; }
    float azimuth() const { return _azimuth; }
    Direction direction() const { return _direction; }

protected:
    // Compares with tolerances and requires the same concrete type on both sides.
    bool _equals(const ActionData& other) const override;

private:
    float _majorRadius;
    float _ratio;
    float _azimuth;
    Direction _direction;
};

std::ostream& operator<<(std::ostream& stream, FigureEightData::Direction direction);
QDebug operator<<(QDebug stream, FigureEightData::Direction direction);
std::ostream& operator<<(std::ostream& stream, const FigureEightData& data);
QDebug operator<<(QDebug stream, const FigureEightData& data);

// Flies a figure eight around a centre; a new centre turns it across the line to an
// active point of interest.
class FigureEight : public GeoAction
{
    Q_OBJECT

public:
    // With 90 degrees the first lobe lies east of the centre and the second one west.
    static constexpr float kDefaultAzimuthDeg = 90.0f;
    // Below this ratio the two lobes overlap and no figure eight exists.
    static constexpr float kMinimumRatio = 2.0f;

    // The checked way to build the action: fails when settings or vehicle data are null or when no
    // usable radius range can be derived. A null slider is accepted.
    static Result<QSharedPointer<FigureEight>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                            const QSharedPointer<VehicleData>& vehicleData,
                                                            const QSharedPointer<AltitudeSlider>& altitudeSlider);

    // Stores the radius and ratio unchecked, so the value must already lie within its limits.
    FigureEight(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
                const QSharedPointer<AltitudeSlider>& altitudeSlider, const ConstrainedValue<float>& majorRadius,
                float ratio);

    Id id() const override { return Id::FigureEight; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;
    Result<void> setData(const QSharedPointer<ActionData>& data) override;
    // Also turns the figure when a point of interest is active, so azimuth() and direction() may
    // differ after the call.
    Result<void> setCoordinate(const QGeoCoordinate& coordinate) override;

    float majorRadius() const { return _majorRadius.value; }
    // Returns the whole constrained value, so the reference also follows later changes of the
    // radius.
    const ConstrainedValue<float>& majorRadiusLimits() const { return _majorRadius; }
    float majorOverMinorRatio() const { return _ratio; }
    float azimuth() const { return _azimuth; }
    FigureEightData::Direction direction() const { return _direction; }
    // These three setters refuse bad input and leave the old value in place. The radius must lie
    // within majorRadiusLimits(), and the azimuth is in degrees.
    Result<void> setMajorRadius(float majorRadius);
    Result<void> setAzimuth(float azimuth);
    Result<void> setDirection(FigureEightData::Direction direction);

    // Static, because both adapters need it and one of them has no action. On success the result
    // is a closed outline of 44 points.
    static Result<GeoPath> samplePath(const QGeoCoordinate& center, float majorRadius, float majorOverMinorRatio,
                                      float azimuth);

signals:
    // Carries double although the radius is held as float; the adapter casts back before it
    // compares, so both sides are rounded alike.
    void majorRadiusChanged(double majorRadius);
    void azimuthChanged(double azimuth);
    void directionChanged(guided_actions::FigureEightData::Direction direction);

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;

private:
    Result<void> _realignUsingActivePoi(const QGeoCoordinate& centre);

    // Holds minimum <= value <= maximum. The limits are already multiplied by _ratio, so the two
    // members belong together and one must not be changed without the other.
    ConstrainedValue<float> _majorRadius;
    float _ratio;
    float _azimuth = kDefaultAzimuthDeg;
    FigureEightData::Direction _direction = FigureEightData::Direction::MainArcClockwise;
};

// Keeps radius and azimuth in step between a live action and its UI controls, and exposes the
// direction as a simple clockwise flag.
class FigureEightUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::ChockedReal* majorRadius READ majorRadius CONSTANT)
    Q_PROPERTY(guided_actions::ChockedReal* azimuth READ azimuth CONSTANT)
    Q_PROPERTY(float majorOverMinorRatio READ majorOverMinorRatio CONSTANT)
    Q_PROPERTY(bool clockwise READ clockwise WRITE setClockwise NOTIFY directionChanged)

public:
    FigureEightUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold, QObject* parent = nullptr);

    // Points to a member of this adapter. The adapter owns it, so the pointer must not be deleted
    // or used after the adapter is gone.
    ChockedReal* majorRadius() { return &_majorRadiusControl; }
    ChockedReal* azimuth() { return &_azimuthControl; }
    float majorOverMinorRatio() const;
    bool clockwise() const;
    void setClockwise(bool clockwise);
    Q_INVOKABLE QList<QGeoCoordinate> samplePath(QGeoCoordinate center, float majorRadius, float majorOverMinorRatio,
                                                 float azimuth) const;

signals:
    void directionChanged(guided_actions::FigureEightData::Direction direction);

private:
    QSharedPointer<FigureEight> _figureEight;
    ChockedReal _majorRadiusControl;
    ChockedReal _azimuthControl;
    // True only while the action's value is being forced into the matching control; changes
    // reported during that time are not sent back to the action.
    bool _forcingRadius = false;
    bool _forcingAzimuth = false;
};

// Read-only view of one data object. The properties are CONSTANT, so bindings read them without
// expecting a change signal.
class FigureEightDataUiAdapter : public GeoActionDataUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(float majorRadius READ majorRadius CONSTANT)
    Q_PROPERTY(float majorOverMinorRatio READ majorOverMinorRatio CONSTANT)
    Q_PROPERTY(float azimuth READ azimuth CONSTANT)
    Q_PROPERTY(bool clockwise READ clockwise CONSTANT)

public:
    FigureEightDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent = nullptr);

    float majorRadius() const;
    float majorOverMinorRatio() const;
    float azimuth() const;
    bool clockwise() const;
    Q_INVOKABLE QList<QGeoCoordinate> samplePath(QGeoCoordinate center, float majorRadius, float majorOverMinorRatio,
                                                 float azimuth) const;

private:
    // Null when the data passed in was of another type; the getters check for it.
    QSharedPointer<FigureEightData> _figureData;
};

} // namespace guided_actions

// Lets the enum travel in a QVariant. The macro has to stand outside the namespace, with the full
// name, after the enum is defined.
Q_DECLARE_METATYPE(guided_actions::FigureEightData::Direction)
