#include "SoftwareUpdateManager.h"

#include "TarvexonOsCheckerUpdate.h"
#include "TarvexonOsUpdater.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QMap>
#include <QtCore/QMetaEnum>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>

ORV_LOGGING_CATEGORY(SoftwareUpdateManagerLog, "SoftwareUpdateManagerLog")
ORV_LOGGING_CATEGORY(SoftwareUpdateComponentLog, "SoftwareUpdateComponentLog")

namespace {

using Status = SoftwareUpdate::Status;

const QMap<Status, QString>& mapStatusString()
{
    static const QMap<Status, QString> map = []() {
        QMap<Status, QString> names;
        const QMetaEnum meta = QMetaEnum::fromType<Status>();
        for (int i = 0; i < meta.keyCount(); ++i) {
            names.insert(Status(meta.value(i)), QString::fromLatin1(meta.key(i)));
        }
        return names;
    }();
    return map;
}

const char* statusName(Status status)
{
    return QMetaEnum::fromType<Status>().valueToKey(int(status));
}

const QString kCheckForUpdates = QStringLiteral("Check for Updates");
const QString kCancel = QStringLiteral("Cancel");
const QString kRetry = QStringLiteral("Retry");
const QString kDownloadOnly = QStringLiteral("Download Only");
const QString kStartUpdate = QStringLiteral("Start Update");

QString sizeText(double sizeMb, QString* unit)
{
    if (sizeMb >= 1000) {
        *unit = QStringLiteral("GB");
        return QString::number(sizeMb / 1000, 'g');
    }
    *unit = QStringLiteral("MB");
    return QString::number(sizeMb, 'g');
}

bool isMd5Text(const QString& text)
{
    static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
    return md5.match(text).hasMatch();
}

} // namespace

SoftwareUpdateComponent::SoftwareUpdateComponent(qint64 id, SoftwareType::Type type, QObject* parent,
                                                 const QJsonObject& vehicleInfo)
    : QObject(parent)
    , _id(id)
    , _fileManager(type)
    , _downloader(this)
    , _feasibility(type)
    , _type(type)
    , _statusString(mapStatusString().value(Status::Idle))
{
    _checker = new TarvexonOsCheckerUpdate(this);
    _installer = new TarvexonOsUpdater(this);
    if (!vehicleInfo.isEmpty()) {
        _checker->setCachedVehicleInfo(vehicleInfo);
    }
    commonInit();
}

SoftwareUpdateComponent::~SoftwareUpdateComponent()
{
    ++_verifyGeneration;
}

void SoftwareUpdateComponent::commonInit()
{
    switch (_type) {
    case SoftwareType::Type::TarvexonOs:
        _softwareName = QStringLiteral("TarvexonOS");
        break;
    case SoftwareType::Type::Skl:
        _softwareName = QStringLiteral("SKL");
        break;
    case SoftwareType::Type::Other:
        _softwareName = QStringLiteral("Other");
        break;
    }
    initConnections();
    QTimer::singleShot(kFirstCheckDelayMs, this, &SoftwareUpdateComponent::checkUpdate);
}

void SoftwareUpdateComponent::initConnections()
{
    qCDebug(SoftwareUpdateComponentLog) << "initConnections" << "Init connections for software update manager";
    connect(_checker, &CheckerUpdate::requestInfoVehicleFinished, this, &SoftwareUpdateComponent::checkUpdate);
    connect(_checker, &CheckerUpdate::checkUpdateFinished, this, &SoftwareUpdateComponent::onCheckUpdateFinished);
    connect(&_downloader, &FileDownloaderManager::downloadFinished, this, &SoftwareUpdateComponent::onDownloadFinished);
    connect(&_downloader, &FileDownloaderManager::percentageDownloadChanged, this,
            &SoftwareUpdateComponent::onUpdatePercentage);
    connect(_installer, &SoftwareUpdater::updateFinished, this, &SoftwareUpdateComponent::onUpdateFinished);
    connect(_installer, &SoftwareUpdater::updatePercentageChanged, this, &SoftwareUpdateComponent::onUpdatePercentage);
    connect(_installer, &SoftwareUpdater::statusStringChanged, this, &SoftwareUpdateComponent::updateStatusString);
    connect(&_downloader, &FileDownloaderManager::timeLeftChanged, this, &SoftwareUpdateComponent::updateTimeLeft);
    connect(_installer, &SoftwareUpdater::timeLeftChanged, this, &SoftwareUpdateComponent::updateTimeLeft);
    connect(&_feasibility, &SoftwareUpdateFeasible::updateFeasibleChanged, this,
            &SoftwareUpdateComponent::updateActionChoices);
    connect(_installer, &SoftwareUpdater::canUpdateChanged, this, &SoftwareUpdateComponent::updateEnableAction);
    connect(_checker, &CheckerUpdate::updateAvailableChanged, this, &SoftwareUpdateComponent::updateAvailableChanged);
}

