/*
 * Keeps the shared ground point in step with the chosen mode. Choosing a mode stops the refresh
 * timer, then either reads the point once and requests a photo, starts polling the gimbal manager,
 * or clears the point. The sender later collects the mode and the image path.
 */
#include "FocusPoint.h"

#include "AppSettings.h"
#include "GimbalManager.h"
#include "VehicleHost.h"

#include <QDir>
#include <QFileInfo>

ORV_LOGGING_CATEGORY(FocusPointLog, "FocusPointLog")

FocusPoint::FocusPoint(QObject* parent)
    : QObject(parent)
{
    _refreshTimer.setInterval(kRefreshMsecs);
    connect(&_refreshTimer, &QTimer::timeout, this, &FocusPoint::_updateFocusPointCoordinate, Qt::UniqueConnection);
}

QGeoCoordinate FocusPoint::getValidFocusPointCoordinate() const
{
    // The pointer is null until setGimbalManager is called; callers then get an invalid coordinate
    // and store it like any other result.
    if (!_gimbalManager) {
        qCDebug(FocusPointLog) << "Error: gimbalManager is null.";
        return QGeoCoordinate();
    }
    if (_gimbalManager->cfovCoordinate().isValid()) {
        return _gimbalManager->cfovCoordinate();
    }
    if (_gimbalManager->roiCoordinate().isValid()) {
        return _gimbalManager->roiCoordinate();
    }
    return QGeoCoordinate();
}

void FocusPoint::_updateFocusPointCoordinate()
{
    const QGeoCoordinate coordinate = getValidFocusPointCoordinate();
    // Signals only on a change: if the camera loses both points, the invalid coordinate is
    // announced once and not at every tick.
    if (coordinate != _coordinate) {
        _coordinate = coordinate;
        emit focusPointModeCoordinateChanged();
    }
}

void FocusPoint::setFocusPointMode(FocusPoint::FocusPointMode mode)
{
    _mode = mode;
    qCDebug(FocusPointLog) << "_focusPointModeEnabled=" << static_cast<int>(mode) << _coordinate;
    // Stopped for every mode, so an earlier lock cannot go on moving a point that has just been
    // placed.
    _refreshTimer.stop();

    switch (mode) {
    case FocusPointMode::FocusPointModePlaceOnPoint: {
        // Without a TAK folder there is no place for the image: no photo.
        const QFileInfo image(getTAKImagePath());
        // A folder /data/tak gives an absolute image path and passes /data/tak; without a folder
        // the path is relative and an empty directory is passed.
        vehicleHost()->takeStationPhoto(image.isAbsolute() ? image.absolutePath() : QString(), QString::fromLatin1(kImageFileName));
        _coordinate = getValidFocusPointCoordinate();
        emit focusPointModeCoordinateChanged();
        break;
    }
    case FocusPointMode::FocusPointModeLockOnPoint:
        _refreshTimer.start();
        _coordinate = getValidFocusPointCoordinate();
        emit focusPointModeCoordinateChanged();
        break;
    default:
        _coordinate = QGeoCoordinate();
        break;
    }
    emit focusPointModeChanged();
}

FocusPoint::FocusPointMode FocusPoint::fetchSetFocusPointModeType()
{
    // Copied before the reset, so a placed point returns 2 on the first call and 0 on the next,
    // while a lock returns 1 each time.
    const FocusPointMode mode = _mode;
    if (mode == FocusPointMode::FocusPointModePlaceOnPoint) {
        _mode = FocusPointMode::FocusPointModeNone;
    }
    return mode;
}

QString FocusPoint::getTAKImagePath() const
{
    if (_takImagePath.isEmpty()) {
        AppSettings* settings = vehicleHost()->appSettings();
        const QString folder = settings ? settings->takPath() : QString();
        _takImagePath = QDir(folder).filePath(QString::fromLatin1(kImageFileName));
    }
    return _takImagePath;
}
