/*
 * Turns an optional flight speed into one DO_CHANGE_SPEED item and recognises such an item when a
 * mission is read back. The constructor seeds the speed from the vehicle's hover or cruise
 * default, and setAvailable must have accepted the vehicle before scanForSection takes anything. A
 * successful scan ends in setSpecifyFlightSpeed, the same path an edit takes, so signals and
 * changed state follow. appendSectionItems writes the fields that scanForSection tests, so the two
 * must change together.
 */
#include "SpeedSection.h"

#include "ClassMetaData.h"
#include "FactMetaData.h"
#include "MissionItem.h"
#include "Vehicle.h"

QMap<QString, FactMetaData*> SpeedSection::_metaDataMap;

SpeedSection::SpeedSection(PlanMasterController* masterController, QObject* parent)
    : Section(masterController, parent)
    , _flightSpeedFact(0, QLatin1String(_flightSpeedName), FactMetaData::Double)
{
    // The map is shared by all sections and filled by the first one. Q_INIT_RESOURCE registers the
    // embedded JSON before it is opened.
    if (_metaDataMap.isEmpty()) {
        Q_INIT_RESOURCE(MissionCommands);
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/SpeedSection.FactMetaData.json"), classMetaDataOwner());
    }

    FactMetaData* fileMetaData = _metaDataMap.value(QLatin1String(_flightSpeedName));
    _flightSpeedMetaData = fileMetaData ? new FactMetaData(*fileMetaData, this) : new FactMetaData(FactMetaData::Double, QLatin1String(_flightSpeedName), this);

    // Without a vehicle the speed and its default are 0 and the maximum stays that of the
    // metadata.
    double flightSpeed = 0;
    if (Vehicle* vehicle = _controllerVehicle()) {
        if (vehicle->multiRotor()) {
            flightSpeed = vehicle->defaultHoverSpeed();
            _flightSpeedMetaData->setRawMax(vehicle->defaultHoverSpeedMax());
        } else {
            flightSpeed = vehicle->defaultCruiseSpeed();
        }
    }
    _flightSpeedMetaData->setRawDefaultValue(flightSpeed);
    _flightSpeedFact.setMetaData(_flightSpeedMetaData);
    _flightSpeedFact.setRawValue(flightSpeed);

    connect(this, &SpeedSection::specifyFlightSpeedChanged, this, &SpeedSection::settingsSpecifiedChanged);
    connect(this, &SpeedSection::specifyFlightSpeedChanged, this, &SpeedSection::_updateSpecifiedFlightSpeed);
    connect(&_flightSpeedFact, &Fact::valueChanged, this, &SpeedSection::_updateSpecifiedFlightSpeed);
}

bool SpeedSection::_groundSpeedVehicle() const
{
    Vehicle* vehicle = _controllerVehicle();
    return vehicle && (vehicle->multiRotor() || vehicle->boat());
}

double SpeedSection::specifiedFlightSpeed() const
{
    return _specifyFlightSpeed ? _flightSpeedFact.rawValue().toDouble() : qQNaN();
}

// One-way: once available the section stays so, and a call with false changes nothing.
void SpeedSection::setAvailable(bool available)
{
    // Fixed-wing, VTOL and other vehicles fly their own cruise speed: the section is
    // never offered for them.
    if (!_available && available && _groundSpeedVehicle()) {
        _available = true;
        emit availableChanged(true);
    }
}

void SpeedSection::setSpecifyFlightSpeed(bool specifyFlightSpeed)
{
    if (specifyFlightSpeed != _specifyFlightSpeed) {
        _specifyFlightSpeed = specifyFlightSpeed;
        emit specifyFlightSpeedChanged(specifyFlightSpeed);
        setDirty(true);
        emit itemCountChanged(itemCount());
    }
}

void SpeedSection::_updateSpecifiedFlightSpeed()
{
    // While no speed is specified, an edit of the fact does not alter the mission, so nothing is
    // marked or announced.
    if (_specifyFlightSpeed) {
        setDirty(true);
        emit specifiedFlightSpeedChanged(specifiedFlightSpeed());
    }
}

void SpeedSection::appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum)
{
    if (!_specifyFlightSpeed) {
        return;
    }
    // For a multi-rotor at 5 m/s the item carries 1 (ground speed), 5, and -1, which leaves the
    // throttle alone.
    const bool groundSpeed = _groundSpeedVehicle();
    // -2 returns any other vehicle to its default speed.
    items.append(new MissionItem(seqNum++, MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION,
                                 groundSpeed ? 1 : 0,
                                 groundSpeed ? _flightSpeedFact.rawValue().toDouble() : -2,
                                 -1, 0, 0, 0, 0,
                                 true, false, missionItemParent));
}

bool SpeedSection::scanForSection(QmlObjectListModel* visualItems, int scanIndex)
{
    if (!_available) {
        return false;
    }
    MissionItem* item = simpleItemRecord(visualItems, scanIndex);
    if (!item) {
        return false;
    }
    // An item with other values in these fields did not come from appendSectionItems and stays a
    // plan item of its own.
    if (item->command() != MAV_CMD_DO_CHANGE_SPEED || item->param3() != -1
            || item->param4() != 0 || item->param5() != 0 || item->param6() != 0 || item->param7() != 0) {
        return false;
    }
    Vehicle* vehicle = _controllerVehicle();
    // The speed type must fit the vehicle. Without a vehicle, param1 is not tested at all.
    if (vehicle) {
        if ((vehicle->multiRotor() || vehicle->boat()) && item->param1() != 1) {
            return false;
        }
        if ((vehicle->fixedWing() || vehicle->vtol()) && item->param1() != 0) {
            return false;
        }
    }
    // Copied first, because the record belongs to the item about to be removed.
    const double speed = item->param2();
    removeScannedItem(visualItems, scanIndex);
    _flightSpeedFact.setRawValue(speed);
    setSpecifyFlightSpeed(true);
    return true;
}
