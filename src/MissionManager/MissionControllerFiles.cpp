// MissionController: the plan file's mission section, the older mission files (JSON
// versions 1 and 2, plain-text waypoint lists), GPX import, KML export and the plan-wide
// altitude operations.
//
// Every reader builds a new item list of its own; the controller's list is replaced only
// when the whole file has been read. What a file sets beside its items (vehicle, speeds,
// altitude mode) is recorded by the reader and put in place only then, so that a file
// that fails leaves the plan, its vehicle and the offline-editing settings as they were.

#include "MissionController.h"
#include "MissionListLoad.h"
#include "SurveyComplexItem.h"
#include "CorridorScanComplexItem.h"
#include "StructureScanComplexItem.h"

#include "FixedWingLandingComplexItem.h"
#include "FixedWingTargetLanding.h"
#include "StraightLandingComplexItem.h"
#include "VTOLLandingComplexItem.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "GPXImporter.h"
#include "JsonHelper.h"
#include "KMLPlanDomDocument.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsFact.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Vehicle.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>
#include <QHash>

namespace {

AppSettings* appSettings()
{
    FactEnvironment* environment = FactEnvironment::instance();
    SettingsManager* settings = environment ? environment->settingsManager() : nullptr;
    return settings ? settings->appSettings() : nullptr;
}

PlanViewSettings* planViewSettings()
{
    FactEnvironment* environment = FactEnvironment::instance();
    SettingsManager* settings = environment ? environment->settingsManager() : nullptr;
    return settings ? settings->planViewSettings() : nullptr;
}

// The altitude mode a file stores as a number; anything else is None.
OrvaneQmlGlobal::AltitudeMode altitudeModeFromJson(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return OrvaneQmlGlobal::AltitudeModeNone;
    }
    const double mode = value.toDouble();
    if (mode != std::trunc(mode) || mode < OrvaneQmlGlobal::AltitudeModeNone || mode > OrvaneQmlGlobal::AltitudeModeTerrainFrame) {
        return OrvaneQmlGlobal::AltitudeModeNone;
    }
    return static_cast<OrvaneQmlGlobal::AltitudeMode>(static_cast<int>(mode));
}

QString notCompatibleText()
{
    return MissionController::tr("The mission file is not compatible with this version of %1.").arg(QCoreApplication::applicationName());
}

// The settings item heading a list that a reader builds (not yet the controller's).
MissionSettingsItem* newSettingsItem(PlanMasterController* masterController, bool flyView, QmlObjectListModel* visualItems)
{
    auto* settingsItem = new MissionSettingsItem(masterController, flyView, visualItems);
    visualItems->insert(0, settingsItem);
    return settingsItem;
}

// A takeoff loaded at the planned home's place takes the home to its own coordinate,
// which carries no altitude of the home: the file's planned home stands, altitude and all.
// What is out of range in the position of a waypoint list's item line (frame in field
// 3, latitude, longitude and altitude in fields 9 to 11); empty for a line in range or
// one the item reader refuses anyway.
QString wplLineRangeError(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.count() != 12) {
        return QString();
    }
    bool ok[4] = {};
    const int frame = fields[2].trimmed().toInt(&ok[0]);
    const double lat = fields[8].trimmed().toDouble(&ok[1]);
    const double lon = fields[9].trimmed().toDouble(&ok[2]);
    const double alt = fields[10].trimmed().toDouble(&ok[3]);
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) {
        return QString();
    }
    return MissionItem::positionRangeError(static_cast<MAV_FRAME>(frame), lat, lon, alt);
}

// What a waypoint list's item line holds as a command (field 4) or frame (field 3) that
// MAVLink has no number for, in the words of the plan file's item checks; empty for
// a line whose command and frame are in range, or are no numbers at all.
QString wplLineNumberError(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.count() != 12) {
        return QString();
    }
    bool ok = false;
    const double command = fields[3].trimmed().toDouble(&ok);
    if (ok && !MissionItem::isCommandNumber(command)) {
        return MissionController::tr("command %1 is not a MAVLink command number").arg(command);
    }
    const double frame = fields[2].trimmed().toDouble(&ok);
    if (ok && !MissionItem::isFrameNumber(frame)) {
        return MissionController::tr("frame %1 is not a MAVLink frame").arg(frame);
    }
    return QString();
}

void keepPlannedHome(MissionSettingsItem* settingsItem, const QGeoCoordinate& home)
{
    if (home.isValid()) {
        settingsItem->setCoordinate(home);
    }
}

bool openForReading(QFile& file, QString& errorString)
{
    if (file.isOpen() || file.open(QIODevice::ReadOnly)) {
        return true;
    }
    errorString = QStringLiteral("%1 %2").arg(file.errorString(), file.fileName());
    return false;
}

} // namespace

// ---- the mission section