bool SoftwareUpdateComponent::hasUpdate() const
{
    return _checker && _checker->updateAvailable();
}

void SoftwareUpdateComponent::setStatus(Status status)
{
    if (status == _status) {
        return;
    }
    qCDebug(SoftwareUpdateComponentLog) << "setStatus" << "New status" << statusName(status);
    _status = status;
    emit statusChanged();
    _feasibility.setStatus(status);
    updateStatusString();
    updateEnableAction();
    updateActionChoices();
    updateShowStatusString();
    updateIsEndStatus();
}

void SoftwareUpdateComponent::setInfoString(const QString& text)
{
    if (_infoString != text) {
        _infoString = text;
        emit infoStringChanged();
    }
}

void SoftwareUpdateComponent::setPercentageStatus(int percentage)
{
    if (_percentageStatus != percentage) {
        _percentageStatus = percentage;
        emit percentageStatusChanged();
    }
}

void SoftwareUpdateComponent::updateStatusString()
{
    const QString text = _status == Status::Updating
                             ? _installer->statusString()
                             : mapStatusString().value(_status, mapStatusString().value(Status::Unknown));
    if (text != _statusString) {
        _statusString = text;
        emit statusStringChanged();
    }
}

void SoftwareUpdateComponent::updateEnableAction()
{
    bool enable = false;
    switch (_status) {
    case Status::Idle:
    case Status::UpdateAvailable:
    case Status::Downloading:
    case Status::Error:
        enable = true;
        break;
    case Status::Downloaded:
        enable = _installer->canUpdate();
        break;
    default:
        enable = false;
        break;
    }
    if (enable != _enableAction) {
        _enableAction = enable;
        emit enableActionChanged();
    }
}

void SoftwareUpdateComponent::updateActionChoices()
{
    QStringList choices;
    switch (_status) {
    case Status::Idle:
        choices << kCheckForUpdates;
        break;
    case Status::CheckingUpdate:
    case Status::Downloading:
    case Status::Updating:
        choices << kCancel;
        break;
    case Status::UpdateAvailable:
        choices << kDownloadOnly;
        if (_feasibility.updateFeasible() && _feasibility.wiredLink()) {
            choices << QString::fromLatin1(kDownloadAndInstallStringChoice);
        }
        break;
    case Status::Downloaded:
        choices << kStartUpdate;
        break;
    case Status::NoUpdateAvailable:
    case Status::Updated:
    case Status::Error:
    case Status::Unknown:
        choices << kRetry;
        break;
    }
    _actionChoices = choices;
    emit actionChoicesChanged();
}

void SoftwareUpdateComponent::updateShowStatusString()
{
    const bool show = _status == Status::CheckingUpdate || _status == Status::Downloading || _status == Status::Updating;
    if (show != _showStatusString) {
        _showStatusString = show;
        emit showStatusStringChanged();
    }
}

void SoftwareUpdateComponent::updateIsEndStatus()
{
    const bool end = _status == Status::Idle || _status == Status::NoUpdateAvailable || _status == Status::Updated
                     || _status == Status::Error;
    if (end != _isEndStatus) {
        _isEndStatus = end;
        emit isEndStatusChanged();
    }
}

void SoftwareUpdateComponent::updateTimeLeft()
{
    QString text;
    if (_status == Status::Downloading) {
        text = _downloader.timeLeft();
    } else if (_status == Status::Updating) {
        text = _installer->timeLeft();
    } else {
        text = QStringLiteral("");
    }
    if (text != _timeLeft || text.isNull() != _timeLeft.isNull()) {
        _timeLeft = text;
        emit timeLeftChanged();
    }
}

void SoftwareUpdateComponent::onUpdatePercentage()
{
    if (_status == Status::Downloading) {
        setPercentageStatus(_downloader.percentageDownload());
    } else if (_status == Status::Updating) {
        setPercentageStatus(_installer->updatePercentage());
    }
}

