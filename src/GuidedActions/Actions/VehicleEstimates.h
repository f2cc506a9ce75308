/*
 * Declares two actions that hand the vehicle an estimate of its own state, a position and a
 * heading, with the adapters that expose them to the user interface. Each action is made through
 * createShared, which gives back either the action or an error, and sends its value through the
 * IVehicleCommands passed to _executeImpl. The adapters take a plain Action pointer, so the caller
 * has to pair an adapter with the matching action.
 */
#pragma once

#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Actions/GeoAction.h"

#include <QElapsedTimer>

namespace guided_actions {

class Slider;
class SliderUiAdapter;

// Tells a vehicle without satellite navigation where it is: on the ground a point on
// the terrain (or at a typed altitude), in the air a horizontal point sent with the
// time since it was placed.
class VehiclePosition : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<VehiclePosition>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                const QSharedPointer<VehicleData>& vehicleData);

    VehiclePosition(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData);

    Id id() const override { return Id::VehiclePosition; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;
    Result<void> setCoordinate(const QGeoCoordinate& coordinate) override;
    bool coordinate2dOnly() const { return _coordinate2dOnly; }

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    Result<Altitude> _computeCoordinateAltitude() const override;

private:
    // QElapsedTimer runs on a monotonic clock where the platform has one, so setting the system
    // time does not change the measured age. It is invalid until started, and elapsed() has no
    // meaning before that.
    QElapsedTimer _coordinateTimer;
};

class VehiclePositionUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
public:
    VehiclePositionUiAdapter(const QSharedPointer<Action>& action, std::chrono::milliseconds hold,
                             QObject* parent = nullptr);
};

// Tells the vehicle which way it points, set on a compass dial.
class VehicleHeading : public SimpleAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<VehicleHeading>> createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                               QObject* parent = nullptr);

    VehicleHeading(const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<Slider>& headingSlider,
                   QObject* parent = nullptr);

    Id id() const override { return Id::VehicleHeading; }
    QString name() const override;
    const QSharedPointer<Slider>& headingSlider() const { return _headingSlider; }

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;

private:
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<Slider> _headingSlider;
};

class VehicleHeadingUiAdapter : public ActionUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::SliderUiAdapter* headingSlider READ headingSlider CONSTANT)

public:
    VehicleHeadingUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold, QObject* parent = nullptr);

    // Ownership stays with _headingSlider. The raw pointer is good while this adapter lives, so a
    // holder must not keep it longer than the adapter.
    SliderUiAdapter* headingSlider() const { return _headingSlider.data(); }

private:
    QSharedPointer<SliderUiAdapter> _headingSlider;
};

} // namespace guided_actions
