/*
 * Gives QML one object through which to reach the application's managers, settings, unit and
 * coordinate conversions and view state. The constructor restores the last map position and zoom
 * from QSettings and the destructor writes them back. In between, setToolbox() fills the manager
 * pointers, and many methods answer with a fallback while a pointer is null. Map moves and zooms
 * update the static position at once and start a timer, and when it runs out the position is
 * announced again so that the map reloads. Most of the remaining methods pass the call on to the
 * manager or conversion function that does the work.
 */
#include "OrvaneQmlGlobal.h"

#include "MultiVehicleManager.h"
#include "Joystick/KeyboardInputManager.h"

#include "GPS/OrvPositionManager.h"
#include "VehicleFactGroups.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "FirmwarePluginManager.h"
#include "MAVLinkProtocol.h"
#include "Math/OrvGeo.h"
#include "MissionManager/MissionCommandTree.h"
#include "OrvApplication.h"
#include "OrvLoggingCategory.h"
#include "OrvMapEngine.h"
#include "QtLocationPlugin/MapIconManager.h"
#include "QtLocationPlugin/QMLControl/OrvMapEngineManager.h"
#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "ConnectionManager/QConnectionManager.h"
#include "UnitsSettings.h"

#include <QCoreApplication>
#include <QLineF>
#include <QSettings>

#include <cmath>

// Both group names and the keys below are part of the stored settings: renaming one makes values
// saved under the old name unreachable, and the defaults return.
const char* OrvaneQmlGlobal::flightMapPositionSettingsGroup = "FlightMapPosition";
const char* OrvaneQmlGlobal::globalSettingsGroup = "OrvQml";

// Static, so one position and zoom serve the whole process. The values here are what a first run
// shows, because the constructor passes them to QSettings as defaults.
QGeoCoordinate OrvaneQmlGlobal::_coord = QGeoCoordinate(0.0, 0.0);
double OrvaneQmlGlobal::_zoom = 2;

namespace {

const char* kLatitudeKey = "Latitude";
const char* kLongitudeKey = "Longitude";
const char* kZoomKey = "FlightMapZoom";

// Equal by the fuzzy rule: either value zero and the difference at most 1e-12,
// otherwise the difference times 1e12 not above the smaller magnitude.
bool fuzzyEqual(double a, double b)
{
    // The relative rule can't work beside zero, where the smaller magnitude is 0 and only exact
    // equality would pass. With 0 and 1e-13 the absolute limit of 1e-12 applies and the values
    // count as equal.
    if (a == 0.0 || b == 0.0) {
        return std::fabs(a - b) <= 1e-12;
    }
    // Scales the tolerance with the values. Near 100, a difference of 5e-11 becomes 50, which is
    // not above 100, so the values are equal; a difference of 2e-10 becomes 200 and they differ.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

// Points are equal only when both coordinates are; a match in x alone is not enough.
bool fuzzyEqual(const QPointF& a, const QPointF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y());
}

} // namespace