void SoftwareUpdateComponent::updateAutoInstall(int selectedAction)
{
    _autoInstall = _actionChoices.size() >= 2 && selectedAction >= 0 && selectedAction < _actionChoices.size()
                   && _actionChoices.at(selectedAction) == QLatin1String(kDownloadAndInstallStringChoice);
}

void SoftwareUpdateComponent::action(int selectedAction, bool retryAction)
{
    _selectedAction = selectedAction;
    if (_verifying) {
        return; // a checksum is being computed; its answer decides the next step
    }
    switch (_status) {
    case Status::Idle:
        checkUpdate();
        return;
    case Status::CheckingUpdate:
    case Status::Downloading:
    case Status::Updating:
        abort();
        return;
    case Status::UpdateAvailable:
        updateAutoInstall(selectedAction);
        download();
        return;
    case Status::Downloaded:
        update();
        return;
    case Status::NoUpdateAvailable:
    case Status::Updated:
    case Status::Error:
    case Status::Unknown:
        if (retryAction) {
            return;
        }
        setStatus(_retryStatus);
        action(selectedAction, true);
        return;
    }
}

void SoftwareUpdateComponent::abort()
{
    if (_status == Status::Downloading) {
        _downloader.abort(FileDownloaderManager::Result::OperationCancelled);
        setStatus(Status::UpdateAvailable);
    } else if (_status == Status::Updating) {
        _installer->abort();
        setStatus(Status::Downloaded);
    }
}

void SoftwareUpdateComponent::checkUpdate()
{
    if (_verifying || _status == Status::Downloading || _status == Status::Updating) {
        // A vehicle identity that arrives meanwhile does not interrupt a download or
        // an installation.
        return;
    }
    setInfoString(QString());
    setStatus(Status::CheckingUpdate);
    _checker->checkUpdate();
}

void SoftwareUpdateComponent::verifyPackage(const QString& path, const QString& expectedMd5,
                                            std::function<void(bool)> done)
{
    _verifying = true;
    const quint64 generation = ++_verifyGeneration;
    const SoftwareUpdaterFileManager files = _fileManager;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, generation, done = std::move(done)]() {
        watcher->deleteLater();
        if (generation != _verifyGeneration) {
            return;
        }
        _verifying = false;
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([files, path, expectedMd5]() {
        if (!isMd5Text(expectedMd5)) {
            return false;
        }
        const std::optional<QString> actual = files.calculateMd5(path);
        return actual && *actual == expectedMd5;
    }));
}

void SoftwareUpdateComponent::onCheckUpdateFinished(CheckerUpdate::Result result)
{
    if (_status == Status::Downloading || _status == Status::Updating) {
        return;
    }
    _retryStatus = Status::Idle;
    switch (result) {
    case CheckerUpdate::Result::Error:
        setStatus(Status::Error);
        setInfoString(tr("Error while checking for updates, please retry."));
        return;
    case CheckerUpdate::Result::MissingInformation:
        setStatus(Status::Error);
        setInfoString(tr("Failed to retrieve vehicle information."));
        return;
    case CheckerUpdate::Result::InputError:
        setStatus(Status::Error);
        setInfoString(tr("Failed to retrieve vehicle's IP address, please retry."));
        return;
    case CheckerUpdate::Result::NoInternetAvailable:
        // Only a cached package newer than the installed version is offered.
        if (!_fileManager.checkIfFileTypeExist(_checker->currentVersion(), _checker->vehicleModel())) {
            setStatus(Status::Error);
            setInfoString(tr("Could not check for updates, no internet connection and no file cached."));
            return;
        }
        setInfoString(tr("Internet not available to check for updates. Using last cached version"));
        _checker->setNewVersion(_fileManager.versionFromCached());
        setStatus(Status::Downloaded);
        return;
    case CheckerUpdate::Result::NotUpdateAvailable:
        setStatus(Status::NoUpdateAvailable);
        return;
    case CheckerUpdate::Result::UpdateAvailable:
        break;
    }

    // The exact package may be in the folder already; its checksum is read on a
    // worker thread (a package is gigabytes).
    _fileManager.setUsingCachedFile(false);
    _fileManager.setVersion(_checker->newVersion());
    _fileManager.setModel(_checker->vehicleModel());
    _fileManager.setCheckSumMd5(_checker->checksumMd5());
    const QString path = _fileManager.fullPathFileUpdate(false);
    auto available = [this](bool cached) {
        if (cached) {
            setInfoString(tr("The update is already downloaded and ready to install."));
            setStatus(Status::Downloaded);
            return;
        }
        setStatus(Status::UpdateAvailable);
        QString unit;
        const QString size = sizeText(_checker->updateSizeMb(), &unit);
        setInfoString(QStringLiteral("Update size is %1 %2. Make sure your GCS has a suitable internet connection.")
                          .arg(size, unit));
    };
    if (!QFileInfo::exists(path)) {
        available(false);
        return;
    }
    verifyPackage(path, _checker->checksumMd5(), available);
}

