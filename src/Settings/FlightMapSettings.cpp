/*
 * Keeps the map settings in step with what depends on them: two tile sets, the satellite flag,
 * cached zoom limits and the GeoPDF import. init() creates the tile sets and connects the facts to
 * the update methods, so nothing here reacts to a change before it has run. An import reports
 * progress through setImportGeoPdfStatus, which at 100 emits geoPdfImportFinished and so makes the
 * GeoPDF folder be scanned again. The tile set then signals its result, and _updateGeoPdfVisible
 * takes over whether valid tiles exist.
 */
#include "FlightMapSettings.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "Utility/FileUtils.h"
#include "SettingsManager.h"
#include "TerrainSettings.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtQml/QQmlEngine>

#include <cmath>

ORV_LOGGING_CATEGORY(FlightMapSettingsLog, "FlightMapSettingsLog")

DECLARE_SETTINGGROUP(FlightMapSettings, "FlightMap", "FlightMap")

FlightMapSettings::FlightMapSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
}

DECLARE_SETTINGSFACT(FlightMapSettings, mapProvider)
DECLARE_SETTINGSFACT(FlightMapSettings, mapType)
DECLARE_SETTINGSFACT(FlightMapSettings, offlineTilePath)
DECLARE_SETTINGSFACT(FlightMapSettings, customTileOpacity)
DECLARE_SETTINGSFACT(FlightMapSettings, minZoomLevel)
DECLARE_SETTINGSFACT(FlightMapSettings, maxZoomLevel)
DECLARE_SETTINGSFACT(FlightMapSettings, overlayCustomMap)
DECLARE_SETTINGSFACT(FlightMapSettings, overlayPolygons)

static int wholeZoom(const QVariant& value)
{
    // Rounds to the nearest whole level, halves away from zero: 12.4 gives 12 and 12.5 gives 13. A
    // value that is no number reads as 0.
    return static_cast<int>(std::lround(value.toDouble()));
}

void FlightMapSettings::init()
{
    // Both tile sets get this object as parent. The code below tests them for null before use, so
    // an environment that supplies none is allowed for.
    FactEnvironment* environment = FactEnvironment::instance();
    _offlineTileSet = environment->createOfflineTileSet(OfflineTileSetSeam::Imagery, this);
    _geoPdfTileSet = environment->createOfflineTileSet(OfflineTileSetSeam::Imagery, this);

    _geoPdfVisible = true;
    _importer = nullptr;
    _importGeoPdfStatus = 0;

    // Read before the zoom facts are connected, so that the update methods have a valid level to
    // fall back on.
    _maxZoom = wholeZoom(maxZoomLevel()->rawValue());
    _minZoom = wholeZoom(minZoomLevel()->rawValue());

    connect(offlineTilePath(), &Fact::rawValueChanged, this, [this]() { _checkCustomTilePath(); });
    connect(overlayCustomMap(), &Fact::rawValueChanged, this, [this]() { _checkCustomTilePath(); });
    connect(mapType(), &Fact::rawValueChanged, this, &FlightMapSettings::_updateIsSatellite);
    // Called once by hand because the stored map type causes no change signal at startup.
    _updateIsSatellite();

    // At startup the custom folder is scanned only if a path is set and the overlay is on.
    if (!offlineTilePath()->rawValue().toString().isEmpty() && overlayCustomMap()->rawValue().toBool()) {
        _checkCustomTilePath();
    }

    connect(maxZoomLevel(), &Fact::rawValueChanged, this, [this]() { _updateMaxZoomLevel(); });
    connect(minZoomLevel(), &Fact::rawValueChanged, this, [this]() { _updateMinZoomLevel(); });
    connect(customTileOpacity(), &Fact::rawValueChanged, this, &FlightMapSettings::_updateCustomTileOpacity);

    connect(this, &FlightMapSettings::geoPdfImportFinished, this, [this]() { _checkGeoPdfTilePath(); });
    _checkGeoPdfTilePath();

    if (_geoPdfTileSet) {
        connect(_geoPdfTileSet, &OfflineTileSetSeam::tileSetChanged, this, &FlightMapSettings::_updateGeoPdfVisible);
    }
}

