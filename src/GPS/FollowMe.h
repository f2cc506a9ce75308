#pragma once

#include <QPointer>
#include <QTimer>

#include "GCSMotionReport.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"

ORV_DECLARE_LOGGING_CATEGORY(FollowMeLog)

class Fact;
class OrvPositionManager;
class Vehicle;
class QGeoPositionInfo;

// Streams the station's own position to vehicles (FOLLOW_TARGET) so that a
// vehicle in its follow flight mode can follow the operator. The application
// setting "followTarget" chooses: never, always, or while a vehicle flies in
// its follow flight mode.
class FollowMe : public OrvTool
{
    Q_OBJECT

public:
    using GCSMotionReport = ::GCSMotionReport;

    enum Mode : uint32_t { ModeNever = 0, ModeAlways = 1, ModeFollowFlightMode = 2 };

    FollowMe(OrvApplication* app, OrvToolbox* toolbox);
    ~FollowMe() override;

    void setToolbox(OrvToolbox* toolbox) override;
    // The wiring of setToolbox: the mode setting, the vehicles and the position
    // they are sent.
    void setServices(Fact* followTarget, MultiVehicleManager* vehicles, OrvPositionManager* positions);

    // The report and its estimation capabilities (1, 17 or 19) for a position.
    static GCSMotionReport motionReport(const QGeoPositionInfo& info, uint8_t* estimationCapabilities);

    bool reporting() const { return _gcsMotionReportTimer.isActive(); }
    int reportInterval() const { return _gcsMotionReportTimer.interval(); }

private slots:
    void _sendGCSMotionReport();
    void _settingsChanged();
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _enableIfVehicleInFollow();

private:
    void _enableFollowSend();
    void _disableFollowSend();
    void _followVehicleModes(bool follow);
    bool _isFollowFlightMode(Vehicle* vehicle, const QString& flightMode) const;
    QList<Vehicle*> _vehiclesInFollow() const;
    void _tellNoPosition();
    static double _degreesToRadian(double deg);

    QTimer _gcsMotionReportTimer;
    uint32_t _currentMode = ModeNever;
    // The operator has been told that a following vehicle gets no position.
    bool _noPositionTold = false;
    QPointer<Fact> _followTarget;
    QPointer<MultiVehicleManager> _vehicles;
    QPointer<OrvPositionManager> _positions;
};
