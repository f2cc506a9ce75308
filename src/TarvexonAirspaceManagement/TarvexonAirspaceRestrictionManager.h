#pragma once

#include <QGeoPolygon>
#include <QGeoRectangle>
#include <QJsonArray>
#include <QMap>
#include "Utility/OrvNetworkAccess.h"
#include <QSet>

#include "AirspaceRestrictionProvider.h"

class QNetworkReply;

// The simplified display outlines of one thinning run, by the key the run was given.
using PolyMap = QMap<QString, QGeoPolygon>;
Q_DECLARE_METATYPE(PolyMap)

// The build's restriction provider. For a region of interest it asks the outside
// restriction service for the zones as a GeoJSON feature collection, turns every
// new feature into restriction records, keeps the last good answer in a cache file
// for when the service fails, and thins the display copies of large polygons to the
// map's zoom on a worker thread.
class TarvexonAirspaceRestrictionManager : public AirspaceRestrictionProvider
{
    Q_OBJECT

public:
    explicit TarvexonAirspaceRestrictionManager(QObject* parent = nullptr);
    ~TarvexonAirspaceRestrictionManager() override;

    // Registers the value types that cross from the thinning thread; once at start.
    static void registerQml();

    void setROI(const OrvGeoBoundingCube& roi, bool reset) override;
    void refreshLoD(double zoom, const QGeoRectangle& viewport, bool reset) override;
    bool removeItem(QString id) override;
    void clearItems() override;
    QmlObjectListModel* polygons() override { return &_polygons; }
    QmlObjectListModel* dynamicPolygons() override { return &_dynamicPolygons; }
    QmlObjectListModel* circles() override { return &_circles; }

    // Transfer time-out of a request; settable so that a test need not wait for it.
    void setRequestTimeout(int msecs) { _requestTimeoutMsecs = msecs; }
    bool requestBusy() const { return _requestBusy != 0; }
    bool updateBusy() const { return _updateBusy != 0; }
    double lastMPerMM() const { return _lastMPerMM; }
    QString cacheFilePath() const;

    static constexpr double kMaxAreaKm2 = 99000.0;
    static constexpr int kLargePolygon = 500;

signals:
    void error(QString what, QString airmapdMessage, QString airmapdDetails);
    // A reply (or the cache that stood in for it) was handled, or dropped.
    void replyHandled();
    // A thinning run ended and its thread is gone.
    void lodFinished();

private slots:
    void _onRestrictionsUpdatePollFinished();

private:
    struct SkipCounts {
        int groundHazards = 0;
        int upperAirspaces = 0;
        int complexPolygons = 0;
    };

    void _requestRestrictions(const OrvGeoBoundingCube& roi);
    void _saveToCache(const QByteArray& bytes, const OrvGeoBoundingCube& region);
    QByteArray _loadFromCache();
    // The region the cache file holds; invalid when it was not recorded.
    OrvGeoBoundingCube _cachedRegion() const;
    void _addFeature(const QJsonObject& feature, const QString& id, SkipCounts& counts);
    void _addPolygonToList(const QJsonArray& rings, QString id, QColor color, QColor lineColor, float lineWidth,
                           QString shapeInfo, QString airspaceName, QString airspaceType, QString airspaceDetails,
                           int restrictionLevel);
    void _applySimplified(const PolyMap& map);
    void _lodRunFinished(double spacing);
    void _requestPending();

    OrvGeoBoundingCube _pendingROI;
    OrvGeoBoundingCube _inFlightROI;
    int _requestBusy = 0;
    int _updateBusy = 0;
    QmlObjectListModel _polygons;
    QmlObjectListModel _dynamicPolygons;
    QmlObjectListModel _circles;
    QSet<QString> _airspaceIds;
    OrvNetworkAccess _networkManager;
    double _lastMPerMM = 1.0;
    QGeoRectangle _lastViewport;
    int _requestTimeoutMsecs = 10000;
    QObject* _lodWorker = nullptr;
};
