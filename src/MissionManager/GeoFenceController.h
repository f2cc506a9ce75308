#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QMap>
#include <QPointer>

#include "Fact.h"
#include "OrvLoggingCategory.h"
#include "PlanElementController.h"
#include "QmlObjectListModel.h"

ORV_DECLARE_LOGGING_CATEGORY(GeoFenceControllerLog)

class FactMetaData;
class GeoFenceManager;
class OrvFenceCircle;
class OrvFencePolygon;
class ParameterManager;
class Vehicle;

// The plan's geofence: inclusion and exclusion polygons and circles (the editing
// operations keep at most one of them an inclusion fence) and an optional breach
// return point with its altitude. It reads and writes the plan file's "geoFence"
// section and moves the fence to and from the vehicle through the manager vehicle's
// GeoFenceManager.
class GeoFenceController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel*  polygons                READ polygons                                       CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  circles                 READ circles                                        CONSTANT)
    Q_PROPERTY(QGeoCoordinate       breachReturnPoint       READ breachReturnPoint  WRITE setBreachReturnPoint  NOTIFY breachReturnPointChanged)
    Q_PROPERTY(Fact*                breachReturnAltitude    READ breachReturnAltitude                           CONSTANT)
    Q_PROPERTY(double               paramCircularFence      READ paramCircularFence                             NOTIFY paramCircularFenceChanged)

public:
    explicit GeoFenceController(PlanMasterController* masterController, QObject* parent = nullptr);

    // The two corners are those of the visible map area.
    Q_INVOKABLE void addPolygon(QGeoCoordinate topLeft, QGeoCoordinate bottomRight);
    Q_INVOKABLE void addCircle(QGeoCoordinate topLeft, QGeoCoordinate bottomRight);
    Q_INVOKABLE void changePolygonInclusion(int index, bool inclusion);
    Q_INVOKABLE void changeCircleInclusion(int index, bool inclusion);
    Q_INVOKABLE void deletePolygon(int index);
    Q_INVOKABLE void deleteCircle(int index);
    // Map editing off on every shape.
    Q_INVOKABLE void clearAllInteractive();

    void setDirty(bool dirty) override;
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    void offerPlanFromManagerVehicle() override { _managerLoadComplete(); }
    bool supported() const override;
    bool containsItems() const override;
    bool syncInProgress() const override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

    QmlObjectListModel* polygons() { return &_polygons; }
    QmlObjectListModel* circles() { return &_circles; }
    QGeoCoordinate breachReturnPoint() const { return _breachReturnPoint; }
    Fact* breachReturnAltitude() { return &_breachReturnAltitudeFact; }

    // The point takes the altitude the altitude fact holds.
    void setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint);
    // The vehicle's own circular fence radius (GF_MAX_HOR_DIST), in metres; 0 when it has none.
    double paramCircularFence();
    // No shape and no breach return point.
    bool isEmpty() const;

signals:
    void breachReturnPointChanged(QGeoCoordinate breachReturnPoint);
    // A shape was added, removed, moved, reshaped, resized or changed between inclusion
    // and exclusion.
    void shapesChanged();
    void editorQmlChanged(QString editorQml);
    void loadComplete();
    void paramCircularFenceChanged();

private slots:
    void _polygonDirtyChanged(bool dirty);
    void _shapeListChanged();
    void _setDirty();
    void _setFenceFromManager(const QList<OrvFencePolygon>& polygons, const QList<OrvFenceCircle>& circles);
    void _setReturnPointFromManager(QGeoCoordinate breachReturnPoint);
    void _managerLoadComplete();
    void _updateContainsItems();
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _parametersReady();
    void _managerVehicleChanged(Vehicle* managerVehicle);
    void _breachReturnAltitudeChanged();

private:
    bool _hasInclusion() const;
    void _clearAllInclusion();
    bool _offline() const;
    // Shapes and models clean, the controller's own flag left alone.
    void _cleanShapes();
    // The stored point and the altitude fact, set together and reported.
    void _adoptBreachReturnPoint(const QGeoCoordinate& breachReturnPoint);

    static constexpr const char* _px4ParamCircularFence = "GF_MAX_HOR_DIST";
    static constexpr const char* _breachReturnAltitudeFactName = "Altitude";
    static constexpr const char* _jsonPolygonsKey = "polygons";
    static constexpr const char* _jsonCirclesKey = "circles";
    static constexpr const char* _jsonBreachReturnKey = "breachReturn";
    static constexpr int _jsonCurrentVersion = 2;

    // Guarded: a vehicle that goes away takes its managers along before the plan
    // master names the next one.
    QPointer<Vehicle>           _managerVehicle;
    QPointer<GeoFenceManager>   _geoFenceManager;
    QPointer<ParameterManager>  _parameterManager;
    QmlObjectListModel  _polygons;
    QmlObjectListModel  _circles;
    QGeoCoordinate      _breachReturnPoint;
    Fact                _breachReturnAltitudeFact;
    double              _breachReturnDefaultAltitude = 0;
    bool                _itemsRequested = false;
    QPointer<Fact>      _px4ParamCircularFenceFact;
    // An upload is under way: its outcome decides whether the plan is clean, unless
    // the fence was edited while it ran.
    bool                _sendPending = false;
    bool                _editedDuringSend = false;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
