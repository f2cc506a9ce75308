#pragma once

#include "OrvLoggingCategory.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QTimer>

#include "TerrainQueryScheduler.h"

ORV_DECLARE_LOGGING_CATEGORY(FlightPathSegmentLog)

// One straight leg of a planned flight between two coordinates with their AMSL
// altitudes. It samples the terrain under the leg from the terrain tile cache, coarse
// first and finer pass by pass down to the terrain data's pixel size, and raises
// terrainCollision when the straight line between the end altitudes touches or passes
// below a sampled height.
class FlightPathSegment : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate1   MEMBER _coordinate1   NOTIFY coordinate1Changed)
    Q_PROPERTY(QGeoCoordinate coordinate2   MEMBER _coordinate2   NOTIFY coordinate2Changed)
    Q_PROPERTY(double         coord1AMSLAlt MEMBER _coord1AMSLAlt NOTIFY coord1AMSLAltChanged)
    Q_PROPERTY(double         coord2AMSLAlt MEMBER _coord2AMSLAlt NOTIFY coord2AMSLAltChanged)
    Q_PROPERTY(bool           specialVisual READ specialVisual WRITE setSpecialVisual NOTIFY specialVisualChanged)
    Q_PROPERTY(bool           terrainCollision READ terrainCollision NOTIFY terrainCollisionChanged)
    Q_PROPERTY(double         totalDistance MEMBER _totalDistance NOTIFY totalDistanceChanged)
    Q_PROPERTY(bool           terrainUnavailable READ terrainUnavailable NOTIFY terrainUnavailableChanged)

public:
    FlightPathSegment(const QGeoCoordinate& coordinate1, double coord1AMSLAlt, const QGeoCoordinate& coordinate2,
                      double coord2AMSLAlt, bool flyView, bool ignoreTerrainCollision, QObject* parent);

    QGeoCoordinate coordinate1() const { return _coordinate1; }
    QGeoCoordinate coordinate2() const { return _coordinate2; }
    double coord1AMSLAlt() const { return _coord1AMSLAlt; }
    double coord2AMSLAlt() const { return _coord2AMSLAlt; }
    bool specialVisual() const { return _specialVisual; }
    bool terrainCollision() const { return _terrainCollision; }
    double totalDistance() const { return _totalDistance; }
    const QList<QGeoCoordinate>& amslTerrainHeights() const { return _amslTerrainHeights; }
    // The terrain under the leg could not be had: the terrain service answered with an
    // error, or its tiles did not come within the retries. Cleared when heights come or
    // the leg asks again.
    bool terrainUnavailable() const { return _terrainUnavailable; }

    void setCoordinate1(const QGeoCoordinate& coordinate);
    void setCoordinate2(const QGeoCoordinate& coordinate);
    void setCoord1AMSLAlt(double alt);
    void setCoord2AMSLAlt(double alt);
    void setSpecialVisual(bool specialVisual);
    // Moves the leg to other ends as though it had been made there: the heights and the
    // collision found under the old place go and the new place's heights are asked for.
    // Ends exactly as they are keep everything.
    void setEnds(const QGeoCoordinate& coordinate1, double coord1AMSLAlt, const QGeoCoordinate& coordinate2, double coord2AMSLAlt);
    bool collisionChecking() const { return _collisionChecking; }

    static constexpr int kRetryLimit = 25;
    static constexpr int kRequestDelayMsecs = 200;
    static constexpr double kMaxFetchDistance = 300000.0;

public slots:
    void checkTerrainCollisions();
    void refreshTerrainAltitudes();
    void onTerrainElevationsRequested();
    void terrainElevationsNextRefinement();
    void fetchTerrainElevations();

signals:
    void coordinate1Changed(QGeoCoordinate coordinate);
    void coordinate2Changed(QGeoCoordinate coordinate);
    void coord1AMSLAltChanged();
    void coord2AMSLAltChanged();
    void specialVisualChanged(bool specialVisual);
    void terrainCollisionChanged(bool terrainCollision);
    void totalDistanceChanged(double totalDistance);
    void amslTerrainHeightsChanged();
    void terrainUnavailableChanged(bool terrainUnavailable);

private:
    void _setTerrainCollision(bool terrainCollision);
    void _setTerrainUnavailable(bool terrainUnavailable);
    void _updateTotalDistance();
    void _updateFetchElevation();
    void _terrainHeightsChanged();

    QGeoCoordinate _coordinate1;
    QGeoCoordinate _coordinate2;
    double _coord1AMSLAlt;
    double _coord2AMSLAlt;
    bool _terrainCollision = false;
    bool _terrainUnavailable = false;
    bool _specialVisual = false;
    double _totalDistance = 0.0;
    QList<QGeoCoordinate> _amslTerrainHeights;
    QList<QGeoCoordinate> _pendingSamples;
    bool _flyView;
    bool _collisionChecking;
    bool _fetchEnabled = false;
    int _retryCount = 0;
    double _refinementStep = 9999999.0;
    int _passCount = 0;
    // The leg's place in the shared scheduler's queue: heights are asked for the delay
    // after the last change.
    TerrainQueryScheduler::Entry _requestEntry{ [this] { onTerrainElevationsRequested(); } };
    // A fetch that found tiles missing tries again the same delay later, through the
    // same queue.
    TerrainQueryScheduler::Entry _retryEntry{ [this] { fetchTerrainElevations(); } };
};
