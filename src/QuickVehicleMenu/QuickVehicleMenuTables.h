#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "OrvLoggingCategory.h"
#include "QuickVehicleMenuItem.h"

#include <QList>

ORV_DECLARE_LOGGING_CATEGORY(QuickVehicleMenuLog)

// The fixed vocabulary of the quick vehicle menu: entry titles (untranslated keys;
// the menu shows them translated), the page each entry opens, the tabs that stay
// clickable without a vehicle and the parameters that reveal on-board storage.
namespace quick_vehicle_menu {

extern const char* const kOverviewTitle;
extern const char* const kPreflightCheckTitle;
extern const char* const kPreflightCheckTitleBoat;
extern const char* const kSafetyTitle;
extern const char* const kFlightConfigTitle;
extern const char* const kMoreTitle;
extern const char* const kNotificationsTitle;
extern const char* const kSoftwareUpdateTitle;
extern const char* const kServiceBulletinsTitle;
extern const char* const kNtripTitle;
extern const char* const kPreflightCheckListVehicleTitle;
extern const char* const kPreflightCheckListCustomTitle;
extern const char* const kUpToDate;
extern const char* const kUpdateAvailable;
extern const char* const kAllCaughtUp;
extern const char* const kMissingPreflightCheckItems;
extern const char* const kFinishedPreflightCheckItems;
extern const char* const kUpdateCheckFailed;
extern const char* const kCheckingForUpdates;
extern const char* const kNoSoftwareToCheck;

// Entry title to the QML page it shows; a title without a row gives an empty page.
extern const QHash<QString, QString> kMapContentItem;
// Tabs whose clickable state never changes with the vehicle.
extern const QSet<QString> kTabAlwaysClickable;

extern const char* const mDatamanBackend;
extern const char* const mSdLogMode;
extern const char* const mLogNoPosition;
extern const char* const mStealthMode;
// Any one of these on a Dudaro, Riraderu or Rud_A vehicle shows the storage entry.
extern const QStringList kStorageRequiredParameters;

// The page of a title, empty for a title without one.
QString contentFor(const QString& title);

// What the software update row says: its text (untranslated key) and badge.
struct SoftwareUpdateRow
{
    const char*                     text;
    QuickVehicleMenuItem::PageStatus status;
};

// The software update row from the check of each listed software (the update
// component's status: 0 idle, 1 checking, 2 no update, 3 update available,
// 4 downloading, 5 downloaded, 6 updating, 7 updated, 8 error, 9 unknown) and whether an
// update is known. An update wins, then a failed check, then one still to finish; only
// checks that all found nothing newer read "Up to date!".
SoftwareUpdateRow softwareUpdateRow(const QList<int>& checkStates, bool existUpdate);

} // namespace quick_vehicle_menu
