/*
 * Offers QML pages a single object whose state is read as properties and whose helpers are called
 * as Q_INVOKABLE methods. Values that stay put for the run are CONSTANT properties, which a
 * binding does not watch; values that can change name a NOTIFY signal, and a binding reads them
 * again when that signal is emitted. The manager pointers start null and the inline getters return
 * them unchanged, so they have to be set before a page reads them. The map position and zoom are
 * static and so shared by all instances, while the other state belongs to the object.
 */
#pragma once

#include "LinkManager.h"
#include "MultiGCSManager.h"
#include "MultiVehicleManager.h"
#include "OrvCorePlugin.h"
#include "OrvPalette.h"
#include "OrvToolbox.h"
#include "QmlUnitsConversion.h"
#include "SettingsManager.h"
#include "UdpApi.h"

#include <QGeoCoordinate>
#include <QPointF>
#include <QTimer>
#include <QVariant>

// A forward declaration is enough because the class holds just a pointer to this type; code that
// calls into it has to include the full header.
class FirmwarePluginManager;

// The QML singleton "Orvane": managers, map constants, the remembered flight
// map position and zoom, small key/value settings for pages, unit and
// coordinate helpers, logging switches and shared UI-state flags.
class OrvaneQmlGlobal : public OrvTool
{
    Q_OBJECT

public:
    // The values count up from 0, so AltitudeModeTerrainFrame is 4. Inserting an entry in the
    // middle renumbers those after it, which matters wherever the number and not the name is kept.
    enum AltitudeMode {
        AltitudeModeNone = 0,
        AltitudeModeRelative,
        AltitudeModeAbsolute,
        AltitudeModeAboveTerrain,
        AltitudeModeTerrainFrame,
    };
    // Registers the enum with the meta-object system, which lets QML use the enumerators by name
    // and pass them to the invokable methods below that take an AltitudeMode.
    Q_ENUM(AltitudeMode)

    enum AffiliationType {
        // This is an unscoped enum, so None, Friendly, Unknown and the others become names of the
        // class itself. Another unscoped enum in this class cannot use any of them again.
        None = 0,
        Friendly,
        Hostile,
        Neutral,
        Unknown,
    };
    Q_ENUM(AffiliationType)
    /// An affiliation by its name ("Friendly", "Hostile", "Neutral", "Unknown", "None") or
    /// its letter ("f", "h", "n", "u"); any other text gives None with ok false.
    static AffiliationType stringToAffiliationType(const QString& text, bool& ok);

    // Zero is IO_ACTION_NONE, so a value-initialised variable of this type names no action; the
    // others run from 1 to 4 in the order listed.
    enum IoConflictAction {
        IO_ACTION_NONE = 0,
        IO_ACTION_SKIP,
        IO_ACTION_REPLACE,
        IO_ACTION_RENAME,
        IO_ACTION_MERGE,
    };
    Q_ENUM(IoConflictAction)

    Q_PROPERTY(LinkManager* linkManager READ linkManager CONSTANT)
    Q_PROPERTY(MultiVehicleManager* multiVehicleManager READ multiVehicleManager CONSTANT)
    Q_PROPERTY(MultiGCSManager* multiGCSManager READ multiGCSManager CONSTANT)
    Q_PROPERTY(QObject* videoManager READ videoManager CONSTANT)
    Q_PROPERTY(QObject* mavlinkLogManager READ mavlinkLogManager CONSTANT)
    // The station position manager (the name is the one the screens use).
    Q_PROPERTY(QObject* orvPositionManger READ orvPositionManger CONSTANT)
    Q_PROPERTY(QObject* mediaManager READ mediaManager CONSTANT)
    // The ADS-B aircraft and AIS vessel lists (adsbVehicles, aisVehicles) for the map.
    Q_PROPERTY(QObject* adsbVehicleManager READ adsbVehicleManager CONSTANT)
    Q_PROPERTY(QObject* aisVehicleManager READ aisVehicleManager CONSTANT)
    Q_PROPERTY(QObject* airspaceManager READ airspaceManager CONSTANT)
    Q_PROPERTY(QObject* mapIconManager READ mapIconManager CONSTANT)
    Q_PROPERTY(QObject* mapEngineManager READ mapEngineManager CONSTANT)
    Q_PROPERTY(QObject* quickVehicleMenu READ quickVehicleMenu CONSTANT)
    Q_PROPERTY(QObject* keyboardInputManager READ keyboardInputManager CONSTANT)
    Q_PROPERTY(QObject* connectionManager READ connectionManager CONSTANT)
    // The RTK base station's status facts (the application's fact group).
    Q_PROPERTY(QObject* gpsRtk READ gpsRtk CONSTANT)
    Q_PROPERTY(QObject* missionCommandTree READ missionCommandTree CONSTANT)
    Q_PROPERTY(OrvCorePlugin* corePlugin READ corePlugin CONSTANT)
    Q_PROPERTY(SettingsManager* settingsManager READ settingsManager CONSTANT)
    Q_PROPERTY(OrvPalette* globalPalette READ globalPalette CONSTANT)
    Q_PROPERTY(QmlUnitsConversion* unitsConversion READ unitsConversion CONSTANT)
    // The UDP listeners and sender shared by the link-control API and other local clients.
    Q_PROPERTY(UdpApi* udpApi READ udpApi CONSTANT)

