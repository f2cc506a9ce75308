/*
 * Drives a firmware upgrade from board search to flashed image, as the link between the page and
 * the upgrade thread controller. A flash request and the bootloader's answer may come in either
 * order, so a request made too early is stored and started once the bootloader is found. From
 * there the firmware is downloaded, compared with its published checksum if it came from the
 * catalogue, loaded as an image and handed to the thread. Vehicle connections are suspended when
 * the search starts and resumed on completion, failure, cancel or destruction. Shared state is
 * plain members, changed by slots.
 */
#include "FirmwareUpgradeController.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QUrl>

#include "FirmwareImage.h"
#include "FirmwareUpgradeHost.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "OrvFileDownload.h"
#include "OrvSerialPortInfo.h"

namespace {
const QString kDashLine = QStringLiteral("------------------------------------------");

// Works only for enums registered with Qt's meta-object system; a value without a key gives a null
// pointer.
template <typename E>
const char* enumName(E value)
{
    return QMetaEnum::fromType<E>().valueToKey(value);
}
} // namespace

FirmwareUpgradeController::FirmwareUpgradeController()
{
    FirmwareUpgradeHost* host = firmwareUpgradeHost();
    // Read before _initFirmwareHash(), which copies this address into the catalogue.
    _singleFirmwareURL = host->singleFirmwareUrl();
    _singleFirmwareMode = !_singleFirmwareURL.isEmpty();

    _initFirmwareHash();

    // Created as a child, so it is deleted with this object. The board search itself is started
    // later, by startBoardSearch().
    _threadController = new PX4FirmwareUpgradeThreadController(this);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::foundBoard, this, &FirmwareUpgradeController::_foundBoard);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::noBoardFound, this, &FirmwareUpgradeController::_noBoardFound);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::boardGone, this, &FirmwareUpgradeController::_boardGone);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::foundBootloader, this, &FirmwareUpgradeController::_foundBootloader);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::error, this, &FirmwareUpgradeController::_error);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::status, this, &FirmwareUpgradeController::_status);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::eraseStarted, this, &FirmwareUpgradeController::_eraseStarted);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::eraseComplete, this, &FirmwareUpgradeController::_eraseComplete);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::flashComplete, this, &FirmwareUpgradeController::_flashComplete);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::updateProgress, this, &FirmwareUpgradeController::_updateProgress);

    connect(&_eraseTimer, &QTimer::timeout, this, &FirmwareUpgradeController::_eraseProgressTick);

    _determinePX4StableVersion();
}

// Covers a page closed in the middle of an upgrade; without it the links would stay suspended. It
// does nothing if they were already resumed.
FirmwareUpgradeController::~FirmwareUpgradeController()
{
    _resumeConnections();
}

// ---------------------------------------------------------------------------------------------
// Properties

void FirmwareUpgradeController::setDownloadingFirmwareList(bool downloading)
{
    if (downloading != _downloadingFirmwareList) {
        _downloadingFirmwareList = downloading;
        emit downloadingFirmwareListChanged(downloading);
    }
}

// Shares boardFound() with _foundBoard, so listeners reread the board name whichever way it was
// set.
void FirmwareUpgradeController::setBoardType(const QString& type)
{
    if (type != _boardTypeName) {
        _boardTypeName = type;
        emit boardFound();
    }
}

// Unlike the neighbouring setters this signals even when the type is unchanged.
void FirmwareUpgradeController::setSelectedFirmwareBuildType(FirmwareBuildType_t firmwareType)
{
    _selectedFirmwareBuildType = firmwareType;
    emit selectedFirmwareBuildTypeChanged(firmwareType);
}

void FirmwareUpgradeController::setApmFirmwareNames(const QStringList& names)
{
    if (names != _apmFirmwareNames) {
        _apmFirmwareNames = names;
        emit apmFirmwareNamesChanged();
    }
}

// Names, best index and addresses share one change signal. Replacing all three can signal up to
// three times, and a listener may see new names with an old index in between.
void FirmwareUpgradeController::setApmFirmwareNamesBestIndex(int index)
{
    if (index != _apmFirmwareNamesBestIndex) {
        _apmFirmwareNamesBestIndex = index;
        emit apmFirmwareNamesChanged();
    }
}

void FirmwareUpgradeController::setApmFirmwareUrls(const QStringList& urls)
{
    if (urls != _apmFirmwareUrls) {
        _apmFirmwareUrls = urls;
        emit apmFirmwareNamesChanged();
    }
}

