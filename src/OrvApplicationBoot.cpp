// Boot of the user interface, QML type registration, the event trap, queued-signal
// compression and shut-down of the application object.

#include "GuidedActions/GuidedActionsRegistration.h"
#include "Joystick/JoystickManager.h"
#include "Joystick/KeyboardControl.h"
#include "Joystick/KeyboardInputManager.h"
#include "Joystick/BasicVehicleControl.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickActions.h"
#include "JoystickComponent.h"
#include "OrvApplication.h"
#include "Laser.h"
#include "CameraProjection.h"
#include "CustomCameraControl.h"
#include "CustomCameraManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "FocusPoint.h"
#include "GimbalRoiTarget.h"
#include "GimbalManager.h"
#include "Autotune.h"
#include "VehicleMavlinkMonitor.h"
#include "VehicleMessageHandler.h"
#include "VehicleObjectAvoidance.h"
#include "VehicleSensors.h"
#include "VehicleRadio.h"
#include "TrajectoryPoints.h"
#include "GeneratorStatus.h"
#include "SafePointLandApproaches.h"
#include "OfflineTileSet.h"
#include "OrvMapEngine.h"
#include "Parameters/ParameterExt.h"
#include "AnalyzeView/MAVLinkInspectorController.h"
#include "QuillonCameraManagementController.h"

#include "AppMessages.h"
#include "DialogType.h"
#include "Utility/DirectionIndicatorViewCone.h"
#include "Utility/OrvTemporaryFolder.h"
#include "Utility/UtilHelpers.h"
#include "AppSettings.h"
#include "Fact.h"
#include "FactSystem.h"
#include "FactValueGrid.h"
#include "SettingsManager.h"
#include "InstrumentValueData.h"
#include "KMLHelper.h"
#include "LinkInterface.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "OrvFileDialogController.h"
#include "OrvImageProvider.h"
#include "OrvPalette.h"
#include "OrvWidgetPalette.h"
#include "MultiGCSManager.h"
#include "OrvaneQmlGlobal.h"
#include "GuidedActions/Actions/HomePosition.h"
#include "VideoManager.h"
#include "VideoReceiver.h"
#include "ParameterEditorController.h"
#include "Utility/ProgressStatusMetadata.h"
#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "MissionCommandTree.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "MissionSettingsItem.h"
#include "RallyPoint.h"
#include "OrvGeoBoundingCube.h"
#include "OrvMapCircle.h"
#include "OrvMapPolygon.h"
#include "OrvMapPolyline.h"
#include "OrvMapFigureEight.h"
#include "OrvMapMultiShape.h"
#include "VehiclePlanLayers.h"
#include "QmlObjectListModel.h"
#include "ScreenToolsController.h"
#include "PlanQmlTypes.h"
#include "SetupQmlTypes.h"
#include "PhotoGalleryQmlTypes.h"
#include "ShapeFileHelper.h"
#include "ToolStripAction.h"
#include "ToolStripActionList.h"
#include "TerrainProfile.h"
#include "EditPositionDialogController.h"
#include "OrvCorePlugin.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "SafDocumentCreator.h"
#include "GPS/OrvPositionManager.h"
#include "UdpApi.h"
#include "RemoteIDManager.h"
#include "PairingManager.h"
#include "WifiController.h"

#include <QFont>
#include <QFontDatabase>
#include <QZXing.h>
#include <QQuickImageProvider>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml>

#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

#include "ConnectionManager/QConnectionManager.h"
#include "SimpleLinkChooser/SimpleLinkChooser.h"
#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "Utility/OrvNetworkAccess.h"

#include <exception>
#include <typeinfo>

FinishVideoInitialization::FinishVideoInitialization(VideoManager* manager) : _manager(manager) {}

void FinishVideoInitialization::run()
{
    if (_manager) {
        _manager->_initVideo();
    }
}

