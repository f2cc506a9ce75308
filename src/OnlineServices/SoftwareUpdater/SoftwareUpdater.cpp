#include "SoftwareUpdater.h"

#include "MultiVehicleManager.h"
#include "SoftwareUpdateEnvironment.h"
#include "Vehicle.h"

#include <QtCore/QMetaEnum>

ORV_LOGGING_CATEGORY(SoftwareUpdaterLog, "SoftwareUpdaterLog")

SoftwareUpdater::SoftwareUpdater(SoftwareType::Type type, QObject* parent) : QObject(parent), _type(type)
{
    qRegisterMetaType<SoftwareUpdater::Result>("SoftwareUpdater::Result");
}

bool SoftwareUpdater::isError() const
{
    return _status == Status::Error;
}

void SoftwareUpdater::setUpdatePercentage(int percentage)
{
    if (_updatePercentage != percentage) {
        _updatePercentage = percentage;
        emit updatePercentageChanged();
    }
}

void SoftwareUpdater::setStatus(Status status)
{
    if (_status != status) {
        _status = status;
        qCDebug(SoftwareUpdaterLog) << "setStatus" << "Updating Status" << QMetaEnum::fromType<Status>().valueToKey(int(status));
        emit statusChanged();
    }
}

void SoftwareUpdater::setStatusString(const QString& text)
{
    if (_statusString != text) {
        _statusString = text;
        qCDebug(SoftwareUpdaterLog) << "setStatusString" << "Updating Status String" << text;
        emit statusStringChanged();
    }
}

void SoftwareUpdater::setCanUpdate(bool canUpdate)
{
    if (_canUpdate != canUpdate) {
        _canUpdate = canUpdate;
        qCDebug(SoftwareUpdaterLog) << "setCanUpdate" << "Updating can update" << (canUpdate ? "true" : "false");
        emit canUpdateChanged();
    }
}

void SoftwareUpdater::setInfoString(const QString& text)
{
    if (_infoString != text) {
        _infoString = text;
        emit infoStringChanged();
    }
}

void SoftwareUpdater::setTimeLeft(const QString& text)
{
    if (_timeLeft != text) {
        _timeLeft = text;
        emit timeLeftChanged();
    }
}

SoftwareUpdateFeasible::SoftwareUpdateFeasible(SoftwareType::Type type, QObject* parent) : QObject(parent), _type(type)
{
    if (_type == SoftwareType::Type::TarvexonOs) {
        if (MultiVehicleManager* manager = SoftwareUpdateEnvironment::instance()->multiVehicleManager()) {
            connect(manager, &MultiVehicleManager::activeVehicleChanged, this, &SoftwareUpdateFeasible::onActiveVehicleChanged);
            onActiveVehicleChanged(manager->activeVehicle());
        }
    }
    checkUpdateFeasible();
}

void SoftwareUpdateFeasible::setStatus(SoftwareUpdate::Status status)
{
    if (_status != status) {
        _status = status;
        checkUpdateFeasible();
    }
}

void SoftwareUpdateFeasible::onActiveVehicleChanged(Vehicle* activeVehicle)
{
    if (!activeVehicle) {
        return;
    }
    const SoftwareUpdateEnvironment* environment = SoftwareUpdateEnvironment::instance();
    const bool wired = SoftwareUpdateEnvironment::vehicleAddress(activeVehicle) == environment->wiredVehicleAddress();
    if (wired != _wiredLink) {
        _wiredLink = wired;
        checkUpdateFeasible();
    }
}

void SoftwareUpdateFeasible::checkUpdateFeasible()
{
    const bool feasible = _type != SoftwareType::Type::TarvexonOs || _wiredLink
                          || _status == SoftwareUpdate::Status::Downloading || _status == SoftwareUpdate::Status::Updating;
    if (feasible != _updateFeasible) {
        _updateFeasible = feasible;
        emit updateFeasibleChanged();
    }
}
