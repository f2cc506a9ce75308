#pragma once

#include <QGeoRectangle>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "GeoAwareness.h"
#include "GeoJsonDocument.h"
#include "GeoJsonFeature.h"
#include "Utility/OffThreadRead.h"

class MultiVehicleManager;
class QThread;
class Vehicle;

// The station's keeper of restriction zones read from GeoJSON files. It loads the file
// last imported (kept as "preload.geojson" in the markers folder), imports the file the
// operator picks, keeps the zone shapes on the map matched to the viewport and zoom,
// and while the active vehicle flies tells the operator about every zone it enters and
// every zone on its path for the next ten seconds.
class GeoJsonManager : public QObject, public GeoAwarenessSource
{
    Q_OBJECT
    Q_PROPERTY(GeoJsonDocument* document READ document CONSTANT)
    Q_PROPERTY(bool loadingFile READ loadingFile NOTIFY loadingFileChanged)

public:
    // The most a zone file holds that is read: a country's restriction zones come to some
    // thousand zones of some ten thousand vertices, in a few megabytes.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    static constexpr int kMaxZones = 10000;
    static constexpr int kMaxVertices = 250000;

    // markersFolder: where the imported file is kept; empty: the application's markers folder.
    explicit GeoJsonManager(MultiVehicleManager* multiVehicleManager, const QString& markersFolder = QString(),
                            QObject* parent = nullptr);
    ~GeoJsonManager() override;

    GeoJsonDocument* document() { return &_document; }
    QString internalDocumentPath() const { return _internalDocumentPath; }
    QTimer& breachCheckTimer() { return _breachCheckTimer; }
    const QSet<BreachInfo>& breachesNow() const { return _breachesNow; }
    const QSet<BreachInfo>& breachesFuture() const { return _breachesFuture; }

    Q_INVOKABLE bool import(const QUrl& filePath);
    // import with the file read and parsed on a worker thread: the zones in force stay
    // until the file's zones are ready and are then replaced here, as import replaces
    // them. loadingFile is true meanwhile; fileOpened tells the outcome. An open made
    // while an earlier one is still being read supersedes it, and so do a load and an
    // unload made meanwhile.
    Q_INVOKABLE void openFile(const QUrl& filePath);
    bool loadingFile() const { return _loadingFile; }
    Q_INVOKABLE void unload();
    Q_INVOKABLE void viewportMoved(const QGeoRectangle& viewport, int zoomLevel);
    Q_INVOKABLE bool hasZones() const override;
    Q_INVOKABLE bool inBreachZone();

public slots:
    bool loadFromFile(const QString& filePath);
    void checkForBreaches();
    void activeVehicleChanged(Vehicle* activeVehicle);

signals:
    // The loaded zones changed (a load or an unload).
    void zonesChanged();
    void loadingFileChanged();
    void fileOpened(bool success);

private:
    // A zone file read whole: the zones, or the text that tells the operator why not.
    struct FileRead {
        QString                                     path;
        QByteArray                                  bytes;
        QString                                     message;
        std::shared_ptr<GeoJsonDocument::Content>   content;
    };
    static FileRead _readFile(const QString& filePath, QThread* target);
    bool _applyFileRead(const FileRead& read, bool keepCopy);
    bool _loadFromFile(const QString& filePath, bool keepCopy);
    void _openFile(const QString& filePath, bool keepCopy);
    void _keepCopy(const QString& path, const QByteArray& contents);
    // Every read under way is dropped when it arrives.
    void _supersedeReads();
    void _checkForGpsImpaired();
    void _checkBreachZoneOnValidVehicle();
    void _clearBreachDataOnLandedVahicle();
    void _zonesChanged();

    GeoJsonDocument         _document;
    QString                 _internalDocumentPath;
    QTimer                  _breachCheckTimer;
    MultiVehicleManager*    _multiVehicleManager = nullptr;
    QPointer<Vehicle>       _activeVehicle;
    bool                    _vehicleFlying = false;
    QSet<BreachInfo>        _breachesNow;
    QSet<BreachInfo>        _breachesFuture;
    QGeoRectangle           _viewport;
    PolygonResolution       _polygonResolution = PolygonResolution::High;
    ReadTicket              _fileReads;
    bool                    _loadingFile = false;
};