namespace {

const char* kRefOnly = "Reference only";

// How long the shut-down waits for the video streams to close. The quit after SIGTERM
// has five seconds in all (main.cpp).
constexpr int kVideoStreamsEndMsecs = 3000;

bool alreadyHandlingException = false;

QByteArray demangledName(const char* mangled)
{
    return QByteArray::fromStdString(util::demangle(mangled));
}

void handleException(const QObject* receiver, const QEvent* event, const char* exceptionType, const char* what)
{
    if (alreadyHandlingException) {
        return;
    }
    alreadyHandlingException = true;

    QString logFile = QStringLiteral("<unknown>");
    if (AppLogModel* model = AppMessages::getModel()) {
        if (model->logFile().exists()) {
            logFile = model->logFile().fileName();
        }
    }
    const QByteArray eventType = event ? demangledName(typeid(*event).name()) : QByteArray("unknown");
    const QByteArray receiverType = receiver ? demangledName(typeid(*receiver).name()) : QByteArray("unknown");

    qCritical().noquote().nospace() << "Caught an exception of '" << exceptionType << "' while sending event:\n"
                                    << "    what(): " << what << "\n"
                                    << "    Event type: " << eventType << "\n"
                                    << "    Receiver type: " << receiverType;

    // Without a display (offscreen or minimal platform) nobody can answer the box.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Internal Error"),
                        QStringLiteral("SKL has encountered an internal error and will now exit.\n"
                                       "The log file can be found at:\n\"%1\"").arg(logFile),
                        QMessageBox::Ok);
        box.exec();
    }
    qFatal("Terminating program");
}

} // namespace

namespace {
/// Hands image requests of the QML engine to the toolbox's image provider. The
/// engine owns (and deletes) this handle; the provider stays with the toolbox.
class OrvImageProviderHandle : public QQuickImageProvider
{
public:
    explicit OrvImageProviderHandle(OrvImageProvider* provider)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , _provider(provider)
    {
    }
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        return _provider ? _provider->requestImage(id, size, requestedSize) : QImage();
    }

private:
    QPointer<OrvImageProvider> _provider;
};

QObject* orvaneQmlGlobalSingletonFactory(QQmlEngine*, QJSEngine*)
{
    auto* qmlGlobal = new OrvaneQmlGlobal(orvApp(), orvApp()->toolbox());
    qmlGlobal->setToolbox(orvApp()->toolbox());
    guided_actions::HomePosition::setMapPositionSource([global = QPointer<OrvaneQmlGlobal>(qmlGlobal)]() {
        return global ? global->flightMapPosition() : QGeoCoordinate();
    });
    return qmlGlobal;
}

QObject* screenToolsControllerSingletonFactory(QQmlEngine*, QJSEngine*)
{
    return new ScreenToolsController();
}

QObject* shapeFileHelperSingletonFactory(QQmlEngine*, QJSEngine*)
{
    return new ShapeFileHelper();
}

QObject* kmlHelperSingletonFactory(QQmlEngine*, QJSEngine*)
{
    return new KMLHelper();
}
} // namespace

