#pragma once

#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include "AirspaceRestrictionIndex.h"
#include "GeoAwareness.h"
#include "OrvGeoBoundingCube.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"

ORV_DECLARE_LOGGING_CATEGORY(AirspaceManagementLog)

class AirspaceAdvisoryProvider;
class AirspaceFlightPlanProvider;
class AirspaceRestrictionProvider;
class AirspaceRulesetsProvider;
class AirspaceVehicleManager;
class AirspaceWeatherInfoProvider;
class MultiVehicleManager;
class OrvPositionManager;
class Vehicle;

// The station's airspace service: it owns the providers a concrete manager makes
// (rulesets, weather, advisories, restrictions, flight plan), keeps one region of
// interest for them, once a second tells which restriction zone the active vehicle
// has entered or is heading into, and answers which restrictions lie at a point of
// the map. It follows the application setting that switches the feature on. While
// the breach check runs, its prohibited zones hold back arming where geo-awareness is
// enforced.
class AirspaceManager : public OrvTool, public GeoAwarenessSource
{
    Q_OBJECT
    Q_PROPERTY(QString                      providerName    READ providerName   CONSTANT)
    Q_PROPERTY(AirspaceWeatherInfoProvider* weatherInfo     READ weatherInfo    CONSTANT)
    Q_PROPERTY(AirspaceAdvisoryProvider*    advisories      READ advisories     CONSTANT)
    Q_PROPERTY(AirspaceRulesetsProvider*    ruleSets        READ ruleSets       CONSTANT)
    Q_PROPERTY(AirspaceRestrictionProvider* airspaces       READ airspaces      CONSTANT)
    Q_PROPERTY(AirspaceFlightPlanProvider*  flightPlan      READ flightPlan     CONSTANT)
    Q_PROPERTY(bool                         connected       READ connected      NOTIFY connectedChanged)
    Q_PROPERTY(QString                      connectStatus   READ connectStatus  NOTIFY connectStatusChanged)
    Q_PROPERTY(AirspaceManager::AuthStatus  authStatus      READ authStatus     NOTIFY authStatusChanged)
    Q_PROPERTY(bool                         airspaceVisible READ airspaceVisible WRITE setAirspaceVisible NOTIFY airspaceVisibleChanged)
    Q_PROPERTY(QmlObjectListModel*          focusedInfo     READ focusedInfo    NOTIFY focusedInfoChanged)

public:
    AirspaceManager(OrvApplication* app, OrvToolbox* toolbox);
    ~AirspaceManager() override;

    // The framework's classes as the QML module "Orvane.Airspace" knows them (for
    // their enumerations); the constructor registers them.
    static void registerQmlTypes();

    enum AuthStatus {
        Unknown,
        Anonymous,
        Authenticated,
        Error
    };
    Q_ENUM(AuthStatus)

    enum RestrictionLevel {
        LEVEL_UNKNOWN = 0,
        LEVEL_ALTITUDE = 1,
        LEVEL_RESTRICTED = 2,
        LEVEL_PROHIBITED = 3,
        LEVEL_REQ_AUTHORIZATION = 4,
        LEVEL_CONDITIONAL = 5,
        LEVEL_NO_RESTRICTION = 6,
    };
    Q_ENUM(RestrictionLevel)

    // Region of interest from the map view (planView: the Plan view's map, whose
    // mission area is preferred while a permit is being planned).
    Q_INVOKABLE void setROI(const QGeoCoordinate& pointNW, const QGeoCoordinate& pointSE, bool planView, bool reset = false);
    Q_INVOKABLE bool removeItem(const QString& id);
    Q_INVOKABLE void refreshLoD(double zoom, const QGeoRectangle& viewport);
    // Fills focusedInfo with the restrictions at the coordinate; true when there is one.
    Q_INVOKABLE bool getRestrictionsAt(const QGeoCoordinate& coordinate);

    AirspaceWeatherInfoProvider* weatherInfo() { return _weatherProvider; }
    AirspaceAdvisoryProvider* advisories() { return _advisoryProvider; }
    AirspaceRulesetsProvider* ruleSets() { return _rulesetsProvider; }
    AirspaceRestrictionProvider* airspaces() { return _airspaceRestrictionProvider; }
    AirspaceFlightPlanProvider* flightPlan() { return _flightPlanProvider; }
    QmlObjectListModel* focusedInfo() { return &_focusedInfo; }

    // The vehicle manager and the station's position the manager follows while it
    // is enabled; setToolbox takes them from the toolbox, a test may set them first.
    void setServices(MultiVehicleManager* multiVehicleManager, OrvPositionManager* positionManager);

    // Timers, settable so that the checks can run faster.
    QTimer& positionTimer() { return _positionTimer; }
    QTimer& requestTimer() { return _requestTimer; }
    QTimer& updateTimer() { return _updateTimer; }
    const OrvGeoBoundingCube& roi() const { return _roi; }

