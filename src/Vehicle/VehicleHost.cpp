/*
 * Connects vehicle code to the application around it. Calls look up the application, toolbox,
 * plugin or settings group at the moment of use, and a missing one leads to a default answer, a
 * log line or no action, so an answer can change once a service appears. Callers reach the host
 * through vehicleHost, which gives the installed one or a built-in default. Each host object keeps
 * two bounded lists of messages it has shown, so that they can be withdrawn later by sender or by
 * vehicle. The installed host, the winch control and the registered services are held as borrowed
 * pointers.
 */
#include "VehicleHost.h"

#include <QCoreApplication>
#include <QDebug>

#include "AudioOutput.h"
#include "OrvAppServices.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "OrvCorePlugin.h"
#include "OrvImageProvider.h"
#include "OrvOptions.h"
#include "PlanViewSettings.h"
#include "GimbalSettings.h"
#include "MediaManager.h"
#include "VideoManager.h"
#include "ADSBVehicleManager.h"
#include "AirspaceManager.h"
#include "AISVehicleManager.h"
#include "MultiGCSManager.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "LinkSettings.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "VideoSettings.h"
#include "Fact.h"
#include "GeometryImage.h"
#include "GPS/OrvPositionManager.h"
#include "JoystickSDL.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>

#include <QQmlApplicationEngine>

VehicleHost::~VehicleHost() = default;

namespace {
// A function-local static is built on first use, so the pointer is ready even if a control is set
// while other static objects are still being constructed.
QPointer<QObject>& winchControlPointer()
{
    static QPointer<QObject> control;
    return control;
}
} // namespace

void setWinchControl(QObject* control)
{
    winchControlPointer() = control;
}

QObject* winchControl()
{
    return winchControlPointer().data();
}

void VehicleHost::winchCommandAcknowledged()
{
    if (QObject* control = winchControl()) {
        // Set by name, so the control's class need not be known here. On an object that does not
        // declare the property, Qt adds a dynamic one of that name instead.
        control->setProperty("waitingForAck", false);
    }
}

QSharedPointer<QNetworkAccessManager> VehicleHost::networkAccessManager()
{
    if (OrvApplication* app = orvApp()) {
        return app->networkAccessManager();
    }
    return nullptr;
}

qint64 VehicleHost::millisecondsSinceStart()
{
    if (OrvApplication* app = orvApp()) {
        return app->millisecondsSinceStart();
    }
    // Without an application the count runs from the first call, not from program start: that call
    // gives about 0, one five seconds later about 5000. The two clocks have different origins, so
    // values from before and after the application exists must not be compared. The validity check
    // starts the timer once; restarting it would send time back to 0.
    static QElapsedTimer sinceFirstUse;
    if (!sinceFirstUse.isValid()) {
        sinceFirstUse.start();
    }
    return sinceFirstUse.elapsed();
}

StationPosition* VehicleHost::stationPosition()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    return toolbox ? toolbox->positionManager() : nullptr;
}

// The flag is written on every path, so serviceAvailable must not be null. An empty result has two
// meanings that only the flag separates: false means there is no application to ask, true means
// that no user or no operator id is stored.
QString VehicleHost::operatorId(bool* serviceAvailable)
{
    *serviceAvailable = orvApp() != nullptr;
    if (!*serviceAvailable) {
        return QString();
    }
    // The signed-in user as the online service keeps it in the settings file (group
    // "OnlineService"): a stored user ("currentUser" present) brings its operator id,
    // without one there is no user and so no id.
    QSettings settings;
    settings.beginGroup(QStringLiteral("OnlineService"));
    if (!settings.contains(QStringLiteral("currentUser"))) {
        return QString();
    }
    return settings.value(QStringLiteral("operatorId")).toString();
}

