/*
 * Builds the menu rows that turn the state of the active vehicle into a badge, a description,
 * visibility and clickability. The rows read QuickVehicleMenuServices::current(), so the services
 * have to be set before a row is made. Rows that follow the vehicle connect to
 * activeVehicleChanged and then apply the present state once by hand, since the signal reports
 * only later changes. The vehicle's own signals then lead to update methods that set the row. Two
 * rows also act: the GPS row changes settings and the guidance configuration, and the storage row
 * changes the altitude frame.
 */
#include "VehicleStatusMenuItems.h"

#include "QuickVehicleMenuServices.h"
#include "QuickVehicleMenuTables.h"

#include "AppSettings.h"
#include "Fact.h"
#include "FlyViewSettings.h"
#include "HealthAndArmingCheckReport.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "Utility/ProgressStatusMetadata.h"
#include "QmlObjectListModel.h"
#include "Registry/Registry.h"
#include "RemoteIDManager.h"
#include "TaskMonitorClient.h"
#include "Vehicle.h"
#include "WifiController.h"

#include <QDebug>

#include <cmath>
#include <stdexcept>

namespace {

MultiVehicleManager* vehicleManager()
{
    // Read at each call and not kept, so a later setCurrent() takes effect at the next use. Null
    // passes on through the helpers below, which give null in turn.
    return QuickVehicleMenuServices::current().vehicles;
}

Vehicle* currentActiveVehicle()
{
    MultiVehicleManager* manager = vehicleManager();
    return manager ? manager->activeVehicle() : nullptr;
}

ParameterManager* parametersOf(Vehicle* vehicle)
{
    return vehicle ? vehicle->parameterManager() : nullptr;
}

} // namespace

// ---- Cloud ----

CloudMenuItem::CloudMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, tr("Cloud"), QStringLiteral("qrc:/images/tarvexon-kelvra.svg"),
                           QStringLiteral("qrc:/QuickVehicleMenu/CloudMenuItem.qml"), true, QString(), Success, true)
{
    // The title given above is translated, so the key is set separately to the fixed constant,
    // which stays the same in each language.
    setKey(QString::fromLatin1(kTitleCloudMenuItem));
}

// ---- System health ----

ArmingCheckMenuItem::ArmingCheckMenuItem(Vehicle* vehicle, QObject* parent)
    : QuickVehicleMenuItem(parent, tr("System Health"), QString(), QStringLiteral("qrc:/QuickVehicleMenu/ArmingCheckMenuItem.qml"),
                           false, QString(), Warning, false)
    , _vehicle(vehicle)
    , _report(vehicle ? vehicle->healthAndArmingCheckReport() : nullptr)
{
    setKey(QString::fromLatin1(kSystemHealthTitle));
    if (MultiVehicleManager* manager = vehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &ArmingCheckMenuItem::_activeVehicleChanged,
                Qt::UniqueConnection);
    }
    if (_report) {
        connect(_report, &HealthAndArmingCheckReport::updated, this, &ArmingCheckMenuItem::_healthAndArmingCheckUpdated,
                Qt::UniqueConnection);
    }
    // Sets the first state from the vehicle given to the constructor. Without a report this takes
    // the unsupported path and keeps the row hidden.
    _healthAndArmingCheckUpdated();
}

void ArmingCheckMenuItem::_activeVehicleChanged(Vehicle* vehicle)
{
    _vehicle = vehicle;
    if (!vehicle) {
        // The report belongs to the vehicle that went, so the pointer is dropped. The row is not
        // updated here and keeps what it last showed.
        _report = nullptr;
        return;
    }
    _report = vehicle->healthAndArmingCheckReport();
    // Connections to earlier vehicles' reports are left in place. Going from vehicle A to B and
    // back to A would connect A's report twice; the unique connection refuses the second one. A
    // late signal from another report does no more than read the current one again.
    connect(_report, &HealthAndArmingCheckReport::updated, this, &ArmingCheckMenuItem::_healthAndArmingCheckUpdated,
            Qt::UniqueConnection);
    _healthAndArmingCheckUpdated();
}

