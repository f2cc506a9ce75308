#pragma once

#include <QGeoRectangle>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include "GeoAwareness.h"
#include "GeoJsonDocument.h"
#include "GeoJsonFeature.h"

class MultiVehicleManager;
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

private:
    bool _loadFromFile(const QString& filePath, QByteArray* contents);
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
};
