#pragma once

#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Controls/ChockedValues.h"
#include "GuidedActions/Ports/TerrainFetcher.h"
#include "GuidedActions/Utils/Altitude.h"

#include <QGeoCoordinate>
#include <QMetaObject>
#include <QSharedPointer>

#include <chrono>
#include <optional>
#include <vector>

namespace guided_actions {

class AltitudeSlider;
class AppSettingsData;
class VehicleData;
class Telemetry;

// The record of an action on a map point: the point (its altitude above mean sea level
// or NaN), the target altitude in the action's frame, and whether only the horizontal
// point counts.
class GeoActionData : public ActionData
{
public:
    GeoActionData(const QGeoCoordinate& coordinate, Action::Id id);
    GeoActionData(const QGeoCoordinate& coordinate, Action::Id id, const std::optional<Altitude>& altitude);
    GeoActionData(const QGeoCoordinate& coordinate, Action::Id id, bool coordinate2dOnly);
    GeoActionData(const GeoActionData& other) = default;

    bool isValid() const override;

    const QGeoCoordinate& coordinate() const { return _coordinate; }
    const std::optional<Altitude>& altitude() const { return _altitude; }
    bool coordinate2dOnly() const { return _coordinate2dOnly; }
    void setAltitude(const std::optional<Altitude>& altitude);

protected:
    bool _equals(const ActionData& other) const override;
    // Replaces the target altitude and leaves the point as it is.
    void _replaceAltitude(const std::optional<Altitude>& altitude) { _altitude = altitude; }

private:
    QGeoCoordinate _coordinate;
    std::optional<Altitude> _altitude;
    bool _coordinate2dOnly = false;
};

// Base of every action on a map point. It keeps the point the operator picked, derives
// the target altitude in an altitude frame from the shared altitude slider and the
// reference of the frame (home, terrain under the point, vehicle altitude), falls back
// to mean sea level while that reference is missing, checks the point's distance from
// the vehicle and reports all of it through the action state.
class GeoAction : public Action
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTerrainTimeoutMs{3000};

    GeoAction(const QSharedPointer<AppSettingsData>& appSettingsData, const QSharedPointer<VehicleData>& vehicleData,
              const QSharedPointer<AltitudeSlider>& altitudeSlider, const std::optional<Altitude::Frame>& fixedFrame,
              QObject* parent = nullptr);

    State state() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;
    Result<void> setData(const QSharedPointer<ActionData>& data) override;

    virtual Result<void> setCoordinate(const QGeoCoordinate& coordinate);

    std::optional<QGeoCoordinate> coordinate() const;
    Result<std::optional<Altitude>> altitude() const;
    Altitude::Frame currentAltitudeFrame() const { return _currentAltitudeFrame; }
    void setPriorityAltitude(const Altitude& altitude);
    void clearPriorityAltitude();
    bool mapClicksEnabled() const { return _mapClicksEnabled; }
    void setMapClicksEnabled(bool enabled);
    void clearCoordinate();
    const TerrainFetcher& terrainFetcher() const { return _terrainFetcher; }

public slots:
    virtual void _setAltitudeFrameSlot(guided_actions::Altitude::Frame frame);
    virtual void _onSupportedAltitudeFramesChanged(const guided_actions::Altitude::Frames& frames);
    virtual void _recomputeSlot();
    virtual void _onMinOrMaxAltitudeValueChanged();
    virtual void _onSliderValueChanged();
    void _checkDistanceFromVehicle();

signals:
    void coordinateChanged(QGeoCoordinate coordinate);
    void altitudeFrameChanged(guided_actions::Altitude::Frame newFrame);
    void mapClicksEnabledChanged(bool enabled);

protected:
    virtual Result<Altitude::Frame> _getUserAltitudeFrame() const;
    virtual QString _getSliderText() const;
    virtual Result<float> _getSliderMinValue() const;
    virtual Result<float> _getSliderMaxValue() const;
    virtual Result<Altitude> _getSliderResetAltitude() const;
    virtual Altitude::Frame _getSliderAltitudeFrame() const;
    virtual Result<double> _getMinDistance() const;
    virtual Result<double> _getMaxDistance() const;
    virtual Result<Altitude> _computeCoordinateAltitude() const;

