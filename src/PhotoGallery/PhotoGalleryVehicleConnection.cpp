#include "PhotoGalleryVehicleConnection.h"

#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleAddress.h"

PhotoGalleryVehicleConnection::PhotoGalleryVehicleConnection(QObject* parent)
    : QObject(parent), _downloader(new AsyncPhotoDownload(nullptr, this))
{
}

PhotoGalleryVehicleConnection::~PhotoGalleryVehicleConnection()
{
    _vehicles.clear();
    delete _downloader;
}

void PhotoGalleryVehicleConnection::setMultiVehicleManager(MultiVehicleManager* manager)
{
    _vehicles.clear();
    _manager = manager;
    if (_manager) {
        connect(_manager, &MultiVehicleManager::vehicleAdded, this, &PhotoGalleryVehicleConnection::addVehicle);
        connect(_manager, &MultiVehicleManager::vehicleRemoved, this, &PhotoGalleryVehicleConnection::removeVehicle);
    }
}

PhotoFileStoreInterface* PhotoGalleryVehicleConnection::store() const
{
    return _downloader->store();
}

void PhotoGalleryVehicleConnection::setStore(PhotoFileStoreInterface* store)
{
    _downloader->setStore(store);
}

QList<PhotoGalleryVehicleConnection::VehicleEntry>::iterator PhotoGalleryVehicleConnection::findVehicle(
    Vehicle* vehicle)
{
    return std::find_if(_vehicles.begin(), _vehicles.end(),
                        [vehicle](const VehicleEntry& entry) { return entry.vehicle == vehicle; });
}

void PhotoGalleryVehicleConnection::_updateVehicleHost(Vehicle* vehicle)
{
    _downloader->setVehicleHost(vehicle->name(), vehicleNetworkAddress(vehicle));
}

void PhotoGalleryVehicleConnection::addVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    _vehicles.append(VehicleEntry{vehicle});
    _updateVehicleHost(vehicle);
    // The address follows the vehicle's priority link.
    connect(vehicle, &Vehicle::priorityLinkNameChanged, this, [this, vehicle]() {
        if (findVehicle(vehicle) != _vehicles.end()) {
            _updateVehicleHost(vehicle);
        }
    });
    connect(vehicle, &Vehicle::armedChanged, _downloader, &AsyncPhotoDownload::vehicleArmedChanged);
    _downloader->vehicleArmedChanged(vehicle->armed());
}

void PhotoGalleryVehicleConnection::removeVehicle(Vehicle* vehicle)
{
    const auto entry = findVehicle(vehicle);
    if (entry != _vehicles.end()) {
        _vehicles.erase(entry);
    }
}
