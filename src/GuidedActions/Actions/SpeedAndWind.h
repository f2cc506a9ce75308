#pragma once

#include "GuidedActions/Actions/Action.h"

#include <QSharedPointer>

namespace guided_actions {

class Slider;
class SliderUiAdapter;
class VehicleData;

// Asks the vehicle to fly at the speed set on its slider: ground speed for
// multi-rotors and boats, airspeed for the others (the command port chooses).
class ChangeSpeed : public SimpleAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<ChangeSpeed>> createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                            QObject* parent = nullptr);

    ChangeSpeed(const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<Slider>& slider,
                QObject* parent = nullptr);

    Id id() const override { return Id::ChangeSpeed; }
    QString name() const override;
    const QSharedPointer<Slider>& speedSlider() const { return _slider; }
    QString _getSliderText() const;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;

private:
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<Slider> _slider;
};

// Tells the vehicle the wind speed and direction the operator estimates.
class ChangeWind : public SimpleAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<ChangeWind>> createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                           QObject* parent = nullptr);

    ChangeWind(const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<Slider>& windSpeedSlider,
               const QSharedPointer<Slider>& windDirectionSlider, QObject* parent = nullptr);

    Id id() const override { return Id::ChangeWind; }
    QString name() const override;
    const QSharedPointer<Slider>& windSpeedSlider() const { return _speedSlider; }
    const QSharedPointer<Slider>& windDirectionSlider() const { return _directionSlider; }
    QString _getSliderText() const;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;

private:
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<Slider> _speedSlider;
    QSharedPointer<Slider> _directionSlider;
};

class ChangeSpeedUiAdapter : public ActionUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::SliderUiAdapter* speedSlider READ speedSlider CONSTANT)

public:
    ChangeSpeedUiAdapter(const QSharedPointer<Action>& action, Milliseconds interval, QObject* parent = nullptr);

    SliderUiAdapter* speedSlider() const { return _speedSlider.data(); }

private:
    QSharedPointer<SliderUiAdapter> _speedSlider;
};

class ChangeWindUiAdapter : public ActionUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::SliderUiAdapter* windSlider READ windSlider CONSTANT)
    Q_PROPERTY(guided_actions::SliderUiAdapter* windDirectionSlider READ windDirectionSlider CONSTANT)

public:
    ChangeWindUiAdapter(const QSharedPointer<Action>& action, Milliseconds interval, QObject* parent = nullptr);

    SliderUiAdapter* windSlider() const { return _windSlider.data(); }
    SliderUiAdapter* windDirectionSlider() const { return _windDirectionSlider.data(); }

private:
    QSharedPointer<SliderUiAdapter> _windSlider;
    QSharedPointer<SliderUiAdapter> _windDirectionSlider;
};

// The wind the vehicle reports turned into the sliders' start values: the direction
// opposite the reported one within [0, 360], the speed not below 0, and the speed
// slider's maximum.
struct WindStart
{
    float direction;
    float speed;
    float maximum;
};
WindStart windStart(double reportedDirection, double reportedSpeed);

} // namespace guided_actions
