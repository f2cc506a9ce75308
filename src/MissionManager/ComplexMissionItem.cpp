/*
 * Gives complex mission items their shared base: named presets kept in the application settings,
 * and the flight path segments with a summary of their terrain collisions. A path is laid again by
 * calling _beginFlightPathLegs, then _addFlightPathLeg for each leg in order, then
 * _endFlightPathLegs, which reuses segments where it can. Collision changes from the segments are
 * combined into one state for the item, and the mission controller hears of it only when that
 * state changes. While legs are being laid, the summary is held back until the end.
 */
#include "ComplexMissionItem.h"

#include "FactEnvironment.h"
#include "FlightPathSegment.h"
#include "MissionItem.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvOptions.h"
#include "OrvToolbox.h"
#include "Vehicle.h"

#include <QJsonDocument>
#include <QSettings>

ComplexMissionItem::ComplexMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : VisualMissionItem(masterController, flyView, parent)
    , _settingsManager(FactEnvironment::instance()->settingsManager())
    , _collisionController(_missionController)
{
}

ComplexMissionItem::~ComplexMissionItem()
{
    // Keep the plan's count of colliding patterns balanced.
    if (_cTerrainCollision && _collisionController) {
        // Called only if the last reported state was a collision, so this false answers the true
        // sent earlier. An item that is not colliding has nothing to take back.
        _collisionController->setComplexItemsColliding(false);
    }
}

void ComplexMissionItem::loadPreset(const QString& name)
{
    Q_UNUSED(name)
    FactEnvironment::instance()->showAppMessage(tr("This Pattern does not support Presets."), QString());
}

void ComplexMissionItem::savePreset(const QString& name)
{
    Q_UNUSED(name)
    FactEnvironment::instance()->showAppMessage(tr("This Pattern does not support Presets."), QString());
}

// With a group named "Survey" the path is "Survey/" followed by the presets key; with an empty
// group it is the key alone, without a leading slash. Reading, saving and deleting all use this
// path, so they reach the same presets.
QString ComplexMissionItem::_presetsGroupPath()
{
    const QString group = presetsSettingsGroup();
    return group.isEmpty() ? QString::fromLatin1(_presetSettingsKey) : group + QLatin1Char('/') + QLatin1String(_presetSettingsKey);
}

QStringList ComplexMissionItem::presetNames()
{
    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    return settings.childKeys();
}

void ComplexMissionItem::deletePreset(const QString& name)
{
    // No preset has an empty name, and the settings file takes an empty key as the whole
    // group: every preset of the pattern would go.
    if (name.isEmpty()) {
        return;
    }
    // Each step towards the options may be null. If one is, the built-in check is skipped and the
    // deletion goes on.
    OrvApplication* app = orvApp();
    OrvCorePlugin* plugin = app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;
    if (plugin && plugin->options() && plugin->options()->surveyBuiltInPresetNames().contains(name)) {
        FactEnvironment::instance()->showAppMessage(tr("'%1' is a built-in preset which cannot be deleted.").arg(name), QString());
        return;
    }
    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    settings.remove(name);
    emit presetNamesChanged();
}

void ComplexMissionItem::_savePresetJson(const QString& name, const QJsonObject& presetObject)
{
    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    // Saving under an existing name replaces that preset. The compact JSON bytes are what
    // _loadPresetJson parses again.
    settings.setValue(name, QJsonDocument(presetObject).toJson(QJsonDocument::Compact));
    emit presetNamesChanged();
}

QJsonObject ComplexMissionItem::_loadPresetJson(const QString& name)
{
    QSettings settings;
    settings.beginGroup(_presetsGroupPath());
    // An unknown name yields an empty byte array, which parses to a null document, so the result
    // is an empty object. The same happens with broken JSON; callers cannot tell the two apart.
    const QJsonDocument document = QJsonDocument::fromJson(settings.value(name).toByteArray());
    return document.isObject() ? document.object() : QJsonObject();
}

void ComplexMissionItem::appendItemPositions(QVector<MissionItemPosition>& positions) const
{
    // Owns the temporary mission items and deletes them when the function returns, so only copied
    // values may leave it. The cast below is needed because appendMissionItems is not const.
    QObject parent;
    QList<MissionItem*> items;
    const_cast<ComplexMissionItem*>(this)->appendMissionItems(items, &parent, 0);
    for (const MissionItem* item : qAsConst(items)) {
        // Every item is added, whether or not its command has a position, so the command goes
        // along for the reader to decide. MAVLink position commands carry latitude and longitude
        // in these two parameters.
        positions.append({ item->command(), item->param5(), item->param6() });
    }
}

void ComplexMissionItem::addKMLVisuals(KMLPlanDomDocument& domDocument)
{
    Q_UNUSED(domDocument)
}

bool ComplexMissionItem::_segmentsIgnoreCollisions() const
{
    // Without a vehicle only the item's own answer counts.
    return ignoreTerrainCollisionResult() || (_controllerVehicle && _controllerVehicle->boat());
}