void ArmingCheckMenuItem::_healthAndArmingCheckUpdated()
{
    // A missing report and an unsupported one are treated alike: the row is hidden and cannot be
    // clicked, while its status is left alone.
    if (_report && _report->supported()) {
        if (!visible()) {
            setVisible(true);
        }
        // A lower number is worse. Severity 3 gives Failure and 4 gives Warning; with 6 the
        // current mode has nothing to report at these levels, so problems for other modes decide:
        // two of them give Warning, none gives Success.
        const int severity = _report->highestSeverity();
        PageStatus status = Success;
        if (severity <= 3) {
            status = Failure;
        } else if (severity == 4) {
            status = Warning;
        } else {
            status = _report->problemsForOtherModes()->count() > 0 ? Warning : Success;
        }
        setStatus(status);
        setClickable(true);
        return;
    }
    if (visible()) {
        setVisible(false);
    }
    if (clickable()) {
        setClickable(false);
    }
}

// ---- Connectivity ----

ConnectivityMenuItem::ConnectivityMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, tr("Connectivity"), QString(), QStringLiteral("qrc:/QuickVehicleMenu/ConnectivitySubMenuItem.qml"),
                           true, QString(), Success, true)
{
    _setupConnection();
}

void ConnectivityMenuItem::_setupConnection()
{
    if (MultiVehicleManager* manager = vehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &ConnectivityMenuItem::_activeVehicleChanged,
                Qt::UniqueConnection);
    }
    // Applies the vehicle that was active before this row was made. Null is fine here: the handler
    // returns at once and the row keeps the values from its constructor.
    _activeVehicleChanged(currentActiveVehicle());
}

namespace {

QObject* internetStatusObject()
{
    const auto& provider = QuickVehicleMenuServices::current().internetStatus;
    return provider ? provider() : nullptr;
}

} // namespace

void ConnectivityMenuItem::_activeVehicleChanged(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    QObject* status = internetStatusObject();
    if (!status) {
        // Without the cloud status the row cannot tell; nothing is followed until the
        // next vehicle, the vehicle's own Wi-Fi included.
        qWarning() << "ConnectivityMenuItem: Couldn't connect signal to kelvra status";
        setStatus(Failure);
        setDescription(tr("Unable to poll internet availability"));
        return;
    }
    // The status is a plain QObject, so its signal can only be joined by name. The object can be
    // the same for the next vehicle, and the unique connection keeps one signal from running
    // _update() several times.
    connect(status, SIGNAL(isInternetAvailableChanged()), this, SLOT(_update()), Qt::UniqueConnection);
    if (WifiController* wifi = vehicle->wifiController()) {
        connect(wifi, &WifiController::connectedChanged, this, &ConnectivityMenuItem::_update, Qt::UniqueConnection);
    }
    _update();
}

void ConnectivityMenuItem::_update()
{
    // The status object is fetched again and not remembered, so this method holds no pointer to it
    // between calls.
    QObject* status = internetStatusObject();
    // Either source is enough for Success. The cloud status is asked first, and the vehicle's
    // Wi-Fi counts only when that does not report internet.
    if (status && status->property("isInternetAvailable").toBool()) {
        setStatus(Success);
        setDescription(QString());
        return;
    }
    // Takes the vehicle active now and not the sender's, so a Wi-Fi signal from an earlier vehicle
    // cannot put that vehicle's state into the row.
    Vehicle* vehicle = currentActiveVehicle();
    WifiController* wifi = vehicle ? vehicle->wifiController() : nullptr;
    if (wifi && wifi->connected()) {
        setStatus(Success);
        setDescription(QString());
        return;
    }
    setStatus(Warning);
    setDescription(tr("Vehicle is not connected to the internet"));
}

// ---- Remote ID ----

RemoteIDMenuItem::RemoteIDMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, tr("RemoteID"), QString(), QStringLiteral("qrc:/QuickVehicleMenu/RemoteIDSubMenuItem.qml"),
                           true, QString(), Success, false)
{
    _setupConnection();
}

void RemoteIDMenuItem::_setupConnection()
{
    if (MultiVehicleManager* manager = vehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &RemoteIDMenuItem::_activeVehicleChanged,
                Qt::UniqueConnection);
    }
    _activeVehicleChanged(currentActiveVehicle());
}

void RemoteIDMenuItem::_activeVehicleChanged(Vehicle* vehicle)
{
    _vehicle = vehicle;
    // Without a manager there is no signal to follow, but _update() below still runs and treats
    // the vehicle as one with Remote ID off.
    if (vehicle && vehicle->remoteIDManager()) {
        connect(vehicle->remoteIDManager(), &RemoteIDManager::statusChanged, this, &RemoteIDMenuItem::_update,
                Qt::UniqueConnection);
    }
    _update();
}

