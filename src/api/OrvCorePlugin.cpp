/*
 * Supplies the application's default pages, options, prompts, video objects and QML engine, and
 * keeps the advanced-mode and main-view state. setToolbox() hooks it to the vehicle manager; from
 * there a change of active vehicle leads to its camera manager, then to the current camera, whose
 * autoStream decides whether the video page is listed. The vehicle's registry decides whether
 * advanced mode is permitted, and that permission in turn gates setShowAdvancedUI() and the
 * analyze pages. Page lists are built on request and kept in the private data object together with
 * the descriptors they point to.
 */
#include "OrvCorePlugin.h"

#include <exception>
#include "JoystickManager.h"
#include "JoystickSDL.h"

#include "SimpleLinkChooser/SimpleLinkChooser.h"
#include "MultiVehicleManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"
#include "VideoManager.h"
#include "VideoReceiver.h"
#include "ControllerBattery.h"

#include "AppMessages.h"
#include "AppSettings.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "FactValueGrid.h"
#include "InstrumentValueData.h"
#include "OrvApplication.h"
#include "OrvPalette.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "OrvLoggingCategory.h"
#include "OrvOptions.h"
#include "QmlComponentInfo.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include <memory>

const char* OrvCorePlugin::_kSettingsGroupName = "CorePlugin";
// Holds the mode to start in, written by setStartInAdvancedMode(); switching the mode while
// running does not touch it.
const char* OrvCorePlugin::_kShowAdvancedUI = "ShowAdvancedUI";
const char* OrvCorePlugin::_kAdvancedViewAllowed = "AdvancedViewAllowed";
const char* OrvCorePlugin::_kHasTarvexonTopBar = "HasTarvexonTopBar";
const char* OrvCorePlugin::_mainViewSettingsGroupName = "MainIsMap";
const char* OrvCorePlugin::_mainViewMainIsMapKey = "MainFlyWindowIsMap";

namespace {
// Looked up afresh on each call, so the callbacks below hold no plugin pointer of their own; null
// while the application or its toolbox is missing.
OrvCorePlugin* programCorePlugin()
{
    OrvApplication* app = orvApp();
    return app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;
}
} // namespace

// Owns the page descriptors. The variant lists carry the same pointers without owning them, so a
// descriptor list and its variant list have to be emptied together, or QML would be handed deleted
// objects.
class OrvCorePlugin_p
{
public:
    ~OrvCorePlugin_p()
    {
        qDeleteAll(settingsDescriptors);
        qDeleteAll(instrumentDescriptors);
        qDeleteAll(analyzeDescriptors);
    }

    QList<QmlComponentInfo*> settingsDescriptors;
    QList<QmlComponentInfo*> instrumentDescriptors;
    QList<QmlComponentInfo*> analyzeDescriptors;
    OrvOptions* defaultOptions = nullptr;
    QVariantList settingsList;
    QVariantList analyzeList;
    QVariantList instrumentPageWidgetList;
    QmlObjectListModel customMapItems;
};

OrvCorePlugin::OrvCorePlugin(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    QSettings mainViewSettings;
    mainViewSettings.beginGroup(_mainViewSettingsGroupName);
    // Without a stored value the member keeps the default it was initialised with.
    _mainIsMap = mainViewSettings.value(_mainViewMainIsMapKey, _mainIsMap).toBool();

    // This group is left open for the life of the object: the later reads and writes through
    // _settings give bare keys and rely on being inside it.
    _settings.beginGroup(_kSettingsGroupName);
    _advancedViewAllowed = _settings.value(_kAdvancedViewAllowed, true).toBool();
    // The permission has to be read first, because setShowAdvancedUI() ignores calls while it is
    // false. The stored start mode therefore counts only when the last known permission allows it.
    setShowAdvancedUI(_advancedViewAllowed ? shouldStartInAdvancedMode() : false);

    _p = new OrvCorePlugin_p;
    _simpleLinkChooser = new simple_link_chooser::SimpleLinkChooser(this);
}

