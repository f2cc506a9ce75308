/*
 * Declares the object through which C++ and QML reach the settings groups. After construction the
 * group pointers are null; setToolbox fills them, and from then on the accessors return the same
 * objects. C++ gets the concrete group types, while QML gets QObject pointers and finds the facts
 * through each group's own properties. The properties are constant and have no change signal, so
 * QML should read them after setToolbox has run.
 */
#pragma once

#include <QtCore/QObject>

// Forward declarations are enough here because the header only stores and returns pointers. The
// group headers below are needed in full, since the property getters convert group pointers to
// QObject pointers.
class OrvApplication;
class OrvToolbox;

#include "ADSBVehicleManagerSettings.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "BrandImageSettings.h"
#include "CursorOnTargetSettings.h"
#include "FirmwareUpgradeSettings.h"
#include "FlightMapSettings.h"
#include "FlyViewSettings.h"
#include "GimbalSettings.h"
#include "LinkSettings.h"
#include "OfflineMapsSettings.h"
#include "PlanViewSettings.h"
#include "RTKSettings.h"
#include "TAKBridgeServiceSettings.h"
#include "TarvexonAirspaceSettings.h"
#include "TerrainSettings.h"
#include "UnitsSettings.h"
#include "VideoSettings.h"

/// Creates the settings groups, in a fixed order, when the toolbox hands itself
/// over, and gives them to the program and to QML.
class SettingsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* tarvexonAirspaceSettings   READ tarvexonAirspaceSettings   CONSTANT)
    Q_PROPERTY(QObject* appSettings                READ appSettings                CONSTANT)
    Q_PROPERTY(QObject* unitsSettings              READ unitsSettings              CONSTANT)
    Q_PROPERTY(QObject* autoConnectSettings        READ autoConnectSettings        CONSTANT)
    Q_PROPERTY(QObject* videoSettings              READ videoSettings              CONSTANT)
    Q_PROPERTY(QObject* flightMapSettings          READ flightMapSettings          CONSTANT)
    Q_PROPERTY(QObject* rtkSettings                READ rtkSettings                CONSTANT)
    Q_PROPERTY(QObject* flyViewSettings            READ flyViewSettings            CONSTANT)
    Q_PROPERTY(QObject* planViewSettings           READ planViewSettings           CONSTANT)
    Q_PROPERTY(QObject* brandImageSettings         READ brandImageSettings         CONSTANT)
    Q_PROPERTY(QObject* offlineMapsSettings        READ offlineMapsSettings        CONSTANT)
    Q_PROPERTY(QObject* firmwareUpgradeSettings    READ firmwareUpgradeSettings    CONSTANT)
    Q_PROPERTY(QObject* adsbVehicleManagerSettings READ adsbVehicleManagerSettings CONSTANT)
    Q_PROPERTY(QObject* cursorOnTargetSettings     READ cursorOnTargetSettings     CONSTANT)
    Q_PROPERTY(QObject* terrainSettings            READ terrainSettings            CONSTANT)
    Q_PROPERTY(QObject* gimbalSettings             READ gimbalSettings             CONSTANT)
    Q_PROPERTY(QObject* takBridgeSettings          READ takBridgeSettings          CONSTANT)
    Q_PROPERTY(QObject* linkSettings               READ linkSettings               CONSTANT)

