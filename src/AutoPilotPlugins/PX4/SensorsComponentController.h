/*
 * Connects a QML calibration page with the code that calibrates the sensors of a vehicle. The page
 * assigns its own items to the QQuickItem properties and starts work through the invokable
 * methods; state comes back as bool properties whose notify signals refresh the bindings. Six
 * orientations have four flags apiece, built by one macro for the properties and one for the
 * fields, so a new orientation goes into both lists and into the Side enum.
 */
#pragma once

#include <QQuickItem>

#include "FactPanelController.h"

// Declares the category without defining it; the definition belongs in one source file.
ORV_DECLARE_LOGGING_CATEGORY(SensorsComponentControllerLog)

// Runs the sensor calibrations of a PX4 vehicle for the sensors page: one command
// starts a calibration, the vehicle's "[cal] " status texts then drive the progress
// bar, the log, the orientation sides and the end of the calibration.
class SensorsComponentController : public FactPanelController
{
    Q_OBJECT

#define SIDE_PROPERTIES(Side) \
    Q_PROPERTY(bool orientationCal##Side##SideDone       MEMBER _orientationCal##Side##SideDone       NOTIFY orientationCalSidesDoneChanged) \
    Q_PROPERTY(bool orientationCal##Side##SideVisible    MEMBER _orientationCal##Side##SideVisible    NOTIFY orientationCalSidesVisibleChanged) \
    Q_PROPERTY(bool orientationCal##Side##SideInProgress MEMBER _orientationCal##Side##SideInProgress NOTIFY orientationCalSidesInProgressChanged) \
    Q_PROPERTY(bool orientationCal##Side##SideRotate     MEMBER _orientationCal##Side##SideRotate     NOTIFY orientationCalSidesRotateChanged)

    Q_PROPERTY(QQuickItem* statusLog                    MEMBER _statusLog)
    Q_PROPERTY(QQuickItem* progressBar                  MEMBER _progressBar)
    Q_PROPERTY(QQuickItem* compassButton                MEMBER _compassButton)
    Q_PROPERTY(QQuickItem* gyroButton                   MEMBER _gyroButton)
    Q_PROPERTY(QQuickItem* accelButton                  MEMBER _accelButton)
    Q_PROPERTY(QQuickItem* airspeedButton               MEMBER _airspeedButton)
    Q_PROPERTY(QQuickItem* levelButton                  MEMBER _levelButton)
    Q_PROPERTY(QQuickItem* cancelButton                 MEMBER _cancelButton)
    Q_PROPERTY(QQuickItem* setOrientationsButton        MEMBER _setOrientationsButton)
    Q_PROPERTY(QQuickItem* orientationCalAreaHelpText   MEMBER _orientationCalAreaHelpText)
    Q_PROPERTY(bool showOrientationCalArea MEMBER _showOrientationCalArea NOTIFY showOrientationCalAreaChanged)
    SIDE_PROPERTIES(Down)
    SIDE_PROPERTIES(UpsideDown)
    SIDE_PROPERTIES(Left)
    SIDE_PROPERTIES(Right)
    SIDE_PROPERTIES(NoseDown)
    SIDE_PROPERTIES(TailDown)
    Q_PROPERTY(bool waitingForCancel MEMBER _waitingForCancel NOTIFY waitingForCancelChanged)
#undef SIDE_PROPERTIES

public:
    SensorsComponentController();
    ~SensorsComponentController() override;

    Q_INVOKABLE void calibrateCompass();
    Q_INVOKABLE void calibrateGyro();
    Q_INVOKABLE void calibrateAccel();
    Q_INVOKABLE void calibrateLevel();
    Q_INVOKABLE void calibrateAirspeed();
    Q_INVOKABLE void cancelCalibration();
    // A method and not a property, so a QML binding that calls it is not evaluated again when the
    // link changes.
    Q_INVOKABLE bool usingUDPLink();
    Q_INVOKABLE void resetFactoryParameters();
    Q_INVOKABLE void sendLargeVehicleCalMessage(double yawDegrees, double latitude, double longitude);
    Q_INVOKABLE void setSensorCalibrationActive(bool bActive);

signals:
    void showGyroCalAreaChanged();
    void showOrientationCalAreaChanged();
    // Shared by the six done flags: a single emit makes QML read all six again, so code that
    // changes several of them can emit once, after the last change. The visible, in-progress and
    // rotate flags are grouped the same way.
    void orientationCalSidesDoneChanged();
    void orientationCalSidesVisibleChanged();
    void orientationCalSidesInProgressChanged();
    void orientationCalSidesRotateChanged();
    void resetStatusTextArea();
    void waitingForCancelChanged();
    void magCalComplete();
    void sensorCalibrationActive(bool bActive);

private slots:
    void _handleUASTextMessage(int uasId, int compId, int severity, QString text);
    void _handleParametersReset(bool success);
    void _handleFixedMagCalYaw(bool success);

private:
    // The outcome is passed to _stopCalibration(), so the three endings go through one routine.
    enum StopCalibrationCode { StopCalibrationSuccess, StopCalibrationFailed, StopCalibrationCancelled };
    // SideCount has to stay last: counting from Down = 0 it equals 6, the number of real sides.
    enum Side { Down = 0, UpsideDown, Left, Right, NoseDown, TailDown, SideCount };

    void _startLogCalibration();
    void _startVisualCalibration();
    void _resetInternalState();
    void _stopCalibration(StopCalibrationCode code);
    void _refreshParams();
    void _appendStatusLog(const QString& text);
    void _setProgress(double value);
    void _setHelpText(const QString& text);
    void _setItemEnabled(QQuickItem* item, bool enabled);
    void _setCalibrationButtonsEnabled(bool enabled);
    // Gives access by number to fields that need separate names for the properties: _side(Left, 2)
    // stands for _orientationCalLeftSideInProgress. Writing through the pointer emits nothing, so
    // the caller has to emit the signal of that flag group.
    bool* _side(Side side, int flag);      // flag: 0 done, 1 visible, 2 in progress, 3 rotate
    // The result is an int, so C++ asks for an explicit cast before it can be handed to _side().
    static int _sideOf(const QString& word);

    // The item pointers start as null and stay so until QML writes the properties, which is after
    // the constructor has run.
    QQuickItem* _statusLog = nullptr;
    QQuickItem* _progressBar = nullptr;
    QQuickItem* _compassButton = nullptr;
    QQuickItem* _gyroButton = nullptr;
    QQuickItem* _accelButton = nullptr;
    QQuickItem* _airspeedButton = nullptr;
    QQuickItem* _levelButton = nullptr;
    QQuickItem* _cancelButton = nullptr;
    QQuickItem* _setOrientationsButton = nullptr;
    QQuickItem* _orientationCalAreaHelpText = nullptr;

    bool _showOrientationCalArea = false;
// The pasted names must match those in SIDE_PROPERTIES letter for letter, as MEMBER refers to the
// field by name: NoseDown gives _orientationCalNoseDownSideDone.
#define SIDE_FIELDS(Side) \
    bool _orientationCal##Side##SideDone = false; \
    bool _orientationCal##Side##SideVisible = false; \
    bool _orientationCal##Side##SideInProgress = false; \
    bool _orientationCal##Side##SideRotate = false;
    SIDE_FIELDS(Down)
    SIDE_FIELDS(UpsideDown)
    SIDE_FIELDS(Left)
    SIDE_FIELDS(Right)
    SIDE_FIELDS(NoseDown)
    SIDE_FIELDS(TailDown)
#undef SIDE_FIELDS
    bool _waitingForCancel = false;

    // These flags have no property, so QML does not see them, and changing one needs no signal.
    bool _gyroCalInProgress = false;
    bool _magCalInProgress = false;
    bool _accelCalInProgress = false;
    bool _airspeedCalInProgress = false;
    bool _levelCalInProgress = false;
    bool _unknownFirmwareVersion = false;

    // While a sensor calibration runs the vehicle's gimbal is not steered from here.
    QMetaObject::Connection _gimbalPause;
    bool                    _gimbalPaused = false;   // paused by this controller's page
};