void SoftwareUpdateComponent::download()
{
    const QUrl url = _checker->downloadUrl();
    const QString path = _fileManager.fullPathFileUpdate(true);
    qCDebug(SoftwareUpdateComponentLog) << "download" << "Downloading update version" << _checker->newVersion() << "from"
                                        << url << "to file path" << path;
    setInfoString(QString());
    setStatus(Status::Downloading);
    _downloader.download(url, path);
}

void SoftwareUpdateComponent::onDownloadFinished(FileDownloaderManager::Result result)
{
    _retryStatus = Status::UpdateAvailable;
    switch (result) {
    case FileDownloaderManager::Result::OperationCancelled:
        return;
    case FileDownloaderManager::Result::InternalError:
        setInfoString(tr("Internal error while downloading."));
        setStatus(Status::Error);
        return;
    case FileDownloaderManager::Result::Success:
        break;
    default:
        setStatus(Status::Error);
        setInfoString(tr("Error while downloading."));
        return;
    }
    const QString unconfirmed = _fileManager.fullPathFileUpdate(true);
    qCDebug(SoftwareUpdateComponentLog) << "onDownloadFinished" << "Downloaded path" << unconfirmed;
    // The download is accepted only when it matches the checksum the cloud gave.
    verifyPackage(unconfirmed, _fileManager.checkSumMd5(), [this](bool intact) { finishDownload(intact); });
}

void SoftwareUpdateComponent::finishDownload(bool intact)
{
    if (!intact) {
        qCWarning(SoftwareUpdateComponentLog) << "finishDownload" << "Checksum of the download does not match, removed";
        QFile::remove(_fileManager.fullPathFileUpdate(true));
        setStatus(Status::Error);
        setInfoString(tr("The downloaded update is damaged (checksum mismatch), please retry."));
        return;
    }
    if (!_fileManager.fileExtensionUpdated()) {
        setStatus(Status::Error);
        setInfoString(tr("Error finishing up download"));
        return;
    }
    if (_autoInstall) {
        // Checked a moment ago: installed at once, without passing through Downloaded.
        if (!_installer->canUpdate()) {
            setStatus(Status::Downloaded);
            return;
        }
        installVerified(_fileManager.fullPathDownloaded(), true);
        return;
    }
    setStatus(Status::Downloaded);
    setInfoString(QStringLiteral("Ready to update (%1 Mb).").arg(QString::number(_checker->updateSizeMb(), 'g')));
    updateTimeLeft();
    setPercentageStatus(0);
}

void SoftwareUpdateComponent::update()
{
    setInfoString(QString());
    if (!_installer->canUpdate()) {
        // The vehicle's advanced-mode login is missing: nothing is installed.
        qCWarning(SoftwareUpdateComponentLog) << "update" << "The installer does not allow updates now";
        setStatus(Status::Downloaded);
        updateEnableAction();
        return;
    }
    const QString path = _fileManager.fullPathDownloaded();
    qCDebug(SoftwareUpdateComponentLog) << "update" << "Updating using" << path;
    // The package is checked against the checksum in its name before it goes to the
    // vehicle: a package without one is not installed.
    const QString expected = _fileManager.getMd5FromFileName(QFileInfo(path).fileName()).value_or(QString());
    setStatus(Status::Downloaded);
    setInfoString(tr("Verifying the update package..."));
    verifyPackage(path, expected, [this, path](bool intact) { installVerified(path, intact); });
}

void SoftwareUpdateComponent::installVerified(const QString& path, bool intact)
{
    if (!intact) {
        qCWarning(SoftwareUpdateComponentLog) << "update" << "Package refused, checksum missing or wrong" << path;
        _retryStatus = Status::Idle;
        setStatus(Status::Error);
        setInfoString(tr("The update package is damaged or cannot be verified; it was not installed."));
        return;
    }
    setInfoString(QString());
    setStatus(Status::Updating);
    _installer->update(path);
}

