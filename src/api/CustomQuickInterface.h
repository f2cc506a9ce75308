#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(CustomLog)

class LTEControl;
class MultiVehicleManager;
class QJSEngine;
class QQmlEngine;
class Vehicle;

// The build's QML singleton. It follows the active vehicle and owns the vehicles' LTE
// modem controls: a vehicle whose registry says it has LTE gets one on the first
// heartbeat of its onboard computer, and the control goes with the vehicle.
class CustomQuickInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LTEControl* lteControl READ lteControl NOTIFY lteControllerChanged)

public:
    CustomQuickInterface(QQmlEngine* engine, QObject* parent);
    ~CustomQuickInterface() override;

    // Follows the vehicles of the toolbox's vehicle manager, or of the one given.
    void init();
    void init(MultiVehicleManager* manager);

    // The active vehicle's control, or null.
    LTEControl* lteControl() const;
    bool        hasLTE() const { return _hasLTE; }

    // The QML types of this object: the singleton "CustomQuickInterface" 1.0 and the
    // LTE control ("Orvane" and "Orvane.Controllers").
    static void registerQmlTypes();
    static QObject* singletonFactory(QQmlEngine* engine, QJSEngine* scriptEngine);

signals:
    void lteControllerChanged();

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _mavlinkMessageReceived(const mavlink_message_t& message);
    void _mavCommandParamResult(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int action, int transactionId);
    void _resetVehicleComponents();
    void _onRegistryChangesFinished();

private:
    bool                            _hasLTE = false;
    QPointer<Vehicle>               _vehicle;
    QQmlEngine*                     _engine = nullptr;
    QMap<Vehicle*, LTEControl*>     _lteControls;
};