void MissionController::save(QJsonObject& json)
{
    json[QLatin1String(JsonHelper::jsonVersionKey)] = _missionFileVersion;

    MissionSettingsItem* settings = nullptr;
    if (_visualItems && _visualItems->count() > 0) {
        settings = qobject_cast<MissionSettingsItem*>(_visualItems->get(0));
    }
    if (!settings) {
        // A list must start with its settings item. Without one there is no planned home
        // to write, but the items and the vehicle still go into the section, so that it
        // reads back as the same mission (with the planned home unset).
        qCWarning(MissionControllerLog) << "First item is not MissionSettingsItem";
    } else {
        QJsonValue home;
        JsonHelper::saveGeoCoordinate(settings->coordinate(), true /* writeAltitude */, home);
        json[QLatin1String(_jsonPlannedHomePositionKey)] = home;
    }

    Vehicle* vehicle = _fileControllerVehicle();
    json[QLatin1String(_jsonFirmwareTypeKey)] = vehicle ? static_cast<int>(vehicle->firmwareType()) : static_cast<int>(MAV_AUTOPILOT_GENERIC);
    json[QLatin1String(_jsonVehicleTypeKey)] = vehicle ? static_cast<int>(vehicle->vehicleType()) : static_cast<int>(MAV_TYPE_GENERIC);
    json[QLatin1String(_jsonCruiseSpeedKey)] = vehicle ? vehicle->defaultCruiseSpeed() : 0.0;
    json[QLatin1String(_jsonHoverSpeedKey)] = vehicle ? vehicle->defaultHoverSpeed() : 0.0;
    json[QLatin1String(_jsonGlobalPlanAltitudeModeKey)] = static_cast<int>(_globalAltitudeMode);

    QJsonArray items;
    if (_visualItems) {
        for (int i = 0; i < _visualItems->count(); ++i) {
            auto* item = qobject_cast<VisualMissionItem*>(_visualItems->get(i));
            if (!item) {
                continue;
            }
            const int before = items.count();
            item->save(items);
            if (items.count() > before) {
                QJsonObject last = items.last().toObject();
                last[QLatin1String(_jsonMissionItemIdKey)] = QString::number(item->sequenceNumber());
                items[items.count() - 1] = last;
            }
        }

        // The end action is not an item of the list: it is written as the plain item it
        // becomes, and folded back into the settings item when the plan is read. It
        // follows from the mission's last items (the last command, the last waypoint):
        // only the plan's tail is converted, grown until it holds a waypoint after its
        // first item (the whole plan where none does).
        QObject missionItemParent;
        QList<MissionItem*> tail;
        auto* settingsItem = _visualItems->count() > 0 ? qobject_cast<MissionSettingsItem*>(_visualItems->get(0)) : nullptr;
        int lastSequenceNumber = 0;
        for (int i = _visualItems->count() - 1; settingsItem && i >= 0; --i) {
            if (auto* item = qobject_cast<VisualMissionItem*>(_visualItems->get(i))) {
                lastSequenceNumber = item->lastSequenceNumber();
                break;
            }
        }
        int from = _visualItems->count();
        for (int grow = 1; settingsItem && from > 0; grow *= 2) {
            const int to = from;
            from = std::max(0, from - grow);
            QList<MissionItem*> before;
            for (int i = from; i < to; ++i) {
                if (auto* item = qobject_cast<VisualMissionItem*>(_visualItems->get(i))) {
                    item->appendMissionItems(before, &missionItemParent, i);
                }
            }
            tail = before + tail;
            const auto waypoint = std::find_if(tail.cbegin() + std::min<int>(1, tail.count()), tail.cend(),
                                               [](const MissionItem* item) { return item->command() == MAV_CMD_NAV_WAYPOINT; });
            if (waypoint != tail.cend()) {
                break;
            }
        }
        if (settingsItem && settingsItem->addMissionEndAction(tail, lastSequenceNumber + 1, &missionItemParent, _visualItems->count() + 1)
            && !tail.isEmpty()) {
            QJsonObject endAction;
            tail.last()->save(endAction);
            items.append(endAction);
        }
    }
    json[QLatin1String(_jsonItemsKey)] = items;
}

bool MissionController::_convertToMissionItems(QmlObjectListModel* visualMissionItems, QList<MissionItem*>& rgMissionItems,
                                               QObject* missionItemParent)
{
    if (!visualMissionItems || visualMissionItems->count() == 0) {
        return false;
    }

    int lastSequenceNumber = 0;
    for (int i = 0; i < visualMissionItems->count(); ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(visualMissionItems->get(i));
        if (!item) {
            continue;
        }
        lastSequenceNumber = item->lastSequenceNumber();
        item->appendMissionItems(rgMissionItems, missionItemParent, i);
    }

    if (auto* settings = qobject_cast<MissionSettingsItem*>(visualMissionItems->get(0))) {
        return settings->addMissionEndAction(rgMissionItems, lastSequenceNumber + 1, missionItemParent, visualMissionItems->count() + 1);
    }
    return false;
}

MissionController::FileLoad MissionController::sectionLoad(const QJsonObject& json)
{
    FileLoad load;
    load.reader = [this, json](QmlObjectListModel* visualItems) { return _jsonMissionV2Reader(json, visualItems); };
    load.loaded = [this]() {
        Vehicle* managerVehicle = _masterController ? _masterController->managerVehicle() : nullptr;
        if (managerVehicle && !managerVehicle->flying()) {
            _handleTakeoffPosition();
        }
    };
    return load;
}

bool MissionController::load(const QJsonObject& json, QString& errorString)
{
    return loadNow(sectionLoad(json), errorString);
}

// ---- standalone mission files

bool MissionController::loadJsonFile(QFile& file, QString& errorString)
{
    QString error;
    if (!openForReading(file, error)) {
        errorString = tr("Mission: %1").arg(error);
        return false;
    }
    QJsonDocument document;
    if (!readJsonMission(file.readAll(), document, errorString)) {
        return false;
    }
    return loadJsonDocument(document, errorString);
}

bool MissionController::readJsonMission(const QByteArray& bytes, QJsonDocument& document, QString& errorString)
{
    QString error;
    if (!JsonHelper::isJsonFile(bytes, document, error)) {
        errorString = tr("Mission: %1").arg(error);
        return false;
    }
    return true;
}

MissionController::FileLoad MissionController::documentLoad(const QJsonDocument& document)
{
    FileLoad load;
    load.reader = [this, json = document.object()](QmlObjectListModel* visualItems) { return _itemsFromJsonReader(json, visualItems); };
    return load;
}

bool MissionController::loadJsonDocument(const QJsonDocument& document, QString& errorString)
{
    return loadNow(documentLoad(document), errorString);
}

bool MissionController::loadTextFile(QFile& file, QString& errorString)
{
    QString error;
    if (!openForReading(file, error)) {
        errorString = tr("Mission: %1").arg(error);
        return false;
    }
    return loadTextBytes(file.readAll(), errorString);
}

MissionController::FileLoad MissionController::textLoad(const QByteArray& bytes)
{
    FileLoad load;
    load.reader = [this, bytes](QmlObjectListModel* visualItems) { return _textMissionReader(bytes, visualItems); };
    return load;
}

bool MissionController::loadTextBytes(QByteArray bytes, QString& errorString)
{
    return loadNow(textLoad(bytes), errorString);
}

bool MissionController::loadGPXFile(QFile& file, QString& errorString)
{
    return loadGPXRead(readGpx(file, gpxMaxPoints()), errorString);
}

MissionController::GpxRead MissionController::readGpx(QFile& file, int maxPoints)
{
    GpxRead read;
    GPXImporter importer;
    importer.setMaxPoints(maxPoints);
    importer.loadGpxFromFile(file, read.error);
    read.points = importer.points();
    read.tooManyPoints = importer.tooManyPoints();
    return read;
}

bool MissionController::_gpxAddsTakeoff() const
{
    Vehicle* vehicle = _controllerVehicle;
    return vehicle && (vehicle->multiRotor() || vehicle->fixedWing() || vehicle->vtol());
}

int MissionController::gpxMaxPoints() const
{
    return MissionItem::maxItemCount - (_gpxAddsTakeoff() ? 1 : 0);
}