void SoftwareUpdateComponent::onUpdateFinished(SoftwareUpdater::Result result)
{
    _retryStatus = Status::Downloaded;
    switch (result) {
    case SoftwareUpdater::Result::InternalError:
        setStatus(Status::Error);
        setInfoString(tr("Internal error during update, please retry"));
        return;
    case SoftwareUpdater::Result::InvalidInput:
        setStatus(Status::Error);
        setInfoString(tr("Invalid input during update, please retry"));
        return;
    case SoftwareUpdater::Result::NetworkError:
        setStatus(Status::Error);
        // The installer's own reason (an untrusted vehicle certificate) says more.
        setInfoString(_installer->infoString().isEmpty() ? tr("A network error occured during the update. Please retry")
                                                         : _installer->infoString());
        return;
    case SoftwareUpdater::Result::GeneralError:
        setStatus(Status::Error);
        setInfoString(tr("Error during update, please retry"));
        return;
    case SoftwareUpdater::Result::Success:
        _checker->updateCompleted();
        setStatus(Status::Updated);
        setInfoString(QString());
        return;
    }
}

SoftwareUpdateManager::SoftwareUpdateManager(QObject* parent) : QObject(parent)
{
}

void SoftwareUpdateManager::registerQmlTypes()
{
    qmlRegisterUncreatableType<SoftwareType>("OnlineServices", 1, 0, "SoftwareType",
                                             QStringLiteral("Only OnlineService can create SoftwareType objects"));
    qmlRegisterUncreatableType<SoftwareUpdateComponent>(
        "OnlineServices", 1, 0, "SoftwareUpdateComponent",
        QStringLiteral("Only OnlineService can create SoftwareUpdateComponent objects"));
    qmlRegisterUncreatableType<SoftwareUpdate>("OnlineServices", 1, 0, "SoftwareUpdate",
                                               QStringLiteral("Only OnlineService can create SoftwareUpdate objects"));
    qmlRegisterUncreatableType<SoftwareUpdateManager>(
        "OnlineServices", 1, 0, "SoftwareUpdateManager",
        QStringLiteral("Only OnlineService can create SoftwareUpdateManager objects"));
    qmlRegisterAnonymousType<CheckerUpdate>("OnlineServices", 1);
    qmlRegisterAnonymousType<FileDownloaderManager>("OnlineServices", 1);
    qmlRegisterAnonymousType<SoftwareUpdater>("OnlineServices", 1);
    qmlRegisterAnonymousType<SoftwareUpdateFeasible>("OnlineServices", 1);
}

bool SoftwareUpdateManager::addSoftware(SoftwareType::Type type, quint64 id, const QJsonObject& vehicleInfo)
{
    qCDebug(SoftwareUpdateManagerLog) << "addSoftware" << "Adding Software" << int(type) << "with id" << id;
    if (_knownIds.contains(id)) {
        qCDebug(SoftwareUpdateManagerLog) << "addSoftware" << "Failed adding software, id already exist.";
        return false;
    }
    clearSoftwareComponents();
    auto* component = new SoftwareUpdateComponent(qint64(id), type, this, vehicleInfo);
    _softwares.append(component);
    _knownIds.insert(id);
    emit softwaresChanged();
    connect(component, &SoftwareUpdateComponent::updateAvailableChanged, this, &SoftwareUpdateManager::updateExistUpdate);
    return true;
}

void SoftwareUpdateManager::clearSoftwareComponents()
{
    if (_softwares.isEmpty()) {
        return;
    }
    for (SoftwareUpdateComponent* component : qAsConst(_softwares)) {
        component->disconnect(this);
        component->deleteLater();
    }
    _softwares.clear();
    emit softwaresChanged();
}

QList<QObject*> SoftwareUpdateManager::softwares() const
{
    QList<QObject*> list;
    for (SoftwareUpdateComponent* component : _softwares) {
        list.append(component);
    }
    return list;
}

void SoftwareUpdateManager::updateExistUpdate()
{
    qCDebug(SoftwareUpdateManagerLog) << "updateExistUpdate" << "Updating exist update component";
    bool value = false;
    for (const SoftwareUpdateComponent* component : qAsConst(_softwares)) {
        value = value || component->hasUpdate();
    }
    if (value != _existUpdate) {
        qCDebug(SoftwareUpdateManagerLog) << "updateExistUpdate" << "Has update component new value"
                                          << (value ? "true" : "false");
        _existUpdate = value;
        emit existUpdateChanged(value);
    }
}
