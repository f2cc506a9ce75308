#pragma once

#include <QList>
#include <QObject>

#include "AsyncPhotoDownload.h"

class MultiVehicleManager;
class OrvCameraManager;
class PhotoFileStoreInterface;
class Vehicle;

/// Feeds the gallery's one photo downloader from every vehicle the manager
/// holds or adds: its camera manager's captures, failures and removals (and the
/// downloader's progress and deletions back to it), arming changes, and the
/// vehicle's own addresses as the only hosts its photos are fetched from.
class PhotoGalleryVehicleConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AsyncPhotoDownload* photoDownloader READ photoDownloader CONSTANT)
    Q_PROPERTY(MultiVehicleManager* manager READ multiVehicleManager WRITE setMultiVehicleManager)
    Q_PROPERTY(PhotoFileStoreInterface* store READ store WRITE setStore)

public:
    explicit PhotoGalleryVehicleConnection(QObject* parent = nullptr);
    ~PhotoGalleryVehicleConnection() override;

    AsyncPhotoDownload* photoDownloader() const { return _downloader; }
    MultiVehicleManager* multiVehicleManager() const { return _manager; }
    void setMultiVehicleManager(MultiVehicleManager* manager);
    PhotoFileStoreInterface* store() const;
    void setStore(PhotoFileStoreInterface* store);

    int vehicleCount() const { return _vehicles.size(); }

public slots:
    void addVehicle(Vehicle* vehicle);
    void removeVehicle(Vehicle* vehicle);

private:
    struct VehicleEntry
    {
        Vehicle* vehicle = nullptr;
        OrvCameraManager* cameraManager = nullptr;
    };
    QList<VehicleEntry>::iterator findVehicle(Vehicle* vehicle);
    void _updateVehicleHost(Vehicle* vehicle);
    void vehicleCameraManagerChanged(Vehicle* vehicle);

    AsyncPhotoDownload* _downloader;
    MultiVehicleManager* _manager = nullptr;
    QList<VehicleEntry> _vehicles;
};
