/*
 * Backs the QML singleton of this build: display preferences, measurement tools, per-vehicle LTE
 * controls, optional service clients and the record sent to a vehicle when it arms. The
 * preferences are static and loaded by initSettings(), so they can be read before an instance
 * exists. Factories have to be set before singletonFactory() makes the object and init() ties it
 * to the vehicle manager. From then on the active vehicle steers the rest: its registry says
 * whether it has LTE, its onboard computer's heartbeat creates the control, and its command
 * results are passed to that control.
 */
#include "CustomQuickInterface.h"

#include <QQmlEngine>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include "AutoPilotPlugin.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "CustomPlugin.h"
#include "CursorOnTargetPort.h"
#include "LTEControl.h"
#include "MapMeasurementTools.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "Registry.h"
#include "Utility/VehicleTlsTrust.h"
#include "Vehicle.h"
#include "VehicleAddress.h"

ORV_LOGGING_CATEGORY(CustomLog, "CustomLog")

const char* CustomQuickInterface::kSettingsGroup = "CustomSettings";
const char* CustomQuickInterface::kShowZoomControlKey = "ShowZoomControl";
const char* CustomQuickInterface::kShowAttitudeWidgetKey = "ShowAttitudeWidget";
const char* CustomQuickInterface::kVehicleInfoFontSizeKey = "VehicleInfoFontSize";
const char* CustomQuickInterface::kShowVirtualKeyboardKey = "ShowVirtualKeyboard";

// These values hold until initSettings() runs and match the fallbacks it passes to value(); change
// a default in both places.
bool   CustomQuickInterface::_showZoomControl = true;
bool   CustomQuickInterface::_showAttitudeWidget = false;
double CustomQuickInterface::_vehicleInfoFontSize = 0.75;
bool   CustomQuickInterface::_showVirtualKeyboard = false;

namespace {

constexpr int kMaxBatteries = 4;

// The class-wide settings object: made by initSettings, kept until the process ends.
std::unique_ptr<QSettings>& classSettings()
{
    // A function-local static exists from the first call on, whatever the order in which other
    // static objects are set up. The factory holders below rely on the same rule, so a library can
    // fill them early in the start.
    static std::unique_ptr<QSettings> settings;
    return settings;
}

CustomQuickInterface::MissionFileManagerFactory& missionFileManagerFactory()
{
    static CustomQuickInterface::MissionFileManagerFactory factory;
    return factory;
}

CustomQuickInterface::CursorOnTargetFactory& cursorOnTargetFactory()
{
    static CustomQuickInterface::CursorOnTargetFactory factory;
    return factory;
}

CustomQuickInterface::TakBridgeClientFactory& takBridgeClientFactory()
{
    static CustomQuickInterface::TakBridgeClientFactory factory;
    return factory;
}

} // namespace

// Just stores the factory. init() calls it, so a factory set after that has no effect until init()
// runs again; the same goes for the bridge client's factory.
void CustomQuickInterface::setCursorOnTargetFactory(CursorOnTargetFactory factory)
{
    cursorOnTargetFactory() = std::move(factory);
}

void CustomQuickInterface::setTakBridgeClientFactory(TakBridgeClientFactory factory)
{
    takBridgeClientFactory() = std::move(factory);
}

bool CustomQuickInterface::showCursorOnTarget() const
{
    return _cursorOnTarget && _cursorOnTarget->isShowing();
}

void CustomQuickInterface::setShowCursorOnTarget(bool show)
{
    // The service offers a toggle and no direct set, so the wanted state is compared first: asking
    // for true while the icons already show would otherwise hide them. Without a service nothing
    // happens and no signal is sent.
    if (_cursorOnTarget && show != _cursorOnTarget->isShowing()) {
        _cursorOnTarget->toggleShow();
        emit showCursorOnTargetChanged();
    }
}

void CustomQuickInterface::setMissionFileManagerFactory(MissionFileManagerFactory factory)
{
    missionFileManagerFactory() = std::move(factory);
}

QObject* CustomQuickInterface::missionFileManager() const
{
    // Made at the first use: the list reads the mission folder and watches it.
    if (!_missionFileManager) {
        // With no factory, or one that returned null, the member stays empty and the next read
        // tries again, so a factory set late still takes effect.
        if (const MissionFileManagerFactory& factory = missionFileManagerFactory()) {
            _missionFileManager.reset(factory());
            if (_missionFileManager) {
                // The unique pointer deletes this object; the mark keeps the QML engine from
                // deleting it too when QML reads it.
                QQmlEngine::setObjectOwnership(_missionFileManager.get(), QQmlEngine::CppOwnership);
            }
        }
    }
    return _missionFileManager.get();
}

