/*
 * Builds a KML document from a plan: a flight path line, a placemark for each item that has a
 * position, and whatever the complex items draw for themselves. The constructor writes the shared
 * styles first, and the placemarks made here refer to them by id. addMission then walks the
 * mission items once, collecting the path and writing item placemarks along the way, and
 * afterwards hands the document to the complex items. Altitudes are converted to heights above sea
 * level before they are written, so the path and the item points agree.
 */
#include "KMLPlanDomDocument.h"

#include "ComplexMissionItem.h"
#include "FactMetaData.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "OrvPalette.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include <QCoreApplication>
#include <QGeoCoordinate>

// These names serve both as the id of a Style element and, through styleUrl, as the reference to
// it, so the two cannot drift apart.
const char* KMLPlanDomDocument::surveyPolygonStyleName = "SurveyPolygonStyle";
const char* KMLPlanDomDocument::_missionLineStyleName = "MissionLineStyle";

namespace {

QString styleUrl(const char* styleName)
{
    // The leading # makes the reference point to a style inside the same document.
    return QStringLiteral("#%1").arg(QString::fromLatin1(styleName));
}

// An altitude in the user's distance units, with their name.
QString distanceText(double meters)
{
    const double value = FactMetaData::metersToAppSettingsHorizontalDistanceUnits(meters).toDouble();
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 2), FactMetaData::appSettingsHorizontalDistanceUnitsString());
}

} // namespace

KMLPlanDomDocument::KMLPlanDomDocument()
    : KMLDomDocument(QStringLiteral("%1 Plan KML").arg(QCoreApplication::applicationName()))
{
    _addStyles();
}

void KMLPlanDomDocument::_addStyles()
{
    const OrvPalette palette;

    QDomElement lineStyleElement = createElement(QStringLiteral("Style"));
    lineStyleElement.setAttribute(QStringLiteral("id"), QString::fromLatin1(_missionLineStyleName));
    QDomElement lineElement = createElement(QStringLiteral("LineStyle"));
    addTextElement(lineElement, QStringLiteral("color"), kmlColorString(palette.mapMissionTrajectory()));
    addTextElement(lineElement, QStringLiteral("width"), QStringLiteral("4"));
    lineStyleElement.appendChild(lineElement);
    _rootDocumentElement.appendChild(lineStyleElement);

    // One colour string is used for both the fill and the outline of survey polygons.
    const QString polygonColor = kmlColorString(palette.surveyPolygonInterior(), 0.5);
    QDomElement polygonStyleElement = createElement(QStringLiteral("Style"));
    polygonStyleElement.setAttribute(QStringLiteral("id"), QString::fromLatin1(surveyPolygonStyleName));
    QDomElement polyElement = createElement(QStringLiteral("PolyStyle"));
    addTextElement(polyElement, QStringLiteral("color"), polygonColor);
    QDomElement outlineElement = createElement(QStringLiteral("LineStyle"));
    addTextElement(outlineElement, QStringLiteral("color"), polygonColor);
    polygonStyleElement.appendChild(polyElement);
    polygonStyleElement.appendChild(outlineElement);
    _rootDocumentElement.appendChild(polygonStyleElement);
}

void KMLPlanDomDocument::addMission(Vehicle* vehicle, QmlObjectListModel* visualItems, QList<MissionItem*> rgMissionItems)
{
    // The two parts are independent: an empty item list leaves out the flight path, while complex
    // items are still drawn, and a null model leaves out only the complex items.
    _addFlightPath(vehicle, rgMissionItems);
    _addComplexItems(visualItems);
}

