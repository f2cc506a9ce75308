#pragma once

// Shared set-up of the screen tests: a private settings folder, the QML types the
// pages use, a QML global that hands out a real settings manager and a real link
// manager, and an engine that records every QML warning and error.

#include <QCoreApplication>
#include <QImageReader>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "AirspaceManager.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "FactSystem.h"
#include "FactValueGrid.h"
#include "FocusPoint.h"
#include "GimbalRoiTarget.h"
#include "QuillonCameraManagementController.h"
#include "InstrumentValueData.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiGCSManager.h"
#include "MultiVehicleManager.h"
#include "Laser.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "OrvCameraStorageInfo.h"
#include "CameraProjection.h"
#include "CustomCameraControl.h"
#include "CustomCameraManager.h"
#include "CustomQuickInterface.h"
#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "GuidedActions/GuidedActionsRegistration.h"
#include "LTEControl.h"
#include "GroupPicturesPerAssetManager.h"
#include "OrvCorePlugin.h"
#include "OrvFileDialogController.h"
#include "SafDocumentCreator.h"
#include "EditPositionDialogController.h"
#include "Utility/DirectionIndicatorViewCone.h"
#include "OrvMapMultiShape.h"
#include "OrvMapPolygon.h"
#include "OrvPalette.h"
#include "ParameterEditorController.h"
#include "PairingManager.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "QmlUnitsConversion.h"
#include "ScreenToolsController.h"
#include "ToolStripAction.h"
#include "ToolStripActionList.h"
#include "MapGrid.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "ShapeFileHelper.h"
#include "MissionController.h"
#include "PlanQmlTypes.h"
#include "TerrainProfile.h"
#include "SetupQmlTypes.h"
#include "PhotoGalleryQmlTypes.h"
#include "GuidedActions/GuidedActionsRegistration.h"
#include "QtLocationPlugin/QMLControl/OrvMapEngineManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VehiclePlanLayers.h"
#include "ArMarkerMapModel.h"

#include "../Support/QuickItems.h"


// Stands in for the program's QML global: the managers the screens bind to.
class ScreensGlobal : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* corePlugin READ corePlugin CONSTANT)
    Q_PROPERTY(QObject* settingsManager READ settingsManager CONSTANT)
    Q_PROPERTY(QObject* linkManager READ linkManager CONSTANT)
    Q_PROPERTY(QObject* multiVehicleManager READ multiVehicleManager CONSTANT)
    Q_PROPERTY(QObject* mapEngineManager READ mapEngineManager CONSTANT)
    Q_PROPERTY(QObject* mavlinkLogManager READ mavlinkLogManager CONSTANT)
    Q_PROPERTY(QObject* gpsRtk READ gpsRtk CONSTANT)
    Q_PROPERTY(QObject* orvPositionManger READ orvPositionManger CONSTANT)
    Q_PROPERTY(QObject* udpApi READ udpApi CONSTANT)
    Q_PROPERTY(QObject* quickVehicleMenu READ quickVehicleMenu CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString orvVersion READ orvVersion CONSTANT)
    Q_PROPERTY(QString parameterFileExtension READ parameterFileExtension CONSTANT)
    Q_PROPERTY(int mavlinkSystemID READ mavlinkSystemID WRITE setMavlinkSystemID NOTIFY mavlinkSystemIDChanged)
    Q_PROPERTY(QObject* multiGCSManager READ multiGCSManager CONSTANT)
    Q_PROPERTY(QObject* missionCommandTree READ missionCommandTree CONSTANT)
    Q_PROPERTY(bool isPilot READ isPilot NOTIFY isPilotChanged)
    Q_PROPERTY(QGeoCoordinate flightMapPosition READ flightMapPosition WRITE setFlightMapPosition NOTIFY flightMapPositionChanged)
    Q_PROPERTY(double flightMapZoom READ flightMapZoom WRITE setFlightMapZoom NOTIFY flightMapZoomChanged)
    Q_PROPERTY(qreal flightMapMinZoom READ flightMapMinZoom CONSTANT)
    Q_PROPERTY(qreal flightMapMaxZoom READ flightMapMaxZoom CONSTANT)
    Q_PROPERTY(bool isInternetAvailable READ isInternetAvailable NOTIFY isInternetAvailableChanged)
    Q_PROPERTY(QObject* unitsConversion READ unitsConversion CONSTANT)
    Q_PROPERTY(QObject* airspaceManager READ airspaceManager CONSTANT)

