#pragma once

#include <QString>

#include <functional>

class AppSettings;
class FlyViewSettings;
class MultiGCSManager;
class MultiVehicleManager;
class QObject;

// What the menu and its rows use of the rest of the program. The menu fills it from
// the toolbox in its second phase; tests give their own fixture's objects. Every
// member may be missing; a missing one skips what needs it.
struct QuickVehicleMenuServices
{
    MultiVehicleManager*    vehicles = nullptr;
    AppSettings*            appSettings = nullptr;
    FlyViewSettings*        flyViewSettings = nullptr;
    MultiGCSManager*        multiGCS = nullptr;
    // A warning for the pilot in the main window's message area.
    std::function<void(const QString&)> showWarning;
    // The cloud connection status: an object with the bool property
    // "isInternetAvailable" and the signal isInternetAvailableChanged(); null while
    // the program has none.
    std::function<QObject*()> internetStatus;

    // The services every row reads; the menu sets them before it makes a row.
    static const QuickVehicleMenuServices& current();
    static void setCurrent(const QuickVehicleMenuServices& services);
};