void RemoteIDMenuItem::_update()
{
    // With no vehicle the row is left as it was, its visibility included.
    if (!_vehicle) {
        return;
    }
    RemoteIDManager* manager = _vehicle->remoteIDManager();
    // A vehicle without a Remote ID manager counts as one whose Remote ID is off.
    const RemoteIDManager::RemoteIDStatus status = manager ? manager->status() : RemoteIDManager::Disabled;
    // The cases are RemoteIDManager's values, while setStatus() takes the row's own PageStatus.
    // Both have a Success and a Failure, so the case labels need their qualifier.
    switch (status) {
    case RemoteIDManager::Disabled:
        // Returns before setVisible(true) below, so status and description keep their old values
        // while the row is hidden.
        setVisible(false);
        return;
    case RemoteIDManager::Initialized:
        setStatus(Processing);
        setDescription(QStringLiteral("Initializing"));
        break;
    case RemoteIDManager::Success:
        setStatus(Success);
        setDescription(QString());
        break;
    case RemoteIDManager::Failure:
        setStatus(Failure);
        setDescription(tr("Remote ID failed to initialize"));
        break;
    // A status not named above is shown as a stopped service and not hidden.
    default:
        setStatus(Failure);
        setDescription(tr("Remote ID service stopped"));
        break;
    }
    // Comes last so that a row that was hidden appears with its new badge and text already set.
    setVisible(true);
}

// ---- Controller input type ----

QuvoInputTypeMenuItem::QuvoInputTypeMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, tr("Select Controller"), QString(), QStringLiteral("qrc:/QuickVehicleMenu/InputTypeSubMenuItem.qml"),
                           true, tr("None"), Success, true)
{
    if (MultiVehicleManager* manager = vehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &QuvoInputTypeMenuItem::_onActiveVehicleChanged,
                Qt::UniqueConnection);
    }
    _onActiveVehicleChanged(currentActiveVehicle());
}

// The table is built at the first call and holds indexes 1 to 6. Index 4 gives
// "/images/QUVO_INPUT_TYPE_4.png"; 0, 7 or a negative index falls back to the image of index 1, so
// the caller always gets a path.
QString QuvoInputTypeMenuItem::getImageSource(int index) const
{
    static const QHash<int, QString> images = []() {
        QHash<int, QString> table;
        for (int i = 1; i <= 6; i++) {
            table.insert(i, QStringLiteral("/images/QUVO_INPUT_TYPE_%1.png").arg(i));
        }
        return table;
    }();
    return images.value(index, images.value(1));
}

void QuvoInputTypeMenuItem::_onActiveVehicleChanged(Vehicle* activeVehicle)
{
    _vehicle = activeVehicle;
    if (!activeVehicle) {
        return;
    }
    connect(activeVehicle, &Vehicle::paramReady, this, &QuvoInputTypeMenuItem::_onParamReady);
    // The parameters may have been ready before the connection was made, so the handler is also
    // run directly. If they were not, it finds no fact and waits for the signal.
    _onParamReady();
}

void QuvoInputTypeMenuItem::_onParamReady()
{
    ParameterManager* parameters = parametersOf(_vehicle);
    if (!parameters) {
        return;
    }
    _fact = parameters->getParameter(-1, QString::fromLatin1(kInputTypeParam));
    // Without the fact the row keeps its present text until a later paramReady brings the handler
    // back here.
    if (!_fact) {
        return;
    }
    connect(_fact, &Fact::rawValueChanged, this, &QuvoInputTypeMenuItem::_onQUVOInputTypeChanged, Qt::UniqueConnection);
    _onQUVOInputTypeChanged();
}

void QuvoInputTypeMenuItem::_onQUVOInputTypeChanged()
{
    if (!_fact) {
        return;
    }
    // Raw value 0 means that no controller type is set and shows as a failure; any other value
    // shows the fact's own name for it.
    if (_fact->rawValue().toInt() != 0) {
        setDescription(_fact->enumStringValue());
        setStatus(Success);
    } else {
        setDescription(QStringLiteral("Undefined value"));
        setStatus(Failure);
    }
}

// ---- GPS advanced settings ----

