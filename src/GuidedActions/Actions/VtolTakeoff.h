/*
 * Declares the takeoffs that end on a loiter circle ahead of the vehicle, and the adapters that
 * show their limits to the user interface. Objects come from the createShared functions, which
 * work out the bands first and hand them to the constructor; initialize() or setCoordinate() then
 * supplies the loiter centre. FixedWingTakeoff inherits the geometry and the coordinate handling
 * and replaces the identifier, the texts, the upper slider limit and the command that is sent.
 */
#pragma once

#include "GuidedActions/Actions/Orbit.h"

namespace guided_actions {

// Takes a VTOL off vertically, transitions it at the height set on the slider and
// lets it loiter on a circle ahead of it. The loiter centre stays within a distance
// band and a heading band around the vehicle, both fixed when the action is made.
class VtolTakeoff : public Orbit
{
    Q_OBJECT

public:
    // Degrees to either side of the vehicle's heading, so the whole window spans 150 degrees.
    static constexpr double kHeadingHalfWindow = 75.0;

    static Result<QSharedPointer<VtolTakeoff>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                            const QSharedPointer<VehicleData>& vehicleData,
                                                            const QSharedPointer<AltitudeSlider>& altitudeSlider);

    VtolTakeoff(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
                const QSharedPointer<AltitudeSlider>& altitudeSlider, const ConstrainedValue<float>& loiterRadius,
                const ConstrainedValue<double>& loiterDistance, const ConstrainedValue<double>& loiterHeading);

    Id id() const override { return Id::VtolTakeoff; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;
    // A point is taken only within 75 degrees of where the vehicle points.
    Result<void> setCoordinate(const QGeoCoordinate& coordinate) override;

    std::optional<QGeoCoordinate> vehicleCoordinate() const;
    const ConstrainedValue<double>& loiterHeading() const { return _loiterHeading; }
    const ConstrainedValue<double>& loiterDistance() const { return _loiterDistance; }

signals:
    void vehicleCoordinateChanged(std::optional<QGeoCoordinate> coord);

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    QString _getSliderText() const override;
    Result<float> _getSliderMinValue() const override;
    Result<float> _getSliderMaxValue() const override;
    Result<Altitude> _getSliderResetAltitude() const override;
    // The slider works in this frame although the constructor hands Orbit the Rtv frame, so values
    // must be converted between the two and not copied.
    Altitude::Frame _getSliderAltitudeFrame() const override { return Altitude::Frame::Hgt; }
    // The distance band reaches the base class through these two overrides; setCoordinate in this
    // class tests the direction and leaves the distance to the base.
    Result<double> _getMinDistance() const override { return _loiterDistance.minimum; }
    Result<double> _getMaxDistance() const override { return _loiterDistance.maximum; }
    // The record of this takeoff, with the identifier it carries.
    QSharedPointer<ActionData> _takeoffData(Action::Id id) const;

    // These helpers are static because the factories call them before an object exists: bad
    // vehicle data then ends in an error and no action is built.
    static Result<ConstrainedValue<float>> _takeoffRadius(const QSharedPointer<VehicleData>& vehicleData);
    static Result<ConstrainedValue<double>> _distanceBand(float radius);
    static Result<ConstrainedValue<double>> _headingBand(const QSharedPointer<VehicleData>& vehicleData,
                                                        double halfWindow);

private slots:
    void _onVehicleCoordinateChanged(std::optional<QGeoCoordinate> coord);

private:
    // The altitude last acted on, in metres. It is empty before the first position and after a
    // position is lost, and then the next reading is taken whatever its value.
    std::optional<double> _lastVehicleAltitude;
    ConstrainedValue<double> _loiterDistance;
    // Minimum and maximum are set once in the constructor; setCoordinate moves the value between
    // them. The three are unwrapped degrees, so a band around 350 runs to 425.
    ConstrainedValue<double> _loiterHeading;
};

// A fixed-wing launch towards a loiter point ahead, at the altitude set on the slider.
class FixedWingTakeoff : public VtolTakeoff
{
    Q_OBJECT

public:
    // Hides the base constant of the same name. Constants are looked up by the class in which the
    // code stands, not by the type of the object.
    static constexpr double kHeadingHalfWindow = 90.0;

    static Result<QSharedPointer<FixedWingTakeoff>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                 const QSharedPointer<VehicleData>& vehicleData,
                                                                 const QSharedPointer<AltitudeSlider>& altitudeSlider);

    using VtolTakeoff::VtolTakeoff;

    Id id() const override { return Id::FixedWingTakeoff; }
    QString name() const override;
    QSharedPointer<ActionData> data() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    QString _getSliderText() const override;
    Result<float> _getSliderMaxValue() const override;
};

class VtolTakeoffUiAdapter : public OrbitUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate vehicleCoordinate READ vehicleCoordinate NOTIFY vehicleCoordinateChanged)
    Q_PROPERTY(double loiterHeading READ loiterHeading CONSTANT)
    Q_PROPERTY(double minLoiterDistance READ minLoiterDistance CONSTANT)
    Q_PROPERTY(double maxLoiterDistance READ maxLoiterDistance CONSTANT)
    Q_PROPERTY(double minLoiterHeading READ minLoiterHeading CONSTANT)
    Q_PROPERTY(double maxLoiterHeading READ maxLoiterHeading CONSTANT)

public:
    VtolTakeoffUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold, QObject* parent = nullptr);

    QGeoCoordinate vehicleCoordinate() const;
    double loiterHeading() const;
    // The limits behind these four getters do not change after construction, which is what lets
    // their properties be constant.
    double minLoiterDistance() const;
    double maxLoiterDistance() const;
    double minLoiterHeading() const;
    double maxLoiterHeading() const;

signals:
    void vehicleCoordinateChanged();

private:
    QSharedPointer<VtolTakeoff> _takeoff;
};

class FixedWingTakeoffUiAdapter : public VtolTakeoffUiAdapter
{
    Q_OBJECT
public:
    using VtolTakeoffUiAdapter::VtolTakeoffUiAdapter;
};

// The signed difference b - a of two bearings, folded into [-180, 180).
double bearingDifference(double a, double b);

} // namespace guided_actions