void OrvApplication::initCommon()
{
    // The registration table of the program, in its order. Each subsystem adds its
    // rows at their places as it arrives.
    qmlRegisterType<OrvPalette>("Orvane.Palette", 1, 0, "OrvPalette");
    qmlRegisterType<OrvMapPalette>("Orvane.Palette", 1, 0, "OrvMapPalette");

    qmlRegisterUncreatableType<Vehicle>("Orvane.Vehicle", 1, 0, "Vehicle", kRefOnly);
    KeyboardInputManager::registerQmlTypes();
    qmlRegisterUncreatableType<GimbalManager>("Orvane.Vehicle", 1, 0, "GimbalHandler", kRefOnly);
    qmlRegisterUncreatableType<Autotune>("Orvane.Vehicle", 1, 0, "Autotune", kRefOnly);
    qmlRegisterUncreatableType<MissionManager>("Orvane.Vehicle", 1, 0, "MissionManager", kRefOnly);
    qmlRegisterUncreatableType<ParameterManager>("Orvane.Vehicle", 1, 0, "ParameterManager", kRefOnly);
    qmlRegisterUncreatableType<VehicleMavlinkMonitor>("Orvane.Vehicle", 1, 0, "VehicleMavlinkMonitor", kRefOnly);
    qmlRegisterUncreatableType<VehicleMessage>("Orvane.Vehicle", 1, 0, "VehicleMessage", kRefOnly);
    qmlRegisterUncreatableType<VehicleMessageHandler>("Orvane.Vehicle", 1, 0, "VehicleMessageHandler", kRefOnly);
    qmlRegisterUncreatableType<VehicleObjectAvoidance>("Orvane.Vehicle", 1, 0, "VehicleObjectAvoidance", kRefOnly);
    qmlRegisterUncreatableType<VehicleSensors>("Orvane.Vehicle", 1, 0, "VehicleSensors", kRefOnly);
    qmlRegisterUncreatableType<VehicleRadio>("Orvane.Vehicle", 1, 0, "VehicleRadio", kRefOnly);
    qmlRegisterUncreatableType<OrvCameraManager>("Orvane.Vehicle", 1, 0, "OrvCameraManager", kRefOnly);
    qmlRegisterUncreatableType<OrvCameraControl>("Orvane.Vehicle", 1, 0, "OrvCameraControl", kRefOnly);
    qmlRegisterUncreatableType<CustomCameraManager>("Orvane.Vehicle", 1, 0, "CustomCameraManager", kRefOnly);
    qmlRegisterUncreatableType<CustomCameraControl>("Orvane.Vehicle", 1, 0, "CustomCameraControl", kRefOnly);
    qmlRegisterUncreatableType<CameraProjection>("Orvane.Vehicle", 1, 0, "CameraProjection", kRefOnly);
    qRegisterMetaType<SystemMode>("SystemMode");
    qmlRegisterUncreatableType<OrvCameraStorageInfo>("Orvane.Vehicle", 1, 0, "OrvCameraStorageInfo", kRefOnly);
    qmlRegisterUncreatableType<OrvVideoStreamInfo>("Orvane.Vehicle", 1, 0, "OrvVideoStreamInfo", kRefOnly);
    qmlRegisterUncreatableType<LinkInterface>("Orvane.Vehicle", 1, 0, "LinkInterface", kRefOnly);
    qmlRegisterUncreatableType<SafePointLandApproaches>("Orvane.Vehicle", 1, 0, "SafePointLandApproaches", kRefOnly);
    qRegisterMetaType<LaserUiAdapter*>("LaserUiAdapter*");

    qmlRegisterUncreatableType<QmlObjectListModel>("Orvane", 1, 0, "QmlObjectListModel", kRefOnly);
    qmlRegisterUncreatableType<Joystick>("Orvane.JoystickManager", 1, 0, "Joystick", kRefOnly);
    qmlRegisterUncreatableType<JoystickManager>("Orvane.JoystickManager", 1, 0, "JoystickManager", kRefOnly);
    qmlRegisterUncreatableType<AssignableButtonAction>("Orvane.JoystickManager", 1, 0, "AssignableButtonAction", kRefOnly);
    qRegisterMetaType<Joystick*>("Joystick*");
    qRegisterMetaType<JoystickComponent*>("JoystickComponent*");
    BasicVehicleControl::registerQml();
    QuickVehicleMenu::registerQmlTypes();
    QConnectionManager::registerQmlTypes();
    simple_link_chooser::SimpleLinkChooser::registerQmlTypes();
    qmlRegisterUncreatableType<OrvGeoBoundingCube>("Orvane.FlightMap", 1, 0, "OrvGeoBoundingCube", kRefOnly);
    qmlRegisterUncreatableType<TrajectoryPoints>("Orvane.FlightMap", 1, 0, "TrajectoryPoints", kRefOnly);
    qmlRegisterType<OrvMapPolygon>("Orvane.FlightMap", 1, 0, "OrvMapPolygon");
    qmlRegisterType<OrvMapCircle>("Orvane.FlightMap", 1, 0, "OrvMapCircle");
    qmlRegisterType<OrvMapPolyline>("Orvane.FlightMap", 1, 0, "OrvMapPolyline");
    qmlRegisterType<OrvMapMultiShape>("Orvane.FlightMap", 1, 0, "OrvMapMultiShape");
    qmlRegisterType<OrvMapFigureEight>("Orvane.FlightMap", 1, 0, "OrvMapFigureEight");
    qmlRegisterType<VehiclePlanLayers>("Orvane.FlightMap", 1, 0, "VehiclePlanLayers");
    // The plan's items (mission, take-off, rally points, flight-path segments) come with
    // the plan's controllers, in registerPlanQmlTypes below.
    qmlRegisterUncreatableType<MissionCommandTree>("Orvane", 1, 0, "MissionCommandTree", kRefOnly);
    qmlRegisterUncreatableType<InstrumentValueData>("Orvane", 1, 0, "InstrumentValueData", kRefOnly);
    qmlRegisterUncreatableType<ProgressStatusMetadata>("Orvane", 1, 0, "ProgressStatusMetadata", kRefOnly);
    qmlRegisterUncreatableType<OrvCorePlugin>("Orvane", 1, 0, "OrvCorePlugin", kRefOnly);
    qmlRegisterUncreatableType<MAVLinkChartController>("Orvane", 1, 0, "MAVLinkChart", kRefOnly);
    qmlRegisterUncreatableType<FocusPoint>("Orvane", 1, 0, "FocusPoint", kRefOnly);
    qmlRegisterType<GimbalRoiTarget>("Orvane.Vehicle", 1, 0, "GimbalRoiTarget");
    qmlRegisterUncreatableType<QuillonCameraManagementController>("Orvane.Vehicle", 1, 0, "QuillonCameraManagementController", kRefOnly);

    // FactValueSliderListModel ("Orvane.FactControls"), FlightMapSettings and
    // TerrainSettings ("Orvane.SettingsManager").
    FactSystem::registerApplicationQmlTypes();

    qmlRegisterUncreatableType<FactValueGrid>("Orvane.Templates", 1, 0, "FactValueGrid", kRefOnly);
    qmlRegisterType<HorizontalFactValueGrid>("Orvane.Templates", 1, 0, "HorizontalFactValueGrid");
    qmlRegisterType<VerticalFactValueGrid>("Orvane.Templates", 1, 0, "VerticalFactValueGrid");

    qmlRegisterType<ParameterEditorController>("Orvane.Controllers", 1, 0, "ParameterEditorController");
    qmlRegisterType<ScreenToolsController>("Orvane.Controllers", 1, 0, "ScreenToolsController");
    qmlRegisterType<OrvFileDialogController>("Orvane.Controllers", 1, 0, "OrvFileDialogController");
    qmlRegisterType<EditPositionDialogController>("Orvane.Controllers", 1, 0, "EditPositionDialogController");

    // VehicleComponent and AutoPilotPlugin ("Orvane.AutoPilotPlugin") and the setup
    // pages' controllers ("Orvane.Controllers").
    registerSetupQmlTypes();

    // The plan master controller and the plan parts it hands out ("Orvane.Controllers").
    registerPlanQmlTypes();

    // The photo gallery's store, downloader, vehicle connection, model and viewer.
    registerPhotoGalleryQmlTypes();

    qmlRegisterType<ToolStripAction>("Orvane.Controls", 1, 0, "ToolStripAction");
    qmlRegisterType<ToolStripActionList>("Orvane.Controls", 1, 0, "ToolStripActionList");
    qmlRegisterType<TerrainProfile>("Orvane.Controls", 1, 0, "TerrainProfile");

    qmlRegisterType<SafDocumentCreator>("Orvane.Controllers", 1, 0, "SafDocumentCreator");

    qmlRegisterUncreatableType<GeneratorStatus>("Orvane.GeneratorStatus", 1, 0, "GeneratorStatus", kRefOnly);
    qmlRegisterUncreatableType<MultiGCSManager>("Orvane.MultiGCSManager", 1, 0, "MultiGCSManager", kRefOnly);
    OfflineTileSet::registerQmlType();
    qmlRegisterUncreatableType<OrvPositionManager>("Orvane.OrvPositionManager", 1, 0, "OrvPositionManager", kRefOnly);
    qmlRegisterUncreatableType<RemoteIDManager>("Orvane.Vehicle", 1, 0, "RemoteIDManager", kRefOnly);
    qmlRegisterUncreatableType<UdpApi>("Orvane", 1, 0, "UdpApi", kRefOnly);
    qmlRegisterUncreatableType<PairingManager>("Orvane.Vehicle", 1, 0, "PairingManager", kRefOnly);
    qmlRegisterUncreatableType<RadioPairingInfo>("Orvane.Vehicle", 1, 0, "RadioPairingInfo", kRefOnly);
    qmlRegisterUncreatableType<WifiController>("Orvane.Vehicle", 1, 0, "WifiController", kRefOnly);

    qmlRegisterUncreatableType<ParameterExt>("Orvane.ParameterExt", 1, 0, "ParameterExt", kRefOnly);
    qmlRegisterUncreatableType<DialogType>("Orvane.DialogType", 1, 0, "DialogType", kRefOnly);

    qRegisterMetaType<ShapeFileHelper::ShapeType>("ShapeFileHelper::ShapeType");
    qRegisterMetaType<OfflineTileSet::TileInfo_t>("TileInfo_t");
    qRegisterMetaType<OfflineTileSet::TileSetInfo_t>("TileSetInfo_t");

    qmlRegisterSingletonType<OrvaneQmlGlobal>("Orvane", 1, 0, "Orvane", orvaneQmlGlobalSingletonFactory);
    qmlRegisterSingletonType<ScreenToolsController>("Orvane.ScreenToolsController", 1, 0, "ScreenToolsController",
                                                    screenToolsControllerSingletonFactory);
    qmlRegisterSingletonType<ShapeFileHelper>("Orvane.ShapeFileHelper", 1, 0, "ShapeFileHelper", shapeFileHelperSingletonFactory);
    qmlRegisterSingletonType<KMLHelper>("Orvane.KMLHelper", 1, 0, "KMLHelper", kmlHelperSingletonFactory);

    qRegisterMetaType<ShapeFileHelper::ShapeInfo>("ShapeFileHelper::ShapeInfo");

    // Guided actions last: their types name those registered above.
    guided_actions::registerTypes();
}