GpsMenuItem::GpsMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, QString::fromLatin1(kGpsTitle), QStringLiteral("/images/icon-satelite-light.svg"),
                           QStringLiteral("qrc:/QuickVehicleMenu/GpsSubMenuItem.qml"), true, QString(), None, false)
{
    _setupConnection();
}

void GpsMenuItem::_setupConnection()
{
    if (MultiVehicleManager* manager = vehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &GpsMenuItem::_activeVehicleChanged,
                Qt::UniqueConnection);
    }
    _activeVehicleChanged(currentActiveVehicle());
}

void GpsMenuItem::_activeVehicleChanged(Vehicle* vehicle)
{
    if (!vehicle) {
        qWarning() << "_activeVehicleChanged" << "invalid vehicle pointer";
        // Clearing the pointer makes the registry and display handlers below return early until a
        // vehicle comes back.
        _vehicle = nullptr;
        return;
    }
    _vehicle = vehicle;
    // The registry can change after the vehicle became active, so support is decided again at each
    // change and not just once.
    connect(vehicle, &Vehicle::registryChanged, this, &GpsMenuItem::_onEnableGpsDeniedFeatures, Qt::UniqueConnection);
    _onEnableGpsDeniedFeatures();
}

void GpsMenuItem::_onEnableGpsDeniedFeatures()
{
    if (!_vehicle) {
        return;
    }
    bool hasGpsDenied = false;
    try {
        // getValue() can throw, and the catch leaves hasGpsDenied at false. The row is then hidden
        // and the settings are switched off, as for a vehicle that reports no support.
        hasGpsDenied = _vehicle->registry().getValue<bool>(Registry::Category::FlightController, "HasGpsDenied");
    } catch (const std::exception& e) {
        // A registry without the key counts as one without GNSS-denied support.
        qWarning() << "_onEnableGpsDeniedFeatures" << e.what();
    }
    qInfo() << "_onEnableGpsDeniedFeatures" << "setting UI element visbility to" << (hasGpsDenied ? "true" : "false");
    setVisible(hasGpsDenied);
    if (!hasGpsDenied) {
        // The settings belong to the program and not to the vehicle, so what was switched on for
        // one vehicle would otherwise stay on for the next one without support.
        _disableSettings();
        return;
    }
    if (FlyViewSettings* settings = QuickVehicleMenuServices::current().flyViewSettings) {
        connect(settings->displayGNSSDeniedFeatures(), &Fact::rawValueChanged, this, &GpsMenuItem::_onDisplayGNSSDeniedFeatures);
    }
}

void GpsMenuItem::_disableSettings()
{
    FlyViewSettings* settings = QuickVehicleMenuServices::current().flyViewSettings;
    if (!settings) {
        return;
    }
    for (Fact* fact : { settings->displayGNSSDeniedFeatures(), settings->vehicleHomePositionFeature(),
                        settings->visualiseFusionRawPositions() }) {
        // Writes only to settings that are on, so those already off are not set again.
        if (fact->rawValue().toBool()) {
            fact->setRawValue(false);
        }
    }
}

void GpsMenuItem::_onDisplayGNSSDeniedFeatures(QVariant value)
{
    // Only switching the display off has an effect on the vehicle; switching it on leaves the
    // guidance configuration to the user.
    if (value.toBool() || !_vehicle) {
        return;
    }
    // With the display off, the vehicle goes back to GPS_ONLY. A vehicle already there is not set
    // again.
    if (_vehicle->guidanceConfig() != Vehicle::GPS_ONLY) {
        _vehicle->setGuidanceConfig(Vehicle::GPS_ONLY);
    }
}

// ---- Active tasks ----

ProgressMenuItem::ProgressMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, tr("Active Tasks"), QString(), QStringLiteral("qrc:/QuickVehicleMenu/ProgressSubMenuItem.qml"),
                           false, tr("None"), Success, true)
{
    _setupConnection();
}

// The handle is static, so all rows of this class share one. When a second row takes up a vehicle,
// it ends the first row's connection, and at most one row follows the request timeouts through it.
QMetaObject::Connection& ProgressMenuItem::_lastTaskMonitorConnection()
{
    static QMetaObject::Connection lastTaskMonitorConnection;
    return lastTaskMonitorConnection;
}

