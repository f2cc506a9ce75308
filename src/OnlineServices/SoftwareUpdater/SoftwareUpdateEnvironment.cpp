#include "SoftwareUpdateEnvironment.h"

#include "AppSettings.h"
#include "MultiVehicleManager.h"
#include "OrvAppServices.h"
#include "VehicleAddress.h"

#include <QtNetwork/QNetworkAccessManager>

SoftwareUpdateEnvironment* SoftwareUpdateEnvironment::instance()
{
    static SoftwareUpdateEnvironment* environment = new SoftwareUpdateEnvironment();
    return environment;
}

MultiVehicleManager* SoftwareUpdateEnvironment::multiVehicleManager() const
{
    if (_multiVehicleManager) {
        return _multiVehicleManager;
    }
    OrvToolbox* toolbox = OrvAppServices::toolbox();
    return toolbox ? toolbox->multiVehicleManager() : nullptr;
}

void SoftwareUpdateEnvironment::setMultiVehicleManager(MultiVehicleManager* manager)
{
    _multiVehicleManager = manager;
}

QSharedPointer<QNetworkAccessManager> SoftwareUpdateEnvironment::networkAccessManager() const
{
    if (_networkAccessManager) {
        return _networkAccessManager;
    }
    return orvApp() ? orvApp()->networkAccessManager() : QSharedPointer<QNetworkAccessManager>();
}

void SoftwareUpdateEnvironment::setNetworkAccessManager(QSharedPointer<QNetworkAccessManager> manager)
{
    _networkAccessManager = std::move(manager);
}

void SoftwareUpdateEnvironment::setInternetAvailable(bool available)
{
    if (_internetAvailable != available) {
        _internetAvailable = available;
        emit internetAvailableChanged(available);
    }
}

void SoftwareUpdateEnvironment::setAdvancedModeLogin(QObject* login)
{
    if (_advancedModeLogin != login) {
        _advancedModeLogin = login;
        emit advancedModeLoginChanged();
    }
}

QString SoftwareUpdateEnvironment::updatesFolder() const
{
    if (!_updatesFolder.isEmpty()) {
        return _updatesFolder;
    }
    if (AppSettings* settings = OrvAppServices::appSettings()) {
        return settings->softwareUpdatesPath();
    }
    AppSettings settings;
    return settings.softwareUpdatesPath();
}

void SoftwareUpdateEnvironment::setUpdatesFolder(const QString& folder)
{
    _updatesFolder = folder;
}

void SoftwareUpdateEnvironment::setWiredVehicleAddress(const QString& address)
{
    _wiredVehicleAddress = address;
}

QString SoftwareUpdateEnvironment::vehicleAddress(const Vehicle* vehicle)
{
    return vehicleNetworkAddress(vehicle);
}
