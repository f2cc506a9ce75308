#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include "OrvMapPolygon.h"
#include "OrvMapPolyline.h"

// The model behind the map's measuring tools. Area pins form one polygon whose edges
// are labelled with their lengths and whose area is shown; distance pins are taken in
// pairs, each pair a two-point ruler labelled with its length. Every pin has a letter
// id: A ... Z, AA ... ZZ, AAA ... Lengths and areas are in the user's units. The map
// draws everything from the properties; there is no drawing here.
class MapMeasurementTools : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OrvMapPolygon*   areaPolygon         READ areaPolygon        NOTIFY pinsChanged)
    Q_PROPERTY(OrvMapPolyline*  areaPolyline        READ areaPolyline       NOTIFY pinsChanged)
    Q_PROPERTY(QString          polygonArea         READ polygonArea        NOTIFY pinsChanged)
    Q_PROPERTY(QVariantList     distancePolylines   READ distancePolylines  NOTIFY pinsChanged)
    Q_PROPERTY(QVariantList     pins                READ pins               NOTIFY pinsChanged)
    Q_PROPERTY(QStringList      pinIds              READ pinIds             NOTIFY pinsChanged)
    Q_PROPERTY(QVariantList     labelCoordinates    READ labelCoordinates   NOTIFY pinsChanged)
    Q_PROPERTY(QStringList      labelValues         READ labelValues        NOTIFY pinsChanged)

public:
    explicit MapMeasurementTools(QObject* parent = nullptr);
    ~MapMeasurementTools() override;

    OrvMapPolygon*  areaPolygon()               { return &_areaPolygon; }
    // The polygon's first edge, drawn instead of it while it has fewer than 3 pins.
    OrvMapPolyline* areaPolyline();
    QString         polygonArea() const;
    QVariantList    distancePolylines() const   { return _distancePolylines; }
    QVariantList    pins() const;
    QStringList     pinIds() const;
    QVariantList    labelCoordinates() const    { return _labelCoordinates; }
    QStringList     labelValues() const         { return _labelValues; }

    Q_INVOKABLE void addAreaPin(const QGeoCoordinate& newPinCoordinate);
    Q_INVOKABLE void addDistancePin(const QGeoCoordinate& newPinCoordinate);
    Q_INVOKABLE void clearAll();

    // The letter id of the pin at a position of pins, counting from 0.
    static QString pinId(int position);

public slots:
    void recalculateLabels();

signals:
    void pinsChanged();

private:
    void addLabelBetweenPoints(const QGeoCoordinate& a, const QGeoCoordinate& b);

    OrvMapPolygon   _areaPolygon;
    OrvMapPolyline  _areaPolyline;
    QVariantList    _labelCoordinates;
    QStringList     _labelValues;
    QVariantList    _distancePolylines;
};