FlightPathSegment* ComplexMissionItem::_newFlightPathSegment(const QGeoCoordinate& coord1, double coord1AMSLAlt,
                                                             const QGeoCoordinate& coord2, double coord2AMSLAlt)
{
    auto* segment = new FlightPathSegment(coord1, coord1AMSLAlt, coord2, coord2AMSLAlt, _flyView, _segmentsIgnoreCollisions(), this);

    connect(segment, &FlightPathSegment::terrainCollisionChanged, this, &ComplexMissionItem::_onSegmentTerrainCollisionChanged,
            Qt::UniqueConnection);
    if (_missionController) {
        // This runs for each new segment, but sender and receiver are the same every time. Without
        // the unique connection, an item with ten segments would report one collision ten times
        // and upset the controller's count.
        connect(this, &ComplexMissionItem::terrainCollisionChanged, _missionController, &MissionController::setComplexItemsColliding,
                Qt::UniqueConnection);
        // Queued, so the profile is recalculated from the event loop and not in the middle of
        // laying out legs.
        connect(segment, &FlightPathSegment::terrainCollisionChanged, _missionController, &MissionController::recalcTerrainProfile,
                Qt::QueuedConnection);
        connect(segment, &FlightPathSegment::amslTerrainHeightsChanged, _missionController, &MissionController::recalcTerrainProfile,
                Qt::QueuedConnection);
        connect(segment, &FlightPathSegment::terrainUnavailableChanged, _missionController, &MissionController::recalcTerrainProfile,
                Qt::QueuedConnection);
    }
    return segment;
}

void ComplexMissionItem::_appendFlightPathSegment(const QGeoCoordinate& coord1, double coord1AMSLAlt, const QGeoCoordinate& coord2,
                                                  double coord2AMSLAlt)
{
    FlightPathSegment* segment = _newFlightPathSegment(coord1, coord1AMSLAlt, coord2, coord2AMSLAlt);
    _flightPathSegments.append(segment);

    // Heights that are present already were set while the segment was constructed, before its
    // signals were connected, so the recalculation has to be requested here.
    if (_missionController && !segment->amslTerrainHeights().isEmpty()) {
        emit _missionController->recalcTerrainProfile();
    }
}

void ComplexMissionItem::_beginFlightPathLegs()
{
    _flightPathSegments.beginReset();
    _layingFlightPath = true;
    _flightPathLegCount = 0;
    _addedFlightPathSegments.clear();

    // Segments made to check collisions otherwise than the item now wants are not reused.
    const bool checking = !_segmentsIgnoreCollisions();
    for (int i = 0; i < _flightPathSegments.count(); ++i) {
        auto* segment = _flightPathSegments.value<FlightPathSegment*>(i);
        if (!segment || segment->collisionChecking() != checking) {
            // One unsuitable segment discards them all. The count is then zero, so each leg gets a
            // new segment; the break is needed because the list being walked is now empty.
            _flightPathSegments.clearAndDeleteContents();
            break;
        }
    }
}

void ComplexMissionItem::_addFlightPathLeg(const QGeoCoordinate& coord1, double coord1AMSLAlt, const QGeoCoordinate& coord2,
                                           double coord2AMSLAlt)
{
    // With five old segments and seven legs, the first five get new ends and keep their
    // connections, and the last two are created and held aside for a single append at the end.
    if (_flightPathLegCount < _flightPathSegments.count()) {
        _flightPathSegments.value<FlightPathSegment*>(_flightPathLegCount)->setEnds(coord1, coord1AMSLAlt, coord2, coord2AMSLAlt);
    } else {
        _addedFlightPathSegments.append(_newFlightPathSegment(coord1, coord1AMSLAlt, coord2, coord2AMSLAlt));
    }
    ++_flightPathLegCount;
}

void ComplexMissionItem::_endFlightPathLegs()
{
    const int count = _flightPathSegments.count();
    // With five old segments and three legs, the first three are kept and the other two deleted.
    // In that case no segments were added, since new ones are made only after all old ones have
    // been reused.
    if (_flightPathLegCount < count) {
        QmlObjectListModel::containerType kept;
        kept.reserve(_flightPathLegCount);
        for (int i = 0; i < _flightPathLegCount; ++i) {
            kept.append(_flightPathSegments[i]);
        }
        const QmlObjectListModel::containerType old = _flightPathSegments.swapObjectList(kept);
        for (int i = _flightPathLegCount; i < count; ++i) {
            // Deletion waits for the event loop, so code still running with a pointer to the
            // segment does not lose it at once.
            old[i]->deleteLater();
        }
    }
    if (!_addedFlightPathSegments.isEmpty()) {
        _flightPathSegments.append(_addedFlightPathSegments);
        _addedFlightPathSegments.clear();
    }
    // Must be cleared before the summary call below, which would otherwise return without doing
    // anything. That call makes up for the changes ignored while laying.
    _layingFlightPath = false;
    _flightPathSegments.endReset();
    _onSegmentTerrainCollisionChanged();
}

void ComplexMissionItem::_onSegmentTerrainCollisionChanged()
{
    // Legs laid out again may clear their collisions one by one: the summary is taken once
    // all of them are in place.
    if (_layingFlightPath) {
        return;
    }
    bool collision = false;
    for (int i = 0; i < _flightPathSegments.count(); ++i) {
        auto* segment = _flightPathSegments.value<FlightPathSegment*>(i);
        if (segment && segment->terrainCollision()) {
            collision = true;
            break;
        }
    }
    // Reporting only real changes means true and false alternate, which the controller's count and
    // the destructor's final false depend on.
    if (collision != _cTerrainCollision) {
        _cTerrainCollision = collision;
        emit terrainCollisionChanged(collision);
    }
}
