#pragma once

#include <functional>

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "AdvancedModeAccess.h"
#include "FixedWingLandingApp.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(CustomLog)

class CursorOnTargetPort;
class LTEControl;
class MapMeasurementTools;
class MultiVehicleManager;
class QJSEngine;
class QQmlEngine;
class QSettings;
class Vehicle;

// The build's QML singleton. It keeps the build's own UI preferences (zoom buttons,
// attitude widget, vehicle information font size, on-screen keyboard) in the group
// "CustomSettings" of the user's settings file, follows the active vehicle and owns
// the vehicles' LTE modem controls (a vehicle whose registry says it has LTE gets
// one on the first heartbeat of its onboard computer, and the control goes with the
// vehicle), and holds the fixed-wing landing app client of the active vehicle.
class CustomQuickInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool         showZoomControl     READ showZoomControl     WRITE setShowZoomControl     NOTIFY showZoomControlChanged)
    Q_PROPERTY(bool         debugBuild          READ debugBuild          CONSTANT)
    Q_PROPERTY(bool         testFlight          READ testFlight          WRITE setTestFlight          NOTIFY testFlightChanged)
    Q_PROPERTY(QString      pilotID             READ pilotID             WRITE setPilotID             NOTIFY pilotIDChanged)
    Q_PROPERTY(QStringList  batteries           READ batteries           NOTIFY batteriesChanged)
    Q_PROPERTY(bool         showAttitudeWidget  READ showAttitudeWidget  WRITE setShowAttitudeWidget  NOTIFY showAttitudeWidgetChanged)
    Q_PROPERTY(double       vehicleInfoFontSize READ vehicleInfoFontSize WRITE setVehicleInfoFontSize NOTIFY vehicleInfoFontSizeChanged)
    Q_PROPERTY(bool         showVirtualKeyboard READ showVirtualKeyboard WRITE setShowVirtualKeyboard NOTIFY showVirtualKeyboardChanged)
    Q_PROPERTY(QObject*     wifiControl         READ wifiControl         NOTIFY wifiControllerChanged)
    Q_PROPERTY(LTEControl*  lteControl          READ lteControl          NOTIFY lteControllerChanged)
    Q_PROPERTY(VehicleApps* vehicleApps         READ vehicleApps         CONSTANT)
    Q_PROPERTY(MapMeasurementTools* mapMeasurementTools READ mapMeasurementTools CONSTANT)
    Q_PROPERTY(QObject*     advancedModeLogin   READ advancedModeLogin   CONSTANT)
    Q_PROPERTY(QObject*     kelvraStatus        READ kelvraStatus        CONSTANT)
    Q_PROPERTY(QObject*     missionFileManager  READ missionFileManager  CONSTANT)
    Q_PROPERTY(QObject*     takBridgeRESTClient READ takBridgeRESTClient NOTIFY takBridgeRESTClientChanged)
    Q_PROPERTY(bool         showCursorOnTarget  READ showCursorOnTarget  WRITE setShowCursorOnTarget  NOTIFY showCursorOnTargetChanged)

