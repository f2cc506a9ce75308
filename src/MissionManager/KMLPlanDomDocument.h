#pragma once

#include <QList>

#include "KMLDomDocument.h"

class MissionItem;
class QmlObjectListModel;
class Vehicle;

// The KML export of a plan's mission: a folder of balloon placemarks, one per item with
// a coordinate, the flight path as one line and what the patterns (surveys, scans) draw
// for themselves. Altitudes are written absolute (above mean sea level).
class KMLPlanDomDocument : public KMLDomDocument
{
public:
    KMLPlanDomDocument();

    // rgMissionItems: the plan's MAVLink items, the planned home first; not kept.
    void addMission(Vehicle* vehicle, QmlObjectListModel* visualItems, QList<MissionItem*> rgMissionItems);

    static const char* surveyPolygonStyleName;

private:
    void _addStyles();
    void _addFlightPath(Vehicle* vehicle, QList<MissionItem*> rgMissionItems);
    void _addComplexItems(QmlObjectListModel* visualItems);
    void _addItemPlacemark(QDomElement& folder, const MissionItem& item, const QString& friendlyName,
                           const QGeoCoordinate& coordinate, double homeAltitude);

    static const char* _missionLineStyleName;
};