// ---------------------------------------------------------------------------------------------
// Board search

void FirmwareUpgradeController::startBoardSearch()
{
    FirmwareUpgradeHost* host = firmwareUpgradeHost();
    if (LinkManager* linkManager = host->linkManager()) {
        linkManager->setConnectionsSuspended(tr("Connect not allowed during Firmware Upgrade."));
        // Records that this object did the suspending, so _resumeConnections() undoes only its own
        // suspension.
        _connectionsSuspended = true;
        MultiVehicleManager* vehicles = host->vehicleManager();
        // With an active vehicle the existing links are left up; otherwise all are dropped.
        if (!vehicles || !vehicles->activeVehicle()) {
            linkManager->disconnectAll();
        }
    }
    // Reset before the loop starts, so a request made now waits for the new bootloader and is not
    // matched with the board id of the last one.
    _bootloaderFound = false;
    _flashPending = false;
    _threadController->startFindBoardLoop();
}

// Scans the ports at the time of the call, independently of the search loop. Two boards of the
// same kind appear twice.
QStringList FirmwareUpgradeController::availableBoardsName()
{
    QStringList names;
    const QList<FirmwareUpgradePort> ports = PX4FirmwareUpgradeThreadController::availablePorts();
    for (const FirmwareUpgradePort& port : ports) {
        if (port.canFlash) {
            names.append(port.boardName);
        }
    }
    return names;
}

void FirmwareUpgradeController::_foundBoard(bool firstAttempt, const FirmwareUpgradePort& portInfo, int boardType, QString boardName)
{
    _foundBoardInfo = portInfo;
    _foundBoardType = boardType;
    _boardTypeName = boardName;
    qDebug() << portInfo.manufacturer << portInfo.description;

    // Drops a request stored before this board appeared, so it cannot be applied to a board the
    // user had not seen. A request made after this point waits for _foundBootloader.
    _flashPending = false;
    if (boardType == OrvSerialPortInfo::BoardTypeSiKRadio && !firstAttempt) {
        // A radio plugged in while the page waits gets the radio firmware at once.
        _flashPending = true;
        // Marks the stored request as a catalogue lookup, so _foundBootloader resolves it by
        // identity and not by a leftover file address.
        _pendingByAddress = false;
        _pendingFirmwareId = FirmwareIdentifier(ThreeDRRadio, StableFirmware, DefaultVehicleFirmware);
    }
    qCDebug(FirmwareUpgradeLog) << OrvSerialPortInfo::_boardTypeToString(static_cast<OrvSerialPortInfo::BoardType_t>(boardType))
                                << boardName;
    emit boardFound();
}

// Stores what the bootloader reported, then runs the request that was waiting for it, if there is
// one.
void FirmwareUpgradeController::_foundBootloader(int bootloaderVersion, int boardID, int flashSize)
{
    // Set before any request is run: the catalogue lookup needs the board id, and loading the
    // image needs the flash size and the found flag.
    _bootloaderFound = true;
    _bootloaderVersion = static_cast<uint32_t>(bootloaderVersion);
    _bootloaderBoardID = static_cast<uint32_t>(boardID);
    _bootloaderBoardFlashSize = static_cast<uint32_t>(flashSize);

    _appendStatusLog(tr("Connected to bootloader:"));
    _appendStatusLog(tr("  Version: %1").arg(bootloaderVersion));
    _appendStatusLog(tr("  Board ID: %1").arg(boardID));
    _appendStatusLog(tr("  Flash size: %1").arg(flashSize));

    if (_flashPending) {
        if (_pendingByAddress) {
            // The file the user chose before the bootloader answered.
            _digestRequired = false;
            _downloadFirmware();
        } else {
            _getFirmwareFile(_pendingFirmwareId);
        }
    }
    emit bootloaderFound();
}

// ---------------------------------------------------------------------------------------------
// Flash requests

void FirmwareUpgradeController::flash(AutoPilotStackType_t stackType, FirmwareBuildType_t firmwareType, FirmwareVehicleType_t vehicleType)
{
    qCDebug(FirmwareUpgradeLog) << "_flash stackType:firmwareType:vehicleType" << enumName(stackType) << enumName(firmwareType)
                                << enumName(vehicleType);
    const FirmwareIdentifier firmwareId(stackType, firmwareType, vehicleType);
    if (_bootloaderFound) {
        _getFirmwareFile(firmwareId);
    } else {
        _flashPending = true;
        _pendingByAddress = false;
        _pendingFirmwareId = firmwareId;
        // Clears an address left by an earlier flashFirmwareUrl(), since the real one is only
        // known after the board id.
        _firmwareFilename.clear();
    }
}