OrvaneQmlGlobal::OrvaneQmlGlobal(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _unitsConversion(new QmlUnitsConversion(this))
{
    // Single shot with an interval of 500 ms: each start() begins the wait again, so a run of map
    // changes ends in one reload, half a second after the last of them.
    _flightMapReloadTimer.setSingleShot(true);
    _flightMapReloadTimer.setInterval(500);
    connect(&_flightMapReloadTimer, &QTimer::timeout, this, &OrvaneQmlGlobal::_reloadMap);
    // The QML engine owns the singleton.
    setParent(nullptr);

    QSettings settings;
    settings.beginGroup(flightMapPositionSettingsGroup);
    // The current static value is the default, so a missing key leaves the latitude as it was. The
    // longitude and zoom below work the same way.
    _coord.setLatitude(settings.value(kLatitudeKey, _coord.latitude()).toDouble());
    _coord.setLongitude(settings.value(kLongitudeKey, _coord.longitude()).toDouble());
    _zoom = settings.value(kZoomKey, _zoom).toDouble();

    connect(getOrvMapEngine(), &OrvMapEngine::internetUpdated, this, &OrvaneQmlGlobal::isInternetAvailableChanged);
}

// Position and zoom reach the settings only here, so changes made while running are lost if the
// object is never destroyed. The core plugin, when set, must still be alive at this point, since
// it is called first.
OrvaneQmlGlobal::~OrvaneQmlGlobal()
{
    if (_corePlugin) {
        _corePlugin->setMainIsMapSetting();
    }
    QSettings settings;
    settings.beginGroup(flightMapPositionSettingsGroup);
    settings.setValue(kLatitudeKey, _coord.latitude());
    settings.setValue(kLongitudeKey, _coord.longitude());
    settings.setValue(kZoomKey, _zoom);
}

// The match is case sensitive and takes the full word or its one-letter form; "None" has no short
// form. Since None is also the result for unknown text, callers must read ok to tell them apart:
// "None" gives None with ok true, "F" gives None with ok false.
OrvaneQmlGlobal::AffiliationType OrvaneQmlGlobal::stringToAffiliationType(const QString& text, bool& ok)
{
    ok = true;
    if (text == QLatin1String("None")) {
        return None;
    }
    if (text == QLatin1String("Friendly") || text == QLatin1String("f")) {
        return Friendly;
    }
    if (text == QLatin1String("Hostile") || text == QLatin1String("h")) {
        return Hostile;
    }
    if (text == QLatin1String("Neutral") || text == QLatin1String("n")) {
        return Neutral;
    }
    if (text == QLatin1String("Unknown") || text == QLatin1String("u")) {
        return Unknown;
    }
    ok = false;
    return None;
}

// Accepts a null toolbox, which clears the manager pointers; the settings manager then comes from
// the FactEnvironment instance instead.
void OrvaneQmlGlobal::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);

    _linkManager = toolbox ? toolbox->linkManager() : nullptr;
    _mavlinkProtocol = toolbox ? toolbox->mavlinkProtocol() : nullptr;
    _firmwarePluginManager = toolbox ? toolbox->firmwarePluginManager() : nullptr;
    _multiVehicleManager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    // The pilot flag follows this station's role in control handover.
    if (_multiGCSManager) {
        // Must run before the pointer is replaced, while the old manager is still known. Otherwise
        // the old manager would go on changing the pilot flag, or the same manager, set twice,
        // would report each change twice.
        disconnect(_multiGCSManager, &MultiGCSManager::isControllerChanged, this, &OrvaneQmlGlobal::_onIsPilotChanged);
    }
    _multiGCSManager = toolbox ? toolbox->multiGCSManager() : nullptr;
    if (_multiGCSManager) {
        connect(_multiGCSManager, &MultiGCSManager::isControllerChanged, this, &OrvaneQmlGlobal::_onIsPilotChanged);
        // The connection reports only later changes, so the role already held is taken over by
        // hand. The signal goes out only if it differs from the current flag.
        if (_multiGCSManager->isController() != _isPilot) {
            _onIsPilotChanged(_multiGCSManager->isController());
        }
    }
    _videoManager = toolbox ? toolbox->videoManagerObject() : nullptr;
    _mavlinkLogManager = toolbox ? toolbox->mavlinkLogManagerObject() : nullptr;
    _positionManager = toolbox ? static_cast<QObject*>(toolbox->positionManager()) : nullptr;
    _udpApi = toolbox ? toolbox->udpApi() : nullptr;
    _mediaManager = toolbox ? toolbox->mediaManagerObject() : nullptr;
    _adsbVehicleManager = toolbox ? toolbox->adsbVehicleManagerObject() : nullptr;
    _aisVehicleManager = toolbox ? toolbox->aisVehicleManagerObject() : nullptr;
    _airspaceManager = toolbox ? toolbox->airspaceManagerObject() : nullptr;
    _corePlugin = toolbox ? toolbox->corePlugin() : nullptr;
    _settingsManager = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()
                                                             : FactEnvironment::instance()->settingsManager();
    _globalPalette = new OrvPalette(this);

    if (_settingsManager && _settingsManager->appSettings()) {
        AppSettings* appSettings = _settingsManager->appSettings();
        // Both anti-aliasing facts lead to the same settingsChanged signal, so a listener has to
        // read both values again.
        connect(appSettings->enableAntiAliasing(), &Fact::rawValueChanged, this, &OrvaneQmlGlobal::settingsChanged);
        connect(appSettings->antiAliasingSamples(), &Fact::rawValueChanged, this, &OrvaneQmlGlobal::settingsChanged);
    }
}

