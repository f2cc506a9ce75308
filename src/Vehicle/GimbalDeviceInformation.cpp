/*
 * Starts a repeating timer for the record's whole life and turns each timeout into a request
 * signal carrying the component id.
 */
#include "GimbalDeviceInformation.h"

#include "GimbalManager.h"
#include "MAVLinkLib.h"

GimbalDeviceInformation::GimbalDeviceInformation(uint8_t componentId, uint8_t gimbalDeviceId, QObject* parent)
    : QObject(parent)
    , _componentId(componentId)
    , _gimbalDeviceId(gimbalDeviceId)
{
    _requestTimer.setInterval(kRequestIntervalMsecs);
    connect(&_requestTimer, &QTimer::timeout, this, [this]() { emit requestGimbalDeviceInformation(_componentId); });
    _requestTimer.start();
}

GimbalDeviceInformation::~GimbalDeviceInformation()
{
    qCDebug(GimbalManagerLog) << "Device information destroyed for component id" << _componentId;
}

// Stays false until a manager information message has delivered capability flags, since they start
// at 0.
bool GimbalDeviceInformation::canPointLocationGlobal() const
{
    return (_capFlags & GIMBAL_MANAGER_CAP_FLAGS_CAN_POINT_LOCATION_GLOBAL) != 0;
}