public:
    // As the program's global: the pilot flag follows the handover manager's role.
    ScreensGlobal()
    {
        if (gcs) {
            _isPilot = gcs->isController();
            connect(gcs, &MultiGCSManager::isControllerChanged, this, [this](bool isController) {
                _isPilot = isController;
                emit isPilotChanged(isController);
            });
        }
    }

    static inline SettingsManager* settings = nullptr;
    static inline MultiGCSManager* gcs = nullptr;
    static inline LinkManager* links = nullptr;
    static inline MultiVehicleManager* vehicles = nullptr;
    static inline MAVLinkProtocol* protocol = nullptr;
    static inline QObject* mapEngine = nullptr;
    static inline QObject* logManager = nullptr;
    static inline QObject* rtk = nullptr;
    static inline QObject* positions = nullptr;
    static inline QObject* udp = nullptr;
    static inline QObject* commandTree = nullptr;
    // The airspace manager for the screens that show one; none by default.
    static inline QObject* airspace = nullptr;
    // A core plugin for the screens that read one; none by default.
    static inline QObject* plugin = nullptr;

    QString parameterFileExtension() const { return QStringLiteral("params"); }
    // As the program's global: the protocol service's id, written through to it.
    int mavlinkSystemID() const { return protocol ? protocol->getSystemId() : 0; }
    void setMavlinkSystemID(int id)
    {
        if (protocol) {
            protocol->setSystemId(id);
        }
        emit mavlinkSystemIDChanged(id);
    }

    QObject* multiGCSManager() const { return gcs; }
    QObject* airspaceManager() const { return airspace; }
    bool isPilot() const { return _isPilot; }

    // As the program's global: the last centre and zoom of the flight map.
    QGeoCoordinate flightMapPosition() const { return _mapPosition; }
    void setFlightMapPosition(const QGeoCoordinate& position)
    {
        if (position != _mapPosition) {
            _mapPosition = position;
            emit flightMapPositionChanged(position);
        }
    }
    double flightMapZoom() const { return _mapZoom; }
    void setFlightMapZoom(double zoom)
    {
        if (zoom != _mapZoom) {
            _mapZoom = zoom;
            emit flightMapZoomChanged(zoom);
        }
    }

    // As the program's: distances in the user's units.
    QObject* unitsConversion() { return &_unitsConversion; }

    qreal flightMapMinZoom() const { return 0.0; }
    qreal flightMapMaxZoom() const { return 23.0; }

    // As the program's: the map engine's last internet test while the setting asks for
    // tests. The engine is followed from the first read on (only map screens read it).
    bool isInternetAvailable()
    {
        if (!_followsEngine) {
            _followsEngine = true;
            connect(getOrvMapEngine(), &OrvMapEngine::internetUpdated, this, &ScreensGlobal::isInternetAvailableChanged);
        }
        if (settings && !settings->appSettings()->checkInternet()->rawValue().toBool()) {
            return true;
        }
        return getOrvMapEngine()->isInternetActive();
    }

signals:
    void mavlinkSystemIDChanged(int id);
    void isPilotChanged(bool isPilot);
    void flightMapPositionChanged(QGeoCoordinate position);
    void flightMapZoomChanged(double zoom);
    void isInternetAvailableChanged();

private:
    bool _isPilot = true;
    bool _followsEngine = false;
    QmlUnitsConversion _unitsConversion;
    QGeoCoordinate _mapPosition { 0.0, 0.0 };
    double _mapZoom = 2;

