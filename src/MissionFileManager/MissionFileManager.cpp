/*
 * Keeps the list of mission files in step with the mission folder and carries out upload,
 * deletion, import and export on them. Each file found becomes an entry that sits in _missionFiles
 * for display and in _entries under its absolute path for lookup. The folder watcher triggers a
 * reload, which is how an imported file reaches the list. Cloud work is handed to _cloudManager,
 * and _filterModel presents the list filtered by name. At program start a static initializer
 * registers the QML types and the factory that builds the manager.
 */
#include "MissionFileManager.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtQml/QQmlEngine>
#include <QtWidgets/QFileDialog>

#include "AppSettings.h"
#include "CustomMissionFileInfo.h"
#include "CustomQuickInterface.h"
#include "KelvraStatus.h"
#include "OnlineServiceTool.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "Utility/FileUtils.h"

ORV_LOGGING_CATEGORY(MissionFileManagerLog, "MissionFileManagerLog")

namespace {

CustomMissionFileInfoList listFromVariants(const QVariantList& values)
{
    CustomMissionFileInfoList list;
    for (const QVariant& value : values) {
        // Values that are not mission entries, null objects included, are dropped, so the result
        // can be shorter than the input.
        if (auto* entry = qobject_cast<CustomMissionFileInfo*>(value.value<QObject*>())) {
            list << entry;
        }
    }
    return list;
}

QVariantList variantsFromList(const CustomMissionFileInfoList& list)
{
    QVariantList values;
    for (CustomMissionFileInfo* entry : list) {
        values << QVariant::fromValue<QObject*>(entry);
    }
    return values;
}

// What the vehicle's cloud link reports: whether it reaches the internet and the
// address the station reaches it at.
class KelvraConnectivity : public MissionCloudConnectivity
{
public:
    bool vehicleHasInternet() const override { return KelvraStatus::getInstance()->isInternetAvailable(); }
    QString vehicleAddress() const override { return KelvraStatus::getInstance()->endpointIp(); }
};

// The build's QML interface holds the one manager of the program; the popup's modules
// are there before any QML imports them.
[[maybe_unused]] const bool kRegisteredWithInterface = [] {
    // This runs during static initialization, before main. The factory is only stored here; its
    // body, which needs the application and toolbox, runs when the interface calls it.
    MissionFileManager::registerQmlTypes();
    CustomQuickInterface::setMissionFileManagerFactory([]() -> QObject* {
        auto* manager = new MissionFileManager();
        OrvApplication* app = orvApp();
        // Without an application or a toolbox the cloud manager is given a null session.
        manager->missionCloudManager()->setCloudSession(app && app->toolbox() ? app->toolbox()->onlineService()
                                                                              : nullptr);
        manager->missionCloudManager()->setConnectivity(std::make_unique<KelvraConnectivity>());
        return manager;
    });
    return true;
}();

} // namespace

void MissionFileManager::registerQmlTypes()
{
    static bool registered = false;
    // Both the static initializer and each constructor come through here. The guard keeps the
    // converters from being registered twice, which Qt rejects with a warning.
    if (registered) {
        return;
    }
    registered = true;
    MissionCloudManager::registerQmlType();
    // The list type and its two converters let QML pass a plain array of entries to the methods
    // that take a CustomMissionFileInfoList, and read such a list back.
    qRegisterMetaType<CustomMissionFileInfoList>("CustomMissionFileInfoList");
    QMetaType::registerConverter<QVariantList, CustomMissionFileInfoList>(&listFromVariants);
    QMetaType::registerConverter<CustomMissionFileInfoList, QVariantList>(&variantsFromList);
    static const QString kRefOnly = QStringLiteral("Reference only");
    qmlRegisterUncreatableType<MissionFileManager>("Orvane.MissionFileManager", 1, 0, "MissionFileManager", kRefOnly);
    qmlRegisterUncreatableType<CustomMissionFileInfo>("Orvane.MissionFileManager", 1, 0, "CustomMissionFileInfo", kRefOnly);
    qmlRegisterUncreatableType<FilterProxyModel>("Orvane.MissionFileManager", 1, 0, "FilterProxyModel", kRefOnly);
}

MissionFileManager::MissionFileManager(QObject* parent, AppSettings* settings)
    : QObject(parent)
    , _cloudManager(nullptr, settings)
{
    registerQmlTypes();
    _missionFolder = _cloudManager.missionFolder();
    // These three are members of the manager, so the QML garbage collector must never delete them.
    QQmlEngine::setObjectOwnership(&_cloudManager, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&_missionFiles, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&_filterModel, QQmlEngine::CppOwnership);
    if (!_missionFolder.isEmpty()) {
        _watcher.addPath(_missionFolder);
    }
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &MissionFileManager::_onLocalMissionFolderChanged);
    _loadMissionFromLocal();
    _filterModel.setSourceModel(&_missionFiles);
}