void ProgressMenuItem::_setupConnection()
{
    MultiVehicleManager* manager = vehicleManager();
    if (!manager) {
        // Without a manager nothing is connected, so the row keeps its constructor values.
        qWarning() << "_setupConnection" << "Toolbox or multivehicle manager nullptr, returning.";
        return;
    }
    connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &ProgressMenuItem::_activeVehicleChanged,
            Qt::UniqueConnection);
    _activeVehicleChanged(manager->activeVehicle());
}

void ProgressMenuItem::_activeVehicleChanged(Vehicle* vehicle)
{
    QMetaObject::Connection& shared = _lastTaskMonitorConnection();
    // Has to come before the new connect: if the same row were still connected, the unique
    // connection would be refused and the shared handle would be overwritten with an empty one.
    if (shared) {
        disconnect(shared);
    }
    // The old vehicle must be disconnected because _updateProgressStatusList() works on the list
    // it is given and never asks which vehicle sent it. Left connected, the old vehicle's tasks
    // would show up in this row.
    if (_vehicle) {
        disconnect(_vehicle, &Vehicle::progressStatusListChanged, this, &ProgressMenuItem::_updateProgressStatusList);
    }
    _vehicle = vehicle;
    if (!vehicle) {
        return;
    }
    connect(vehicle, &Vehicle::progressStatusListChanged, this, &ProgressMenuItem::_updateProgressStatusList,
            Qt::UniqueConnection);
    MultiVehicleManager* manager = vehicleManager();
    if (TaskMonitorClient* monitor = manager ? manager->taskMonitorClient() : nullptr) {
        shared = connect(monitor, &TaskMonitorClient::requestTimedOutChanged, this, &ProgressMenuItem::_updateRequestTimeOut,
                         Qt::UniqueConnection);
        // The signal comes only with a change: a row made while the requests keep failing
        // shows it from the start.
        if (monitor->requestTimedOut()) {
            _updateRequestTimeOut(true);
        }
    }
}

void ProgressMenuItem::_updateRequestTimeOut(bool requestTimedOut)
{
    // The timeout takes over both badge and text. When it ends, the row goes back to "None", and
    // it stays clickable if the last list had records.
    if (requestTimedOut) {
        setStatus(Warning);
        setDescription(tr("Request timed out"));
    } else {
        setStatus(Success);
        setDescription(tr("None"));
    }
    // The warning opens the page that says which request failed.
    setClickable(requestTimedOut || _hasRecords);
}

void ProgressMenuItem::_updateProgressStatusList(QVariantList progressStatusList)
{
    // Keeps the lowest status number, starting from Success, so a status above Success cannot
    // change the result. Successes with one Loading record below them give Loading, and the row
    // reads "One or more tasks are running".
    int worst = ProgressStatusMetadata::Success;
    for (const QVariant& entry : progressStatusList) {
        // An entry of another type is passed over for the status, but it still counts as a record
        // below, where only an empty list makes _hasRecords false.
        if (auto* record = qobject_cast<ProgressStatusMetadata*>(entry.value<QObject*>())) {
            worst = qMin(worst, static_cast<int>(record->status()));
        }
    }
    MultiVehicleManager* manager = vehicleManager();
    TaskMonitorClient* monitor = manager ? manager->taskMonitorClient() : nullptr;
    const bool timedOut = monitor && monitor->requestTimedOut();
    // Records to show, or the failed request the row warns of.
    _hasRecords = !progressStatusList.isEmpty();
    setClickable(_hasRecords || timedOut);
    // The timeout warning outranks the tasks. The list has already updated _hasRecords and the
    // clickable state, but badge and text stay with the warning.
    if (timedOut) {
        return;
    }
    if (progressStatusList.isEmpty() || worst >= ProgressStatusMetadata::Success) {
        setStatus(Success);
        setDescription(tr("All tasks completed"));
    } else if (worst == ProgressStatusMetadata::Loading) {
        // Reached only for a lowest status of exactly Loading; anything else below Success counts
        // as a failed task.
        setDescription(tr("One or more tasks are running"));
        setStatus(Processing);
    } else {
        setStatus(Failure);
        setDescription(tr("One or more tasks failed"));
    }
}

// ---- Sensors ----

namespace {
const char* const kSensorsTitle = "Sensors";
}

