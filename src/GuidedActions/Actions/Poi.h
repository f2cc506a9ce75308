#pragma once

#include "GuidedActions/Actions/GeoAction.h"

#include <QElapsedTimer>

namespace guided_actions {

// Points the gimbal at a point on the ground, up to 10 m below or above it. It needs
// no confirmation: each time it becomes ready with a point it announces it, and the
// point is sent at once.
class Poi : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<Poi>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                    const QSharedPointer<VehicleData>& vehicleData,
                                                    const QSharedPointer<AltitudeSlider>& altitudeSlider);

    Poi(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
        const QSharedPointer<AltitudeSlider>& altitudeSlider);

    Id id() const override { return Id::Poi; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::Continuous; }
    QString name() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;

protected slots:
    void _onStateChanged();

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    Result<Altitude::Frame> _getUserAltitudeFrame() const override { return Altitude::Frame::Agl; }
    Result<float> _getSliderMinValue() const override { return -10.0f; }
    Result<float> _getSliderMaxValue() const override { return 10.0f; }
    Result<Altitude> _getSliderResetAltitude() const override;

private:
    bool _readyToExecute = false;
};

class PoiUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
public:
    using GeoActionUiAdapter::GeoActionUiAdapter;
};

// Corrects the vehicle's own position from the camera: from the ground point the
// camera really looks at, the gimbal angles, the heading and the vehicle altitude it
// works out where the vehicle must be and sends that as a position estimate.
class CfovPosition : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<CfovPosition>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                             const QSharedPointer<VehicleData>& vehicleData);

    CfovPosition(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData);

    Id id() const override { return Id::CfovPosition; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;
    Result<void> setCoordinate(const QGeoCoordinate& coordinate) override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    Result<Altitude::Frame> _getUserAltitudeFrame() const override { return Altitude::Frame::Agl; }
    Result<Altitude> _computeCoordinateAltitude() const override;

private:
    QElapsedTimer _clock;
};

class CfovPositionUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
public:
    using GeoActionUiAdapter::GeoActionUiAdapter;
};

} // namespace guided_actions
