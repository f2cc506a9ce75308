/*
 * Adapts the core application to this build: it picks the options, settings pages, palette,
 * setting defaults, video classes and QML engine. The constructor makes the options, setToolbox()
 * registers the first QML types, createQmlApplicationEngine() makes the managers that QML reaches
 * by name, and createRootWindow() then loads the window that uses them. A switch of the advanced
 * mode runs through _advancedChanged(), which tells listeners to read the settings pages and the
 * firmware upgrade option again. The marker controller is also offered to the Cursor-on-Target
 * service through a provider function that the destructor clears.
 */
#include "OnlineServiceTool.h"
#include "MapGrid.h"
#include "CustomPlugin.h"
#include "GeoJsonManager.h"
#include "ArMarkerController.h"
#include "ArMarkerMapModel.h"
#include "CursorOnTarget.h"
#include "JoystickManager.h"

#include "GroupPicturesPerAssetManager.h"
#include "CustomVideoManager.h"
#include "ExtVideoReceiver.h"

#include "GPS/GPSManager.h"
#include "GPS/NtripManager.h"
#include "MAVLinkLogManager.h"
#include "OrvToolbox.h"

#include "AppMessages.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "BrandImageSettings.h"
#include "CustomOptions.h"
#include "CustomQuickInterface.h"
#include "Utility/DirectionIndicatorViewCone.h"
#include "FactMetaData.h"
#include "OrvApplication.h"
#include "QmlComponentInfo.h"

#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml>

// The toolbar backgrounds returned by CustomOptions. The toolbarBackground row in
// paletteOverride() holds the same two colours as text, so change both places together.
const QColor CustomPlugin::_windowShadeEnabledLightColor(QStringLiteral("#FFFFFF"));
const QColor CustomPlugin::_windowShadeEnabledDarkColor(QStringLiteral("#0B1420"));

CustomOptions::CustomOptions(CustomPlugin* /*plugin*/, QObject* parent)
    : OrvOptions(parent)
{
}

QColor CustomOptions::toolbarBackgroundLight() const
{
    return CustomPlugin::_windowShadeEnabledLightColor;
}

QColor CustomOptions::toolbarBackgroundDark() const
{
    return CustomPlugin::_windowShadeEnabledDarkColor;
}

bool CustomOptions::showFirmwareUpgrade() const
{
    // Looked up on each call rather than stored, so the answer is current after every switch of
    // the mode. While the application or its toolbox does not exist yet, the answer is false.
    OrvCorePlugin* corePlugin = orvApp() && orvApp()->toolbox() ? orvApp()->toolbox()->corePlugin() : nullptr;
    return corePlugin && corePlugin->showAdvancedUI();
}

CustomPlugin::CustomPlugin(OrvApplication* app, OrvToolbox* toolbox)
    : OrvCorePlugin(app, toolbox)
{
    // Made here and kept for the plugin's life: options() and _advancedChanged() use the pointer
    // without a null check.
    _options = new CustomOptions(this, this);

    // parse() reports an unknown option through its return value, where process() would end the
    // program. The command line may carry options meant for other code, so the result is dropped
    // and just this one flag is read.
    QCommandLineParser parser;
    parser.addOption(QCommandLineOption(QStringLiteral("dev-mode"),
                                        QStringLiteral("Set development mode where we might have special handling")));
    (void)parser.parse(QCoreApplication::arguments());
    _developmentMode = parser.isSet(QStringLiteral("dev-mode"));

    // The simple link chooser joins here with the radio connection front end.
}

CustomPlugin::~CustomPlugin()
{
    // The provider is static and outlives this object. It is cleared in the destructor body,
    // before the members go, so no later call enters a function that was set up for this plugin.
    CursorOnTarget::markerHostProvider() = nullptr;
}