void CustomQuickInterface::initSettings()
{
    // Applies to the whole process: QSettings objects made later without an explicit format use
    // INI files as well.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // The organisation and application names the application object sets later, so
    // this is the program's own settings file.
    classSettings() = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QStringLiteral("orvane.com"), QStringLiteral("Skyloom"));
    QSettings* settings = classSettings().get();
    // The group stays open for as long as the settings object lives. _storePreference() depends on
    // this: it writes a bare key such as ShowZoomControl, which lands in the CustomSettings group
    // read here.
    settings->beginGroup(kSettingsGroup);
    _showZoomControl = settings->value(kShowZoomControlKey, true).toBool();
    _showAttitudeWidget = settings->value(kShowAttitudeWidgetKey, false).toBool();
    _vehicleInfoFontSize = settings->value(kVehicleInfoFontSizeKey, 0.75).toDouble();
    _showVirtualKeyboard = settings->value(kShowVirtualKeyboardKey, false).toBool();
}

CustomQuickInterface::CustomQuickInterface(QQmlEngine* engine, QObject* parent)
    : QObject(parent)
    , _engine(engine)
{
    // QML reads the client as a property; it stays this object's.
    QQmlEngine::setObjectOwnership(&_vehicleApps, QQmlEngine::CppOwnership);
    // Null when no library filled the factory, so each later use of the login checks it first.
    _advancedModeLogin = AdvancedModeAccess::create();
    if (_advancedModeLogin) {
        QQmlEngine::setObjectOwnership(_advancedModeLogin->qmlObject(), QQmlEngine::CppOwnership);
    }
    // A certificate pinned later (the login's first contact with the vehicle) reaches
    // the landing app client as well.
    connect(VehicleTlsTrust::instance(), &VehicleTlsTrust::certificatePinned, this, [this](const QString& address) {
        // The signal reports pins for any address; the client is updated just when the pin belongs
        // to the active vehicle.
        if (address == _vehicleAddress) {
            _trustVehicleCertificate();
        }
    });
    // Changed cloud settings change which setup pages the vehicle offers.
    if (cloudStatusProvider()) {
        // The provider returns a plain QObject, so the connection goes by signal and slot name.
        // The names are matched at run time: renaming _resetVehicleComponents() would still
        // compile but break this link.
        if (QObject* cloudStatus = cloudStatusProvider()()) {
            connect(cloudStatus, SIGNAL(kelvraSettingsChanged()), this, SLOT(_resetVehicleComponents()));
        }
    }
    qCDebug(CustomLog) << "CustomQuickInterface Created";
}

CustomQuickInterface::~CustomQuickInterface()
{
    // The measurement tools are not children of this object, so Qt would not delete them along
    // with it.
    clearAll();
    _takBridgeClient.reset();
    _cursorOnTarget.reset();
    qCDebug(CustomLog) << "CustomQuickInterface Destroyed";
}

MapMeasurementTools* CustomQuickInterface::createMapMeasurementTools()
{
    // The parent is this object's own parent, which is null for the instance made by
    // singletonFactory(). The list kept here is therefore what clearAll() uses to find and delete
    // the tools.
    auto* tools = new MapMeasurementTools(parent());
    QQmlEngine::setObjectOwnership(tools, QQmlEngine::CppOwnership);
    _mapMeasurementTools.append(tools);
    return tools;
}

MapMeasurementTools* CustomQuickInterface::mapMeasurementTools() const
{
    // The most recently created set counts as the current one; earlier sets stay alive until
    // clearAll().
    return _mapMeasurementTools.isEmpty() ? nullptr : _mapMeasurementTools.last();
}

void CustomQuickInterface::clearAll()
{
    // The member is emptied before any tool is touched, so code that asks for the current tools
    // during the clean-up gets null and not one about to be deleted.
    const QList<MapMeasurementTools*> tools = _mapMeasurementTools;
    _mapMeasurementTools.clear();
    for (MapMeasurementTools* tool : tools) {
        tool->clearAll();
        delete tool;
    }
}

