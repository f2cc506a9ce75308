// MissionController: the plan file's mission section, the older mission files, GPX
// import and KML export.

#include "MissionController.h"

#include "GPXImporter.h"
#include "KMLPlanDomDocument.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"

#include <QCoreApplication>
#include <QFile>

void MissionController::save(QJsonObject& /*json*/)
{
}

bool MissionController::load(const QJsonObject& /*json*/, QString& errorString)
{
    errorString = tr("Mission: %1").arg(tr("loading a mission section is not available"));
    return false;
}

bool MissionController::loadJsonFile(QFile& /*file*/, QString& /*errorString*/)
{
    return false;
}

bool MissionController::loadTextFile(QFile& /*file*/, QString& /*errorString*/)
{
    return false;
}

bool MissionController::loadGPXFile(QFile& /*file*/, QString& /*errorString*/)
{
    return false;
}

void MissionController::changeMissionAltitude()
{
}

void MissionController::changeMissionAltitudeFrame()
{
}

void MissionController::saveMissionAltitudeFrame()
{
}

bool MissionController::_convertToMissionItems(QmlObjectListModel* /*visualMissionItems*/, QList<MissionItem*>& /*rgMissionItems*/,
                                               QObject* /*missionItemParent*/)
{
    return false;
}

bool MissionController::_loadItemsFromJson(const QJsonObject& /*json*/, QmlObjectListModel* /*visualItems*/, QString& /*errorString*/)
{
    return false;
}

bool MissionController::_loadJsonMissionFileV1(const QJsonObject& /*json*/, QmlObjectListModel* /*visualItems*/,
                                               QString& /*errorString*/)
{
    return false;
}

bool MissionController::_loadJsonMissionFileV2(const QJsonObject& /*json*/, QmlObjectListModel* /*visualItems*/,
                                               QString& /*errorString*/)
{
    return false;
}

bool MissionController::_loadTextMissionFile(QTextStream& /*stream*/, QmlObjectListModel* /*visualItems*/, QString& /*errorString*/)
{
    return false;
}

bool MissionController::_loadGPXFile(QFile& file, QmlObjectListModel* visualItems, QString& errorString)
{
    GPXImporter importer;
    QString importError;
    importer.loadGpxFromFile(file, importError);
    const QList<QGeoCoordinate> points = importer.waypoints();
    if (points.isEmpty()) {
        errorString = importError.isEmpty()
            ? tr("The mission file is not compatible with this version of %1.").arg(QCoreApplication::applicationName())
            : importError;
        return false;
    }

    auto* settingsItem = new MissionSettingsItem(_masterController, false, visualItems);
    visualItems->insert(0, settingsItem);

    for (const QGeoCoordinate& point : points) {
        auto* lastItem = qobject_cast<VisualMissionItem*>(visualItems->get(visualItems->count() - 1));
        auto* item = new SimpleMissionItem(_masterController, false, true, visualItems);
        QString itemError;
        item->load(point, lastItem->lastSequenceNumber() + 1, itemError);
        // A GPX elevation is the height above mean sea level, not above the planned home.
        item->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
        item->setDirty(false);
        visualItems->append(item);
    }
    return true;
}

void MissionController::addMissionToKML(KMLPlanDomDocument& document)
{
    QObject missionItemParent;
    QList<MissionItem*> missionItems;
    MissionSettingsItem* settingsItem = nullptr;
    for (int i = 0; i < _visualItems->count(); ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(_visualItems->get(i));
        if (!item) {
            continue;
        }
        if (!settingsItem) {
            settingsItem = qobject_cast<MissionSettingsItem*>(item);
        }
        item->appendMissionItems(missionItems, &missionItemParent, 0);
    }
    if (settingsItem && !missionItems.isEmpty()) {
        settingsItem->addMissionEndAction(missionItems, missionItems.last()->sequenceNumber() + 1, &missionItemParent, 0);
    }
    document.addMission(_masterController ? _masterController->controllerVehicle() : nullptr, _visualItems, missionItems);
}
