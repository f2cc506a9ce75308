#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtPositioning/QGeoCoordinate>

#include "CoTMarkerHost.h"

class Vehicle;

/// Builds the station's Cursor-on-Target events: the station itself, its AR markers,
/// and for a vehicle its own event, its sensor point of interest and its focus point.
/// Every builder returns a new XML document the caller owns, or null when the event
/// cannot be built (the caller then sends nothing). Runs on the main thread: it reads
/// the vehicles, their cameras and gimbals, and the settings.
class CoTMessageBuilder
{
public:
    // The station at the ground-station position of the toolbox; null without a
    // valid position.
    static QByteArray* buildControllerPacket(const QString& callsign);
    // The same at a given position.
    static QByteArray* buildControllerPacket(const QString& callsign, const QGeoCoordinate& position);
    static QByteArray* buildMarkerPacket(const CoTMarker& marker);
    static QByteArray* buildSensorPacket(Vehicle* vehicle);
    static QByteArray* buildVehiclePacket(Vehicle* vehicle, const QString& callsign, const QString& prefix);
    static QByteArray* buildFocusPointPacket(Vehicle* vehicle, const QString& callsign, bool scale);
    // The focus point's picture as Base64, or null when its file cannot be read; the
    // file is deleted once read.
    static QByteArray* buildFocusPointImagePacket(Vehicle* vehicle, bool scale);

    // a-f-A-M-F-Q for a fixed-wing vehicle, a-f-A-M-H-Q otherwise.
    static QString _getVehicleType(bool fixedWing);
    static QString _getVideoUrl(Vehicle* vehicle);

    // The time text of an event: ISO 8601 in whole seconds with the suffix Z.
    static QString timeText(const QDateTime& utc);
};
