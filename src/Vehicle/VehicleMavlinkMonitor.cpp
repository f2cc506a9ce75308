/*
 * Filters the protocol's traffic reports down to one vehicle's and keeps the latest totals.
 */
#include "VehicleMavlinkMonitor.h"

#include "MAVLinkProtocol.h"
#include "VehicleHost.h"

VehicleMavlinkMonitor::VehicleMavlinkMonitor(QObject* parent, int vehicleId)
    : QObject(parent)
    , _vehicleId(vehicleId)
{
    // Without a protocol object nothing is connected and both counters stay empty strings.
    if (MAVLinkProtocol* protocol = vehicleMavlinkProtocol()) {
        connect(protocol, &MAVLinkProtocol::mavlinkMessageStatus, this, &VehicleMavlinkMonitor::_mavlinkMessageStatus);
    }
}

void VehicleMavlinkMonitor::_mavlinkMessageStatus(int uasId, const QString& totalSent, const QString& totalDuplicate)
{
    // The signal names the vehicle it concerns; others' totals are ignored.
    if (uasId != _vehicleId) {
        return;
    }
    _mavlinkSentCount = totalSent;
    _mavlinkDuplicateCount = totalDuplicate;
    emit mavlinkStatusChanged();
}
