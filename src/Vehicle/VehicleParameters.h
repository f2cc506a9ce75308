#pragma once

#include "ParameterVehicle.h"

class Vehicle;

// What the vehicle's parameter managers see of their vehicle: its identity, links,
// versions and firmware plugin, and the application's messages. One per vehicle,
// owned by it and released only after both managers are gone.
class VehicleParameterAdapter : public ParameterVehicle
{
public:
    explicit VehicleParameterAdapter(Vehicle* vehicle) : _vehicle(vehicle) {}

    int             id() const override;
    int             defaultComponentId() const override;
    MAV_AUTOPILOT   firmwareType() const override;
    bool            isOfflineEditingVehicle() const override;
    bool            lowBandwidth() const override;
    LinkInterface*  priorityLink() const override;
    MAVLinkProtocol* mavlinkProtocol() const override;

    int     firmwareMajorVersion() const override;
    int     firmwareMinorVersion() const override;
    int     firmwarePatchVersion() const override;
    QString firmwareVersionTypeString() const override;
    QString gitHash() const override;
    QString firmwareTypeString() const override;
    QString vehicleTypeString() const override;

    void    parametersReadyPreChecks() override;
    FactMetaData* parameterMetaData(int componentId, const QString& name, FactMetaData::ValueType_t type) override;
    QString offlineEditingParamFile() const override;
    void    setOfflineEditingDefaultComponentId(int componentId) override;
    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override;
    int     remapParamNameHigestMinorVersionNumber(int majorVersion) const override;

    void    showAppMessage(const QString& message) override;
    void    reportMissingParameter(int componentId, const QString& name) override;
    QString applicationName() const override;
    QString userParamCachePath() const override;

private:
    Vehicle* _vehicle;
};