MissionFileManager::~MissionFileManager()
{
    // The order matters: the proxy lets go of the list, the list is emptied, and only then are the
    // entries deleted, so neither model refers to a dead entry. Left to the QObject base
    // destructor, the entries would outlive the members.
    _filterModel.setSourceModel(nullptr);
    _missionFiles.clear();
    const QList<CustomMissionFileInfo*> entries = findChildren<CustomMissionFileInfo*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(entries);
}

void MissionFileManager::_onLocalMissionFolderChanged(QString folder)
{
    qCDebug(MissionFileManagerLog) << "Mission folder changed" << folder;
    _loadMissionFromLocal();
}

void MissionFileManager::_loadMissionFromLocal()
{
    qCDebug(MissionFileManagerLog) << "Loading Missions from" << _missionFolder;
    _missionFiles.clear();
    if (!_missionFolder.isEmpty()) {
        // All .plan files come before all .gpx files in the list.
        for (const QString& pattern : {QStringLiteral("*.plan"), QStringLiteral("*.gpx")}) {
            QDirIterator it = FileUtils::getIteratorFilesPattern(_missionFolder, pattern);
            while (it.hasNext()) {
                _createNewMission(it.next());
            }
        }
    }
    emit missionFilesChanged();
}

CustomMissionFileInfo* MissionFileManager::_createNewMission(const QString& path)
{
    qCDebug(MissionFileManagerLog) << "New mission with filepath" << path;
    const QJsonObject plan = FileUtils::loadJsonDocument(path).object();
    const QFileInfo info(path);
    auto* entry = new CustomMissionFileInfo(this, &_cloudManager, plan, info);
    QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
    _missionFiles.append(entry);
    // The absolute path is the key, so lookups elsewhere must build theirs the same way. This
    // method does not emit missionFilesChanged; its callers do, which gives a reload one signal
    // for the whole folder.
    _entries.insert(info.absoluteFilePath(), entry);
    return entry;
}

void MissionFileManager::updateMissionList()
{
    _cloudManager.updateMissionList();
}

void MissionFileManager::uploadToCloud(QString missionFile)
{
    qCDebug(MissionFileManagerLog) << "uploadToCloud" << missionFile;
    const QJsonDocument document = FileUtils::loadJsonDocument(missionFile);
    if (document.isNull() || document.isEmpty()) {
        qCDebug(MissionFileManagerLog) << "Mission is empty";
        return;
    }
    // The entry is marked as a cloud mission only after the save succeeds. A file without an entry
    // is still uploaded, as the lookup then gives null.
    if (_cloudManager.saveToCloud(document, FileUtils::fileName(missionFile))) {
        if (CustomMissionFileInfo* entry = _entries.value(QFileInfo(missionFile).absoluteFilePath())) {
            entry->setIsFromCloud(true);
        }
    } else {
        qCDebug(MissionFileManagerLog) << "Mission was not uploaded, leaving isFromCloud untouched";
    }
}

void MissionFileManager::uploadToCloud(CustomMissionFileInfoList missions)
{
    qCDebug(MissionFileManagerLog) << "Uploading to Cloud list of missions, list size" << missions.size();
    for (CustomMissionFileInfo* entry : missions) {
        if (entry) {
            uploadToCloud(entry->filePath());
        }
    }
}

void MissionFileManager::saveToCloud(QString missionFile)
{
    qCDebug(MissionFileManagerLog) << "saveToCloud" << missionFile;
    // The entry is made before the upload so that uploadToCloud finds one to mark.
    _createNewMission(missionFile);
    emit missionFilesChanged();
    uploadToCloud(missionFile);
}

bool MissionFileManager::deleteMission(QString missionFile)
{
    qCDebug(MissionFileManagerLog) << "deleteMission" << missionFile;
    // The cloud side is asked first, even when there is no local file. The return value speaks
    // only of the local file and its entry.
    _cloudManager.deleteMission(missionFile);
    if (!QFile::exists(missionFile)) {
        qCDebug(MissionFileManagerLog) << "Mission File does not exist, returning";
        return false;
    }
    QFile::remove(missionFile);
    qCDebug(MissionFileManagerLog) << "Removed file" << missionFile;
    const QString key = QFileInfo(missionFile).absoluteFilePath();
    CustomMissionFileInfo* entry = _entries.value(key);
    if (!entry) {
        qCDebug(MissionFileManagerLog) << "Mission File was not found in the map";
        return false;
    }
    // The entry leaves the map and the list before its deletion is scheduled, so no later lookup
    // returns it. deleteLater keeps the object valid for callers still using it in this call.
    _entries.remove(key);
    _missionFiles.removeIfPresent(entry);
    entry->deleteLater();
    emit missionFilesChanged();
    qCDebug(MissionFileManagerLog) << "Removed file success";
    return true;
}

