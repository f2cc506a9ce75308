#pragma once

#include "OrvToolbox.h"

#include "MAVLinkLib.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QVariantList>

class ControllerBattery;
class OrvCameraControl;
class OrvCameraManager;
class FactMetaData;
class Joystick;
class LinkInterface;
class MultiVehicleManager;
class OrvApplication;
class OrvCorePlugin_p;
class OrvOptions;
class VehicleApps;
class PlanMasterController;
class QJsonObject;
class QGeoPositionInfoSource;
class QQmlApplicationEngine;
class QmlObjectListModel;
class QObject;
class QQuickItem;
class Vehicle;
class VideoManager;
class VideoReceiver;

/// The one object through which a build shapes the user interface: page lists,
/// options, palette overrides, the QML engine and root window, and the shared UI
/// state (advanced mode and the main view of the fly view).
class OrvCorePlugin : public OrvTool
{
    Q_OBJECT
    Q_PROPERTY(QVariantList settingsPages        READ settingsPages        NOTIFY settingsPagesChanged)
    Q_PROPERTY(QVariantList analyzePages         READ analyzePages         NOTIFY showAdvancedUIChanged)
    Q_PROPERTY(QVariantList instrumentPages      READ instrumentPages      NOTIFY instrumentPagesChanged)
    Q_PROPERTY(int          defaultSettings      READ defaultSettings      CONSTANT)
    Q_PROPERTY(OrvOptions*  options              READ options              CONSTANT)
    Q_PROPERTY(bool         showTouchAreas       READ showTouchAreas       WRITE setShowTouchAreas NOTIFY showTouchAreasChanged)
    Q_PROPERTY(bool         advancedViewAllowed  READ advancedViewAllowed  NOTIFY advancedViewAllowedChanged)
    Q_PROPERTY(bool         showAdvancedUI       READ showAdvancedUI       WRITE setShowAdvancedUI NOTIFY showAdvancedUIChanged)
    Q_PROPERTY(QString      showAdvancedUIMessage READ showAdvancedUIMessage CONSTANT)
    Q_PROPERTY(QString      brandImageIndoor     READ brandImageIndoor     CONSTANT)
    Q_PROPERTY(QString      brandImageOutdoor    READ brandImageOutdoor    CONSTANT)
    Q_PROPERTY(QmlObjectListModel* customMapItems READ customMapItems      CONSTANT)
    Q_PROPERTY(QVariantList toolBarIndicators    READ toolBarIndicators    NOTIFY toolBarIndicatorsChanged)
    Q_PROPERTY(ControllerBattery* controllerBattery READ controllerBattery CONSTANT)
    /// The station's link service chooser; null once it gave up on the service.
    Q_PROPERTY(QObject*     simpleLinkChooser    READ simpleLinkChooser    CONSTANT)
    Q_PROPERTY(bool         mainIsMap            READ mainIsMap            WRITE setMainIsMap NOTIFY mainIsMapChanged)

public:
    OrvCorePlugin(OrvApplication* app, OrvToolbox* toolbox);
    ~OrvCorePlugin() override;

    enum FirstRunPromptID {
        UnitsFirstRunPromptId = 0,
        OfflineVehicleFirstRunPromptId = 1,
        UITourFirstRunPromptId = 3,
    };
    Q_ENUM(FirstRunPromptID)

    static const char* _kSettingsGroupName;
    static const char* _kShowAdvancedUI;
    static const char* _kAdvancedViewAllowed;
    static const char* _kHasTarvexonTopBar;
    static const char* _mainViewSettingsGroupName;
    static const char* _mainViewMainIsMapKey;

    void setToolbox(OrvToolbox* toolbox) override;