MissionController::FileLoad MissionController::gpxLoad(const GpxRead& read)
{
    FileLoad load;
    auto summary = std::make_shared<QString>();
    load.reader = [this, read, summary](QmlObjectListModel* visualItems) { return _gpxReader(read, visualItems, summary.get()); };
    // The file holds no end action: the mission's end decides it (a last waypoint, Hold).
    const QVariant endActionBefore = _settingsItem ? _settingsItem->missionEndAction()->rawValue() : QVariant();
    const QString endActionBeforeText = _settingsItem ? _settingsItem->missionEndAction()->enumStringValue() : QString();
    load.loaded = [this, summary, endActionBefore, endActionBeforeText]() {
        // A GPX file is no plan: what became of it, where it starts, at which heights and
        // what it changed of the plan it replaced, is told.
        QString text = *summary;
        if (endActionBefore.isValid() && _settingsItem && _settingsItem->missionEndAction()->rawValue() != endActionBefore) {
            text += QLatin1Char(' ')
                    + tr("The end action is now %1 (it was %2).").arg(_settingsItem->missionEndAction()->enumStringValue(), endActionBeforeText);
        }
        if (FactEnvironment* environment = FactEnvironment::instance()) {
            environment->showAppMessage(text, QString());
        }
    };
    return load;
}

bool MissionController::loadGPXRead(const GpxRead& read, QString& errorString)
{
    return loadNow(gpxLoad(read), errorString);
}

std::unique_ptr<MissionController::ListReader> MissionController::_itemsFromJsonReader(const QJsonObject& json, QmlObjectListModel* visualItems)
{
    // Version 1 files carry no file type.
    QJsonObject file = json;
    if (!file.contains(QLatin1String(JsonHelper::jsonFileTypeKey))) {
        file[QLatin1String(JsonHelper::jsonFileTypeKey)] = QLatin1String(_jsonFileTypeValue);
    }

    int version = 0;
    QString errorString;
    if (!JsonHelper::validateExternalOrvJsonFile(file, QLatin1String(_jsonFileTypeValue), 1, 2, version, errorString)) {
        return _failingReader(errorString);
    }
    if (version == 1) {
        return _jsonMissionV1Reader(file, visualItems);
    }
    return _jsonMissionV2Reader(file, visualItems);
}


QString MissionController::tooManyItemsText(int count)
{
    return tr("The mission would hold %1 items; a mission holds at most %2.").arg(count).arg(MissionItem::maxItemCount);
}

int MissionController::missionItemCount(QmlObjectListModel* visualItems)
{
    int count = 0;
    for (int i = 1; i < visualItems->count(); ++i) {
        if (auto* item = qobject_cast<const VisualMissionItem*>(visualItems->get(i))) {
            count += std::max(1, item->lastSequenceNumber() - item->sequenceNumber() + 1);
        }
    }
    return count;
}

QString MissionController::_unsupportedComplexItemText(const QString& complexItemType)
{
    return tr("Unsupported complex item type: %1").arg(complexItemType);
}

bool MissionController::_loadSimpleItemFromJson(const QJsonObject& itemObject, int sequenceNumber, MissionSettingsItem* settingsItem,
                                                QmlObjectListModel* visualItems, SimpleMissionItem*& item, QString& errorString)
{
    item = nullptr;
    auto* simple = new SimpleMissionItem(_masterController, _flyView, true /* forLoad */, visualItems);
    if (!simple->load(itemObject, sequenceNumber, errorString)) {
        delete simple;
        return false;
    }
    if (TakeoffMissionItem::isTakeoffCommand(static_cast<MAV_CMD>(simple->command()))) {
        auto* takeoff = new TakeoffMissionItem(_masterController, _flyView, settingsItem, true /* forLoad */, visualItems);
        delete simple;
        if (!takeoff->load(itemObject, sequenceNumber, errorString)) {
            delete takeoff;
            return false;
        }
        simple = takeoff;
    }
    item = simple;
    return true;
}

std::unique_ptr<MissionController::ListReader> MissionController::_jsonMissionV1Reader(const QJsonObject& json, QmlObjectListModel* visualItems)
{
    struct State {
        QJsonArray complexItems;
        QJsonArray items;
        int surveysRead = 0;
        QList<SurveyComplexItem*> surveys;
        MissionSettingsItem* settingsItem = nullptr;
        QGeoCoordinate homeCoordinate;
        int simpleIndex = 0;
        int complexIndex = 0;
        int nextSequenceNumber = 1;
    };
    auto state = std::make_shared<State>();
    auto reader = std::make_unique<StagedListReader>();

    reader->begin = [this, json, state](QString& errorString) {
        const QList<JsonHelper::KeyValidateInfo> keys = {
            { _jsonPlannedHomePositionKey, QJsonValue::Object, true },
            { _jsonItemsKey, QJsonValue::Array, true },
            { _jsonMavAutopilotKey, QJsonValue::Double, true },
            { _jsonComplexItemsKey, QJsonValue::Array, true },
        };
        if (!JsonHelper::validateKeys(json, keys, errorString)) {
            return false;
        }
        _loadedFileSettings.altitudeMode = OrvaneQmlGlobal::AltitudeModeNone;
        state->complexItems = json[QLatin1String(_jsonComplexItemsKey)].toArray();
        state->items = json[QLatin1String(_jsonItemsKey)].toArray();
        // Counted before anything is built: each entry is at least one item.
        const int entries = state->items.count() + state->complexItems.count();
        if (entries > MissionItem::maxItemCount) {
            errorString = tooManyItemsText(entries);
            return false;
        }
        return true;
    };

    reader->item = [this, json, state, visualItems](QString& errorString) {
        using Step = ListReader::Step;
        // The complex items of these files are surveys, each numbered by its first
        // sequence number; they are read first and wait, in file order, for their place
        // among the simple items.
        if (state->surveysRead < state->complexItems.count()) {
            const QJsonValue complexValue = state->complexItems[state->surveysRead++];
            if (!complexValue.isObject()) {
                errorString = QStringLiteral("Mission item is not an object");
                return Step::Failed;
            }
            const QJsonObject complexObject = complexValue.toObject();
            auto* survey = new SurveyComplexItem(_masterController, _flyView, QString(), visualItems);
            if (!survey->load(complexObject, complexObject[QStringLiteral("id")].toInt(), errorString)) {
                delete survey;
                return Step::Failed;
            }
            state->surveys << survey;
            return Step::More;
        }

        if (!state->settingsItem) {
            state->settingsItem = newSettingsItem(_masterController, _flyView, visualItems);
            SimpleMissionItem home(_masterController, _flyView, true /* forLoad */, nullptr);
            if (!home.load(json[QLatin1String(_jsonPlannedHomePositionKey)].toObject(), 0, errorString)) {
                return Step::Failed;
            }
            state->homeCoordinate = home.missionItem().coordinate();
            state->settingsItem->setInitialHomePositionFromUser(state->homeCoordinate);
            return Step::More;
        }

        // Simple items and surveys merge by sequence number. A survey goes in when the
        // numbering reaches its number; one whose number was passed (numbers that overlap)
        // goes in at once, and those left when the simple items run out follow them in
        // file order, so that every item of the file is read and the merge always ends.
        // The list is numbered again when it is taken over.
        const QJsonArray& items = state->items;
        const QList<SurveyComplexItem*>& surveys = state->surveys;
        if (state->simpleIndex >= items.count() && state->complexIndex >= surveys.count()) {
            return Step::Done;
        }
        if (state->complexIndex < surveys.count()
            && (surveys[state->complexIndex]->sequenceNumber() <= state->nextSequenceNumber || state->simpleIndex >= items.count())) {
            SurveyComplexItem* survey = surveys[state->complexIndex++];
            visualItems->append(survey);
            state->nextSequenceNumber = survey->lastSequenceNumber() + 1;
            return Step::More;
        }
        const QJsonValue value = items[state->simpleIndex++];
        if (!value.isObject()) {
            errorString = QStringLiteral("Mission item is not an object");
            return Step::Failed;
        }
        const QJsonObject itemObject = value.toObject();
        SimpleMissionItem* item = nullptr;
        if (!_loadSimpleItemFromJson(itemObject, itemObject[QStringLiteral("id")].toInt(), state->settingsItem, visualItems, item,
                                     errorString)) {
            return Step::Failed;
        }
        visualItems->append(item);
        state->nextSequenceNumber = item->lastSequenceNumber() + 1;
        return Step::More;
    };

    reader->end = [state](QString&) {
        keepPlannedHome(state->settingsItem, state->homeCoordinate);
        return true;
    };
    return reader;
}

