/*
 * Declares a source of yes-or-no answers about a vehicle and an adapter that shows them as
 * read-only Qt properties. The adapter calls the source's virtual getters, so a derived source can
 * supply other answers. One signal without a value covers all the flags: on it, a listener reads
 * the getters again.
 */
#pragma once

#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>

class Vehicle;

namespace guided_actions {

// The capability flags that decide which guided actions the operator is offered, asked
// of the vehicle's firmware plugin on every read.
class VehicleCapabilities : public QObject
{
    Q_OBJECT

public:
    static Result<QSharedPointer<VehicleCapabilities>> createShared(Vehicle* vehicle);

    // Accepts null, unlike createShared, which returns VehicleIsNull; here null is only logged.
    explicit VehicleCapabilities(Vehicle* vehicle, QObject* parent = nullptr);

    virtual bool guidedModeSupported() const;
    virtual bool pauseVehicleSupported() const;
    virtual bool orbitModeSupported() const;
    virtual bool figureEightSupported() const;
    virtual bool takeoffVehicleSupported() const;

signals:
    void capabilitiesChanged();

private:
    // Takes an int so that a capability can also be given by number.
    bool _capable(int capability) const;

    Vehicle* _vehicle;
};

class VehicleCapabilitiesUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool guidedModeSupported READ guidedModeSupported NOTIFY capabilitiesChanged)
    Q_PROPERTY(bool pauseVehicleSupported READ pauseVehicleSupported NOTIFY capabilitiesChanged)
    Q_PROPERTY(bool orbitModeSupported READ orbitModeSupported NOTIFY capabilitiesChanged)
    Q_PROPERTY(bool figureEightSupported READ figureEightSupported NOTIFY capabilitiesChanged)
    Q_PROPERTY(bool takeoffVehicleSupported READ takeoffVehicleSupported NOTIFY capabilitiesChanged)

public:
    VehicleCapabilitiesUiAdapter(const QSharedPointer<VehicleCapabilities>& capabilities, QObject* parent = nullptr);

    bool guidedModeSupported() const;
    bool pauseVehicleSupported() const;
    bool orbitModeSupported() const;
    bool figureEightSupported() const;
    bool takeoffVehicleSupported() const;

signals:
    void capabilitiesChanged();

private:
    // Shared ownership keeps the source alive as long as the adapter.
    QSharedPointer<VehicleCapabilities> _capabilities;
};

} // namespace guided_actions