// Flashes a file or address named by the user. There is no published checksum to compare with, so
// the digest step is skipped; the image checks in _loadAndFlash still apply.
void FirmwareUpgradeController::flashFirmwareUrl(QString firmwareUrl)
{
    _firmwareFilename = firmwareUrl;
    _digestRequired = false;
    if (_bootloaderFound) {
        _downloadFirmware();
    } else {
        _flashPending = true;
        _pendingByAddress = true;
    }
}

void FirmwareUpgradeController::flashSingleFirmwareMode(FirmwareBuildType_t firmwareType)
{
    flash(SingleFirmwareMode, firmwareType, DefaultVehicleFirmware);
}

// An index out of range is logged and answered with CopterFirmware, so the caller always gets a
// usable value.
FirmwareUpgradeController::FirmwareVehicleType_t FirmwareUpgradeController::vehicleTypeFromFirmwareSelectionIndex(int index)
{
    if (index < 0 || index >= _apmVehicleTypeFromCurrentVersionList.count()) {
        qWarning() << "Invalid index, index:count" << index << _apmVehicleTypeFromCurrentVersionList.count();
        return CopterFirmware;
    }
    return _apmVehicleTypeFromCurrentVersionList[index];
}

// Resolves an identity to an address for the connected board. Each refusal ends in exactly one
// _errorCancel, and the download starts only after all checks have passed.
void FirmwareUpgradeController::_getFirmwareFile(const FirmwareIdentifier& firmwareId)
{
    FirmwareToUrlElement_t* prgFirmware = _firmwareHashForBoardId(static_cast<int>(_bootloaderBoardID));
    // Custom firmware has no catalogue entry; its address has to come through flashFirmwareUrl().
    if (firmwareId.firmwareType == CustomFirmware) {
        // One cancel for one failed request.
        _firmwareFilename.clear();
        _errorCancel(tr("Custom firmware selected but no filename given."));
        return;
    }
    // Found but empty is a separate case below: the single-firmware entry exists even when the
    // host supplies no address for it.
    if (!prgFirmware->contains(firmwareId)) {
        _errorCancel(tr("Unable to find specified firmware for board type"));
        return;
    }
    _firmwareFilename = prgFirmware->value(firmwareId);
    if (_firmwareFilename.isEmpty()) {
        _errorCancel(tr("No firmware file selected"));
        return;
    }
    // Catalogue firmware is flashed only when it matches its published checksum.
    _digestRequired = true;
    _downloadFirmware();
}

// Decides whether an address may be fetched. https passes; plain http passes only for localhost or
// a loopback IP address, so a local test server works; text with neither prefix is taken as a
// local path.
bool FirmwareUpgradeController::downloadAddressAllowed(const QString& address)
{
    if (!address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)) {
        return true; // a local file
    }
    const QUrl url(address, QUrl::TolerantMode);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QString host = url.host();
    // A host name that is not an IP address makes an invalid QHostAddress, for which isLoopback()
    // is false.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

OrvFileDownload* FirmwareUpgradeController::_newDownload()
{
    auto* download = new OrvFileDownload(this);
    download->setNetworkAccessManager(firmwareUpgradeHost()->networkAccessManager());
    // Each download object serves one file and goes once it has answered.
    connect(download, &OrvFileDownload::downloadComplete, download, &QObject::deleteLater);
    return download;
}

// Common to catalogue and user-chosen firmware. The caller must have set _firmwareFilename and
// _digestRequired, which the completion slot reads later.
void FirmwareUpgradeController::_downloadFirmware()
{
    _appendStatusLog(tr("Downloading firmware..."));
    _appendStatusLog(tr(" From: %1").arg(_firmwareFilename));

    if (!downloadAddressAllowed(_firmwareFilename)) {
        _errorCancel(tr("Firmware is only downloaded over a secure (https) connection: %1").arg(_firmwareFilename));
        return;
    }

    OrvFileDownload* download = _newDownload();
    connect(download, &OrvFileDownload::downloadComplete, this, &FirmwareUpgradeController::_firmwareDownloadComplete);
    connect(download, &OrvFileDownload::downloadProgress, this, &FirmwareUpgradeController::_firmwareDownloadProgress);
    if (!download->download(_firmwareFilename)) {
        _errorCancel(tr("Unable to start the firmware download from %1").arg(_firmwareFilename));
    }
}