QObject* OrvCorePlugin::simpleLinkChooser() const
{
    return _simpleLinkChooser.data();
}

OrvCorePlugin::~OrvCorePlugin()
{
    delete _controllerBattery;
    delete _p;
}

// Made on the first request and owned by the plugin; later calls return the same object, which
// callers must not delete.
ControllerBattery* OrvCorePlugin::controllerBattery()
{
    if (!_controllerBattery) {
        _controllerBattery = new ControllerBatteryLinux();
    }
    return _controllerBattery;
}

void OrvCorePlugin::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    qmlRegisterUncreatableType<OrvCorePlugin>("Orvane", 1, 0, "OrvCorePlugin", "Reference only");
    qmlRegisterUncreatableType<OrvOptions>("Orvane", 1, 0, "OrvOptions", "Reference only");
    qmlRegisterUncreatableType<ControllerBattery>("Orvane", 1, 0, "ControllerBattery", "Reference only");
    // The palette and the value grids ask the program's core plugin (whichever the
    // toolbox holds at the time) for this build's colours and default layouts.
    OrvPalette::setPaletteOverride([](QString colorName, OrvPalette::PaletteColorInfo_t& colorInfo) {
        if (OrvCorePlugin* corePlugin = programCorePlugin()) {
            corePlugin->paletteOverride(colorName, colorInfo);
        }
    });
    FactValueGrid::setDefaultSettingsCreator([](const QString& defaultSettingsGroup) {
        if (OrvCorePlugin* corePlugin = programCorePlugin()) {
            corePlugin->factValueGridCreateDefaultSettings(defaultSettingsGroup);
        }
    });
    // The active vehicle's camera watch follows the multi-vehicle manager; its
    // advanced-mode permission joins it there.
    if (MultiVehicleManager* vehicles = toolbox ? toolbox->multiVehicleManager() : nullptr) {
        // The unique connection keeps a second setToolbox() call with the same manager from making
        // the slot run twice per change.
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &OrvCorePlugin::_activeVehicleChanged, Qt::UniqueConnection);
    }
}

void OrvCorePlugin::_unwatchCamera()
{
    // The disconnect needs the old pointer, so the member is reset after it. Without the
    // disconnect a camera no longer in use could still reset the instrument pages.
    if (_currentCamera) {
        disconnect(_currentCamera.data(), &OrvCameraControl::autoStreamChanged, this, &OrvCorePlugin::_autoStreamChanged);
        _currentCamera = nullptr;
    }
}

void OrvCorePlugin::_unwatchCameraManager()
{
    if (_cameraManager) {
        disconnect(_cameraManager.data(), &OrvCameraManager::currentCameraChanged, this, &OrvCorePlugin::_currentCameraChanged);
        disconnect(_cameraManager.data(), &OrvCameraManager::currentCameraDeleted, this, &OrvCorePlugin::_onCurrentCameraDeleted);
        _cameraManager = nullptr;
    }
}

// Moves the watch from the old vehicle to the new one. The old connections and both camera watches
// are dropped while the members still point at the old objects. With no new vehicle it stops
// there, and the advanced-mode permission stays as the last vehicle left it.
void OrvCorePlugin::_activeVehicleChanged(Vehicle* vehicle)
{
    if (vehicle == _activeVehicle) {
        return;
    }
    if (_activeVehicle) {
        disconnect(_activeVehicle.data(), &Vehicle::dynamicCamerasChanged, this, &OrvCorePlugin::_dynamicCamerasChanged);
        disconnect(_activeVehicle.data(), &Vehicle::registryChanged, this, &OrvCorePlugin::_updateAdvancedViewAllowed);
    }
    _unwatchCamera();
    _unwatchCameraManager();
    _activeVehicle = vehicle;
    if (!vehicle) {
        return;
    }
    connect(vehicle, &Vehicle::dynamicCamerasChanged, this, &OrvCorePlugin::_dynamicCamerasChanged);
    connect(vehicle, &Vehicle::registryChanged, this, &OrvCorePlugin::_updateAdvancedViewAllowed);
    // The signals just connected report later changes only, so the present cameras and registry
    // are read once by hand.
    _dynamicCamerasChanged();
    _updateAdvancedViewAllowed();
}

