/*
 * Holds the state common to vehicle data implementations and announces its changes. Setters store
 * the new value before they emit, so a listener that reads back through the base getter already
 * sees it.
 */
#include "VehicleData.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"

#include <algorithm>

namespace guided_actions {

VehicleData::VehicleData(QSharedPointer<VehicleCapabilities>&& capabilities, QSharedPointer<Telemetry>&& telemetry,
                         Altitude::Frames&& frames, QObject* parent)
    : QObject(parent), _capabilities(std::move(capabilities)), _telemetry(std::move(telemetry)),
      _frames(std::move(frames))
{
}

VehicleData::~VehicleData() = default;

// The whole list is checked before anything is stored, so one invalid frame leaves the old list in
// force. An empty list passes, and then no frame is supported. The signal fires even if the list
// is unchanged.
Result<void> VehicleData::setSupportedAltitudeFrames(const Altitude::Frames& frames)
{
    for (const Altitude::Frame frame : frames) {
        if (!Altitude::isValid(frame)) {
            qCWarning(GuidedActionsLog) << "setSupportedAltitudeFrames" << "invalid frame" << static_cast<int>(frame);
            return fail(Error::Code::AltitudeFrameInvalid);
        }
    }
    _frames = frames;
    emit supportedAltitudeFramesChanged(_frames);
    return {};
}

bool VehicleData::altitudeFrameSupported(Altitude::Frame frame) const
{
    return std::find(_frames.cbegin(), _frames.cend(), frame) != _frames.cend();
}

void VehicleData::_setStaticVehicleType(StaticVehicleType type)
{
    // Setting the same type again stays silent, so listeners hear real changes only.
    if (_staticType != type) {
        _staticType = type;
        emit staticVehicleTypeChanged(type);
    }
}

void VehicleData::_setDynamicVehicleType(DynamicVehicleType type)
{
    if (_dynamicType != type) {
        _dynamicType = type;
        emit dynamicVehicleTypeChanged(type);
    }
}

} // namespace guided_actions
