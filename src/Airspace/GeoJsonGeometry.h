#pragma once

#include <QGeoCircle>
#include <QGeoCoordinate>
#include <QGeoPath>
#include <QGeoPolygon>
#include <QGeoRectangle>
#include <QJsonObject>
#include <QList>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <optional>
#include <vector>

// Shapes of restriction zones read from GeoJSON. Every geometry keeps its outline as
// Qt Positioning shapes, answers containment with its full-detail shape and keeps the
// shape ready for the map at three levels of detail.

enum class GeoJsonType { Point = 0, LineString = 1, Circle = 2, Ring = 3, Polygon = 4 };

// Detail of polygon outlines; anything but Low and Medium counts as High.
enum class PolygonResolution { Low = 0, Medium = 1, High = 2 };

// Root of every GeoJSON reader: parse reports failure by returning false.
class GeoJsonParsable
{
public:
    virtual ~GeoJsonParsable() = default;
    virtual bool parse(const QJsonObject& object) = 0;
};

class GeoJsonGeometry : public GeoJsonParsable
{
public:
    ~GeoJsonGeometry() override = default;
    bool parse(const QJsonObject& geometryObject) override = 0;
    virtual QList<QVariant> toVariantList() const = 0;
    virtual bool isValid() const = 0;
    virtual bool contains(const QGeoCoordinate& coordinate) const = 0;
    virtual GeoJsonType type() const = 0;
    virtual int count() const = 0;
    virtual const QList<QVariant>& getPolygonVariantList(PolygonResolution resolution) const = 0;
    virtual QGeoRectangle getBoundingBox() const { return _boundingBox; }

protected:
    QGeoRectangle _boundingBox;
};

class GeoJsonPoint : public GeoJsonGeometry
{
public:
    bool parse(const QJsonObject& geometryObject) override;
    QList<QVariant> toVariantList() const override { return _shape; }
    bool isValid() const override { return _coordinate.isValid(); }
    bool contains(const QGeoCoordinate&) const override { return false; }
    GeoJsonType type() const override { return GeoJsonType::Point; }
    int count() const override { return 1; }
    const QList<QVariant>& getPolygonVariantList(PolygonResolution) const override { return _shape; }

    // A position [longitude, latitude, ...] of two JSON numbers; extra elements are dropped.
    static std::optional<QGeoCoordinate> toGeoCoordinate(const QJsonValue& value);
    QGeoCoordinate getCoordinate() const { return _coordinate; }
    bool operator==(const GeoJsonPoint& other) const { return _coordinate == other._coordinate; }

private:
    QGeoCoordinate  _coordinate;
    QList<QVariant> _shape;
};

class GeoJsonLineString : public GeoJsonGeometry
{
public:
    bool parse(const QJsonObject& geometryObject) override;
    QList<QVariant> toVariantList() const override { return _shape; }
    bool isValid() const override { return _path.isValid() && _path.size() > 1; }
    bool contains(const QGeoCoordinate& coordinate) const override { return _path.contains(coordinate); }
    GeoJsonType type() const override { return GeoJsonType::LineString; }
    int count() const override { return 1; }
    const QList<QVariant>& getPolygonVariantList(PolygonResolution) const override { return _shape; }

private:
    QGeoPath        _path;
    QList<QVariant> _shape;
};

class GeoJsonCircle : public GeoJsonGeometry
{
public:
    bool parse(const QJsonObject& geometryObject) override;
    QList<QVariant> toVariantList() const override { return _shape; }
    bool isValid() const override { return _circle.isValid(); }
    bool contains(const QGeoCoordinate& coordinate) const override;
    GeoJsonType type() const override { return GeoJsonType::Circle; }
    int count() const override { return 1; }
    const QList<QVariant>& getPolygonVariantList(PolygonResolution) const override { return _shape; }

private:
    QGeoCircle      _circle;
    QList<QVariant> _shape;
};

