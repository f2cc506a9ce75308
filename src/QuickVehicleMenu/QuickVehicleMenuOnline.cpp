#include "QuickVehicleMenuOnline.h"

#include "GPS/GPSManager.h"
#include "GPS/NtripManager.h"
#include "OrvToolbox.h"
#include "QuickVehicleMenu.h"

namespace quick_vehicle_menu_online {

void connectOnlineServices(QuickVehicleMenu*, OrvToolbox*)
{
    // With the online service: its vehicle information manager's currentVehicleChanged
    // feeds the support page and the bulletin row, its software update manager's
    // existUpdateChanged the update row, its bulletins manager's list state and unread
    // count the bulletin row.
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
    QObject::connect(ntrip, &NtripManager::rtcmStatusChanged, menu, passOn);
    QObject::connect(ntrip, &NtripManager::configurationChanged, menu, passOn);
}

QObject* internetStatus(OrvToolbox*)
{
    // With the cloud connection status: the object the build's QML interface holds.
    return nullptr;
}

} // namespace quick_vehicle_menu_online
