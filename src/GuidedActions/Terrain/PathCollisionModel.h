#pragma once

#include "TerrainCollisionModel.h"

#include <QGeoCoordinate>
#include <QList>

#include <optional>

namespace guided_actions {

class AppSettingsData;
class VehicleData;

// A list of coordinates a vehicle flies, in order.
using GeoPath = QList<QGeoCoordinate>;

// Registers the path types under the names QML and queued connections use.
void registerGeoPathTypes();

// A terrain check along a path: reports the stretches of the path that run into the
// terrain, each from the last free point before it to the first free point after it.
class PathCollisionModel : public TerrainCollisionModel
{
    Q_OBJECT

public:
    static Result<QSharedPointer<PathCollisionModel>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                   const QString& name, double altitudeBuffer);

    PathCollisionModel(QSharedPointer<AppSettingsData> appSettings, QString name, double altitudeBuffer,
                       QObject* parent = nullptr);

    using TerrainCollisionModel::setCoordinates;
    Result<void> setCoordinates(const QList<QGeoCoordinate>& coordinates) override;
    Result<void> setCoordinates(QList<QGeoCoordinate>&& coordinates) override;
    void clear() override;

    const QList<GeoPath>& collisionSegments() const { return _collisionSegments; }

signals:
    void collisionSegmentsChanged();

protected:
    Result<void> _updateCollisions() override;
    bool _coordinatesAreValid(const QList<QGeoCoordinate>& coordinates) const override;
    bool _altitudesAreValid(const QList<double>& altitudes) const override;

    Result<double> _getTerrainResolution(const QGeoCoordinate& coordinate) const;
    void _setCollisionSegments(QList<GeoPath>&& segments);

    QSharedPointer<AppSettingsData> _appSettings;

private:
    QList<GeoPath> _collisionSegments;
};

// The straight line between two points, sampled at the terrain resolution; each
// sample has the altitude the vehicle will have there.
class LineCollisionModel : public PathCollisionModel
{
    Q_OBJECT

public:
    static Result<QSharedPointer<LineCollisionModel>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                   const QSharedPointer<VehicleData>& vehicleData,
                                                                   double altitudeBuffer, const QString& name);

    LineCollisionModel(QSharedPointer<AppSettingsData> appSettings, QSharedPointer<VehicleData> vehicleData,
                       double altitudeBuffer, QString name);

    using PathCollisionModel::setCoordinates;
    Result<void> setCoordinates(const QGeoCoordinate& start, const QGeoCoordinate& end);
    void clear() override;

protected:
    Result<GeoPath> _sampleLine(const QGeoCoordinate& start, const QGeoCoordinate& end, double resolution) const;

private:
    QSharedPointer<VehicleData> _vehicleData;
    std::optional<QGeoCoordinate> _lastStart;
    std::optional<QGeoCoordinate> _lastEnd;
};

// A path model as QML sees it: its state, its path and its colliding stretches.
class PathCollisionModelUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::TerrainCollisionModel::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QList<QGeoCoordinate> path READ path NOTIFY coordinatesChanged)
    Q_PROPERTY(QList<QList<QGeoCoordinate>> collisionSegments READ collisionSegments NOTIFY collisionSegmentsChanged)

public:
    explicit PathCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model, QObject* parent = nullptr);

    TerrainCollisionModel::State state() const;
    virtual GeoPath path() const;
    virtual QList<GeoPath> collisionSegments() const;

signals:
    void stateChanged(guided_actions::TerrainCollisionModel::State state);
    void coordinatesChanged();
    void collisionSegmentsChanged();

protected slots:
    virtual void _onPathChanged();
    virtual void _onCollisionSegmentsChanged();

protected:
    QSharedPointer<PathCollisionModel> _model;
};

// A line model drawn as one straight line between its end points; its colliding
// stretches follow the samples.
class LineCollisionModelUiAdapter : public PathCollisionModelUiAdapter
{
    Q_OBJECT

public:
    explicit LineCollisionModelUiAdapter(const QSharedPointer<PathCollisionModel>& model, QObject* parent = nullptr);

    GeoPath path() const override;

protected slots:
    void _onPathChanged() override;

protected:
    // The display path from the model's end points, or none for a model of at most one
    // coordinate; tells no one.
    void _takeEndPoints();

    QSharedPointer<LineCollisionModel> _lineModel;
    GeoPath _displayPath;
};

} // namespace guided_actions
