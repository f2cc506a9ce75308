#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace utils::metadata {

// One MBTiles dataset stored on the vehicle, as its geo-data app lists it.
// Coordinates in degrees.
struct ImageryDatasetMetadata {
    QString uid;
    QString name;
    QString format;
    double centerLat = 0.0;
    double centerLon = 0.0;
    double topLeftLat = 0.0;
    double topLeftLon = 0.0;
    double topRightLat = 0.0;
    double topRightLon = 0.0;
    double botLeftLat = 0.0;
    double botLeftLon = 0.0;
    double botRightLat = 0.0;
    double botRightLon = 0.0;
    qint32 minZoom = 0;
    qint32 maxZoom = 0;
    quint64 currentSizeBytes = 0;
    quint64 totalSizeBytes = 0;
};

} // namespace utils::metadata
