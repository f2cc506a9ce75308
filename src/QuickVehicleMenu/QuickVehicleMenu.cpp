/*
 * Builds the rows of four menu models (main tabs, status pages, extras, preflight check lists) and
 * keeps them in step with the active vehicle and the online services. Control enters through
 * setToolbox() or setServices(): both hand a set of services to _start(), which publishes it
 * process-wide, appends the rows and links the signals. A new active vehicle then rebuilds the
 * status rows and links its own signals. The handlers find their row by untranslated key,
 * translated title or stored number and rewrite its text, status or icon, so row order matters
 * wherever a number is used.
 */
#include "QuickVehicleMenu.h"

#include "QuickVehicleMenuTables.h"
#include "VehicleStatusMenuItems.h"

#include "AppSettings.h"
#include "CustomPreflightCheckList.h"
#include "FlyViewSettings.h"
#include "HealthAndArmingCheckReport.h"
#include "MultiGCSManager.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleApps/VehicleApps.h"
#include "VehicleInfo.h"

#include <QQmlEngine>
#include <QUrlQuery>

using namespace quick_vehicle_menu;

namespace {

// The app whose presence on the vehicle brings the Ntrip row into the extras menu, see
// _onVehicleAppsChanged().
const vehicle_apps::AppIdentity kNtripAppIdentity { QStringLiteral("duv.tarvexon"), QStringLiteral("rtkfeed") };

// Gives the title untranslated, for keys and for contentFor(): both have to stay the same in every
// language.
QString source(const char* title)
{
    return QString::fromLatin1(title);
}

// A row shown under its translated title, found by its untranslated one.
QuickVehicleMenuItem* keyed(QuickVehicleMenuItem* item, const char* title)
{
    item->setKey(source(title));
    return item;
}

} // namespace

// ---- the services the rows read ----

namespace {
// The one writable instance, made on first use. It is hidden in this namespace so that other code
// reads it through current() and replaces it only as a whole through setCurrent().
QuickVehicleMenuServices& currentServices()
{
    static QuickVehicleMenuServices services;
    return services;
}
} // namespace

// Refers to the live instance: a reference kept across a setCurrent() shows the new services.
const QuickVehicleMenuServices& QuickVehicleMenuServices::current()
{
    return currentServices();
}

// Replaces all members at once, so a service that is not set in the argument falls back to its
// default and does not keep its old value.
void QuickVehicleMenuServices::setCurrent(const QuickVehicleMenuServices& services)
{
    currentServices() = services;
}

// ---- structure and navigation ----