int OrvaneQmlGlobal::mavlinkSystemID() const
{
    return _mavlinkProtocol ? _mavlinkProtocol->getSystemId() : 0;
}

void OrvaneQmlGlobal::setMavlinkSystemID(int id)
{
    if (_mavlinkProtocol) {
        _mavlinkProtocol->setSystemId(id);
    }
    // Sent on every call, with no comparison to the previous id, unlike the map and view setters
    // further down.
    emit mavlinkSystemIDChanged(id);
}

bool OrvaneQmlGlobal::isVersionCheckEnabled() const
{
    return _mavlinkProtocol && _mavlinkProtocol->versionCheckEnabled();
}

void OrvaneQmlGlobal::setIsVersionCheckEnabled(bool enable)
{
    if (_mavlinkProtocol) {
        _mavlinkProtocol->enableVersionCheck(enable);
    }
    emit isVersionCheckEnabledChanged(enable);
}

int OrvaneQmlGlobal::supportedFirmwareCount() const
{
    return _firmwarePluginManager ? _firmwarePluginManager->supportedFirmwareTypes().count() : 0;
}

// Adds up the vehicle types of each firmware except the generic one. A type supported by two
// firmwares counts twice: 3 types for one and 4 for another give 7, even if they overlap.
int OrvaneQmlGlobal::supportedVehicleCount() const
{
    if (!_firmwarePluginManager) {
        return 0;
    }
    int count = 0;
    for (MAV_AUTOPILOT firmware : _firmwarePluginManager->supportedFirmwareTypes()) {
        if (firmware != MAV_AUTOPILOT_GENERIC) {
            count += _firmwarePluginManager->supportedVehicleTypes(firmware).count();
        }
    }
    return count;
}

bool OrvaneQmlGlobal::px4ProFirmwareSupported() const
{
    return _firmwarePluginManager && _firmwarePluginManager->supportedFirmwareTypes().contains(MAV_AUTOPILOT_PX4);
}

// A yes or no answer held in an int: 1 when ArduPilot is among the supported firmware types, 0
// when it is not or when there is no plugin manager.
int OrvaneQmlGlobal::apmFirmwareSupported() const
{
    return _firmwarePluginManager && _firmwarePluginManager->supportedFirmwareTypes().contains(MAV_AUTOPILOT_ARDUPILOTMEGA) ? 1 : 0;
}

// Shares its group with the bool variant below, so the same key used through both methods names a
// single entry, and the later write wins.
void OrvaneQmlGlobal::saveGlobalSetting(const QString& key, const QString& value)
{
    QSettings settings;
    settings.beginGroup(globalSettingsGroup);
    settings.setValue(key, value);
}

QString OrvaneQmlGlobal::loadGlobalSetting(const QString& key, const QString& defaultValue)
{
    QSettings settings;
    settings.beginGroup(globalSettingsGroup);
    return settings.value(key, defaultValue).toString();
}

void OrvaneQmlGlobal::saveBoolGlobalSetting(const QString& key, bool value)
{
    QSettings settings;
    settings.beginGroup(globalSettingsGroup);
    settings.setValue(key, value);
}

bool OrvaneQmlGlobal::loadBoolGlobalSetting(const QString& key, bool defaultValue)
{
    QSettings settings;
    settings.beginGroup(globalSettingsGroup);
    // QSettings can hand back text from a file store. QVariant reads "false", "0" and empty text
    // as false and other text as true.
    return settings.value(key, defaultValue).toBool();
}

void OrvaneQmlGlobal::deleteAllSettingsNextBoot()
{
    if (OrvApplication* app = orvApp()) {
        app->deleteAllSettingsNextBoot();
    }
}

void OrvaneQmlGlobal::clearDeleteAllSettingsNextBoot()
{
    if (OrvApplication* app = orvApp()) {
        app->clearDeleteAllSettingsNextBoot();
    }
}

QVariant OrvaneQmlGlobal::metersToAppSettingsDistanceUnits(const QVariant& meters) const
{
    return FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters);
}

QVariant OrvaneQmlGlobal::appSettingsDistanceUnitsToMeters(const QVariant& distance) const
{
    return FactMetaData::appSettingsHorizontalDistanceUnitsToMeters(distance);
}

