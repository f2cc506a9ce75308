#pragma once

#include <QGeoCoordinate>
#include <QMap>
#include <QObject>
#include <QVariantList>

#include "Fact.h"

class FactMetaData;

// A figure eight on the map: two circles of the minor radius joined by tangent legs
// that cross at the centre, the far ends of the circles at the major radius (minor
// radius times the ratio) from it along the azimuth. The path is computed from the
// centre, azimuth and the two size facts; the two arrows show the direction of travel.
class OrvMapFigureEight : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList     path                    READ path                   NOTIFY pathChanged)
    Q_PROPERTY(QGeoCoordinate   center                  READ center                 WRITE setCenter             NOTIFY centerChanged)
    Q_PROPERTY(Fact*            minorRadius             READ minorRadius            CONSTANT)
    Q_PROPERTY(Fact*            majorOverMinorRatio     READ majorOverMinorRatio    CONSTANT)
    Q_PROPERTY(double           azimuth                 READ azimuth                WRITE setAzimuthDegrees     NOTIFY azimuthChanged)
    Q_PROPERTY(bool             clockwiseRotation       READ clockwiseRotation      WRITE setClockwiseRotation  NOTIFY clockWiseRotationChanged)
    Q_PROPERTY(QGeoCoordinate   topLeftRotationInd      READ topLeftRotationInd     NOTIFY pathChanged)
    Q_PROPERTY(QGeoCoordinate   bottomRightRotationInd  READ bottomRightRotationInd NOTIFY pathChanged)
    Q_PROPERTY(double           rotationIndDirection    READ rotationIndDirection   NOTIFY indicatorDirectionChanged)

public:
    explicit OrvMapFigureEight(QObject* parent = nullptr);
    const OrvMapFigureEight& operator=(const OrvMapFigureEight& other);

    QVariantList    path() const                    { return _path; }
    QGeoCoordinate  center() const                  { return _center; }
    Fact*           minorRadius()                   { return &_minorRadius; }
    Fact*           majorOverMinorRatio()           { return &_majorOverMinorRatio; }
    double          azimuth() const                 { return _azimuth; }
    bool            clockwiseRotation() const       { return _clockwiseRotation; }
    QGeoCoordinate  topLeftRotationInd() const      { return _topLeftRotationInd; }
    QGeoCoordinate  bottomRightRotationInd() const  { return _bottomRightRotationInd; }
    double          rotationIndDirection() const    { return _rotationIndDirection; }

    void setCenter(const QGeoCoordinate& center);
    void setAzimuthDegrees(double degrees);
    void setClockwiseRotation(bool clockwise);

    // The azimuth in radians within [-pi, pi].
    Q_INVOKABLE double getHeadingRadians() const;
    // Narrows the minor radius's limits to the loiter radii of the active vehicle and
    // returns the radius to its default; nothing without an active vehicle.
    Q_INVOKABLE void constrainRadiusToLoiterRadius();

    static double wrapPi(double angle);

    static constexpr const char* _minorRadiusFactName = "Minor Radius";
    static constexpr const char* _radiusRatioFactName = "Radius Ratio";

signals:
    void pathChanged();
    void centerChanged();
    void azimuthChanged();
    void clockWiseRotationChanged();
    void indicatorDirectionChanged();

private slots:
    void _updatePath();
    void _invertRotationIndicatorDirection();

private:
    static constexpr const char* _metaDataFile = ":/json/OrvMapFigureEight.Facts.json";

    Fact                            _minorRadius;
    Fact                            _majorOverMinorRatio;
    QVariantList                    _path;
    QGeoCoordinate                  _center;
    double                          _azimuth = 0;
    bool                            _clockwiseRotation = true;
    QGeoCoordinate                  _topLeftRotationInd;
    QGeoCoordinate                  _bottomRightRotationInd;
    double                          _rotationIndDirection = 0;
    QMap<QString, FactMetaData*>    _metaDataMap;
};