// Has to run before QML that imports these modules is loaded. Just the singleton can be created
// from QML; the other types are registered so that QML knows their properties and enums.
// LTEControl is registered under two modules, so files importing either one can use it.
void CustomQuickInterface::registerQmlTypes()
{
    static const QString kRefOnly = QStringLiteral("Reference only");
    qmlRegisterSingletonType<CustomQuickInterface>("CustomQuickInterface", 1, 0, "CustomQuickInterface", &CustomQuickInterface::singletonFactory);
    qmlRegisterUncreatableType<LTEControl>("Orvane", 1, 0, "LTEControl", kRefOnly);
    qmlRegisterUncreatableType<LTEControl>("Orvane.Controllers", 1, 0, "LTEControl", kRefOnly);
    qmlRegisterUncreatableType<MapMeasurementTools>("Orvane", 1, 0, "MapMeasurementTools", kRefOnly);
}

// Called by the QML engine at the first use of the singleton; the engine owns the result. Without
// a CustomPlugin the object is still returned, so QML gets its preferences, but init() and the
// created hook are skipped.
QObject* CustomQuickInterface::singletonFactory(QQmlEngine* engine, QJSEngine*)
{
    qCDebug(CustomLog) << "Creating CustomQuickInterface instance";
    auto* quickInterface = new CustomQuickInterface(engine, nullptr);
    OrvApplication* app = orvApp();
    auto* plugin = app && app->toolbox() ? qobject_cast<CustomPlugin*>(app->toolbox()->corePlugin()) : nullptr;
    if (!plugin) {
        qCritical() << "Error obtaining instance of CustomPlugin";
        return quickInterface;
    }
    // Set before init(), so that code reached from there can already find this interface through
    // the plugin. The hook below comes last and sees the object fully set up.
    plugin->_customQuickInterface = quickInterface;
    quickInterface->init();
    if (createdHook()) {
        createdHook()(quickInterface);
    }
    return quickInterface;
}

void CustomQuickInterface::init()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox()) {
        if (_advancedModeLogin) {
            // Runs before the vehicle manager is connected, because a change of the active vehicle
            // makes _activeVehicleChanged() pass an address to the login.
            _advancedModeLogin->init(app->toolbox());
        }
        init(app->toolbox()->multiVehicleManager());
    }
}

void CustomQuickInterface::init(MultiVehicleManager* manager)
{
    if (!manager) {
        return;
    }
    connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &CustomQuickInterface::_activeVehicleChanged);
    connect(manager, &MultiVehicleManager::vehicleRemoved, this, &CustomQuickInterface::_vehicleRemoved);
    connect(manager, &MultiVehicleManager::vehicleAdded, this, &CustomQuickInterface::_vehicleAdded, Qt::UniqueConnection);
    // A repeated init replaces the service and the client.
    _takBridgeClient.reset();
    _cursorOnTarget.reset();
    if (cursorOnTargetFactory()) {
        _cursorOnTarget.reset(cursorOnTargetFactory()());
    }
    if (takBridgeClientFactory()) {
        _takBridgeClient.reset(takBridgeClientFactory()());
        if (_takBridgeClient) {
            QQmlEngine::setObjectOwnership(_takBridgeClient.get(), QQmlEngine::CppOwnership);
        }
    }
    emit takBridgeRESTClientChanged();
    emit showCursorOnTargetChanged();
    // The vehicleAdded signal tells just of vehicles that appear from now on, so those already
    // known are handed over here. This has to follow the creation of the service, since
    // _vehicleAdded() does nothing without one.
    for (int i = 0; i < manager->vehicles()->count(); i++) {
        _vehicleAdded(qobject_cast<Vehicle*>(manager->vehicles()->get(i)));
    }
    // The landing app client serves the active vehicle, from the one active now on.
    _vehicleApps.followActiveVehicle(manager);
}

void CustomQuickInterface::_trustVehicleCertificate()
{
    const QSslCertificate pinned = VehicleTlsTrust::instance()->pinnedCertificate(_vehicleAddress);
    // With no pin for the current address an empty list is passed on, which replaces the previous
    // vehicle's certificate instead of leaving it in use for the new one.
    _vehicleApps.setTrustedCertificates(pinned.isNull() ? QList<QSslCertificate>() : QList<QSslCertificate>{ pinned });
}

template <typename T>
void CustomQuickInterface::_storePreference(T& member, const T& value, const char* key, void (CustomQuickInterface::*changed)())
{
    QSettings* settings = classSettings().get();
    // Before initSettings() has run there is nowhere to store the value, so the whole change is
    // dropped: the member keeps its old value and no signal is sent.
    if (!settings) {
        return;
    }
    // The member changes before the signal, since a QML binding reads the property again as soon
    // as the signal arrives. The setters call this just for a value that differs, which also keeps
    // two-way bindings from going round in circles.
    member = value;
    settings->setValue(key, value);
    emit (this->*changed)();
}