bool MissionFileManager::deleteMissions(CustomMissionFileInfoList missions)
{
    qCDebug(MissionFileManagerLog) << "Deleting mission list size" << missions.size();
    // The entries go as their files are deleted: their paths are taken first.
    QStringList paths;
    for (CustomMissionFileInfo* entry : missions) {
        if (entry) {
            paths << entry->filePath();
        }
    }
    bool result = true;
    for (const QString& path : paths) {
        // deleteMission stands on the left of && so that it runs for every path. If the first
        // fails and the second succeeds, both are tried and the result is false. An empty list
        // gives true.
        result = deleteMission(path) && result;
    }
    return result;
}

bool MissionFileManager::importMission(QUrl missionFile)
{
    const QString path = FileUtils::toLocalFile(missionFile);
    qCDebug(MissionFileManagerLog) << "Importing Mission" << path;
    if (path.isEmpty() || !QFile::exists(path)) {
        qCDebug(MissionFileManagerLog) << "File does not exist" << path;
        return false;
    }
    const QString destination = _missionFolder + QDir::separator() + QFileInfo(path).fileName();
    // An empty mission folder would turn the destination into a bare separator plus the file name,
    // so no copy is tried. QFile::copy does not overwrite: importing a name already in the folder
    // returns false and keeps the existing file.
    const bool copied = !_missionFolder.isEmpty() && QFile::copy(path, destination);
    if (!copied) {
        qCDebug(MissionFileManagerLog) << "Error Copying Mission" << path << "to" << destination;
    }
    return copied;
}

bool MissionFileManager::exportMission(const QString& missionFile, const QString& folder)
{
    qCDebug(MissionFileManagerLog) << "Exporting" << missionFile << "to" << folder;
    const QString key = QFileInfo(missionFile).absoluteFilePath();
    if (!_entries.contains(key)) {
        qCDebug(MissionFileManagerLog) << "Mission File was not found in the map";
        return false;
    }
    CustomMissionFileInfo* entry = _entries.value(key);
    if (!entry) {
        qCDebug(MissionFileManagerLog) << "Error exporting" << missionFile << "mission info is nullptr";
        return false;
    }
    const QUrl folderUrl(folder);
    const QString localFolder = folderUrl.isLocalFile() ? folderUrl.toLocalFile() : folder;
    const QString destination = localFolder + QDir::separator() + entry->name();
    qCDebug(MissionFileManagerLog) << "Exporting full path calculated" << destination;
    // The file is read and written again as JSON, not copied byte for byte, so a document that is
    // null or empty is not exported.
    const QJsonDocument document = FileUtils::loadJsonDocument(missionFile);
    if (document.isNull() || document.isEmpty()) {
        qCDebug(MissionFileManagerLog) << "Mission File is empty";
        return false;
    }
    const bool saved = FileUtils::saveJsonDocument(document, destination);
    if (!saved) {
        qCDebug(MissionFileManagerLog) << "Error saving mission to" << destination;
    }
    return saved;
}

bool MissionFileManager::exportMissions(CustomMissionFileInfoList missions, QString folder)
{
    qCDebug(MissionFileManagerLog) << "Exporting Mission list size" << missions.size();
    if (folder.isEmpty()) {
        qCDebug(MissionFileManagerLog) << "Folder empty, selecting one";
        // The user is asked once, and the chosen folder serves the whole list.
        folder = QFileDialog::getExistingDirectory(nullptr, QString(), QString(), QFileDialog::ShowDirsOnly);
        if (folder.isEmpty()) {
            qCDebug(MissionFileManagerLog) << "No folder chosen, nothing exported";
            // Cancelling counts as success only when there was nothing to export.
            return missions.isEmpty();
        }
    }
    bool result = true;
    for (CustomMissionFileInfo* entry : missions) {
        if (!entry) {
            continue;
        }
        // Each export runs before its result is combined, so one failure does not stop the rest.
        // Null entries are skipped and do not count as failures.
        const bool exported = exportMission(entry->filePath(), folder);
        qCDebug(MissionFileManagerLog) << "Result exporting" << entry->filePath() << "to" << folder << exported;
        result = result && exported;
    }
    return result;
}
