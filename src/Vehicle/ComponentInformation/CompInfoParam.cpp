/*
 * Answers what is known about a parameter by its name, from the component's JSON metadata or,
 * while no JSON file has been named, from the firmware plugin's own files. A reader on a worker
 * thread collects the JSON objects; the holder then builds FactMetaData from them on its own
 * thread, in short slices so that other events get through. A lookup that comes in the middle
 * completes the build first. Plain names go into _nameTable, names with an index tag become
 * patterns in _indexedEntries, and what a lookup makes is added to the table. The last part
 * chooses and stores the PX4 parameter file in the settings folder.
 */
#include "CompInfoParam.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

#include <utility>

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "JsonHelper.h"
#include "MultiVehicleManager.h"
#include "OrvMAVLink.h"
#include "Vehicle.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(CompInfoParamLog, "CompInfoParamLog")

CompInfoParam::CompInfoParam(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_PARAMETER, compId_, vehicle_, parent)
{
}

namespace {

// Plain JSON only: the FactMetaData objects get the holder as parent, so they have to be created
// on its thread and not by the worker.
struct ParametersContent : CompInfo::Content {
    QVector<QJsonObject> parameters;
};

} // namespace

CompInfo::ContentPtr CompInfoParam::readParameters(uint8_t compId, const QString& metadataJsonFileName)
{
    QString errorString;
    QJsonDocument document;
    if (!JsonHelper::isJsonFile(metadataJsonFileName, document, errorString)) {
        qCWarning(CompInfoParamLog) << "Metadata json file open failed: compid:" << compId << errorString;
        return nullptr;
    }
    const QJsonObject root = document.object();
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { "version",          QJsonValue::Double, true },
        { _jsonParametersKey, QJsonValue::Array,  true },
    };
    if (!JsonHelper::validateKeys(root, keyInfo, errorString)) {
        qCWarning(CompInfoParamLog) << "Metadata json validation failed: compid:" << compId << errorString;
        return nullptr;
    }
    const QJsonValue versionValue = root.value(QStringLiteral("version"));
    // A fractional version such as 1.5 becomes 0 and is refused below like an unsupported one. The
    // key check has already made sure that the value is a number.
    const int version = versionValue.toDouble() == static_cast<int>(versionValue.toDouble()) ? static_cast<int>(versionValue.toDouble()) : 0;
    if (version != 1) {
        qCWarning(CompInfoParamLog) << "Metadata json unsupported version" << version;
        return nullptr;
    }

    auto content = std::make_shared<ParametersContent>();
    const QJsonArray parameters = root.value(QLatin1String(_jsonParametersKey)).toArray();
    content->parameters.reserve(parameters.size());
    for (const QJsonValue& element : parameters) {
        if (!element.isObject()) {
            // The parameters before it are kept.
            qCWarning(CompInfoParamLog) << "Metadata json read failed: compid:" << compId << "parameters array contains non-object";
            // With two objects, a number and another object in the array, the first two are kept
            // and the last is not read.
            break;
        }
        content->parameters.append(element.toObject());
    }
    return content;
}

// True means that _building and _built are set and the caller has to drive the build; false means
// there is nothing to build. An empty name leaves everything as it was, including the lookup
// through the plugin.
bool CompInfoParam::_startTaking(const QString& metadataJsonFileName, const ContentPtr& content)
{
    qCDebug(CompInfoParamLog) << "setJson: metadataJsonFileName" << metadataJsonFileName;
    if (metadataJsonFileName.isEmpty()) {
        return false;
    }
    // Set before the content is checked: once a file has been named the plugin is no longer asked,
    // even if that file gave no content.
    _noJsonMetadata = false;
    // An earlier build must be completed before _building and _built are overwritten, or the rest
    // of its parameters and its done callback would be lost.
    _finishBuilding();
    if (!dynamic_cast<const ParametersContent*>(content.get())) {
        return false;
    }
    _building = content;
    _built = 0;
    return true;
}

void CompInfoParam::_take(const QString& metadataJsonFileName, Content* content, const QString& /*translationJsonFileName*/)
{
    // Not kept: the content is the caller's, and built here before this returns.
    if (_startTaking(metadataJsonFileName, ContentPtr(content, [](Content*) {}))) {
        // Builds to the end in this call and resets _building, so the borrowed pointer does not
        // outlive it.
        _finishBuilding();
    }
}