QVariant OrvaneQmlGlobal::squareMetersToAppSettingsAreaUnits(const QVariant& meters) const
{
    return FactMetaData::squareMetersToAppSettingsAreaUnits(meters);
}

QVariant OrvaneQmlGlobal::appSettingsAreaUnitsToSquareMeters(const QVariant& area) const
{
    return FactMetaData::appSettingsAreaUnitsToSquareMeters(area);
}

QString OrvaneQmlGlobal::positionToMGRSFormat(const QGeoCoordinate& pos) const
{
    return convertGeoToMGRS(pos);
}

QGeoCoordinate OrvaneQmlGlobal::mgrsToPositionFormat(const QString& mgrs) const
{
    return convertMGRSToGeoCoord(mgrs);
}

QGeoCoordinate OrvaneQmlGlobal::dmsStringToPositionFormat(const QString& dmsLat, const QString& dmsLon) const
{
    return convertDmsStringToGeoCoord(dmsLat, dmsLon);
}

// The unit setting is read on each call, so a change shows the next time the text is requested.
// Without a settings manager or its unit settings, decimal degrees are used.
QStringList OrvaneQmlGlobal::getDisplayCoordinate(const QGeoCoordinate& coord) const
{
    int unit = UnitsSettings::CoordinateUnitsDecimalDegrees;
    SettingsManager* manager = FactEnvironment::instance()->settingsManager();
    if (manager && manager->unitsSettings()) {
        unit = manager->unitsSettings()->coordinateUnits()->rawValue().toInt();
    }
    return getCoordinateString(coord, unit);
}

// Appends four entries to the coordinate texts of the target: a distance label, the distance, a
// bearing label and the bearing. The starting point itself is not listed.
QStringList OrvaneQmlGlobal::getDisplayCoordinateDistanceBearing(const QGeoCoordinate& from,
                                                                 const QGeoCoordinate& to) const
{
    QStringList texts = getDisplayCoordinate(to);
    // Converted to the user's unit first and cut to a whole number afterwards. The cast drops the
    // fraction rather than rounding, so 99.9 shows as 99 and a bearing of 359.8 as 359.
    const double distance =
        FactMetaData::metersToAppSettingsHorizontalDistanceUnits(from.distanceTo(to)).toDouble();
    texts << tr("Distance:");
    texts << QString::number(static_cast<int>(distance)) + FactMetaData::appSettingsHorizontalDistanceUnitsString();
    texts << tr("Bearing:");
    texts << QString::number(static_cast<int>(from.azimuthTo(to))) + tr(" Degrees");
    return texts;
}

// The list has six entries whatever the input, so QML can address them by fixed index.
QStringList OrvaneQmlGlobal::getDMSArray(const QGeoCoordinate& coord) const
{
    const std::array<double, 6> values = convertGeoToDmsArray(coord);
    QStringList texts;
    for (int i = 0; i < 6; ++i) {
        const double value = values[static_cast<size_t>(i)];
        // A NaN becomes an empty text and still takes its place, which keeps the later entries at
        // their index.
        if (std::isnan(value)) {
            texts << QString();
        } else if (i == 2 || i == 5) {
            // The third and sixth values have exactly one decimal, the others up to six
            // significant digits without trailing zeros: 7 reads "7.0" here and "7" elsewhere.
            texts << QString::number(value, 'f', 1);
        } else {
            texts << QString::number(value, 'g', 6);
        }
    }
    return texts;
}

QStringList OrvaneQmlGlobal::loggingCategories() const
{
    return OrvLoggingCategoryRegister::instance()->registeredCategories();
}

void OrvaneQmlGlobal::setCategoryLoggingOn(const QString& category, bool enable)
{
    OrvLoggingCategoryRegister::instance()->setCategoryLoggingOn(category, enable);
}

bool OrvaneQmlGlobal::categoryLoggingOn(const QString& category) const
{
    return OrvLoggingCategoryRegister::instance()->categoryLoggingOn(category);
}

void OrvaneQmlGlobal::updateLoggingFilterRules()
{
    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(QString());
}

