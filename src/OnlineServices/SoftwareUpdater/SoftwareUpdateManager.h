#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include "CheckerUpdate.h"
#include "FileDownloaderManager.h"
#include "OrvLoggingCategory.h"
#include "SoftwareType.h"
#include "SoftwareUpdate.h"
#include "SoftwareUpdater.h"
#include "SoftwareUpdaterFileManager.h"

ORV_DECLARE_LOGGING_CATEGORY(SoftwareUpdateManagerLog)
ORV_DECLARE_LOGGING_CATEGORY(SoftwareUpdateComponentLog)

// One updatable software of the active vehicle, from the question whether a newer
// version exists to its installation: check, download into the update folder (or
// reuse a package there), verify, install; status, progress, hints and the actions
// the user may take, for the software update page.
class SoftwareUpdateComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FileDownloaderManager* fileDownloaderManager READ fileDownloaderManager CONSTANT)
    Q_PROPERTY(SoftwareUpdater* softwareUpdater READ softwareUpdater CONSTANT)
    Q_PROPERTY(CheckerUpdate* checkerUpdate READ checkerUpdate CONSTANT)
    Q_PROPERTY(SoftwareUpdateFeasible* softwareUpdateFeasible READ softwareUpdateFeasible CONSTANT)
    Q_PROPERTY(bool enableAction READ enableAction NOTIFY enableActionChanged)
    Q_PROPERTY(SoftwareType::Type type READ type CONSTANT)
    Q_PROPERTY(SoftwareUpdate::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusString READ statusString NOTIFY statusStringChanged)
    Q_PROPERTY(int percentageStatus READ percentageStatus NOTIFY percentageStatusChanged)
    Q_PROPERTY(QString infoString READ infoString NOTIFY infoStringChanged)
    Q_PROPERTY(QString softwareName READ softwareName CONSTANT)
    Q_PROPERTY(QStringList actionChoices READ actionChoices NOTIFY actionChoicesChanged)
    Q_PROPERTY(bool showStatusString READ showStatusString NOTIFY showStatusStringChanged)
    Q_PROPERTY(bool isEndStatus READ isEndStatus NOTIFY isEndStatusChanged)
    Q_PROPERTY(QString timeLeft READ timeLeft NOTIFY timeLeftChanged)

public:
    static constexpr int kFirstCheckDelayMs = 5000;
    static constexpr const char* kDownloadAndInstallStringChoice = "Download and Install";

    SoftwareUpdateComponent(qint64 id, SoftwareType::Type type, QObject* parent, const QJsonObject& vehicleInfo);
    ~SoftwareUpdateComponent() override;

    qint64 id() const { return _id; }
    FileDownloaderManager* fileDownloaderManager() { return &_downloader; }
    SoftwareUpdater* softwareUpdater() const { return _installer; }
    CheckerUpdate* checkerUpdate() const { return _checker; }
    SoftwareUpdateFeasible* softwareUpdateFeasible() { return &_feasibility; }
    const SoftwareUpdaterFileManager& fileManager() const { return _fileManager; }
    bool enableAction() const { return _enableAction; }
    SoftwareType::Type type() const { return _type; }
    SoftwareUpdate::Status status() const { return _status; }
    QString statusString() const { return _statusString; }
    int percentageStatus() const { return _percentageStatus; }
    QString infoString() const { return _infoString; }
    QString softwareName() const { return _softwareName; }
    QStringList actionChoices() const { return _actionChoices; }
    bool showStatusString() const { return _showStatusString; }
    bool isEndStatus() const { return _isEndStatus; }
    QString timeLeft() const { return _timeLeft; }
    bool hasUpdate() const;
    // Whether a checksum is being computed (the package lookup, the check of a
    // finished download or of the package before it is installed).
    bool isVerifying() const { return _verifying; }

    Q_INVOKABLE void checkUpdate();
    Q_INVOKABLE void action(int selectedAction = 0, bool retryAction = false);

public slots:
    void onCheckUpdateFinished(CheckerUpdate::Result result);
    void onDownloadFinished(FileDownloaderManager::Result result);
    void onUpdateFinished(SoftwareUpdater::Result result);
    void onUpdatePercentage();
    void updateEnableAction();
    void updateShowStatusString();
    void updateIsEndStatus();
    void updateTimeLeft();

signals:
    void statusChanged();
    void percentageStatusChanged();
    void statusStringChanged();
    void infoStringChanged();
    void actionChoicesChanged();
    void enableActionChanged();
    void showStatusStringChanged();
    void isEndStatusChanged();
    void timeLeftChanged();
    void updateAvailableChanged(bool updateAvailable);

private:
    void commonInit();
    void initConnections();
    void setStatus(SoftwareUpdate::Status status);
    void setInfoString(const QString& text);
    void setPercentageStatus(int percentage);
    void updateStatusString();
    void updateActionChoices();
    void updateAutoInstall(int selectedAction);
    void download();
    void update();
    void abort();
    void finishDownload(bool intact);
    void installVerified(const QString& path, bool intact);
    // Runs the checksum of a package on a worker thread and hands the answer to done
    // on this object's thread.
    void verifyPackage(const QString& path, const QString& expectedMd5, std::function<void(bool)> done);

    qint64 _id;
    SoftwareUpdaterFileManager _fileManager;
    FileDownloaderManager _downloader;
    SoftwareUpdater* _installer = nullptr;
    CheckerUpdate* _checker = nullptr;
    SoftwareUpdateFeasible _feasibility;
    bool _enableAction = true;
    SoftwareType::Type _type;
    SoftwareUpdate::Status _status = SoftwareUpdate::Status::Idle;
    int _selectedAction = 0;
    SoftwareUpdate::Status _retryStatus = SoftwareUpdate::Status::Idle;
    QString _statusString;
    int _percentageStatus = 0;
    QString _infoString;
    QString _softwareName;
    QStringList _actionChoices;
    bool _showStatusString = false;
    bool _isEndStatus = false;
    bool _autoInstall = false;
    QString _timeLeft;
    bool _verifying = false;
    // Bumped whenever a check result, a download or an install starts anew: a
    // checksum answer for an older step is dropped.
    quint64 _verifyGeneration = 0;
};

// The list of updatable software (at most one component: the active vehicle's
// operating system) and whether any of it has an update.
class SoftwareUpdateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> softwares READ softwares NOTIFY softwaresChanged)
    Q_PROPERTY(bool existUpdate READ existUpdate NOTIFY existUpdateChanged)

public:
    explicit SoftwareUpdateManager(QObject* parent = nullptr);

    // The uncreatable QML types of the update (module "OnlineServices" 1.0).
    static void registerQmlTypes();

    bool addSoftware(SoftwareType::Type type, quint64 id, const QJsonObject& vehicleInfo);
    void clearSoftwareComponents();

    QList<QObject*> softwares() const;
    QList<SoftwareUpdateComponent*> components() const { return _softwares; }
    bool existUpdate() const { return _existUpdate; }

public slots:
    void updateExistUpdate();

signals:
    void softwaresChanged();
    void existUpdateChanged(bool existUpdate);

private:
    QList<SoftwareUpdateComponent*> _softwares;
    QSet<quint64> _knownIds;
    bool _existUpdate = false;
};