QuickVehicleMenu::QuickVehicleMenu(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _menuProxy(new QSortFilterProxyModel(this))
    , _statusProxy(new QSortFilterProxyModel(this))
    , _extrasProxy(new ExtraMenuProxyModel(this))
    , _preflightProxy(new ExtraMenuProxyModel(this))
{
    // Gives each proxy its source model. From here on a row number of a view is a proxy row, which
    // differs from the model row once the filter hides a row before it.
    setMenuVisibilityFilter(_menuProxy, &_mainMenu);
    setMenuVisibilityFilter(_statusProxy, &_statusMenu);
    setMenuVisibilityFilter(_extrasProxy, &_extrasMenu);
    setMenuVisibilityFilter(_preflightProxy, &_preflightCheckListMenu);
}

// The proxies are children of this object, so QObject's destructor deletes them only after the
// member models are gone. Without the detaching they would outlive their source.
QuickVehicleMenu::~QuickVehicleMenu()
{
    // The proxies let go of their models before the models (members) go.
    _menuProxy->setSourceModel(nullptr);
    _statusProxy->setSourceModel(nullptr);
    _extrasProxy->setSourceModel(nullptr);
    _preflightProxy->setSourceModel(nullptr);
}

// QML gets the type names, while the objects come from C++ only: creating one in QML fails with
// the given message. Has to run before QML that uses these types is loaded.
void QuickVehicleMenu::registerQmlTypes()
{
    QuickVehicleMenuItem::registerMetaType();
    qmlRegisterUncreatableType<QuickVehicleMenu>("Orvane", 1, 0, "QuickVehicleMenu", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<QuickVehicleMenuModel>("Orvane", 1, 0, "QuickVehicleMenuModel", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<QuickVehicleMenuItem>("Orvane", 1, 0, "QuickVehicleMenuItem", QStringLiteral("Reference only"));
}

// Collects the services from the toolbox and starts the menu with them. A null toolbox is allowed:
// the services then keep their defaults and the menu starts without a vehicle.
void QuickVehicleMenu::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    QuickVehicleMenuServices services;
    if (toolbox) {
        services.vehicles = toolbox->multiVehicleManager();
        services.multiGCS = toolbox->multiGCSManager();
        if (SettingsManager* settings = toolbox->settingsManager()) {
            services.appSettings = settings->appSettings();
            services.flyViewSettings = settings->flyViewSettings();
        }
        services.showWarning = [](const QString& text) {
            // The application is looked up when a warning is shown, not when the lambda is made;
            // if there is none, the text is dropped.
            if (OrvApplication* application = orvApp()) {
                application->showMessage(text, OrvApplication::MessageWarning, OrvApplication::MessageCategoryNone);
            }
        };
        // The lambda keeps the bare toolbox pointer inside the process-wide services, so the
        // toolbox has to live as long as they are in use.
        services.internetStatus = [toolbox]() { return quick_vehicle_menu_online::internetStatus(toolbox); };
    }
    _start(services);
    if (toolbox) {
        // Linked after _start() because the row updates, such as _setBulletinsRow(), drop a state
        // whose row does not exist yet.
        quick_vehicle_menu_online::connectOnlineServices(this, toolbox);
        quick_vehicle_menu_online::followNtripStatus(this, toolbox);
    }
}

// Starts the menu from ready-made services, without the toolbox and without linking the online
// services.
void QuickVehicleMenu::setServices(const QuickVehicleMenuServices& services)
{
    _start(services);
}

// Expects empty models: the main and extras rows are appended without clearing, so a second start
// would double them.
void QuickVehicleMenu::_start(const QuickVehicleMenuServices& services)
{
    // Published before the rows are built and before _offlineVehicle() is called below, since that
    // reads the services through current().
    QuickVehicleMenuServices::setCurrent(services);
    _setupMainMenu();
    _setupExtrasMenu();
    _setupPreflighCheckListMenu();
    // Locks the tabs that need a vehicle; _activeVehicleChanged() unlocks them.
    _setClickableTabMenu(false);

    if (services.vehicles) {
        connect(services.vehicles, &MultiVehicleManager::activeVehicleChanged, this, &QuickVehicleMenu::_activeVehicleChanged,
                Qt::UniqueConnection);
        // The signal reports later changes only, so a vehicle that is already active is handed
        // over by this direct call.
        _activeVehicleChanged(services.vehicles->activeVehicle());
    } else {
        _activeVehicleChanged(nullptr);
    }
    if (services.multiGCS) {
        connect(services.multiGCS, &MultiGCSManager::isControllerChanged, this, &QuickVehicleMenu::_isPilotChanged);
    }
    // The offline editing vehicle, not the active one, decides the kind shown by the overview icon
    // and the check list tab.
    if (Vehicle* offline = _offlineVehicle()) {
        connect(offline, &Vehicle::vehicleTypeChanged, this, &QuickVehicleMenu::_updateOverviewIcon);
        connect(offline, &Vehicle::vehicleTypeChanged, this, &QuickVehicleMenu::_updateChecklist);
    }
}

// Null without a vehicle manager; callers have to test the result.
Vehicle* QuickVehicleMenu::_offlineVehicle() const
{
    MultiVehicleManager* vehicles = QuickVehicleMenuServices::current().vehicles;
    return vehicles ? vehicles->offlineEditingVehicle() : nullptr;
}

// The order of the calls is the order of the tabs: Overview is row 0, the preflight check 1,
// safety 2, flight configuration 3, cloud 4 and More 5. The preflight tab has to stay second,
// because _isPilotChanged() addresses it as row 1. The numbers of the preflight and More rows are
// kept for the methods that open those pages.
void QuickVehicleMenu::_setupMainMenu()
{
    // The one title serves three ways: translated as the text shown, untranslated as the key and
    // as the name that selects the page.
    auto plain = [this](const char* title, const char* icon, bool clickable) {
        return keyed(new QuickVehicleMenuItem(this, tr(title), QString::fromLatin1(icon), contentFor(source(title)),
                                              clickable, QString(), QuickVehicleMenuItem::Success, true),
                     title);
    };
    _mainMenu.append(plain(kOverviewTitle, "qrc:/images/vehicle.svg", true));
    _mainMenu.append(plain(kPreflightCheckTitle, "qrc:/images/flight-tools-icon.svg", false));
    _preflightCheckListRow = _mainMenu.rowCount() - 1;
    _mainMenu.append(plain(kSafetyTitle, "qrc:/images/SafetyComponentIcon.png", false));
    _mainMenu.append(plain(kFlightConfigTitle, "qrc:/images/TuningComponentIcon.png", false));
    _mainMenu.append(new CloudMenuItem(this));
    _mainMenu.append(plain(kMoreTitle, "qrc:/images/ellipsis-vertical.svg", true));
    _moreRow = _mainMenu.rowCount() - 1;
}

void QuickVehicleMenu::_setupExtrasMenu()
{
    _extrasMenu.append(keyed(new QuickVehicleMenuItem(this, tr(kSoftwareUpdateTitle), QString(),
                                                      contentFor(source(kSoftwareUpdateTitle)), true, source(kUpToDate),
                                                      QuickVehicleMenuItem::Success, true),
                             kSoftwareUpdateTitle));
    // This is row 0. The number stays valid because later rows are appended behind it and the only
    // row taken out again, GPS, is also behind it.
    _softwareUpdateRow = _extrasMenu.rowCount() - 1;
    _extrasMenu.append(keyed(new QuickVehicleMenuItem(this, tr(kServiceBulletinsTitle), QString(),
                                                      contentFor(source(kServiceBulletinsTitle)), true, source(kAllCaughtUp),
                                                      QuickVehicleMenuItem::Success, true),
                             kServiceBulletinsTitle));
    // If no vehicle is active at the start, _activeVehicleChanged(nullptr) takes this row out
    // again through _setupGpsSubMenu(false).
    _extrasMenu.append(new GpsMenuItem(this));
}

// Row 0 is the vehicle's own check list and stays for good; row 1 exists only while the vehicle
// has a custom list.
void QuickVehicleMenu::_setupPreflighCheckListMenu()
{
    _preflightCheckListMenu.append(keyed(new QuickVehicleMenuItem(this, tr(kPreflightCheckListVehicleTitle), QString(),
                                                                  contentFor(source(kPreflightCheckListVehicleTitle)), true,
                                                                  source(kFinishedPreflightCheckItems),
                                                                  QuickVehicleMenuItem::Success, true),
                                         kPreflightCheckListVehicleTitle));
    // Does nothing as long as no vehicle has been active.
    _updateCustomPreflightCheckList();
}

// Sets the clickable flag of the tabs outside the exempt set. It overwrites what _isPilotChanged()
// stored, so the pilot state has to be applied afterwards.
void QuickVehicleMenu::_setClickableTabMenu(bool clickable)
{
    for (int row = 0; row < _mainMenu.rowCount(); row++) {
        const QModelIndex idx = _mainMenu.index(row, 0);
        // The set holds untranslated titles: held against each row's own.
        if (!kTabAlwaysClickable.contains(_mainMenu.itemAt(row)->key())) {
            _mainMenu.setData(idx, clickable, QuickVehicleMenuModel::ClickableRole);
        }
    }
}

// Signals only a real change, so setting the index that is already current does not tell QML
// anything again.
void QuickVehicleMenu::setCurrentIndex(int index)
{
    if (index != _currentIndex) {
        _currentIndex = index;
        emit currentIndexChanged();
    }
}

void QuickVehicleMenu::setExtraMenuCurrentIndex(int index)
{
    if (index != _extraMenuCurrentIndex) {
        _extraMenuCurrentIndex = index;
        emit extraMenuCurrentIndexChanged();
    }
}

// Looks up both pages completely before the first signal goes out, so a failure returns false and
// leaves the menu as it was. The search by untranslated key works in any language.
bool QuickVehicleMenu::openGpsSubMenu()
{
    const QModelIndex more = _mainMenu.findKey(source(kMoreTitle));
    if (!more.isValid()) {
        qCWarning(QuickVehicleMenuLog) << "openGpsSubMenu" << "invalid index for" << kMoreTitle << "menu page";
        return false;
    }
    const QModelIndex gps = _extrasMenu.findKey(source(GpsMenuItem::kGpsTitle));
    if (!gps.isValid()) {
        qCWarning(QuickVehicleMenuLog) << "openGpsSubMenu" << "invalid index for" << GpsMenuItem::kGpsTitle << "extras menu page";
        return false;
    }
    // The view counts proxy rows: with one hidden row before it, More at model row 5 is view row
    // 4. A row that is itself hidden maps to an invalid index, which the test below catches.
    const QModelIndex moreView = _menuProxy->mapFromSource(more);
    const QModelIndex gpsView = _extrasProxy->mapFromSource(gps);
    if (!moreView.isValid() || !gpsView.isValid()) {
        qCWarning(QuickVehicleMenuLog) << "openGpsSubMenu" << "invalid proxy index index";
        return false;
    }
    // Both indexes are set between the two signals, so a slot called directly by the second one
    // already sees the right tab and page.
    emit manuallyOpenQuickVehicleMenu();
    setCurrentIndex(moreView.row());
    setExtraMenuCurrentIndex(gpsView.row());
    emit manuallyOpenQuickVehicleSubMenu();
    return true;
}

void QuickVehicleMenu::_openQuickVehicleMenuUpdatePage()
{
    AppSettings* app = QuickVehicleMenuServices::current().appSettings;
    // The user's choice not to open the page wins; without settings the page is opened.
    if (app && app->dontOpenSoftwareUpdate()->rawValue().toBool()) {
        return;
    }
    if (_softwareUpdateRow != -1) {
        emit openQuickVehicleMenu();
        setCurrentIndex(_moreRow);
        setExtraMenuCurrentIndex(_softwareUpdateRow);
    }
}

void QuickVehicleMenu::_openPreflightCheckListPage()
{
    // An optional, so the test asks whether a row was stored and row 0 would pass too. The
    // software update row marks "none" with -1 instead.
    if (_preflightCheckListRow) {
        emit openQuickVehicleMenu();
        setCurrentIndex(*_preflightCheckListRow);
    }
}

// The row number belongs to the model itself, not to its proxy. Text and status are written one
// after the other, as two separate updates.
void QuickVehicleMenu::_setRow(QuickVehicleMenuModel& model, int row, const QString& description,
                               QuickVehicleMenuItem::PageStatus status)
{
    const QModelIndex idx = model.index(row, 0);
    model.setData(idx, description, QuickVehicleMenuModel::DescriptionRole);
    model.setData(idx, QVariant::fromValue(status), QuickVehicleMenuModel::StatusRole);
}

void QuickVehicleMenu::_onExistUpdateChanged(bool existUpdate)
{
    if (_softwareUpdateRow == -1) {
        return;
    }
    if (existUpdate) {
        // During the first run the page must not open yet; the wish is noted and
        // setIsFirstRunSkl(false) carries it out. The row itself is refreshed either way.
        if (_isFirstRunSkl) {
            _updatePagePending = true;
        } else {
            _openQuickVehicleMenuUpdatePage();
        }
    }
    _existUpdate = existUpdate;
    _refreshSoftwareUpdateRow();
}

// Reads the update object through properties by name, so its class need not be known here; for the
// same reason the connection uses the text-based SIGNAL and SLOT. A missing property converts to
// an empty list or false. Without an update object the last known _existUpdate stays in force.
void QuickVehicleMenu::_softwareChecksChanged()
{
    if (_softwareUpdates) {
        // Components come and go with the vehicle: each is followed once.
        for (QObject* component : _softwareUpdates->property("softwares").value<QList<QObject*>>()) {
            connect(component, SIGNAL(statusChanged()), this, SLOT(_softwareChecksChanged()), Qt::UniqueConnection);
        }
        _existUpdate = _softwareUpdates->property("existUpdate").toBool();
    }
    _refreshSoftwareUpdateRow();
}

void QuickVehicleMenu::_refreshSoftwareUpdateRow()
{
    if (_softwareUpdateRow == -1) {
        return;
    }
    // Without an update object only the flag counts: true shows a warning that an update is
    // available, false shows success.
    if (!_softwareUpdates) {
        _setRow(_extrasMenu, _softwareUpdateRow, tr(_existUpdate ? kUpdateAvailable : kUpToDate),
                _existUpdate ? QuickVehicleMenuItem::Warning : QuickVehicleMenuItem::Success);
        return;
    }
    QList<int> states;
    for (QObject* component : _softwareUpdates->property("softwares").value<QList<QObject*>>()) {
        // A null component counts as state 0, so the list keeps one entry per component.
        states << (component ? component->property("status").toInt() : 0);
    }
    const SoftwareUpdateRow row = softwareUpdateRow(states, _existUpdate);
    _setRow(_extrasMenu, _softwareUpdateRow, tr(row.text), row.status);
}

// The end of the first run opens at most one page. If an update was reported meanwhile,
// _updatePagePending is true: it is reset, the update page gets its turn and the method returns
// before the check list is considered. Otherwise the check list opens if the settings ask for it.
void QuickVehicleMenu::setIsFirstRunSkl(bool isFirstRunSkl)
{
    if (isFirstRunSkl == _isFirstRunSkl) {
        return;
    }
    _isFirstRunSkl = isFirstRunSkl;
    if (isFirstRunSkl) {
        return;
    }
    if (_updatePagePending) {
        _updatePagePending = false;
        _openQuickVehicleMenuUpdatePage();
        return;
    }
    AppSettings* app = QuickVehicleMenuServices::current().appSettings;
    if (app && app->openPreflightCheckList()->rawValue().toBool()) {
        _openPreflightCheckListPage();
    }
}

// ---- rows that follow the vehicle ----

void QuickVehicleMenu::_activeVehicleChanged(Vehicle* vehicle)
{
    // Without a vehicle the tabs are locked and the GPS row goes; the status rows stay until the
    // next vehicle rebuilds them.
    if (!vehicle) {
        _setClickableTabMenu(false);
        _setupGpsSubMenu(false);
        return;
    }
    // Set before the calls below, because the handlers read this member and take no vehicle as
    // argument.
    _activeVehicle = vehicle;
    // Has to come before the storage, arming and controller handlers: they add rows to the status
    // menu, which this call clears.
    _setupStatusSubMenu();
    ParameterManager* parameters = vehicle->parameterManager();
    if (parameters) {
        // The unique connection keeps a vehicle that becomes active again from being linked twice;
        // the direct call covers parameters that became ready before the link.
        connect(parameters, &ParameterManager::parametersReadyChanged, this, &QuickVehicleMenu::_paramaterAvailabilityChanged,
                Qt::UniqueConnection);
        _paramaterAvailabilityChanged();
    }
    connect(vehicle->healthAndArmingCheckReport(), &HealthAndArmingCheckReport::supportedChanged, this,
            &QuickVehicleMenu::_armingCheckSupportedChanged, Qt::UniqueConnection);
    _armingCheckSupportedChanged();
    connect(vehicle->customPreflightCheckList(), &CustomPreflightCheckList::preflightCheckListChanged, this,
            &QuickVehicleMenu::_updateCustomPreflightCheckList, Qt::UniqueConnection);
    connect(vehicle, &Vehicle::checkListStateChanged, this, &QuickVehicleMenu::_onCheckListStateChanged, Qt::UniqueConnection);
    connect(vehicle, &Vehicle::customCheckListStateChanged, this, &QuickVehicleMenu::_onCheckListStateChanged, Qt::UniqueConnection);
    connect(vehicle, &Vehicle::paramReady, this, &QuickVehicleMenu::_onParamReady, Qt::UniqueConnection);
    // The signal may have been sent before this vehicle became active, so the ready state is
    // checked as well.
    if (parameters && parameters->parametersReady()) {
        _onParamReady();
    }
    if (std::shared_ptr<vehicle_apps::VehicleApps> apps = vehicle->vehicleApps()) {
        connect(apps.get(), &vehicle_apps::VehicleApps::newAppsAvailable, this, &QuickVehicleMenu::_onVehicleAppsChanged);
        _onVehicleAppsChanged();
    }
    _updateCustomPreflightCheckList();
    _onCheckListStateChanged();
    // Unlocks the tabs first and applies the pilot state after that; in the reverse order the
    // unlocking could open the preflight tab for a station that is not in control.
    _setClickableTabMenu(true);
    if (MultiGCSManager* multiGCS = QuickVehicleMenuServices::current().multiGCS) {
        _isPilotChanged(multiGCS->isController());
    }
    _setupGpsSubMenu(true);
}

// Throws the old rows away, so no status page of the former vehicle stays. Notifications starts as
// row 0 here but moves to row 1 when the arming check page is inserted above it, so later code
// searches for its row.
void QuickVehicleMenu::_setupStatusSubMenu()
{
    if (!_statusMenu.clear()) {
        qWarning() << "Error removing rows from status sub menu, expect problems";
    }
    _statusMenu.append(new QuickVehicleMenuItem(this, tr(kNotificationsTitle), QStringLiteral("qrc:/images/circle-info-solid.svg"),
                                                QStringLiteral("qrc:/QuickVehicleMenu/NotificationsMenuItem.qml"), true, QString(),
                                                QuickVehicleMenuItem::None, true));
    _statusMenu.append(new SensorsMenuItem(this));
    _statusMenu.append(new RemoteIDMenuItem(this));
    _statusMenu.append(new ConnectivityMenuItem(this));
    _statusMenu.append(new ProgressMenuItem(this));
}

// Needs a vehicle of one of the three kinds and, on top of that, at least one of the listed
// parameters; the first one found decides.
bool QuickVehicleMenu::_isStorageEnabled() const
{
    if (!_activeVehicle || !(_activeVehicle->vector() || _activeVehicle->riraderu() || _activeVehicle->ruda())) {
        return false;
    }
    ParameterManager* parameters = _activeVehicle->parameterManager();
    if (!parameters) {
        return false;
    }
    for (const QString& name : kStorageRequiredParameters) {
        if (parameters->parameterExists(-1, name)) {
            return true;
        }
    }
    return false;
}

void QuickVehicleMenu::_paramaterAvailabilityChanged()
{
    const bool enabled = _isStorageEnabled();
    const QModelIndex row = _statusMenu.findKey(source(StorageMenuItem::kStorageTitle));
    // Equal means the menu already shows what it should, so repeated calls add no second row. Past
    // this line, enabled means the row is missing, and not enabled means that row holds a valid
    // index to remove.
    if (row.isValid() == enabled) {
        return;
    }
    if (enabled) {
        _statusMenu.append(new StorageMenuItem(this));
    } else {
        _statusMenu.removeRows(row.row(), 1);
    }
}

void QuickVehicleMenu::_armingCheckSupportedChanged()
{
    const bool supported = _activeVehicle && _activeVehicle->healthAndArmingCheckReport()->supported();
    const QModelIndex row = _statusMenu.findKey(source(ArmingCheckMenuItem::kSystemHealthTitle));
    if (row.isValid() == supported) {
        return;
    }
    if (supported) {
        // Goes to the top and pushes the other pages down by one. The page is built for this one
        // vehicle, and the clearing in _setupStatusSubMenu() removes it when another takes over.
        _statusMenu.insert(new ArmingCheckMenuItem(_activeVehicle, this), 0);
    } else {
        _statusMenu.removeRows(row.row(), 1);
    }
}

void QuickVehicleMenu::_onParamReady()
{
    if (!_activeVehicle || !_activeVehicle->parameterManager()) {
        return;
    }
    if (!_activeVehicle->parameterManager()->parameterExists(-1, QString::fromLatin1(QuvoInputTypeMenuItem::kInputTypeParam))) {
        return;
    }
    // Translated through the item's own class, since Qt looks texts up by class context: this
    // class's tr() could give another text, and the search for an existing row would miss it.
    const QString title = QuvoInputTypeMenuItem::tr(QuvoInputTypeMenuItem::kSelectControllerTitle);
    if (_statusMenu.find(title, QuickVehicleMenuModel::TitleRole).isValid()) {
        return;
    }
    const QModelIndex notifications = _statusMenu.find(tr(kNotificationsTitle), QuickVehicleMenuModel::TitleRole);
    // Placed right below Notifications: with that page at row 1, this one becomes row 2. If it is
    // not found, the new page goes to the top.
    _statusMenu.insert(new QuvoInputTypeMenuItem(this), notifications.isValid() ? notifications.row() + 1 : 0);
}

void QuickVehicleMenu::_setupGpsSubMenu(bool show)
{
    const QModelIndex row = _extrasMenu.findKey(source(GpsMenuItem::kGpsTitle));
    if (row.isValid() == show) {
        return;
    }
    if (show) {
        _extrasMenu.append(new GpsMenuItem(this));
    } else {
        _extrasMenu.removeRows(row.row(), 1);
    }
}

void QuickVehicleMenu::_onVehicleAppsChanged()
{
    // The row is added once; later calls, also for another vehicle, stop here.
    if (_extrasMenu.findKey(source(kNtripTitle)).isValid()) {
        qCDebug(QuickVehicleMenuLog) << "_onVehicleAppsChanged" << "Ntrip app already added, returning";
        return;
    }
    std::shared_ptr<vehicle_apps::VehicleApps> apps = _activeVehicle ? _activeVehicle->vehicleApps() : nullptr;
    if (!apps) {
        return;
    }
    if (apps->exist(kNtripAppIdentity)) {
        qCDebug(QuickVehicleMenuLog) << "_onVehicleAppsChanged" << "Adding Ntrip to extra menu";
        // Starts as processing and keeps that text until setStatusDescriptionNtrip() reports a
        // state.
        _extrasMenu.append(keyed(new QuickVehicleMenuItem(this, tr(kNtripTitle), QString(), contentFor(source(kNtripTitle)),
                                                          true, tr("RTK loading"), QuickVehicleMenuItem::Processing, true),
                                 kNtripTitle));
    }
}

void QuickVehicleMenu::setStatusDescriptionNtrip(vehicle_apps::NtripApp::RtcmStatus rtcmStatus)
{
    const QModelIndex row = _extrasMenu.findKey(source(kNtripTitle));
    // A state that arrives before the row exists is dropped, not stored.
    if (!row.isValid()) {
        return;
    }
    switch (rtcmStatus) {
    case vehicle_apps::NtripApp::Success:
        _setRow(_extrasMenu, row.row(), tr("All good!"), QuickVehicleMenuItem::Success);
        break;
    case vehicle_apps::NtripApp::Error:
        _setRow(_extrasMenu, row.row(), tr("Error RTCM Stream"), QuickVehicleMenuItem::Failure);
        break;
    case vehicle_apps::NtripApp::Undefined:
        _setRow(_extrasMenu, row.row(), tr("RTK disabled"), QuickVehicleMenuItem::Warning);
        break;
    // States without a case of their own look the same as the row's initial state.
    default:
        _setRow(_extrasMenu, row.row(), tr("RTK loading"), QuickVehicleMenuItem::Processing);
        break;
    }
}

void QuickVehicleMenu::_updateCustomPreflightCheckList()
{
    if (!_activeVehicle) {
        return;
    }
    // An empty list means that the vehicle has no custom check list.
    if (_activeVehicle->customPreflightCheckList()->preflightCheckList().isEmpty()) {
        _removeCustomPreflightCheckList();
    } else {
        _addCustomPreflightCheckList();
    }
}

void QuickVehicleMenu::_addCustomPreflightCheckList()
{
    // Two rows mean that the custom list is already shown.
    if (_preflightCheckListMenu.rowCount() >= 2) {
        return;
    }
    // A new custom list starts as failed, so its row asks for the missing items until the list is
    // passed.
    _activeVehicle->setCustomCheckListState(Vehicle::CheckListFailed);
    _preflightCheckListMenu.append(new QuickVehicleMenuItem(this, _activeVehicle->customPreflightCheckList()->mainTitle(), QString(),
                                                            contentFor(source(kPreflightCheckListCustomTitle)), true,
                                                            source(kUpToDate), QuickVehicleMenuItem::Success, true));
    // The state change above may have called this already, but row 1 did not exist then. Only now
    // does the new row get its real text in place of the initial success.
    _onCheckListStateChanged();
}

void QuickVehicleMenu::_removeCustomPreflightCheckList()
{
    if (_preflightCheckListMenu.rowCount() == 1) {
        return;
    }
    // Row 0, the vehicle's own list, is never touched. The custom row goes before the state
    // changes, so a handler started by that change finds one row only.
    _preflightCheckListMenu.removeRows(1, 1);
    if (_activeVehicle) {
        _activeVehicle->setCustomCheckListState(Vehicle::CheckListNotSetup);
    }
}

void QuickVehicleMenu::_onCheckListStateChanged()
{
    if (!_activeVehicle) {
        return;
    }
    // Everything but passed counts as a warning, a list that is not set up included.
    auto statusOf = [](Vehicle::CheckList state) {
        return state == Vehicle::CheckListPassed ? QuickVehicleMenuItem::Success : QuickVehicleMenuItem::Warning;
    };
    _setStatusDescriptionPreflightCheckList(0, statusOf(_activeVehicle->checkListState()));
    if (_preflightCheckListMenu.rowCount() > 1) {
        _setStatusDescriptionPreflightCheckList(1, statusOf(_activeVehicle->customCheckListState()));
    }
}

void QuickVehicleMenu::_setStatusDescriptionPreflightCheckList(int row, QuickVehicleMenuItem::PageStatus status)
{
    if (status == QuickVehicleMenuItem::Success) {
        _setRow(_preflightCheckListMenu, row, tr(kFinishedPreflightCheckItems), QuickVehicleMenuItem::Success);
    } else {
        _setRow(_preflightCheckListMenu, row, tr(kMissingPreflightCheckItems), QuickVehicleMenuItem::Warning);
    }
}

void QuickVehicleMenu::_updateOverviewIcon()
{
    Vehicle* offline = _offlineVehicle();
    const QModelIndex row = _mainMenu.find(tr(kOverviewTitle), QuickVehicleMenuModel::TitleRole);
    if (!offline || !row.isValid()) {
        return;
    }
    QString icon = QStringLiteral("qrc:/images/vehicle.svg");
    // The first match wins; a vehicle that is none of the three keeps the general icon.
    if (offline->boat()) {
        icon = QStringLiteral("qrc:/images/ship-light.svg");
    } else if (offline->vtol()) {
        icon = QStringLiteral("qrc:/images/vtol.svg");
    } else if (offline->rover()) {
        icon = QStringLiteral("qrc:/images/rover.svg");
    }
    _mainMenu.setData(row, icon, QuickVehicleMenuModel::IconRole);
}

void QuickVehicleMenu::_updateChecklist()
{
    Vehicle* offline = _offlineVehicle();
    if (!offline || !_preflightCheckListRow) {
        return;
    }
    // Addressed by its stored number because the title is what changes here: after a switch to the
    // boat title, a search for the usual one would find nothing.
    const QModelIndex row = _mainMenu.index(*_preflightCheckListRow, 0);
    const bool boat = offline->boat();
    _mainMenu.setData(row, boat ? QStringLiteral("qrc:/images/list-bullet.svg") : QStringLiteral("qrc:/images/flight-tools-icon.svg"),
                      QuickVehicleMenuModel::IconRole);
    _mainMenu.setData(row, boat ? tr(kPreflightCheckTitleBoat) : tr(kPreflightCheckTitle), QuickVehicleMenuModel::TitleRole);
}

void QuickVehicleMenu::_isPilotChanged(bool isPilot)
{
    // Row 1 is the preflight tab, the second one appended in _setupMainMenu(). It can be opened
    // only while this station is in control.
    _mainMenu.setData(_mainMenu.index(1, 0), isPilot, QuickVehicleMenuModel::ClickableRole);
}

// ---- cloud services ----

bool QuickVehicleMenu::supportUrlValid() const
{
    // A relative address can be a valid QUrl but names no page a browser could open. A cleared
    // address is invalid and fails the first test.
    return _supportUrl.isValid() && !_supportUrl.isRelative();
}

// Takes over the support page of the given vehicle info, or clears it if the info is invalid or
// the address is refused, so the page of an earlier vehicle does not stay. The signal is sent each
// time, also when the address is the same.
void QuickVehicleMenu::_updateSupportUrl(const VehicleInfo& info)
{
    QUrl url;
    if (info.isValid()) {
        url = QUrl(info.supportUrl);
        QUrlQuery query(url);
        // The serial is filled in only where the address already asks for it. Removing all entries
        // first leaves exactly one: with the uuid "ABC", "lang=en&snserial=" becomes
        // "lang=en&snserial=ABC".
        if (query.hasQueryItem(QStringLiteral("snserial"))) {
            query.removeAllQueryItems(QStringLiteral("snserial"));
            query.addQueryItem(QStringLiteral("snserial"), info.uuid);
            url.setQuery(query);
        }
        // The page opens in the system's browser: only an https address is taken.
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
            qWarning() << "_updateSupportUrl" << "refusing a support page that is not https" << url.scheme();
            url = QUrl();
        } else {
            qInfo() << "_updateSupportUrl" << "setting url to" << url;
        }
    } else {
        qWarning() << "_updateSupportUrl" << "invalid vehicle info clearing url";
    }
    _supportUrl = url;
    emit supportUrlChanged();
}

void QuickVehicleMenu::_updateBulletinsModel()
{
    bool vehicleInfoValid = false;
    int listState = 0;
    int unreadBulletins = 0;
    // If no state can be had, the row keeps its last text.
    if (quick_vehicle_menu_online::bulletinsState(toolbox(), vehicleInfoValid, listState, unreadBulletins)) {
        _setBulletinsRow(vehicleInfoValid, listState, unreadBulletins);
    }
}

void QuickVehicleMenu::_setBulletinsRow(bool vehicleInfoValid, int listState, int unreadBulletins)
{
    const QModelIndex row = _extrasMenu.find(tr(kServiceBulletinsTitle), QuickVehicleMenuModel::TitleRole);
    if (!row.isValid()) {
        return;
    }
    // The list state arrives as a plain int, so this number has to stay in step with what
    // bulletinsState() delivers.
    constexpr int kListFailed = 2;
    // The order sets the priority: missing vehicle information hides a failed list, and a failed
    // list hides the count. Valid information, state 2 and three unread bulletins show "Failed to
    // update", not the three.
    if (!vehicleInfoValid) {
        _setRow(_extrasMenu, row.row(), tr("No vehicle information"), QuickVehicleMenuItem::Warning);
    } else if (listState == kListFailed) {
        _setRow(_extrasMenu, row.row(), tr("Failed to update"), QuickVehicleMenuItem::Failure);
    } else if (unreadBulletins == 0) {
        _setRow(_extrasMenu, row.row(), tr("All caught up!"), QuickVehicleMenuItem::Success);
    } else if (unreadBulletins == 1) {
        _setRow(_extrasMenu, row.row(), tr("%1 unread bulletin").arg(1), QuickVehicleMenuItem::Warning);
    } else {
        _setRow(_extrasMenu, row.row(), tr("%1 unread bulletins").arg(unreadBulletins), QuickVehicleMenuItem::Warning);
    }
}