void CompInfoParam::setContent(const QString& metadataJsonFileName, const ContentPtr& content, const QString& /*translationJsonFileName*/,
                               std::function<void()> done)
{
    // The caller is told even when there is nothing to take, so whoever waits for done is not left
    // hanging.
    if (!_startTaking(metadataJsonFileName, content)) {
        if (done) {
            done();
        }
        return;
    }
    // Stored before the first slice runs, because a short list is finished within that slice,
    // which then calls done before setContent returns.
    _buildingDone = std::move(done);
    _buildSlice();
}

void CompInfoParam::_buildSlice()
{
    // A queued slice can arrive after a lookup has completed the build through _finishBuilding; it
    // then has nothing left to do.
    if (!_building) {
        return;
    }
    // The plain cast relies on _startTaking, which stores content only after checking its type.
    const QVector<QJsonObject>& parameters = static_cast<const ParametersContent*>(_building.get())->parameters;
    QElapsedTimer slice;
    slice.start();
    while (_built < parameters.size()) {
        _addParameter(parameters.at(_built++));
        // The clock is read after an entry is added, so a slice makes progress even if one entry
        // takes longer than the limit. The first test avoids queuing an event for an empty rest.
        // With this as context, Qt drops the queued call when the holder is destroyed.
        if (_built < parameters.size() && slice.elapsed() >= kBuildSliceMsecs) {
            // The rest in later events: the thread answers the vehicle in between.
            QMetaObject::invokeMethod(this, [this]() { _buildSlice(); }, Qt::QueuedConnection);
            return;
        }
    }
    _building.reset();
    // By now the build counts as finished and the member is cleared, so done may look up
    // parameters or start another setContent with a callback of its own, and it is not called
    // twice.
    if (std::function<void()> done = std::exchange(_buildingDone, nullptr)) {
        done();
    }
}

// Completes a build in progress without a time limit, going on from _built so that no entry is
// added twice. Does nothing when no build is under way.
void CompInfoParam::_finishBuilding()
{
    if (!_building) {
        return;
    }
    const QVector<QJsonObject>& parameters = static_cast<const ParametersContent*>(_building.get())->parameters;
    while (_built < parameters.size()) {
        _addParameter(parameters.at(_built++));
    }
    _building.reset();
    // Told in an event of its own, not from inside whoever asked for the metadata.
    if (std::function<void()> done = std::exchange(_buildingDone, nullptr)) {
        QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    }
}

void CompInfoParam::_addParameter(const QJsonObject& object)
{
    QMap<QString, QString> emptyDefineMap;
    FactMetaData* metaData = FactMetaData::createFromJsonObject(object, emptyDefineMap, this);
    if (!metaData) {
        return;
    }
    const QString tag = QLatin1String(_indexedNameTag);
    const QString name = metaData->name();
    if (!name.contains(tag)) {
        // A later entry of the same name replaces the earlier one in the table. The replaced
        // object is not deleted here, so pointers already handed out stay valid while the holder
        // lives.
        _nameTable[name] = metaData;
        return;
    }
    // The name comes from the vehicle: its literal parts are matched as text, the
    // whole name must match, and the expression is built once here.
    const QStringList parts = name.split(tag);
    QStringList escaped;
    for (const QString& part : parts) {
        escaped << QRegularExpression::escape(part);
    }
    // The tag's place becomes a group of digits. A name made of "BAT", the tag and "_V" gives
    // ^BAT(\d+)_V$, which matches BAT2_V but neither BAT_V nor XBAT2_V.
    QRegularExpression pattern(QStringLiteral("^") + escaped.join(QStringLiteral("(\\d+)")) + QStringLiteral("$"));
    pattern.optimize();
    _indexedEntries.append({ name, pattern, metaData });
}

