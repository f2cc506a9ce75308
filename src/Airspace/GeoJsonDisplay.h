/*
 * Carries one drawable shape to QML as read-only properties. Everything but the shape is declared
 * CONSTANT, so those values have to be settled by the constructor. The shape alone may change
 * later: the zone document calls setResolution when the wanted level of detail changes, and
 * shapeChanged makes a binding read the shape again. The type tells the document which list the
 * object belongs in, and the bounding box whether it meets a viewport.
 */
#pragma once

#include <QColor>
#include <QGeoRectangle>
#include <QObject>
#include <QString>
#include <QVariant>

#include "GeoJsonGeometry.h"

// One map object of a restriction zone: one shape with its colours, the texts of the
// zone information popup and its outline at three levels of detail.
class GeoJsonDisplay : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant shape        READ shape        NOTIFY shapeChanged)
    Q_PROPERTY(QColor   color        READ color        CONSTANT)
    Q_PROPERTY(QColor   borderColor  READ borderColor  CONSTANT)
    Q_PROPERTY(QString  name         READ name         CONSTANT)
    Q_PROPERTY(QString  typeCode     READ typeCode     CONSTANT)
    Q_PROPERTY(QString  detailString READ detailString CONSTANT)

public:
    // The parent may be null, as GeoJsonFeature passes it; the document then has to delete the
    // object itself.
    GeoJsonDisplay(const QVariant& shapeHigh, const QVariant& shapeMedium, const QVariant& shapeLow, GeoJsonType type,
                   const QColor& color, const QColor& borderColor, const QString& name, const QString& typeCode,
                   const QString& levelText, const QString& details, const QString& authority,
                   const QString& lowerText, const QString& upperText, const QGeoRectangle& boundingBox,
                   QObject* parent);

    QVariant shape() const          { return _shape; }
    QColor   color() const          { return _color; }
    QColor   borderColor() const    { return _borderColor; }
    QString  name() const           { return _name; }
    QString  typeCode() const       { return _typeCode; }
    QString  detailString() const   { return _detailString; }
    QString  levelText() const      { return _levelText; }
    QString  lowerText() const      { return _lowerText; }
    QString  upperText() const      { return _upperText; }

    // Read and switched by the zone document.
    GeoJsonType type() const                { return _type; }
    // Displays made from one geometry share the box around the whole geometry, so a part can count
    // as meeting a viewport that it lies outside of.
    const QGeoRectangle& boundingBox() const { return _boundingBox; }
    PolygonResolution resolution() const    { return _resolution; }
    // Shows the outline of that detail (any value but Low and Medium is High).
    void setResolution(PolygonResolution resolution);
    const QVariant& shapeAt(PolygonResolution resolution) const;

signals:
    void shapeChanged();

private:
    QVariant            _shape;
    QVariant            _shapeHigh;
    QVariant            _shapeMedium;
    QVariant            _shapeLow;
    // updatePolygonResolution compares with this and skips a display that already has the wanted
    // detail.
    PolygonResolution   _resolution = PolygonResolution::High;
    GeoJsonType         _type;
    QColor              _color;
    QColor              _borderColor;
    QString             _name;
    QString             _typeCode;
    QString             _levelText;
    QString             _details;
    QString             _authority;
    QString             _detailString;
    QString             _lowerText;
    QString             _upperText;
    QGeoRectangle       _boundingBox;
};
