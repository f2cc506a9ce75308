#pragma once

#include "PathCollisionModel.h"

#include <QTimer>

namespace guided_actions {

class Telemetry;

// The transition line as the map draws it: the line display of the transition model
// with its start at the vehicle's current position, and the colliding stretches moved
// onto that line, refreshed at most every 40 ms while the vehicle flies between two
// terrain checks.
class TransitionCollisionModelUiAdapter : public LineCollisionModelUiAdapter
{
    Q_OBJECT

public:
    TransitionCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model,
                                      const QSharedPointer<VehicleData>& vehicleData, QObject* parent = nullptr);

    GeoPath path() const override;
    QList<GeoPath> collisionSegments() const override;

protected slots:
    void _onPathChanged() override;
    void _onCollisionSegmentsChanged() override;
    void _onVehiclePositionChanged();

private:
    void _reprojectCollisionSegments();

    QSharedPointer<Telemetry> _telemetry;
    QList<GeoPath> _displaySegments;
    QTimer _refreshTimer;
};

} // namespace guided_actions
