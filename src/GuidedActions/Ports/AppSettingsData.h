#pragma once

#include "Fact.h"
#include "GuidedActions/Utils/Altitude.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"
#include "UnitsSettings.h"

#include <QGeoCoordinate>
#include <QObject>

#include <optional>

class FlyViewSettings;

namespace guided_actions {

// The operator's application settings as the guided actions read them: the limits of
// guided flight, the altitude frame, terrain checks, display units, and whether this
// station holds control of the vehicle. Every getter reads the setting when called
// (only the altitude frame is kept, validated on each change); all are virtual so that
// another implementation can supply the values.
class AppSettingsData : public QObject
{
    Q_OBJECT

public:
    explicit AppSettingsData(QObject* parent = nullptr);

    virtual Result<bool> isPilot() const;
    virtual Result<double> maxDistance() const;
    virtual Result<Altitude::Frame> altitudeFrame() const;
    virtual Result<Altitude::ValueType> minAltitudeValue() const;
    virtual Result<Altitude::ValueType> maxAltitudeValue() const;
    virtual Result<bool> terrainCollisionCheckEnabled() const;
    virtual Result<bool> vehicleHomePositionFeature() const;
    virtual double figureEightRadiusRation() const;
    virtual Result<UnitsSettings::HorizontalDistanceUnits> horizontalDistanceUnits() const;
    virtual Result<double> terrainResolution(const QGeoCoordinate& coordinate) const;
    virtual bool mobileOperationsEnabled() const;
    virtual void setMobileOperationsEnabled(bool enabled);
    virtual double abortAltitude() const;

    static constexpr double kMaxDistanceCap = 100000.0;
    static constexpr double kTerrainResolution = 30.0;
    static constexpr double kDefaultAbortAltitude = 100.0;
    static constexpr double kDefaultRadiusRatio = 2.5;

signals:
    void isPilotChanged(bool isPilot);
    void isAdvancedChanged(bool isAdvanced);
    void maxDistanceChanged(double maxDistance);
    void altitudeFrameChanged(guided_actions::Altitude::Frame altitudeFrame);
    void minAltitudeValueChanged(guided_actions::Altitude::ValueType minAltitude);
    void maxAltitudeValueChanged(guided_actions::Altitude::ValueType maxAltitude);
    void terrainCollisionCheckEnabledChanged(bool terrainCollisionCheckEnabled);
    void vehicleHomePositionFeatureChanged(bool vehicleHomePositionFeature);
    void horizontalDistanceUnitsChanged(UnitsSettings::HorizontalDistanceUnits units);

private slots:
    void _onAltitudeFrameChanged();

private:
    void _loadRadiusRatio();

    std::optional<Altitude::Frame> _altitudeFrame;
    Fact _radiusRatioFact;
};

} // namespace guided_actions
