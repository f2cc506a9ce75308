/*
 * Looks up, filters and waits for parameters of one vehicle on behalf of QML pages. _init() picks
 * the starting vehicle and subscribes to changes of the active one, and the lookups then reach the
 * parameters through parameterManagerOf(_vehicle), so a missing vehicle or manager ends in null or
 * false rather than a crash. A failed lookup can be passed on to _reportMissingParameter().
 * Waiting works by polling: getMissingParameters() fills _awaitedParameters and starts a
 * single-shot timer, and _checkForMissingParameters() rearms that timer until the list is empty.
 */
#include "FactPanelController.h"

#include <QQmlEngine>

#include "Fact.h"
#include "FactSystem.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(FactPanelControllerLog, "FactPanelControllerLog")

namespace {
// Pages create the controller from the fact system's module; the fact system
// registers it in its place of the module's list.
const bool s_qmlTypeHandedOver = [] {
    // Runs while static objects are being initialised, so qmlRegisterType is put off into a lambda
    // that is called later with the module's uri.
    FactSystem::setPanelControllerRegistration([](const char* uri) {
        qmlRegisterType<FactPanelController>(uri, 1, 0, "FactPanelController");
    });
    return true;
}();
} // namespace

FactPanelController::FactPanelController()
{
    _init(vehicleManagerInstance());
}

FactPanelController::FactPanelController(MultiVehicleManager* manager)
{
    _init(manager);
}

FactPanelController::~FactPanelController()
{
    _missingCheckTimer.stop();
}

void FactPanelController::_init(MultiVehicleManager* manager)
{
    if (manager) {
        _vehicle = manager->activeVehicle();
        // With no vehicle connected at construction, pages work on the offline editing vehicle.
        if (!_vehicle) {
            _vehicle = manager->offlineEditingVehicle();
        }
        connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &FactPanelController::_activeVehicleChanged, Qt::UniqueConnection);
    }
    _missingCheckTimer.setInterval(500);
    _missingCheckTimer.setSingleShot(true);
    connect(&_missingCheckTimer, &QTimer::timeout, this, &FactPanelController::_checkForMissingParameters);
}

ParameterManager* FactPanelController::parameterManagerOf(Vehicle* vehicle)
{
    return vehicle ? vehicle->parameterManager() : nullptr;
}

void FactPanelController::_activeVehicleChanged(Vehicle* vehicle)
{
    // The signal's vehicle is stored as it comes, null included, which is why the other methods
    // test _vehicle or the manager on each call.
    _vehicle = vehicle;
    emit vehicleChanged();
}

void FactPanelController::_reportMissingParameter(int componentId, const QString& name)
{
    ParameterManager* manager = parameterManagerOf(_vehicle);
    // Component -1 stands for the default component and is resolved first, so that the report and
    // the log line carry the real id.
    if (_vehicle && componentId == -1) {
        componentId = manager ? manager->defaultComponentId() : _vehicle->defaultComponentId();
    }
    if (manager) {
        manager->reportMissingParameter(componentId, name);
    } else if (orvApp()) {
        orvApp()->reportMissingParameter(componentId, name);
    }
    qCWarning(FactPanelControllerLog) << "Missing parameter:" << QStringLiteral("%1:%2").arg(componentId).arg(name);
}

Fact* FactPanelController::getParameterFact(int componentId, const QString& name, bool reportMissing)
{
    ParameterManager* manager = parameterManagerOf(_vehicle);
    if (manager && manager->parameterExists(componentId, name)) {
        Fact* fact = manager->getParameter(componentId, name);
        // An object without a parent that an invokable returns would otherwise belong to the QML
        // engine, whose garbage collector could delete it.
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
        return fact;
    }
    if (reportMissing) {
        _reportMissingParameter(componentId, name);
    }
    return nullptr;
}

bool FactPanelController::parameterExists(int componentId, const QString& name)
{
    ParameterManager* manager = parameterManagerOf(_vehicle);
    return manager && manager->parameterExists(componentId, name);
}

Fact* FactPanelController::applyFilter(Fact* fact, QVariantList keptEntries)
{
    if (!fact) {
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
    const QVariantList values = fact->enumValues();
    for (const QVariant& value : values) {
        // With enum values 0, 1, 2 and kept entries 0 and 2, only 1 is filtered out.
        if (!keptEntries.contains(value)) {
            fact->filterOutValue(value);
        }
    }
    return fact;
}

void FactPanelController::getMissingParameters(QStringList rgNames)
{
    ParameterManager* manager = parameterManagerOf(_vehicle);
    if (!_vehicle) {
        return;
    }
    for (const QString& name : rgNames) {
        _awaitedParameters.append(name);
        if (manager) {
            manager->refreshParameter(1, name);
        }
    }
    // Starting a running timer restarts its interval. Parameters that are already present are also
    // found through the timer, so the signal never arrives inside this call.
    _missingCheckTimer.start();
}

void FactPanelController::_checkForMissingParameters()
{
    if (!_vehicle) {
        return;
    }
    ParameterManager* manager = parameterManagerOf(_vehicle);
    // The loop walks a copy because it removes from the member; a name that was asked for twice
    // occurs twice in the copy, and both entries go.
    const QStringList names = _awaitedParameters;
    for (const QString& name : names) {
        if (manager && manager->parameterExists(1, name)) {
            _awaitedParameters.removeOne(name);
        }
    }
    if (_awaitedParameters.isEmpty()) {
        emit missingParametersAvailable();
    } else {
        _missingCheckTimer.start();
    }
}
