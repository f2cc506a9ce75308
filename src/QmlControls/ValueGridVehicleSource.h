#pragma once

#include <QObject>

class FactGroup;

// Where value-grid cells find the vehicle whose facts they show: the active
// vehicle, or the offline-editing vehicle when none is active. The program
// installs one that forwards the multi-vehicle manager; without one, cells see
// no vehicle and stay unbound.
class ValueGridVehicleSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ValueGridVehicleSource() override;

    virtual FactGroup* activeVehicle() const = 0;
    virtual FactGroup* offlineEditingVehicle() const = 0;

    // Not owned; null removes it. Cells created afterwards use it.
    static void install(ValueGridVehicleSource* source);
    static ValueGridVehicleSource* instance();

signals:
    // Announced before the previous vehicle is deleted.
    void activeVehicleChanged(FactGroup* activeVehicle);
};
