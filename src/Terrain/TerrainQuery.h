#pragma once

#include "OrvLoggingCategory.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtPositioning/QGeoCoordinate>

ORV_DECLARE_LOGGING_CATEGORY(TerrainQueryLog)
ORV_DECLARE_LOGGING_CATEGORY(TerrainQueryVerboseLog)

namespace Terrain {
/// Which zoom of the elevation source a lookup uses.
enum Resolution { DefaultZoom = 0, MaxZoom = 1 };
}

/// One query towards the terrain tile manager, which answers through the signal operations.
class TerrainQueryInterface : public QObject
{
    Q_OBJECT

public:
    explicit TerrainQueryInterface(QObject* parent = nullptr);

    virtual void requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates, Terrain::Resolution resolution);
    virtual void requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord, Terrain::Resolution resolution);
    virtual void requestCarpetHeights(const QGeoCoordinate& swCoord, const QGeoCoordinate& neCoord, bool statsOnly);
    virtual void signalCoordinateHeights(bool success, QList<double> heights);
    virtual void signalPathHeights(bool success, double distanceBetween, const QList<double>& heights);
    virtual void signalCarpetHeights(bool success, double minHeight, double maxHeight, const QList<QList<double>>& carpet);

signals:
    void coordinateHeightsReceived(bool success, QList<double> heights);
    void pathHeightsReceived(bool success, double distanceBetween, const QList<double>& heights);
    void carpetHeightsReceived(bool success, double minHeight, double maxHeight, const QList<QList<double>>& carpet);
};

/// Terrain heights at a list of coordinates, answered through terrainDataReceived: at
/// once when the tiles are loaded, else once they have been fetched.
class TerrainAtCoordinateQuery : public QObject
{
    Q_OBJECT

public:
    explicit TerrainAtCoordinateQuery(bool deleteAfterResult);

    virtual void requestData(const QList<QGeoCoordinate>& coordinates, Terrain::Resolution resolution = Terrain::DefaultZoom);

    /// Synchronous lookups: true with the heights; false without error while a tile is
    /// being fetched (ask again later); false with error when none can be had.
    static bool getAltitudeForCoordinate(const QGeoCoordinate& coordinate, double& altitude, bool& error,
                                         Terrain::Resolution resolution = Terrain::DefaultZoom);
    static bool getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes, bool& error,
                                           Terrain::Resolution resolution = Terrain::DefaultZoom);

    void signalTerrainData(bool success, QList<double>& heights);

signals:
    void terrainDataReceived(bool success, QList<double> heights);

private:
    TerrainQueryInterface _queryInterface;
    bool _deleteAfterResult;
};

/// Terrain heights along a straight line, sampled about one elevation pixel apart.
class TerrainPathQuery : public QObject
{
    Q_OBJECT

public:
    explicit TerrainPathQuery(bool deleteAfterResult);

    void requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                     Terrain::Resolution resolution = Terrain::DefaultZoom);

    static bool getAltitudesForPath(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord, QList<double>& altitudes,
                                    double& distanceBetween, bool& error, Terrain::Resolution resolution = Terrain::DefaultZoom);

signals:
    /// For direct connections only: the distance passes by reference.
    void terrainDataReceived(bool success, double& distanceBetween, QList<double> altitudes);

private slots:
    void _pathHeights(bool success, double distanceBetween, const QList<double>& heights);

private:
    bool _deleteAfterResult;
    TerrainQueryInterface _queryInterface;
};

/// Terrain heights along a polyline, one segment after the other.
class TerrainPolyPathQuery : public QObject
{
    Q_OBJECT

public:
    struct PathHeightInfo_t
    {
        double distanceBetween = 0;
        QList<double> heights;
    };

    explicit TerrainPolyPathQuery(bool deleteAfterResult);

    void requestData(const QList<QGeoCoordinate>& coordinates);
    void requestData(const QList<QVariant>& coordinates);

signals:
    void terrainDataReceived(bool success, const QList<TerrainPolyPathQuery::PathHeightInfo_t>& rgPathHeightInfo);

private slots:
    void _terrainDataReceived(bool success, double distanceBetween, const QList<double>& heights);

private:
    void _fail();

    bool _deleteAfterResult;
    int _curIndex = 0;
    QList<QGeoCoordinate> _rgCoordinates;
    QList<PathHeightInfo_t> _rgPathHeightInfo;
    TerrainPathQuery _pathQuery;
};

Q_DECLARE_METATYPE(TerrainPolyPathQuery::PathHeightInfo_t)
Q_DECLARE_METATYPE(QList<TerrainPolyPathQuery::PathHeightInfo_t>)
