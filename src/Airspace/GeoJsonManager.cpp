/*
 * Loads restriction zones from GeoJSON files and warns the operator when the active vehicle is in
 * one or heading for one. A load has two halves: _readFile, which touches no member and may run on
 * a worker, builds a FileRead, and _applyFileRead puts it in force on the manager's own thread. A
 * ticket from _fileReads marks the newest background read, so a late result cannot replace newer
 * zones. A repeating timer drives checkForBreaches, which compares the zones found now with
 * _breachesNow and _breachesFuture from earlier checks and tells only the new ones. Loading and
 * unloading empty both sets.
 */
#include "GeoJsonManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cmath>
#include <memory>

#include "AppSettings.h"
#include "GeoJsonDisplay.h"
#include "Utility/OffThreadRead.h"
#include "Fact.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"
#include "FactGroups/VehicleFactGroups.h"

namespace {
// Values of the application's showMessage.
constexpr int kMessageWarning = VehicleHost::MessageWarning;
constexpr int kMessageError = VehicleHost::MessageError;
constexpr int kCategoryGeoJson = 1;
// Used only for GPS loss on an armed vehicle; the other messages here go out under
// kCategoryGeoJson.
constexpr int kCategoryGeoJsonError = 2;

// The positions under a "coordinates" value: an array of numbers is one position, an
// array of arrays holds the positions of its elements.
int countPositions(const QJsonValue& value, int depth = 0)
{
    // The depth limit bounds the recursion on deeply nested input; what lies deeper counts as
    // nothing.
    if (!value.isArray() || depth > 64) {
        return 0;
    }
    const QJsonArray array = value.toArray();
    if (array.isEmpty()) {
        return 0;
    }
    // Only the first element decides. The ring [[[0,0],[0,1],[1,1],[0,0]]] descends two levels and
    // counts 4, the repeated closing position included.
    if (array.first().isDouble()) {
        return 1;
    }
    int count = 0;
    for (const QJsonValue& element : array) {
        count += countPositions(element, depth + 1);
    }
    return count;
}

// The positions of every "coordinates" member within a value (a feature, its geometry,
// a dialect's projections).
int countVertices(const QJsonValue& value, int depth = 0)
{
    if (depth > 64) {
        return 0;
    }
    int count = 0;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A "coordinates" member goes to countPositions, whose depth starts again at 0; other
            // members are searched further.
            count += it.key() == QLatin1String("coordinates") ? countPositions(it.value()) : countVertices(it.value(), depth + 1);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            count += countVertices(element, depth + 1);
        }
    }
    return count;
}

void tell(const QString& text, int type, int category = kCategoryGeoJson)
{
    vehicleHost()->showMessage(text, type, category);
}

// A missing fact gives NaN, so callers handle "no fact" and "value unknown" with the same isnan
// test.
double rawDouble(Fact* fact)
{
    return fact ? fact->rawValue().toDouble() : qQNaN();
}

// Height above the ground for the zones' limits: above the terrain where the terrain
// is known, otherwise above the home position.
double heightAboveGround(Vehicle* vehicle)
{
    const double agl = rawDouble(vehicle->altitudeAGL());
    return std::isnan(agl) ? rawDouble(vehicle->altitudeRelative()) : agl;
}
} // namespace

