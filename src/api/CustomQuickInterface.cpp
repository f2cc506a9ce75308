#include "CustomQuickInterface.h"

#include <QQmlEngine>

#include <exception>

#include "AutoPilotPlugin.h"
#include "LTEControl.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "Registry.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(CustomLog, "CustomLog")

CustomQuickInterface::CustomQuickInterface(QQmlEngine* engine, QObject* parent)
    : QObject(parent)
    , _engine(engine)
{
    qCDebug(CustomLog) << "CustomQuickInterface Created";
}

CustomQuickInterface::~CustomQuickInterface()
{
    qCDebug(CustomLog) << "CustomQuickInterface Destroyed";
}

void CustomQuickInterface::registerQmlTypes()
{
    static const QString kRefOnly = QStringLiteral("Reference only");
    qmlRegisterSingletonType<CustomQuickInterface>("CustomQuickInterface", 1, 0, "CustomQuickInterface", &CustomQuickInterface::singletonFactory);
    qmlRegisterUncreatableType<LTEControl>("Orvane", 1, 0, "LTEControl", kRefOnly);
    qmlRegisterUncreatableType<LTEControl>("Orvane.Controllers", 1, 0, "LTEControl", kRefOnly);
}

QObject* CustomQuickInterface::singletonFactory(QQmlEngine* engine, QJSEngine*)
{
    qCDebug(CustomLog) << "Creating CustomQuickInterface instance";
    auto* quickInterface = new CustomQuickInterface(engine, nullptr);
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
