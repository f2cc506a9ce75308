#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(FactPanelControllerLog)

class Fact;
class MultiVehicleManager;
class ParameterManager;
class Vehicle;

// Hands a QML page the parameters of the active vehicle: lookups that report missing
// parameters, enumeration filtering, and a wait for parameters that arrive late.
class FactPanelController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Vehicle* vehicle READ vehicle NOTIFY vehicleChanged)

public:
    FactPanelController();
    // The same with an explicit multi-vehicle manager (tests, derived controllers).
    explicit FactPanelController(MultiVehicleManager* manager);
    ~FactPanelController() override;

    Vehicle* vehicle() const { return _vehicle; }

    Q_INVOKABLE Fact*   getParameterFact(int componentId, const QString& name, bool reportMissing = true);
    Q_INVOKABLE bool    parameterExists(int componentId, const QString& name);
    Q_INVOKABLE Fact*   applyFilter(Fact* fact, QVariantList keptEntries);
    Q_INVOKABLE void    getMissingParameters(QStringList rgNames);

    // The parameter manager of a vehicle, null without a vehicle.
    static ParameterManager* parameterManagerOf(Vehicle* vehicle);

    void setMissingCheckIntervalForTesting(int msecs) { _missingCheckTimer.setInterval(msecs); }

signals:
    void vehicleChanged();
    void missingParametersAvailable();

protected:
    void _reportMissingParameter(int componentId, const QString& name);

    Vehicle*    _vehicle = nullptr;
    QStringList _awaitedParameters;

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);
    void _checkForMissingParameters();

private:
    void _init(MultiVehicleManager* manager);

    QTimer      _missingCheckTimer;
};