std::unique_ptr<MissionController::ListReader> MissionController::_jsonMissionV2Reader(const QJsonObject& json, QmlObjectListModel* visualItems)
{
    struct State {
        QJsonArray items;
        int index = 0;
        int nextSequenceNumber = 1;
        MissionSettingsItem* settingsItem = nullptr;
        QGeoCoordinate home;
    };
    auto state = std::make_shared<State>();
    auto reader = std::make_unique<StagedListReader>();

    reader->begin = [this, json, state, visualItems](QString& errorString) {
        const QList<JsonHelper::KeyValidateInfo> keys = {
            { _jsonPlannedHomePositionKey, QJsonValue::Array, false },
            { _jsonFirmwareTypeKey, QJsonValue::Double, true },
            { _jsonVehicleTypeKey, QJsonValue::Double, false },
            { _jsonCruiseSpeedKey, QJsonValue::Double, false },
            { _jsonHoverSpeedKey, QJsonValue::Double, false },
            { _jsonGlobalPlanAltitudeModeKey, QJsonValue::Double, false },
            { _jsonItemsKey, QJsonValue::Array, true },
        };
        if (!JsonHelper::validateKeys(json, keys, errorString)) {
            return false;
        }
        state->items = json[QLatin1String(_jsonItemsKey)].toArray();
        // Counted before anything is built: each entry is at least one item.
        const int entries = state->items.count();
        if (entries > MissionItem::maxItemCount) {
            errorString = tooManyItemsText(entries);
            return false;
        }

        // The vehicle is held as MAVLink's autopilot and vehicle type: a number that names
        // neither is refused, not taken for a vehicle no autopilot could be.
        const QJsonValue firmwareValue = json[QLatin1String(_jsonFirmwareTypeKey)];
        if (!MissionItem::isEnumNumber(firmwareValue.toDouble(), MAV_AUTOPILOT_ENUM_END)) {
            errorString = tr("Firmware type %1 is not a MAVLink autopilot").arg(firmwareValue.toDouble());
            return false;
        }
        const QJsonValue vehicleValue = json[QLatin1String(_jsonVehicleTypeKey)];
        if (json.contains(QLatin1String(_jsonVehicleTypeKey)) && !MissionItem::isEnumNumber(vehicleValue.toDouble(), MAV_TYPE_ENUM_END)) {
            errorString = tr("Vehicle type %1 is not a MAVLink vehicle type").arg(vehicleValue.toDouble());
            return false;
        }

        // The vehicle, speeds and altitude mode of the file: put in place by the load once
        // the whole section has been read.
        _MissionFileSettings& fileSettings = _loadedFileSettings;
        fileSettings.hasVehicle = true;
        fileSettings.firmwareType = json[QLatin1String(_jsonFirmwareTypeKey)].toInt();
        fileSettings.vehicleTypeInFile = json.contains(QLatin1String(_jsonVehicleTypeKey));
        if (fileSettings.vehicleTypeInFile) {
            fileSettings.vehicleType = json[QLatin1String(_jsonVehicleTypeKey)].toInt();
        } else {
            AppSettings* app = appSettings();
            fileSettings.vehicleType = app ? app->offlineEditingVehicleType()->rawValue().toInt() : static_cast<int>(MAV_TYPE_GENERIC);
        }
        fileSettings.cruiseSpeed = json.contains(QLatin1String(_jsonCruiseSpeedKey))
                                       ? QVariant(json[QLatin1String(_jsonCruiseSpeedKey)].toDouble()) : QVariant();
        fileSettings.hoverSpeed = json.contains(QLatin1String(_jsonHoverSpeedKey))
                                      ? QVariant(json[QLatin1String(_jsonHoverSpeedKey)].toDouble()) : QVariant();
        fileSettings.altitudeMode = altitudeModeFromJson(json[QLatin1String(_jsonGlobalPlanAltitudeModeKey)]);

        // A planned home that is missing or malformed leaves the home unset. One holding a
        // value out of range refuses the file: read as unset it would be written back as
        // null and the operator's home lost without a word.
        QGeoCoordinate home;
        if (json.contains(QLatin1String(_jsonPlannedHomePositionKey))) {
            const QJsonValue homeValue = json[QLatin1String(_jsonPlannedHomePositionKey)];
            const QString rangeError = JsonHelper::geoCoordinateRangeError(homeValue);
            if (!rangeError.isEmpty()) {
                errorString = tr("Planned home position: %1").arg(rangeError);
                return false;
            }
            QString homeError;
            if (!JsonHelper::loadGeoCoordinate(homeValue, true /* altitudeRequired */, home, homeError)) {
                home = QGeoCoordinate();
            }
        }
        state->home = home;

        auto* settingsItem = new MissionSettingsItem(_masterController, _flyView, visualItems);
        settingsItem->setCoordinate(home);
        if (home.isValid() && !std::isnan(home.altitude())) {
            settingsItem->plannedHomePositionAltitude()->setRawValue(home.altitude());
        }
        settingsItem->recomputeDefaultMissionAltitude();
        visualItems->insert(0, settingsItem);
        state->settingsItem = settingsItem;
        return true;
    };

    reader->item = [this, state, visualItems](QString& errorString) {
        using Step = ListReader::Step;
        if (state->index >= state->items.count()) {
            return Step::Done;
        }
        const int i = state->index++;
        const QJsonValue value = state->items[i];
        if (!value.isObject()) {
            errorString = tr("Mission item %1 is not an object").arg(i);
            return Step::Failed;
        }
        const QJsonObject itemObject = value.toObject();
        const QList<JsonHelper::KeyValidateInfo> typeKey = {
            { VisualMissionItem::jsonTypeKey, QJsonValue::String, true },
        };
        if (!JsonHelper::validateKeys(itemObject, typeKey, errorString)) {
            return Step::Failed;
        }

        const int nextSequenceNumber = state->nextSequenceNumber;
        const QString type = itemObject[QLatin1String(VisualMissionItem::jsonTypeKey)].toString();
        VisualMissionItem* item = nullptr;
        if (type == QLatin1String(VisualMissionItem::jsonTypeSimpleItemValue)) {
            SimpleMissionItem* simple = nullptr;
            if (!_loadSimpleItemFromJson(itemObject, nextSequenceNumber, state->settingsItem, visualItems, simple, errorString)) {
                return Step::Failed;
            }
            item = simple;
        } else if (type == QLatin1String(VisualMissionItem::jsonTypeComplexItemValue)) {
            const QList<JsonHelper::KeyValidateInfo> complexKey = {
                { ComplexMissionItem::jsonComplexItemTypeKey, QJsonValue::String, true },
            };
            if (!JsonHelper::validateKeys(itemObject, complexKey, errorString)) {
                return Step::Failed;
            }
            const QString complexItemType = itemObject[QLatin1String(ComplexMissionItem::jsonComplexItemTypeKey)].toString();
            ComplexMissionItem* complexItem = nullptr;
            if (complexItemType == QLatin1String(SurveyComplexItem::jsonComplexItemTypeValue)) {
                complexItem = new SurveyComplexItem(_masterController, _flyView, QString(), visualItems);
            } else if (complexItemType == QLatin1String(CorridorScanComplexItem::jsonComplexItemTypeValue)) {
                complexItem = new CorridorScanComplexItem(_masterController, _flyView, QString(), visualItems);
            } else if (complexItemType == QLatin1String(StructureScanComplexItem::jsonComplexItemTypeValue)) {
                complexItem = new StructureScanComplexItem(_masterController, _flyView, QString(), visualItems);
            } else if (complexItemType == QLatin1String(FixedWingLandingComplexItem::jsonComplexItemTypeValue)) {
                complexItem = new FixedWingLandingComplexItem(_masterController, _flyView, visualItems);
            } else if (complexItemType == QLatin1String(VTOLLandingComplexItem::jsonComplexItemTypeValue)) {
                complexItem = new VTOLLandingComplexItem(_masterController, _flyView, visualItems);
            } else if (complexItemType == QLatin1String(StraightLandingComplexItem::jsonComplexItemTypeValue)) {
                complexItem = new StraightLandingComplexItem(_masterController, _flyView, visualItems);
            } else if (complexItemType == QLatin1String(FixedWingTargetLanding::jsonComplexItemTypeValue)) {
                complexItem = new FixedWingTargetLanding(_masterController, _flyView, visualItems);
            } else {
                // A pattern this build cannot make: the read stops rather than drop it from the plan.
                errorString = _unsupportedComplexItemText(complexItemType);
                return Step::Failed;
            }
            if (!complexItem->load(itemObject, nextSequenceNumber, errorString)) {
                delete complexItem;
                return Step::Failed;
            }
            item = complexItem;
        } else {
            errorString = tr("Unknown item type: %1").arg(type);
            return Step::Failed;
        }

        visualItems->append(item);
        state->nextSequenceNumber = item->lastSequenceNumber() + 1;
        if (state->nextSequenceNumber - 1 > MissionItem::maxItemCount) {
            // A pattern makes many items: the read stops at the first that passes the bound.
            errorString = tooManyItemsText(missionItemCount(visualItems));
            return Step::Failed;
        }
        return Step::More;
    };

    reader->end = [this, state, visualItems](QString& errorString) {
        keepPlannedHome(state->settingsItem, state->home);

        // A jump names its target by the target's doJumpId in the file; while the mission
        // is edited it holds the target's sequence number.
        std::optional<QHash<int, SimpleMissionItem*>> jumpTargets;
        for (int i = 0; i < visualItems->count(); ++i) {
            auto* jump = qobject_cast<SimpleMissionItem*>(visualItems->get(i));
            if (!jump || !jump->isSimpleItem() || jump->command() != MAV_CMD_DO_JUMP) {
                continue;
            }
            const int targetId = static_cast<int>(jump->missionItem().param1());
            if (!jumpTargets) {
                // The first simple item of each doJumpId, found once for all jumps.
                jumpTargets.emplace();
                for (int j = 0; j < visualItems->count(); ++j) {
                    auto* candidate = qobject_cast<SimpleMissionItem*>(visualItems->get(j));
                    if (candidate && candidate->isSimpleItem() && !jumpTargets->contains(candidate->missionItem().doJumpId())) {
                        jumpTargets->insert(candidate->missionItem().doJumpId(), candidate);
                    }
                }
            }
            SimpleMissionItem* target = jumpTargets->value(targetId, nullptr);
            if (!target) {
                errorString = tr("Could not find doJumpId: %1").arg(targetId);
                return false;
            }
            jump->missionItem().setParam1(target->sequenceNumber());
        }
        return true;
    };
    return reader;
}

