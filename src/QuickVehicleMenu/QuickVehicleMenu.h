#pragma once

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QUrl>

#include <optional>

#include "OrvToolbox.h"
#include "QuickVehicleMenuModel.h"
#include "QuickVehicleMenuOnline.h"
#include "QuickVehicleMenuServices.h"
#include "VehicleApps/NtripApp.h"

class Vehicle;
class VehicleInfo;

// The quick vehicle menu: a pop-up of tabs (Overview, Preflight checklist, Safety,
// Flight Config, Cloud, More) with three lists inside them (the status rows of the
// Overview page, the extras of the More page, the preflight checklists). It owns
// every row, follows the active vehicle, decides which tabs can be opened, and asks
// the pop-up to open and which tab or extras row to show.
class QuickVehicleMenu : public OrvTool
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* menuModel                    READ menuModel                   CONSTANT)
    Q_PROPERTY(QAbstractItemModel* statusMenuModel              READ statusMenuModel             CONSTANT)
    Q_PROPERTY(QAbstractItemModel* extrasMenuModel              READ extrasMenuModel             CONSTANT)
    Q_PROPERTY(QAbstractItemModel* preflightCheckListMenuModel  READ preflightCheckListMenuModel CONSTANT)
    Q_PROPERTY(int  currentIndex            READ currentIndex           NOTIFY currentIndexChanged)
    Q_PROPERTY(int  extraMenuCurrentIndex   READ extraMenuCurrentIndex  NOTIFY extraMenuCurrentIndexChanged)
    Q_PROPERTY(QUrl supportUrl              READ supportUrl             NOTIFY supportUrlChanged)
    Q_PROPERTY(bool supportUrlValid         READ supportUrlValid        NOTIFY supportUrlChanged)

    friend class QuickVehicleMenuTest;
    friend void quick_vehicle_menu_online::connectOnlineServices(QuickVehicleMenu*, OrvToolbox*);

public:
    QuickVehicleMenu(OrvApplication* app, OrvToolbox* toolbox);
    ~QuickVehicleMenu() override;

    void setToolbox(OrvToolbox* toolbox) override;
    // The second phase with these services instead of the toolbox's.
    void setServices(const QuickVehicleMenuServices& services);

    QAbstractItemModel* menuModel() const                   { return _menuProxy; }
    QAbstractItemModel* statusMenuModel() const             { return _statusProxy; }
    QAbstractItemModel* extrasMenuModel() const             { return _extrasProxy; }
    QAbstractItemModel* preflightCheckListMenuModel() const { return _preflightProxy; }
    int  currentIndex() const           { return _currentIndex; }
    int  extraMenuCurrentIndex() const  { return _extraMenuCurrentIndex; }
    QUrl supportUrl() const             { return _supportUrl; }
    bool supportUrlValid() const;

    Q_INVOKABLE void setIsFirstRunSkl(bool isFirstRunSkl);
    Q_INVOKABLE bool openGpsSubMenu();

    void setCurrentIndex(int index);
    void setExtraMenuCurrentIndex(int index);
    // The RTCM stream state of the vehicle's corrections on the "RTK Corrections" row.
    void setStatusDescriptionNtrip(vehicle_apps::NtripApp::RtcmStatus rtcmStatus);

    static void registerQmlTypes();

signals:
    void openQuickVehicleMenu();
    void currentIndexChanged();
    void extraMenuCurrentIndexChanged();
    void manuallyOpenQuickVehicleMenu();
    void manuallyOpenQuickVehicleSubMenu();
    void supportUrlChanged();

private slots:
    void _updateOverviewIcon();
    void _updateChecklist();
    void _activeVehicleChanged(Vehicle* vehicle);
    void _paramaterAvailabilityChanged();
    void _armingCheckSupportedChanged();
    void _isPilotChanged(bool isPilot);
    void _onExistUpdateChanged(bool existUpdate);
    void _updateBulletinsModel();
    void _updateCustomPreflightCheckList();
    void _onCheckListStateChanged();
    void _onVehicleAppsChanged();
    void _onParamReady();
    void _updateSupportUrl(const VehicleInfo& info);
    // The software update row from the update checks the online services run.
    void _softwareChecksChanged();

private:
    void _start(const QuickVehicleMenuServices& services);
    void _setupMainMenu();
    void _setupExtrasMenu();
    void _setupPreflighCheckListMenu();
    void _setClickableTabMenu(bool clickable);
    void _openQuickVehicleMenuUpdatePage();
    void _openPreflightCheckListPage();
    void _setupStatusSubMenu();
    void _setupGpsSubMenu(bool show);
    bool _isStorageEnabled() const;
    void _addCustomPreflightCheckList();
    void _removeCustomPreflightCheckList();
    void _setStatusDescriptionPreflightCheckList(int row, QuickVehicleMenuItem::PageStatus status);
    // The bulletins row from the vehicle record's validity, the list request's state
    // (0 undefined, 1 in progress, 2 failed, 3 done) and the unread count.
    void _setBulletinsRow(bool vehicleInfoValid, int listState, int unreadBulletins);
    void _setRow(QuickVehicleMenuModel& model, int row, const QString& description, QuickVehicleMenuItem::PageStatus status);
    Vehicle* _offlineVehicle() const;
    // The software update row: from the update checks once the online services are
    // followed, else from whether an update is known.
    void _refreshSoftwareUpdateRow();

    QUrl                    _supportUrl;
    QuickVehicleMenuModel   _mainMenu;
    QuickVehicleMenuModel   _statusMenu;
    QuickVehicleMenuModel   _extrasMenu;
    QuickVehicleMenuModel   _preflightCheckListMenu;
    QSortFilterProxyModel*  _menuProxy = nullptr;
    QSortFilterProxyModel*  _statusProxy = nullptr;
    ExtraMenuProxyModel*    _extrasProxy = nullptr;
    ExtraMenuProxyModel*    _preflightProxy = nullptr;
    QPointer<Vehicle>       _activeVehicle;
    int                     _currentIndex = 0;
    int                     _extraMenuCurrentIndex = -1;
    int                     _moreRow = 0;
    int                     _softwareUpdateRow = 0;
    std::optional<int>      _preflightCheckListRow;
    bool                    _isFirstRunSkl = true;
    bool                    _updatePagePending = false;
    bool                    _existUpdate = false;
    // The online services' software update manager (property "softwares", a list of
    // components with the property "status"; "existUpdate"), when followed.
    QPointer<QObject>       _softwareUpdates;
};