public:

    QObject* corePlugin() const { return plugin; }
    QObject* settingsManager() const { return settings; }
    QObject* linkManager() const { return links; }
    QObject* multiVehicleManager() const { return vehicles; }
    QObject* mapEngineManager() const { return mapEngine; }
    QObject* mavlinkLogManager() const { return logManager; }
    QObject* gpsRtk() const { return rtk; }
    QObject* orvPositionManger() const { return positions; }
    QObject* udpApi() const { return udp; }
    // No quick vehicle menu in a screen test unless one sets it.
    QObject* quickVehicleMenu() const { return quickMenu; }
    static inline QObject* quickMenu = nullptr;
    QObject* missionCommandTree() const { return commandTree; }
    QString appName() const { return QStringLiteral("Skyloom"); }
    QString orvVersion() const { return QStringLiteral("test"); }
};

class ScreensEnvironment
{
public:
    ScreensEnvironment(const QString& applicationName)
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
        QCoreApplication::setApplicationName(applicationName);
        QDir(_root.path()).mkpath(QStringLiteral("config"));
        qputenv("HOME", QFile::encodeName(_root.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_root.filePath(QStringLiteral("config"))));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
        QSettings().clear();

        // The map views find the program's map plugin.
        registerOrvGeoServicePlugin();
        Q_INIT_RESOURCE(skyloom_shell_qml);
        Q_INIT_RESOURCE(skyloom_shell_resources);
        Q_INIT_RESOURCE(skyloom_screens_qml);
        Q_INIT_RESOURCE(guided_actions_map_qml);
        Q_INIT_RESOURCE(QmlControls);
        Q_INIT_RESOURCE(InstrumentValueIcons);
        Q_INIT_RESOURCE(QuickVehicleMenu);
        Q_INIT_RESOURCE(quick_vehicle_menu_images);

