/*
 * Defines the menu's fixed strings and the tables built on them, and picks the text and badge of
 * the software update row. Titles serve as lookup keys, so the tables are built from the constants
 * and not from repeated literals. contentFor() reads the page table; softwareUpdateRow() depends
 * on nothing but its arguments and gives back one of the text constants, which the caller still
 * has to translate.
 */
#include "QuickVehicleMenuTables.h"

#include "VehicleStatusMenuItems.h"

ORV_LOGGING_CATEGORY(QuickVehicleMenuLog, "QuickVehicleMenuLog")

namespace quick_vehicle_menu {

// These strings are keys as well as texts: changing one changes what a lookup must pass to
// contentFor() and what a translation has to match.
const char* const kOverviewTitle = "Overview";
const char* const kPreflightCheckTitle = "Preflight checklist";
const char* const kPreflightCheckTitleBoat = "Checklist";
const char* const kSafetyTitle = "Safety";
const char* const kFlightConfigTitle = "Flight Config";
const char* const kMoreTitle = "More";
const char* const kNotificationsTitle = "Notifications";
const char* const kSoftwareUpdateTitle = "Software Update";
const char* const kServiceBulletinsTitle = "Service Bulletins";
const char* const kNtripTitle = "RTK Corrections";
const char* const kPreflightCheckListVehicleTitle = "Vehicle";
const char* const kPreflightCheckListCustomTitle = "Custom Preflight";
const char* const kUpToDate = "Up to date!";
const char* const kUpdateAvailable = "Update Available";
const char* const kAllCaughtUp = "All caught up!";
const char* const kMissingPreflightCheckItems = "Checks incomplete";
const char* const kFinishedPreflightCheckItems = "All check items passed";
const char* const kUpdateCheckFailed = "Update check failed";
const char* const kCheckingForUpdates = "Checking for updates";
const char* const kNoSoftwareToCheck = "No software to check";

// Keys are the untranslated titles. "Checklist" and "Notifications" have no entry here, so
// contentFor() gives an empty string for them.
const QHash<QString, QString> kMapContentItem = {
    { QString::fromLatin1(kOverviewTitle), QStringLiteral("qrc:/QuickVehicleMenu/OverviewMenuItem.qml") },
    { QString::fromLatin1(kPreflightCheckTitle), QStringLiteral("qrc:/QuickVehicleMenu/PreFlightMenuItem.qml") },
    { QString::fromLatin1(kSafetyTitle), QStringLiteral("qrc:/QuickVehicleMenu/SafetyMenuItem.qml") },
    { QString::fromLatin1(kFlightConfigTitle), QStringLiteral("qrc:/QuickVehicleMenu/FlightConfigMenuItem.qml") },
    { QString::fromLatin1(kMoreTitle), QStringLiteral("qrc:/QuickVehicleMenu/ExtrasMenuItem.qml") },
    { QString::fromLatin1(kSoftwareUpdateTitle), QStringLiteral("qrc:/QuickVehicleMenu/SoftwareUpdateSubMenuItem.qml") },
    { QString::fromLatin1(kServiceBulletinsTitle), QStringLiteral("qrc:/QuickVehicleMenu/ServiceBulletinsSubMenuItem.qml") },
    { QString::fromLatin1(kNtripTitle), QStringLiteral("qrc:/QuickVehicleMenu/Ntrip.qml") },
    { QString::fromLatin1(kPreflightCheckListVehicleTitle), QStringLiteral("qrc:/checklists/PreFlightCheckList.qml") },
    { QString::fromLatin1(kPreflightCheckListCustomTitle), QStringLiteral("qrc:/checklists/CustomPreFlightCheckListWrapper.qml") },
};

// The cloud entry uses the same constant that CloudMenuItem sets as its key, so the two cannot
// drift apart.
const QSet<QString> kTabAlwaysClickable = {
    QString::fromLatin1(kOverviewTitle),
    QString::fromLatin1(kMoreTitle),
    QString::fromLatin1(CloudMenuItem::kTitleCloudMenuItem),
};

const char* const mDatamanBackend = "SYS_DM_BACKEND";
const char* const mSdLogMode = "SDLOG_MODE";
const char* const mLogNoPosition = "SDLOG_NO_POS_DAT";
// StorageMenuItem reads this parameter too and acts on the value 1.
const char* const mStealthMode = "MAV_STL_MODE_EN";

const QStringList kStorageRequiredParameters = {
    QString::fromLatin1(mDatamanBackend),
    QString::fromLatin1(mSdLogMode),
    QString::fromLatin1(mLogNoPosition),
    QString::fromLatin1(mStealthMode),
};

QString contentFor(const QString& title)
{
    // The match is exact and case-sensitive, so a translated title finds no page. value() does not
    // add the missing key.
    return kMapContentItem.value(title);
}

SoftwareUpdateRow softwareUpdateRow(const QList<int>& checkStates, bool existUpdate)
{
    // The numbers have to agree with the states the caller passes in, as nothing here checks them
    // against their source.
    enum { Idle = 0, Checking = 1, NoUpdate = 2, Available = 3, Downloading = 4, Downloaded = 5, Updating = 6, Updated = 7,
           Error = 8 };
    // Starts from the known update, so existUpdate alone is enough: an empty list with true still
    // reads "Update Available".
    bool update = existUpdate;
    bool failed = false;
    bool pending = false;
    for (int state : checkStates) {
        switch (state) {
        case Available:
        case Downloading:
        case Downloaded:
        case Updating:
            update = true;
            break;
        case Error:
            failed = true;
            break;
        case NoUpdate:
        case Updated:
            break;
        // A check that has not begun counts as unfinished, and so does a number outside the enum:
        // 9 lands in default. Neither may lead to "Up to date!".
        case Idle:
        case Checking:
        default:
            pending = true;
            break;
        }
    }
    // The order of these tests is the ranking. States 2, 8 and 1 without a known update set failed
    // and pending, and the failure is shown; add a 4 and the update is shown instead.
    if (update) {
        return { kUpdateAvailable, QuickVehicleMenuItem::Warning };
    }
    if (failed) {
        return { kUpdateCheckFailed, QuickVehicleMenuItem::Failure };
    }
    if (pending) {
        return { kCheckingForUpdates, QuickVehicleMenuItem::Processing };
    }
    // An empty list leaves all three flags unset when no update is known, so without this test it
    // would fall through to "Up to date!". States 2 and 7 do reach that last line.
    if (checkStates.isEmpty()) {
        return { kNoSoftwareToCheck, QuickVehicleMenuItem::None };
    }
    return { kUpToDate, QuickVehicleMenuItem::Success };
}

} // namespace quick_vehicle_menu
