#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include "QuickVehicleMenuItem.h"

class Fact;
class HealthAndArmingCheckReport;
class Vehicle;

// The menu rows that follow the active vehicle. Each one watches one part of the
// vehicle or of the station and keeps its own row through the base's setters.

// The cloud tab: a fixed row.
class CloudMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    static constexpr const char* kTitleCloudMenuItem = "Cloud";
    explicit CloudMenuItem(QObject* parent);
};

// "System Health": the vehicle's health and arming checks in one status.
class ArmingCheckMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    static constexpr const char* kSystemHealthTitle = "System Health";
    ArmingCheckMenuItem(Vehicle* vehicle, QObject* parent);

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _healthAndArmingCheckUpdated();

private:
    QPointer<Vehicle>                       _vehicle;
    QPointer<HealthAndArmingCheckReport>    _report;
};

// "Connectivity": whether the vehicle reaches the internet, by the cloud connection
// status or by its own Wi-Fi station.
class ConnectivityMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    static constexpr const char* kConnectivityTitle = "Connectivity";
    explicit ConnectivityMenuItem(QObject* parent);

private slots:
    void _update();
    void _activeVehicleChanged(Vehicle* vehicle);

private:
    void _setupConnection();
};

// "RemoteID": the state of the vehicle's Remote ID component; hidden while disabled.
class RemoteIDMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    explicit RemoteIDMenuItem(QObject* parent);

private slots:
    void _update();
    void _activeVehicleChanged(Vehicle* vehicle);

private:
    void _setupConnection();

    QPointer<Vehicle> _vehicle;
};

// "Select Controller": the pilot input device the vehicle is set for.
class QuvoInputTypeMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    static constexpr const char* kSelectControllerTitle = "Select Controller";
    static constexpr const char* kInputTypeParam = "QUVO_INPUT_TYPE";
    explicit QuvoInputTypeMenuItem(QObject* parent);

    Q_INVOKABLE QString getImageSource(int index) const;

private slots:
    void _onActiveVehicleChanged(Vehicle* activeVehicle);
    void _onParamReady();
    void _onQUVOInputTypeChanged();

private:
    QPointer<Vehicle>   _vehicle;
    QPointer<Fact>      _fact;
};

// "GPS Advanced Settings": shown for vehicles with GNSS-denied support; keeps the
// station's GNSS-denied display off for the others.
class GpsMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    static constexpr const char* kGpsTitle = "GPS Advanced Settings";
    explicit GpsMenuItem(QObject* parent);

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _onEnableGpsDeniedFeatures();
    void _onDisplayGNSSDeniedFeatures(QVariant value);

private:
    void _setupConnection();
    void _disableSettings();

    QPointer<Vehicle> _vehicle;
};

// "Active Tasks": the worst state of the tasks that run on the vehicle.
class ProgressMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    explicit ProgressMenuItem(QObject* parent);

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _updateProgressStatusList(QVariantList progressStatusList);
    void _updateRequestTimeOut(bool requestTimedOut);

private:
    void _setupConnection();
    // The one connection of the task monitor's time-out to a row: the newest row's.
    static QMetaObject::Connection& _lastTaskMonitorConnection();

    QPointer<Vehicle> _vehicle;
    // The last list the vehicle reported held records.
    bool _hasRecords = false;
};

// "Sensors": whether the calibration parameters say the sensors are calibrated.
class SensorsMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    static const QStringList _deviceIDs;
    static const char* const _magEnabledParam;
    static const char* const _magCalParam;
    static const char* const _airspeedEnabledParam;
    static const char* const _hasAirspeedSensorParam;
    static const char* const _airspeedCalParam;

    explicit SensorsMenuItem(QObject* parent);

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _vehicleParametersReady(bool parametersReady);
    void _updateStatus();

private:
    bool _areSensorsHealthy() const;
    QStringList _triggerList() const;
    void _setupConnection();

    QPointer<Vehicle>   _vehicle;
    bool                _parametersReady = false;
};

// "Storage": keeps the guided-action altitude frame off HGT while secure mode is on.
class StorageMenuItem : public QuickVehicleMenuItem
{
    Q_OBJECT
public:
    static constexpr const char* kStorageTitle = "Storage";
    explicit StorageMenuItem(QObject* parent);

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _retrieveFact();
    void _changedAltitudeFrame();

private:
    void _setupConnection();

    QPointer<Vehicle>   _vehicle;
    QPointer<Fact>      _fact;
};