    Q_PROPERTY(bool airmapSupported READ airmapSupported CONSTANT)
    Q_PROPERTY(bool tarvexonAirspaceManagementSupported READ tarvexonAirspaceManagementSupported CONSTANT)
    Q_PROPERTY(bool hasAPMSupport READ hasAPMSupport CONSTANT)
    Q_PROPERTY(bool hasMAVLinkInspector READ hasMAVLinkInspector CONSTANT)
    Q_PROPERTY(bool galleryFiltering READ galleryFiltering CONSTANT)

    Q_PROPERTY(qreal zOrderTopMost READ zOrderTopMost CONSTANT)
    Q_PROPERTY(qreal zOrderWidgets READ zOrderWidgets CONSTANT)
    Q_PROPERTY(qreal zOrderActiveVehicle READ zOrderActiveVehicle CONSTANT)
    Q_PROPERTY(qreal zOrderInteractiveMapItems READ zOrderInteractiveMapItems CONSTANT)
    Q_PROPERTY(qreal zOrderWaypoints READ zOrderWaypoints CONSTANT)
    Q_PROPERTY(qreal zOrderMapItems READ zOrderMapItems CONSTANT)
    Q_PROPERTY(qreal zOrderVehicles READ zOrderVehicles CONSTANT)
    Q_PROPERTY(qreal zOrderTrajectoryLines READ zOrderTrajectoryLines CONSTANT)
    Q_PROPERTY(qreal zOrderVehicleTelemetry READ zOrderVehicleTelemetry CONSTANT)
    Q_PROPERTY(qreal zOrderWaypointLines READ zOrderWaypointLines CONSTANT)
    Q_PROPERTY(qreal zOrderKMLShapes READ zOrderKMLShapes CONSTANT)
    Q_PROPERTY(qreal mapLineWidthSuperWide READ mapLineWidthSuperWide CONSTANT)
    Q_PROPERTY(qreal mapLineWidthWide READ mapLineWidthWide CONSTANT)
    Q_PROPERTY(qreal mapLineWidthDefault READ mapLineWidthDefault CONSTANT)
    Q_PROPERTY(qreal mapLineWidthThin READ mapLineWidthThin CONSTANT)
    Q_PROPERTY(qreal mapLineBorderWidth READ mapLineBorderWidth CONSTANT)
    Q_PROPERTY(qreal mapPolygonBorderWidth READ mapPolygonBorderWidth CONSTANT)
    Q_PROPERTY(qreal mapLineOpacityDefault READ mapLineOpacityDefault CONSTANT)
    Q_PROPERTY(qreal mapLineOpacityHigh READ mapLineOpacityHigh CONSTANT)
    Q_PROPERTY(qreal mapLineOpacityLow READ mapLineOpacityLow CONSTANT)
    Q_PROPERTY(qreal flightMapMinZoom READ flightMapMinZoom CONSTANT)
    Q_PROPERTY(qreal flightMapMaxZoom READ flightMapMaxZoom CONSTANT)
    Q_PROPERTY(qreal flightMapInitialZoom READ flightMapInitialZoom CONSTANT)

    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString orvVersion READ orvVersion CONSTANT)
    Q_PROPERTY(QString parameterFileExtension READ parameterFileExtension CONSTANT)
    Q_PROPERTY(QString missionFileExtension READ missionFileExtension CONSTANT)
    Q_PROPERTY(QString telemetryFileExtension READ telemetryFileExtension CONSTANT)
    Q_PROPERTY(QString appSettingsDistanceUnitsString READ appSettingsDistanceUnitsString CONSTANT)
    Q_PROPERTY(QString appSettingsAreaUnitsString READ appSettingsAreaUnitsString CONSTANT)
    Q_PROPERTY(int supportedFirmwareCount READ supportedFirmwareCount CONSTANT)
    Q_PROPERTY(int supportedVehicleCount READ supportedVehicleCount CONSTANT)
    Q_PROPERTY(bool px4ProFirmwareSupported READ px4ProFirmwareSupported CONSTANT)
    Q_PROPERTY(int apmFirmwareSupported READ apmFirmwareSupported CONSTANT)

    Q_PROPERTY(bool antiAliasingEnabled READ antiAliasingEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int antiAliasingSamples READ antiAliasingSamples NOTIFY settingsChanged)
    Q_PROPERTY(bool isVersionCheckEnabled READ isVersionCheckEnabled WRITE setIsVersionCheckEnabled NOTIFY isVersionCheckEnabledChanged)
    Q_PROPERTY(int mavlinkSystemID READ mavlinkSystemID WRITE setMavlinkSystemID NOTIFY mavlinkSystemIDChanged)
    Q_PROPERTY(QGeoCoordinate flightMapPosition READ flightMapPosition WRITE setFlightMapPosition NOTIFY flightMapPositionChanged)
    Q_PROPERTY(double flightMapZoom READ flightMapZoom WRITE setFlightMapZoom NOTIFY flightMapZoomChanged)
    Q_PROPERTY(bool mapIs3d READ mapIs3d WRITE setMapIs3d NOTIFY mapIs3dChanged)
    Q_PROPERTY(bool flyViewActive READ flyViewActive WRITE setFlyViewActive NOTIFY flyViewActiveChanged)
    Q_PROPERTY(bool planViewActive READ planViewActive WRITE setPlanViewActive NOTIFY planViewActiveChanged)
    Q_PROPERTY(bool skipSetupPage READ skipSetupPage WRITE setSkipSetupPage NOTIFY skipSetupPageChanged)
    Q_PROPERTY(bool isInternetAvailable READ isInternetAvailable NOTIFY isInternetAvailableChanged)
    Q_PROPERTY(bool isPilot READ isPilot NOTIFY isPilotChanged)

    OrvaneQmlGlobal(OrvApplication* app, OrvToolbox* toolbox);
    ~OrvaneQmlGlobal() override;

    // The manager properties are CONSTANT, so a page that has read a null pointer is not told when
    // it is filled. The pointers therefore need their values before the first page is loaded.
    void setToolbox(OrvToolbox* toolbox) override;

    // Values travel as text: a number that a page stores comes back as a string and needs
    // converting before arithmetic, since in JavaScript "2" + 1 gives "21".
    Q_INVOKABLE void saveGlobalSetting(const QString& key, const QString& value);
    Q_INVOKABLE QString loadGlobalSetting(const QString& key, const QString& defaultValue);
    Q_INVOKABLE void saveBoolGlobalSetting(const QString& key, bool value);
    // Gives the page a real bool. Through the text pair the string "false" would count as true in
    // a JavaScript condition, because it is not empty.
    Q_INVOKABLE bool loadBoolGlobalSetting(const QString& key, bool defaultValue);

    Q_INVOKABLE void deleteAllSettingsNextBoot();
    Q_INVOKABLE void clearDeleteAllSettingsNextBoot();

    // This program has no simulated links: accepted and ignored.
    Q_INVOKABLE void startPX4MockLink(bool sendStatusText) { Q_UNUSED(sendStatusText) }
    // The empty body still matters to QML: a page that calls the method finds it, whereas a call
    // to a name that does not exist raises a TypeError and ends the running handler.
    Q_INVOKABLE void startGenericMockLink(bool sendStatusText) { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduCopterMockLink(bool sendStatusText) { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduPlaneMockLink(bool sendStatusText) { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduSubMockLink(bool sendStatusText) { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void startAPMArduRoverMockLink(bool sendStatusText) { Q_UNUSED(sendStatusText) }
    Q_INVOKABLE void stopOneMockLink() {}

    // The QVariant argument accepts a JavaScript number or string as the page has it. The methods
    // come in pairs of opposite direction, so a value shown in the user's units must pass through
    // the matching reverse method before it is treated as metres or square metres again.
    Q_INVOKABLE QVariant metersToAppSettingsDistanceUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsDistanceUnitsToMeters(const QVariant& distance) const;
    Q_INVOKABLE QVariant squareMetersToAppSettingsAreaUnits(const QVariant& meters) const;
    Q_INVOKABLE QVariant appSettingsAreaUnitsToSquareMeters(const QVariant& area) const;

    Q_INVOKABLE QString positionToMGRSFormat(const QGeoCoordinate& pos) const;
    Q_INVOKABLE QGeoCoordinate mgrsToPositionFormat(const QString& mgrs) const;
    Q_INVOKABLE QGeoCoordinate dmsStringToPositionFormat(const QString& dmsLat, const QString& dmsLon) const;
    // A QStringList reaches QML as an array-like list, so the page picks the parts by index and
    // depends on their order and number.
    Q_INVOKABLE QStringList getDisplayCoordinate(const QGeoCoordinate& coord) const;
    Q_INVOKABLE QStringList getDisplayCoordinateDistanceBearing(const QGeoCoordinate& from, const QGeoCoordinate& to) const;
    Q_INVOKABLE QStringList getDMSArray(const QGeoCoordinate& coord) const;

    Q_INVOKABLE QStringList loggingCategories() const;
    Q_INVOKABLE void setCategoryLoggingOn(const QString& category, bool enable);
    Q_INVOKABLE bool categoryLoggingOn(const QString& category) const;
    Q_INVOKABLE void updateLoggingFilterRules();

    Q_INVOKABLE bool linesIntersect(QPointF xLine1, QPointF yLine1, QPointF xLine2, QPointF yLine2) const;
    Q_INVOKABLE QString altitudeModeExtraUnits(AltitudeMode altMode) const;
    Q_INVOKABLE QString altitudeModeShortDescription(AltitudeMode altMode) const;

    // The pages reach this getter and those like it as property reads, for which the QML engine
    // takes no ownership of the object. Were one made Q_INVOKABLE, the engine could adopt a
    // returned object that has no parent and delete it.
    LinkManager* linkManager() const { return _linkManager; }
    MultiVehicleManager* multiVehicleManager() const { return _multiVehicleManager; }
    MultiGCSManager* multiGCSManager() const { return _multiGCSManager; }
    // Returned as a plain QObject: QML finds properties and methods through the object's
    // meta-object at run time, so the concrete class need not be known in this header. C++ callers
    // have to cast.
    QObject* videoManager() const { return _videoManager; }
    QObject* mavlinkLogManager() const { return _mavlinkLogManager; }
    QObject* orvPositionManger() const { return _positionManager; }
    QObject* mediaManager() const { return _mediaManager; }
    QObject* adsbVehicleManager() const { return _adsbVehicleManager; }
    QObject* aisVehicleManager() const { return _aisVehicleManager; }
    QObject* airspaceManager() const { return _airspaceManager; }
    // No field of this class holds the object, so the body has to obtain it elsewhere; the same
    // goes for the getters down to gpsRtk and for missionCommandTree. As their properties are
    // CONSTANT, repeated calls should give the same pointer.
    QObject* mapIconManager() const;
    QObject* mapEngineManager() const;
    QObject* quickVehicleMenu() const;
    QObject* keyboardInputManager() const;
    QObject* connectionManager() const;
    QObject* gpsRtk() const;
    UdpApi* udpApi() const { return _udpApi; }
    // The mission command metadata the QML command pickers ask (a MissionCommandTree).
    QObject* missionCommandTree() const;
    OrvCorePlugin* corePlugin() const { return _corePlugin; }
    SettingsManager* settingsManager() const { return _settingsManager; }
    OrvPalette* globalPalette() const { return _globalPalette; }
    QmlUnitsConversion* unitsConversion() const { return _unitsConversion; }

    // This and the next three are fixed answers built into the program, which is what lets their
    // properties be CONSTANT: a page that ties an item's visibility to one needs no change signal.
    bool airmapSupported() const { return false; }
    bool tarvexonAirspaceManagementSupported() const { return true; }
    bool hasAPMSupport() const { return false; }
    bool hasMAVLinkInspector() const { return true; }
    // Read from a field that starts false. The class declares no setter and the property has no
    // NOTIFY, so a change made after a page has read it would go unseen.
    bool galleryFiltering() const { return _galleryFiltering; }

    // Qt Quick draws the higher z above the lower among sibling items. An active vehicle at 800
    // thus covers a waypoint at 600, while a widget at 900 covers both. The gaps leave room for
    // page values in between, such as 900 + 1.
    qreal zOrderTopMost() const { return 1000; }
    qreal zOrderWidgets() const { return 900; }
    qreal zOrderActiveVehicle() const { return 800; }
    qreal zOrderInteractiveMapItems() const { return 700; }
    qreal zOrderWaypoints() const { return 600; }
    qreal zOrderMapItems() const { return 500; }
    // Other vehicles lie far below the active one: at 100 they are under the map items at 500 and
    // the waypoints at 600, yet above the lines, telemetry and shapes at 50 down to 20.
    qreal zOrderVehicles() const { return 100; }
    qreal zOrderTrajectoryLines() const { return 50; }
    qreal zOrderVehicleTelemetry() const { return 40; }
    qreal zOrderWaypointLines() const { return 30; }
    qreal zOrderKMLShapes() const { return 20; }
    qreal mapLineWidthSuperWide() const { return 4; }
    qreal mapLineWidthWide() const { return 3; }
    qreal mapLineWidthDefault() const { return 2; }
    qreal mapLineWidthThin() const { return 1; }
    qreal mapLineBorderWidth() const { return 1; }
    qreal mapPolygonBorderWidth() const { return 2; }
    qreal mapLineOpacityDefault() const { return 1.0; }
    // High is lower than the default: the scale runs 1.0 for default, 0.75 for high and 0.5 for
    // low, so a line switched from default to high becomes more transparent.
    qreal mapLineOpacityHigh() const { return 0.75; }
    qreal mapLineOpacityLow() const { return 0.5; }
    // The three zoom values belong together and should keep minimum <= initial <= maximum; as
    // initialised below they are 0, 17 and 23.
    qreal flightMapMinZoom() const { return _flightMapMinZoom; }
    qreal flightMapMaxZoom() const { return _flightMapMaxZoom; }
    qreal flightMapInitialZoom() const { return _flightMapInitialZoom; }

    QString appName() const;
    QString orvVersion() const;
    QString parameterFileExtension() const;
    QString missionFileExtension() const;
    QString telemetryFileExtension() const;
    QString appSettingsDistanceUnitsString() const;
    QString appSettingsAreaUnitsString() const;

    // Shares the settingsChanged signal with antiAliasingSamples, so one emission makes bindings
    // on both read again, whichever of the two has changed.
    bool antiAliasingEnabled() const;
    int antiAliasingSamples() const;

    // The station's own MAVLink system id, as the protocol service holds it.
    int mavlinkSystemID() const;
    // A MAVLink system id takes one byte in a message, which is narrower than this int, so callers
    // have to stay within the byte's range.
    void setMavlinkSystemID(int id);
    // The protocol service's check of the vehicles' MAVLink version.
    bool isVersionCheckEnabled() const;
    void setIsVersionCheckEnabled(bool enable);

    // What the firmware plugin manager supports: autopilot types, and vehicle types
    // over the autopilots other than the generic one.
    int supportedFirmwareCount() const;
    int supportedVehicleCount() const;
    bool px4ProFirmwareSupported() const;
    // Returns an int where its neighbour returns a bool. In a QML condition a non-zero value
    // counts as true, but a strict comparison with true fails for a number.
    int apmFirmwareSupported() const;

    // Returns a copy, so a caller that edits the result does not move the shared position; that
    // takes the setter.
    QGeoCoordinate flightMapPosition() const { return _coord; }
    double flightMapZoom() const { return _zoom; }
    void setFlightMapPosition(const QGeoCoordinate& coordinate);
    void setFlightMapZoom(double zoom);

    bool mapIs3d() const { return _mapIs3d; }
    bool flyViewActive() const { return _flyViewActive; }
    bool planViewActive() const { return _planViewActive; }
    bool skipSetupPage() const { return _skipSetupPage; }
    void setMapIs3d(bool mapIs3d);
    void setFlyViewActive(bool flyViewActive);
    void setPlanViewActive(bool planViewActive);
    void setSkipSetupPage(bool skipSetupPage);

    bool isInternetAvailable() const;
    // The property has no WRITE method, so pages can only watch this flag and not set it.
    bool isPilot() const { return _isPilot; }

    static const char* flightMapPositionSettingsGroup;
    static const char* globalSettingsGroup;

signals:
    // Carries no value: a binding that hears it calls the getter again, so new state must be in
    // place before the emission.
    void settingsChanged();
    void mavlinkSystemIDChanged(int id);
    void isVersionCheckEnabledChanged(bool enabled);
    // A NOTIFY signal may have at most one parameter, which must be of the property's type and
    // carry the new value. Changing the type of such a property means changing its signal too.
    void flightMapPositionChanged(QGeoCoordinate flightMapPosition);
    void flightMapZoomChanged(double flightMapZoom);
    void mapIs3dChanged();
    void flyViewActiveChanged();
    void planViewActiveChanged();
    void skipSetupPageChanged();
    void isInternetAvailableChanged();
    void isPilotChanged(bool isPilot);

private slots:
    void _reloadMap();
    void _onIsPilotChanged(bool isPilot);

private:
    // The null initialisers let a getter called too early return null, which QML can test, and not
    // an indeterminate pointer.
    LinkManager* _linkManager = nullptr;
    // This pointer and the firmware plugin manager below have no getter, so they are for the
    // class's own use and do not reach the pages as objects.
    MAVLinkProtocol* _mavlinkProtocol = nullptr;
    FirmwarePluginManager* _firmwarePluginManager = nullptr;
    MultiVehicleManager* _multiVehicleManager = nullptr;
    MultiGCSManager* _multiGCSManager = nullptr;
    QObject* _videoManager = nullptr;
    QObject* _mavlinkLogManager = nullptr;
    QObject* _positionManager = nullptr;
    UdpApi* _udpApi = nullptr;
    QObject* _mediaManager = nullptr;
    QObject* _adsbVehicleManager = nullptr;
    QObject* _aisVehicleManager = nullptr;
    QObject* _airspaceManager = nullptr;
    OrvCorePlugin* _corePlugin = nullptr;
    SettingsManager* _settingsManager = nullptr;
    OrvPalette* _globalPalette = nullptr;
    QmlUnitsConversion* _unitsConversion = nullptr;

    double _flightMapMinZoom = 0.0;
    double _flightMapMaxZoom = 23.0;
    double _flightMapInitialZoom = 17.0;
    bool _mapIs3d = false;
    // Fly view starts active and plan view inactive. They are separate flags, so nothing in their
    // types rules out both being true; whoever switches views has to set the two.
    bool _flyViewActive = true;
    bool _planViewActive = false;
    // Starts true, so until a change arrives the pages behave as for a pilot.
    bool _isPilot = true;
    bool _skipSetupPage = false;
    bool _galleryFiltering = false;
    // Held by value, so it stops and goes with this object. A QTimer fires only while the event
    // loop of its thread runs.
    QTimer _flightMapReloadTimer;

    // Static members outlive any single instance, so a new instance starts from the position and
    // zoom that an earlier one left. Each needs exactly one definition in a source file.
    static QGeoCoordinate _coord;
    static double _zoom;
};