std::unique_ptr<MissionController::ListReader> MissionController::_textMissionReader(const QByteArray& bytes, QmlObjectListModel* visualItems)
{
    struct State {
        QStringList lines;
        int index = 0;
        bool homeLine = false;
        bool firstItemLine = true;
        MissionSettingsItem* settingsItem = nullptr;
        QGeoCoordinate homeCoordinate;
    };
    auto state = std::make_shared<State>();
    auto reader = std::make_unique<StagedListReader>();

    reader->begin = [this, bytes, state, visualItems](QString& errorString) {
        _loadedFileSettings.altitudeMode = OrvaneQmlGlobal::AltitudeModeNone;
        QByteArray text = bytes;
        QTextStream stream(&text, QIODevice::ReadOnly);
        const QStringList header = stream.readLine().split(QLatin1Char(' '));
        const bool compatible = header.count() == 3 && header[0] == QLatin1String("ORV") && header[1] == QLatin1String("WPL")
                                && (header[2] == QLatin1String("110") || header[2] == QLatin1String("120"));
        if (!compatible) {
            errorString = notCompatibleText();
            return false;
        }
        // Version 110 starts with the home position; 120 has none.
        state->homeLine = header[2] == QLatin1String("110");

        // Counted before anything is built: each line is an item.
        while (!stream.atEnd()) {
            state->lines << stream.readLine();
        }
        const int itemLines = state->lines.count() - (state->homeLine && !state->lines.isEmpty() ? 1 : 0);
        if (itemLines > MissionItem::maxItemCount) {
            errorString = tooManyItemsText(itemLines);
            return false;
        }

        state->settingsItem = newSettingsItem(_masterController, _flyView, visualItems);
        return true;
    };

    reader->item = [this, state, visualItems](QString& errorString) {
        using Step = ListReader::Step;
        if (state->index >= state->lines.count()) {
            return Step::Done;
        }
        QString& line = state->lines[state->index++];
        // The header is the file's line 1.
        const int lineNumber = state->index + 1;
        MissionSettingsItem* settingsItem = state->settingsItem;
        auto* item = new SimpleMissionItem(_masterController, _flyView, true /* forLoad */, visualItems);
        {
            QTextStream lineStream(&line, QIODevice::ReadOnly);
            if (!item->load(lineStream)) {
                delete item;
                const QString numberError = wplLineNumberError(line);
                errorString = numberError.isEmpty() ? tr("The mission file is corrupted.")
                                                    : tr("Line %1: %2").arg(lineNumber).arg(numberError);
                return Step::Failed;
            }
        }
        // Checked on the line as written: the item's altitude facts have their own limits.
        const QString rangeError = wplLineRangeError(line);
        if (!rangeError.isEmpty()) {
            errorString = state->homeLine && state->firstItemLine
                              ? tr("Planned home position: %1").arg(rangeError)
                              : tr("Item %1: %2").arg(item->missionItem().sequenceNumber()).arg(rangeError);
            delete item;
            return Step::Failed;
        }

        if (state->homeLine && state->firstItemLine) {
            state->firstItemLine = false;
            state->homeCoordinate = item->missionItem().coordinate();
            settingsItem->setInitialHomePositionFromUser(state->homeCoordinate);
            delete item;
            return Step::More;
        }
        state->firstItemLine = false;

        if (TakeoffMissionItem::isTakeoffCommand(static_cast<MAV_CMD>(item->command()))) {
            auto* takeoff = new TakeoffMissionItem(_masterController, _flyView, settingsItem, true /* forLoad */, visualItems);
            QTextStream lineStream(&line, QIODevice::ReadOnly);
            const bool loaded = takeoff->load(lineStream);
            delete item;
            if (!loaded) {
                delete takeoff;
                errorString = tr("The mission file is corrupted.");
                return Step::Failed;
            }
            item = takeoff;
        }
        visualItems->append(item);
        return Step::More;
    };

    reader->end = [state, visualItems](QString&) {
        keepPlannedHome(state->settingsItem, state->homeCoordinate);

        if (!state->homeLine) {
            // The file counts its items from 0; here the settings item holds sequence number 0.
            for (int i = 1; i < visualItems->count(); ++i) {
                auto* item = qobject_cast<SimpleMissionItem*>(visualItems->get(i));
                if (item && item->command() == MAV_CMD_DO_JUMP) {
                    item->missionItem().setParam1(std::trunc(item->missionItem().param1()) + 1);
                }
            }
        }
        return true;
    };
    return reader;
}


