/*
 * Declares the object QML binds to for one controller. It owns the adapters it hands out as raw
 * pointers and shares ownership of the controller. Most properties that depend on the kind of
 * action have one common notify signal, while the terrain overlay and the readouts have signals of
 * their own. Callers in QML start and discard actions here, and the result comes back through
 * these signals.
 */
#pragma once

#include "GuidedActions/ActionsController.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

namespace guided_actions {

// The header only uses pointers to these classes; the source file includes the full definitions,
// so their headers are not pulled in by everyone who includes this one.
class ActionUiAdapter;
class AltitudeSliderUiAdapter;
class ChangeSpeedUiAdapter;
class ChangeWindUiAdapter;
class CfovPositionUiAdapter;
class FigureEightUiAdapter;
class FixedWingTakeoffUiAdapter;
class GeoActionUiAdapter;
class GoToUiAdapter;
class HomePositionUiAdapter;
class LandApproachesUiAdapter;
class OrbitUiAdapter;
class PoiUiAdapter;
class VehicleHeadingUiAdapter;
class VehiclePositionUiAdapter;
class VtolTakeoffUiAdapter;

// The QML face of one actions controller: the held action through an adapter of its
// kind, the shared altitude slider, the terrain overlay and the readouts as texts.
class ActionsControllerUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool initFromMapItemEnabled READ initFromMapItemEnabled NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::ActionUiAdapter* action READ actionUiAdapter NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::GeoActionUiAdapter* geoAction READ geoAction NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::GoToUiAdapter* goTo READ goTo NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::OrbitUiAdapter* orbit READ orbit NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::FigureEightUiAdapter* figureEight READ figureEight NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::VtolTakeoffUiAdapter* vtolTakeoff READ vtolTakeoff NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::FixedWingTakeoffUiAdapter* fwTakeoffUiAdapter READ fwTakeoffUiAdapter
                   NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::PoiUiAdapter* poi READ poi NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::ChangeSpeedUiAdapter* changeSpeed READ changeSpeed NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::ChangeWindUiAdapter* changeWind READ changeWind NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::HomePositionUiAdapter* homePosition READ homePosition NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::VehiclePositionUiAdapter* vehiclePosition READ vehiclePosition NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::VehicleHeadingUiAdapter* vehicleHeading READ vehicleHeading NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::CfovPositionUiAdapter* cfovPosition READ cfovPosition NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::LandApproachesUiAdapter* landApproaches READ landApproaches NOTIFY actionIdChanged)
    Q_PROPERTY(guided_actions::TerrainCollisionInterfaceUiAdapter* terrainCollisionInterface
                   READ terrainCollisionInterface NOTIFY terrainCollisionInterfaceChanged)
    Q_PROPERTY(guided_actions::AltitudeSliderUiAdapter* altitudeSlider READ altitudeSlider CONSTANT)
    Q_PROPERTY(bool showAdditionalInfo READ showAdditionalInfo NOTIFY actionIdChanged)
    Q_PROPERTY(QString distanceToHome READ distanceToHome NOTIFY distanceToHomeChanged)
    Q_PROPERTY(QString distanceToEntryPoint READ distanceToEntryPoint NOTIFY distanceToEntryPointChanged)
    Q_PROPERTY(QString timeToEntryPoint READ timeToEntryPoint NOTIFY timeToEntryPointChanged)
    Q_PROPERTY(QString stationTime READ stationTime NOTIFY stationTimeChanged)
    Q_PROPERTY(bool distanceToEntryPointExceeded READ distanceToEntryPointExceeded
                   NOTIFY distanceToEntryPointExceededChanged)
    // The readouts belong to the point of the action held now (else they are an earlier
    // action's, or the point is not chosen yet).
    Q_PROPERTY(bool readoutsMeasured READ readoutsMeasured NOTIFY readoutsMeasuredChanged)