bool OrvApplication::initForNormalAppBoot()
{
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans")) < 0) {
        qCWarning(ApplicationLog) << "Could not load /fonts/opensans font";
    }
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans-demibold")) < 0) {
        qCWarning(ApplicationLog) << "Could not load /fonts/opensans-demibold font";
    }

    _networkAccessManager.reset(new OrvNetworkAccess());
    _networkAccessManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

    QSettings settings;

    QZXing::registerQMLTypes();

    // GStreamer's start, begun with the application, goes on while the user interface is
    // made: the fly view makes its video items (GStreamer's Qt Quick sink brings one of
    // them) once the video manager says it has ended.

    // The interface's default font at the operator's size, before any page is made: the
    // pages size their texts from it as they are made, so a new size shows from the next
    // start.
    if (AppSettings* appSettings = _toolbox ? _toolbox->settingsManager()->appSettings() : nullptr) {
        Fact* size = appSettings->appFontPointSize();
        const uint points = size->rawValue().toUInt();
        if (points >= size->rawMin().toUInt() && points <= size->rawMax().toUInt()) {
            QFont font = QApplication::font();
            font.setPointSize(int(points));
            QApplication::setFont(font);
        } else {
            qCWarning(ApplicationLog) << "Application font size" << points << "pt is not one of" << size->rawMin().toUInt()
                                      << "to" << size->rawMax().toUInt() << "pt: the system's size is kept";
        }
        qCInfo(ApplicationLog) << "Application font:" << QApplication::font().pointSize() << "pt";
    }

    OrvCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
    if (corePlugin) {
        // The desktop's file dialogs that the pages open are widgets: they take the
        // colour scheme from the application's widget palette.
        new OrvWidgetPalette(this);
        _qmlAppEngine = corePlugin->createQmlApplicationEngine(this);
        corePlugin->createRootWindow(_qmlAppEngine);
    }

    if (_qmlAppEngine) {
        QZXing::registerQMLImageProvider(*_qmlAppEngine);
    }
    if (_qmlAppEngine && _toolbox->imageProvider()) {
        // The engine takes ownership of the providers it is given, so it gets a
        // forwarding provider and the toolbox keeps its manager.
        _qmlAppEngine->addImageProvider(QStringLiteral("OrvImages"), new OrvImageProviderHandle(_toolbox->imageProvider()));
    }

    if (mainRootWindow()) {
        qCInfo(ApplicationLog) << "Root window created";
    } else {
        qCWarning(ApplicationLog) << "Root window could not be created";
    }

    // The video sinks are made on the root window's video items once it renders.
    if (QQuickWindow* root = mainRootWindow()) {
        if (VideoManager* videoManager = _toolbox->videoManager()) {
            root->scheduleRenderJob(new FinishVideoInitialization(videoManager), QQuickWindow::BeforeSynchronizingStage);
        }
    }

    connect(this, &OrvApplication::checkForLostLogFiles, _toolbox->mavlinkProtocol(), &MAVLinkProtocol::checkForLostLogFiles);
    recoverLostTelemetryLogs();

    _toolbox->linkManager()->loadLinkConfigurationList();

    // Joysticks and keyboard control start here with their managers.
    _toolbox->joystickManager()->init();
    if (KeyboardInputManager* keyboard = _toolbox->keyboardInputManager()) {
        keyboard->init();
        keyboard->setupEventFilter(true, mainRootWindow());
        // A key bound to Toggle Map/Video swaps the fly view's map and video.
        KeyboardControl* keys = keyboard->getKeyboardControlByIndex(BasicVehicleControl::BUTTON_MAPPING_LIST_KB);
        if (keys && corePlugin) {
            connect(keys, &BasicVehicleControl::toggleMapVideo, corePlugin,
                    [corePlugin]() { corePlugin->setMainIsMap(!corePlugin->mainIsMap()); });
        }
    }

    if (_settingsUpgraded) {
        showAppMessage(tr("The format for %1 saved settings has been modified. "
                          "Your saved settings have been reset to defaults.").arg(applicationName()));
    }
    if (OrvMapEngine* mapEngine = getOrvMapEngine(); mapEngine && mapEngine->wasCacheReset()) {
        showAppMessage(tr("The Offline Map Cache database has been upgraded. "
                          "Your old map cache sets have been reset."));
    }

    settings.sync();
    return true;
}