QString FlightMapSettings::_geoPdfTilesFolder()
{
    SettingsManager* manager = FactEnvironment::instance()->settingsManager();
    if (manager && manager->appSettings()) {
        return manager->appSettings()->geoPdfTilesSavePath();
    }
    // An empty result means that the folder is not known; importGeoPdfFile and removeGeoPdf treat
    // it as a failure.
    return QString();
}

void FlightMapSettings::_checkCustomTilePath()
{
    qCWarning(TerrainSettingsLog) << "_checkCustomTilePath: tile path:" << offlineTilePath()->rawValue().toString();
    if (_offlineTileSet) {
        _offlineTileSet->update(offlineTilePath()->rawValue().toString(), 0, false);
    }
}

void FlightMapSettings::_checkGeoPdfTilePath()
{
    if (_geoPdfTileSet) {
        _geoPdfTileSet->update(_geoPdfTilesFolder(), 0, false);
    }
    qCDebug(TerrainSettingsLog) << "_checkGeoPdfTilePath: tiles valid?" << (_geoPdfTileSet && _geoPdfTileSet->valid() ? "true" : "false");
}

void FlightMapSettings::_updateIsSatellite()
{
    const QString type = mapType()->rawValue().toString();
    // The type is judged by its name, whatever the case: "Hybrid" and "Satellite Map" count,
    // "Street" does not.
    const bool isSatellite = type.contains(QLatin1String("satellite"), Qt::CaseInsensitive)
                             || type.contains(QLatin1String("hybrid"), Qt::CaseInsensitive);
    if (isSatellite != _isSatellite) {
        _isSatellite = isSatellite;
        emit isSatelliteChanged();
    }
}

void FlightMapSettings::_updateMaxZoomLevel()
{
    const QVariant value = maxZoomLevel()->rawValue();
    bool ok = false;
    const double zoom = value.toDouble(&ok);
    if (ok && std::isfinite(zoom)) {
        _maxZoom = static_cast<int>(std::lround(zoom));
        qCDebug(FlightMapSettingsLog) << "Set max zoom level:" << _maxZoom;
    } else {
        qCWarning(FlightMapSettingsLog) << "Invalid max zoom";
    }
    // Writes the level in use back to the fact: 17.6 becomes 18, and an invalid entry is replaced
    // by the last good level. This happens while the fact's own change is being handled, so it
    // relies on an unchanged value not being signalled again.
    maxZoomLevel()->setRawValue(_maxZoom);
}

void FlightMapSettings::_updateMinZoomLevel()
{
    const QVariant value = minZoomLevel()->rawValue();
    bool ok = false;
    const double zoom = value.toDouble(&ok);
    if (ok && std::isfinite(zoom)) {
        _minZoom = static_cast<int>(std::lround(zoom));
        qCDebug(FlightMapSettingsLog) << "Set min zoom level:" << _minZoom;
    } else {
        qCWarning(FlightMapSettingsLog) << "Invalid min zoom";
    }
    // Works as for the maximum: the fact ends up with the rounded level or, after an invalid
    // entry, the previous one.
    minZoomLevel()->setRawValue(_minZoom);
}

void FlightMapSettings::_updateCustomTileOpacity()
{
    // An empty value, as when a field has been cleared, is not announced.
    if (!customTileOpacity()->rawValue().toString().isEmpty()) {
        emit customTileOpacityChanged();
    }
}

void FlightMapSettings::_updateGeoPdfVisible()
{
    // Signals only on a real change. The flag starts as true, so a first scan without valid tiles
    // turns it off.
    if (_geoPdfTileSet && _geoPdfTileSet->valid() != _geoPdfVisible) {
        _geoPdfVisible = _geoPdfTileSet->valid();
        emit geoPdfVisibleChanged();
    }
}