    Result<void> _setCoordinate(const QGeoCoordinate& coordinate);
    void _setLocationTooClose(bool value);
    void _setLocationTooFar(bool value);
    bool _isTooFar() const { return _locationTooFar; }

    Result<void> _setCurrentAltitudeFrame(Altitude::Frame frame);
    bool _mslFallbackActive() const;
    // The altitude of a point on the ground in the current frame: from the terrain in
    // AGL; in MSL (the fallback) only within 1 m of the one point whose altitude is
    // known. Anywhere else the operator types the altitude, rather than the point
    // silently claiming sea level in high terrain.
    Result<Altitude> _groundAltitudeKnownAt(const std::optional<QGeoCoordinate>& known) const;
    Result<void> _recompute();
    Result<void> _queryTerrain();
    Result<void> _setSlider();
    Result<std::optional<Altitude>> _getServiceCeiling(Altitude::Frame frame) const;
    Result<Altitude> _transformAltitude(Altitude::Frame frame, const Altitude& altitude, bool keepValue) const;
    Result<Altitude> _getCoordinateAltitude(Altitude::Frame frame) const;
    Result<void> _setCoordinateAltitude(const Altitude& altitude);
    Result<void> _updateCoordinateAltitude();
    std::optional<float> _terrainHeight() const;
    const QSharedPointer<Telemetry>& _telemetry() const;

    QSharedPointer<AppSettingsData> _appSettingsData;
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<AltitudeSlider> _altitudeSlider;
    std::optional<QGeoCoordinate> _coordinate2d;
    std::optional<QGeoCoordinate> _coordinate;
    std::optional<Altitude> _priorityAltitude;
    // The altitude given with the current point (the priority altitude when the point was
    // written): it stays the point's altitude when the terrain answers later, and until
    // the point moves without one or the altitude slider moves.
    std::optional<Altitude> _givenAltitude;
    std::optional<Altitude::Frame> _fixedAltitudeFrame;
    Altitude::Frame _currentAltitudeFrame;
    TerrainFetcher _terrainFetcher;
    bool _distanceCheckEnabled = true;
    bool _resetSlider = true;
    bool _keepAltitudeValue = false;
    bool _mapClicksEnabled = true;
    bool _coordinate2dOnly = false;
    bool _locationTooClose = false;
    bool _locationTooFar = false;
    bool _updatingSlider = false;
    bool _clearingTerrain = false;

    // The connections that subclasses may take back.
    QMetaObject::Connection _homePositionConnection;
    QMetaObject::Connection _positionConnection;
    QMetaObject::Connection _altitudeFrameConnection;
    QMetaObject::Connection _supportedFramesConnection;

private slots:
    void _onTerrainChanged();
};

// QML face of a geo action: the point travels through a held coordinate.
class GeoActionUiAdapter : public ActionUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::ChockedCoordinate* coordinate READ coordinate CONSTANT)
    Q_PROPERTY(bool mapClicksEnabled READ mapClicksEnabled NOTIFY mapClicksEnabledChanged)

public:
    GeoActionUiAdapter(const QSharedPointer<Action>& action, std::chrono::milliseconds chock,
                       QObject* parent = nullptr);

    ChockedCoordinate* coordinate() { return &_coordinate; }
    bool mapClicksEnabled() const;

    Q_INVOKABLE void clearCoordinate();
    Q_INVOKABLE void setPriorityAltitude(float altitude);

signals:
    void mapClicksEnabledChanged(bool enabled);

protected:
    QSharedPointer<GeoAction> _geoAction;

private:
    ChockedCoordinate _coordinate;
};

class GeoActionDataUiAdapter : public ActionDataUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate CONSTANT)

public:
    GeoActionDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent = nullptr);

    QGeoCoordinate coordinate() const;

protected:
    QSharedPointer<GeoActionData> _geoData;
};

} // namespace guided_actions