void OrvApplication::recoverLostTelemetryLogs()
{
    // The logs found now are saved without making room for them: logs of an
    // earlier run never push the user's saved flights out.
    _recoveringLostLogs = true;
    emit checkForLostLogFiles();
    _recoveringLostLogs = false;
}

void OrvApplication::shutdown()
{
    qCInfo(ApplicationLog) << "Shutting down";
    // A quit that comes while GStreamer still starts (the plugin scan of a first run) waits
    // for it here: its thread loads plugins, and the process's exit, which runs the
    // libraries' finalisers under the loader's lock, would otherwise wait on it for ever.
    VideoReceiver::waitForVideoReceiverInitialization();
    delete _qmlAppEngine;
    _qmlAppEngine = nullptr;
    _mainRootWindow = nullptr;

    if (_toolbox) {
        _toolbox->shutdown();
        _toolbox->deleteLater();
        _toolbox = nullptr;
    }
    // The video streams close on their own threads, which log what they do and what
    // GStreamer tells them: the process goes on to its end once they have ended.
    if (!VideoReceiver::waitForVideoStreamsToEnd(kVideoStreamsEndMsecs)) {
        qCWarning(ApplicationLog) << "The video streams did not close within" << kVideoStreamsEndMsecs << "ms";
    }
    // The toolbox, and with it the vehicles, is not destroyed on the way out: what they
    // were still fetching into temporary folders goes now, with the links closed.
    if (const int removed = OrvTemporaryFolder::removeAll()) {
        qCInfo(ApplicationLog) << "Removed" << removed << "temporary folders of unfinished transfers";
    }
}

