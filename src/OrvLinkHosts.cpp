#include "OrvLinkHosts.h"

#include "MissionCommandTree.h"

#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"

#include "AppSettings.h"
#include "OrvAppServices.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "GPS/GPSManager.h"
#include "GPS/OrvPositionManager.h"
#include "ConnectionManager/QConnectionManager.h"

using OrvAppServices::appSettings;
using OrvAppServices::toolbox;

QString OrvLinkHost::applicationName()
{
    return QCoreApplication::applicationName();
}

void OrvLinkHost::showAppMessage(const QString& message)
{
    if (orvApp()) {
        orvApp()->showAppMessage(message);
    } else {
        SettingsLinkHost::showAppMessage(message);
    }
}

void OrvLinkHost::showNotice(const QString& message)
{
    if (orvApp()) {
        orvApp()->showMessage(message, OrvApplication::MessageWarning, OrvApplication::MessageCategoryNone);
    } else {
        SettingsLinkHost::showNotice(message);
    }
}

void OrvLinkHost::criticalMessageBox(const QString& title, const QString& message)
{
    if (orvApp()) {
        orvApp()->criticalMessageBoxOnMainThread(title, message);
    } else {
        SettingsLinkHost::criticalMessageBox(title, message);
    }
}

LinkManager* OrvLinkHost::linkManager()
{
    OrvToolbox* tb = toolbox();
    return tb ? tb->linkManager() : nullptr;
}

bool OrvLinkHost::vehicleUsesLink(LinkInterface* link)
{
    OrvToolbox* tb = toolbox();
    MultiVehicleManager* vehicles = tb ? tb->multiVehicleManager() : nullptr;
    return vehicles ? vehicles->linkInUse(link, nullptr) : SettingsLinkHost::vehicleUsesLink(link);
}

void OrvLinkHost::shutdownConnectionManager()
{
    OrvToolbox* tb = toolbox();
    if (tb && tb->connectionManager()) {
        tb->connectionManager()->shutdown();
    }
}

UdpApi* OrvLinkHost::udpApi()
{
    OrvToolbox* tb = toolbox();
    return tb ? tb->udpApi() : nullptr;
}

bool OrvLinkHost::activeVehicleIdAndName(int* id, QString* name)
{
    OrvToolbox* tb = toolbox();
    MultiVehicleManager* vehicles = tb ? tb->multiVehicleManager() : nullptr;
    Vehicle* vehicle = vehicles ? vehicles->activeVehicle() : nullptr;
    if (!vehicle) {
        return false;
    }
    *id = vehicle->id();
    *name = vehicle->name();
    return true;
}

bool OrvLinkHost::activeVehicleAvailable()
{
    OrvToolbox* tb = toolbox();
    MultiVehicleManager* vehicles = tb ? tb->multiVehicleManager() : nullptr;
    return vehicles && vehicles->activeVehicle();
}

namespace {
bool appSetting(Fact* (AppSettings::*fact)(), bool fallback)
{
    AppSettings* settings = appSettings();
    return settings ? (settings->*fact)()->rawValue().toBool() : fallback;
}
} // namespace

bool OrvMAVLinkProtocolHost::forwardMavlink()
{
    return appSetting(&AppSettings::forwardMavlink, MAVLinkProtocolHost::forwardMavlink());
}

bool OrvMAVLinkProtocolHost::telemetrySave()
{
    return appSetting(&AppSettings::telemetrySave, MAVLinkProtocolHost::telemetrySave());
}

bool OrvMAVLinkProtocolHost::telemetrySaveNotArmed()
{
    return appSetting(&AppSettings::telemetrySaveNotArmed, MAVLinkProtocolHost::telemetrySaveNotArmed());
}

bool OrvMAVLinkProtocolHost::disableAllPersistence()
{
    return appSetting(&AppSettings::disableAllPersistence, MAVLinkProtocolHost::disableAllPersistence());
}

void OrvMAVLinkProtocolHost::showAppMessage(const QString& message)
{
    if (orvApp()) {
        orvApp()->showAppMessage(message);
    }
}

void OrvMAVLinkProtocolHost::showErrorMessage(const QString& message)
{
    if (orvApp()) {
        orvApp()->showMessage(message, OrvApplication::MessageError);
    }
}

QString OrvMAVLinkProtocolHost::commandRawName(MAV_CMD command)
{
    return MissionCommandTree::commandRawName(command);
}

QString OrvMAVLinkProtocolHost::commandFriendlyName(MAV_CMD command)
{
    return MissionCommandTree::commandFriendlyName(command);
}

int OrvMAVLinkProtocolHost::vehicleCount()
{
    OrvToolbox* tb = toolbox();
    MultiVehicleManager* vehicles = tb ? tb->multiVehicleManager() : nullptr;
    return vehicles ? vehicles->vehicles()->count() : MAVLinkProtocolHost::vehicleCount();
}

void OrvLinkHost::setNmeaSourceDevice(QIODevice* device)
{
    OrvToolbox* tb = toolbox();
    if (OrvPositionManager* positions = tb ? tb->positionManager() : nullptr) {
        positions->setNmeaSourceDevice(device);
    }
}

bool OrvLinkHost::gpsConnected()
{
    OrvToolbox* tb = toolbox();
    GPSManager* gps = tb ? tb->gpsManager() : nullptr;
    return gps && gps->connected();
}

void OrvLinkHost::connectGPS(const QString& device, const QString& gpsType)
{
    OrvToolbox* tb = toolbox();
    if (GPSManager* gps = tb ? tb->gpsManager() : nullptr) {
        gps->connectGPS(device, gpsType);
    }
}

void OrvLinkHost::disconnectGPS()
{
    OrvToolbox* tb = toolbox();
    if (GPSManager* gps = tb ? tb->gpsManager() : nullptr) {
        gps->disconnectGPS();
    }
}