    // One step of the breach check: the zones that hold the current position (and,
    // when moving, the predicted one) against those of the previous step; signals the
    // zones newly entered and newly ahead. The position timer runs it once a second.
    void checkBreaches(const QGeoCoordinate& current, const QGeoCoordinate& predicted, bool moving);
    const QSet<QString>& breachedNow() const { return _breachedNow; }
    const QSet<QString>& breachedFuture() const { return _breachedFuture; }

    // As the vehicles' arming restriction sees the service's zones: held while the
    // breach check runs; arming is held back inside a prohibited one.
    bool hasZones() const override;
    QStringList zonesForbiddingArmingAt(const QGeoCoordinate& coordinate) override;

    void setToolbox(OrvToolbox* toolbox) override;
    virtual QString providerName() const = 0;
    virtual bool airspaceVisible() { return _airspaceVisible; }
    virtual void setAirspaceVisible(bool set);
    virtual bool connected() const = 0;
    virtual QString connectStatus() const { return QString(); }
    virtual double maxAreaOfInterest() const { return _maxAreaOfInterest; }
    virtual AirspaceManager::AuthStatus authStatus() const { return Anonymous; }
    // Made once by every vehicle while it initialises; null: none.
    virtual AirspaceVehicleManager* instantiateVehicle(Vehicle& vehicle) = 0;

signals:
    void airspaceVisibleChanged();
    void connectedChanged();
    void connectStatusChanged();
    void authStatusChanged();
    void zoneBreachNow(QObject* airspace);
    void zoneBreachFuture(QObject* airspace);
    void zoneAllBreachesCleared();
    void focusedInfoChanged();

protected:
    virtual void _setROI(const OrvGeoBoundingCube& roi);
    virtual AirspaceRulesetsProvider* _instantiateRulesetsProvider() = 0;
    virtual AirspaceWeatherInfoProvider* _instatiateAirspaceWeatherInfoProvider() = 0;
    virtual AirspaceAdvisoryProvider* _instatiateAirspaceAdvisoryProvider() = 0;
    virtual AirspaceRestrictionProvider* _instantiateAirspaceRestrictionProvider() = 0;
    virtual AirspaceFlightPlanProvider* _instantiateAirspaceFlightPlanProvider() = 0;

    bool _airspaceVisible = false;
    AirspaceRulesetsProvider* _rulesetsProvider = nullptr;
    AirspaceWeatherInfoProvider* _weatherProvider = nullptr;
    AirspaceAdvisoryProvider* _advisoryProvider = nullptr;
    AirspaceRestrictionProvider* _airspaceRestrictionProvider = nullptr;
    AirspaceFlightPlanProvider* _flightPlanProvider = nullptr;
    double _maxAreaOfInterest = 500.0;
    QTimer _ruleUpdateTimer;
    QTimer _updateTimer;
    QTimer _requestTimer;
    QTimer _positionTimer;
    OrvGeoBoundingCube _roi;

private slots:
    void _updateRulesTimeout();
    void _updateTimeout();
    void _requestData();
    void _vehiclePositionTimeout();
    void _rulesChanged();
    void _enabledChanged(QVariant value);
    void _onGcsPositionChanged(QGeoCoordinate gcsPosition);
    void _onActiveVehicleChanged(Vehicle* vehicle);

private:
    void _updateToROI(bool reset);
    void _clearBreachDataOnLandedVahicle();
    void _clearFocusedInfo();
    QObject* _lastRecord(const QString& id) const;
    void _addFocused(QObject* record);
    void _watchRestrictionLists();
    void _restrictionsChanged();
    const AirspaceRestrictionIndex& _restrictionIndex();
    static bool _enableAirspaceManagement();
    static bool _serviceEnabled();

    QSet<QString> _breachedNow;
    QSet<QString> _breachedFuture;
    QGeoCoordinate _lastVehiclePosition;
    bool _vehicleFlying = false;
    QmlObjectListModel _focusedInfo;
    QGeoCoordinate _lastGcsPosition;
    // Guarded: a vehicle that goes while the feature is off must not be reached later.
    QPointer<Vehicle> _activeVehicle;
    MultiVehicleManager* _multiVehicleManager = nullptr;
    OrvPositionManager* _positionManager = nullptr;
    QList<QMetaObject::Connection> _enabledConnections;
    QList<QMetaObject::Connection> _focusedConnections;
    // Tells the vehicles once of the zones a reply brought or took away.
    QTimer _geoAwarenessTimer;
    // The records under a coordinate, from a grid over their boxes; rebuilt on the
    // first question after the lists or a shape changed.
    AirspaceRestrictionIndex _index;
    bool _indexDirty = true;
    QList<QMetaObject::Connection> _shapeConnections;
    std::vector<AirspaceRestriction*> _hits;
};
