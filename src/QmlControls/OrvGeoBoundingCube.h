#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QVariantList>

// A geographic box with an altitude range: a north-west top corner and a south-east
// bottom corner. Owners write the corners directly and announce changes themselves.
// A box whose south-east longitude is west of its north-west longitude crosses the
// ±180° meridian.
class OrvGeoBoundingCube : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate pointNW MEMBER pointNW CONSTANT)
    Q_PROPERTY(QGeoCoordinate pointSE MEMBER pointSE CONSTANT)

public:
    explicit OrvGeoBoundingCube(QObject* parent = nullptr);
    OrvGeoBoundingCube(const QGeoCoordinate& northWest, const QGeoCoordinate& southEast, QObject* parent = nullptr);
    OrvGeoBoundingCube(const OrvGeoBoundingCube& other, QObject* parent = nullptr);

    const OrvGeoBoundingCube& operator=(const OrvGeoBoundingCube& other);
    bool operator==(const OrvGeoBoundingCube& other) const;
    bool operator!=(const OrvGeoBoundingCube& other) const { return !(*this == other); }
    bool operator==(const QList<QGeoCoordinate>& coordinates) const;

    Q_INVOKABLE void reset();
    Q_INVOKABLE bool isValid() const;
    Q_INVOKABLE QGeoCoordinate center() const;
    // The box's outline, closed (five points, each at the bottom altitude). With clipTo
    // > 0 and the box larger than clipTo square kilometres, a square of that area
    // around the centre instead.
    Q_INVOKABLE QList<QGeoCoordinate> polygon2D(double clipTo = 0.0) const;
    Q_INVOKABLE double width() const;    // metres along the northern edge
    Q_INVOKABLE double height() const;   // metres along the western edge
    Q_INVOKABLE double area() const;     // square kilometres
    Q_INVOKABLE double radius() const;   // metres, half the diagonal

    bool crossesAntimeridian() const;

    QGeoCoordinate pointNW;
    QGeoCoordinate pointSE;

    static constexpr double MaxNorth = 90.0;
    static constexpr double MaxSouth = -90.0;
    static constexpr double MaxWest  = -180.0;
    static constexpr double MaxEast  = 180.0;
    static constexpr double MaxAlt   = 1000000.0;
    static constexpr double MinAlt   = -1000000.0;
};