void CustomQuickInterface::setShowZoomControl(bool show)
{
    if (show != _showZoomControl) {
        _storePreference(_showZoomControl, show, kShowZoomControlKey, &CustomQuickInterface::showZoomControlChanged);
    }
}

void CustomQuickInterface::setShowAttitudeWidget(bool show)
{
    if (show != _showAttitudeWidget) {
        _storePreference(_showAttitudeWidget, show, kShowAttitudeWidgetKey, &CustomQuickInterface::showAttitudeWidgetChanged);
    }
}

void CustomQuickInterface::setVehicleInfoFontSize(double size)
{
    // Compares with a tolerance of about 2.2e-16: setting 0.75 again is ignored, while 0.8 is
    // stored. A NaN is ignored too, because a comparison with it is false.
    if (std::fabs(size - _vehicleInfoFontSize) > std::numeric_limits<double>::epsilon()) {
        _storePreference(_vehicleInfoFontSize, size, kVehicleInfoFontSizeKey, &CustomQuickInterface::vehicleInfoFontSizeChanged);
    }
}

void CustomQuickInterface::setShowVirtualKeyboard(bool set)
{
    // Takes effect at the next start: main() sets the input method from it.
    if (set != _showVirtualKeyboard) {
        _storePreference(_showVirtualKeyboard, set, kShowVirtualKeyboardKey, &CustomQuickInterface::showVirtualKeyboardChanged);
    }
}

void CustomQuickInterface::setTestFlight(bool testFlight)
{
    // Kept in memory alone, unlike the preferences above, so it starts afresh with each instance.
    // The value goes into the record sent at arming.
    _testFlight = testFlight;
    emit testFlightChanged();
}

void CustomQuickInterface::setPilotID(const QString& pilotID)
{
    _pilotID = pilotID;
    emit pilotIDChanged();
}

bool CustomQuickInterface::addBatteryScan(const QString& batteryID)
{
    // Refuses a fifth battery and an identifier already in the list, and then sends no signal.
    // Case counts, so ab1 and AB1 are two batteries.
    if (_batteries.count() >= kMaxBatteries || _batteries.contains(batteryID, Qt::CaseSensitive)) {
        return false;
    }
    _batteries.append(batteryID);
    emit batteriesChanged();
    return true;
}

void CustomQuickInterface::resetBatteries()
{
    _batteries.clear();
    emit batteriesChanged();
}

void CustomQuickInterface::debugClearQmlCache()
{
    if (_engine) {
        // Makes the engine compile QML files again at their next load; items already on screen
        // stay as they are.
        _engine->clearComponentCache();
    }
}

LTEControl* CustomQuickInterface::lteControl() const
{
    // Null without an active vehicle, and also until that vehicle's first fitting heartbeat has
    // created its control in _mavlinkMessageReceived().
    return _vehicle ? _lteControls.value(_vehicle.data(), nullptr) : nullptr;
}

void CustomQuickInterface::_activeVehicleChanged(Vehicle* vehicle)
{
    // The old vehicle is disconnected first, so that messages, command results and arming reach
    // this object from the active vehicle alone. _hasLTE describes that vehicle too and must not
    // carry over to the next.
    if (_vehicle) {
        disconnect(_vehicle.data(), &Vehicle::mavlinkMessageReceived, this, &CustomQuickInterface::_mavlinkMessageReceived);
        disconnect(_vehicle.data(), &Vehicle::mavCommandParamResult, this, &CustomQuickInterface::_mavCommandParamResult);
        disconnect(_vehicle.data(), &Vehicle::armedChanged, this, &CustomQuickInterface::_armedChanged);
        _vehicle = nullptr;
        _hasLTE = false;
    }
    if (vehicle) {
        _vehicle = vehicle;
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &CustomQuickInterface::_mavlinkMessageReceived);
        connect(vehicle, &Vehicle::mavCommandParamResult, this, &CustomQuickInterface::_mavCommandParamResult);
        connect(vehicle, &Vehicle::armedChanged, this, &CustomQuickInterface::_armedChanged);
        // This connection is not cut above, so going from vehicle A to B and back to A would
        // connect A twice without the unique flag. The slot reads the active vehicle, whichever
        // one sent the signal.
        connect(vehicle, &Vehicle::registryLoadedChanged, this, &CustomQuickInterface::_onRegistryChangesFinished, Qt::UniqueConnection);
    }
    // Stored before the next call, which looks up the pinned certificate by this address.
    _vehicleAddress = vehicleNetworkAddress(vehicle);
    _trustVehicleCertificate();
    if (_advancedModeLogin) {
        // An empty address (no vehicle, or one without a network link) is ignored.
        _advancedModeLogin->setIpAddress(_vehicleAddress);
    }
    // lteControl() depends on the active vehicle, so its result may differ now even though no
    // control was created or removed.
    emit lteControllerChanged();
}

