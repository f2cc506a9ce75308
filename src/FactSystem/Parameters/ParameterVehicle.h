#pragma once

#include <QMap>
#include <QString>

#include "FactMetaData.h"
#include "MAVLinkLib.h"

class LinkInterface;
class MAVLinkProtocol;

// What a parameter manager needs of its vehicle and of the application around it.
// The vehicle implements it (or hands over an adapter); tests implement it over a
// real protocol service and loopback link. Every call comes from the main thread.
class ParameterVehicle
{
public:
    typedef QMap<QString, QString>                              RemapParamNameMap_t;
    typedef QMap<int, RemapParamNameMap_t>                      RemapParamNameMinorVersionRemapMap_t;
    typedef QMap<int, RemapParamNameMinorVersionRemapMap_t>     RemapParamNameMajorVersionMap_t;

    virtual ~ParameterVehicle();

    // ---- identity and link ----
    virtual int             id() const = 0;
    virtual int             defaultComponentId() const = 0;
    virtual MAV_AUTOPILOT   firmwareType() const = 0;
    virtual bool            isOfflineEditingVehicle() const { return false; }
    virtual bool            lowBandwidth() const { return false; }
    // The link messages go out on; may be null.
    virtual LinkInterface*  priorityLink() const = 0;
    // The station's protocol service; null for the offline-editing vehicle.
    virtual MAVLinkProtocol* mavlinkProtocol() const = 0;

    // ---- texts of the parameter file header ----
    virtual int     firmwareMajorVersion() const { return -1; }
    virtual int     firmwareMinorVersion() const { return -1; }
    virtual int     firmwarePatchVersion() const { return -1; }
    virtual QString firmwareVersionTypeString() const { return QString(); }
    virtual QString gitHash() const { return QString(); }
    virtual QString firmwareTypeString() const;
    virtual QString vehicleTypeString() const { return QStringLiteral("Unknown"); }

    // ---- metadata and firmware plugin ----
    // Metadata for a parameter of a component, owned by the vehicle (its component
    // information). Null: the manager gives the parameter plain metadata of the type.
    virtual FactMetaData* parameterMetaData(int componentId, const QString& name, FactMetaData::ValueType_t type)
    {
        Q_UNUSED(componentId) Q_UNUSED(name) Q_UNUSED(type)
        return nullptr;
    }
    // Told once when the initial load completes, before parametersReadyChanged(true).
    virtual void parametersReadyPreChecks() {}
    virtual QString offlineEditingParamFile() const { return QString(); }
    virtual void setOfflineEditingDefaultComponentId(int componentId) { Q_UNUSED(componentId) }
    virtual const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const;
    virtual int remapParamNameHigestMinorVersionNumber(int majorVersion) const { Q_UNUSED(majorVersion) return 0; }

    // ---- application ----
    virtual void    showAppMessage(const QString& message);
    virtual void    reportMissingParameter(int componentId, const QString& name);
    virtual QString applicationName() const;
    // The user's parameter set folder ("ParamCache" under the save folder); empty: none.
    virtual QString userParamCachePath() const { return QString(); }
};
