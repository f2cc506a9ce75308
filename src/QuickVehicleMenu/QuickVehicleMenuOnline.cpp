/*
 * Ties the menu to online managers that it knows only as QObjects, found by property name.
 * connectOnlineServices() joins their signals to the menu's slots and also calls slots directly,
 * because a signal reports only what changes later. bulletinsState() reads the bulletin inputs
 * afresh on each call. The NTRIP manager is different: it is reached through the GPS manager with
 * its real type, so its signals are joined by member pointer.
 */
#include "QuickVehicleMenuOnline.h"

#include "CustomQuickInterface.h"
#include "GPS/GPSManager.h"
#include "GPS/NtripManager.h"
#include "OnlineServiceTool.h"
#include "OrvToolbox.h"
#include "QuickVehicleMenu.h"
#include "Vehicle/VehicleInfo.h"

#include <QVariant>

namespace quick_vehicle_menu_online {

namespace {

// The online services live above this library: their managers are reached as the
// hub's properties and joined by their signals' names.
QObject* onlineManager(OrvToolbox* toolbox, const char* name)
{
    QObject* online = toolbox ? toolbox->onlineService() : nullptr;
    // A property that is missing or holds no object converts to null, so callers need just one
    // null test for a missing hub and a missing manager.
    return online ? online->property(name).value<QObject*>() : nullptr;
}

} // namespace

void connectOnlineServices(QuickVehicleMenu* menu, OrvToolbox* toolbox)
{
    QObject* vehicleInfo = onlineManager(toolbox, "vehicleInfoManager");
    if (vehicleInfo) {
        // The signal and slot are given as text and matched at run time: a renamed slot or a
        // changed argument type still compiles, but the connection then fails with a warning.
        QObject::connect(vehicleInfo, SIGNAL(currentVehicleChanged(VehicleInfo)), menu,
                         SLOT(_updateSupportUrl(VehicleInfo)));
        // Shows the vehicle that was already current before the connection. If the property holds
        // no VehicleInfo, value() gives a default one.
        menu->_updateSupportUrl(vehicleInfo->property("currentVehicle").value<VehicleInfo>());
    }
    if (QObject* updates = onlineManager(toolbox, "softwareUpdateManager")) {
        QObject::connect(updates, SIGNAL(existUpdateChanged(bool)), menu, SLOT(_onExistUpdateChanged(bool)));
        // The row says what the checks found, a failed one included.
        menu->_softwareUpdates = updates;
        QObject::connect(updates, SIGNAL(softwaresChanged()), menu, SLOT(_softwareChecksChanged()));
        // Runs after _softwareUpdates is set, so the slot can already find the manager.
        menu->_softwareChecksChanged();
    }
    QObject* bulletins = onlineManager(toolbox, "serviceBulletinsManager");
    // Both managers are needed because bulletinsState() gives false without either of them.
    if (bulletins && vehicleInfo) {
        menu->_updateBulletinsModel();
        QObject::connect(vehicleInfo, SIGNAL(currentVehicleChanged(VehicleInfo)), menu, SLOT(_updateBulletinsModel()));
        QObject::connect(bulletins, SIGNAL(getListStateChanged()), menu, SLOT(_updateBulletinsModel()));
        QObject::connect(bulletins, SIGNAL(unreadBulletinsChanged()), menu, SLOT(_updateBulletinsModel()));
    }
}

// The three outputs are written only when the result is true; on false they keep the caller's
// values.
bool bulletinsState(OrvToolbox* toolbox, bool& vehicleInfoValid, int& listState, int& unreadBulletins)
{
    QObject* vehicleInfo = onlineManager(toolbox, "vehicleInfoManager");
    QObject* bulletins = onlineManager(toolbox, "serviceBulletinsManager");
    if (!vehicleInfo || !bulletins) {
        return false;
    }
    vehicleInfoValid = vehicleInfo->property("currentVehicle").value<VehicleInfo>().isValid();
    listState = bulletins->property("getListState").toInt();
    unreadBulletins = bulletins->property("unreadBulletins").toInt();
    return true;
}

void followNtripStatus(QuickVehicleMenu* menu, OrvToolbox* toolbox)
{
    GPSManager* gps = toolbox ? toolbox->gpsManager() : nullptr;
    NtripManager* ntrip = gps ? gps->ntripManager() : nullptr;
    if (!ntrip) {
        return;
    }
    // The manager sets its state on the main thread.
    auto passOn = [menu, ntrip]() { menu->setStatusDescriptionNtrip(ntrip->rtcmStatus()); };
    // With menu as the context object the connection ends when the menu is destroyed, so the
    // captured pointer is not used after that. The state is read when a signal arrives, so both
    // signals pass on the current one.
    QObject::connect(ntrip, &NtripManager::rtcmStatusChanged, menu, passOn);
    QObject::connect(ntrip, &NtripManager::configurationChanged, menu, passOn);
}

QObject* internetStatus(OrvToolbox*)
{
    // The cloud connection status the online services provide to the QML interface.
    const auto& provider = CustomQuickInterface::cloudStatusProvider();
    // An empty provider must not be called, so it gives null here.
    return provider ? provider() : nullptr;
}

} // namespace quick_vehicle_menu_online
