#include "PhotoGalleryVehicleConnection.h"

#include "MultiVehicleManager.h"
#include "OrvCameraManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleAddress.h"
#include "VehicleHost.h"

#include <QPointer>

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
    // The same manager again changes nothing: taking its vehicles a second time
    // would wire each of them twice.
    if (manager == _manager) {
        return;
    }
    _vehicles.clear();
    _manager = manager;
    if (_manager) {
        connect(_manager, &MultiVehicleManager::vehicleAdded, this, &PhotoGalleryVehicleConnection::addVehicle);
        connect(_manager, &MultiVehicleManager::vehicleRemoved, this, &PhotoGalleryVehicleConnection::removeVehicle);
        // Vehicles that connected before the gallery was given the manager are
        // followed as well as those that join later.
        QmlObjectListModel* vehicles = _manager->vehicles();
        for (int i = 0; i < vehicles->count(); ++i) {
            addVehicle(vehicles->value<Vehicle*>(i));
        }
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
    // A camera's photo URL names a host of the vehicle's own: an address the vehicle
    // speaks MAVLink from, or the vehicle computer's address of the settings (the one
    // that serves the photos when MAVLink comes over a serial radio). Asked anew for
    // every photo, so the hosts follow the vehicle's links.
    QPointer<Vehicle> guarded(vehicle);
    _downloader->setVehicleHosts(vehicle->name(), [guarded]() {
        QStringList hosts = vehicleOwnAddresses(guarded.data());
        const QString vehicleComputer = endpointHost(vehicleHost()->vehicleComputerAddress());
        if (guarded && !vehicleComputer.isEmpty()) {
            hosts << vehicleComputer;
        }
        return hosts;
    });
}

void PhotoGalleryVehicleConnection::addVehicle(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    _vehicles.append(VehicleEntry{vehicle, nullptr});
    _updateVehicleHost(vehicle);
    connect(vehicle, &Vehicle::dynamicCamerasChanged, this, [this, vehicle]() { vehicleCameraManagerChanged(vehicle); });
    vehicleCameraManagerChanged(vehicle);
    // The vehicle's name follows its priority link; its hosts stay known under each.
    connect(vehicle, &Vehicle::priorityLinkNameChanged, this, [this, vehicle]() {
        if (findVehicle(vehicle) != _vehicles.end()) {
            _updateVehicleHost(vehicle);
        }
    });
    connect(vehicle, &Vehicle::armedChanged, _downloader, &AsyncPhotoDownload::vehicleArmedChanged);
    _downloader->vehicleArmedChanged(vehicle->armed());
}

void PhotoGalleryVehicleConnection::vehicleCameraManagerChanged(Vehicle* vehicle)
{
    const auto entry = findVehicle(vehicle);
    if (entry == _vehicles.end()) {
        return;
    }
    entry->cameraManager = vehicle->cameraManager();
    OrvCameraManager* cameras = entry->cameraManager;
    if (!cameras) {
        return;
    }
    // Connections made for an earlier camera manager end when it goes; the same manager,
    // announced again with every change of the cameras, is connected once.
    connect(cameras, &OrvCameraManager::imageCaptured, _downloader, &AsyncPhotoDownload::downloadThumbnail, Qt::UniqueConnection);
    connect(cameras, &OrvCameraManager::imageCaptureFailure, _downloader, &AsyncPhotoDownload::cancelActiveDownload,
            Qt::UniqueConnection);
    connect(_downloader, &AsyncPhotoDownload::photoDownloadStatusSignal, cameras, &OrvCameraManager::photoDownloadStatus,
            Qt::UniqueConnection);
    connect(_downloader, &AsyncPhotoDownload::removed, cameras, &OrvCameraManager::removed, Qt::UniqueConnection);
    connect(cameras, &OrvCameraManager::removePhotosWithURI, _downloader, &AsyncPhotoDownload::removePhotosWithURI,
            Qt::UniqueConnection);
}

void PhotoGalleryVehicleConnection::removeVehicle(Vehicle* vehicle)
{
    const auto entry = findVehicle(vehicle);
    if (entry != _vehicles.end()) {
        _vehicles.erase(entry);
    }
}