// _areSensorsHealthy() requires both of these to exist and to be other than 0.
const QStringList SensorsMenuItem::_deviceIDs = { QStringLiteral("CAL_GYRO0_ID"), QStringLiteral("CAL_ACC0_ID") };
const char* const SensorsMenuItem::_magEnabledParam = "SYS_HAS_MAG";
const char* const SensorsMenuItem::_magCalParam = "CAL_MAG0_ID";
const char* const SensorsMenuItem::_airspeedEnabledParam = "FW_USE_AIRSPD";
const char* const SensorsMenuItem::_hasAirspeedSensorParam = "SYS_HAS_NUM_ASPD";
const char* const SensorsMenuItem::_airspeedCalParam = "SENS_DPRES_OFF";

SensorsMenuItem::SensorsMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, tr(kSensorsTitle), QString(), QStringLiteral("qrc:/QuickVehicleMenu/SensorsSubMenuItem.qml"),
                           true, QString(), Success, true)
{
    _setupConnection();
}

void SensorsMenuItem::_setupConnection()
{
    if (MultiVehicleManager* manager = vehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &SensorsMenuItem::_activeVehicleChanged,
                Qt::UniqueConnection);
    }
    _activeVehicleChanged(currentActiveVehicle());
}

// Goes from the checks all vehicles share to the airspeed check for winged ones, and the first
// failure ends it. A VTOL with both device IDs set, SYS_HAS_MAG 0, FW_USE_AIRSPD 1,
// SYS_HAS_NUM_ASPD 1 and SENS_DPRES_OFF 0 skips the magnetometer and fails at the last step. Call
// it only once the parameters are loaded, as _updateStatus() does.
bool SensorsMenuItem::_areSensorsHealthy() const
{
    ParameterManager* parameters = parametersOf(_vehicle);
    if (!parameters) {
        return false;
    }
    // A value that is not a number counts as not zero.
    auto notZero = [parameters](const char* name) {
        return parameters->getParameter(-1, QString::fromLatin1(name))->rawValue().toFloat() != 0.0f;
    };
    for (const QString& name : _deviceIDs) {
        if (!parameters->parameterExists(-1, name) || parameters->getParameter(-1, name)->rawValue().toFloat() == 0.0f) {
            return false;
        }
    }
    // The magnetometer is skipped only when the parameter exists and is off. If it is missing, the
    // calibration is still required.
    const bool magSkipped = parameters->parameterExists(-1, QString::fromLatin1(_magEnabledParam))
                            && !parameters->getParameter(-1, QString::fromLatin1(_magEnabledParam))->rawValue().toBool();
    if (!magSkipped && !notZero(_magCalParam)) {
        return false;
    }
    if (_vehicle->fixedWing() || _vehicle->vtol()) {
        // Returning true here is right only because airspeed is the last check: a sensor that is
        // not used or not fitted needs no calibration. A check added later has to go before this
        // block.
        if (!parameters->getParameter(-1, QString::fromLatin1(_airspeedEnabledParam))->rawValue().toBool()) {
            return true;
        }
        if (parameters->getParameter(-1, QString::fromLatin1(_hasAirspeedSensorParam))->rawValue().toInt() == 0) {
            return true;
        }
        return notZero(_airspeedCalParam);
    }
    return true;
}

void SensorsMenuItem::_updateStatus()
{
    if (!_vehicle) {
        setStatus(Failure);
        setDescription(tr("One or more sensors require calibration"));
    } else if (!_parametersReady) {
        setStatus(Warning);
        setDescription(QStringLiteral("Loading"));
    } else if (_areSensorsHealthy()) {
        setStatus(Success);
        setDescription(QString());
    } else {
        setStatus(Failure);
        setDescription(tr("One or more sensors require calibration"));
    }
}

QStringList SensorsMenuItem::_triggerList() const
{
    QStringList names = _deviceIDs;
    names << QString::fromLatin1(_magCalParam) << QString::fromLatin1(_magEnabledParam);
    // The airspeed names join only for a fixed wing or a VTOL, the same condition under which
    // _areSensorsHealthy() reads them.
    if (_vehicle && (_vehicle->fixedWing() || _vehicle->vtol())) {
        names << QString::fromLatin1(_airspeedCalParam) << QString::fromLatin1(_hasAirspeedSensorParam);
    }
    return names;
}

