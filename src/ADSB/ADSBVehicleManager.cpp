#include "ADSBVehicleManager.h"

#include "ADSBTCPLink.h"
#include "ADSBVehicleManagerSettings.h"
#include "OrvApplication.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"

ADSBVehicleManager::ADSBVehicleManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _adsbVehicles(new QmlObjectListModel(this))
{
}

ADSBVehicleManager::~ADSBVehicleManager()
{
    // The reader thread ends before the list it feeds.
    delete _tcpLink;
    _tcpLink = nullptr;
}

void ADSBVehicleManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);

    connect(&_adsbVehicleCleanupTimer, &QTimer::timeout, this, &ADSBVehicleManager::_cleanupStaleVehicles, Qt::UniqueConnection);
    _adsbVehicleCleanupTimer.setSingleShot(false);
    _adsbVehicleCleanupTimer.start(1000);

    SettingsManager* settingsManager = toolbox ? toolbox->settingsManager() : nullptr;
    ADSBVehicleManagerSettings* settings = settingsManager ? settingsManager->adsbVehicleManagerSettings() : nullptr;
    if (!settings || !settings->adsbServerConnectEnabled()->rawValue().toBool()) {
        return;
    }
    connectToServer(settings->adsbServerHostAddress()->rawValue().toString(),
                    settings->adsbServerPort()->rawValue().toInt());
}

void ADSBVehicleManager::connectToServer(const QString& hostAddress, int port)
{
    if (_tcpLink) {
        return;
    }
    _tcpLink = new ADSBTCPLink(hostAddress, port, this);
    connect(_tcpLink, &ADSBTCPLink::adsbVehicleUpdate, this, &ADSBVehicleManager::adsbVehicleUpdate, Qt::QueuedConnection);
    connect(_tcpLink, &ADSBTCPLink::error, this, &ADSBVehicleManager::_tcpError, Qt::QueuedConnection);
}

void ADSBVehicleManager::_cleanupStaleVehicles()
{
    for (int i = _adsbVehicles->count() - 1; i >= 0; i--) {
        ADSBVehicle* adsbVehicle = _adsbVehicles->value<ADSBVehicle*>(i);
        if (adsbVehicle->expired()) {
            qCDebug(ADSBVehicleManagerLog) << "Expired" << QString::number(static_cast<uint32_t>(adsbVehicle->icaoAddress()), 16);
            _adsbVehicles->removeAt(i);
            _adsbVehicleMap.remove(static_cast<uint32_t>(adsbVehicle->icaoAddress()));
            adsbVehicle->deleteLater();
        }
    }
}

void ADSBVehicleManager::adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t vehicleInfo)
{
    if (ADSBVehicle* known = _adsbVehicleMap.value(vehicleInfo.icaoAddress, nullptr)) {
        known->update(vehicleInfo);
        return;
    }
    if (vehicleInfo.availability & ADSBVehicle::LocationAvailable) {
        auto* adsbVehicle = new ADSBVehicle(vehicleInfo, this);
        _adsbVehicleMap[vehicleInfo.icaoAddress] = adsbVehicle;
        _adsbVehicles->append(adsbVehicle);
    }
}

void ADSBVehicleManager::_tcpError(const QString errorMsg)
{
    const QString message = tr("ADSB Server Error: %1").arg(errorMsg);
    emit serverError(message);
    if (_app) {
        _app->showAppMessage(message, QString());
    }
}
