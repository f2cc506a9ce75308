/*
 * Turns a drawn centre line and a width into parallel photo passes, and saves and loads that
 * pattern as JSON. Edits to the line or the width reach _rebuildCorridorPolygon, which lays out
 * the strip's outline, while _rebuildTransectsPhase1 fills _transects from the same line and
 * width, the camera's side footprint and the entry point. The pass count comes from one helper
 * that the layout and the shot count share, so the two agree. While load runs, _ignoreRecalc keeps
 * passes from being laid out from half-read values.
 */
#include "CorridorScanComplexItem.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(CorridorScanComplexItemLog, "CorridorScanComplexItemLog")

const QString CorridorScanComplexItem::name(CorridorScanComplexItem::tr("Corridor Scan"));

namespace {

const char* const kVersionKey = "version";

// The entry and exit of a pass change places when the pass is flown the other way.
void reverseTransect(QList<TransectStyleComplexItem::CoordInfo_t>& transect)
{
    std::reverse(transect.begin(), transect.end());
    for (TransectStyleComplexItem::CoordInfo_t& point : transect) {
        if (point.coordType == TransectStyleComplexItem::PolygonEntry) {
            point.coordType = TransectStyleComplexItem::PolygonExit;
        } else if (point.coordType == TransectStyleComplexItem::PolygonExit) {
            point.coordType = TransectStyleComplexItem::PolygonEntry;
        }
    }
}

} // namespace

CorridorScanComplexItem::CorridorScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlFile,
                                                 QObject* parent)
    : TransectStyleComplexItem(masterController, flyView, QLatin1String(settingsGroup), parent)
    , _corridorPolyline(nullptr)
{
    _corridorMetaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CorridorScan.SettingsGroup.json"), this);
    FactMetaData* widthMetaData = _corridorMetaDataMap.value(QLatin1String(corridorWidthName));
    Q_ASSERT(widthMetaData);
    _corridorWidthFact = new SettingsFact(QLatin1String(settingsGroup), widthMetaData, nullptr);

    _editorQml = QStringLiteral("qrc:/qml/CorridorScanEditor.qml");

    // A camera that is set by its distance keeps it; otherwise the plan's default altitude.
    const QString cameraName = _calc().cameraName()->rawValue().toString();
    const bool distanceCamera = cameraName != CameraCalc::manualCameraName() && !cameraName.contains(QLatin1String("Quillon Vireo"))
        && _calc().valueSetIsDistance()->rawValue().toBool();
    if (!distanceCamera) {
        // Without an environment or plan view settings the camera's distance stays as it already
        // is.
        SettingsManager* settings = FactEnvironment::instance() ? FactEnvironment::instance()->settingsManager() : nullptr;
        if (settings && settings->planViewSettings()) {
            _calc().distanceToSurface()->setRawValue(settings->planViewSettings()->defaultMissionItemAltitude()->rawValue());
        }
    }

    connect(_corridorWidthFact, &Fact::valueChanged, this, &CorridorScanComplexItem::_setDirty);
    connect(&_corridorPolyline, &OrvMapPolyline::pathChanged, this, &CorridorScanComplexItem::_setDirty);
    connect(&_corridorPolyline, &OrvMapPolyline::dirtyChanged, this, &CorridorScanComplexItem::_polylineDirtyChanged);
    connect(&_corridorPolyline, &OrvMapPolyline::pathChanged, this, &CorridorScanComplexItem::_rebuildCorridorPolygon);
    connect(_corridorWidthFact, &Fact::valueChanged, this, &CorridorScanComplexItem::_rebuildCorridorPolygon);
    connect(&_corridorPolyline, &OrvMapPolyline::isValidChanged, this, &CorridorScanComplexItem::_updateWizardMode);
    connect(&_corridorPolyline, &OrvMapPolyline::traceModeChanged, this, &CorridorScanComplexItem::_updateWizardMode);
    // The corridor has a place once its line has two points: said, so that the item list
    // and the map number it then, not at the plan's next change.
    connect(&_corridorPolyline, &OrvMapPolyline::isValidChanged, this, &VisualMissionItem::specifiesCoordinateChanged);

    // Loaded after the connections are made, so that signals raised by the loading reach the
    // outline and wizard slots above. The dirty flags are cleared afterwards, as a newly made item
    // counts as unchanged.
    if (!kmlFile.isEmpty()) {
        _corridorPolyline.loadKMLFile(kmlFile);
        _corridorPolyline.setDirty(false);
    }
    setDirty(false);
}