// The arguments are the start and end points of two segments, not x and y values. Crossings at an
// end of the first segment don't count, so neighbouring edges that share a corner are not
// reported. With (0,0)-(10,0) as the first, (5,-5)-(5,5) meets it at (5,0) and gives true, while
// (10,-5)-(10,5) meets it at its end and gives false. The ends of the second segment are not
// excluded, so the order of the segments matters.
bool OrvaneQmlGlobal::linesIntersect(QPointF xLine1, QPointF yLine1, QPointF xLine2, QPointF yLine2) const
{
    QPointF intersection;
    const auto type = QLineF(xLine1, yLine1).intersects(QLineF(xLine2, yLine2), &intersection);
    // Bounded means that the crossing lies within both segments. Parallel lines have no
    // intersection, so the point, left unset, is never compared.
    return type == QLineF::BoundedIntersection && !fuzzyEqual(intersection, xLine1)
           && !fuzzyEqual(intersection, yLine1);
}

QString OrvaneQmlGlobal::altitudeModeExtraUnits(AltitudeMode altMode) const
{
    // With no default branch, a compiler that checks enum switches can point out a mode added
    // later without a text.
    switch (altMode) {
    case AltitudeModeNone:
    case AltitudeModeRelative:
        return QString();
    case AltitudeModeAbsolute:
        return tr("(AMSL)");
    case AltitudeModeAboveTerrain:
        return tr("(Abv Terr)");
    case AltitudeModeTerrainFrame:
        return tr("(TerrF)");
    }
    // Reached only by a number that matches no listed mode.
    return QString();
}

QString OrvaneQmlGlobal::altitudeModeShortDescription(AltitudeMode altMode) const
{
    switch (altMode) {
    case AltitudeModeNone:
        return QString();
    case AltitudeModeRelative:
        return tr("Relative To Launch");
    case AltitudeModeAbsolute:
        return tr("Above Mean Sea Level");
    case AltitudeModeAboveTerrain:
        return tr("Above Terrain");
    case AltitudeModeTerrainFrame:
        return tr("Terrain Frame");
    }
    return QString();
}

QString OrvaneQmlGlobal::appName() const
{
    return QCoreApplication::applicationName();
}

QString OrvaneQmlGlobal::orvVersion() const
{
    OrvApplication* app = orvApp();
    // Without an application object the plain Qt application version stands in for the extended
    // one.
    return app ? app->applicationExtendedVersion() : QCoreApplication::applicationVersion();
}

QString OrvaneQmlGlobal::parameterFileExtension() const
{
    return QString::fromLatin1(AppSettings::parameterFileExtension);
}

QString OrvaneQmlGlobal::missionFileExtension() const
{
    return QString::fromLatin1(AppSettings::missionFileExtension);
}

QString OrvaneQmlGlobal::telemetryFileExtension() const
{
    return QString::fromLatin1(AppSettings::telemetryFileExtension);
}

QString OrvaneQmlGlobal::appSettingsDistanceUnitsString() const
{
    return FactMetaData::appSettingsHorizontalDistanceUnitsString();
}

QString OrvaneQmlGlobal::appSettingsAreaUnitsString() const
{
    return FactMetaData::appSettingsAreaUnitsString();
}

// Anti-aliasing counts as enabled as long as the settings can't be read.
bool OrvaneQmlGlobal::antiAliasingEnabled() const
{
    if (!_settingsManager || !_settingsManager->appSettings()) {
        return true;
    }
    return _settingsManager->appSettings()->enableAntiAliasing()->rawValue().toBool();
}

int OrvaneQmlGlobal::antiAliasingSamples() const
{
    if (!_settingsManager || !_settingsManager->appSettings()) {
        return 2;
    }
    Fact* samples = _settingsManager->appSettings()->antiAliasingSamples();
    const QVariantList values = samples->enumValues();
    const int index = samples->enumIndex();
    // The selected entry of the enum list has priority: with values 2, 4 and 8 and index 1 the
    // result is 4. An index outside the list, such as -1, falls back to the raw value.
    return index >= 0 && index < values.count() ? values.at(index).toInt() : samples->rawValue().toInt();
}

// An unchanged position returns early, so a map that writes back the position it was just given
// starts neither another signal nor another reload.
void OrvaneQmlGlobal::setFlightMapPosition(const QGeoCoordinate& coordinate)
{
    if (coordinate == _coord) {
        return;
    }
    // Only latitude and longitude are copied; an altitude in the argument is not stored, though
    // the signal passes the argument on whole.
    _coord.setLatitude(coordinate.latitude());
    _coord.setLongitude(coordinate.longitude());
    emit flightMapPositionChanged(coordinate);
    // Starting a running timer restarts it: moves at 0, 200 and 400 ms lead to one reload at 900
    // ms.
    _flightMapReloadTimer.start();
}

