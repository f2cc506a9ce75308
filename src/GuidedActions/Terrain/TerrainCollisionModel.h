#pragma once

#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class TerrainAtCoordinateQuery;

namespace guided_actions {

// Tests a list of coordinates a vehicle is about to fly against the terrain under
// them. The terrain heights come from an asynchronous terrain query; a coordinate
// collides when the terrain rises above its altitude minus the altitude buffer.
// Altitudes and terrain heights are both metres above mean sea level.
class TerrainCollisionModel : public QObject
{
    Q_OBJECT

public:
    enum State { None = 0, InProgress = 1, CollisionFree = 2, Collision = 3, TerrainError = 4 };
    Q_ENUM(State)

    TerrainCollisionModel(QString name, double altitudeBuffer, QObject* parent = nullptr);
    ~TerrainCollisionModel() override;

    virtual Result<void> setCoordinates(const QList<QGeoCoordinate>& coordinates);
    virtual Result<void> setCoordinates(QList<QGeoCoordinate>&& coordinates);
    virtual void clear();

    Result<void> setAltitudeBuffer(double buffer);
    Result<void> setCoordinatesAltitude(double altitude);
    Result<void> setCoordinatesAltitudes(const QList<double>& altitudes);
    Result<void> setCoordinatesAltitudes(const QList<QGeoCoordinate>& coordinates);

    const QString& name() const { return _name; }
    double altitudeBuffer() const { return _altitudeBuffer; }
    State state() const { return _state; }
    const QList<QGeoCoordinate>& coordinates() const { return _coordinates; }
    const QList<double>& terrain() const { return _terrain; }
    const QList<QGeoCoordinate>& collisions() const { return _collisions; }

signals:
    void stateChanged(guided_actions::TerrainCollisionModel::State state);
    void coordinatesChanged();

protected:
    virtual Result<void> _updateCollisions();
    virtual bool _coordinatesAreValid(const QList<QGeoCoordinate>& coordinates) const;
    virtual bool _altitudesAreValid(const QList<double>& altitudes) const;

    Result<void> _setTerrain(const QList<double>& heights);
    void _setState(State state);
    // Whether a point at that altitude runs into terrain of that height.
    bool _collides(double altitude, double terrainHeight) const { return terrainHeight > altitude - _altitudeBuffer; }

protected slots:
    void _queryTerrain();
    void _terrainQueryFinished(bool success, QList<double> heights);

private:
    Result<void> _takeCoordinates(QList<QGeoCoordinate>&& coordinates);
    void _forgetQuery();

    QString _name;
    double _altitudeBuffer;
    State _state = None;
    QList<QGeoCoordinate> _coordinates;
    QList<double> _terrain;
    QList<QGeoCoordinate> _collisions;
    QPointer<TerrainAtCoordinateQuery> _query;
};

// A model as QML sees it: its state, and the colliding coordinates while it collides.
class TerrainCollisionModelUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::TerrainCollisionModel::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QList<QGeoCoordinate> collisions READ collisions NOTIFY stateChanged)

public:
    explicit TerrainCollisionModelUiAdapter(const QSharedPointer<TerrainCollisionModel>& model,
                                            QObject* parent = nullptr);

    TerrainCollisionModel::State state() const;
    QList<QGeoCoordinate> collisions() const;

signals:
    void stateChanged(guided_actions::TerrainCollisionModel::State state);

private:
    QSharedPointer<TerrainCollisionModel> _model;
};

} // namespace guided_actions
