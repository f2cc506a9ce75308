#pragma once

#include "PathCollisionModel.h"

#include <optional>

namespace guided_actions {

class GeoActionData;
class OrbitData;
class FigureEightData;

// The terrain check of a flight pattern: the circle of an orbit or the track of a
// figure eight, densified to the terrain resolution. Setting the same pattern again,
// reversing it or changing only its altitude costs no new terrain query.
class PatternCollisionModel : public PathCollisionModel
{
    Q_OBJECT

public:
    static Result<QSharedPointer<PatternCollisionModel>> createShared(
        const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
        double altitudeBuffer, const QString& name);

    PatternCollisionModel(QSharedPointer<AppSettingsData> appSettings, QSharedPointer<VehicleData> vehicleData,
                          double altitudeBuffer, QString name);

    Result<void> setActionData(const QSharedPointer<GeoActionData>& data);
    std::optional<QGeoCoordinate> closestCoordinate(const QGeoCoordinate& position) const;
    void clear() override;

protected:
    Result<void> _updatePathFromOrbitData(const QSharedPointer<GeoActionData>& data);
    Result<void> _updatePathFromFigureEightData(const QSharedPointer<GeoActionData>& data);
    Result<GeoPath> _sampleOrbit(const QSharedPointer<OrbitData>& orbit,
                                 const std::optional<QGeoCoordinate>& vehiclePosition) const;
    Result<GeoPath> _sampleFigureEight(const QSharedPointer<FigureEightData>& figureEight) const;
    bool _needSubsampling(const GeoPath& path, double maxDistance) const;
    Result<GeoPath> _subsamplePath(const GeoPath& path, double maxDistance) const;

private:
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<GeoActionData> _lastPatternData;
};

class PatternCollisionModelUiAdapter : public PathCollisionModelUiAdapter
{
    Q_OBJECT

public:
    explicit PatternCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model,
                                            QObject* parent = nullptr);

private:
    QSharedPointer<PatternCollisionModel> _patternModel;
};

} // namespace guided_actions