QString VehicleHost::vehicleComputerAddress()
{
    if (!orvApp()) {
        return QString();
    }
    // The default stands in only while the key is missing. A stored empty text is returned as it
    // is, which switches the asking off.
    return QSettings().value(QStringLiteral("Kestrum/vehicleComputerAddress"), QStringLiteral("192.168.168.2")).toString();
}

QString VehicleHost::radioBoxAddress()
{
    if (!orvApp()) {
        return QString();
    }
    return QSettings().value(QStringLiteral("Kestrum/radioBoxAddress"), QStringLiteral("192.168.168.1")).toString();
}

void VehicleHost::showAppMessage(const QString& message)
{
    if (OrvApplication* app = orvApp()) {
        app->showAppMessage(message);
    } else {
        qInfo() << "showAppMessage" << message;
    }
}

// A message is identified by its text alone, so the caller has to pass exactly what it gave to
// showAppMessage. That is why the lists below keep the full text of what they showed.
void VehicleHost::withdrawAppMessage(const QString& message)
{
    if (OrvApplication* app = orvApp()) {
        app->withdrawAppMessage(message);
    } else {
        qInfo() << "withdrawAppMessage" << message;
    }
}

namespace {

// A text with its figures (distances, seconds, ports) left out.
QString withoutFigures(const QString& text)
{
    QString words;
    words.reserve(text.size());
    for (const QChar c : text) {
        // Only digits go; signs, points and spaces stay. "12 m away" and "7 m away" both become "
        // m away" and count as the same words, but "1.5 m" leaves ". m" and does not match "15 m",
        // which leaves " m".
        if (!c.isDigit()) {
            words.append(c);
        }
    }
    return words;
}

} // namespace

// Keeps at most one refusal per wording for a given vehicle id, link and source. With "heard 12 s
// ago" kept, the same text again returns early, while "heard 15 s ago" removes the old entry,
// withdraws its message and is then appended and shown. Showing and withdrawing go through the
// virtual methods, so a derived host gets this bookkeeping without repeating it.
void VehicleHost::showSenderRefusal(int vehicleId, const QString& linkName, quint64 source, const QString& message)
{
    // The same sender refused once more for the same reason (after the vehicle was removed
    // again): told as it stands, the refusal kept since is still what holds and is not shown
    // twice; told with other figures (how far, how long ago), it takes that one's place.
    const QString words = withoutFigures(message);
    // Walked from the end because entries are removed on the way: remove(i) shifts only those
    // behind i, which have been looked at already. The other loops over these lists rely on the
    // same order.
    for (int i = _senderRefusals.count() - 1; i >= 0; i--) {
        const SenderRefusal& refusal = _senderRefusals.at(i);
        if (refusal.vehicleId != vehicleId || refusal.linkName != linkName || refusal.source != source) {
            continue;
        }
        if (refusal.message == message) {
            return;
        }
        if (withoutFigures(refusal.message) == words) {
            // refusal refers into the vector and is no longer valid after remove(i), so the text
            // needed for the withdrawal is copied first.
            const QString before = refusal.message;
            _senderRefusals.remove(i);
            withdrawAppMessage(before);
        }
    }
    // Room is made before the append: with 16 kept, the seventeenth pushes out the first and the
    // count stays at 16. The entry pushed out is only forgotten here; withdrawAppMessage is not
    // called for it.
    if (_senderRefusals.count() >= kMaxSenderRefusals) {
        _senderRefusals.removeFirst();
    }
    _senderRefusals.append(SenderRefusal{ vehicleId, linkName, source, message });
    showAppMessage(message);
}

void VehicleHost::withdrawSenderRefusals(int vehicleId, const QString& linkName, quint64 source)
{
    for (int i = _senderRefusals.count() - 1; i >= 0; i--) {
        const SenderRefusal& refusal = _senderRefusals.at(i);
        // Source 0 works as a wildcard in one direction. A refusal kept with 0 covers the whole
        // link and goes when any source on it is accepted, but a call with source 0 removes only
        // entries kept with 0, not those of single senders.
        if (refusal.vehicleId == vehicleId && refusal.linkName == linkName && (refusal.source == source || refusal.source == 0)) {
            const QString message = refusal.message;
            _senderRefusals.remove(i);
            withdrawAppMessage(message);
        }
    }
}

