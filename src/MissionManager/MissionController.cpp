#include "MissionController.h"

#include "GPXImporter.h"
#include "KMLPlanDomDocument.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>

MissionController::MissionController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
{
}

void MissionController::save(QJsonObject& /*json*/)
{
}

bool MissionController::load(const QJsonObject& /*json*/, QString& errorString)
{
    errorString = tr("Mission: %1").arg(tr("loading a mission section is not available"));
    return false;
}

void MissionController::setPlannedHomePosition(const QGeoCoordinate& coordinate)
{
    // The coordinate's own comparison is fuzzy in altitude; an exact change counts, while
    // two unknown (NaN) altitudes are the same.
    const double altitude = coordinate.altitude();
    const double previous = _plannedHomePosition.altitude();
    const bool altitudeChanged = !(std::isnan(altitude) && std::isnan(previous)) && altitude != previous;
    if (coordinate != _plannedHomePosition || altitudeChanged) {
        _plannedHomePosition = coordinate;
        emit plannedHomePositionChanged(_plannedHomePosition);
    }
}

OrvaneQmlGlobal::AltitudeMode MissionController::globalAltitudeModeDefault() const
{
    return _globalAltitudeMode == OrvaneQmlGlobal::AltitudeModeNone ? OrvaneQmlGlobal::AltitudeModeRelative : _globalAltitudeMode;
}

void MissionController::setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode)
{
    if (mode != _globalAltitudeMode) {
        _globalAltitudeMode = mode;
        emit globalAltitudeModeChanged();
    }
}

MissionSettingsItem* MissionController::settingsItem() const
{
    return _visualItems.count() > 0 ? _visualItems.value<MissionSettingsItem*>(0) : nullptr;
}

TakeoffMissionItem* MissionController::takeoffMissionItem() const
{
    for (int i = 0; i < _visualItems.count(); ++i) {
        if (auto* takeoff = _visualItems.value<TakeoffMissionItem*>(i)) {
            return takeoff;
        }
    }
    return nullptr;
}

void MissionController::setMissionFlightSummary(double missionDistance, double minAMSLAltitude, double maxAMSLAltitude)
{
    if (missionDistance != _missionDistance) {
        _missionDistance = missionDistance;
        emit missionDistanceChanged(_missionDistance);
    }
    if (minAMSLAltitude != _minAMSLAltitude) {
        _minAMSLAltitude = minAMSLAltitude;
        emit minAMSLAltitudeChanged(_minAMSLAltitude);
    }
    if (maxAMSLAltitude != _maxAMSLAltitude) {
        _maxAMSLAltitude = maxAMSLAltitude;
        emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    }
    emit terrainProfileActiveChanged(_missionDistance <= kMaxTerrainProfileDistance);
}

void MissionController::setComplexItemsColliding(bool colliding)
{
    const bool before = complexItemsColliding();
    _collidingComplexItems += colliding ? 1 : -1;
    if (_collidingComplexItems < 0) {
        _collidingComplexItems = 0;
    }
    if (before != complexItemsColliding()) {
        emit complexItemsCollidingChanged(complexItemsColliding());
    }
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
    for (int i = 0; i < _visualItems.count(); ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(_visualItems.get(i));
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
    document.addMission(_masterController ? _masterController->controllerVehicle() : nullptr, &_visualItems, missionItems);
}