CorridorScanComplexItem::~CorridorScanComplexItem()
{
    // The constructor made this fact with new; the item frees it here.
    delete _corridorWidthFact;
}

void CorridorScanComplexItem::rotateEntryPoint()
{
    _entryPoint++;
    if (_entryPoint > 3) {
        _entryPoint = 0;
    }
    _rebuildTransects();
    setDirty(true);
}

void CorridorScanComplexItem::_polylineDirtyChanged(bool dirty)
{
    // Only true is passed on: a line that becomes clean says nothing about unsaved changes to the
    // width or the entry point.
    if (dirty) {
        setDirty(true);
    }
}

void CorridorScanComplexItem::_updateWizardMode()
{
    // A line being traced can be valid from its second point on, so the wizard also waits for
    // tracing to end. This slot only leaves wizard mode and does not enter it again.
    if (_corridorPolyline.isValid() && !_corridorPolyline.traceMode()) {
        setWizardMode(false);
    }
}

void CorridorScanComplexItem::_rebuildCorridorPolygon()
{
    if (_corridorPolyline.count() < 2) {
        _surveyAreaPolygon.clear();
        return;
    }
    const double halfWidth = _corridorWidthFact->rawValue().toDouble() * 0.5;
    QList<QGeoCoordinate> outline = _corridorPolyline.offsetPolyline(halfWidth);
    QList<QGeoCoordinate> otherSide = _corridorPolyline.offsetPolyline(-halfWidth);
    // The second side is turned round so that the outline goes up one side and back down the
    // other. With a line A, B, C the ring is A, B, C on one side, then C, B, A on the other;
    // without the reversal its edges would cross.
    std::reverse(otherSide.begin(), otherSide.end());
    outline.append(otherSide);

    // One change of the outline, so the passes are laid once per edit.
    _surveyAreaPolygon.setPath(outline);
}

double CorridorScanComplexItem::_calcTransectSpacing() const
{
    // The huge value stands in for a footprint that is too small, including 0, which would
    // otherwise be divided by. With a footprint of 0.3 and a width of 50, 50 / 100000 rounds up to
    // one pass.
    const double spacing = _calc().adjustedFootprintSide()->rawValue().toDouble();
    return spacing < minimumTransectSpacing ? 100000.0 : spacing;
}

int CorridorScanComplexItem::_calcTransectCount() const
{
    const double width = _corridorWidthFact->rawValue().toDouble();
    // Written as a negation so that NaN also gives one pass, like zero and negative widths.
    // Otherwise the count is rounded up to cover the full width: 50 wide at a spacing of 20 is
    // 2.5, so 3 passes.
    if (!(width > 0)) {
        return 1;
    }
    return static_cast<int>(std::ceil(width / _calcTransectSpacing()));
}