void FirmwareUpgradeController::_firmwareDownloadProgress(qint64 curr, qint64 total)
{
    // Without a positive total no fraction can be formed, so the bar stays where it is. 25 of 100
    // bytes sets it to 0.25.
    if (total > 0) {
        _setProgress(static_cast<double>(curr) / static_cast<double>(total));
    }
}

void FirmwareUpgradeController::_firmwareDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    Q_UNUSED(remoteFile)
    if (!errorMsg.isEmpty()) {
        _errorCancel(errorMsg);
        return;
    }
    _appendStatusLog(tr("Download complete"));

    // Firmware named by the user goes straight to loading; catalogue firmware needs a second
    // download first.
    if (!_digestRequired) {
        _loadAndFlash(localFile);
        return;
    }

    // Remembered because the next completion slot receives the path of the checksum file, not of
    // the firmware.
    _downloadedFile = localFile;
    OrvFileDownload* download = _newDownload();
    connect(download, &OrvFileDownload::downloadComplete, this, &FirmwareUpgradeController::_digestDownloadComplete);
    // The checksum is expected beside the firmware, with ".sha256" added to the full name, as in
    // "radio~hm_trp.ihx.sha256".
    if (!download->download(_firmwareFilename + QStringLiteral(".sha256"))) {
        _errorCancel(tr("Unable to start the firmware checksum download from %1").arg(_firmwareFilename + QStringLiteral(".sha256")));
    }
}

// Second half of a catalogue download. The image is loaded only if its SHA-256 equals the
// published one; a checksum that is absent, unreadable or malformed cancels the upgrade just as a
// mismatch does.
void FirmwareUpgradeController::_digestDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    Q_UNUSED(remoteFile)
    if (!errorMsg.isEmpty()) {
        _errorCancel(tr("Unable to download the published checksum of the firmware: %1").arg(errorMsg));
        return;
    }

    QFile digestFile(localFile);
    // A file that cannot be opened gives empty text, which then fails the pattern. The limit of
    // 4096 bytes keeps an unexpected large reply out of memory.
    const QByteArray digestText = digestFile.open(QIODevice::ReadOnly) ? digestFile.read(4096) : QByteArray();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^\\s*([0-9a-fA-F]{64})(\\s|$)")).match(QString::fromLatin1(digestText));
    if (!match.hasMatch()) {
        _errorCancel(tr("The published checksum of the firmware is not valid"));
        return;
    }

    QFile firmwareFile(_downloadedFile);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!firmwareFile.open(QIODevice::ReadOnly) || !hash.addData(&firmwareFile)) {
        _errorCancel(tr("Unable to read the downloaded firmware %1").arg(_downloadedFile));
        return;
    }
    // toHex() writes lower case, so the published digits are lowered before comparing.
    if (hash.result().toHex() != match.captured(1).toLatin1().toLower()) {
        _errorCancel(tr("Firmware checksum mismatch: the downloaded file is not the published firmware"));
        return;
    }
    _appendStatusLog(tr("Firmware checksum verified"));
    _loadAndFlash(_downloadedFile);
}

// Builds the image, applies the last checks against the connected board and passes it to the
// upgrade thread. Any refusal deletes the new image and cancels.
void FirmwareUpgradeController::_loadAndFlash(const QString& localFile)
{
    auto* image = new FirmwareImage(this);
    // Connected before load(), which emits its messages while it runs.
    connect(image, &FirmwareImage::statusMessage, this, &FirmwareUpgradeController::_status);
    FirmwareUpgradeHost* host = firmwareUpgradeHost();
    image->setMetaDataCacheFiles(host->parameterMetaDataCacheFile(), host->airframeMetaDataCacheFile());
    connect(image, &FirmwareImage::parameterMetaDataWritten, this, [host](const QString& file) { host->cacheParameterMetaData(file); });
    // Has to precede load(), because the limit is applied while unpacking. A flash size of 0 keeps
    // the default limit.
    image->setMaxImageSize(_bootloaderBoardFlashSize);
    QString refusal;
    if (!image->load(localFile, _bootloaderBoardID)) {
        refusal = tr("Image load failed");
    } else if (!_bootloaderFound) {
        refusal = tr("Bootloader not found");
    } else if (_bootloaderBoardFlashSize != 0 && image->imageSize() > _bootloaderBoardFlashSize) {
        refusal = tr("Image size of %1 is too large for board flash size %2").arg(image->imageSize()).arg(_bootloaderBoardFlashSize);
    }
    if (!refusal.isEmpty()) {
        image->deleteLater();
        _errorCancel(refusal);
        return;
    }
    // Read by the upgrade thread until it reports the end of the flash.
    _releaseImage();
    _image = image;
    _threadController->flash(image);
}