// Turns the mission items into one absolute-altitude line and a folder of placemarks. The list
// must begin with the home item, since its altitude is the base for relative altitudes and its
// position the start of a vertical takeoff and the end of a return.
void KMLPlanDomDocument::_addFlightPath(Vehicle* vehicle, QList<MissionItem*> rgMissionItems)
{
    if (rgMissionItems.isEmpty()) {
        return;
    }

    QDomElement itemFolderElement = createElement(QStringLiteral("Folder"));
    addTextElement(itemFolderElement, QStringLiteral("name"), QStringLiteral("Items"));
    _rootDocumentElement.appendChild(itemFolderElement);

    QDomElement flightPathElement = createElement(QStringLiteral("Placemark"));
    addTextElement(flightPathElement, QStringLiteral("styleUrl"), styleUrl(_missionLineStyleName));
    addTextElement(flightPathElement, QStringLiteral("name"), QStringLiteral("Flight Path"));
    addTextElement(flightPathElement, QStringLiteral("visibility"), QStringLiteral("1"));
    addLookAt(flightPathElement, rgMissionItems.first()->coordinate());
    // QDomElement is a handle to a shared node, so the line string appended to this placemark at
    // the end of the method still ends up in the document.
    _rootDocumentElement.appendChild(flightPathElement);

    // The first item is the planned home position.
    const QGeoCoordinate homeCoord = rgMissionItems.first()->coordinate();
    // Without a vehicle the plan is drawn as for one that takes off vertically.
    const bool fixedWing = vehicle && vehicle->fixedWing();
    MissionCommandTree* commandTree = MissionCommandTree::instance();

    QList<QGeoCoordinate> pathCoords;
    for (const MissionItem* item : rgMissionItems) {
        MissionCommandUIInfo* uiInfo = commandTree ? commandTree->getUIInfo(vehicle, item->command()) : nullptr;
        // An item whose command has no description is left out of both the path and the folder, as
        // its use of coordinates is unknown.
        if (!uiInfo) {
            continue;
        }

        // Altitudes in the global frame already count from sea level; those in other frames get
        // the home altitude added. With home at 100 m, a relative 50 m becomes 150 m, while a
        // global 150 m stays as it is.
        const double altAdjustment = item->frame() == MAV_FRAME_GLOBAL ? 0 : homeCoord.altitude();

        // This point comes before the item's own coordinate, so a takeoff that also has a position
        // is drawn as a climb followed by a leg to that position.
        if (uiInfo->isTakeoffCommand() && !fixedWing) {
            // A vertical takeoff climbs straight up from home.
            QGeoCoordinate takeoffCoord = homeCoord;
            takeoffCoord.setAltitude(item->param7() + altAdjustment);
            pathCoords.append(takeoffCoord);
        }

        if (uiInfo->specifiesCoordinate()) {
            QGeoCoordinate coord = item->coordinate();
            coord.setAltitude(coord.altitude() + altAdjustment);
            // A standalone coordinate is a place the vehicle does not fly through: it gets a
            // placemark but must not bend the path.
            if (!uiInfo->isStandaloneCoordinate()) {
                pathCoords.append(coord);
            }
            _addItemPlacemark(itemFolderElement, *item, uiInfo->friendlyName(), coord, homeCoord.altitude());
        }

        // A return to launch flies back home: the leg is drawn level, at the altitude the
        // mission was at, as the plan view draws it.
        if (item->command() == MAV_CMD_NAV_RETURN_TO_LAUNCH && pathCoords.count() > 1) {
            // The altitude comes from the last path point and is already above sea level, so no
            // adjustment is added. The check for more than one point keeps a return from being
            // drawn before there is a leg to return from.
            QGeoCoordinate back = homeCoord;
            back.setAltitude(pathCoords.last().altitude());
            pathCoords.append(back);
        }
    }

    QDomElement lineStringElement = createElement(QStringLiteral("LineString"));
    addTextElement(lineStringElement, QStringLiteral("extrude"), QStringLiteral("1"));
    addTextElement(lineStringElement, QStringLiteral("tessellate"), QStringLiteral("1"));
    // Absolute mode reads the altitudes as heights above sea level, which is what the adjustment
    // in the loop produced.
    addTextElement(lineStringElement, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
    QString coordString;
    for (const QGeoCoordinate& coord : pathCoords) {
        // KML separates coordinate tuples by whitespace, so a line break after each one is enough.
        coordString += kmlCoordString(coord) + QStringLiteral("\n");
    }
    addTextElement(lineStringElement, QStringLiteral("coordinates"), coordString);
    flightPathElement.appendChild(lineStringElement);
}

// Expects the coordinate with its altitude already above sea level. The home altitude is passed
// along only to work the relative height back out for the description: 150 m with home at 100 m is
// listed as 50 m, each shown in the user's units.
void KMLPlanDomDocument::_addItemPlacemark(QDomElement& folder, const MissionItem& item, const QString& friendlyName,
                                           const QGeoCoordinate& coordinate, double homeAltitude)
{
    QDomElement placemarkElement = createElement(QStringLiteral("Placemark"));
    // A waypoint is named by its number alone, any other item by its number and command.
    const QString name = item.command() == MAV_CMD_NAV_WAYPOINT
                             ? QString::number(item.sequenceNumber())
                             : QStringLiteral("%1 %2").arg(item.sequenceNumber()).arg(friendlyName);
    addTextElement(placemarkElement, QStringLiteral("name"), name);
    addTextElement(placemarkElement, QStringLiteral("styleUrl"), styleUrl(balloonStyleName));

    QString description;
    description += QStringLiteral("Index: %1\n").arg(item.sequenceNumber());
    description += friendlyName + QStringLiteral("\n");
    description += QStringLiteral("Alt AMSL: %1\n").arg(distanceText(coordinate.altitude()));
    description += QStringLiteral("Alt Rel: %1\n").arg(distanceText(coordinate.altitude() - homeAltitude));
    // Seven decimals of a degree resolve about a centimetre on the ground.
    description += QStringLiteral("Lat: %1\n").arg(QString::number(coordinate.latitude(), 'f', 7));
    description += QStringLiteral("Lon: %1\n").arg(QString::number(coordinate.longitude(), 'f', 7));
    QDomElement descriptionElement = createElement(QStringLiteral("description"));
    // The CDATA section keeps the text as written, so characters such as & or < in a command name
    // need no escaping.
    descriptionElement.appendChild(createCDATASection(description));
    placemarkElement.appendChild(descriptionElement);

    QDomElement pointElement = createElement(QStringLiteral("Point"));
    addTextElement(pointElement, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
    addTextElement(pointElement, QStringLiteral("coordinates"), kmlCoordString(coordinate));
    addTextElement(pointElement, QStringLiteral("extrude"), QStringLiteral("1"));
    placemarkElement.appendChild(pointElement);

    folder.appendChild(placemarkElement);
}

void KMLPlanDomDocument::_addComplexItems(QmlObjectListModel* visualItems)
{
    if (!visualItems) {
        return;
    }
    for (int i = 0; i < visualItems->count(); ++i) {
        // Simple items fail the cast and are skipped, as the flight path pass deals with them.
        // Each complex item adds its own elements to this document.
        if (auto* complexItem = qobject_cast<ComplexMissionItem*>(visualItems->get(i))) {
            complexItem->addKMLVisuals(*this);
        }
    }
}
