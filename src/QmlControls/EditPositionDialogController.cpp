/*
 * Moves one position between the dialog's fields and _coordinate. initValues spreads the position
 * over the fields of all four notations; each setFrom method goes the other way, from a single
 * source to the position, and ends in coordinateChanged. A successful setFrom call or
 * setCoordinate does not refresh the fields, so initValues has to be called for them to follow.
 * Field metadata is loaded by the first controller and shared by later ones.
 */
#include "EditPositionDialogController.h"

#include "FactMetaData.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "Math/OrvGeo.h"
#include "OrvToolbox.h"
#include "Vehicle.h"

QMap<QString, FactMetaData*> EditPositionDialogController::_metaDataMap;

namespace {

QObject* metaDataOwner()
{
    // Shared by every dialog for the life of the program.
    static QObject owner;
    return &owner;
}

// Null while the application or its toolbox does not exist; setFromVehicle then does nothing.
MultiVehicleManager* programVehicles()
{
    OrvApplication* app = orvApp();
    return app && app->toolbox() ? app->toolbox()->multiVehicleManager() : nullptr;
}

} // namespace

// The manager is looked up once, here, so one created later is not picked up by this controller.
EditPositionDialogController::EditPositionDialogController()
    : EditPositionDialogController(programVehicles())
{
}

EditPositionDialogController::EditPositionDialogController(MultiVehicleManager* vehicles)
    : _vehicles(vehicles)
    , _latitudeFact(0, QLatin1String(_latitudeFactName), FactMetaData::Double)
    , _longitudeFact(0, QLatin1String(_longitudeFactName), FactMetaData::Double)
    , _zoneFact(0, QLatin1String(_zoneFactName), FactMetaData::Uint8)
    , _hemisphereFact(0, QLatin1String(_hemisphereFactName), FactMetaData::Uint8)
    , _eastingFact(0, QLatin1String(_eastingFactName), FactMetaData::Double)
    , _northingFact(0, QLatin1String(_northingFactName), FactMetaData::Double)
    , _mgrsFact(0, QLatin1String(_mgrsFactName), FactMetaData::String)
    , _dmsLatFact(0, QLatin1String(_dmsLatFactName), FactMetaData::String)
    , _dmsLonFact(0, QLatin1String(_dmsLonFactName), FactMetaData::String)
{
    _setupFacts();
}

void EditPositionDialogController::_setupFacts()
{
    // An empty map means no controller has loaded the metadata yet, or that loading gave nothing,
    // in which case the next controller tries again.
    if (_metaDataMap.isEmpty()) {
        // Registers the compiled-in resource explicitly, since a linker may drop that registration
        // when the resource sits in a static library.
        Q_INIT_RESOURCE(EditPositionDialog);
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/EditPositionDialog.FactMetaData.json"),
                                                           metaDataOwner());
    }
    for (Fact* fact : { &_latitudeFact, &_longitudeFact, &_zoneFact, &_hemisphereFact, &_eastingFact, &_northingFact, &_mgrsFact,
                        &_dmsLatFact, &_dmsLonFact }) {
        // The fact names double as keys into the JSON metadata, so both must be renamed together.
        // A name not found gives null, and the fact keeps the metadata it was built with.
        if (FactMetaData* metaData = _metaDataMap.value(fact->name())) {
            fact->setMetaData(metaData);
        }
    }
}

void EditPositionDialogController::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate != _coordinate) {
        _coordinate = coordinate;
        emit coordinateChanged(coordinate);
    }
}

void EditPositionDialogController::initValues()
{
    _latitudeFact.setRawValue(_coordinate.latitude());
    _longitudeFact.setRawValue(_coordinate.longitude());

    double easting = 0;
    double northing = 0;
    const int zone = convertGeoToUTM(_coordinate, easting, northing);
    // UTM zones run from 1 to 60. Any other result means there is no UTM form, and the four UTM
    // fields keep what they held.
    if (zone >= 1 && zone <= 60) {
        _zoneFact.setRawValue(zone);
        // 1 stands for south and 0 for north, as setFromUTM reads it back: latitude -33.9 gives 1,
        // the equator gives 0.
        _hemisphereFact.setRawValue(_coordinate.latitude() < 0 ? 1 : 0);
        _eastingFact.setRawValue(easting);
        _northingFact.setRawValue(northing);
    }

    const QString mgrs = convertGeoToMGRS(_coordinate);
    if (!mgrs.isEmpty()) {
        _mgrsFact.setRawValue(mgrs);
    }

    const QStringList dms = convertGeoToDmsString(_coordinate);
    if (dms.count() >= 2) {
        _dmsLatFact.setRawValue(dms[0]);
        _dmsLonFact.setRawValue(dms[1]);
    }
}

void EditPositionDialogController::setFromGeo()
{
    // Latitude and longitude are replaced in place, so an altitude already in the position stays.
    _coordinate.setLatitude(_latitudeFact.rawValue().toDouble());
    _coordinate.setLongitude(_longitudeFact.rawValue().toDouble());
    emit coordinateChanged(_coordinate);
}

void EditPositionDialogController::setFromUTM()
{
    if (convertUTMToGeo(_eastingFact.rawValue().toDouble(), _northingFact.rawValue().toDouble(), _zoneFact.rawValue().toInt(),
                        _hemisphereFact.rawValue().toInt() == 1, _coordinate)) {
        emit coordinateChanged(_coordinate);
    } else {
        initValues();
    }
}

void EditPositionDialogController::setFromMGRS()
{
    if (convertMGRSToGeo(_mgrsFact.rawValue().toString(), _coordinate)) {
        emit coordinateChanged(_coordinate);
    } else {
        initValues();
    }
}

void EditPositionDialogController::setFromDms()
{
    if (convertDmsToGeo(_dmsLatFact.rawValue().toString(), _dmsLonFact.rawValue().toString(), _coordinate)) {
        emit coordinateChanged(_coordinate);
    } else {
        initValues();
    }
}

void EditPositionDialogController::setFromVehicle()
{
    // _vehicles is a QPointer, so it reads as null once the manager is destroyed.
    Vehicle* vehicle = _vehicles ? _vehicles->activeVehicle() : nullptr;
    if (!vehicle) {
        return;
    }
    _coordinate = vehicle->coordinate();
    emit coordinateChanged(_coordinate);
}