        static bool registered = false;
        if (!registered) {
            registered = true;
            const QString refOnly = QStringLiteral("Reference only");
            qmlRegisterType<OrvPalette>("Orvane.Palette", 1, 0, "OrvPalette");
            qmlRegisterType<MapGrid>("Orvane", 1, 0, "MapGrid");
            qmlRegisterType<DirectionIndicatorViewCone>("Orvane.Miscellaneous", 1, 0, "DirectionIndicatorViewCone");
            qmlRegisterType<OrvMapPalette>("Orvane.Palette", 1, 0, "OrvMapPalette");
            qmlRegisterUncreatableType<Vehicle>("Orvane.Vehicle", 1, 0, "Vehicle", refOnly);
            qmlRegisterUncreatableType<ParameterManager>("Orvane.Vehicle", 1, 0, "ParameterManager", refOnly);
            qmlRegisterUncreatableType<PairingManager>("Orvane.Vehicle", 1, 0, "PairingManager", refOnly);
            qmlRegisterUncreatableType<RadioPairingInfo>("Orvane.Vehicle", 1, 0, "RadioPairingInfo", refOnly);
            qmlRegisterUncreatableType<LinkInterface>("Orvane.Vehicle", 1, 0, "LinkInterface", refOnly);
            Vehicle::registerTelemetryQmlTypes();
            qmlRegisterUncreatableType<QmlObjectListModel>("Orvane", 1, 0, "QmlObjectListModel", refOnly);
            qmlRegisterUncreatableType<InstrumentValueData>("Orvane", 1, 0, "InstrumentValueData", refOnly);
            qmlRegisterUncreatableType<OrvCorePlugin>("Orvane", 1, 0, "OrvCorePlugin", refOnly);
            qmlRegisterUncreatableType<FocusPoint>("Orvane", 1, 0, "FocusPoint", refOnly);
            QuickVehicleMenu::registerQmlTypes();
            // The guided actions' types, which the tool bar's arming controls name.
            guided_actions::registerTypes();
            qmlRegisterType<GimbalRoiTarget>("Orvane.Vehicle", 1, 0, "GimbalRoiTarget");
            qmlRegisterType<VehiclePlanLayers>("Orvane.FlightMap", 1, 0, "VehiclePlanLayers");
            ArMarkerMapModel::registerQmlType();
            qmlRegisterUncreatableType<QuillonCameraManagementController>("Orvane.Vehicle", 1, 0, "QuillonCameraManagementController", refOnly);
            qmlRegisterUncreatableType<OrvCameraManager>("Orvane.Vehicle", 1, 0, "OrvCameraManager", refOnly);
            qmlRegisterUncreatableType<OrvCameraControl>("Orvane.Vehicle", 1, 0, "OrvCameraControl", refOnly);
            qmlRegisterUncreatableType<OrvCameraStorageInfo>("Orvane.Vehicle", 1, 0, "OrvCameraStorageInfo", refOnly);
            qmlRegisterUncreatableType<CustomCameraManager>("Orvane.Vehicle", 1, 0, "CustomCameraManager", refOnly);
            qmlRegisterUncreatableType<CustomCameraControl>("Orvane.Vehicle", 1, 0, "CustomCameraControl", refOnly);
            qmlRegisterUncreatableType<CameraProjection>("Orvane.Vehicle", 1, 0, "CameraProjection", refOnly);
            qmlRegisterUncreatableType<GroupPictureAsset>("Orvane.Vehicle", 1, 0, "GroupPictureAsset", refOnly);
            qRegisterMetaType<LaserUiAdapter*>("LaserUiAdapter*");
            FactSystem::registerApplicationQmlTypes();
            OrvMapEngineManager::registerQmlType();
            qmlRegisterUncreatableType<FactValueGrid>("Orvane.Templates", 1, 0, "FactValueGrid", refOnly);
            qmlRegisterType<HorizontalFactValueGrid>("Orvane.Templates", 1, 0, "HorizontalFactValueGrid");
            qmlRegisterType<VerticalFactValueGrid>("Orvane.Templates", 1, 0, "VerticalFactValueGrid");
            FactSystem::registerQmlTypes();
            registerSetupQmlTypes();
            registerPhotoGalleryQmlTypes();
            qmlRegisterType<ParameterEditorController>("Orvane.Controllers", 1, 0, "ParameterEditorController");
            qmlRegisterType<ScreenToolsController>("Orvane.Controllers", 1, 0, "ScreenToolsController");
            qmlRegisterType<OrvFileDialogController>("Orvane.Controllers", 1, 0, "OrvFileDialogController");
            qmlRegisterType<SafDocumentCreator>("Orvane.Controllers", 1, 0, "SafDocumentCreator");
            qmlRegisterType<EditPositionDialogController>("Orvane.Controllers", 1, 0, "EditPositionDialogController");
            qmlRegisterType<OrvMapPolygon>("Orvane.FlightMap", 1, 0, "OrvMapPolygon");
            qmlRegisterType<OrvMapMultiShape>("Orvane.FlightMap", 1, 0, "OrvMapMultiShape");
            qmlRegisterType<TerrainProfile>("Orvane.Controls", 1, 0, "TerrainProfile");
            qmlRegisterType<ToolStripAction>("Orvane.Controls", 1, 0, "ToolStripAction");
            qmlRegisterType<ToolStripActionList>("Orvane.Controls", 1, 0, "ToolStripActionList");
            registerPlanQmlTypes();
            // The airspace framework's types, which the fly view's airspace panel names.
            AirspaceManager::registerQmlTypes();
            qmlRegisterSingletonType<ShapeFileHelper>("Orvane.ShapeFileHelper", 1, 0, "ShapeFileHelper",
                                                      [](QQmlEngine*, QJSEngine*) -> QObject* { return new ShapeFileHelper; });
            qmlRegisterSingletonType<ScreenToolsController>("Orvane.ScreenToolsController", 1, 0, "ScreenToolsController",
                                                            &ScreenToolsController::singletonProvider);
            // The build's singleton without the program's core plugin: its preferences
            // and the landing app client, no vehicle followed.
            qmlRegisterSingletonType<CustomQuickInterface>("CustomQuickInterface", 1, 0, "CustomQuickInterface",
                                                           [](QQmlEngine* engine, QJSEngine*) -> QObject* {
                                                               return new CustomQuickInterface(engine, nullptr);
                                                           });
            qmlRegisterUncreatableType<LTEControl>("Orvane.Controllers", 1, 0, "LTEControl", refOnly);
            qmlRegisterSingletonType<ScreensGlobal>("Orvane", 1, 0, "Orvane",
                                                    [](QQmlEngine*, QJSEngine*) -> QObject* { return new ScreensGlobal; });
            // As the program: guided actions after the types they name.
            guided_actions::registerTypes();
        }
    }

    QTemporaryDir _root;
};

