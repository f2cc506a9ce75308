/*
 * Feeds ground station positions to the vehicle as new home positions while the setting is on.
 * _selectSource picks the radio or the ground station position, and _setMobileOperationsSource
 * connects that source to _setMobileOperationsHome, which checks each position and sends the
 * command. The three stored connections keep a source from being connected twice and let
 * _stopFollowing undo them all. Switching the setting on runs the selection anew.
 */
#include "VehicleMobileOperations.h"

#include <cmath>
#include <limits>

#include "Fact.h"
#include "OrvLoggingCategory.h"
#include "ParameterManager.h"
#include "TerrainQuery.h"
#include "Vehicle.h"
#include "VehicleHost.h"

VehicleMobileOperations::VehicleMobileOperations(Vehicle* vehicle, Fact* enabledSetting, QObject* positionSource,
                                                 QObject* radioSource, Fact* useRadioSetting)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _enabledSetting(enabledSetting)
    , _positionSource(positionSource)
    , _radioSource(radioSource)
    , _useRadioSetting(useRadioSetting)
{
    if (!_enabledSetting) {
        return;
    }
    connect(_enabledSetting, &Fact::rawValueChanged, this, &VehicleMobileOperations::_mobileOperationsEnabledChanged);
    // The signal reports later changes only, so the starting value is read here.
    _enabled = _enabledSetting->rawValue().toBool();
    if (_enabled) {
        _selectSource();
    }
}

// With a position at 120 m and terrain at 135 m the result is 135; with unknown terrain it is 120.
// The NaN test is needed because a comparison with NaN is false and would let the NaN through as
// the result.
double VehicleMobileOperations::homeAltitude(double positionAltitude, double terrainAltitude)
{
    if (std::isnan(terrainAltitude) || positionAltitude > terrainAltitude) {
        return positionAltitude;
    }
    return terrainAltitude;
}

void VehicleMobileOperations::_selectSource()
{
    if (_radioSource && _useRadioSetting && _useRadioSetting->rawValue().toBool()) {
        if (!_radioValidConnection) {
            _radioValidConnection = connect(_radioSource, SIGNAL(radioCoordinateValidChanged(bool)),
                                            this, SLOT(_setMobileOperationsSource(bool)));
        }
        // The current validity is read as well, since a radio position that is already valid may
        // bring no further change signal.
        _setMobileOperationsSource(_radioSource->property("radioCoordinateValid").toBool());
    } else {
        _setMobileOperationsSource(false);
    }
}

// Connects the wanted source and disconnects the other, so home is not pulled between two
// positions. Calling it again with the same source changes nothing.
void VehicleMobileOperations::_setMobileOperationsSource(bool radioSource)
{
    if (radioSource && _radioSource) {
        qCDebug(VehicleLog) << "_setMobileOperationsSource" << "Use radio position";
        disconnect(_positionConnection);
        _positionConnection = {};
        if (!_radioConnection) {
            _radioConnection = connect(_radioSource, SIGNAL(radioCoordinateChanged(QGeoCoordinate)),
                                       this, SLOT(_setMobileOperationsHome(QGeoCoordinate)));
        }
        if (!_radioSourceEnforced) {
            _radioSourceEnforced = true;
            qCDebug(VehicleLog) << "Enforce mobile operations radio source: disconnect the source signal.";
            // With the validity signal disconnected, a later loss of the radio position cannot
            // switch back to the ground station's.
            disconnect(_radioValidConnection);
            _radioValidConnection = {};
        }
        return;
    }
    qCDebug(VehicleLog) << "Use gcs position";
    disconnect(_radioConnection);
    _radioConnection = {};
    if (!_positionConnection && _positionSource) {
        _positionConnection = connect(_positionSource, SIGNAL(gcsPositionChanged(QGeoCoordinate)),
                                      this, SLOT(_setMobileOperationsHome(QGeoCoordinate)));
    }
}

void VehicleMobileOperations::_stopFollowing()
{
    for (QMetaObject::Connection* connection : { &_radioValidConnection, &_radioConnection, &_positionConnection }) {
        disconnect(*connection);
        *connection = {};
    }
    // The next time the setting is switched on, the source is chosen afresh.
    _radioSourceEnforced = false;
}

void VehicleMobileOperations::_mobileOperationsEnabledChanged(const QVariant& value)
{
    _enabled = value.toBool();
    if (_enabled) {
        ParameterManager* parameters = _vehicle->parameterManager();
        static const QString homeEnabled = QStringLiteral("DUV_HOME_EN");
        // Only a parameter that exists and is 0 refuses the feature; a vehicle without it is let
        // through.
        if (parameters && parameters->parameterExists(parameters->defaultComponentId(), homeEnabled)
                && parameters->getParameter(parameters->defaultComponentId(), homeEnabled)->rawValue().toInt() == 0) {
            // When the setting reports this change, the slot runs again with false, which clears
            // _enabled and drops the connections.
            _enabledSetting->setRawValue(false);
            vehicleHost()->showAppDialog(tr("Mobile Operations"),
                                         tr("Feature requires DUV_HOME_EN enabled to set the home position automatically."),
                                         VehicleHost::InfoDialog);
            return;
        }
        qCDebug(VehicleLog) << "Enable mobile operations";
        _selectSource();
    } else {
        qCDebug(VehicleLog) << "Disable mobile operations";
        _stopFollowing();
    }
}

void VehicleMobileOperations::_setMobileOperationsHome(const QGeoCoordinate& coordinate)
{
    // A two-dimensional position has a NaN altitude and is skipped, since home needs a height.
    if (!_enabled || !coordinate.isValid() || std::isnan(coordinate.altitude())) {
        return;
    }
    // Without a vehicle position and a home to compare with, the whole feature is switched off,
    // not just this update skipped.
    if (!_vehicle->coordinate().isValid() || !_vehicle->homePosition().isValid()) {
        if (_enabledSetting) {
            _enabledSetting->setRawValue(false);
        }
        vehicleHost()->showAppDialog(tr("Mobile Operations"), tr("Feature disabled, requires a valid global position."),
                                     VehicleHost::WarningDialog);
        return;
    }
    // distanceTo ignores altitude, so a station that only rises or sinks sends nothing. At exactly
    // 2 m nothing is sent either.
    if (_vehicle->homePosition().distanceTo(coordinate) <= minimumMoveMeters) {
        return;
    }

    MAVLinkProtocol::CommandPayload payload(_vehicle, MAV_CMD_DO_SET_HOME);
    // COMMAND_INT has integer fields for latitude and longitude; 32-bit floats can be off by some
    // decimeters at large longitudes.
    payload.commandInt = true;
    payload.frame = MAV_FRAME_GLOBAL;
    payload.param1 = 0;     // use the given location
    payload.param4 = std::numeric_limits<float>::quiet_NaN();
    payload.param5 = coordinate.latitude();
    payload.param6 = coordinate.longitude();
    double terrain = std::numeric_limits<double>::quiet_NaN();
    bool error = false;
    if (!TerrainAtCoordinateQuery::getAltitudeForCoordinate(coordinate, terrain, error) || error) {
        // A failed query may have written to terrain, so it is set back to unknown.
        terrain = std::numeric_limits<double>::quiet_NaN();
    }
    // In MAV_FRAME_GLOBAL this is height above mean sea level, not above the old home.
    payload.param7 = static_cast<float>(homeAltitude(coordinate.altitude(), terrain));
    _vehicle->sendMavCommand(payload);
}