GeoJsonManager::GeoJsonManager(MultiVehicleManager* multiVehicleManager, const QString& markersFolder, QObject* parent)
    : QObject(parent)
    , _multiVehicleManager(multiVehicleManager)
{
    qRegisterMetaType<GeoJsonDocument*>("GeoJsonDocument*");
    qRegisterMetaType<QGeoRectangle>("QGeoRectangle");

    // Only set up here: the timer is started by a load that succeeds or by an active vehicle
    // arriving while zones are loaded.
    _breachCheckTimer.setInterval(3000);
    _breachCheckTimer.setSingleShot(false);
    connect(&_breachCheckTimer, &QTimer::timeout, this, &GeoJsonManager::checkForBreaches, Qt::UniqueConnection);

    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this,
                &GeoJsonManager::activeVehicleChanged, Qt::UniqueConnection);
    }

    QString folder = markersFolder;
    if (folder.isEmpty()) {
        if (AppSettings* settings = vehicleHost()->appSettings()) {
            folder = settings->markersSavePath();
        }
    }
    if (!folder.isEmpty()) {
        _internalDocumentPath = folder + QDir::separator() + QStringLiteral("preload.geojson");
        if (QFile::exists(_internalDocumentPath)) {
            // Read on a worker: a large zone file does not hold up the start.
            _openFile(_internalDocumentPath, false);
        }
    }
    // Makes this manager the source that geo-awareness queries go to; the destructor withdraws it.
    setGeoAwarenessSource(this);
}

GeoJsonManager::~GeoJsonManager()
{
    // Another source may have been set since, and that one must stay.
    if (geoAwarenessSource() == this) {
        setGeoAwarenessSource(nullptr);
    }
}

// Tells both audiences of a change: those connected to the signal and those served through the
// geo-awareness source. Call it after the document holds its new state, since listeners may ask
// hasZones at once.
void GeoJsonManager::_zonesChanged()
{
    emit zonesChanged();
    notifyGeoAwarenessChanged();
}

// Loads without keeping a copy, so the next start still reads the file last imported.
bool GeoJsonManager::loadFromFile(const QString& filePath)
{
    return _loadFromFile(filePath, false);
}

// Reads and applies in one blocking call. The outcome is the return value; fileOpened is not
// emitted for it.
bool GeoJsonManager::_loadFromFile(const QString& filePath, bool keepCopy)
{
    // A read still under way must not undo this one when it arrives.
    _supersedeReads();
    return _applyFileRead(_readFile(filePath, thread()), keepCopy);
}

// Invalidates the tickets handed out so far, so that the callback in _openFile drops their
// results. That callback then leaves the loading flag alone, which is why the flag is lowered
// here.
void GeoJsonManager::_supersedeReads()
{
    _fileReads.supersede();
    if (_loadingFile) {
        _loadingFile = false;
        emit loadingFileChanged();
    }
}

