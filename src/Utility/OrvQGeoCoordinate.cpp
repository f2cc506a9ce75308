/*
 * Keeps one coordinate, and on a real change announces it and marks the object dirty.
 */
#include "OrvQGeoCoordinate.h"

#include <QtQml/QQmlEngine>

OrvQGeoCoordinate::OrvQGeoCoordinate(const QGeoCoordinate& coordinate, QObject* parent)
    : DirtyState(parent)
    , _coordinate(coordinate)
{
    // Without this, the QML engine could take over a parentless object and garbage-collect it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void OrvQGeoCoordinate::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate == _coordinate) {
        return;
    }
    _coordinate = coordinate;
    emit coordinateChanged(coordinate);
    setDirty(true);
}
