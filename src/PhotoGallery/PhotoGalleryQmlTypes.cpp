/*
 * Makes the gallery's classes known to Qt's meta-type system and to QML, all under one module at
 * version 1.0. It has to run before QML that imports them is loaded.
 */
#include "PhotoGalleryQmlTypes.h"

#include <QQmlEngine>

#include "AsyncPhotoDownload.h"
#include "MultiVehicleManager.h"
#include "PhotoFileStore.h"
#include "PhotoGallery.h"
#include "PhotoGalleryModel.h"
#include "PhotoGalleryVehicleConnection.h"

// Kept outside any namespace, because Q_INIT_RESOURCE declares a function that must resolve in the
// global one.
static void initResources()
{
    Q_INIT_RESOURCE(PhotoGallery);
}

void registerPhotoGalleryQmlTypes()
{
    // The page and its icons live in this library's resources.
    initResources();
    // The error text QML gives when a page tries to create an uncreatable type.
    const QString abstract = QStringLiteral("abstract");
    qRegisterMetaType<PhotoFileStoreInterface*>("PhotoFileStoreInterface*");
    // Queued connections look up argument types by name, so this spelling matches the one in the
    // signal and slot signatures.
    qRegisterMetaType<QSet<QString>>("QSet<QString>");
    // The vehicle connection's manager is set from QML.
    qmlRegisterAnonymousType<MultiVehicleManager>("Orvane.Controllers", 1);
    qmlRegisterUncreatableType<AsyncPhotoDownload>("Orvane.Controllers", 1, 0, "AsyncPhotoDownload", abstract);
    qmlRegisterUncreatableType<PhotoFileStoreInterface>("Orvane.Controllers", 1, 0, "PhotoFileStoreInterface",
                                                        abstract);
    qmlRegisterType<PhotoFileStore>("Orvane.Controllers", 1, 0, "PhotoFileStore");
    qmlRegisterType<PhotoGalleryModel>("Orvane.Controllers", 1, 0, "PhotoGalleryModel");
    qmlRegisterType<PhotoGallery>("Orvane.Controllers", 1, 0, "PhotoGallery");
    qmlRegisterType<PhotoGalleryVehicleConnection>("Orvane.Controllers", 1, 0, "PhotoGalleryVehicleConnection");
}