// The file is read into a content of its own; only a file that loads replaces the
// zones, so a bad pick leaves the zones in force as they were. Works on values of its
// own only: it may run on a worker thread, and hands the zones' map objects to target.
GeoJsonManager::FileRead GeoJsonManager::_readFile(const QString& filePath, QThread* target)
{
    // An empty content marks failure, with the reason in message; content is set only at the very
    // end.
    FileRead read;
    read.path = filePath;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(GeoJsonLog) << "Failed to open file:" << filePath;
        read.message = QStringLiteral("Failed to open file");
        return read;
    }
    // Checked before readAll, so an oversized file is not brought into memory. The limit is 32 *
    // 1024 * 1024 = 33554432 bytes.
    if (file.size() > kMaxFileBytes) {
        qCWarning(GeoJsonLog) << "File too large:" << filePath << file.size();
        read.message = QStringLiteral("The file is %1 bytes; a zone file of more than %2 MiB (%3 bytes) is not read")
                           .arg(file.size()).arg(kMaxFileBytes / (1024 * 1024)).arg(kMaxFileBytes);
        return read;
    }
    read.bytes = file.readAll();
    file.close();
    const QJsonDocument json = QJsonDocument::fromJson(read.bytes);
    if (!json.isObject()) {
        qCWarning(GeoJsonLog) << "Invalid JSON format in file:" << filePath;
        read.message = QStringLiteral("Invalid JSON format");
        return read;
    }
    // Counted before a zone is built.
    const QJsonValue features = json.object().value(QStringLiteral("features"));
    // Without a "features" array the whole object counts as one zone, and its vertices are counted
    // from the root below.
    const int zones = features.isArray() ? features.toArray().count() : 1;
    if (zones > kMaxZones) {
        read.message = QStringLiteral("The file holds %1 zones; at most %2 are read").arg(zones).arg(kMaxZones);
        return read;
    }
    const int vertices = countVertices(features.isArray() ? features : QJsonValue(json.object()));
    if (vertices > kMaxVertices) {
        read.message = QStringLiteral("The zones hold %1 vertices; at most %2 are read").arg(vertices).arg(kMaxVertices);
        return read;
    }
    auto content = std::make_shared<GeoJsonDocument::Content>();
    const bool parsed = GeoJsonDocument::parseContent(json.object(), *content);
    // The map objects made here belong to the thread that shows them.
    for (const auto& feature : content->features.getFeatures()) {
        // A QObject can only be pushed to another thread from the thread it lives in, so this must
        // happen here, before the result is handed over. It comes before the test of parsed, so it
        // covers a partly filled content too.
        for (GeoJsonDisplay* display : feature->getDisplayObjects()) {
            display->moveToThread(target);
        }
    }
    if (!parsed) {
        qCWarning(GeoJsonLog) << "Failed to parse GeoJSON document.";
        read.message = QStringLiteral("Failed to import document, invalid format detected");
        return read;
    }
    // Parsing can succeed with every feature rejected. That counts as a failed load, so the zones
    // in force are not swapped for an empty set.
    if (content->features.count() == 0) {
        qCWarning(GeoJsonLog) << "No zones found in document";
        const int failed = content->features.getFailedImports().count();
        // Zones that were there but could not be read are told with the first one's reason.
        read.message = failed == 0 ? QStringLiteral("No zones found in document")
                                   : QStringLiteral("No zones found in document: %1 could not be imported (%2)")
                                         .arg(failed == 1 ? QStringLiteral("the one zone") : QStringLiteral("all %1 zones").arg(failed),
                                              content->features.firstFailure());
        return read;
    }
    read.content = content;
    return read;
}

// Puts a finished read in force, or tells its message and changes nothing. Runs on the manager's
// thread, as it changes the document, the timer and the breach sets. Returns true even if some
// features failed, as long as one was imported.
bool GeoJsonManager::_applyFileRead(const FileRead& read, bool keepCopy)
{
    if (!read.content) {
        tell(read.message, kMessageError);
        return false;
    }
    // Fetched before takeContent is given the content, as they are needed for the message
    // afterwards.
    const QStringList failed = read.content->features.getFailedImports();
    const QString firstFailure = read.content->features.firstFailure();

    _breachCheckTimer.stop();
    // New displays start at full detail; only those in the viewport in force are shown.
    _document.takeContent(*read.content, _viewport);
    // The new zones are announced afresh.
    _breachesNow.clear();
    _breachesFuture.clear();
    // Pass on the zoom in force.
    const PolygonResolution resolution = _polygonResolution;
    // The member must match what the displays really show, which is full detail after the swap. If
    // the map stands at zoom 12, the saved Medium is then applied to the new displays and stored
    // again.
    _polygonResolution = PolygonResolution::High;
    if (resolution != PolygonResolution::High) {
        _document.updatePolygonResolution(resolution);
        _polygonResolution = resolution;
    }

    if (!failed.isEmpty()) {
        qCInfo(GeoJsonLog) << "loadFromFile" << "failed to import features: " << failed;
        tell(QStringLiteral("Failed to import ") + QString::number(failed.count()) + QStringLiteral(" features") +
                 QStringLiteral(" (%1)").arg(firstFailure),
             kMessageError);
    }
    qCInfo(GeoJsonLog) << "loadFromFile" << "parsed geo json file " << _document.getTitle() << "feature count"
                       << _document.featureCount();
    // Only a file whose zones are now in force becomes the one read at the next start.
    if (keepCopy) {
        _keepCopy(read.path, read.bytes);
    }
    // Started even with no active vehicle; the first check then stops it again.
    _breachCheckTimer.start();
    _zonesChanged();
    return true;
}