// Does not return null: it tries the plugin, the exact name, then the patterns, and at last makes
// a default. The type matters just to the plugin and to that default, as JSON entries bring their
// own.
FactMetaData* CompInfoParam::factMetaDataForName(const QString& name, FactMetaData::ValueType_t type)
{
    // Without this a lookup between two slices could miss an entry not yet built and store a
    // default under its name.
    _finishBuilding();
    if (_noJsonMetadata) {
        QObject* opaque = _getOpaqueParameterMetaData();
        if (opaque && vehicle && vehicle->firmwarePlugin()) {
            if (FactMetaData* metaData = vehicle->firmwarePlugin()->_getMetaDataForFact(opaque, name, type, vehicle->vehicleType())) {
                return metaData;
            }
        }
    }

    if (FactMetaData* metaData = _nameTable.value(name, nullptr)) {
        return metaData;
    }

    FactMetaData* metaData = nullptr;
    const QString tag = QLatin1String(_indexedNameTag);
    // The loop does not stop at a match, so the last matching entry in file order decides.
    for (const IndexedEntry& entry : _indexedEntries) {
        const QRegularExpressionMatch match = entry.pattern.match(name);
        // Exactly one captured index is accepted; an entry whose name holds the tag twice has two
        // groups and is passed over.
        if (match.hasMatch() && match.lastCapturedIndex() == 1) {
            const QString index = match.captured(1);
            // A copy, because the entry stays the template for other indexes. For BAT2_V the index
            // is "2" and replaces the tag in both descriptions.
            metaData = new FactMetaData(*entry.metaData, this);
            metaData->setName(name);
            metaData->setShortDescription(QString(entry.metaData->shortDescription()).replace(tag, index));
            metaData->setLongDescription(QString(entry.metaData->longDescription()).replace(tag, index));
        }
    }

    if (!metaData) {
        // Parameters nothing describes keep the default group: the parameter editor
        // breaks such a list up by the names' prefixes itself.
        metaData = new FactMetaData(type, this);
        if (compId != MAV_COMP_ID_AUTOPILOT1) {
            metaData->setCategory(tr("Component %1").arg(compId));
        }
    }
    // Later lookups of the name get this same object. For a default this also fixes the type: the
    // one given at the first lookup stays.
    _nameTable[name] = metaData;
    return metaData;
}

QObject* CompInfoParam::_getOpaqueParameterMetaData()
{
    if (!_noJsonMetadata) {
        qCWarning(CompInfoParamLog) << "CompInfoParam::_getOpaqueParameterMetaData _noJsonMetadata == false";
    }
    if (_pluginMetaData) {
        return _pluginMetaData;
    }
    // The plugin's files are used for the autopilot component alone; other components go on to the
    // defaults.
    if (compId != MAV_COMP_ID_AUTOPILOT1 || !vehicle || !vehicle->firmwarePlugin()) {
        return nullptr;
    }
    int majorVersion = -1;
    int minorVersion = -1;
    const QString file = _parameterMetaDataFile(vehicle, vehicle->firmwareType(), majorVersion, minorVersion);
    qCDebug(CompInfoParamLog) << "Loading meta data the old way file" << file;
    // A loaded object is kept and owned by this holder. A null result is not remembered, so the
    // next lookup tries again.
    _pluginMetaData = vehicle->firmwarePlugin()->_loadParameterMetaData(file);
    if (_pluginMetaData) {
        _pluginMetaData->setParent(this);
    }
    return _pluginMetaData;
}

QString CompInfoParam::_settingsFolder()
{
    return QFileInfo(QSettings().fileName()).absolutePath();
}

// Null when there is no vehicle manager or plugin manager; the callers then use the vehicle's own
// plugin or give up.
FirmwarePlugin* CompInfoParam::_anyVehicleTypeFirmwarePlugin(MAV_AUTOPILOT firmwareType)
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    FirmwarePluginManager* pluginManager = manager ? manager->firmwarePluginManager() : nullptr;
    if (!pluginManager) {
        return nullptr;
    }
    const QList<OrvMAVLink::VehicleClass_t> classes = pluginManager->supportedVehicleClasses(OrvMAVLink::firmwareClass(firmwareType));
    // Without a listed class any type serves: the manager then hands out its base plugin.
    const MAV_TYPE anyType = classes.isEmpty() ? MAV_TYPE_GENERIC : static_cast<MAV_TYPE>(classes.first());
    return pluginManager->firmwarePluginForAutopilot(firmwareType, anyType);
}