void CustomQuickInterface::_vehicleAdded(Vehicle* vehicle)
{
    if (vehicle && _cursorOnTarget) {
        _cursorOnTarget->trackVehicle(vehicle);
    }
}

void CustomQuickInterface::_vehicleRemoved(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    if (_cursorOnTarget) {
        _cursorOnTarget->removeVehicle(vehicle);
    }
    auto it = _lteControls.find(vehicle);
    if (it != _lteControls.end()) {
        LTEControl* control = it.value();
        // Taken out of the map first, so lteControl() can no longer return it while it shuts down.
        // deleteLater() leaves the object valid until control is back in the event loop, in case
        // one of its own calls is still running.
        _lteControls.erase(it);
        control->prepareDelete();
        control->deleteLater();
        emit lteControllerChanged();
    }
}

void CustomQuickInterface::_onRegistryChangesFinished()
{
    // The signal reports a change of the loaded state, which may also be a change to not loaded;
    // the registry is read just when it is complete.
    if (!_vehicle || !_vehicle->registryLoaded()) {
        return;
    }
    // Stays false when the lookup throws, so a vehicle whose registry has no such entry counts as
    // one without LTE.
    bool hasLTE = false;
    try {
        hasLTE = _vehicle->registry().getValue<bool>(Registry::Category::UI, "HasLTE");
    } catch (const std::exception& error) {
        qCDebug(CustomLog) << "_onRegistryChangesFinished: no HasLTE entry:" << error.what();
    }
    _hasLTE = hasLTE;
    qCDebug(CustomLog) << "_onRegistryChangesFinished" << "device has LTE" << _hasLTE;
}

void CustomQuickInterface::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // Lets through just heartbeats sent by the active vehicle's onboard computer. This slot sees
    // every message of the vehicle, so the cheap comparisons come first.
    if (!_vehicle || message.sysid != _vehicle->id() || message.compid != MAV_COMP_ID_ONBOARD_COMPUTER
            || message.msgid != MAVLINK_MSG_ID_HEARTBEAT) {
        return;
    }
    // A heartbeat that arrives before the registry is read is skipped without harm, because
    // heartbeats repeat and a later one gets here again. The map check limits each vehicle to one
    // control.
    if (!_hasLTE || _lteControls.contains(_vehicle.data())) {
        return;
    }
    // Inserted before the components are reset and the signal is sent, so anything that calls
    // lteControl() in response already gets the new object.
    _lteControls.insert(_vehicle.data(), new LTEControl(_vehicle.data(), message.compid, this));
    _resetVehicleComponents();
    emit lteControllerChanged();
}

void CustomQuickInterface::_mavCommandParamResult(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int action, int transactionId)
{
    if (!_vehicle || vehicleId != _vehicle->id() || command != MAV_CMD_PARAM_TRANSACTION) {
        return;
    }
    // Other code may run parameter transactions on the same vehicle; the identifier picks out the
    // results that belong to the LTE control.
    if (transactionId != LTEControl::kTransactionId) {
        return;
    }
    LTEControl* control = lteControl();
    if (!control) {
        return;
    }
    // Start and commit share one handler, which gets the action to tell them apart; cancel has its
    // own. Other actions are ignored.
    switch (action) {
    case PARAM_TRANSACTION_ACTION_START:
    case PARAM_TRANSACTION_ACTION_COMMIT:
        control->transactionCmdResultHandler(result, noReponseFromVehicle, action);
        break;
    case PARAM_TRANSACTION_ACTION_CANCEL:
        control->transactionCancelHandler(result, noReponseFromVehicle);
        break;
    default:
        break;
    }
}

