/*
 * Declares the sector, the record that owns a ring of sectors, and the read-only adapter over that
 * record. Sectors are QObjects held by value in a vector, which is why they define their own
 * copying. The setters of a sector keep its loiter coordinate in step with its inputs, and
 * selectedChanged tells an owner about a new selection. The record offers no setters, and the
 * adapter shares ownership of it.
 */
#pragma once

#include "GuidedActions/Actions/GeoAction.h"

#include <QDebug>
#include <QGeoCoordinate>
#include <QObject>
#include <QVector>

#include <vector>

// Has to stay outside the namespace below; declared inside, it would name a different type.
struct SafePointLandArea;

namespace guided_actions {

// One sector of the ring around a land point, holding one loiter circle on the
// sector's bisector at the back-transition altitude.
class ApproachSector : public QObject
{
    Q_OBJECT

public:
    ApproachSector(QGeoCoordinate landCoordinate, double radius, double azimuth, double backTransitionMsl,
                   bool selected);
    ApproachSector(const ApproachSector& other);
    ApproachSector& operator=(const ApproachSector& other);

    static double sectorSideLength(double radius);
    static double centerToLoiterDistance(double radius);

    const QGeoCoordinate& landCoordinate() const { return _landCoordinate; }
    double radius() const { return _radius; }
    double azimuth() const { return _azimuth; }
    double backTransitionMsl() const { return _backTransitionMsl; }
    bool selected() const { return _selected; }
    const QGeoCoordinate& loiterCoordinate() const { return _loiterCoordinate; }

    // Emits selectedChanged only when the value really changes.
    void setSelected(bool selected);
    void setLandCoordinate(const QGeoCoordinate& landCoordinate);
    void setAzimuth(double azimuth);
    void setBackTransitionMsl(double backTransitionMsl);

    bool operator==(const ApproachSector& other) const;
    bool operator!=(const ApproachSector& other) const { return !(*this == other); }

signals:
    // The one notification a sector gives; a new land point, bearing or altitude is applied
    // silently.
    void selectedChanged(bool selected);

private:
    void _updateLoiterCoordinate();

    QGeoCoordinate _landCoordinate;
    // Loiter radius, in contrast to LandApproachesData::_radius, which holds the sector side
    // length.
    double _radius;
    double _azimuth;
    double _backTransitionMsl;
    bool _selected;
    // Derived from the land point, radius, bearing and transition altitude. Code that changes one
    // of those has to call _updateLoiterCoordinate().
    QGeoCoordinate _loiterCoordinate;
};

// The land approaches of a VTOL's home: land point, transition altitude, the ring of
// sectors with their selection, the ring's radius and its azimuth offset.
class LandApproachesData : public GeoActionData
{
public:
    LandApproachesData(const QGeoCoordinate& landCoordinate, const Altitude& transitionAltitude,
                       const std::vector<ApproachSector>& sectors, double radius, double azimuth);
    // Reports no error directly. If the altitude or the sampling fails, the ring stays empty and
    // isValid() is false.
    explicit LandApproachesData(const SafePointLandArea& area);
    LandApproachesData(const LandApproachesData& other) = default;

    static Result<std::vector<ApproachSector>> sampleSectors(const QGeoCoordinate& landCoordinate,
                                                             double azimuthOffset, double loiterRadius,
                                                             double backTransitionMsl, unsigned count);

    bool isValid() const override;

    const std::vector<ApproachSector>& sectors() const { return _sectors; }
    double radius() const { return _radius; }
    double azimuth() const { return _azimuth; }
    int numSelectedSectors() const { return _numSelected; }

protected:
    bool _equals(const ActionData& other) const override;

private:
    std::vector<ApproachSector> _sectors;
    double _radius = 0;
    // Bearing in degrees where sector 0 begins, not where its middle lies.
    double _azimuth = 0;
    // Filled in during construction and not updated afterwards.
    int _numSelected = 0;
};

QDebug operator<<(QDebug stream, const LandApproachesData& data);

// The properties are CONSTANT, so bindings are not told about changes; new data calls for a new
// adapter.
class LandApproachesDataUiAdapter : public GeoActionDataUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(uint numSectors READ numSectors CONSTANT)
    Q_PROPERTY(double azimuth READ azimuth CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)
    Q_PROPERTY(QVector<bool> selectedSectors READ selectedSectors CONSTANT)
    Q_PROPERTY(QGeoCoordinate editButtonCoordinate READ editButtonCoordinate CONSTANT)

public:
    LandApproachesDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent = nullptr);

    uint numSectors() const;
    double azimuth() const;
    double radius() const;
    QVector<bool> selectedSectors() const;
    QGeoCoordinate editButtonCoordinate() const { return _editButtonCoordinate; }

private:
    // Null if the given record is of another kind. The getters then answer with 0, NaN or an empty
    // list.
    QSharedPointer<LandApproachesData> _landData;
    QGeoCoordinate _editButtonCoordinate;
};

} // namespace guided_actions