void OrvCorePlugin::_updateAdvancedViewAllowed()
{
    if (!_activeVehicle) {
        return;
    }
    bool allowed = _advancedViewAllowed;
    try {
        allowed = _activeVehicle->registry().getValue<bool>(Registry::Category::UI, "HasAdvancedMode");
    } catch (const std::exception& error) {
        // A registry not filled yet (or one delivered without the flag) leaves the
        // permission as it stands; the next registry change reads it again.
        qCWarning(ApplicationLog) << "Advanced mode permission not in the vehicle's registry:" << error.what();
        return;
    }
    if (allowed == _advancedViewAllowed) {
        return;
    }
    // Advanced mode must be left before the permission is withdrawn: once _advancedViewAllowed is
    // false the setter ignores the call and the interface would stay in advanced mode. Gaining the
    // permission, in contrast, does not switch the mode on.
    if (!allowed) {
        setShowAdvancedUI(false);
    }
    _advancedViewAllowed = allowed;
    // Stored so that the next start, before any vehicle is connected, begins with the permission
    // of the last vehicle that reported one.
    _settings.setValue(_kAdvancedViewAllowed, allowed);
    emit advancedViewAllowedChanged();
}

// Leaves no camera watched in any case; the manager's next currentCameraChanged sets the camera
// again. The manager connections are kept when the manager is still the same one, which avoids
// connecting the slots twice.
void OrvCorePlugin::_dynamicCamerasChanged()
{
    _unwatchCamera();
    if (!_activeVehicle) {
        return;
    }
    OrvCameraManager* manager = _activeVehicle->cameraManager();
    if (manager == _cameraManager) {
        return;
    }
    _unwatchCameraManager();
    _cameraManager = manager;
    if (manager) {
        connect(manager, &OrvCameraManager::currentCameraChanged, this, &OrvCorePlugin::_currentCameraChanged);
        connect(manager, &OrvCameraManager::currentCameraDeleted, this, &OrvCorePlugin::_onCurrentCameraDeleted);
    }
}

// The old camera is released before the new one is stored, since _unwatchCamera() works on the
// member. A null camera just ends the watch.
void OrvCorePlugin::_currentCameraChanged()
{
    if (!_cameraManager) {
        return;
    }
    OrvCameraControl* camera = _cameraManager->currentCameraInstance();
    if (camera == _currentCamera) {
        return;
    }
    _unwatchCamera();
    _currentCamera = camera;
    if (camera) {
        connect(camera, &OrvCameraControl::autoStreamChanged, this, &OrvCorePlugin::_autoStreamChanged);
    }
}

void OrvCorePlugin::_autoStreamChanged()
{
    // The cached pages go before the signal, so that a listener which calls instrumentPages() from
    // it gets a list built with the new autoStream value rather than the old one.
    _resetInstrumentPages();
    emit instrumentPagesChanged();
}

void OrvCorePlugin::_onCurrentCameraDeleted()
{
    if (_currentCamera) {
        _unwatchCamera();
    } else {
        qCWarning(ApplicationLog) << "_onCurrentCameraDeleted" << "Current camera is nullptr";
    }
}