// Unlike refusals, these are not compared with what is already kept: the same text told twice
// makes two entries and is shown twice. The vehicle pointer serves only as a key and is never
// dereferenced, so it may belong to an object already being destroyed.
void VehicleHost::showVehicleMessage(const void* vehicle, const QString& linkName, quint64 source, const QString& message)
{
    if (_vehicleMessages.count() >= kMaxVehicleMessages) {
        _vehicleMessages.removeFirst();
    }
    _vehicleMessages.append(VehicleMessage{ vehicle, linkName, source, message });
    showAppMessage(message);
}

void VehicleHost::withdrawVehicleMessages(const void* vehicle)
{
    for (int i = _vehicleMessages.count() - 1; i >= 0; i--) {
        if (_vehicleMessages.at(i).vehicle == vehicle) {
            const QString message = _vehicleMessages.at(i).message;
            _vehicleMessages.remove(i);
            withdrawAppMessage(message);
        }
    }
}

void VehicleHost::withdrawVehicleMessages(const void* vehicle, const QString& linkName, quint64 source)
{
    for (int i = _vehicleMessages.count() - 1; i >= 0; i--) {
        const VehicleMessage& told = _vehicleMessages.at(i);
        // All three must match exactly, and 0 is no wildcard here: a message told while no sender
        // was known stays when the vehicle leaves a known one, and goes with the removal of the
        // vehicle.
        if (told.vehicle == vehicle && told.linkName == linkName && told.source == source) {
            const QString message = told.message;
            _vehicleMessages.remove(i);
            withdrawAppMessage(message);
        }
    }
}

// Needed although nothing changes on screen: a vehicle created later can be given the same
// address, and entries left behind would then be taken for its own.
void VehicleHost::forgetVehicleMessages(const void* vehicle)
{
    for (int i = _vehicleMessages.count() - 1; i >= 0; i--) {
        if (_vehicleMessages.at(i).vehicle == vehicle) {
            _vehicleMessages.remove(i);
        }
    }
}

void VehicleHost::showAppDialog(const QString& title, const QString& message, int dialogType)
{
    if (OrvApplication* app = orvApp()) {
        app->showAppDialog(title, message, dialogType);
    } else {
        qInfo() << "showAppDialog" << title << message;
    }
}

void VehicleHost::showMessage(const QString& message, int messageType, int category)
{
    if (OrvApplication* app = orvApp()) {
        app->showMessage(message, messageType, category);
    } else {
        qInfo() << "showMessage" << messageType << message;
    }
}

void VehicleHost::publishFlowImage(const QImage& image, int vehicleId)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    if (toolbox && toolbox->imageProvider()) {
        // setImage takes a pointer to a modifiable image, so it gets a local copy and the caller's
        // const image stays untouched. QImage shares its pixels until one side writes, which keeps
        // the copy cheap.
        QImage copy = image;
        toolbox->imageProvider()->setImage(&copy, vehicleId);
    }
}

AppSettings* VehicleHost::appSettings()
{
    return OrvAppServices::appSettings();
}

void VehicleHost::say(const QString& text)
{
    qInfo() << "say" << text;
}

// With an audio output the check is handed over and not asked here; without one it is asked once,
// just before the text goes to the one-argument say. The emptiness test has to come first, because
// calling an empty std::function throws. That say is virtual, so a host overriding only it still
// receives these texts.
void VehicleHost::say(const QString& text, int alertClass, int severity, std::function<bool()> stillValid)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    if (toolbox && toolbox->audioOutput()) {
        toolbox->audioOutput()->say(text, static_cast<AudioOutput::AlertClass>(alertClass), severity, std::move(stillValid));
    } else if (!stillValid || stillValid()) {
        say(text);
    }
}