Vehicle* MissionController::_fileControllerVehicle() const
{
    if (_masterController) {
        return _masterController->controllerVehicle();
    }
    return _controllerVehicle;
}

bool MissionController::_fileVehicleDiffers(const _MissionFileSettings& settings) const
{
    if (!settings.hasVehicle) {
        return false;
    }
    Vehicle* vehicle = _fileControllerVehicle();
    return vehicle
           && (static_cast<int>(vehicle->firmwareType()) != settings.firmwareType
               || static_cast<int>(vehicle->vehicleType()) != settings.vehicleType);
}

MissionController::_MissionFileSettings MissionController::_currentMissionFileSettings() const
{
    _MissionFileSettings current;
    current.altitudeMode = _globalAltitudeMode;
    if (Vehicle* vehicle = _fileControllerVehicle()) {
        current.hasVehicle = true;
        current.firmwareType = static_cast<int>(vehicle->firmwareType());
        current.vehicleType = static_cast<int>(vehicle->vehicleType());
    }
    if (AppSettings* app = appSettings()) {
        current.firmwareSetting = app->offlineEditingFirmwareType()->rawValue();
        current.vehicleSetting = app->offlineEditingVehicleType()->rawValue();
        current.cruiseSpeed = app->offlineEditingCruiseSpeed()->rawValue();
        current.hoverSpeed = app->offlineEditingHoverSpeed()->rawValue();
    }
    return current;
}

void MissionController::_applyMissionFileSettings(const _MissionFileSettings& settings)
{
    AppSettings* app = appSettings();
    if (settings.hasVehicle) {
        Vehicle* vehicle = _fileControllerVehicle();
        if (vehicle) {
            // The plan's vehicle now follows the file, no longer the settings.
            vehicle->stopTrackingFirmwareVehicleTypeChanges();
        }
        if (app && (!_masterController || _masterController->offline())) {
            app->offlineEditingFirmwareType()->setRawValue(settings.firmwareSetting.isValid()
                                                               ? settings.firmwareSetting
                                                               : AppSettings::offlineEditingFirmwareTypeFromFirmwareType(settings.firmwareType));
            if (settings.vehicleSetting.isValid()) {
                app->offlineEditingVehicleType()->setRawValue(settings.vehicleSetting);
            } else if (settings.vehicleTypeInFile) {
                app->offlineEditingVehicleType()->setRawValue(AppSettings::offlineEditingVehicleTypeFromVehicleType(settings.vehicleType));
            }
        }
        if (vehicle) {
            vehicle->_offlineFirmwareTypeSettingChanged(settings.firmwareType);
            vehicle->_offlineVehicleTypeSettingChanged(settings.vehicleType);
        }
    }
    if (app && settings.cruiseSpeed.isValid()) {
        app->offlineEditingCruiseSpeed()->setRawValue(settings.cruiseSpeed.toDouble());
    }
    if (app && settings.hoverSpeed.isValid()) {
        app->offlineEditingHoverSpeed()->setRawValue(settings.hoverSpeed.toDouble());
    }
    setGlobalAltitudeMode(settings.altitudeMode);
}

// ---- GPX and KML

bool MissionController::_loadGPXFile(QFile& file, QmlObjectListModel* visualItems, QString& errorString, QString* summary)
{
    return _loadGPXRead(readGpx(file, gpxMaxPoints()), visualItems, errorString, summary);
}

