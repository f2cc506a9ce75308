#include "CustomQuickInterface.h"

#include <QQmlEngine>
#include <QSettings>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "AutoPilotPlugin.h"
#include "CustomPlugin.h"
#include "LTEControl.h"
#include "MapMeasurementTools.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "Registry.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(CustomLog, "CustomLog")

const char* CustomQuickInterface::kSettingsGroup = "CustomSettings";
const char* CustomQuickInterface::kShowZoomControlKey = "ShowZoomControl";
const char* CustomQuickInterface::kShowAttitudeWidgetKey = "ShowAttitudeWidget";
const char* CustomQuickInterface::kVehicleInfoFontSizeKey = "VehicleInfoFontSize";
const char* CustomQuickInterface::kShowVirtualKeyboardKey = "ShowVirtualKeyboard";

bool   CustomQuickInterface::_showZoomControl = true;
bool   CustomQuickInterface::_showAttitudeWidget = false;
double CustomQuickInterface::_vehicleInfoFontSize = 0.75;
bool   CustomQuickInterface::_showVirtualKeyboard = false;

namespace {

constexpr int kMaxBatteries = 4;

// The class-wide settings object: made by initSettings, kept until the process ends.
std::unique_ptr<QSettings>& classSettings()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

CustomQuickInterface::MissionFileManagerFactory& missionFileManagerFactory()
{
    static CustomQuickInterface::MissionFileManagerFactory factory;
    return factory;
}

} // namespace

void CustomQuickInterface::setMissionFileManagerFactory(MissionFileManagerFactory factory)
{
    missionFileManagerFactory() = std::move(factory);
}

QObject* CustomQuickInterface::missionFileManager() const
{
    // Made at the first use: the list reads the mission folder and watches it.
    if (!_missionFileManager) {
        if (const MissionFileManagerFactory& factory = missionFileManagerFactory()) {
            _missionFileManager.reset(factory());
            if (_missionFileManager) {
                QQmlEngine::setObjectOwnership(_missionFileManager.get(), QQmlEngine::CppOwnership);
            }
        }
    }
    return _missionFileManager.get();
}

void CustomQuickInterface::initSettings()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // The organisation and application names the application object sets later, so
    // this is the program's own settings file.
    classSettings() = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QStringLiteral("orvane.com"), QStringLiteral("Skyloom"));
    QSettings* settings = classSettings().get();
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
    qCDebug(CustomLog) << "CustomQuickInterface Created";
}

CustomQuickInterface::~CustomQuickInterface()
{
    clearAll();
    qCDebug(CustomLog) << "CustomQuickInterface Destroyed";
}

MapMeasurementTools* CustomQuickInterface::createMapMeasurementTools()
{
    auto* tools = new MapMeasurementTools(parent());
    QQmlEngine::setObjectOwnership(tools, QQmlEngine::CppOwnership);
    _mapMeasurementTools.append(tools);
    return tools;
}

MapMeasurementTools* CustomQuickInterface::mapMeasurementTools() const
{
    return _mapMeasurementTools.isEmpty() ? nullptr : _mapMeasurementTools.last();
}

void CustomQuickInterface::clearAll()
{
    const QList<MapMeasurementTools*> tools = _mapMeasurementTools;
    _mapMeasurementTools.clear();
    for (MapMeasurementTools* tool : tools) {
        tool->clearAll();
        delete tool;
    }
}

void CustomQuickInterface::registerQmlTypes()
{
    static const QString kRefOnly = QStringLiteral("Reference only");
    qmlRegisterSingletonType<CustomQuickInterface>("CustomQuickInterface", 1, 0, "CustomQuickInterface", &CustomQuickInterface::singletonFactory);
    qmlRegisterUncreatableType<LTEControl>("Orvane", 1, 0, "LTEControl", kRefOnly);
    qmlRegisterUncreatableType<LTEControl>("Orvane.Controllers", 1, 0, "LTEControl", kRefOnly);
    qmlRegisterUncreatableType<MapMeasurementTools>("Orvane", 1, 0, "MapMeasurementTools", kRefOnly);
}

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
    plugin->_customQuickInterface = quickInterface;
    quickInterface->init();
    return quickInterface;
}

void CustomQuickInterface::init()
{
    OrvApplication* app = orvApp();
    if (app && app->toolbox()) {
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
    // The landing app client serves the active vehicle, from the one active now on.
    _vehicleApps.followActiveVehicle(manager);
}

template <typename T>
void CustomQuickInterface::_storePreference(T& member, const T& value, const char* key, void (CustomQuickInterface::*changed)())
{
    QSettings* settings = classSettings().get();
    if (!settings) {
        return;
    }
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
        _engine->clearComponentCache();
    }
}

LTEControl* CustomQuickInterface::lteControl() const
{
    return _vehicle ? _lteControls.value(_vehicle.data(), nullptr) : nullptr;
}

void CustomQuickInterface::_activeVehicleChanged(Vehicle* vehicle)
{
    if (_vehicle) {
        disconnect(_vehicle.data(), &Vehicle::mavlinkMessageReceived, this, &CustomQuickInterface::_mavlinkMessageReceived);
        disconnect(_vehicle.data(), &Vehicle::mavCommandParamResult, this, &CustomQuickInterface::_mavCommandParamResult);
        _vehicle = nullptr;
        _hasLTE = false;
    }
    if (vehicle) {
        _vehicle = vehicle;
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &CustomQuickInterface::_mavlinkMessageReceived);
        connect(vehicle, &Vehicle::mavCommandParamResult, this, &CustomQuickInterface::_mavCommandParamResult);
        connect(vehicle, &Vehicle::registryLoadedChanged, this, &CustomQuickInterface::_onRegistryChangesFinished, Qt::UniqueConnection);
    }
    emit lteControllerChanged();
}

void CustomQuickInterface::_vehicleRemoved(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    auto it = _lteControls.find(vehicle);
    if (it != _lteControls.end()) {
        LTEControl* control = it.value();
        _lteControls.erase(it);
        control->prepareDelete();
        control->deleteLater();
        emit lteControllerChanged();
    }
}

void CustomQuickInterface::_onRegistryChangesFinished()
{
    if (!_vehicle || !_vehicle->registryLoaded()) {
        return;
    }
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
    if (!_vehicle || message.sysid != _vehicle->id() || message.compid != MAV_COMP_ID_ONBOARD_COMPUTER
            || message.msgid != MAVLINK_MSG_ID_HEARTBEAT) {
        return;
    }
    if (!_hasLTE || _lteControls.contains(_vehicle.data())) {
        return;
    }
    _lteControls.insert(_vehicle.data(), new LTEControl(_vehicle.data(), message.compid, this));
    _resetVehicleComponents();
    emit lteControllerChanged();
}

void CustomQuickInterface::_mavCommandParamResult(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int action, int transactionId)
{
    if (!_vehicle || vehicleId != _vehicle->id() || command != MAV_CMD_PARAM_TRANSACTION) {
        return;
    }
    if (transactionId != LTEControl::kTransactionId) {
        return;
    }
    LTEControl* control = lteControl();
    if (!control) {
        return;
    }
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