// A power-supply folder laid like the kernel's: one entry "BAT0" whose type file holds
// the given text and, unless the capacity is empty, a capacity file holding it. False
// when a file could not be written.
inline bool layPowerSupply(const QString& folder, const QByteArray& type, const QString& capacity)
{
    const QString battery = QDir(folder).filePath(QStringLiteral("BAT0"));
    QFile typeFile(battery + QStringLiteral("/type"));
    if (!QDir().mkpath(battery) || !typeFile.open(QIODevice::WriteOnly) || typeFile.write(type) != type.size()) {
        return false;
    }
    if (capacity.isEmpty()) {
        return true;
    }
    QFile capacityFile(battery + QStringLiteral("/capacity"));
    return capacityFile.open(QIODevice::WriteOnly) && capacityFile.write(capacity.toUtf8()) == capacity.toUtf8().size();
}

// An engine like the program's, with every QML warning and error recorded.
class RecordingEngine : public QQmlEngine
{
public:
    RecordingEngine()
    {
        addImportPath(QStringLiteral("qrc:/"));
        addImportPath(QStringLiteral("qrc:/qml"));
        setOutputWarningsToStandardError(true);
        QObject::connect(this, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list) {
                messages << e.toString();
            }
        });
        rootContext()->setContextProperty(QStringLiteral("debugMessageModel"), &logModel);
        // The program's core plugin publishes its picture-grouping manager here; a test
        // that works it sets its own.
        rootContext()->setContextProperty(QStringLiteral("groupPicturesPerAssetManager"), static_cast<QObject*>(nullptr));
    }

    // Creates the file as the root of a window-less item tree; null on error.
    QObject* create(const QUrl& url, QString* error = nullptr)
    {
        QQmlComponent component(this, url);
        if (component.isError()) {
            if (error) {
                *error = component.errorString();
            }
            return nullptr;
        }
        QObject* object = component.create();
        if (!object && error) {
            *error = component.errorString();
        }
        return object;
    }

    AppLogModel logModel;
    QStringList messages;
};

// A settings manager with its groups, as the program sets it up.
inline SettingsManager* makeSettingsManager()
{
    auto* manager = new SettingsManager(nullptr, nullptr);
    manager->setToolbox(nullptr);
    return manager;
}

// The window's picture, saved as dir/name.png and read back from that file (a null image
// when the grab or the file failed).
inline QImage savedWindowPicture(QQuickWindow* window, const QString& dir, const QString& name)
{
    QTest::qWait(50);
    QSharedPointer<QQuickItemGrabResult> grab = window->contentItem()->grabToImage();
    if (!grab) {
        return QImage();
    }
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    ready.wait(3000);
    const QString path = QStringLiteral("%1/%2.png").arg(dir, name);
    QDir().mkpath(dir);
    grab->image().save(path);
    QImageReader reader(path);
    return reader.read();
}

// How many different colours a picture has inside area (every step-th pixel): a
// drawn screen part has more than a few, an empty one has one.
inline int coloursIn(const QImage& picture, const QRectF& area, int step = 2)
{
    const QRect inside = area.toAlignedRect().intersected(picture.rect());
    QSet<QRgb> colours;
    for (int y = inside.top(); y <= inside.bottom(); y += step) {
        for (int x = inside.left(); x <= inside.right(); x += step) {
            colours.insert(picture.pixel(x, y));
        }
    }
    return colours.size();
}

// Saves the window's picture as dir/name.png and checks that the editor item in it drew
// more than a blank area.
inline void checkEditorPicture(QQuickWindow* window, QQuickItem* editor, const QString& dir, const QString& name)
{
    const QImage picture = savedWindowPicture(window, dir, name);
    QVERIFY2(!picture.isNull(), qPrintable(name));
    QVERIFY(editor);
    QVERIFY2(coloursIn(picture, editor->mapRectToScene(QRectF(0, 0, editor->width(), editor->height()))) > 4, qPrintable(name));
}