class GeoJsonRing : public GeoJsonGeometry
{
public:
    bool parse(const QJsonObject& geometryObject) override;
    QList<QVariant> toVariantList() const override { return _shapeHigh; }
    bool isValid() const override;
    // Whether the coordinate is one of the ring's vertices (rings are only asked
    // through their polygon, which tests the enclosed area).
    bool contains(const QGeoCoordinate& coordinate) const override;
    GeoJsonType type() const override { return GeoJsonType::Ring; }
    int count() const override { return 1; }
    const QList<QVariant>& getPolygonVariantList(PolygonResolution resolution) const override;

    QGeoPolygon getRing(PolygonResolution resolution) const;
    QGeoPolygon simplify(double toleranceMetres) const;
    static QList<QGeoCoordinate> ramerDouglasPeucker(const QList<QGeoCoordinate>& points, double toleranceMetres);
    static double perpendicularDistance(const QGeoCoordinate& point, const QGeoCoordinate& lineStart,
                                        const QGeoCoordinate& lineEnd);

private:
    QGeoPolygon     _ringHigh;
    QGeoPolygon     _ringMedium;
    QGeoPolygon     _ringLow;
    QList<QVariant> _shapeHigh;
    QList<QVariant> _shapeMedium;
    QList<QVariant> _shapeLow;
};

// A ring's corners on the map's web Mercator plane (longitude continued across the date
// line, Mercator northing) with its edges sorted into bands of northing, so that a point
// is tested only against the edges of its own band. The answer is the even-odd rule on
// that plane: an edge is the straight line the map draws between two corners, the same
// for zones on either side of the date line and across it, and beyond the latitudes the
// map shows (85.05 degrees), where the plane goes on to the poles.
class PlanarRingIndex
{
public:
    void build(const QList<QGeoCoordinate>& ring);
    bool contains(double longitude, double latitude) const;
    bool empty() const { return _x.empty(); }

private:
    std::vector<double>   _x;               // longitude, continued across the date line
    std::vector<double>   _y;               // Mercator northing
    double                _minX = 0.0;
    double                _maxX = 0.0;
    double                _minY = 0.0;
    double                _bandHeight = 1.0;
    int                   _bands = 0;
    std::vector<uint32_t> _bandStart;       // _bands + 1 offsets into _edges
    std::vector<uint32_t> _edges;           // edge i runs from corner i to corner i + 1
};

class GeoJsonPolygon : public GeoJsonGeometry
{
public:
    bool parse(const QJsonObject& geometryObject) override;
    QList<QVariant> toVariantList() const override { return _shapeHigh; }
    bool isValid() const override { return _polygonHigh.isValid(); }
    bool contains(const QGeoCoordinate& coordinate) const override;
    GeoJsonType type() const override { return GeoJsonType::Polygon; }
    int count() const override { return 1; }
    const QList<QVariant>& getPolygonVariantList(PolygonResolution resolution) const override;

    QGeoPolygon getPolygon(PolygonResolution resolution) const;

private:
    void _reset();
    void _buildIndex();

    // The full-detail outline for the containment test: its box and its rings.
    double          _south = 0.0;
    double          _north = -1.0;
    double          _west = 0.0;
    double          _east = 0.0;
    bool            _acrossDateLine = false;
    PlanarRingIndex _outer;
    std::vector<PlanarRingIndex> _holes;
    QGeoPolygon     _polygonHigh;
    QGeoPolygon     _polygonMedium;
    QGeoPolygon     _polygonLow;
    QList<QVariant> _shapeHigh;
    QList<QVariant> _shapeMedium;
    QList<QVariant> _shapeLow;
};

class GeoJsonMultiPolygon : public GeoJsonGeometry
{
public:
    bool parse(const QJsonObject& geometryObject) override;
    QList<QVariant> toVariantList() const override;
    bool isValid() const override { return !_polygons.isEmpty(); }
    bool contains(const QGeoCoordinate& coordinate) const override;
    GeoJsonType type() const override { return GeoJsonType::Polygon; }
    int count() const override { return _polygons.count(); }
    const QList<QVariant>& getPolygonVariantList(PolygonResolution resolution) const override;

private:
    QVector<GeoJsonPolygon> _polygons;
    QList<QVariant>         _shapeHigh;
    QList<QVariant>         _shapeMedium;
    QList<QVariant>         _shapeLow;
};
