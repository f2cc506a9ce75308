#pragma once

class OrvToolbox;
class QObject;
class QuickVehicleMenu;

// Where the menu meets the online services (the signed-in cloud account, the
// station's software updates, the service bulletins and the cloud connection
// status). Without them every call here does nothing, and the menu's support page,
// update and bulletin rows keep their first values.
namespace quick_vehicle_menu_online {

// Connects the online services' signals to the menu's support page, software update
// and bulletin rows; called once from the menu's second phase.
void connectOnlineServices(QuickVehicleMenu* menu, OrvToolbox* toolbox);

// The bulletin row's inputs: whether the current vehicle record is valid, the state of
// the bulletin list request and the unread count; false without the online services.
bool bulletinsState(OrvToolbox* toolbox, bool& vehicleInfoValid, int& listState, int& unreadBulletins);

// The cloud connection status object (bool property "isInternetAvailable", signal
// isInternetAvailableChanged()), or null while there is none.
QObject* internetStatus(OrvToolbox* toolbox);

// Passes the state of the vehicle's RTK corrections to the menu's "RTK Corrections"
// row whenever it or the corrections' configuration changes.
void followNtripStatus(QuickVehicleMenu* menu, OrvToolbox* toolbox);

} // namespace quick_vehicle_menu_online