void CustomPlugin::setToolbox(OrvToolbox* toolbox)
{
    OrvCorePlugin::setToolbox(toolbox);
    // The build's QML singleton and the LTE control it hands out (this build makes no
    // Wi-Fi control).
    CustomQuickInterface::registerQmlTypes();
    qmlRegisterType<MapGrid>("Orvane", 1, 0, "MapGrid");
    qmlRegisterType<DirectionIndicatorViewCone>("Orvane.Miscellaneous", 1, 0, "DirectionIndicatorViewCone");
    // This build uploads no flight log on its own.
    if (toolbox && toolbox->mavlinkLogManager()) {
        toolbox->mavlinkLogManager()->setEnableAutoUpload(false);
    }
    // The mode can be switched at any time, and two things derived from it, the page list and the
    // firmware upgrade option, have no signal of their own that would follow it.
    connect(this, &OrvCorePlugin::showAdvancedUIChanged, this, &CustomPlugin::_advancedChanged);
}

void CustomPlugin::_advancedChanged(bool advanced)
{
    // settingsPages() builds its list when it is called, so the signal is enough to get the new
    // selection; nothing has to be recomputed here.
    emit settingsPagesChanged();
    emit _options->showFirmwareUpgradeChanged(advanced);
}

OrvOptions* CustomPlugin::options()
{
    return _options;
}

// Returns a reference to a member that the next call clears and fills again, so copy the list if
// it has to survive another call. With the advanced mode off it holds six of the eight pages; with
// it on, all eight.
QVariantList& CustomPlugin::settingsPages()
{
    enum Condition { Always, Advanced };
    // The order of the rows is the order of the pages. QT_TR_NOOP just marks a title for
    // translation; tr() translates it when the descriptor is made, so titles keep the language in
    // effect at the first call.
    const struct { const char* title; const char* url; const char* icon; Condition condition; } pages[] = {
        { QT_TR_NOOP("General"),        "qrc:/qml/GeneralSettings.qml",             "qrc:/res/gear-white.svg", Always },
        { QT_TR_NOOP("Comm Links"),     "qrc:/qml/LinkSettings.qml",                "qrc:/res/waves.svg",      Always },
        { QT_TR_NOOP("Offline Maps"),   "qrc:/qml/OfflineMap.qml",                  "qrc:/res/waves.svg",      Always },
        { QT_TR_NOOP("Maps & Terrain"), "qrc:/qml/MapSettings.qml",                 "qrc:/res/gear-white.svg", Always },
        { QT_TR_NOOP("MAVLink"),        "qrc:/qml/MavlinkSettings.qml",             "qrc:/res/waves.svg",      Advanced },
        { QT_TR_NOOP("Console"),        "qrc:/qml/Orvane/Controls/AppMessages.qml", "",                        Advanced },
        { QT_TR_NOOP("Radio"),          "qrc:/qml/RadioSettings.qml",               "",                        Always },
        { QT_TR_NOOP("Team Awareness"), "qrc:/qml/TeamAwarenessSettings.qml",       "",                        Always },
    };
    // Taken from the table, so a new row needs no other change.
    constexpr int pageCount = int(sizeof(pages) / sizeof(pages[0]));

    // Descriptors are made once: the list is asked for again on every switch of the
    // advanced mode, and fresh objects each time would pile up for the whole run.
    if (_settingsPageInfos.isEmpty()) {
        // Makes a descriptor for every row, the advanced ones included, whatever the mode is now.
        // The loop below depends on that, because it uses the row number as the index into this
        // list.
        for (const auto& page : pages) {
            _settingsPageInfos.append(new QmlComponentInfo(tr(page.title), QUrl::fromUserInput(QString::fromLatin1(page.url)),
                                                           page.icon[0] ? QUrl::fromUserInput(QString::fromLatin1(page.icon)) : QUrl(),
                                                           this));
        }
    }

    _customSettingsList.clear();
    for (int i = 0; i < pageCount; i++) {
        if (pages[i].condition == Advanced && !showAdvancedUI()) {
            continue;
        }
        // Row i and descriptor i belong together even when earlier rows were skipped: with the
        // advanced mode off, Radio is the fifth entry of the result but still comes from
        // descriptor 6.
        _customSettingsList.append(QVariant::fromValue(_settingsPageInfos[i]));
    }
    return _customSettingsList;
}