QString CompInfoParam::_parameterMetaDataFile(Vehicle* vehicle_, MAV_AUTOPILOT firmwareType, int& majorVersion, int& minorVersion)
{
    FirmwarePlugin* plugin = _anyVehicleTypeFirmwarePlugin(firmwareType);
    if (!plugin && vehicle_) {
        plugin = vehicle_->firmwarePlugin();
    }
    if (!plugin) {
        return QString();
    }
    // For other firmware there is no cached copy to weigh, and the version arguments keep the
    // values the caller gave them.
    if (firmwareType != MAV_AUTOPILOT_PX4) {
        return plugin->_internalParameterMetaDataFile(vehicle_);
    }

    // The name is made of prefix, autopilot number and major version, so it ends in .12.1.xml for
    // PX4. _cachePX4MetaDataFile has to build the same name, or its copy would not be found.
    const QString cacheFile = QDir(_settingsFolder()).filePath(
        QStringLiteral("%1.%2.%3.xml").arg(QLatin1String(_cachedMetaDataFilePrefix)).arg(MAV_AUTOPILOT_PX4).arg(1));
    int cacheMajor = -1;
    int cacheMinor = -1;
    bool cacheCandidate = false;
    if (QFile::exists(cacheFile)) {
        plugin->_getParameterMetaDataVersionInfo(cacheFile, cacheMajor, cacheMinor);
        if (cacheMajor != 1) {
            qCWarning(CompInfoParamLog) << "Parameter meta data cache corruption:" << cacheFile << "major version does not match file name"
                                        << "actual:excepted" << cacheMajor << 1;
        } else {
            qCDebug(CompInfoParamLog) << "Direct cache hit on file:major:minor" << cacheFile << cacheMajor << cacheMinor;
            cacheCandidate = true;
        }
    }

    const QString internalFile = plugin->_internalParameterMetaDataFile(vehicle_);
    int internalMajor = -1;
    int internalMinor = -1;
    plugin->_getParameterMetaDataVersionInfo(internalFile, internalMajor, internalMinor);
    qCDebug(CompInfoParamLog) << "Internal metadata file:major:minor" << internalFile << internalMajor << internalMinor;

    QString result;
    // A cached copy wins when its minor version is higher or the internal file is not major 1:
    // cached 1.30 beats internal 1.28, while at 1.28 against 1.28 the internal file is taken.
    if (cacheCandidate && (internalMajor != 1 || cacheMinor > internalMinor)) {
        result = cacheFile;
        majorVersion = cacheMajor;
        minorVersion = cacheMinor;
    } else {
        result = internalFile;
        majorVersion = internalMajor;
        minorVersion = internalMinor;
    }
    qCDebug(CompInfoParamLog) << "_parameterMetaDataFile returning file:major:minor" << result << majorVersion << minorVersion;
    return result;
}

bool CompInfoParam::_cachePX4MetaDataFile(const QString& metaDataFile)
{
    FirmwarePlugin* plugin = _anyVehicleTypeFirmwarePlugin(MAV_AUTOPILOT_PX4);
    if (!plugin) {
        return false;
    }
    int newMajor = -1;
    int newMinor = -1;
    plugin->_getParameterMetaDataVersionInfo(metaDataFile, newMajor, newMinor);
    if (newMajor != 1) {
        // Only major version 1 is read: a file of another major would be rejected as
        // corrupt at its next use, so it is not stored.
        vehicleHost()->showAppMessage(tr("Internal Error: Parameter MetaData major must be 1"));
        return false;
    }
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile file:major;minor" << metaDataFile << newMajor << newMinor;

    int cacheMajor = -1;
    int cacheMinor = -1;
    const QString current = _parameterMetaDataFile(nullptr, MAV_AUTOPILOT_PX4, cacheMajor, cacheMinor);
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile cacheHit file:firmware:major;minor" << current << cacheMajor << cacheMinor;
    // Compares with the better of the stored and the internal file. A new 1.30 is refused when
    // 1.31 is there; an equal version is stored again.
    if (!current.isEmpty() && newMajor == cacheMajor && newMinor < cacheMinor) {
        return false;
    }

    const QString target = QDir(_settingsFolder()).filePath(
        QStringLiteral("%1.%2.%3.xml").arg(QLatin1String(_cachedMetaDataFilePrefix)).arg(MAV_AUTOPILOT_PX4).arg(newMajor));
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile caching file:" << target;

    // The stored copy is replaced in one step: it is never left half written, and an
    // older copy in the way does not make the store fail.
    QFile source(metaDataFile);
    QSaveFile copy(target);
    // If the source does not open, the target is not opened at all. Leaving before commit discards
    // the temporary file and keeps the old copy.
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) {
        qCWarning(CompInfoParamLog) << "Parameter metadata not stored:" << target << source.errorString() << copy.errorString();
        return false;
    }
    copy.write(source.readAll());
    // QSaveFile remembers a failed write and then refuses to commit, so this one test also covers
    // the write above.
    if (!copy.commit()) {
        qCWarning(CompInfoParamLog) << "Parameter metadata not stored:" << target << copy.errorString();
        return false;
    }
    return true;
}