bool OrvApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleException(receiver, event, demangledName(typeid(e).name()).constData(), e.what());
    } catch (...) {
        handleException(receiver, event, "<unknown>", "unknown");
    }
    return false;
}

void OrvApplication::SignalList::add(const QMetaMethod& signal)
{
    const QMetaObject* metaObject = signal.enclosingMetaObject();
    if (!metaObject || signal.methodType() != QMetaMethod::Signal) {
        return;
    }
    int signalCount = 0;
    for (int i = 0; i <= signal.methodIndex(); i++) {
        if (metaObject->method(i).methodType() == QMetaMethod::Signal) {
            signalCount++;
        }
    }
    QWriteLocker locker(&_lock);
    _signalMap[metaObject].insert(signalCount - 1);
}

bool OrvApplication::SignalList::contains(const QMetaObject* metaObject, int signalIndex) const
{
    QReadLocker locker(&_lock);
    const auto it = _signalMap.constFind(metaObject);
    return it != _signalMap.constEnd() && it->contains(signalIndex);
}

OrvApplication::SignalList& OrvApplication::compressedSignals()
{
    static SignalList signalList;
    return signalList;
}

namespace {
// The slot object of a queued delivery to a functor or member-function slot. Qt keeps
// it as the first member behind the abstract meta-call event; every such delivery
// reports the same method id, so the slot object is what tells two slots apart.
const void* slotObjectOf(const QMetaCallEvent* event)
{
    const char* base = reinterpret_cast<const char*>(event) + sizeof(QAbstractMetaCallEvent);
    return *reinterpret_cast<const void* const*>(base);
}
} // namespace