bool MissionController::_loadGPXRead(const GpxRead& read, QmlObjectListModel* visualItems, QString& errorString, QString* summary)
{
    const std::unique_ptr<ListReader> reader = _gpxReader(read, visualItems, summary);
    return _readAll(*reader, errorString);
}

std::unique_ptr<MissionController::ListReader> MissionController::_gpxReader(const GpxRead& read, QmlObjectListModel* visualItems, QString* summary)
{
    struct State {
        int index = 0;
        MissionSettingsItem* settingsItem = nullptr;
        double planAltitude = 50;
        bool takeoffAdded = false;
        int counts[3] = {0, 0, 0};
        int withoutElevation = 0;
        // Where the planned home was put: at the connected vehicle (its home, else where it
        // is), or north of the first point when no vehicle says where it is.
        bool homeFromVehicle = false;
        // Without a vehicle: the first point's elevation, which the home takes, NaN when
        // the file gives it none (the home is then at 0 m).
        double firstElevation = qQNaN();
        // The launch point's height above mean sea level, NaN when not known.
        double launchAltitude = qQNaN();
        // The items flown lower than the launch point, by sequence number.
        QList<int> belowLaunch;
    };
    auto state = std::make_shared<State>();
    auto reader = std::make_unique<StagedListReader>();

    reader->begin = [this, read, state, visualItems](QString& errorString) {
        _loadedFileSettings.altitudeMode = OrvaneQmlGlobal::AltitudeModeNone;
        Vehicle* vehicle = _controllerVehicle;
        const bool addsTakeoff = _gpxAddsTakeoff();
        const QList<GPXImporter::Point>& points = read.points;
        const QString& importError = read.error;
        if (read.tooManyPoints) {
            errorString = tr("The file holds more than %1 points; a mission holds at most %2 items%3.")
                              .arg(MissionItem::maxItemCount - (addsTakeoff ? 1 : 0))
                              .arg(MissionItem::maxItemCount)
                              .arg(addsTakeoff ? tr(", the take-off included") : QString());
            return false;
        }
        if (points.isEmpty()) {
            errorString = importError.isEmpty() ? notCompatibleText() : importError;
            return false;
        }

        MissionSettingsItem* settingsItem = newSettingsItem(_masterController, _flyView, visualItems);
        state->settingsItem = settingsItem;
        state->planAltitude = _planViewSettings ? _planViewSettings->defaultMissionItemAltitude()->rawValue().toDouble() : 50;
        // Mission Start offers the plan's altitude the points without an elevation fly at.
        settingsItem->missionAltitude()->setRawValue(state->planAltitude);

        // A connected vehicle is launched where it is: its home, else its position.
        Vehicle* managerVehicle = _masterController && !_masterController->offline() ? _masterController->managerVehicle() : nullptr;
        QGeoCoordinate launch;
        if (managerVehicle && !managerVehicle->isOfflineEditingVehicle()) {
            launch = managerVehicle->homePosition().isValid() ? managerVehicle->homePosition() : managerVehicle->coordinate();
        }
        QGeoCoordinate home;
        if (launch.isValid()) {
            state->homeFromVehicle = true;
            state->launchAltitude = launch.altitude();
            home = launch;
        } else {
            // Without a vehicle, the planned home the plan would get anyway (north of the
            // first point), set now so that a take-off has its launch point; at the first
            // point's elevation when the file gives one, as GPX elevations are above mean
            // sea level as the home's altitude is.
            const GPXImporter::Point& first = points.first();
            if (first.hasElevation()) {
                state->firstElevation = first.coordinate.altitude();
            }
            home = first.coordinate.atDistanceAndAzimuth(30, 0);
            home.setAltitude(first.hasElevation() ? state->firstElevation : 0);
        }
        settingsItem->setInitialHomePositionFromUser(home);
        // The mission settings show the home's altitude from this fact.
        if (std::isfinite(home.altitude())) {
            settingsItem->plannedHomePositionAltitude()->setRawValue(home.altitude());
        }

        // A mission of points only would start on the ground: vehicles that take off get a
        // take-off first, as the editor adds one; a multirotor takes off at the home, a
        // plane climbs out towards the first point.
        if (addsTakeoff) {
            const MAV_CMD command = vehicle->vtol() ? MAV_CMD_NAV_VTOL_TAKEOFF : MAV_CMD_NAV_TAKEOFF;
            auto* takeoff = new TakeoffMissionItem(command, _masterController, _flyView, settingsItem, visualItems);
            if (!takeoff->coordinate().isValid()) {
                QGeoCoordinate climbOut = points.first().coordinate;
                climbOut.setAltitude(qQNaN());
                takeoff->setCoordinate(climbOut);
            }
            takeoff->setSequenceNumber(1);
            takeoff->setDirty(false);
            visualItems->append(takeoff);
            state->takeoffAdded = true;
        }
        return true;
    };

    reader->item = [this, read, state, visualItems](QString& errorString) {
        using Step = ListReader::Step;
        if (state->index >= read.points.count()) {
            return Step::Done;
        }
        const GPXImporter::Point& point = read.points[state->index++];
        auto* lastItem = qobject_cast<VisualMissionItem*>(visualItems->get(visualItems->count() - 1));
        auto* item = new SimpleMissionItem(_masterController, _flyView, true, visualItems);
        QGeoCoordinate coordinate = point.coordinate;
        OrvaneQmlGlobal::AltitudeMode mode = OrvaneQmlGlobal::AltitudeModeAbsolute;
        if (!point.hasElevation()) {
            // No height in the file: the plan's altitude above home, as a new waypoint.
            coordinate.setAltitude(state->planAltitude);
            mode = OrvaneQmlGlobal::AltitudeModeRelative;
            ++state->withoutElevation;
        } else if (point.kind == GPXImporter::Kind::TrackPoint) {
            // A track is recorded where it was walked or driven: its elevation is the
            // ground's, to be flown over at the plan's altitude, not along.
            coordinate.setAltitude(coordinate.altitude() + state->planAltitude);
        }
        QString itemError;
        if (!item->load(coordinate, lastItem->lastSequenceNumber() + 1, itemError)) {
            delete item;
            errorString = tr("The mission file is corrupted.");
            return Step::Failed;
        }
        item->setAltitudeMode(mode);
        item->setDirty(false);
        visualItems->append(item);
        ++state->counts[int(point.kind)];
        if (mode == OrvaneQmlGlobal::AltitudeModeAbsolute && !std::isnan(state->launchAltitude)
            && coordinate.altitude() < state->launchAltitude) {
            state->belowLaunch << item->sequenceNumber();
        }
        return Step::More;
    };

    reader->end = [read, state, summary](QString&) {
        if (!summary) {
            return true;
        }
        const QList<GPXImporter::Point>& points = read.points;
        const int* counts = state->counts;
        const int withoutElevation = state->withoutElevation;
        const double planAltitude = state->planAltitude;
        const bool takeoffAdded = state->takeoffAdded;
        QStringList parts;
        QStringList what;
        if (counts[int(GPXImporter::Kind::Waypoint)] > 0) {
            what << tr("%1 waypoints").arg(counts[int(GPXImporter::Kind::Waypoint)]);
        }
        if (counts[int(GPXImporter::Kind::RoutePoint)] > 0) {
            what << tr("%1 route points").arg(counts[int(GPXImporter::Kind::RoutePoint)]);
        }
        if (counts[int(GPXImporter::Kind::TrackPoint)] > 0) {
            what << tr("%1 track points").arg(counts[int(GPXImporter::Kind::TrackPoint)]);
        }
        parts << tr("GPX import: %1 became %2 waypoints.").arg(what.join(tr(", "))).arg(points.count());
        const int withElevation = points.count() - withoutElevation;
        const int trackWithElevation = [&points] {
            int n = 0;
            for (const GPXImporter::Point& point : points) {
                n += point.kind == GPXImporter::Kind::TrackPoint && point.hasElevation() ? 1 : 0;
            }
            return n;
        }();
        if (withElevation - trackWithElevation > 0) {
            parts << tr("%1 with an elevation fly at it, above mean sea level.").arg(withElevation - trackWithElevation);
        }
        if (trackWithElevation > 0) {
            parts << tr("%1 track points fly %2 m above their recorded elevation, above mean sea level.")
                         .arg(trackWithElevation)
                         .arg(planAltitude);
        }
        if (withoutElevation > 0) {
            parts << tr("%1 without an elevation fly at the plan's altitude of %2 m above home.")
                         .arg(withoutElevation)
                         .arg(planAltitude);
        }
        if (takeoffAdded) {
            parts << tr("A take-off was added first.");
        }
        if (state->homeFromVehicle) {
            parts << tr("The planned home is the vehicle's position.");
        } else if (!std::isnan(state->firstElevation)) {
            parts << tr("The planned home was put 30 m north of the first point, at its elevation of %1 m: move it to the "
                        "launch point.")
                         .arg(state->firstElevation);
        } else {
            parts << tr("The planned home was put 30 m north of the first point, at 0 m: move it to the launch point.");
        }
        if (!state->belowLaunch.isEmpty()) {
            QStringList numbers;
            for (int i = 0; i < state->belowLaunch.count() && i < 10; ++i) {
                numbers << QString::number(state->belowLaunch[i]);
            }
            if (state->belowLaunch.count() > numbers.count()) {
                numbers << tr("and %1 more").arg(state->belowLaunch.count() - numbers.count());
            }
            parts << tr("%1 waypoints fly below the launch point (%2 m above mean sea level): %3. Check their heights.")
                         .arg(state->belowLaunch.count())
                         .arg(state->launchAltitude, 0, 'f', 1)
                         .arg(numbers.join(tr(", ")));
        }
        *summary = parts.join(QLatin1Char(' '));
        return true;
    };
    return reader;
}

