#pragma once

#include <QDebug>
#include <QGeoCoordinate>
#include <QList>
#include <QObject>

#include <cstdint>
#include <vector>

class MissionItem;

// One approach of a safe landing point: where the vehicle loiters down before it lands.
struct LandApproach {
    QGeoCoordinate loiterCoordinate;    // with altitude
    double         descendHeight = 0;   // metres above the land point
    double         loiterRadius = 0;    // metres
    uint32_t       sector = 0;          // 0 to 7
};

// A safe landing point with one approach per clear sector around it.
struct SafePointLandArea {
    QList<LandApproach> approaches;
    QGeoCoordinate      center;
    double              descendHeightMsl = 0;
    double              safeAreaRadius = 0;
    double              firstSectorOffsetDegrees = 0;
    double              loiterRadius = 0;
};

QDebug operator<<(QDebug debug, const SafePointLandArea& area);

// The approaches of a VTOL vehicle's safe landing point: the land point, which of the
// eight 45° sectors around it are clear, how the sector grid is turned, the loiter
// radius and the height above the land point at which the vehicle loiters.
class SafePointLandApproaches : public QObject
{
    Q_OBJECT

public:
    explicit SafePointLandApproaches(QObject* parent = nullptr);

    void setCenterCoordinate(const QGeoCoordinate& center)   { _center = center; }
    void setFirstSectorOffsetDegrees(double offset)         { _firstSectorOffset = offset; }
    void setSectorActive(std::vector<unsigned int> sectors)  { _clearSectors = std::move(sectors); }
    void setSafeAreaRadius(double radius)                    { _safeAreaRadius = radius; }
    // Stores the loiter radius and the safe-area radius it gives.
    void updateSafeAreaRadiusFromParameter(double loiterRadius);
    void setDescendHeight(double descendHeight);

    QGeoCoordinate centerCoordinate() const  { return _center; }
    double firstSectorOffsetDegrees() const  { return _firstSectorOffset; }
    double descendHeight() const             { return _descendHeight; }
    double loiterRadius() const              { return _loiterRadius; }
    double safeAreaRadius() const            { return _safeAreaRadius; }
    const std::vector<unsigned int>& clearSectors() const { return _clearSectors; }
    double descendHeightMsl() const;
    int getNumClearSectors() const { return static_cast<int>(_clearSectors.size()); }

    SafePointLandArea getSafeArea() const;
    // Land point, clear sectors, offset and descend height from stored home land-approach
    // items: a rally point (the land point) and one loiter-to-altitude item per approach.
    void setFromMissionItems(const QList<MissionItem*>& items, const QGeoCoordinate& defaultCenter);

    // The side of a sector square for a loiter radius, and the distance from the land
    // point to a sector's loiter point.
    static double sectorSideLength(double loiterRadius);
    static double centerToLoiterDistance(double loiterRadius);

private:
    double _loiterRadius = 0;
    double _descendHeight = 0;
    std::vector<unsigned int> _clearSectors;
    double _firstSectorOffset = 0;
    double _safeAreaRadius = 0;
    QGeoCoordinate _center;
};