QString VehicleHost::applicationName()
{
    return QCoreApplication::applicationName();
}

void VehicleHost::reportMissingParameter(int componentId, const QString& name)
{
    if (OrvApplication* app = orvApp()) {
        app->reportMissingParameter(componentId, name);
    } else {
        qWarning() << "Missing parameter" << QStringLiteral("%1:%2").arg(componentId).arg(name);
    }
}

QString VehicleHost::userParamCachePath()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->settingsManager() && app->toolbox()->settingsManager()->appSettings()) {
        return app->toolbox()->settingsManager()->appSettings()->paramCachePath();
    }
    return QString();
}

// The fallbacks of the plugin options differ on purpose of use: several vehicles are allowed when
// nobody says otherwise, while the advanced interface stays hidden.
bool VehicleHost::multiVehicleEnabled()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->corePlugin() && app->toolbox()->corePlugin()->options()) {
        return app->toolbox()->corePlugin()->options()->multiVehicleEnabled();
    }
    return true;
}

bool VehicleHost::showAdvancedUI()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->corePlugin()) {
        return app->toolbox()->corePlugin()->showAdvancedUI();
    }
    return false;
}

void VehicleHost::connectShowAdvancedUIChanged(QObject* context, std::function<void(bool)> handler)
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->corePlugin()) {
        // The connection is tied to context and ends when that object is destroyed, so whatever
        // the handler captures must live at least as long as context. Without a core plugin
        // nothing is connected, and the caller is not told.
        QObject::connect(app->toolbox()->corePlugin(), &OrvCorePlugin::showAdvancedUIChanged, context, std::move(handler));
    }
}

bool VehicleHost::showFirmwareUpgrade()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->corePlugin() && app->toolbox()->corePlugin()->options()) {
        return app->toolbox()->corePlugin()->options()->showFirmwareUpgrade();
    }
    // Reached in two cases: a plugin without options, where its own showAdvancedUI decides, and no
    // plugin at all, where that call gives false.
    return showAdvancedUI();
}

bool VehicleHost::isGroundStationController()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    // Any missing piece counts as being in control, so a station without handover can command its
    // vehicles. Only an existing manager that answers no takes control away.
    return !toolbox || !toolbox->multiGCSManager() || toolbox->multiGCSManager()->isController();
}

bool VehicleHost::connectGroundStationControllerChanged(QObject* context, std::function<void(bool)> handler)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    if (toolbox && toolbox->multiGCSManager()) {
        QObject::connect(toolbox->multiGCSManager(), &MultiGCSManager::isControllerChanged, context, std::move(handler));
        // True means only that the handler is connected. It is not called with the present state,
        // which has to be read from isGroundStationController.
        return true;
    }
    return false;
}

bool VehicleHost::isHerelink()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    // Read by name, so a plugin that lacks the property yields an invalid QVariant, and toBool
    // turns that into false.
    return toolbox && toolbox->corePlugin() && toolbox->corePlugin()->property("isHerelink").toBool();
}

bool VehicleHost::registerActuatorsImageProvider()
{
    OrvApplication* app = orvApp();
    if (app && app->qmlEngine()) {
        // The QML engine takes ownership of the provider, so it must not be deleted or kept here.
        app->qmlEngine()->addImageProvider(QStringLiteral("actuators"), new GeometryImage::ForwardingImageProvider());
        return true;
    }
    return false;
}

bool VehicleHost::corePluginMavlinkMessage(Vehicle* vehicle, LinkInterface* link, const mavlink_message_t& message)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    OrvCorePlugin* plugin = toolbox ? toolbox->corePlugin() : nullptr;
    // True lets the message through, so a missing plugin must give true; false here would drop
    // every message of the vehicle.
    return !plugin || plugin->mavlinkMessage(vehicle, link, message);
}