    virtual QVariantList& settingsPages();
    virtual QVariantList& analyzePages();
    virtual QVariantList& instrumentPages();
    virtual int defaultSettings() { return 0; }
    virtual OrvOptions* options();
    virtual bool overrideSettingsGroupVisibility(QString name);
    virtual bool adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData);
    virtual QString brandImageIndoor() const { return QString(); }
    virtual QString brandImageOutdoor() const { return QString(); }
    virtual QString showAdvancedUIMessage() const;
    virtual QGeoPositionInfoSource* createPositionSource(QObject* /*parent*/) { return nullptr; }
    virtual void paletteOverride(QString colorName, QColor (&colorInfo)[2][2]);
    /// Writes the default layout of the value page or the tool bar value grid.
    virtual void factValueGridCreateDefaultSettings(const QString& defaultSettingsGroup);
    virtual QQmlApplicationEngine* createQmlApplicationEngine(QObject* parent);
    virtual void createRootWindow(QQmlApplicationEngine* qmlEngine);
    virtual QString stableVersionCheckFileUrl() const { return QString(); }
    virtual QString stableDownloadLocation() const { return QStringLiteral("download.orvane.com"); }
    virtual QmlObjectListModel* customMapItems();
    /// The complex item names the plan view offers for the vehicle it plans for.
    virtual QStringList complexMissionItemNames(Vehicle* /*vehicle*/, const QStringList& complexMissionItemNames)
    {
        return complexMissionItemNames;
    }
    // The client of the vehicle's fixed-wing landing app the target landing pushes its
    // target to; null where the build has none.
    virtual VehicleApps* fixedWingLandingApp() { return nullptr; }
    // Around the save and load of a plan file: the plan object, or its mission section.
    virtual void preSaveToJson(PlanMasterController* /*planMasterController*/, QJsonObject& /*json*/) {}
    virtual void postSaveToJson(PlanMasterController* /*planMasterController*/, QJsonObject& /*json*/) {}
    virtual void preSaveToMissionJson(PlanMasterController* /*planMasterController*/, QJsonObject& /*missionJson*/) {}
    virtual void postSaveToMissionJson(PlanMasterController* /*planMasterController*/, QJsonObject& /*missionJson*/) {}
    virtual void preLoadFromJson(PlanMasterController* /*planMasterController*/, QJsonObject& /*json*/) {}
    virtual void postLoadFromJson(PlanMasterController* /*planMasterController*/, QJsonObject& /*json*/) {}
    virtual QList<int> firstRunPromptStdIds();
    virtual QList<int> firstRunPromptCustomIds() { return QList<int>(); }
    Q_INVOKABLE virtual QString firstRunPromptResource(int id);
    /// The first-run prompts not shown yet, in the order the root window shows them.
    Q_INVOKABLE QVariantList firstRunPromptsToShow();
    virtual QVariantList& toolBarIndicators();
    /// The toolbox's video manager, its receivers and its video sinks.
    virtual VideoManager* createVideoManager(OrvApplication* app, OrvToolbox* toolbox);
    virtual VideoReceiver* createVideoReceiver(QObject* parent);
    virtual void* createVideoSink(QObject* parent, QQuickItem* widget);
    virtual void releaseVideoSink(void* sink);
    /// Every message a vehicle received, after the vehicle's own filters; false makes the
    /// vehicle drop it.
    virtual bool mavlinkMessage(Vehicle* vehicle, LinkInterface* link, mavlink_message_t message);
    /// Starts joystick support; false when it cannot run.
    virtual bool initJoysticks();
    /// The joysticks attached now, by name; one still attached keeps its object.
    virtual QMap<QString, Joystick*> discoverJoysticks(MultiVehicleManager* multiVehicleManager);
    /// The ground controller's battery, made on the first call and kept.
    ControllerBattery* controllerBattery();
    QObject* simpleLinkChooser() const;

    bool showTouchAreas() const { return _showTouchAreas; }
    bool showAdvancedUI() const { return _showAdvancedUI; }
    bool advancedViewAllowed() const { return _advancedViewAllowed; }
    bool mainIsMap() const { return _mainIsMap; }
    void setShowTouchAreas(bool show);
    void setShowAdvancedUI(bool show);
    void setMainIsMap(bool value);

    Q_INVOKABLE void setStartInAdvancedMode(bool startInAdvancedMode);
    Q_INVOKABLE bool shouldStartInAdvancedMode();
    void setHasTarvexonTopBar(bool hasTopBar);
    bool hasTarvexonTopBar() const;
    void setMainIsMapSetting();

signals:
    void settingsPagesChanged();
    void instrumentPagesChanged();
    void showTouchAreasChanged(bool showTouchAreas);
    void advancedViewAllowedChanged();
    void showAdvancedUIChanged(bool showAdvancedUI);
    void toolBarIndicatorsChanged();
    void mainIsMapChanged(bool value);

public slots:
    // The instrument pages follow the current camera of the active vehicle: "Video
    // Stream" is listed while that camera does not stream by itself.
    void _activeVehicleChanged(Vehicle* vehicle);
    void _dynamicCamerasChanged();
    void _currentCameraChanged();
    void _autoStreamChanged();
    // Advanced mode is allowed as the active vehicle's registry says.
    void _updateAdvancedViewAllowed();

private slots:
    void _onCurrentCameraDeleted();

protected:
    void _resetInstrumentPages();

    bool _showTouchAreas = false;
    bool _showAdvancedUI = false;
    bool _advancedViewAllowed = true;
    bool _mainIsMap = true;
    QVariantList _toolBarIndicatorList;
    QSettings _settings;

private:
    void _unwatchCamera();
    void _unwatchCameraManager();

    // Watched objects; each may go away on its own (a vehicle lost, a camera removed).
    QPointer<Vehicle> _activeVehicle;
    QPointer<OrvCameraManager> _cameraManager;
    QPointer<OrvCameraControl> _currentCamera;
    ControllerBattery* _controllerBattery = nullptr;
    OrvCorePlugin_p* _p = nullptr;
    // Deletes itself when the link service never answers.
    QPointer<QObject> _simpleLinkChooser;
};