void OrvaneQmlGlobal::setFlightMapZoom(double zoom)
{
    // An exact comparison: even a tiny difference in zoom counts as a change and restarts the
    // reload timer.
    if (zoom == _zoom) {
        return;
    }
    _zoom = zoom;
    emit flightMapZoomChanged(zoom);
    _flightMapReloadTimer.start();
}

// Moves the position to 0, 0 and back, with a signal for each step, because announcing the same
// position again would not look like a change to its listeners. The member is written directly:
// going through setFlightMapPosition() would start the timer again, and the reload would repeat
// without end.
void OrvaneQmlGlobal::_reloadMap()
{
    const QGeoCoordinate kept = _coord;
    _coord.setLatitude(0);
    _coord.setLongitude(0);
    emit flightMapPositionChanged(_coord);
    // Restored before the second signal, so a listener that reads the property while handling it
    // finds the real position.
    _coord = kept;
    emit flightMapPositionChanged(_coord);
}

void OrvaneQmlGlobal::setMapIs3d(bool mapIs3d)
{
    // The signal is sent only on a real change, so bindings that write the same value back come to
    // rest. The three setters below keep the same rule.
    if (_mapIs3d != mapIs3d) {
        _mapIs3d = mapIs3d;
        emit mapIs3dChanged();
    }
}

void OrvaneQmlGlobal::setFlyViewActive(bool flyViewActive)
{
    if (_flyViewActive != flyViewActive) {
        _flyViewActive = flyViewActive;
        emit flyViewActiveChanged();
    }
}

void OrvaneQmlGlobal::setPlanViewActive(bool planViewActive)
{
    if (_planViewActive != planViewActive) {
        _planViewActive = planViewActive;
        emit planViewActiveChanged();
    }
}

void OrvaneQmlGlobal::setSkipSetupPage(bool skipSetupPage)
{
    if (_skipSetupPage != skipSetupPage) {
        _skipSetupPage = skipSetupPage;
        emit skipSetupPageChanged();
    }
}

bool OrvaneQmlGlobal::isInternetAvailable() const
{
    OrvApplication* app = orvApp();
    return app ? app->isInternetAvailable() : false;
}

// Runs both as the slot for a role change and directly from setToolbox(). The flag is stored
// before the signal, so listeners already read the new role.
void OrvaneQmlGlobal::_onIsPilotChanged(bool isPilot)
{
    _isPilot = isPilot;
    emit isPilotChanged(isPilot);
}

QObject* OrvaneQmlGlobal::mapIconManager() const
{
    // Null until a toolbox is set, so QML must expect null here and in the getters below. The cast
    // to QObject compiles only where the full class is known, which is why the manager's header is
    // included above.
    return _toolbox ? static_cast<QObject*>(_toolbox->mapIconManager()) : nullptr;
}

QObject* OrvaneQmlGlobal::missionCommandTree() const
{
    return _toolbox ? static_cast<QObject*>(_toolbox->missionCommandTree()) : nullptr;
}

QObject* OrvaneQmlGlobal::mapEngineManager() const
{
    return _toolbox ? static_cast<QObject*>(_toolbox->mapEngineManager()) : nullptr;
}

QObject* OrvaneQmlGlobal::keyboardInputManager() const
{
    return _toolbox ? static_cast<QObject*>(_toolbox->keyboardInputManager()) : nullptr;
}

QObject* OrvaneQmlGlobal::connectionManager() const
{
    return _toolbox ? static_cast<QObject*>(_toolbox->connectionManager()) : nullptr;
}

QObject* OrvaneQmlGlobal::quickVehicleMenu() const
{
    return _toolbox ? static_cast<QObject*>(_toolbox->quickVehicleMenu()) : nullptr;
}

// Comes from the application object and not the toolbox, so it can be available before
// setToolbox() has run.
QObject* OrvaneQmlGlobal::gpsRtk() const
{
    OrvApplication* application = orvApp();
    return application ? static_cast<QObject*>(application->gpsRtkFactGroup()) : nullptr;
}
