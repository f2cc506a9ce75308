#pragma once

#include "GuidedActions/ActionsController.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>

#include <optional>

namespace guided_actions {

class AppSettingsData;
class FigureEightData;
class Gimbal;
class Telemetry;
class VehicleData;

// Keeps a flown figure eight turned towards the gimbal's point of interest: when the
// point moves the figure more than 10 degrees out of line, a realigned figure is set up
// in a private actions controller and sent once it is ready and clear of the terrain.
class RealignFigureEightController : public QObject
{
    Q_OBJECT

public:
    static Result<QSharedPointer<RealignFigureEightController>> createShared(
        const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<AppSettingsData>& appSettings);

    RealignFigureEightController(const QSharedPointer<VehicleData>& vehicleData,
                                 const QSharedPointer<AppSettingsData>& appSettings);

    const QSharedPointer<ActionsController>& privateActionsController() const { return _privateActionsController; }
    const std::optional<float>& realignAzimuth() const { return _realignAzimuth; }

protected:
    virtual Result<QSharedPointer<ActionsController>> _createActionsController();
    Result<void> _initializeAction();
    void _disable();

protected slots:
    void _onCurrentFlightTaskChanged(guided_actions::Action::Id id);
    void _onPoiCoordinateChanged();
    void _onFlightModeChanged();
    void _onOnlineChanged();
    void _onActionStateChanged();

private:
    void _disconnectAction();

    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<Telemetry> _telemetry;
    QSharedPointer<Gimbal> _gimbal;
    QSharedPointer<AppSettingsData> _appSettings;
    QSharedPointer<FigureEightData> _figureEightData;
    QSharedPointer<ActionsController> _privateActionsController;
    std::optional<float> _realignAzimuth;
    bool _realignInitialized = false;
    QList<QMetaObject::Connection> _watchConnections;
};

} // namespace guided_actions