bool VehicleHost::initJoysticks()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    OrvCorePlugin* plugin = toolbox ? toolbox->corePlugin() : nullptr;
    // discoverJoysticks makes the same choice between plugin and SDL. The two have to stay alike,
    // or joysticks would be sought through a backend that was not started.
    return plugin ? plugin->initJoysticks() : JoystickSDL::init();
}

QMap<QString, Joystick*> VehicleHost::discoverJoysticks(MultiVehicleManager* multiVehicleManager)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    OrvCorePlugin* plugin = toolbox ? toolbox->corePlugin() : nullptr;
    return plugin ? plugin->discoverJoysticks(multiVehicleManager) : JoystickSDL::discover(multiVehicleManager);
}

// Covers a missing toolbox only. The manager's groups can be null as well, so callers check both
// the manager and the group they need.
static SettingsManager* settingsManager()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    return toolbox ? toolbox->settingsManager() : nullptr;
}

int VehicleHost::coordinateUnits()
{
    SettingsManager* manager = settingsManager();
    return manager && manager->unitsSettings() ? manager->unitsSettings()->coordinateUnits()->rawValue().toInt() : 0;
}

Fact* VehicleHost::lowBandwidthGlobalSetting()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->settingsManager() && app->toolbox()->settingsManager()->linkSettings()) {
        return app->toolbox()->settingsManager()->linkSettings()->isLowBandwidthGlobal();
    }
    return nullptr;
}

Fact* VehicleHost::offlineEditingHoverSpeedSetting()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->settingsManager() && app->toolbox()->settingsManager()->appSettings()) {
        return app->toolbox()->settingsManager()->appSettings()->offlineEditingHoverSpeed();
    }
    return nullptr;
}

void VehicleHost::setDefaultFirmwareType(int firmwareType)
{
    if (AppSettings* settings = OrvAppServices::appSettings()) {
        settings->defaultFirmwareType()->setRawValue(firmwareType);
    }
}

void VehicleHost::setVideoRtspTimeout(int seconds)
{
    SettingsManager* manager = settingsManager();
    if (manager && manager->videoSettings()) {
        manager->videoSettings()->rtspTimeout()->setRawValue(seconds);
    }
}

void VehicleHost::setSubmarineVideoDefaults()
{
    SettingsManager* manager = settingsManager();
    VideoSettings* video = manager ? manager->videoSettings() : nullptr;
    // Only the disabled source passes, which makes a repeated call harmless: the first one sets a
    // UDP source, so a second returns here and does not switch low latency back on after the
    // operator turned it off.
    if (!video || video->videoSource()->rawValue().toString() != QLatin1String(VideoSettings::videoDisabled)) {
        return;
    }
    video->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    video->lowLatencyMode()->setRawValue(true);
}

void VehicleHost::disarmedVideoOff()
{
    SettingsManager* manager = settingsManager();
    VideoSettings* video = manager ? manager->videoSettings() : nullptr;
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    VideoManager* videoManager = toolbox ? toolbox->videoManager() : nullptr;
    VideoReceiver* receiver = videoManager ? videoManager->videoReceiver() : nullptr;
    // The receiver is looked up before anything is written, so without one the streamEnabled
    // setting is left on as well.
    if (!video || !receiver || !video->disableWhenDisarmed()->rawValue().toBool()) {
        return;
    }
    video->streamEnabled()->setRawValue(false);
    receiver->stop();
}

static GimbalSettings* gimbalSettings()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    SettingsManager* manager = toolbox ? toolbox->settingsManager() : nullptr;
    return manager ? manager->gimbalSettings() : nullptr;
}

static PlanViewSettings* planViewSettings()
{
    SettingsManager* manager = settingsManager();
    return manager ? manager->planViewSettings() : nullptr;
}