// Keeps the bytes as read, not a rewritten document. Does nothing when there is no folder to keep
// them in or when the file is the kept copy itself. A failure is only logged: the new zones stay
// in force, but the next start finds the earlier copy.
void GeoJsonManager::_keepCopy(const QString& path, const QByteArray& contents)
{
    if (_internalDocumentPath.isEmpty()
        || QFileInfo(path).absoluteFilePath() == QFileInfo(_internalDocumentPath).absoluteFilePath()) {
        return;
    }
    // Written aside and renamed over: the kept copy is either the old or the new file.
    QDir().mkpath(QFileInfo(_internalDocumentPath).absolutePath());
    QSaveFile copy(_internalDocumentPath);
    // The order matters: commit, which replaces the old file, is reached only after a complete
    // write. Otherwise QSaveFile discards its temporary file.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(contents) != contents.size() || !copy.commit()) {
        qCWarning(GeoJsonLog) << "failed to copy " << QFileInfo(path).fileName() << "internally";
    }
}

bool GeoJsonManager::import(const QUrl& filePath)
{
    // A URL with the file scheme is turned into a local path; anything else, such as a plain path
    // without a scheme, is passed on as its text.
    return _loadFromFile(filePath.isLocalFile() ? filePath.toLocalFile() : filePath.toString(), true);
}

void GeoJsonManager::openFile(const QUrl& filePath)
{
    _openFile(filePath.isLocalFile() ? filePath.toLocalFile() : filePath.toString(), true);
}

// Starts a background read and returns at once. The second lambda is the only place where its
// result reaches the manager.
void GeoJsonManager::_openFile(const QString& path, bool keepCopy)
{
    // Taking a ticket makes it the current one, so an earlier read still under way becomes stale.
    const quint64 ticket = _fileReads.next();
    // A second open during a read finds the flag already set, so listeners see one unbroken
    // loading period.
    if (!_loadingFile) {
        _loadingFile = true;
        emit loadingFileChanged();
    }
    QThread* target = thread();
    readOffThread(
        this, [path, target]() { return _readFile(path, target); },
        [this, ticket, keepCopy](const FileRead& read) {
            // A stale result ends here without a fileOpened. The loading flag is not touched, as
            // it may already belong to a newer read.
            if (!_fileReads.isCurrent(ticket)) {
                return;
            }
            _loadingFile = false;
            emit loadingFileChanged();
            // The argument is evaluated first, so zonesChanged and any message to the operator
            // come before fileOpened.
            emit fileOpened(_applyFileRead(read, keepCopy));
        });
}

void GeoJsonManager::unload()
{
    // Forgotten on request: a file still being read is not loaded when it arrives.
    _supersedeReads();
    _document.clear();
    _breachesNow.clear();
    _breachesFuture.clear();
    // Removing the kept copy makes the unload last: otherwise the next start would load the zones
    // again.
    if (!_internalDocumentPath.isEmpty() && QFile::exists(_internalDocumentPath)) {
        QFile::remove(_internalDocumentPath);
    }
    _zonesChanged();
}

void GeoJsonManager::viewportMoved(const QGeoRectangle& viewport, int zoomLevel)
{
    // Zoom 9 gives Low, 10 to 14 Medium, 15 and up High.
    const PolygonResolution resolution = zoomLevel <= 9    ? PolygonResolution::Low
                                         : zoomLevel <= 14 ? PolygonResolution::Medium
                                                           : PolygonResolution::High;
    // Shapes are reworked only when the zoom crosses a step: moving from 11 to 13 changes nothing
    // here.
    if (resolution != _polygonResolution) {
        _document.updatePolygonResolution(resolution);
        _polygonResolution = resolution;
    }
    if (viewport != _viewport) {
        _document.updateRenderedDisplay(viewport);
        _viewport = viewport;
    }
}

bool GeoJsonManager::hasZones() const
{
    return _document.featureCount() > 0;
}