public:
    // The hold time is stored as well as used, because adapters for later actions are built long
    // after construction and need the same value. The controller may be null; the object then
    // stays inert.
    ActionsControllerUiAdapter(const QSharedPointer<ActionsController>& controller, Milliseconds holdTime,
                               QObject* parent = nullptr);
    // Defined in the source file because destroying the unique_ptr members needs the complete
    // adapter types, and ActionUiAdapter is only forward declared here.
    ~ActionsControllerUiAdapter() override;

    Q_INVOKABLE bool initialize(guided_actions::Action::Id id);
    Q_INVOKABLE void discard();

    bool initFromMapItemEnabled() const;
    // The pointer stays owned by this class and is valid until the next action change. Exposed as
    // a property, it is not taken over by the QML engine; a parentless object returned from an
    // invokable method would be.
    ActionUiAdapter* actionUiAdapter() const { return _typedAdapter.get(); }
    GeoActionUiAdapter* geoAction() const;
    GoToUiAdapter* goTo() const;
    OrbitUiAdapter* orbit() const;
    FigureEightUiAdapter* figureEight() const;
    VtolTakeoffUiAdapter* vtolTakeoff() const;
    FixedWingTakeoffUiAdapter* fwTakeoffUiAdapter() const;
    PoiUiAdapter* poi() const;
    ChangeSpeedUiAdapter* changeSpeed() const;
    ChangeWindUiAdapter* changeWind() const;
    HomePositionUiAdapter* homePosition() const;
    VehiclePositionUiAdapter* vehiclePosition() const;
    VehicleHeadingUiAdapter* vehicleHeading() const;
    CfovPositionUiAdapter* cfovPosition() const;
    LandApproachesUiAdapter* landApproaches() const;
    // Null while terrain checks are disabled, so bindings have to allow for it.
    TerrainCollisionInterfaceUiAdapter* terrainCollisionInterface() const { return _tciAdapter.get(); }
    // Built at most once, in the constructor, which is why the property can be CONSTANT. It is
    // null if construction stopped early.
    AltitudeSliderUiAdapter* altitudeSlider() const { return _sliderAdapter.data(); }
    bool showAdditionalInfo() const;
    QString distanceToHome() const;
    QString distanceToEntryPoint() const;
    QString timeToEntryPoint() const;
    QString stationTime() const;
    // Returns the stored result of the last limit check instead of comparing again, so the value
    // and its change signal stay in step.
    bool distanceToEntryPointExceeded() const { return _distanceToEntryPointExceeded; }
    bool readoutsMeasured() const;

signals:
    // Notifies the generic action property and all typed ones at once. After it, at least the
    // getters that do not match the new kind return null, so QML should test a typed property
    // before using it.
    void actionIdChanged();
    void terrainCollisionInterfaceChanged();
    void distanceToHomeChanged();
    void distanceToEntryPointChanged();
    void timeToEntryPointChanged();
    void stationTimeChanged();
    void distanceToEntryPointExceededChanged();
    void readoutsMeasuredChanged();

private slots:
    void _onActionChanged(guided_actions::Action::Id id);
    void _onTerrainCollisionChecksEnabledChanged(bool enabled);
    // Takes no arguments because it serves changes of the limit and of the distance alike and
    // reads both afresh from the controller.
    void _onMaxDistanceToActionChanged();

private:
    // The body is in the source file, so the template can only be instantiated there. That is
    // enough because the getters that use it are defined in the same place.
    template <typename T>
    T* _typed(Action::Id id) const;
    int _getDistanceUnits() const;
    QString _distanceText(const DistanceData& distance) const;

    // Keeps the controller alive for as long as this adapter exists. Members are destroyed in
    // reverse order, so being declared first means it is released after the adapters that work on
    // its objects.
    QSharedPointer<ActionsController> _controller;
    std::unique_ptr<TerrainCollisionInterfaceUiAdapter> _tciAdapter;
    // Holds the adapter of the current action under its base type; the typed getters cast it back.
    // Empty while no action is shown.
    std::unique_ptr<ActionUiAdapter> _typedAdapter;
    QSharedPointer<AltitudeSliderUiAdapter> _sliderAdapter;
    Milliseconds _holdTime;
    // Starts as not exceeded, so the first check emits only if the distance is already beyond the
    // limit.
    bool _distanceToEntryPointExceeded = false;
};

} // namespace guided_actions