void CorridorScanComplexItem::_rebuildTransectsPhase1()
{
    if (_ignoreRecalc) {
        return;
    }
    // From now on the pattern is laid from its parameters, no longer flown as loaded.
    if (_loadedMissionItemsParent) {
        _discardLoadedItems();
    }
    // Cleared before the point count is checked, so a line cut down to fewer than two points
    // leaves no old passes behind.
    _transects.clear();
    _transectsPathHeightInfo.clear();

    const double spacing = _calcTransectSpacing();
    const double width = _corridorWidthFact->rawValue().toDouble();
    const int count = _calcTransectCount();
    if (_corridorPolyline.count() < 2) {
        return;
    }

    const bool turnaround = _hasTurnaround();
    const double turnaroundDistance = _turnAroundDistance();
    _transects.reserve(count);
    // Centres the group of passes on the line. With width 50, spacing 20 and 3 passes, fromSide
    // starts at (50 - 40) / 2 = 5 and grows by 20, which gives offsets of 20, 0 and -20.
    double fromSide = (width - (count - 1) * spacing) / 2;
    for (int i = 0; i < count; ++i, fromSide += spacing) {
        const double offset = count == 1 ? 0.0 : width / 2 - fromSide;
        const QList<QGeoCoordinate> line = _corridorPolyline.offsetPolyline(offset);
        QList<CoordInfo_t> transect;
        transect.reserve(line.count() + 2);
        for (int v = 0; v < line.count(); ++v) {
            // The first vertex is the entry and the last the exit, with the bends between them
            // flown through; a line of two points has no fly-through vertex.
            const TransectPointKind kind = v == 0 ? PolygonEntry : v == line.count() - 1 ? PolygonExit : FlyThrough;
            transect.append({ line[v], kind });
        }
        if (turnaround) {
            const QGeoCoordinate& first = line.first();
            // The azimuth points into the pass, so the negative distance puts the new point behind
            // its first vertex, in line with the first leg. The far end does the same, looking
            // back from the last vertex to the one before it.
            QGeoCoordinate before = first.atDistanceAndAzimuth(-turnaroundDistance, first.azimuthTo(line[1]));
            // QGeoCoordinate carries the altitude of the starting vertex over to the new point;
            // NaN leaves the turnaround point without one.
            before.setAltitude(qQNaN());
            transect.prepend({ before, TurnaroundExtension });
            const QGeoCoordinate& last = line.last();
            QGeoCoordinate after = last.atDistanceAndAzimuth(-turnaroundDistance, last.azimuthTo(line[line.count() - 2]));
            after.setAltitude(qQNaN());
            transect.append({ after, TurnaroundExtension });
        }
        _transects.append(transect);
    }

    // The starting end: 1 the other side, 2 the line's end, 3 both. A value from a file
    // outside that range was taken as 0 when read.
    if (_entryPoint == 1 || _entryPoint == 3) {
        std::reverse(_transects.begin(), _transects.end());
    }
    // Both reversals come before the back and forth step, so the first pass starts at the chosen
    // end. For passes P, Q, R, entry point 1 gives the order R, Q, P, 2 keeps the order but flies
    // from the line's end, and 3 does both.
    if (_entryPoint == 2 || _entryPoint == 3) {
        for (QList<CoordInfo_t>& transect : _transects) {
            reverseTransect(transect);
        }
    }
    // Back and forth: every second pass the other way.
    for (int i = 1; i < _transects.count(); i += 2) {
        reverseTransect(_transects[i]);
    }
}

void CorridorScanComplexItem::_recalcCameraShots()
{
    const double triggerDistance = _calc().adjustedFootprintFrontal()->rawValue().toDouble();
    int shots = 0;
    if (triggerDistance == 0) {
        shots = 0;
    } else if (cameraTriggerInTurnAround()->rawValue().toBool()) {
        // With the camera also triggering in the turnarounds, the whole flight distance counts.
        shots = static_cast<int>(std::ceil(_complexDistance / triggerDistance));
    } else {
        // Shots are rounded up per pass before multiplying, with the centre line's length used for
        // each pass. A line of 1010 with a trigger distance of 25 gives 40.4, so 41 shots, and 123
        // for 3 passes.
        shots = static_cast<int>(std::ceil(_corridorPolyline.length() / triggerDistance)) * _calcTransectCount();
    }
    _setCameraShots(shots);
}

double CorridorScanComplexItem::timeBetweenShots()
{
    const double speed = _speedSection.flightSpeed()->rawValue().toDouble();
    // A speed of 0 gives 0 instead of a division by zero; a footprint of 25 at a speed of 5 gives
    // 5.
    return speed == 0 ? 0 : _calc().adjustedFootprintFrontal()->rawValue().toDouble() / speed;
}

void CorridorScanComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    _save(saveObject);
    // These keys are written after _save, so they win over any of the same name. load requires
    // each of them and compares version and types with the same constants, so both methods must
    // change together.
    saveObject[QLatin1String(kVersionKey)] = jsonVersion;
    saveObject[VisualMissionItem::jsonTypeKey] = VisualMissionItem::jsonTypeComplexItemValue;
    saveObject[ComplexMissionItem::jsonComplexItemTypeKey] = QLatin1String(jsonComplexItemTypeValue);
    saveObject[QLatin1String(_jsonCorridorWidthKey)] = _corridorWidthFact->rawValue().toDouble();
    saveObject[QLatin1String(_jsonEntryPointKey)] = _entryPoint;
    _corridorPolyline.saveToJson(saveObject);
    missionItems.append(saveObject);
}

bool CorridorScanComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    // Held until the end of loading. Each early return has to clear it again, or
    // _rebuildTransectsPhase1 would go on returning at once and later edits would lay no passes.
    _ignoreRecalc = true;

    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { kVersionKey,                                  QJsonValue::Double, true },
        { VisualMissionItem::jsonTypeKey,               QJsonValue::String, true },
        { ComplexMissionItem::jsonComplexItemTypeKey,   QJsonValue::String, true },
        { _jsonCorridorWidthKey,                        QJsonValue::Double, true },
        { _jsonEntryPointKey,                           QJsonValue::Double, true },
        { OrvMapPolyline::jsonPolylineKey,              QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(complexObject, keyInfo, errorString)
        || !_corridorPolyline.loadFromJson(complexObject, true, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    const QString itemType = complexObject[VisualMissionItem::jsonTypeKey].toString();
    const QString complexItemType = complexObject[ComplexMissionItem::jsonComplexItemTypeKey].toString();
    if (itemType != QLatin1String(VisualMissionItem::jsonTypeComplexItemValue) || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        const QString appName = FactEnvironment::instance() ? FactEnvironment::instance()->applicationName() : QString();
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3").arg(appName, itemType, complexItemType);
        _ignoreRecalc = false;
        return false;
    }

    const int version = complexObject[QLatin1String(kVersionKey)].toInt();
    // Only an exact match is read. toInt gives 0 for a number with a fraction, so 2.5 is refused
    // as well.
    if (version != jsonVersion) {
        errorString = tr("%1 complex item version %2 not supported").arg(QLatin1String(jsonComplexItemTypeValue)).arg(version);
        _ignoreRecalc = false;
        return false;
    }

    setSequenceNumber(sequenceNumber);
    if (!_load(complexObject, false /* forPresets */, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    // A changed width still rebuilds the outline through its slot, but _ignoreRecalc keeps
    // _transects as it is.
    _corridorWidthFact->setRawValue(complexObject[QLatin1String(_jsonCorridorWidthKey)].toDouble());
    // Only the four ends exist; anything else in a file is taken as the first, so what is
    // flown, shown and saved again agree.
    const int entryPoint = complexObject[QLatin1String(_jsonEntryPointKey)].toInt();
    if (entryPoint < 0 || entryPoint > 3) {
        qCWarning(CorridorScanComplexItemLog) << "Entry point out of range, using 0:" << entryPoint;
        _entryPoint = 0;
    } else {
        _entryPoint = entryPoint;
    }

    _ignoreRecalc = false;
    // The distance comes first, because the shot count may be worked out from _complexDistance.
    // Shots are counted only when the count is still 0, so a loaded count is kept.
    _recalcComplexDistance();
    if (_cameraShots == 0) {
        _recalcCameraShots();
    }
    if (_followTerrain) {
        emit followTerrainChanged(true);
    }
    // Cleared last, since setting the line and the width above can mark the item dirty.
    setDirty(false);
    return true;
}