// Asks the zones afresh for the vehicle's present position, whether it flies or not, and leaves
// the breach sets alone. False without an active vehicle.
bool GeoJsonManager::inBreachZone()
{
    if (!_activeVehicle) {
        return false;
    }
    return !_document.getFeatureCollection()
                .checkForBreaches(_activeVehicle->coordinate(), heightAboveGround(_activeVehicle),
                                  rawDouble(_activeVehicle->altitudeAMSL()))
                .isEmpty();
}

void GeoJsonManager::activeVehicleChanged(Vehicle* activeVehicle)
{
    _activeVehicle = activeVehicle;
    if (!activeVehicle) {
        _breachCheckTimer.stop();
        return;
    }
    if (_document.featureCount() == 0) {
        return;
    }
    _breachCheckTimer.start();
    // Must be set before the two calls below, which both decide by it.
    _vehicleFlying = activeVehicle->flying();
    _clearBreachDataOnLandedVahicle();
    connect(activeVehicle, &Vehicle::vehicleCoordinateValidChanged, this,
            &GeoJsonManager::_checkBreachZoneOnValidVehicle, Qt::UniqueConnection);
    _checkBreachZoneOnValidVehicle();
}

// Runs when the active vehicle is taken up and at each change between flying and landed. Besides
// clearing the sets on the ground, so that the next flight announces its zones anew, it watches
// the vehicle's GPS lock.
void GeoJsonManager::_clearBreachDataOnLandedVahicle()
{
    if (!_vehicleFlying) {
        _breachesNow.clear();
        _breachesFuture.clear();
    }
    if (_activeVehicle && _activeVehicle->gpsFactGroup()) {
        Fact* lock = _activeVehicle->gpsFactGroup()->lock();
        // Unique, because this is reached again at each takeoff and landing and would otherwise
        // repeat the GPS message.
        connect(lock, &Fact::rawValueChanged, this, &GeoJsonManager::_checkForGpsImpaired, Qt::UniqueConnection);
    }
}

// Speaks up when the lock changes to "None" while zones are loaded. An armed vehicle makes it an
// error, a disarmed one a warning.
void GeoJsonManager::_checkForGpsImpaired()
{
    if (!_activeVehicle || !_activeVehicle->gpsFactGroup() || !hasZones()) {
        return;
    }
    if (_activeVehicle->gpsFactGroup()->lock()->enumStringValue() != QLatin1String("None")) {
        return;
    }
    if (_activeVehicle->armed()) {
        tell(QStringLiteral("Geo-awareness impaired: no GPS available"), kMessageError, kCategoryGeoJsonError);
    } else {
        tell(QStringLiteral("Geo-awareness impaired: no GPS available"), kMessageWarning, kCategoryGeoJson);
    }
}

// The warning for a vehicle on the ground; in flight checkForBreaches takes over. The zone query
// stands last, so it runs only with a vehicle at a valid position.
void GeoJsonManager::_checkBreachZoneOnValidVehicle()
{
    if (_vehicleFlying || !_activeVehicle || !_activeVehicle->coordinate().isValid() || !inBreachZone()) {
        return;
    }
    tell(QStringLiteral("Restricted Zone! The vehicle is in a no-fly area."), kMessageWarning);
}