// Built once and then returned from the cache, so the titles keep the language in force at the
// first call. The reference is to the cached list itself: what a caller changes in it stays
// changed.
QVariantList& OrvCorePlugin::settingsPages()
{
    if (_p->settingsDescriptors.isEmpty()) {
        // QT_TR_NOOP only marks the titles for the translation tools; tr() in the loop does the
        // translating. An empty icon string becomes an empty URL.
        const struct { const char* title; const char* url; const char* icon; } pages[] = {
            { QT_TR_NOOP("General"),      "qrc:/qml/GeneralSettings.qml",             "qrc:/res/gear-white.svg" },
            { QT_TR_NOOP("Map Settings"), "qrc:/qml/MapSettings.qml",                 "qrc:/res/gear-white.svg" },
            { QT_TR_NOOP("Offline Maps"), "qrc:/qml/OfflineMap.qml",                  "qrc:/res/waves.svg" },
            { QT_TR_NOOP("Comm Links"),   "qrc:/qml/LinkSettings.qml",                "qrc:/res/waves.svg" },
            { QT_TR_NOOP("MAVLink"),      "qrc:/qml/MavlinkSettings.qml",             "qrc:/res/waves.svg" },
            { QT_TR_NOOP("Console"),      "qrc:/qml/Orvane/Controls/AppMessages.qml", "" },
            { QT_TR_NOOP("Help"),         "qrc:/qml/HelpSettings.qml",                "" },
        };
        for (const auto& page : pages) {
            auto* info = new QmlComponentInfo(tr(page.title), QUrl::fromUserInput(QString::fromLatin1(page.url)),
                                              page.icon[0] ? QUrl::fromUserInput(QString::fromLatin1(page.icon)) : QUrl());
            _p->settingsDescriptors.append(info);
            _p->settingsList.append(QVariant::fromValue(info));
        }
    }
    return _p->settingsList;
}

// The list is cached until _resetInstrumentPages() empties the descriptors, which is what makes
// the next call build it again. It has five pages, or four while the watched camera streams
// automatically.
QVariantList& OrvCorePlugin::instrumentPages()
{
    if (_p->instrumentDescriptors.isEmpty()) {
        // "Video Stream" is listed while no automatically streaming camera is watched.
        const struct { const char* title; const char* url; } pages[] = {
            { QT_TR_NOOP("Values"),       "qrc:/qml/ValuePageWidget.qml" },
            { QT_TR_NOOP("Camera"),       "qrc:/qml/CameraPageWidget.qml" },
            { QT_TR_NOOP("Video Stream"), "qrc:/qml/VideoPageWidget.qml" },
            { QT_TR_NOOP("Health"),       "qrc:/qml/HealthPageWidget.qml" },
            { QT_TR_NOOP("Vibration"),    "qrc:/qml/VibrationPageWidget.qml" },
        };
        const bool cameraStreams = _currentCamera && _currentCamera->autoStream();
        for (const auto& page : pages) {
            // Compared by content, since two equal string literals need not share an address.
            if (cameraStreams && qstrcmp(page.url, "qrc:/qml/VideoPageWidget.qml") == 0) {
                continue;
            }
            auto* info = new QmlComponentInfo(tr(page.title), QUrl::fromUserInput(QString::fromLatin1(page.url)), QUrl());
            _p->instrumentDescriptors.append(info);
            _p->instrumentPageWidgetList.append(QVariant::fromValue(info));
        }
    }
    return _p->instrumentPageWidgetList;
}

void OrvCorePlugin::_resetInstrumentPages()
{
    for (QmlComponentInfo* info : qAsConst(_p->instrumentDescriptors)) {
        // Views made from the old list may still refer to these objects, so they are deleted only
        // when control is back in the event loop. Clearing the list below also keeps the private
        // data's destructor from deleting them a second time.
        info->deleteLater();
    }
    _p->instrumentDescriptors.clear();
    _p->instrumentPageWidgetList.clear();
}