void CustomQuickInterface::_resetVehicleComponents()
{
    if (_vehicle && _vehicle->autopilotPlugin()) {
        qCDebug(CustomLog) << "Reset vehicle components";
        _vehicle->autopilotPlugin()->resetVehicleComponents();
    }
}

void CustomQuickInterface::_armedChanged(bool armed)
{
    // Disarming sends the same signal with false and triggers no record.
    if (armed && _vehicle) {
        _sendUIActionsLogMessageMultipleBackground();
    }
}

void CustomQuickInterface::_sendUIActionsLogMessageMultipleBackground()
{
    // One timer per arming, a child of this object: it reads the station's state
    // on the main thread and goes with the interface, so no send outlives it.
    auto* timer = new QTimer(this);
    timer->setInterval(_uiActionsLogIntervalMs);
    // The connection stores its own copy of the lambda, so a counter captured by value would be
    // counted separately from the direct call below. The shared pointer gives both the same
    // number.
    auto sent = std::make_shared<int>(0);
    auto sendOnce = [this, timer, sent]() {
        _sendUIActionsLogMessage();
        if (++*sent >= kUiActionsLogSends) {
            timer->stop();
            timer->deleteLater();
        }
    };
    connect(timer, &QTimer::timeout, this, sendOnce);
    // The first record goes out at once and the timer sends the rest: a total of 3 would fall at
    // 0, 1 and 2 intervals. The timer starts before the direct call so that, with a total of 1,
    // the stop() inside sendOnce comes after the start and holds.
    timer->start();
    sendOnce();
}

// Builds the text from short keyed lines. Pilot ab, a test flight, a passed checklist and one
// battery X1 give the lines #0v:1, p:ab, t:1, c:p and b:X1. An empty pilot identifier still gets
// its p: line, while an empty battery list adds nothing.
QByteArray CustomQuickInterface::uiActionsLogRecord(const QString& pilotId, bool testFlight, bool checklistPassed,
                                                    const QStringList& batteries)
{
    QString record = QStringLiteral("#0v:1");
    record += QStringLiteral("\np:") + pilotId;
    record += QStringLiteral("\nt:") + (testFlight ? QLatin1Char('1') : QLatin1Char('0'));
    record += QStringLiteral("\nc:") + (checklistPassed ? QLatin1Char('p') : QLatin1Char('f'));
    for (const QString& battery : batteries) {
        record += QStringLiteral("\nb:") + battery;
    }
    return record.toLatin1();
}

void CustomQuickInterface::_sendUIActionsLogMessage()
{
    Vehicle* vehicle = _vehicle.data();
    if (!vehicle) {
        return;
    }
    // Asked again for each send, so a pilot who signs in between two sends appears in the later
    // one. The answer replaces whatever setPilotID() stored, and without a source it is empty.
    const QString pilotId = _pilotIdSource ? _pilotIdSource() : QString();
    _pilotID = pilotId;
    emit pilotIDChanged();

    const QByteArray record = uiActionsLogRecord(pilotId, _testFlight, vehicle->checkListReady(), _batteries);
    // The pilot's cloud user id stays out of the log.
    const QByteArray logged = pilotId.isEmpty()
                                  ? record
                                  : uiActionsLogRecord(QStringLiteral("<hidden>"), _testFlight, vehicle->checkListReady(), _batteries);
    qCDebug(CustomLog) << "Log Message Sent:" << logged;

    LinkInterface* link = vehicle->priorityLink();
    MAVLinkProtocol* protocol = vehicle->mavlinkProtocol();
    if (!link || !protocol) {
        return;
    }
    char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
    // The text field of STATUSTEXT holds 50 bytes. The fixed parts of the record take 16, which
    // leaves 34 for the pilot identifier and the battery lines; anything beyond that is cut from
    // the end. A shorter record is closed by the zeros already in the array, and a full field
    // needs no terminator.
    memcpy(text, record.constData(), std::min<size_t>(size_t(record.size()), sizeof(text)));
    mavlink_message_t message;
    // The packing uses the link's own channel, so the message fits that link's sequence count and
    // protocol version. The last two arguments, both zero, mark the text as complete in one
    // message and not a piece of a longer one.
    mavlink_msg_statustext_pack_chan(uint8_t(protocol->getSystemId()), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(),
                                     &message, MAV_SEVERITY_NOTICE, text, 0, 0);
    // Meant for the vehicle, though STATUSTEXT names no target: no other peer on the link gets it.
    protocol->sendMessageOnLink(link, message, uint8_t(vehicle->id()));
}