QString FlightMapSettings::getFilePath(const QUrl& fileUrl)
{
    QString text = fileUrl.toDisplayString();
    if (text.startsWith(QLatin1String("file://"))) {
        text.remove(QStringLiteral("file://"));
    }
    return text;
}

qint64 FlightMapSettings::getFileSize(const QString& filePath)
{
    if (filePath.isEmpty()) {
        qWarning() << "Empty filePath... exiting.";
        return 0;
    }
    const QFileInfo info(filePath);
    // Missing files and directories give 0, just like an empty file, so importGeoPdfFile needs
    // only one test to refuse them all.
    if (!info.exists() || !info.isFile()) {
        qCWarning(FlightMapSettingsLog) << "File does not exist:" << filePath;
        return 0;
    }
    return info.size();
}

void FlightMapSettings::importGeoPdfFile(const QString& filePath)
{
    if (getFileSize(filePath) < 1) {
        qCDebug(FlightMapSettingsLog) << "Stopping import on invalid file";
        return;
    }
    const QString folder = _geoPdfTilesFolder();
    QDir dir(folder);
    // The empty name is tested separately because QDir takes it as the current directory, which
    // exists.
    if (folder.isEmpty() || !dir.exists()) {
        qCDebug(FlightMapSettingsLog) << "Attempting to create GeoPdfTiles directory...";
        // mkdir creates only the last level, so the parent folder must already be there.
        if (folder.isEmpty() || !QDir().mkdir(folder)) {
            qWarning() << "Failed to create GeoPdfTiles directory... Exiting.";
            return;
        }
    }
    // A running import is not replaced: its thread would be destroyed while it runs.
    if (_importer && _importGeoPdfStatus > 0 && _importGeoPdfStatus < 100) {
        qCWarning(FlightMapSettingsLog) << "GeoPDF import already running";
        return;
    }
    if (_importer) {
        _importer->deleteLater();
        _importer = nullptr;
    }
    // Shown from the start of the import; the scan after it sets the flag by what was really
    // found.
    _geoPdfVisible = true;
    emit geoPdfVisibleChanged();

    // The import may outlive this object, so the callback holds a guarded pointer instead of a
    // plain this.
    QPointer<FlightMapSettings> self(this);
    auto progress = [self](double status) {
        if (self) {
            // Queued, so the status is set from this object's event loop whichever thread reports
            // it. The pointer is tested again because the object may be gone by then.
            QMetaObject::invokeMethod(self.data(), [self, status]() {
                if (self) {
                    self->setImportGeoPdfStatus(status);
                }
            }, Qt::QueuedConnection);
        }
    };
    qCDebug(FlightMapSettingsLog) << "Starting GeoPDF import for" << filePath;
    _importer = FactEnvironment::instance()->startGeoPdfImport(filePath, folder, _minZoom, _maxZoom, progress);
}

void FlightMapSettings::setImportGeoPdfStatus(double status)
{
    // Repeated values are ignored, so a second report of 100 in a row does not finish the import
    // twice.
    if (status == _importGeoPdfStatus) {
        return;
    }
    _importGeoPdfStatus = status;
    emit importGeoPdfStatusChanged();
    if (status == 100.0) {
        emit geoPdfImportFinished();
    }
}

void FlightMapSettings::removeGeoPdf()
{
    qCDebug(FlightMapSettingsLog) << "removeGeoPdf";
    const QString folder = _geoPdfTilesFolder();
    // The empty name is ruled out first, so clearDir is not called without a known folder.
    const bool ok = !folder.isEmpty() && FileUtils::clearDir(folder);
    if (!ok) {
        qCWarning(FlightMapSettingsLog) << "removeGeoPdf" << "Failed removing files and subfolders from" << folder << "expect issues.";
    }
    // The tiles are hidden even if clearing failed; the scan below may show them again if valid
    // ones remain.
    _geoPdfVisible = false;
    emit geoPdfVisibleChanged();
    // A scan of the folder still under way from before the clear would bring the removed
    // tiles back: the folder is scanned again, which supersedes it.
    _checkGeoPdfTilePath();
}
