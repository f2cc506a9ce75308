#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QMap>
#include <QVariantList>

#include "DirtyState.h"
#include "Fact.h"
#include "QmlObjectListModel.h"

class FactMetaData;
class Vehicle;

// An editable geographic circle: a centre and a radius in metres, with an optional
// indicator of a rotation direction. It also holds a flat list of vertices, filled when
// shapes are imported, both as coordinates and as objects for QML.
class OrvMapCircle : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate center            READ center             WRITE setCenter             NOTIFY centerChanged)
    Q_PROPERTY(int            count             READ count              NOTIFY countChanged)
    Q_PROPERTY(Fact*          radius            READ radius             CONSTANT)
    Q_PROPERTY(QVariantList   coordinates       READ coordinates        CONSTANT)
    Q_PROPERTY(bool           interactive       READ interactive        WRITE setInteractive        NOTIFY interactiveChanged)
    Q_PROPERTY(bool           showRotation      READ showRotation       WRITE setShowRotation       NOTIFY showRotationChanged)
    Q_PROPERTY(bool           clockwiseRotation READ clockwiseRotation  WRITE setClockwiseRotation  NOTIFY clockwiseRotationChanged)
    Q_PROPERTY(QString        radiusUnits       READ radiusUnits        NOTIFY radiusUnitsChanged)
    Q_PROPERTY(QmlObjectListModel* circlesModel READ circlesModel       CONSTANT)

public:
    explicit OrvMapCircle(QObject* parent = nullptr);
    OrvMapCircle(const QGeoCoordinate& center, double radius, bool showRotation = false, bool clockwiseRotation = true, QObject* parent = nullptr);
    OrvMapCircle(const OrvMapCircle& other, QObject* parent = nullptr);
    const OrvMapCircle& operator=(const OrvMapCircle& other);

    QGeoCoordinate center() const       { return _center; }
    Fact*          radius()             { return &_radius; }
    double         radiusValue() const  { return _radius.rawValue().toDouble(); }
    bool           interactive() const  { return _interactive; }
    bool           showRotation() const { return _showRotation; }
    bool           clockwiseRotation() const { return _clockwiseRotation; }
    int            count() const        { return _circlesModel.count(); }
    QVariantList   coordinates() const  { return _coordinates; }
    QmlObjectListModel* circlesModel()  { return &_circlesModel; }
    // The radius in the horizontal distance unit the user chose, as "150m".
    QString        radiusUnits() const;

    Q_INVOKABLE void clear();
    Q_INVOKABLE void appendVertices(const QList<QGeoCoordinate>& coordinates);
    // Narrows the radius to what the vehicle can loiter. The present value stays;
    // later edits are checked against the new limits.
    Q_INVOKABLE void constrainRadiusToLoiterRadius(Vehicle* vehicle);

    void setCenter(const QGeoCoordinate& center);
    void setRadius(double radius);
    void setInteractive(bool interactive);
    void setShowRotation(bool showRotation);
    void setClockwiseRotation(bool clockwiseRotation);

    void saveToJson(QJsonObject& json) const;
    // Refuses a centre out of range and a radius that is not above 0 and at most
    // kMaxRadiusMeters, leaving the circle as it was.
    bool loadFromJson(const QJsonObject& json, QString& errorString);
    // A circle of a plan (a fence) spans at most this radius, in metres.
    static constexpr double kMaxRadiusMeters = 1000000.0;

    static constexpr const char* jsonCircleKey  = "circle";
    static constexpr const char* _jsonCenterKey = "center";
    static constexpr const char* _jsonRadiusKey = "radius";
    static constexpr const char* _radiusFactName = "Radius";

signals:
    void centerChanged(QGeoCoordinate center);
    void interactiveChanged(bool interactive);
    void showRotationChanged(bool showRotation);
    void clockwiseRotationChanged(bool clockwiseRotation);
    void radiusUnitsChanged();
    void countChanged();

private slots:
    void _setDirty() { setDirty(true); }

private:
    void _init();

    static constexpr const char* _metaDataFile = ":/json/OrvMapCircle.Facts.json";

    QVariantList    _coordinates;
    QmlObjectListModel _circlesModel;
    QGeoCoordinate  _center;
    Fact            _radius;
    bool            _interactive = false;
    bool            _showRotation = false;
    bool            _clockwiseRotation = true;
    // Each circle has its own copy: limits set for one vehicle stay with its circle.
    QMap<QString, FactMetaData*> _metaDataMap;
};