// Rebuilt on each call, because the choice depends on the mode of the moment: four pages in
// advanced mode, otherwise just the log download. Descriptors from an earlier call are scheduled
// for deletion here, so callers should not keep them.
QVariantList& OrvCorePlugin::analyzePages()
{
    _p->analyzeList.clear();
    for (QmlComponentInfo* info : qAsConst(_p->analyzeDescriptors)) {
        info->deleteLater();
    }
    _p->analyzeDescriptors.clear();

    const struct { const char* title; const char* url; const char* icon; bool advanced; } pages[] = {
        { QT_TR_NOOP("Log Download"),      "qrc:/qml/LogDownloadPage.qml",       "qrc:/images/LogDownloadIcon",    false },
        { QT_TR_NOOP("GeoTag Images"),     "qrc:/qml/GeoTagPage.qml",            "qrc:/images/GeoTagIcon",         true },
        { QT_TR_NOOP("MAVLink Console"),   "qrc:/qml/MavlinkConsolePage.qml",    "qrc:/images/MavlinkConsoleIcon", true },
        { QT_TR_NOOP("MAVLink Inspector"), "qrc:/qml/MAVLinkInspectorPage.qml",  "qrc:/images/MAVLinkInspector",   true },
    };
    for (const auto& page : pages) {
        if (page.advanced && !_showAdvancedUI) {
            continue;
        }
        auto* info = new QmlComponentInfo(tr(page.title), QUrl::fromUserInput(QString::fromLatin1(page.url)),
                                          QUrl::fromUserInput(QString::fromLatin1(page.icon)));
        _p->analyzeDescriptors.append(info);
        _p->analyzeList.append(QVariant::fromValue(info));
    }
    return _p->analyzeList;
}

OrvOptions* OrvCorePlugin::options()
{
    // One options object is made on the first request and shared by later callers.
    if (!_p->defaultOptions) {
        _p->defaultOptions = new OrvOptions(this);
    }
    return _p->defaultOptions;
}

bool OrvCorePlugin::overrideSettingsGroupVisibility(QString /*name*/)
{
    return true;
}

bool OrvCorePlugin::adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    // Group and name must both match, so a setting of the same name in another group keeps its
    // default. Only the default is replaced here; other settings pass through unchanged.
    if (settingsGroup == QLatin1String(AppSettings::settingsGroup) && metaData.name() == QLatin1String(AppSettings::indoorPaletteName)) {
        metaData.setRawDefaultValue(1);
    }
    return true;
}

QmlObjectListModel* OrvCorePlugin::customMapItems()
{
    // Points into the private data, so it is valid as long as the plugin and must not be deleted
    // by the caller.
    return &_p->customMapItems;
}

// Standard ids come first, then the custom ones, less those the settings list as already shown. If
// only the units prompt has been shown, the offline vehicle prompt and the custom ones remain.
// Without settings nothing is subtracted and the full list comes back.
QVariantList OrvCorePlugin::firstRunPromptsToShow()
{
    QList<int> rgIdsToShow = firstRunPromptStdIds();
    rgIdsToShow.append(firstRunPromptCustomIds());

    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    AppSettings* appSettings = settingsManager ? settingsManager->appSettings() : nullptr;
    if (appSettings) {
        const QList<int> rgAlreadyShownIds = AppSettings::firstRunPromptsIdsVariantToList(appSettings->firstRunPromptIdsShown()->rawValue());
        for (int idToRemove : rgAlreadyShownIds) {
            rgIdsToShow.removeOne(idToRemove);
        }
    }

    // Turned into variants so that QML can read the ids as a plain list.
    QVariantList rgVarIdsToShow;
    for (int id : rgIdsToShow) {
        rgVarIdsToShow.append(id);
    }
    return rgVarIdsToShow;
}

QString OrvCorePlugin::showAdvancedUIMessage() const
{
    return tr("WARNING: You are about to enter Advanced Mode. "
              "If used incorrectly, this may cause your vehicle to malfunction thus voiding your warranty. "
              "You should do so only if instructed by customer support. "
              "Are you sure you want to enable Advanced Mode?");
}

// Colours would be handed back by writing into the 2 x 2 array, which is passed by reference;
// leaving it alone keeps the palette's own colours.
void OrvCorePlugin::paletteOverride(QString /*colorName*/, QColor (&/*colorInfo*/)[2][2])
{
}

