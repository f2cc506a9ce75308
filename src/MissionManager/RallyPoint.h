#pragma once

#include <QGeoCoordinate>
#include <QMap>
#include <QVariantList>

#include "DirtyState.h"
#include "Fact.h"

class FactMetaData;

// One rally point of a plan: a position with an altitude above home that the vehicle
// may fly to instead of its launch point. The position lives in three facts that the
// editor's text fields change; the coordinate is read from them.
class RallyPoint : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate     READ coordinate     WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(QVariantList   textFieldFacts READ textFieldFacts CONSTANT)

public:
    RallyPoint(const QGeoCoordinate& coordinate, QObject* parent = nullptr);
    RallyPoint(const RallyPoint& other, QObject* parent = nullptr);

    // Takes the other point's position and reports it; the dirty flag stays as it is.
    const RallyPoint& operator=(const RallyPoint& other);

    QGeoCoordinate coordinate() const;
    // A new position marks the point dirty; the same position changes nothing.
    void setCoordinate(const QGeoCoordinate& coordinate);

    // Longitude, latitude and altitude, in the order the editor shows them.
    QVariantList textFieldFacts() const { return _textFieldFacts; }

    // The altitude a new point is given when nothing else sets one.
    static double getDefaultFactAltitude();

    void setDirty(bool dirty) override;

signals:
    void coordinateChanged(QGeoCoordinate coordinate);
    // The point's own change signal of its dirty flag, emitted together with the base's.
    void dirtyChanged(bool dirty);

private slots:
    void _sendCoordinateChanged();

private:
    static constexpr const char* _longitudeFactName = "Longitude";
    static constexpr const char* _latitudeFactName = "Latitude";
    static constexpr const char* _altitudeFactName = "RelativeAltitude";

    void _factSetup();
    static void _loadMetaData();

    Fact _longitudeFact;
    Fact _latitudeFact;
    Fact _altitudeFact;
    QVariantList _textFieldFacts;

    // Read once from the resource and shared by every rally point.
    static QMap<QString, FactMetaData*> _metaDataMap;
};