// One timer step: notes takeoff or landing, tells newly entered zones, then looks ten seconds
// ahead along the present course.
void GeoJsonManager::checkForBreaches()
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle) {
        _breachCheckTimer.stop();
        return;
    }
    // Flying is polled here, so a takeoff or landing is noticed at the next check, up to about
    // three seconds later.
    if (vehicle->flying() != _vehicleFlying) {
        _vehicleFlying = vehicle->flying();
        _clearBreachDataOnLandedVahicle();
    }
    if (!_vehicleFlying) {
        return;
    }
    const GeoJsonFeatureCollection& zones = _document.getFeatureCollection();
    const QGeoCoordinate coordinate = vehicle->coordinate();
    const double altitudeAgl = heightAboveGround(vehicle);
    const double altitudeAmsl = rawDouble(vehicle->altitudeAMSL());

    const QSet<BreachInfo> now = zones.checkForBreaches(coordinate, altitudeAgl, altitudeAmsl);
    // With zone A known and A and B found now, only B is told. A zone left and entered again is
    // told again, as the set holds just the latest check.
    const QSet<BreachInfo> entered = QSet<BreachInfo>(now).subtract(_breachesNow);
    _breachesNow = now;
    for (const BreachInfo& zone : entered) {
        tell(QStringLiteral("Entered ") + restrictionLevelText(zone.restrictionLevel) + QStringLiteral(" airspace: ")
                 + zone.name,
             kMessageError);
    }

    VehicleGPSFactGroup* gps = vehicle->gpsFactGroup();
    if (!gps) {
        return;
    }
    const double course = rawDouble(gps->courseOverGround());
    if (std::isnan(course)) {
        qCDebug(GeoJsonLog) << "checkForBreaches" << "No GPS course available.";
        return;
    }
    const double groundSpeed = rawDouble(vehicle->groundSpeed());
    const double climbRate = rawDouble(vehicle->climbRate());
    constexpr double kStill = static_cast<double>(0.1f);
    // Written as negated comparisons so that NaN counts as not moving.
    if (!(groundSpeed > kStill) && !(climbRate > kStill)) {
        return;
    }
    const double speed = std::isnan(groundSpeed) ? 0.0 : groundSpeed;
    const double climb = std::isnan(climbRate) ? 0.0 : climbRate;
    // At 12 m/s with a climb of 2 m/s the target lies 120 m ahead and 20 m higher.
    const QGeoCoordinate target = coordinate.atDistanceAndAzimuth(10.0 * speed, course, 10.0 * climb);
    const double distance = coordinate.distanceTo(target);
    const int samples = static_cast<int>(std::ceil(distance));
    qCDebug(GeoJsonLog) << "Checking future zone breaches over " << samples << " m. (" << 1 << " m sampling)";

    QSet<BreachInfo> future;
    // Guards the division by distance below.
    if (distance > 0.0) {
        const double dLat = target.latitude() - coordinate.latitude();
        const double dLon = target.longitude() - coordinate.longitude();
        const double dAlt = std::isnan(target.altitude()) || std::isnan(coordinate.altitude())
                                ? 0.0
                                : target.altitude() - coordinate.altitude();
        // Starts at 1, since the present position was checked above.
        for (int i = 1; i <= samples; ++i) {
            // The share of the way flown. For a distance of 2.5 m there are 3 samples at 0.4, 0.8
            // and 1.2, so the last may lie up to a metre past the target.
            const double f = i / distance;
            QGeoCoordinate sample(coordinate.latitude() + f * dLat, coordinate.longitude() + f * dLon);
            if (!std::isnan(coordinate.altitude())) {
                sample.setAltitude(coordinate.altitude() + f * dAlt);
            }
            // Both altitudes follow the climb: halfway at 2 m/s they are 10 m higher. An unknown
            // altitude stays NaN. The set keeps a zone met by many samples once.
            future.unite(zones.checkForBreaches(sample, altitudeAgl + f * 10.0 * climb, altitudeAmsl + f * 10.0 * climb));
        }
    }
    // Zones the vehicle is already in, or was warned of at the previous look ahead, are left out:
    // with A, B and C ahead, A entered and B already told, only C remains.
    const QSet<BreachInfo> onCourse = QSet<BreachInfo>(future).subtract(now).subtract(_breachesFuture);
    _breachesFuture = future;
    for (const BreachInfo& zone : onCourse) {
        tell(QStringLiteral("On breach course with ") + restrictionLevelText(zone.restrictionLevel)
                 + QStringLiteral(" airspace: ") + zone.name,
             kMessageWarning);
    }
}
