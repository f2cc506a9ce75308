#pragma once

#include <QtCore/QFileSystemWatcher>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

#include "FilterProxyModel.h"
#include "MissionCloudManager.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"

ORV_DECLARE_LOGGING_CATEGORY(MissionFileManagerLog)

class AppSettings;
class CustomMissionFileInfo;

using CustomMissionFileInfoList = QList<CustomMissionFileInfo*>;
Q_DECLARE_METATYPE(CustomMissionFileInfoList)

// The plan view's list of saved missions: every ".plan" and ".gpx" file below the
// mission folder, kept current by a watcher on the folder, with a name filter, and the
// mission popup's file operations (import, export, delete, upload to the cloud). Cloud
// plans reach the same folder through the cloud mission manager it owns.
class MissionFileManager : public QObject
{
    Q_OBJECT

signals:
    void missionFilesChanged();
    void filterModelChanged();

private slots:
    void _onLocalMissionFolderChanged(QString folder);

public:
    Q_INVOKABLE bool deleteMissions(CustomMissionFileInfoList missions);
    Q_INVOKABLE bool deleteMission(QString missionFile);
    Q_INVOKABLE bool importMission(QUrl missionFile);
    Q_INVOKABLE bool exportMissions(CustomMissionFileInfoList missions, QString folder);
    Q_INVOKABLE void uploadToCloud(QString missionFile);
    Q_INVOKABLE void uploadToCloud(CustomMissionFileInfoList missions);
    Q_INVOKABLE void saveToCloud(QString missionFile);
    Q_INVOKABLE void updateMissionList();

    Q_PROPERTY(QmlObjectListModel*  missionFiles        READ missionFiles        NOTIFY missionFilesChanged)
    Q_PROPERTY(FilterProxyModel*    filterModel         READ filterModel         NOTIFY filterModelChanged)
    Q_PROPERTY(MissionCloudManager* missionCloudManager READ missionCloudManager CONSTANT)

    // The settings are the toolbox's App settings unless others are given.
    explicit MissionFileManager(QObject* parent = nullptr, AppSettings* settings = nullptr);
    ~MissionFileManager() override;

    QmlObjectListModel* missionFiles() { return &_missionFiles; }
    FilterProxyModel* filterModel() { return &_filterModel; }
    MissionCloudManager* missionCloudManager() { return &_cloudManager; }
    QString missionFolder() const { return _missionFolder; }

    bool exportMission(const QString& missionFile, const QString& folder);

    // The QML module of the mission popup's C++ types and the list type.
    static void registerQmlTypes();

private:
    void _loadMissionFromLocal();
    CustomMissionFileInfo* _createNewMission(const QString& path);

    MissionCloudManager _cloudManager;
    QmlObjectListModel _missionFiles;
    QFileSystemWatcher _watcher;
    QString _missionFolder;
    QHash<QString, CustomMissionFileInfo*> _entries;
    FilterProxyModel _filterModel;
};