Fact* VehicleHost::settingFact(Setting setting)
{
    AppSettings* app = OrvAppServices::appSettings();
    // There is no default case, so compilers that check enum switches can point out a new Setting
    // left out here. The return after the switch covers values outside the enum.
    switch (setting) {
    case EnforceChecklist:                  return app ? app->enforceChecklist() : nullptr;
    case SkipDefaultPreflightChecklist:     return app ? app->skipDefaultPreflightChecklist() : nullptr;
    case EnforceGeoAwarenessData:           return app ? app->enforceGeoAwarenessData() : nullptr;
    case ShowBreadCrumbs:                   return app ? app->showBreadCrumbs() : nullptr;
    case BatteryPercentRemainingAnnounce:   return app ? app->batteryPercentRemainingAnnounce() : nullptr;
    case UseDubinsPath: {
        PlanViewSettings* planView = planViewSettings();
        return planView ? planView->useDubinsPath() : nullptr;
    }
    case OfflineEditingFirmwareType:        return app ? app->offlineEditingFirmwareType() : nullptr;
    case OfflineEditingVehicleType:         return app ? app->offlineEditingVehicleType() : nullptr;
    case OfflineEditingCruiseSpeed:         return app ? app->offlineEditingCruiseSpeed() : nullptr;
    case OfflineEditingHoverSpeed:          return app ? app->offlineEditingHoverSpeed() : nullptr;
    case OfflineEditingVehicleModelList:    return app ? app->offlineEditingVehicleModelList() : nullptr;
    case OfflineEditingVehicleModelIndex:   return app ? app->offlineEditingVehicleModelIndex() : nullptr;
    case InvertGimbal:
        return gimbalSettings() ? gimbalSettings()->invertGimbal() : nullptr;
    case GimbalSensitivity:
        return gimbalSettings() ? gimbalSettings()->sensitivity() : nullptr;
    case AutoConnectKestrum: {
        SettingsManager* manager = settingsManager();
        return manager && manager->autoConnectSettings() ? manager->autoConnectSettings()->autoConnectKestrum() : nullptr;
    }
    }
    return nullptr;
}

QVariant VehicleHost::settingValue(Setting setting)
{
    // An existing fact wins, whatever its value; the table below serves only when there is none.
    // The lookup is virtual, so a derived host that supplies its own facts changes these values
    // too.
    if (Fact* fact = settingFact(setting)) {
        return fact->rawValue();
    }
    switch (setting) {
    case ShowBreadCrumbs:                   return true;
    case BatteryPercentRemainingAnnounce:   return 30;
    case OfflineEditingVehicleModelList:    return QString();
    case OfflineEditingVehicleModelIndex:   return 1;
    case GimbalSensitivity:                 return 0.5;
    default:                                return false;
    }
}

bool VehicleHost::preFlightChecklistUrlValid()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox() && app->toolbox()->corePlugin() && app->toolbox()->corePlugin()->options()) {
        return app->toolbox()->corePlugin()->options()->preFlightChecklistUrl().isValid();
    }
    return false;
}

QString VehicleHost::savePath()
{
    AppSettings* settings = OrvAppServices::appSettings();
    return settings ? settings->savePath()->rawValue().toString() : QString();
}

bool VehicleHost::vavCustomAction()
{
    PlanViewSettings* settings = planViewSettings();
    return settings && settings->vavCustomAction()->rawValue().toBool();
}

void VehicleHost::setVavCustomAction(bool enabled)
{
    // Without settings the value is dropped, so vavCustomAction still answers false after a call
    // with true.
    if (PlanViewSettings* settings = planViewSettings()) {
        settings->vavCustomAction()->setRawValue(enabled);
    }
}

void VehicleHost::setOfflineEditingVehicleType(int vehicleType)
{
    if (AppSettings* settings = OrvAppServices::appSettings()) {
        settings->offlineEditingVehicleType()->setRawValue(vehicleType);
    }
}

namespace {
VehicleHost*            s_host = nullptr;
MultiVehicleManager*    s_manager = nullptr;
MAVLinkProtocol*        s_protocol = nullptr;
LinkManager*            s_linkManager = nullptr;
}