void SensorsMenuItem::_activeVehicleChanged(Vehicle* vehicle)
{
    _vehicle = vehicle;
    if (!vehicle) {
        return;
    }
    _updateStatus();
    if (ParameterManager* parameters = vehicle->parameterManager()) {
        connect(parameters, &ParameterManager::parametersReadyChanged, this, &SensorsMenuItem::_vehicleParametersReady,
                Qt::UniqueConnection);
        // The parameters may be loaded already, in which case no signal would follow, so the
        // present state is handed over directly.
        _vehicleParametersReady(parameters->parametersReady());
    }
}

void SensorsMenuItem::_vehicleParametersReady(bool parametersReady)
{
    // Stored before the early return, so that the next _updateStatus() shows "Loading" after the
    // parameters stop being ready.
    _parametersReady = parametersReady;
    if (!parametersReady || !_vehicle) {
        return;
    }
    _updateStatus();
    ParameterManager* parameters = _vehicle->parameterManager();
    for (const QString& name : _triggerList()) {
        // Facts can be fetched only now that the parameters are loaded, and names this vehicle
        // lacks are passed over. Ready can be reported more than once, and the unique connection
        // keeps each fact connected once.
        if (parameters->parameterExists(-1, name)) {
            connect(parameters->getParameter(-1, name), &Fact::valueChanged, this, &SensorsMenuItem::_updateStatus,
                    Qt::UniqueConnection);
        }
    }
}

// ---- Storage ----

StorageMenuItem::StorageMenuItem(QObject* parent)
    : QuickVehicleMenuItem(parent, QString::fromLatin1(kStorageTitle), QString(),
                           QStringLiteral("qrc:/QuickVehicleMenu/StorageSubMenuItem.qml"), true, QString(), Success, true)
{
    setStatus(Success);
    _setupConnection();
}

void StorageMenuItem::_setupConnection()
{
    if (MultiVehicleManager* manager = vehicleManager()) {
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &StorageMenuItem::_activeVehicleChanged,
                Qt::UniqueConnection);
    }
    _activeVehicleChanged(currentActiveVehicle());
}

void StorageMenuItem::_activeVehicleChanged(Vehicle* vehicle)
{
    _vehicle = vehicle;
    if (!vehicle) {
        return;
    }
    connect(vehicle, &Vehicle::paramReady, this, &StorageMenuItem::_retrieveFact, Qt::UniqueConnection);
    // Covers a vehicle whose parameters were loaded before this row connected; otherwise the
    // parameter is not found yet and paramReady repeats the attempt.
    _retrieveFact();
}

void StorageMenuItem::_retrieveFact()
{
    if (!_vehicle) {
        qWarning() << "_retrieveFact" << "invalid vehicle pointer";
        return;
    }
    ParameterManager* parameters = _vehicle->parameterManager();
    const QString name = QString::fromLatin1(quick_vehicle_menu::mStealthMode);
    if (!parameters || !parameters->parameterExists(-1, name)) {
        return;
    }
    // Ends the link to the fact used so far, so changes on an earlier vehicle no longer arrive. It
    // also prevents a double connection when the same fact comes back, which is why the connect
    // below needs no unique flag.
    if (_fact) {
        disconnect(_fact, nullptr, this, nullptr);
    }
    _fact = parameters->getParameter(-1, name);
    connect(_fact, &Fact::rawValueChanged, this, &StorageMenuItem::_changedAltitudeFrame);
    // Applies a mode that was already on when the fact was found, as rawValueChanged tells only of
    // later changes.
    _changedAltitudeFrame();
}

void StorageMenuItem::_changedAltitudeFrame()
{
    FlyViewSettings* settings = QuickVehicleMenuServices::current().flyViewSettings;
    // Only the value 1 calls for a change of frame. Turning the mode off again does not put the
    // earlier frame back.
    if (!_fact || !settings || _fact->rawValue().toInt() != 1) {
        return;
    }
    Fact* frame = settings->guidedActionsAltitudeFrame();
    // In the terms of the warning below, 0 is HGL and 1 is AGL. With the mode at 1 and the frame
    // at 0, the frame becomes 1 and the pilot is warned; the next call finds 1 and returns here,
    // so the warning comes once for each switch.
    if (frame->rawValue().toInt() != 0) {
        return;
    }
    frame->setRawValue(1);
    const auto& warn = QuickVehicleMenuServices::current().showWarning;
    // Calling an empty std::function would throw, so without a warning service the frame is
    // switched silently.
    if (warn) {
        warn(tr("HGL altitude frame is not available with Secure Mode enabled. Switching to AGL."));
    }
}