void OrvCorePlugin::factValueGridCreateDefaultSettings(const QString& defaultSettingsGroup)
{
    struct Value { const char* fact; bool withText; const char* icon; bool showUnits; };
    QList<Value> values;
    std::unique_ptr<FactValueGrid> grid;
    // The group name selects both the kind of grid and its values. An unknown group returns before
    // any grid exists, so nothing is written for it.
    if (defaultSettingsGroup == QLatin1String(VerticalFactValueGrid::valuePageDefaultSettingsGroup)) {
        grid = std::make_unique<VerticalFactValueGrid>(defaultSettingsGroup);
        values = { { "DistanceToHome", true, "", true }, { "FlightDistance", true, "", true }, { "FlightTime", true, "", false } };
    } else if (defaultSettingsGroup == QLatin1String(HorizontalFactValueGrid::toolbarDefaultSettingsGroup)) {
        grid = std::make_unique<HorizontalFactValueGrid>(defaultSettingsGroup);
        values = { { "AltitudeRelative", true, "arrow-thick-up.svg", true }, { "GroundSpeed", false, "arrow-thick-right.svg", true } };
    } else {
        return;
    }

    // The grid stores itself in the settings as it changes; it is only needed here
    // to write the defaults.
    grid->setFontSize(FactValueGrid::LargeFontSize);
    for (const Value& value : values) {
        QmlObjectListModel* row = grid->appendRow();
        // The value sits in the first cell of the new row. A row without one is skipped, and the
        // remaining values are still written.
        auto* valueData = row ? row->value<InstrumentValueData*>(0) : nullptr;
        if (!valueData) {
            continue;
        }
        // The fact has to be set before the text, because the text is taken from that fact's short
        // description; if no fact is found the text is empty.
        valueData->setFact(QStringLiteral("Vehicle"), QString::fromLatin1(value.fact));
        if (value.withText) {
            valueData->setText(valueData->fact() ? valueData->fact()->shortDescription() : QString());
        }
        // Text and icon are independent: the relative altitude gets both, the ground speed only an
        // icon, and the three values of the vertical grid only a text.
        if (value.icon[0]) {
            valueData->setIcon(QString::fromLatin1(value.icon));
        }
        valueData->setShowUnits(value.showUnits);
    }
}

VideoManager* OrvCorePlugin::createVideoManager(OrvApplication* app, OrvToolbox* toolbox)
{
    return new VideoManager(app, toolbox);
}

VideoReceiver* OrvCorePlugin::createVideoReceiver(QObject* parent)
{
    return VideoReceiver::createVideoReceiver(parent);
}

void* OrvCorePlugin::createVideoSink(QObject* parent, QQuickItem* widget)
{
    return VideoReceiver::createVideoSink(parent, widget);
}

void OrvCorePlugin::releaseVideoSink(void* sink)
{
    VideoReceiver::releaseVideoSink(sink);
}

bool OrvCorePlugin::mavlinkMessage(Vehicle* /*vehicle*/, LinkInterface* /*link*/, mavlink_message_t /*message*/)
{
    return true;
}

bool OrvCorePlugin::initJoysticks()
{
    return JoystickSDL::init();
}

QMap<QString, Joystick*> OrvCorePlugin::discoverJoysticks(MultiVehicleManager* multiVehicleManager)
{
    return JoystickSDL::discover(multiVehicleManager);
}

// Prepares the engine without loading anything. The context properties are set here, ahead of
// createRootWindow(), so that the main window's bindings find both names from the start. Without a
// toolbox joystickManager is null in QML.
QQmlApplicationEngine* OrvCorePlugin::createQmlApplicationEngine(QObject* parent)
{
    auto* qmlEngine = new QQmlApplicationEngine(parent);
    qmlEngine->addImportPath(QStringLiteral("qrc:/qml"));
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("debugMessageModel"), AppMessages::getModel());
    OrvToolbox* toolbox = orvApp() ? orvApp()->toolbox() : nullptr;
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("joystickManager"),
                                                 toolbox ? static_cast<QObject*>(toolbox->joystickManager()) : nullptr);
    return qmlEngine;
}

