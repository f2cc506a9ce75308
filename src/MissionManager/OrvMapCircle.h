#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>

#include "DirtyState.h"
#include "Fact.h"

// An editable geographic circle: a centre and a radius in metres, with an optional
// indicator of a rotation direction.
class OrvMapCircle : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate center            READ center             WRITE setCenter             NOTIFY centerChanged)
    Q_PROPERTY(Fact*          radius            READ radius             CONSTANT)
    Q_PROPERTY(bool           interactive       READ interactive        WRITE setInteractive        NOTIFY interactiveChanged)
    Q_PROPERTY(bool           showRotation      READ showRotation       WRITE setShowRotation       NOTIFY showRotationChanged)
    Q_PROPERTY(bool           clockwiseRotation READ clockwiseRotation  WRITE setClockwiseRotation  NOTIFY clockwiseRotationChanged)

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

    void setCenter(const QGeoCoordinate& center);
    void setRadius(double radius);
    void setInteractive(bool interactive);
    void setShowRotation(bool showRotation);
    void setClockwiseRotation(bool clockwiseRotation);

    void saveToJson(QJsonObject& json) const;
    bool loadFromJson(const QJsonObject& json, QString& errorString);

    static constexpr const char* jsonCircleKey  = "circle";
    static constexpr const char* _jsonCenterKey = "center";
    static constexpr const char* _jsonRadiusKey = "radius";
    static constexpr const char* _radiusFactName = "Radius";

signals:
    void centerChanged(QGeoCoordinate center);
    void interactiveChanged(bool interactive);
    void showRotationChanged(bool showRotation);
    void clockwiseRotationChanged(bool clockwiseRotation);

private:
    void _init();

    QGeoCoordinate  _center;
    Fact            _radius;
    bool            _interactive = false;
    bool            _showRotation = false;
    bool            _clockwiseRotation = true;
};
