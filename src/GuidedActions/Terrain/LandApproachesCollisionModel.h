#pragma once

#include "TerrainCollisionModel.h"

#include <QVector>

#include <cstdint>
#include <vector>

namespace guided_actions {

class LandApproachesData;

// The terrain check of the selected landing approach sectors: each sector becomes a
// grid of samples at the transition altitude, and every colliding sample marks its
// sector, so the map can colour the sectors one by one.
class LandApproachesCollisionModel : public TerrainCollisionModel
{
    Q_OBJECT

public:
    struct SectorRange
    {
        std::uint64_t sectorIndex = 0;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };

    static Result<QSharedPointer<LandApproachesCollisionModel>> createShared(const QString& name,
                                                                             double altitudeBuffer);

    LandApproachesCollisionModel(QString name, double altitudeBuffer);

    Result<void> setActionData(const QSharedPointer<LandApproachesData>& data);
    void clear() override;

    const QVector<bool>& collisionSectors() const { return _collisionSectors; }
    const std::vector<SectorRange>& sectorRanges() const { return _sectorRanges; }

    static bool _onlyAltitudeIsDifferent(const QSharedPointer<LandApproachesData>& previous,
                                         const QSharedPointer<LandApproachesData>& next);

protected:
    Result<void> _updateCollisions() override;

private:
    QSharedPointer<LandApproachesData> _actionData;
    std::vector<SectorRange> _sectorRanges;
    QVector<bool> _collisionSectors;
};

class LandApproachesCollisionModelUiAdapter : public TerrainCollisionModelUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVector<bool> collisionSectors READ collisionSectors NOTIFY collisionSectorsChanged)

public:
    explicit LandApproachesCollisionModelUiAdapter(const QSharedPointer<LandApproachesCollisionModel>& model);

    QVector<bool> collisionSectors() const;

signals:
    void collisionSectorsChanged();

private:
    QSharedPointer<LandApproachesCollisionModel> _landApproachesModel;
};

} // namespace guided_actions