void OrvCorePlugin::createRootWindow(QQmlApplicationEngine* qmlEngine)
{
    // Nothing is returned on failure; Qt then leaves the engine without a root object, which is
    // where a caller can notice it.
    qmlEngine->load(QUrl(QStringLiteral("qrc:/qml/MainRootWindow.qml")));
}

QList<int> OrvCorePlugin::firstRunPromptStdIds()
{
    return { UnitsFirstRunPromptId, OfflineVehicleFirstRunPromptId };
}

// The tour prompt has a resource although firstRunPromptStdIds() does not list it, so its id has
// to come from the custom ids. An unknown id gives an empty string.
QString OrvCorePlugin::firstRunPromptResource(int id)
{
    switch (id) {
    case UnitsFirstRunPromptId:
        return QStringLiteral("/FirstRunPromptDialogs/UnitsFirstRunPrompt.qml");
    case OfflineVehicleFirstRunPromptId:
        return QStringLiteral("/FirstRunPromptDialogs/OfflineVehicleFirstRunPrompt.qml");
    case UITourFirstRunPromptId:
        return QStringLiteral("/FirstRunPromptDialogs/UITourFirstRunPrompt.qml");
    default:
        return QString();
    }
}

QVariantList& OrvCorePlugin::toolBarIndicators()
{
    // The empty check keeps repeated reads from adding the indicator again.
    if (_toolBarIndicatorList.isEmpty()) {
        _toolBarIndicatorList.append(QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/GPSRTKIndicator.qml"))));
    }
    return _toolBarIndicatorList;
}

void OrvCorePlugin::setShowTouchAreas(bool show)
{
    if (show != _showTouchAreas) {
        _showTouchAreas = show;
        emit showTouchAreasChanged(show);
    }
}

void OrvCorePlugin::setShowAdvancedUI(bool show)
{
    // While advanced mode is not permitted both directions are ignored, switching off included;
    // _updateAdvancedViewAllowed() depends on this order. The new mode is announced but not
    // stored.
    if (_advancedViewAllowed && show != _showAdvancedUI) {
        _showAdvancedUI = show;
        emit showAdvancedUIChanged(show);
    }
}

// Changes the running state only; setMainIsMapSetting() is what stores it for the next start.
void OrvCorePlugin::setMainIsMap(bool value)
{
    if (value != _mainIsMap) {
        qCInfo(ApplicationLog) << (value ? "Switching to Map" : "Switching to Video");
        _mainIsMap = value;
        emit mainIsMapChanged(value);
    }
}

void OrvCorePlugin::setStartInAdvancedMode(bool startInAdvancedMode)
{
    // Takes effect at the next start, when the constructor reads it; the present mode stays.
    _settings.setValue(_kShowAdvancedUI, startInAdvancedMode);
}

bool OrvCorePlugin::shouldStartInAdvancedMode()
{
    // With nothing stored the program starts in the basic mode.
    return _settings.value(_kShowAdvancedUI, false).toBool();
}

void OrvCorePlugin::setHasTarvexonTopBar(bool hasTopBar)
{
    _settings.setValue(_kHasTarvexonTopBar, hasTopBar);
}

bool OrvCorePlugin::hasTarvexonTopBar() const
{
    return _settings.value(_kHasTarvexonTopBar, false).toBool();
}

void OrvCorePlugin::setMainIsMapSetting()
{
    // A separate settings object is needed, as _settings stays inside its own group and a group
    // begun there would be nested under "CorePlugin", where the constructor does not look for this
    // value.
    QSettings settings;
    settings.beginGroup(_mainViewSettingsGroupName);
    settings.setValue(_mainViewMainIsMapKey, _mainIsMap);
}