public:
    // This creates no groups. If parent is null the toolbox becomes the QObject parent and so
    // deletes the manager; if both are null the caller owns it.
    SettingsManager(OrvApplication* app, OrvToolbox* toolbox, QObject* parent = nullptr);
    // The groups need no explicit deletion, as QObject deletes its children after this
    // destructor's body has run.
    ~SettingsManager() override;

    /// Second start-up phase: creates the settings groups.
    virtual void setToolbox(OrvToolbox* toolbox);

    // Returns the pointer given to the constructor, which is neither checked nor owned here.
    OrvApplication* app() const { return _app; }
    // Null until setToolbox has been called, even when the constructor was given a toolbox.
    OrvToolbox* toolbox() const { return _toolbox; }

    // The accessors do not create anything on demand: each returns its field as it is, null before
    // setToolbox. Their order here is not the creation order; this group is listed first but
    // created last.
    TarvexonAirspaceSettings*   tarvexonAirspaceSettings() const   { return _tarvexonAirspaceSettings; }
    AppSettings*                appSettings() const                { return _appSettings; }
    // Created before the other groups, so their constructors can already use it.
    UnitsSettings*              unitsSettings() const              { return _unitsSettings; }
    AutoConnectSettings*        autoConnectSettings() const        { return _autoConnectSettings; }
    VideoSettings*              videoSettings() const              { return _videoSettings; }
    FlightMapSettings*          flightMapSettings() const          { return _flightMapSettings; }
    RTKSettings*                rtkSettings() const                { return _rtkSettings; }
    FlyViewSettings*            flyViewSettings() const            { return _flyViewSettings; }
    PlanViewSettings*           planViewSettings() const           { return _planViewSettings; }
    BrandImageSettings*         brandImageSettings() const         { return _brandImageSettings; }
    OfflineMapsSettings*        offlineMapsSettings() const        { return _offlineMapsSettings; }
    FirmwareUpgradeSettings*    firmwareUpgradeSettings() const    { return _firmwareUpgradeSettings; }
    ADSBVehicleManagerSettings* adsbVehicleManagerSettings() const { return _adsbVehicleManagerSettings; }
    CursorOnTargetSettings*     cursorOnTargetSettings() const     { return _cursorOnTargetSettings; }
    TerrainSettings*            terrainSettings() const            { return _terrainSettings; }
    GimbalSettings*             gimbalSettings() const             { return _gimbalSettings; }
    TAKBridgeServiceSettings*   takBridgeSettings() const          { return _takBridgeSettings; }
    // A group is available once its constructor has returned, so during setup this one is still
    // null for nearly every other group.
    LinkSettings*               linkSettings() const               { return _linkSettings; }

    /// The settings manager most recently set up; the default for code that reaches
    /// the settings without the application object.
    static SettingsManager* _lastSetUp();

private:
    // Set once by the constructor; setToolbox does not change it.
    OrvApplication* _app = nullptr;
    OrvToolbox* _toolbox = nullptr;

    // Plain pointers are enough because each group receives this manager as its parent and lives
    // as long as it does. The null defaults matter: they let code that runs early tell that a
    // group is not there yet. A new group needs a field, an accessor, a property and a line in
    // setToolbox.
    TarvexonAirspaceSettings*   _tarvexonAirspaceSettings = nullptr;
    AppSettings*                _appSettings = nullptr;
    UnitsSettings*              _unitsSettings = nullptr;
    AutoConnectSettings*        _autoConnectSettings = nullptr;
    VideoSettings*              _videoSettings = nullptr;
    FlightMapSettings*          _flightMapSettings = nullptr;
    RTKSettings*                _rtkSettings = nullptr;
    FlyViewSettings*            _flyViewSettings = nullptr;
    PlanViewSettings*           _planViewSettings = nullptr;
    BrandImageSettings*         _brandImageSettings = nullptr;
    OfflineMapsSettings*        _offlineMapsSettings = nullptr;
    FirmwareUpgradeSettings*    _firmwareUpgradeSettings = nullptr;
    ADSBVehicleManagerSettings* _adsbVehicleManagerSettings = nullptr;
    CursorOnTargetSettings*     _cursorOnTargetSettings = nullptr;
    TerrainSettings*            _terrainSettings = nullptr;
    GimbalSettings*             _gimbalSettings = nullptr;
    TAKBridgeServiceSettings*   _takBridgeSettings = nullptr;
    LinkSettings*               _linkSettings = nullptr;
};