VehicleHost* vehicleHost()
{
    // Built on the first call, even when another host is installed, and kept until the program
    // ends. Its message lists therefore survive a host being installed and removed again.
    static VehicleHost defaultHost;
    return s_host ? s_host : &defaultHost;
}

// Null brings the default host back. The host is not owned, so whoever installs it must call this
// with null before destroying it. Kept messages stay with the host that showed them, so after a
// switch the new one cannot withdraw them.
void setVehicleHost(VehicleHost* host)
{
    s_host = host;
}

MultiVehicleManager* vehicleManagerInstance()   { return s_manager; }
MAVLinkProtocol* vehicleMavlinkProtocol()       { return s_protocol; }
LinkManager* vehicleLinkManager()               { return s_linkManager; }

// Replaces all three at once. Until the first call the getters above return null, and passing null
// clears a service again, which the owner has to do before destroying it, as nothing here notices
// its end.
void registerVehicleServices(MultiVehicleManager* manager, MAVLinkProtocol* protocol, LinkManager* linkManager)
{
    s_manager = manager;
    s_protocol = protocol;
    s_linkManager = linkManager;
}

bool VehicleHost::takeStationPhoto(const QString& folder, const QString& fileName)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    MediaManager* media = toolbox ? toolbox->mediaManager() : nullptr;
    return media && media->takePhoto(folder, fileName).has_value();
}

void VehicleHost::playCaptureSound(CaptureSound sound)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    MediaManager* media = toolbox ? toolbox->mediaManager() : nullptr;
    if (!media) {
        return;
    }
    // Mapped case by case, so the two enums need not share their numbers, unlike the alert class
    // that say casts directly.
    switch (sound) {
    case ShutterSound:          media->play(MediaManager::Sound::Shutter); break;
    case StartRecordingSound:   media->play(MediaManager::Sound::StartRecording); break;
    case StopRecordingSound:    media->play(MediaManager::Sound::StopRecording); break;
    case FailureSound:          media->play(MediaManager::Sound::Failure); break;
    }
}

bool VehicleHost::hasStationRecorder()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    // Tells only that a media manager exists; startStationRecording can still answer false.
    return toolbox && toolbox->mediaManager();
}

bool VehicleHost::startStationRecording()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    MediaManager* media = toolbox ? toolbox->mediaManager() : nullptr;
    return media && media->startRecordingVideo();
}

void VehicleHost::stopStationRecording()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    if (MediaManager* media = toolbox ? toolbox->mediaManager() : nullptr) {
        media->stopRecordingVideo();
    }
}

bool VehicleHost::stationRecording()
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    VideoManager* video = toolbox ? toolbox->videoManager() : nullptr;
    // Asks the video manager, not the media manager that starts and stops recordings, so the
    // answer does not depend on hasStationRecorder.
    return video && video->recording();
}

void VehicleHost::adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t& vehicleInfo)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    if (ADSBVehicleManager* manager = toolbox ? toolbox->adsbVehicleManager() : nullptr) {
        manager->adsbVehicleUpdate(vehicleInfo);
    }
}

void VehicleHost::aisVehicleUpdate(const AISVehicle::VehicleInfo& vehicleInfo)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    if (AISVehicleManager* manager = toolbox ? toolbox->aisVehicleManager() : nullptr) {
        manager->aisVehicleUpdate(vehicleInfo);
    }
}

AirspaceVehicleManager* VehicleHost::airspaceVehicleManager(Vehicle& vehicle)
{
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    AirspaceManager* manager = toolbox ? toolbox->airspaceManager() : nullptr;
    // Nothing is remembered here: a second call for the same vehicle would run instantiateVehicle
    // again, so the vehicle has to keep the answer.
    return manager ? manager->instantiateVehicle(vehicle) : nullptr;
}