// ---------------------------------------------------------------------------------------------
// Progress and results

void FirmwareUpgradeController::_setProgress(double value)
{
    if (_progressBar) {
        _progressBar->setProperty("value", value);
    }
}

void FirmwareUpgradeController::_updateProgress(int curr, int total)
{
    if (total > 0) {
        _setProgress(static_cast<double>(curr) / static_cast<double>(total));
    }
}

// Erasing is shown by elapsed time: the timer moves the bar until _eraseComplete or cancel() stops
// it. The count restarts so that a second run begins at zero.
void FirmwareUpgradeController::_eraseStarted()
{
    _eraseTickCount = 0;
    _eraseTimer.start(kEraseTickMs);
}

void FirmwareUpgradeController::_eraseComplete()
{
    _eraseTimer.stop();
}

void FirmwareUpgradeController::_eraseProgressTick()
{
    _eraseTickCount++;
    // A long erase keeps the bar full rather than past its end.
    _setProgress(qMin(1.0, static_cast<double>(_eraseTickCount * kEraseTickMs) / kEraseExpectedMs));
}

// The image handed to the upgrade thread, once the thread has said it is done with it
// (its flash ended or failed).
void FirmwareUpgradeController::_releaseImage()
{
    if (_image) {
        // Deferred deletion lets events already queued for the image be settled first.
        _image->deleteLater();
        _image = nullptr;
    }
}

void FirmwareUpgradeController::_flashComplete()
{
    _releaseImage();
    _appendStatusLog(tr("Upgrade complete"), true);
    _appendStatusLog(kDashLine);
    emit flashComplete();
    _resumeConnections();
}

// Entry for failures reported by the upgrade thread, which has finished with the image by then.
// Failures found by this class go directly to _errorCancel.
void FirmwareUpgradeController::_error(const QString& errorString)
{
    _releaseImage();
    _errorCancel(QStringLiteral("Error: %1").arg(errorString));
}

// Common end of every failed upgrade: logs the reason, signals the page, then stops the thread's
// work.
void FirmwareUpgradeController::_errorCancel(const QString& msg)
{
    _appendStatusLog(msg);
    _appendStatusLog(tr("Upgrade cancelled"), true);
    _appendStatusLog(kDashLine);
    emit error();
    cancel();
    // cancel() has already resumed the links, so this call finds the flag cleared and returns.
    _resumeConnections();
}

// Also usable with no upgrade running. The timer is stopped first, so the bar does not advance
// after the cancel.
void FirmwareUpgradeController::cancel()
{
    _eraseTimer.stop();
    _threadController->cancel();
    // The page is given back to the links: nothing is being flashed any more.
    _resumeConnections();
}

// May be called any number of times; only the first call after a suspension has an effect.
void FirmwareUpgradeController::_resumeConnections()
{
    if (!_connectionsSuspended) {
        return;
    }
    // Cleared before the link manager is called, so a nested call back into this method ends at
    // the check above.
    _connectionsSuspended = false;
    if (LinkManager* linkManager = firmwareUpgradeHost()->linkManager()) {
        linkManager->resumeConnections();
    }
}

// Writes one line to the page's log item, or to the debug log when none is set. Critical lines are
// wrapped in markup to stand out.
void FirmwareUpgradeController::_appendStatusLog(const QString& text, bool critical)
{
    if (!_statusLog) {
        qCDebug(FirmwareUpgradeLog) << text;
        return;
    }
    const QString line = critical ? QStringLiteral("<font color=\"yellow\">%1</font>").arg(text) : text;
    QVariant returnedValue;
    // The method is looked up by name at run time. Functions written in QML take and return
    // QVariant, so both the argument and the return slot must have that type for the call to
    // match.
    QMetaObject::invokeMethod(_statusLog, "append", Q_RETURN_ARG(QVariant, returnedValue), Q_ARG(QVariant, line));
}
