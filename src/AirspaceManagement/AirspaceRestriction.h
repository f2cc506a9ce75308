#pragma once

#include <QColor>
#include <QGeoCircle>
#include <QGeoPolygon>
#include <QObject>

#include <memory>

class PlanarRingIndex;

// One restriction zone as the map, the breach check and the information popup see
// it. Every record made from one service feature shares its advisoryID.
class AirspaceRestriction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString advisoryID      READ advisoryID      CONSTANT)
    Q_PROPERTY(QColor  color           READ color           CONSTANT)
    Q_PROPERTY(QColor  lineColor       READ lineColor       CONSTANT)
    Q_PROPERTY(float   lineWidth       READ lineWidth       CONSTANT)
    Q_PROPERTY(QString shapeInfo       READ shapeInfo       CONSTANT)
    Q_PROPERTY(QString airspaceName    READ airspaceName    CONSTANT)
    Q_PROPERTY(QString airspaceType    READ airspaceType    CONSTANT)
    Q_PROPERTY(QString airspaceDetails READ airspaceDetails CONSTANT)
    Q_PROPERTY(int     restrictionLevel READ restrictionLevel CONSTANT)

public:
    AirspaceRestriction(QString advisoryID, const QColor& color, const QColor& lineColor, float lineWidth,
                        QString shapeInfo, QString airspaceName, QString airspaceType, QString airspaceDetails,
                        int restrictionLevel, QObject* parent = nullptr);

    QString advisoryID() const { return _advisoryID; }
    QColor color() const { return _color; }
    QColor lineColor() const { return _lineColor; }
    float lineWidth() const { return _lineWidth; }
    QString shapeInfo() const { return _shapeInfo; }
    QString airspaceName() const { return _airspaceName; }
    QString airspaceType() const { return _airspaceType; }
    QString airspaceDetails() const { return _airspaceDetails; }
    int restrictionLevel() const { return _restrictionLevel; }

signals:
    void shapeChanged();

protected:
    QString _advisoryID;
    QColor _color;
    QColor _lineColor;
    float _lineWidth;
    QString _shapeInfo;
    QString _airspaceName;
    QString _airspaceType;
    QString _airspaceDetails;
    int _restrictionLevel;
};

class AirspacePolygonRestriction : public AirspaceRestriction
{
    Q_OBJECT
    Q_PROPERTY(QGeoPolygon polygon READ polygon WRITE setPolygon NOTIFY shapeChanged)

public:
    AirspacePolygonRestriction(const QGeoPolygon& polygon, QString advisoryID, const QColor& color,
                               const QColor& lineColor, float lineWidth, QString shapeInfo, QString airspaceName,
                               QString airspaceType, QString airspaceDetails, int restrictionLevel,
                               QObject* parent = nullptr);
    ~AirspacePolygonRestriction() override;

    QGeoPolygon polygon() const { return _polygon; }
    // Replaces the outline (also by an equal one) and tells of it.
    void setPolygon(const QGeoPolygon& polygon);

    // Whether the coordinate lies inside the outline and in none of its holes. The
    // outline's index is built on the first question after a change.
    bool contains(const QGeoCoordinate& coordinate) const;

    // The outline's box in plain degrees, which holds every coordinate contains() takes
    // in; false when there is no such box (no outline, or across the date line).
    bool planarBox(double* south, double* north, double* west, double* east) const;

    // Tells this record apart from every other one made in this run of the program.
    quint64 serial() const { return _serial; }

private:
    void _buildIndex() const;

    QGeoPolygon _polygon;
    quint64 _serial;
    mutable bool _indexBuilt = false;
    mutable double _south = 0.0;
    mutable double _north = 0.0;
    mutable double _west = 0.0;
    mutable double _east = 0.0;
    mutable std::unique_ptr<PlanarRingIndex> _outer;
    mutable std::vector<PlanarRingIndex> _holes;
};

class AirspaceCircularRestriction : public AirspaceRestriction
{
    Q_OBJECT
    Q_PROPERTY(QGeoCircle circle READ circle WRITE setCircle NOTIFY shapeChanged)

public:
    AirspaceCircularRestriction(const QGeoCircle& circle, QString advisoryID, const QColor& color,
                                const QColor& lineColor, float lineWidth, QString shapeInfo, QString airspaceName,
                                QString airspaceType, QString airspaceDetails, int restrictionLevel,
                                QObject* parent = nullptr);

    QGeoCircle circle() const { return _circle; }
    void setCircle(const QGeoCircle& circle);
    bool contains(const QGeoCoordinate& coordinate) const { return _circle.contains(coordinate); }

private:
    QGeoCircle _circle;
};