// Answers true for every settings group except the brand image one.
bool CustomPlugin::overrideSettingsGroupVisibility(QString name)
{
    return name != QLatin1String(BrandImageSettings::name);
}

// Changes the defaults of two application settings and returns false for three auto-connect
// settings. Everything else, including the two whose default was changed, gets true.
bool CustomPlugin::adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    if (settingsGroup == QLatin1String(AppSettings::settingsGroup)) {
        if (metaData.name() == QLatin1String(AppSettings::appFontPointSizeName)) {
            metaData.setRawDefaultValue(11);
        } else if (metaData.name() == QLatin1String(AppSettings::indoorPaletteName)) {
            metaData.setRawDefaultValue(1);
        }
    } else if (settingsGroup == QLatin1String(AutoConnectSettings::settingsGroup)) {
        if (metaData.name() == QLatin1String(AutoConnectSettings::autoConnectLibrePilotName)
            || metaData.name() == QLatin1String(AutoConnectSettings::autoConnectSiKRadioName)
            || metaData.name() == QLatin1String(AutoConnectSettings::autoConnectPX4FlowName)) {
            return false;
        }
    }
    return true;
}

// Fills the four colours of one palette entry. A name that is not in the table leaves colorInfo as
// the caller passed it, so the colours already there stay in force.
void CustomPlugin::paletteOverride(QString colorName, QColor (&colorInfo)[2][2])
{
    enum { Light = 0, Dark = 1 };
    enum { Disabled = 0, Enabled = 1 };
    // The columns run enabled before disabled, while the array index has Disabled as 0, so the
    // copy below goes by name and not by position. For "text", the last column, #777c89, ends up
    // in colorInfo[1][0]. Values with eight digits start with the alpha: in #bb0b1420 it is bb,
    // 187 of 255, or about 73 percent opaque.
    const struct { const char* name; const char* lightEnabled; const char* lightDisabled; const char* darkEnabled; const char* darkDisabled; } entries[] = {
        { "window",              "#bbffffff", "#bbffffff", "#bb0b1420", "#bb0b1420" },
        { "windowShade",         "#99d9d9d9", "#99d9d9d9", "#99222a35", "#99222a35" },
        { "windowShadeDark",     "#99bdbdbd", "#99bdbdbd", "#99080f18", "#99080f18" },
        { "toolbarBackground",   "#ffffff",   "#ffffff",   "#0b1420",   "#0b1420" },
        { "text",                "#0b1420",   "#9d9d9d",   "#ffffff",   "#777c89" },
        { "warningText",         "#cc0808",   "#cc0808",   "#e03131",   "#e03131" },
        { "button",              "#ffffff",   "#ffffff",   "#313d4d",   "#313d4d" },
        { "buttonText",          "#0b1420",   "#9d9d9d",   "#ffffff",   "#777c89" },
        { "buttonHighlight",     "#1c7ed6",   "#e4e4e4",   "#1c7ed6",   "#222a35" },
        { "buttonHighlightText", "#ffffff",   "#2c2c2c",   "#ffffff",   "#777c89" },
        { "primaryButton",       "#1c7ed6",   "#585858",   "#0069d5",   "#29313a" },
        { "primaryButtonText",   "#ffffff",   "#2c2c2c",   "#ffffff",   "#777c89" },
        { "textField",           "#ffffff",   "#ffffff",   "#0a111f",   "#29313a" },
        { "textFieldText",       "#0b1420",   "#808080",   "#ffffff",   "#777c89" },
        { "mapButton",           "#0b1420",   "#585858",   "#000000",   "#585858" },
        { "mapButtonHighlight",  "#be781c",   "#585858",   "#be781c",   "#585858" },
        { "mapIndicator",        "#be781c",   "#585858",   "#be781c",   "#585858" },
        { "mapIndicatorChild",   "#766043",   "#585858",   "#766043",   "#585858" },
        { "colorGreen",          "#009431",   "#009431",   "#0ca678",   "#0ca678" },
        { "colorOrange",         "#b95604",   "#b95604",   "#f6921e",   "#f6921e" },
        { "colorRed",            "#ed3939",   "#ed3939",   "#e03131",   "#e03131" },
        { "colorGrey",           "#808080",   "#808080",   "#8b90a0",   "#8b90a0" },
        { "colorBlue",           "#1a72ff",   "#1a72ff",   "#228be6",   "#228be6" },
        { "alertBackground",     "#eecc44",   "#eecc44",   "#fab005",   "#fab005" },
        { "alertBorder",         "#808080",   "#808080",   "#c79218",   "#c79218" },
        { "alertText",           "#0b1420",   "#000000",   "#0b1629",   "#0b1629" },
        { "missionItemEditor",   "#99ffffff", "#99585858", "#990b1420", "#990b1420" },
        { "hoverColor",          "#464F5A",   "#464F5A",   "#464F5A",   "#464F5A" },
        { "mapWidgetBorderLight","#0b1420",   "#ffffff",   "#ffffff",   "#ffffff" },
        { "mapWidgetBorderDark", "#0b1420",   "#000000",   "#000000",   "#000000" },
        { "brandingPurple",      "#4a2c6d",   "#4a2c6d",   "#4a2c6d",   "#4a2c6d" },
        { "brandingBlue",        "#6045c5",   "#48d6ff",   "#6045c5",   "#48d6ff" },
    };
    for (const auto& entry : entries) {
        if (colorName == QLatin1String(entry.name)) {
            colorInfo[Light][Enabled] = QColor(QString::fromLatin1(entry.lightEnabled));
            colorInfo[Light][Disabled] = QColor(QString::fromLatin1(entry.lightDisabled));
            colorInfo[Dark][Enabled] = QColor(QString::fromLatin1(entry.darkEnabled));
            colorInfo[Dark][Disabled] = QColor(QString::fromLatin1(entry.darkDisabled));
            // The first match ends the search, so a second row with the same name would have no
            // effect.
            return;
        }
    }
}

