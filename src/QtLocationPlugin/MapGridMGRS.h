/*
 * Declares the worker that turns the visible map area into MGRS grid lines and labels. A view
 * change enters through the geometryChanged slot and the drawing data leaves through the
 * updateValues signal. In between, the squares are kept by name in a map of shared pointers, while
 * lines gather in separate lists for the grid levels. The const members hold the zoom thresholds
 * and the limits for this work.
 */
#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtPositioning/QGeoCoordinate>
#include <QtPositioning/QGeoPath>
#include <QtPositioning/QGeoRectangle>

struct MGRSLabel
{
    QString text;
    QGeoCoordinate coordinate;
    QString foregroundColor;
    QString backgroundColor;
};

/// One 100 km MGRS square with its corners fixed to the grid-zone boundaries.
class MGRSZone
{
public:
    explicit MGRSZone(const QString& name);

    QGeoRectangle rect() const;

    bool visited = false;
    bool valid = true;
    bool westTruncated = false;
    bool eastTruncated = false;
    QString name;
    // A default-constructed QGeoCoordinate is invalid, so the corners, the center and the probes
    // are unusable until they have been assigned.
    QGeoCoordinate southWest;
    QGeoCoordinate northWest;
    QGeoCoordinate southEast;
    QGeoCoordinate northEast;
    QGeoCoordinate center;
    QGeoCoordinate northProbe;
    QGeoCoordinate eastProbe;
    QGeoCoordinate southProbe;
    QGeoCoordinate westProbe;

private:
    bool _convert(const QString& suffix, QGeoCoordinate& coordinate);
    void _fixEdge(const QString& squareLetters, int startEasting, int direction, const QString& pointFormat,
                  QGeoCoordinate& corner);
};

/// Computes the MGRS grid (zone boundaries, 100 km squares, a finer grid inside
/// them) for the visible map area; runs on a thread of its own.
class MapGridMGRS : public QObject
{
    Q_OBJECT

public:
    MapGridMGRS();

    static bool _lineIntersectsLine(const QGeoCoordinate& a, const QGeoCoordinate& b, const QGeoCoordinate& c,
                                    const QGeoCoordinate& d);
    static bool _lineIntersectsRect(const QGeoCoordinate& a, const QGeoCoordinate& b, const QGeoRectangle& r);
    static bool _rectOverlapsRect(const QGeoRectangle& r1, const QGeoRectangle& r2);

    // Returns a reference to the member, not a copy: a later change of _rect shows through it, so
    // a caller that needs a stable value must copy it.
    const QGeoRectangle& expandedRect() const { return _rect; }

public slots:
    void geometryChanged(double zoomLevel, const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight, bool forceRedraw);

signals:
    // One QVariant carries the whole result, a type that Qt can pass through a queued connection
    // between threads without further registration.
    void updateValues(const QVariant& values);

private:
    void _clear();
    void _addLevel1Lines();
    void _addLevel1Labels();
    void _addLines(QJsonArray& lines, const QList<QGeoPath>& paths, const QString& color1, int width1, const QString& color2,
                   int width2);
    void _findZoneBoundaries(const QGeoCoordinate& point);
    void _createLevel3Paths(const QSharedPointer<MGRSZone>& zone);
    void _addLabels(QJsonArray& labels);

    const double _level1LabelZoom = 4.0;
    const double _level2Zoom = 7.0;
    const int _gridIntervals = 10;
    const int _zoneCacheLimit = 2000;

    QGeoRectangle _rect;
    double _zoomLevel = 0;
    double _minLineSpacing = 0;
    // A shared pointer taken from the map keeps its square alive even if the entry is removed
    // meanwhile.
    QMap<QString, QSharedPointer<MGRSZone>> _zoneMap;
    QStringList _zoneNames;
    QList<QGeoPath> _worldLevel1Lines;
    QList<MGRSLabel> _worldLevel1Labels;
    QList<QGeoPath> _level1Lines;
    QList<QGeoPath> _level2Paths;
    QList<QGeoPath> _level3Paths;
    QList<MGRSLabel> _labels;
};