void MissionController::addMissionToKML(KMLPlanDomDocument& document)
{
    // The converted items live only for the export.
    QObject missionItemParent;
    QList<MissionItem*> missionItems;
    _convertToMissionItems(_visualItems, missionItems, &missionItemParent);
    document.addMission(_fileControllerVehicle(), _visualItems, missionItems);
}

// ---- plan-wide altitude

namespace {

bool isRegionOfInterest(VisualMissionItem* item)
{
    return item->isSimpleItem() && (item->isRoiBeginItem() || item->isRoiCancelItem());
}

// The items that take the plan's altitude: all after the settings item except regions of
// interest and, for vehicles that climb out along a path, the takeoff.
bool takesPlanAltitude(VisualMissionItem* item, Vehicle* managerVehicle)
{
    if (!item || isRegionOfInterest(item)) {
        return false;
    }
    if (item->isTakeoffItem() && managerVehicle && (managerVehicle->fixedWing() || managerVehicle->vtol())) {
        return false;
    }
    return true;
}

} // namespace

// The items that take the plan's altitude mode: the simple items, regions of interest
// aside; a winged vehicle's takeoff and the patterns where they offer the mode (a frame
// left behind on a plane's takeoff would keep the whole plan waiting for terrain).
bool MissionController::_takesPlanAltitudeMode(VisualMissionItem* item, OrvaneQmlGlobal::AltitudeMode mode, Vehicle* managerVehicle)
{
    if (!item || isRegionOfInterest(item)) {
        return false;
    }
    if (item->isSimpleItem() && !(item->isTakeoffItem() && managerVehicle && (managerVehicle->fixedWing() || managerVehicle->vtol()))) {
        return true;
    }
    const QStringList offered = item->getAltitudeModeLabels();
    for (const VisualMissionItem::AltitudeModePair& each : item->getAltitudeModes()) {
        if (each.second == mode) {
            return offered.contains(each.first);
        }
    }
    return false;
}

void MissionController::changeMissionAltitude()
{
    MissionSettingsItem* settings = settingsItem();
    if (!settings || !_visualItems) {
        return;
    }
    const double altitude = settings->missionAltitude()->rawValue().toDouble();
    Vehicle* managerVehicle = _masterController ? _masterController->managerVehicle() : nullptr;
    for (int i = 1; i < _visualItems->count(); ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(_visualItems->get(i));
        if (takesPlanAltitude(item, managerVehicle)) {
            item->applyNewAltitude(altitude);
        }
    }
}

void MissionController::changeMissionAltitudeFrame()
{
    MissionSettingsItem* settings = settingsItem();
    if (!settings || !_visualItems) {
        return;
    }
    const OrvaneQmlGlobal::AltitudeMode mode = settings->altitudeMode();
    Vehicle* managerVehicle = _masterController ? _masterController->managerVehicle() : nullptr;
    for (int i = 1; i < _visualItems->count(); ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(_visualItems->get(i));
        if (_takesPlanAltitudeMode(item, mode, managerVehicle)) {
            item->applyNewAltitudeMode(mode);
        }
    }
}

void MissionController::saveMissionAltitudeFrame()
{
    MissionSettingsItem* settings = settingsItem();
    PlanViewSettings* planView = planViewSettings();
    if (!settings || !planView) {
        return;
    }
    if (auto* fact = qobject_cast<SettingsFact*>(planView->missionAltitudeMode())) {
        fact->setUserOverride(true);
        fact->setRawValue(static_cast<int>(settings->altitudeMode()));
    }
}
