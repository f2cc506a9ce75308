/*
 * Declares an action that plugs into the GeoAction flow through overrides, and the adapter that
 * shows it to QML. Changes come in through setAzimuth(), toggleSector() and the protected slots;
 * they go out through const getters and two signals, and on execution through the command port
 * handed to _executeImpl(). The adapter shares ownership of the action but has an azimuth control
 * of its own, so the angle exists in two places that have to be kept in step.
 */
#pragma once

#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"

namespace guided_actions {

// Defines the home land approaches of a VTOL: the land point, the ring of eight
// sectors of which the operator selects the usable ones, the ring's rotation and the
// back-transition altitude set on the slider; execution uploads them.
class LandApproaches : public GeoAction
{
    Q_OBJECT

public:
    static constexpr unsigned kSectorCount = 8;

    // Returns a Result because a constructor has no way to report a failure; callers have to check
    // it before using the pointer.
    static Result<QSharedPointer<LandApproaches>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                               const QSharedPointer<VehicleData>& vehicleData,
                                                               const QSharedPointer<AltitudeSlider>& altitudeSlider);

    LandApproaches(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
                   const QSharedPointer<AltitudeSlider>& altitudeSlider);

    Id id() const override { return Id::LandApproaches; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    State state() const override;
    QString info() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;
    bool executable() const override;

    Result<void> setAzimuth(double azimuth);
    Result<void> toggleSector(unsigned index);
    // Hands out the live vector, not a copy. Callers can't change it, and a reference or iterator
    // into it must not be kept across a change of the vector.
    const std::vector<ApproachSector>& sectors() const { return _sectors; }
    double azimuth() const { return _azimuth; }
    double radius() const { return _radius; }
    double loiterRadius() const { return _loiterRadius; }
    // The point the approaches lead to (empty until one is known).
    const std::optional<QGeoCoordinate>& landCoordinate() const { return _landCoordinate; }

signals:
    void azimuthChanged(double azimuth);
    // Carries no payload, unlike azimuthChanged(), so a listener has to read the sectors again.
    void selectedSectorsChanged();

protected slots:
    void _onLandApproachesChanged();
    void _onCoordinateChanged();
    void _onSelectedSectorChanged();

protected:
    // Const, so the upload works from the stored sectors, land point and angles without altering
    // them.
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    Result<Altitude::Frame> _getUserAltitudeFrame() const override;
    QString _getSliderText() const override;
    Result<float> _getSliderMinValue() const override;
    Result<float> _getSliderMaxValue() const override;
    Result<Altitude> _getSliderResetAltitude() const override;
    Result<double> _getMaxDistance() const override;

private:
    bool _noLandApproachesError() const;
    bool _anySelected() const;
    Result<Altitude> _defaultBackTransitionAltitude() const;

    std::vector<ApproachSector> _sectors;
    std::optional<QGeoCoordinate> _landCoordinate;
    double _azimuth = 0;
    double _radius = 0;
    double _loiterRadius = 0;
};

class LandApproachesUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVector<bool> selectedSectors READ selectedSectors NOTIFY selectedSectorsChanged)
    Q_PROPERTY(guided_actions::ChockedReal* azimuth READ azimuth CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)

public:
    LandApproachesUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold);

    QVector<bool> selectedSectors() const;
    // The pointer stays the same for the adapter's whole life, which is why the property can be
    // CONSTANT while the value inside the control changes. The control is a member, so the pointer
    // must not outlive the adapter.
    ChockedReal* azimuth() { return &_azimuthControl; }
    double radius() const;
    Q_INVOKABLE void toggleSector(uint index);

signals:
    void selectedSectorsChanged();

private:
    QSharedPointer<LandApproaches> _landApproaches;
    ChockedReal _azimuthControl;
    bool _forcing = false;
};

} // namespace guided_actions