bool OrvApplication::compressEvent(QEvent* event, QObject* receiver, QPostEventList* postedEvents)
{
    if (event->type() != QEvent::MetaCall) {
        return QApplication::compressEvent(event, receiver, postedEvents);
    }

    auto* metaCallEvent = static_cast<QMetaCallEvent*>(event);
    const QObject* sender = metaCallEvent->sender();
    // Only deliveries of registered signals merge. Queued calls without a sender
    // (invokeMethod, zero-time single-shot functors) are separate requests and are
    // never dropped.
    if (!sender || !compressedSignals().contains(sender->metaObject(), metaCallEvent->signalId())) {
        return false;
    }

    for (QPostEvent& cur : *postedEvents) {
        if (cur.receiver != receiver || !cur.event || cur.event->type() != event->type()) {
            continue;
        }
        auto* pending = static_cast<QMetaCallEvent*>(cur.event);
        if (pending->sender() != sender || pending->signalId() != metaCallEvent->signalId() || pending->id() != metaCallEvent->id()
            || slotObjectOf(pending) != slotObjectOf(metaCallEvent)) {
            continue;
        }
        // The new event takes the place (and the posted state) of the pending one;
        // the pending one leaves the list as an event that is no longer posted.
        QEvent& newEvent = *event;
        newEvent = *static_cast<QEvent*>(pending);
        QEvent& oldEvent = *pending;
        oldEvent = QEvent(QEvent::MetaCall);
        delete pending;
        cur.event = event;
        return true;
    }
    return false;
}