public:
    CustomQuickInterface(QQmlEngine* engine, QObject* parent);
    ~CustomQuickInterface() override;

    // Reads the preferences from the user's settings file; main() calls it before the
    // application object exists, so the process environment can follow them.
    static void initSettings();
    static bool showVirtualKeyboardSetting() { return _showVirtualKeyboard; }

    // Follows the vehicles of the toolbox's vehicle manager, or of the one given.
    void init();
    void init(MultiVehicleManager* manager);

    bool        showZoomControl() const     { return _showZoomControl; }
    bool        debugBuild() const          { return true; }
    bool        testFlight() const          { return _testFlight; }
    QString     pilotID() const             { return _pilotID; }
    QStringList batteries() const           { return _batteries; }
    bool        showAttitudeWidget() const  { return _showAttitudeWidget; }
    double      vehicleInfoFontSize() const { return _vehicleInfoFontSize; }
    bool        showVirtualKeyboard() const { return _showVirtualKeyboard; }
    // No Wi-Fi control exists in this build.
    QObject*    wifiControl() const         { return nullptr; }
    // The active vehicle's control, or null.
    LTEControl* lteControl() const;
    bool        hasLTE() const              { return _hasLTE; }
    VehicleApps* vehicleApps()              { return &_vehicleApps; }
    // The login into the vehicle's protected advanced mode (null only while the
    // online services are not part of the program).
    QObject*    advancedModeLogin() const   { return _advancedModeLogin ? _advancedModeLogin->qmlObject() : nullptr; }
    // The process-wide cloud connection status (its bool property isInternetAvailable
    // with isInternetAvailableChanged() feeds the connectivity row); null while the
    // online services are not part of the program. The online services fill the
    // provider at start.
    QObject*    kelvraStatus() const        { return cloudStatusProvider() ? cloudStatusProvider()() : nullptr; }
    static std::function<QObject*()>& cloudStatusProvider()
    {
        static std::function<QObject*()> provider;
        return provider;
    }
    // Called with the program's interface once it is made; the online services use
    // it to hand over the signed-in pilot and the advanced-mode login.
    static std::function<void(CustomQuickInterface*)>& createdHook()
    {
        static std::function<void(CustomQuickInterface*)> hook;
        return hook;
    }
    // The plan view's mission list, made by the factory below and owned here (null
    // while no factory is set).
    QObject*    missionFileManager() const;

    // Makes the mission list of each new interface; the mission list's library sets it
    // as the program starts.
    using MissionFileManagerFactory = std::function<QObject*()>;
    static void setMissionFileManagerFactory(MissionFileManagerFactory factory);

    // The Cursor-on-Target service and the TAK bridge client, made by init from the
    // factories their library sets as the program starts (none: neither exists).
    using CursorOnTargetFactory = std::function<CursorOnTargetPort*()>;
    using TakBridgeClientFactory = std::function<QObject*()>;
    static void setCursorOnTargetFactory(CursorOnTargetFactory factory);
    static void setTakBridgeClientFactory(TakBridgeClientFactory factory);
    CursorOnTargetPort* cursorOnTarget() const { return _cursorOnTarget.get(); }
    QObject*    takBridgeRESTClient() const { return _takBridgeClient.get(); }
    bool        showCursorOnTarget() const;
    void        setShowCursorOnTarget(bool show);

    void setShowZoomControl(bool show);
    void setTestFlight(bool testFlight);
    void setPilotID(const QString& pilotID);
    void setShowAttitudeWidget(bool show);
    void setVehicleInfoFontSize(double size);
    Q_INVOKABLE void setShowVirtualKeyboard(bool set);

    // A scanned battery, at most four and each once; false when refused.
    Q_INVOKABLE bool addBatteryScan(const QString& batteryID);
    Q_INVOKABLE void resetBatteries();

    // A new set of map measuring tools, owned here with the interface's parent as its
    // QObject parent; the newest one is mapMeasurementTools, null while there is none.
    Q_INVOKABLE MapMeasurementTools* createMapMeasurementTools();
    Q_INVOKABLE MapMeasurementTools* mapMeasurementTools() const;
    // Clears and deletes every measuring tool.
    Q_INVOKABLE void clearAll();

    // The arming record sent to the vehicle: pilot, test flight, checklist and the
    // scanned batteries, one line each, in Latin-1.
    static QByteArray uiActionsLogRecord(const QString& pilotId, bool testFlight, bool checklistPassed,
                                         const QStringList& batteries);
    static constexpr int kUiActionsLogSends = 10;
    static constexpr int kUiActionsLogIntervalMs = 5000;
    // The pause between two sends of the arming record.
    int  uiActionsLogIntervalMs() const { return _uiActionsLogIntervalMs; }
    void setUiActionsLogIntervalMs(int intervalMs) { _uiActionsLogIntervalMs = intervalMs; }
    // The signed-in cloud user's id for the pilot line; none: no pilot.
    void setPilotIdSource(std::function<QString()> source) { _pilotIdSource = std::move(source); }

    // The QML types of this object: the singleton "CustomQuickInterface" 1.0 and the
    // LTE control ("Orvane" and "Orvane.Controllers").
    static void registerQmlTypes();
    static QObject* singletonFactory(QQmlEngine* engine, QJSEngine* scriptEngine);

    static const char* kSettingsGroup;
    static const char* kShowZoomControlKey;
    static const char* kShowAttitudeWidgetKey;
    static const char* kVehicleInfoFontSizeKey;
    static const char* kShowVirtualKeyboardKey;

public slots:
    void debugClearQmlCache();

signals:
    void showZoomControlChanged();
    void testFlightChanged();
    void pilotIDChanged();
    void batteriesChanged();
    void showAttitudeWidgetChanged();
    void vehicleInfoFontSizeChanged();
    void showVirtualKeyboardChanged();
    void wifiControllerChanged();
    void lteControllerChanged();
    void takBridgeRESTClientChanged();
    void showCursorOnTargetChanged();

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _mavlinkMessageReceived(const mavlink_message_t& message);
    void _mavCommandParamResult(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int action, int transactionId);
    void _resetVehicleComponents();
    void _onRegistryChangesFinished();
    // The landing app client trusts the certificate pinned for the vehicle's address.
    void _trustVehicleCertificate();
    void _armedChanged(bool armed);

private:
    // Takes and stores a preference, and signals it; nothing without the settings object.
    // Starts the ten sends of one arming; each runs on the main thread.
    void _sendUIActionsLogMessageMultipleBackground();
    void _sendUIActionsLogMessage();

    template <typename T>
    void _storePreference(T& member, const T& value, const char* key, void (CustomQuickInterface::*changed)());

    static bool       _showZoomControl;
    static bool       _showAttitudeWidget;
    static double     _vehicleInfoFontSize;
    static bool       _showVirtualKeyboard;

    bool                            _testFlight = false;
    bool                            _hasLTE = false;
    QPointer<Vehicle>               _vehicle;
    QString                         _pilotID;
    QStringList                     _batteries;
    QQmlEngine*                     _engine = nullptr;
    QMap<Vehicle*, LTEControl*>     _lteControls;
    QList<MapMeasurementTools*>     _mapMeasurementTools;
    VehicleApps                     _vehicleApps;
    QString                         _vehicleAddress;
    std::unique_ptr<AdvancedModeAccess> _advancedModeLogin;
    int                             _uiActionsLogIntervalMs = kUiActionsLogIntervalMs;
    std::function<QString()>        _pilotIdSource;
    mutable std::unique_ptr<QObject> _missionFileManager;
    std::unique_ptr<CursorOnTargetPort> _cursorOnTarget;
    std::unique_ptr<QObject>        _takBridgeClient;
};