// Has to run before createRootWindow(): the QML loaded there looks up the names set here. A name
// whose object is missing is still set, to null, so that QML can test it instead of failing on an
// unknown name.
QQmlApplicationEngine* CustomPlugin::createQmlApplicationEngine(QObject* parent)
{
    auto* qmlEngine = new QQmlApplicationEngine(parent);
    qmlEngine->addImportPath(QStringLiteral("qrc:/"));
    qmlEngine->addImportPath(QStringLiteral("qrc:/qml"));
    qmlEngine->addImportPath(QStringLiteral("qrc:/Custom/Widgets"));
    qmlEngine->addImportPath(QStringLiteral("qrc:/ConnectionManager"));
    // The marker controller, restriction zones, joystick manager
    // and online service join the root context with their subsystems.
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("debugMessageModel"), AppMessages::getModel());
    qmlRegisterUncreatableType<NtripManager>("Orvane.NtripManager", 1, 0, "NtripManager",
                                             QStringLiteral("Only GpsManager can create NtripManager object"));
    // The application or the toolbox may be absent; each use below then passes null on instead of
    // reading through it.
    OrvToolbox* toolbox = orvApp() ? orvApp()->toolbox() : nullptr;
    GPSManager* gps = toolbox ? toolbox->gpsManager() : nullptr;
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("ntripManager"), gps ? gps->ntripManager() : nullptr);
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("joystickManager"),
                                                 toolbox ? static_cast<QObject*>(toolbox->joystickManager()) : nullptr);
    // The cloud services' pages reach the hub (null in a program built without it).
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("onlineService"),
                                                 toolbox ? static_cast<QObject*>(toolbox->onlineService()) : nullptr);
    // Made once and kept by the plugin, so an engine created later shares this manager and its
    // state with the first.
    if (!_groupPicturesPerAssetManager) {
        _groupPicturesPerAssetManager = new GroupPicturesPerAssetManager(toolbox ? toolbox->multiVehicleManager() : nullptr, this);
    }
    qmlRegisterUncreatableType<GroupPictureAsset>("Orvane.Vehicle", 1, 0, "GroupPictureAsset", QStringLiteral("Reference only"));
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("groupPicturesPerAssetManager"), _groupPicturesPerAssetManager);
    if (!_geoJsonManager) {
        _geoJsonManager.reset(new GeoJsonManager(toolbox ? toolbox->multiVehicleManager() : nullptr));
        // The object has no parent and belongs to the shared pointer. Marking it as owned by C++
        // keeps the QML engine from ever deleting it as garbage, which would lead to a second
        // delete.
        QQmlEngine::setObjectOwnership(_geoJsonManager.data(), QQmlEngine::CppOwnership);
    }
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("geoJsonManager"), _geoJsonManager.data());
    qmlRegisterUncreatableType<ArMarker>("Orvane", 1, 0, "ArMarker", QStringLiteral("Reference only"));
    ArMarkerMapModel::registerQmlType();
    qRegisterMetaType<ArMarker*>("ArMarker*");
    qRegisterMetaType<ArMarkerModel*>("ArMarkerModel*");
    if (!_arMarkerController) {
        _arMarkerController = std::make_shared<ArMarkerController>(toolbox ? toolbox->multiVehicleManager() : nullptr);
        QQmlEngine::setObjectOwnership(_arMarkerController.get(), QQmlEngine::CppOwnership);
        // Ownership is a mark on a single object and does not pass from the controller to what it
        // hands out, so the model and the buffer are marked separately.
        QQmlEngine::setObjectOwnership(_arMarkerController->getModel(), QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(_arMarkerController->getBuffer(), QQmlEngine::CppOwnership);
        // The Cursor-on-Target exchange sends these markers and adds the network's.
        std::weak_ptr<ArMarkerController> markers = _arMarkerController;
        // The function captures a weak pointer, so the provider does not keep the controller
        // alive. The pointer it returns is null once the controller is gone; otherwise it is good
        // for as long as the plugin holds the controller, so callers should ask again rather than
        // store it.
        CursorOnTarget::markerHostProvider() = [markers]() -> CoTMarkerHost* { return markers.lock().get(); };
    }
    qmlEngine->rootContext()->setContextProperty(QStringLiteral("arMarkerController"), _arMarkerController.get());
    return qmlEngine;
}

void CustomPlugin::createRootWindow(QQmlApplicationEngine* qmlEngine)
{
    // Expects the engine from createQmlApplicationEngine(), with its import paths and context
    // properties already in place.
    qmlEngine->load(QUrl(QStringLiteral("qrc:/qml/MainRootWindow.qml")));
}

VideoManager* CustomPlugin::createVideoManager(OrvApplication* app, OrvToolbox* toolbox)
{
    return new CustomVideoManager(app, toolbox);
}

VideoReceiver* CustomPlugin::createVideoReceiver(QObject* parent)
{
    // The receiver hands its stream's metadata to the manager that asked for it.
    return new ExtVideoReceiver(parent);
}

// Hands out the client that lives inside the QML singleton. The result is null until QML first
// uses that singleton, and again once the engine has destroyed it, because the plugin holds it
// through a QPointer.
VehicleApps* CustomPlugin::fixedWingLandingApp()
{
    return _customQuickInterface ? _customQuickInterface->vehicleApps() : nullptr;
}
