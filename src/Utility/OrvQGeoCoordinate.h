#pragma once

#include <QtPositioning/QGeoCoordinate>

#include "MissionManager/DirtyState.h"

// One coordinate as a QObject, so that a list of coordinates can be a QML
// object list model. Owned by the program, never by the QML engine.
class OrvQGeoCoordinate : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate WRITE setCoordinate NOTIFY coordinateChanged)

public:
    OrvQGeoCoordinate(const QGeoCoordinate& coordinate, QObject* parent = nullptr);

    QGeoCoordinate coordinate() const { return _coordinate; }
    void setCoordinate(const QGeoCoordinate& coordinate);

signals:
    void coordinateChanged(QGeoCoordinate coordinate);

private:
    QGeoCoordinate _coordinate;
};
