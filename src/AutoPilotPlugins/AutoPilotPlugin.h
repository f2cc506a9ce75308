#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class FirmwarePlugin;
class Vehicle;
class VehicleComponent;

// The setup side of one vehicle: its list of setup pages, whether every one of them
// is set up, the page that must be set up before another may be opened, and the
// checks once the vehicle's parameters have loaded. Made by the firmware plugin with
// the vehicle as parent.
class AutoPilotPlugin : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList vehicleComponents READ vehicleComponents NOTIFY vehicleComponentsChanged)
    Q_PROPERTY(bool         setupComplete     READ setupComplete     NOTIFY setupCompleteChanged)

public:
    AutoPilotPlugin(Vehicle* vehicle, QObject* parent);
    ~AutoPilotPlugin() override;

    // Called by the parameter manager once the first load is complete. Derived plugins
    // call this first.
    virtual void parametersReadyPreChecks();
    virtual const QVariantList& vehicleComponents() = 0;
    // Drops the list; the next vehicleComponents() builds it again.
    virtual void resetVehicleComponents() = 0;
    // The name of the component to set up before the given one; empty when none.
    Q_INVOKABLE virtual QString prerequisiteSetup(VehicleComponent* component) const = 0;

    bool setupComplete() const { return _setupComplete; }

    Vehicle* vehicle() const { return _vehicle; }

signals:
    void setupCompleteChanged(bool setupComplete);
    void vehicleComponentsChanged();

protected:
    // Connects the setup state of every component of the list to the aggregate, once
    // per component. Plugins that rebuild their list call it, and _recalcSetupComplete,
    // after the rebuild.
    void _connectComponents();
    // The names of the listed components that are not set up, in list order.
    QStringList _componentsNeedingSetup();

    Vehicle*        _vehicle;
    FirmwarePlugin* _firmwarePlugin;

protected slots:
    void _recalcSetupComplete();

private:
    bool            _setupComplete = false;
};
