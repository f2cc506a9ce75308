/*
 * Records the ULog stream of the active PX4 vehicle into files and uploads selected logs to a web
 * service. Stream blocks go from the vehicle's signal through the manager to a processor, which
 * drops late or repeated blocks, marks gaps and writes the messages. A list entry for each file
 * carries its state. The manager's list owns the entries; the processor and the current upload
 * only point into it. The entries' selected flags form the upload queue, and each finished reply
 * starts the next one. setServices() must supply the folder and the vehicle manager before a log
 * can start.
 */
#include "MAVLinkLogManager.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QSettings>
#include <QUrl>

#include "AppSettings.h"
#include "CredentialStore.h"
#include "FactEnvironment.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "SettingsManager.h"
#include "Vehicle.h"

namespace {
// The service acknowledges an uploaded log with a short text; the deadline counts
// from the last piece of the log sent.
constexpr qint64 kMaxUploadAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kUploadAnswerDeadline{120};
} // namespace

ORV_LOGGING_CATEGORY(MAVLinkLogManagerLog, "MAVLinkLogManagerLog")

const char* MAVLinkLogManager::kDefaultUploadURL = "https://logs.px4.io/upload";

namespace {
// Group and key names are the address of the saved values: renaming one makes an existing
// installation fall back to the default for it.
constexpr const char* kGroup = "MAVLinkLogGroup";
// Used twice: as the first value when no description has been saved, and again by _sendLog() when
// the saved one is empty.
const QString kDefaultDescription = QStringLiteral("Orvane Session");

// The name goes into the header between quotes as it is, so it must contain no quote itself. The
// value is sent as UTF-8 in the part's body.
QHttpPart create_form_part(const QString& name, const QString& value)
{
    QHttpPart formPart;
    formPart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    formPart.setBody(value.toUtf8());
    return formPart;
}

// The file beside a log that says it was uploaded: the log's own suffix replaced, not
// the same letters elsewhere in its path (a folder named "flights.ulg").
QString uploadedMarker(const QString& logFile, const QString& extension)
{
    // With the extension ".ulg", "007-a.ulg" gives "007-a.uploaded"; a path without the extension
    // just gets ".uploaded" appended. The entry's constructor, _uploadFinished() and _deleteLog()
    // all build the name here, so they agree on which marker belongs to which log.
    const QString stem = logFile.endsWith(extension) ? logFile.left(logFile.size() - extension.size()) : logFile;
    return stem + QStringLiteral(".uploaded");
}
} // namespace

// ---------------------------------------------------------------------------
// MAVLinkLogFiles

MAVLinkLogFiles::MAVLinkLogFiles(MAVLinkLogManager* manager, const QString& filePath, bool newFile)
    : _manager(manager)
    , _filePath(filePath)
{
    const QFileInfo fi(filePath);
    // The name is the file name up to its first dot.
    _name = fi.baseName();
    // A new file has nothing to look up: its size grows through setSize() as blocks are written.
    // For a file found on disk, the marker beside it is the lasting record of an earlier upload.
    if (!newFile) {
        _size = static_cast<uint32_t>(fi.size());
        _uploaded = QFile::exists(uploadedMarker(filePath, manager->logExtension()));
    }
}

// These setters signal even when the value stays the same. setSize() is called for each successful
// write, so slots on sizeChanged run as often as the stream writes.
void MAVLinkLogFiles::setSize(uint size)            { _size = size; emit sizeChanged(); }
void MAVLinkLogFiles::setUploading(bool uploading)  { _uploading = uploading; emit uploadingChanged(); }
void MAVLinkLogFiles::setProgress(double progress)  { _progress = progress; emit progressChanged(); }
void MAVLinkLogFiles::setWriting(bool writing)      { _writing = writing; emit writingChanged(); }
void MAVLinkLogFiles::setUploaded(bool uploaded)    { _uploaded = uploaded; emit uploadedChanged(); }

// The manager's count of selected logs depends on the flags of its entries, so a change here has
// to be announced on the manager as well.
void MAVLinkLogFiles::setSelected(bool selected)
{
    _selected = selected;
    emit selectedChanged();
    emit _manager->selectedCountChanged();
}

// ---------------------------------------------------------------------------
// MAVLinkLogProcessor

MAVLinkLogProcessor::~MAVLinkLogProcessor()
{
    // Closes the file only. The entry belongs to the manager's list and outlives the processor.
    close();
}

// May be called repeatedly: the manager closes the file before it lets go of the processor, and
// the destructor then finds nothing open.
void MAVLinkLogProcessor::close()
{
    if (_file.isOpen()) {
        _file.close();
    }
}

// False again after close(), so the manager turns away blocks that arrive once the file is closed.
bool MAVLinkLogProcessor::valid() const
{
    return _file.isOpen() && _record;
}

// Opens the file first and makes the entry only if that worked, so a failure leaves no new entry
// to clean up. The caller must put the entry into the manager's list, which then owns it.
bool MAVLinkLogProcessor::create(MAVLinkLogManager* manager, const QString& path, uint8_t id)
{
    // The id is padded to three digits, so vehicle 7 gives a name beginning "007-" and names sort
    // by vehicle, then by time. The milliseconds keep apart two logs begun within the same second.
    _fileName = QStringLiteral("%1/%2-%3%4")
                    .arg(path)
                    .arg(id, 3, 10, QLatin1Char('0'))
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")))
                    .arg(manager->logExtension());
    qCDebug(MAVLinkLogManagerLog) << "Creating log file:" << _fileName;
    close();
    _file.setFileName(_fileName);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not create log file:" << _fileName;
        return false;
    }
    _record = new MAVLinkLogFiles(manager, _fileName, true);
    _record->setWriting(true);
    // -1 lies outside the 16-bit range and means that no block has been seen: the first one is
    // accepted whatever its number and counts no drops.
    _sequence = -1;
    return true;
}

// Accepts a block that is newer than the last one and reports how many are missing between them.
// The counter is 16 bits wide and wraps, so a distance of more than half its range is read as a
// step across the wrap. A refused block leaves _sequence unchanged.
bool MAVLinkLogProcessor::_checkSequence(uint16_t seq, int& num_drops)
{
    num_drops = 0;
    if (_sequence == -1) {
        _sequence = seq;
        return true;
    }
    if (static_cast<uint16_t>(_sequence) == seq) {
        return false;
    }
    if (seq > static_cast<uint16_t>(_sequence)) {
        // From 10 to 13 the distance is 3, so 2 blocks were lost. From 5 to 65530 it is 65525:
        // that is a late block from before the wrap, and it is refused.
        const int d = seq - _sequence;
        if (d > 32768) {
            return false;
        }
        num_drops = d - 1;
    } else {
        // A smaller number is either an old block or one past the wrap. From 100 to 98 the
        // distance is 2, so it is old and refused.
        const int d = _sequence - seq;
        if (d <= 32768) {
            return false;
        }
        // From 65534 to 1 this gives 65535 - 65534 + 1 = 2, for the lost blocks 65535 and 0. From
        // 65535 to 0 it gives 0.
        num_drops = 65535 - _sequence + seq;
    }
    _sequence = seq;
    return true;
}

// After the first failed write the remaining writes of the same block are skipped, so nothing is
// added behind a partly written piece. processStreamData() clears the flag at its start and
// returns it inverted at its end.
void MAVLinkLogProcessor::_writeData(const void* data, int len)
{
    if (!_error) {
        const qint64 bytesWritten = _file.write(reinterpret_cast<const char*>(data), len);
        if (bytesWritten == len) {
            _written += static_cast<uint32_t>(len);
            if (_record) {
                _record->setSize(_written);
            }
        } else {
            _error = true;
            qCDebug(MAVLinkLogManagerLog) << "File IO error:" << len << "bytes into" << _fileName;
        }
    } else {
        qCDebug(MAVLinkLogManagerLog) << "Error writing to log file:" << _fileName;
    }
}

// Writes the complete messages at the front of data and removes them from it. What is returned is
// the unfinished rest, possibly empty, which the caller keeps until the next block completes it.
QByteArray MAVLinkLogProcessor::_writeUlogMessage(QByteArray& data)
{
    while (data.length() > 2) {
        // A message starts with a two-byte little-endian length that leaves out the three header
        // bytes, length and type. The bytes 44 and 1 give 44 + 256 + 3 = 303. The casts to
        // unsigned keep a byte above 127 from counting as negative.
        const int messageLength = static_cast<uint8_t>(data[0]) + 256 * static_cast<uint8_t>(data[1]) + 3;
        if (messageLength > data.length()) {
            break;
        }
        _writeData(data.constData(), messageLength);
        data.remove(0, messageLength);
    }
    return data;
}

// Takes one stream block. first_message is the offset at which the first new message begins, or
// 255 when none begins in this block; the bytes before it finish a message from earlier blocks.
// _ulogMessage holds that unfinished message between calls. False means a short header or a failed
// write, and the manager then ends the log.
bool MAVLinkLogProcessor::processStreamData(uint16_t sequence, uint8_t first_message, const QByteArray& incoming)
{
    int num_drops = 0;
    _error = false;
    if (!_checkSequence(sequence, num_drops)) {
        // A repeated or late block is no error: its bytes are left out and the log goes on.
        return true;
    }

    QByteArray data = incoming;
    int firstMessage = first_message;
    if (!_gotHeader) {
        // The file header must arrive whole in the first accepted block, since it is not collected
        // over several.
        if (data.size() < kUlogHeaderSize) {
            qCWarning(MAVLinkLogManagerLog) << "Corrupt log header. Canceling log download.";
            return false;
        }
        _writeData(data.constData(), kUlogHeaderSize);
        data.remove(0, kUlogHeaderSize);
        _gotHeader = true;
        // The offset counts from the start of the block, header included.
        if (firstMessage != 255) {
            firstMessage = qMax(0, firstMessage - kUlogHeaderSize);
        }
    }

    // Blocks were lost, so the message held in _ulogMessage may lack its middle. The gap is
    // recorded, the held bytes are written only as far as they form complete messages, and reading
    // resumes at the next message start.
    if (num_drops > 0) {
        if (num_drops > 25) {
            num_drops = 25;
        }
        // Each lost block counts as 10 in the dropout message, up to 25 blocks. Three lost blocks
        // give 30, stored as the bytes 30 and 0; the cap gives 250. The leading 2 and 0 are the
        // payload length, the two duration bytes.
        const uint16_t duration = static_cast<uint16_t>(num_drops * 10);
        const uint8_t dropout[5] = { 2, 0, 'O', static_cast<uint8_t>(duration & 0xFF), static_cast<uint8_t>(duration >> 8) };
        _writeData(dropout, sizeof(dropout));
        _writeUlogMessage(_ulogMessage);
        _ulogMessage.clear();
        // The whole block continues a message whose beginning may be lost, so none of it is kept.
        if (firstMessage == 255) {
            return !_error;
        }
        if (firstMessage > 0) {
            data.remove(0, firstMessage);
        }
    } else {
        if (firstMessage == 255) {
            // No message begins here: the block extends the one being held. With nothing held, its
            // start was never received and the bytes are dropped.
            if (!_ulogMessage.isEmpty()) {
                _ulogMessage.append(data);
                return !_error;
            }
            data.clear();
        } else {
            // The bytes before firstMessage are the end of the held message, so both pieces are
            // written one after the other. The limit to data.size() keeps an offset beyond the
            // block from reading past its end.
            if (!_ulogMessage.isEmpty()) {
                _writeData(_ulogMessage.constData(), _ulogMessage.length());
                if (firstMessage > 0) {
                    _writeData(data.constData(), qMin(firstMessage, data.size()));
                }
                _ulogMessage.clear();
            }
            if (firstMessage > 0) {
                // Those bytes are either written above or belong to a message without a known
                // start. In both cases they must go, because the length parsing below has to begin
                // exactly on a message.
                data.remove(0, firstMessage);
            }
        }
    }

    _ulogMessage = _writeUlogMessage(data);
    return !_error;
}

// ---------------------------------------------------------------------------
// MAVLinkLogManager

MAVLinkLogManager::MAVLinkLogManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _ulogExtension(QStringLiteral(".ulg"))
{
    // Loading goes through the public setters, which write each value back, so the defaults are in
    // the settings after the first start.
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    setEmailAddress(settings.value(QStringLiteral("Email"), QString()).toString());
    setDescription(settings.value(QStringLiteral("Description"), kDefaultDescription).toString());
    setUploadURL(settings.value(QStringLiteral("LogURL"), QString::fromLatin1(kDefaultUploadURL)).toString());
    setVideoURL(settings.value(QStringLiteral("VideoURL"), QString()).toString());
    setEnableAutoUpload(settings.value(QStringLiteral("EnableAutoUpload"), true).toBool());
    setEnableAutoStart(settings.value(QStringLiteral("EnableAutoStart"), false).toBool());
    setDeleteAfterUpload(settings.value(QStringLiteral("EnableDelete"), false).toBool());
    setWindSpeed(settings.value(QStringLiteral("WindSpeed"), -1).toInt());
    setRating(settings.value(QStringLiteral("RateKey"), QStringLiteral("notset")).toString());
    setPublicLog(settings.value(QStringLiteral("PublicLog"), true).toBool());

    // The upload credential is a secret of the deployment: it lives in the protected store.
    if (FactEnvironment* environment = FactEnvironment::instance()) {
        // Until this callback delivers a secret, _uploadCredential is empty and _sendLog() sends
        // no Authorization header.
        environment->credentialStore()->readSecret(QLatin1String(kUploadCredentialKey), this, [this](bool found, const QString& secret) {
            if (found) {
                _uploadCredential = secret;
            }
        });
    }
}

MAVLinkLogManager::~MAVLinkLogManager()
{
    // Deleting the processor closes its file but leaves its entry alone; the entry is freed once,
    // with the rest of the list.
    delete _logProcessor;
    _logProcessor = nullptr;
    _logFiles.clearAndDeleteContents();
}

void MAVLinkLogManager::_writeSetting(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(key), value);
}

void MAVLinkLogManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    // Without this the QML engine could take ownership of the object when a script receives it,
    // and delete it while the application still uses it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MAVLinkLogManager>("Orvane.MAVLinkLogManager", 1, 0, "MAVLinkLogManager", QStringLiteral("Reference only"));

    QString logPath;
    bool disableAllPersistence = false;
    if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->appSettings()) {
        AppSettings* appSettings = toolbox->settingsManager()->appSettings();
        logPath = appSettings->logSavePath();
        disableAllPersistence = appSettings->disableAllPersistence()->rawValue().toBool();
    }
    setServices(logPath, disableAllPersistence, toolbox ? toolbox->multiVehicleManager() : nullptr, toolbox ? toolbox->mavlinkProtocol() : nullptr);
}

// Expected once: another call would list the files of the folder again and add a second
// connection. Without a usable folder it stops early, so no vehicle is followed and startLogging()
// returns at once.
void MAVLinkLogManager::setServices(const QString& logPath, bool disableAllPersistence, MultiVehicleManager* vehicles, MAVLinkProtocol* protocol)
{
    _logPath = logPath;
    _disableAllPersistence = disableAllPersistence;
    _mavlinkProtocol = protocol;
    _multiVehicleManager = vehicles;

    if (_logPath.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log download path:" << _logPath;
        _loggingDisabled = true;
        return;
    }
    if (!QDir(_logPath).exists() && !QDir().mkpath(_logPath)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log download path:" << _logPath;
        _loggingDisabled = true;
        return;
    }

    const QStringList files = QDir(_logPath).entryList({ QStringLiteral("*") + _ulogExtension }, QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& file : files) {
        _insertNewLog(new MAVLinkLogFiles(this, QDir(_logPath).filePath(file)));
    }
    qCDebug(MAVLinkLogManagerLog) << "MAVLink logs directory:" << _logPath;

    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &MAVLinkLogManager::_activeVehicleChanged);
    }
}

void MAVLinkLogManager::setEmailAddress(QString email)
{
    _emailAddress = email;
    _writeSetting("Email", email);
    emit emailAddressChanged();
}

void MAVLinkLogManager::setDescription(QString description)
{
    _description = description;
    _writeSetting("Description", description);
    emit descriptionChanged();
}

void MAVLinkLogManager::setUploadURL(QString url)
{
    // An empty address means going back to the default, and the default is also what gets saved.
    if (url.isEmpty()) {
        url = QString::fromLatin1(kDefaultUploadURL);
    }
    _uploadURL = url;
    _writeSetting("LogURL", url);
    emit uploadURLChanged();
}

// Unlike its neighbours this value is not saved, so it is gone after a restart.
void MAVLinkLogManager::setFeedback(QString feedback)
{
    _feedback = feedback;
    emit feedbackChanged();
}

void MAVLinkLogManager::setVideoURL(QString url)
{
    _videoURL = url;
    _writeSetting("VideoURL", url);
    emit videoURLChanged();
}

void MAVLinkLogManager::setEnableAutoUpload(bool enable)
{
    _enableAutoUpload = enable;
    _writeSetting("EnableAutoUpload", enable);
    emit enableAutoUploadChanged();
}

void MAVLinkLogManager::setEnableAutoStart(bool enable)
{
    _enableAutoStart = enable;
    _writeSetting("EnableAutoStart", enable);
    emit enableAutoStartChanged();
}

void MAVLinkLogManager::setDeleteAfterUpload(bool enable)
{
    _deleteAfterUpload = enable;
    _writeSetting("EnableDelete", enable);
    emit deleteAfterUploadChanged();
}

void MAVLinkLogManager::setWindSpeed(int speed)
{
    _windSpeed = speed;
    _writeSetting("WindSpeed", speed);
    emit windSpeedChanged();
}

void MAVLinkLogManager::setRating(QString rate)
{
    _rating = rate;
    _writeSetting("RateKey", rate);
    emit ratingChanged();
}

void MAVLinkLogManager::setPublicLog(bool publicLog)
{
    _publicLog = publicLog;
    _writeSetting("PublicLog", publicLog);
    emit publicLogChanged();
}

// A denial lasts until _activeVehicleChanged() takes up a PX4 vehicle again. startLogging() has
// further conditions of its own.
bool MAVLinkLogManager::canStartLog() const
{
    return _vehicle && !_loggingDenied;
}

QString MAVLinkLogManager::_makeFilename(const QString& baseName) const
{
    return _logPath + QLatin1Char('/') + baseName + _ulogExtension;
}

// Keeps the list in ascending order of name and hands the entry over to it. An entry with a name
// already present goes behind the existing one.
void MAVLinkLogManager::_insertNewLog(MAVLinkLogFiles* newLog)
{
    for (int i = 0; i < _logFiles.count(); i++) {
        auto* f = qobject_cast<MAVLinkLogFiles*>(_logFiles.get(i));
        if (f && f->name() > newLog->name()) {
            _logFiles.insert(i, newLog);
            return;
        }
    }
    _logFiles.append(newLog);
}

int MAVLinkLogManager::_getFirstSelected() const
{
    for (int i = 0; i < _logFiles.count(); i++) {
        auto* f = _logFiles.value<MAVLinkLogFiles*>(i);
        if (!f) {
            qWarning() << "Internal error";
            continue;
        }
        if (f->selected()) {
            return i;
        }
    }
    return -1;
}

void MAVLinkLogManager::deleteLog()
{
    // The search starts over after each step because the list has changed. The loop ends because
    // _deleteLog() either removes the entry or, for a log being written, clears its selection.
    for (int index = _getFirstSelected(); index >= 0; index = _getFirstSelected()) {
        _deleteLog(qobject_cast<MAVLinkLogFiles*>(_logFiles.get(index)));
    }
}

void MAVLinkLogManager::_deleteLog(MAVLinkLogFiles* log)
{
    if (!log) {
        return;
    }
    // The log being written stays: the stream still writes into its entry and file.
    if (log->writing()) {
        qCWarning(MAVLinkLogManagerLog) << "Not deleting the log still being written:" << log->filePath();
        log->setSelected(false);
        return;
    }
    // The entry keeps the file's whole path: names with further dots are found too.
    const QString filePath = log->filePath();
    if (!QFile::remove(filePath)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not delete MAVLink log file:" << filePath;
    }
    const QString marker = uploadedMarker(filePath, _ulogExtension);
    if (QFile::exists(marker)) {
        QFile::remove(marker);
    }
    // Must come before the delete: the upload's slots still run after this and would otherwise use
    // the freed entry.
    if (_currentLogfile == log) {
        _currentLogfile = nullptr;
    }
    _logFiles.removeIfPresent(log);
    delete log;
    emit logFilesChanged();
}

// ---- streaming ----

void MAVLinkLogManager::_activeVehicleChanged(Vehicle* vehicle)
{
    // The order matters. The signals are cut first, so the old vehicle's late blocks and its
    // answer to the stop command are no longer handled here. stopLogging() still needs _vehicle to
    // send that command, so the pointer is cleared after it.
    if (_vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_PX4) {
        disconnect(_vehicle.data(), &Vehicle::armedChanged, this, &MAVLinkLogManager::_armedChanged);
        disconnect(_vehicle.data(), &Vehicle::mavlinkLogData, this, &MAVLinkLogManager::_mavlinkLogData);
        // The result handler is a lambda and cannot be named, so every connection of this signal
        // to the manager is removed.
        disconnect(_vehicle.data(), &Vehicle::mavCommandResult, this, nullptr);
        stopLogging();
        _vehicle = nullptr;
        emit canStartLogChanged();
    }
    if (vehicle && vehicle->firmwareType() == MAV_AUTOPILOT_PX4) {
        _vehicle = vehicle;
        _loggingDenied = false;
        connect(vehicle, &Vehicle::armedChanged, this, &MAVLinkLogManager::_armedChanged);
        connect(vehicle, &Vehicle::mavlinkLogData, this, &MAVLinkLogManager::_mavlinkLogData);
        // The vehicle reports the results of the commands sent through it.
        connect(vehicle, &Vehicle::mavCommandResult, this,
                [this](int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                    _mavCommandResult(vehicleId, component, command, result, noResponse);
                });
        emit canStartLogChanged();
    }
}

bool MAVLinkLogManager::_createNewLog()
{
    // Each log gets a fresh processor, because create() resets the sequence but not the header
    // flag or the held message of a log before it.
    delete _logProcessor;
    _logProcessor = new MAVLinkLogProcessor;
    if (_logProcessor->create(this, _logPath, static_cast<uint8_t>(_vehicle->id()))) {
        _insertNewLog(_logProcessor->record());
        emit logFilesChanged();
        return true;
    }
    qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log file:" << _logProcessor->fileName();
    delete _logProcessor;
    _logProcessor = nullptr;
    return false;
}

// Does nothing without a word when logging is disabled, denied, or the active vehicle is not the
// followed PX4 one.
void MAVLinkLogManager::startLogging()
{
    if (_disableAllPersistence || _loggingDisabled) {
        return;
    }
    Vehicle* active = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
    if (!active || active->firmwareType() != MAV_AUTOPILOT_PX4 || _loggingDenied || active != _vehicle) {
        return;
    }
    // A log already running is closed and handed over first.
    if (_logProcessor) {
        _closeLog(true);
    }
    // The file has to be open before the vehicle is asked to stream: the first block carries the
    // log header, and _mavlinkLogData() discards blocks while there is no valid processor.
    if (_createNewLog()) {
        _vehicle->startMavlinkLog();
        _logRunning = true;
        emit logRunningChanged();
    }
}

// The stop command is sent even if no log is open here. Blocks still under way when the file
// closes are discarded with a warning.
void MAVLinkLogManager::stopLogging()
{
    if (_vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_PX4) {
        _vehicle->stopMavlinkLog();
    }
    if (_logProcessor) {
        _closeLog(true);
    }
}

// Needs an existing processor; callers check for it. With handOver the log is queued for automatic
// upload, if that is enabled, and announced by logFileClosed.
void MAVLinkLogManager::_closeLog(bool handOver)
{
    _logProcessor->close();
    const QString fileName = _logProcessor->fileName();
    if (MAVLinkLogFiles* record = _logProcessor->record()) {
        // Comes before uploadLog(), which passes over a log still marked as being written.
        record->setWriting(false);
        if (handOver && _enableAutoUpload) {
            record->setSelected(true);
            // While another upload runs, the selected flag is enough: _uploadFinished() calls
            // uploadLog(), which then finds this log.
            if (!uploading()) {
                uploadLog();
            }
        }
    }
    delete _logProcessor;
    _logProcessor = nullptr;
    _logRunning = false;
    emit logRunningChanged();
    if (handOver) {
        emit logFileClosed(fileName);
    }
}

// Used when the vehicle refuses the start: file and entry are removed, and neither an upload nor
// logFileClosed follows.
void MAVLinkLogManager::_discardLog()
{
    if (_logProcessor) {
        _logProcessor->close();
        if (MAVLinkLogFiles* record = _logProcessor->record()) {
            // Closed above: nothing writes into it any more.
            record->setWriting(false);
            _deleteLog(record);
        }
        delete _logProcessor;
        _logProcessor = nullptr;
    }
    _logRunning = false;
    emit logRunningChanged();
}

// The auto start option also governs the stop. With it off, a log started by hand goes on after
// disarming; with it on, disarming ends that log too.
void MAVLinkLogManager::_armedChanged(bool armed)
{
    if (!_vehicle || _vehicle->firmwareType() != MAV_AUTOPILOT_PX4) {
        return;
    }
    if (armed) {
        if (_enableAutoStart) {
            startLogging();
        }
    } else if (_logRunning && _enableAutoStart) {
        stopLogging();
    }
}

void MAVLinkLogManager::_mavlinkLogData(Vehicle*, uint8_t, uint8_t, uint16_t sequence, uint8_t first_message, QByteArray data, bool)
{
    if (!_logProcessor || !_logProcessor->valid()) {
        qCWarning(MAVLinkLogManagerLog) << "MAVLink log data received when not expected.";
        return;
    }
    if (!_logProcessor->processStreamData(sequence, first_message, data)) {
        qCWarning(MAVLinkLogManagerLog) << "Error writing MAVLink log file:" << _logProcessor->fileName();
        // The file is kept; its entry is no longer being written, and it is handed over.
        _logProcessor->close();
        // The name is copied because the processor is gone by the time the signals are sent.
        // Unlike _closeLog(true), this path does not select the log for upload.
        const QString fileName = _logProcessor->fileName();
        if (MAVLinkLogFiles* record = _logProcessor->record()) {
            record->setWriting(false);
        }
        delete _logProcessor;
        _logProcessor = nullptr;
        _logRunning = false;
        if (_vehicle) {
            _vehicle->stopMavlinkLog();
        }
        emit logRunningChanged();
        emit logFileClosed(fileName);
    }
}

void MAVLinkLogManager::_mavCommandResult(int vehicleId, int, MAV_CMD command, MAV_RESULT result, bool)
{
    // Only the followed vehicle's answers count.
    if (!_vehicle || vehicleId != _vehicle->id()) {
        return;
    }
    // The vehicle reports the results of other commands through the same signal; they must not end
    // the log.
    if (command != MAV_CMD_LOGGING_START && command != MAV_CMD_LOGGING_STOP) {
        return;
    }
    if (result == MAV_RESULT_ACCEPTED) {
        return;
    }
    if (command == MAV_CMD_LOGGING_STOP) {
        qCWarning(MAVLinkLogManagerLog) << "Stop MAVLink log command failed.";
        return;
    }
    // A denial blocks further starts, while another failure lets the user try again. Either way
    // the file just created is thrown away.
    if (result == MAV_RESULT_DENIED) {
        _loggingDenied = true;
        emit canStartLogChanged();
        qCWarning(MAVLinkLogManagerLog) << "Start MAVLink log command denied.";
    } else {
        qCWarning(MAVLinkLogManagerLog) << "Start MAVLink log command failed.";
    }
    _discardLog();
}

// ---- upload ----

void MAVLinkLogManager::uploadLog()
{
    if (_currentLogfile) {
        _currentLogfile->setUploading(false);
    }
    // Starts the first selected log that can be sent and returns; the others wait with their flag
    // set. With logs A, B and C selected, A is sent now, and when its reply finishes the next call
    // finds A deselected and sends B.
    for (int i = 0; i < _logFiles.count(); i++) {
        _currentLogfile = qobject_cast<MAVLinkLogFiles*>(_logFiles.get(i));
        if (!_currentLogfile) {
            qWarning() << "Internal error";
            continue;
        }
        if (!_currentLogfile->selected()) {
            continue;
        }
        // Cleared before the checks and before sending, so a log that is skipped or fails is not
        // picked up again and the queue always moves on.
        _currentLogfile->setSelected(false);
        // A log still being written is not complete yet: it is not sent.
        if (!_currentLogfile->writing() && !_currentLogfile->uploaded() && !_emailAddress.isEmpty() && !_uploadURL.isEmpty()) {
            _currentLogfile->setUploading(true);
            _currentLogfile->setProgress(0.0);
            if (_sendLog(_currentLogfile->filePath())) {
                emit uploadingChanged();
                return;
            }
            // It could not be sent: it ends as failed and the queue goes on.
            _currentLogfile->setUploading(false);
            emit failed();
        }
    }
    // The loop uses the member as its variable, so it still points to the last entry looked at;
    // reset it, as nothing is being uploaded.
    _currentLogfile = nullptr;
    emit uploadingChanged();
}

bool MAVLinkLogManager::_uploadAddressAllowed(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    // Plain HTTP only to this machine: the upload carries a credential.
    const QHostAddress host(url.host());
    // The name localhost is compared as text because QHostAddress parses numeric addresses only
    // and looks up no names; another host name gives a null address, which is not loopback.
    return url.scheme() == QLatin1String("http") && (url.host() == QLatin1String("localhost") || host.isLoopback());
}

// True means only that the request is on its way; the outcome arrives in _uploadFinished(). On
// false nothing is left behind and no signal was sent, so uploadLog() reports the failure.
bool MAVLinkLogManager::_sendLog(const QString& logFile)
{
    QString defaultDescription = _description;
    if (_description.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Log description missing. Using defaults.";
        defaultDescription = kDefaultDescription;
    }
    if (_emailAddress.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "User email missing.";
        return false;
    }
    if (_uploadURL.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Upload URL missing.";
        return false;
    }
    const QUrl url(_uploadURL);
    if (!_uploadAddressAllowed(url)) {
        qCWarning(MAVLinkLogManagerLog) << "Upload URL refused, only https is used:" << _uploadURL;
        return false;
    }
    if (!QFile::exists(logFile)) {
        qCWarning(MAVLinkLogManagerLog) << "Log file missing:" << logFile;
        return false;
    }
    auto* file = new QFile(logFile);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        qCWarning(MAVLinkLogManagerLog) << "Could not open log file:" << logFile;
        return false;
    }
    if (!_nam) {
        _nam = new OrvNetworkAccess(this);
    }

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(create_form_part(QStringLiteral("email"), _emailAddress));
    multiPart->append(create_form_part(QStringLiteral("description"), defaultDescription));
    multiPart->append(create_form_part(QStringLiteral("source"), QStringLiteral("Orvane")));
    multiPart->append(create_form_part(QStringLiteral("version"), QCoreApplication::applicationVersion()));
    multiPart->append(create_form_part(QStringLiteral("type"), QStringLiteral("flightreport")));
    multiPart->append(create_form_part(QStringLiteral("windSpeed"), QString::number(_windSpeed)));
    multiPart->append(create_form_part(QStringLiteral("rating"), _rating));
    multiPart->append(create_form_part(QStringLiteral("public"), _publicLog ? QStringLiteral("true") : QStringLiteral("false")));
    multiPart->append(create_form_part(QStringLiteral("feedback"), _feedback.isEmpty() ? QStringLiteral("None Given") : _feedback));
    multiPart->append(create_form_part(QStringLiteral("videoUrl"), _videoURL.isEmpty() ? QStringLiteral("None") : _videoURL));
    QHttpPart logPart;
    logPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    logPart.setHeader(QNetworkRequest::ContentDispositionHeader,
                      QStringLiteral("form-data; name=\"filearg\"; filename=\"%1\"").arg(QFileInfo(logFile).fileName()));
    // The log is read from the open file while it is being sent, not loaded beforehand, so the
    // file must live as long as the request.
    logPart.setBodyDevice(file);
    multiPart->append(logPart);
    // Ownership forms a chain: the file belongs to the multipart and, further down, the multipart
    // to the reply. Deleting the reply in _uploadFinished() frees all three.
    file->setParent(multiPart);

    QNetworkRequest request(url);
    // Redirects stay on the service's own origin, so the credential goes nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!_uploadCredential.isEmpty()) {
        // The stored text is encoded whole and nothing is added, so it must already have the form
        // Basic authentication expects: user and password joined by a colon.
        request.setRawHeader("Authorization", "Basic " + _uploadCredential.toLocal8Bit().toBase64());
    }
    QNetworkReply* reply = _nam->post(request, multiPart);
    OrvBoundedReply::limit(reply, kMaxUploadAnswerBytes, kUploadAnswerDeadline);
    connect(reply, &QNetworkReply::finished, this, &MAVLinkLogManager::_uploadFinished);
    // Aborting also makes the reply emit finished, so a cancelled upload ends in _uploadFinished()
    // as a failed one.
    connect(this, &MAVLinkLogManager::abortUpload, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::uploadProgress, this, &MAVLinkLogManager::_uploadProgress);
    multiPart->setParent(reply);
    qCDebug(MAVLinkLogManagerLog) << "Log" << QFileInfo(logFile).baseName() << "Uploading." << file->size() << "bytes.";
    return true;
}

bool MAVLinkLogManager::_processUploadResponse(int http_code, QByteArray& data)
{
    qCDebug(MAVLinkLogManagerLog) << "Uploaded response:" << QString::fromUtf8(data);
    // Listeners get the answer's text before the status is judged, so readyRead alone does not
    // mean success.
    emit readyRead(data);
    // Any 2xx answer means the service took the log.
    return http_code >= 200 && http_code < 300;
}

void MAVLinkLogManager::_dataAvailable()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply) {
        qCDebug(MAVLinkLogManagerLog) << "Uploaded response data:" << QString::fromUtf8(reply->readAll());
    }
}

void MAVLinkLogManager::_uploadFinished()
{
    // The reply is known only through sender(), so this works just as a slot of the reply's
    // signal; a direct call returns here.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    const int http_code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray data = reply->readAll();
    // An answer cut short (too large, too slow, the connection lost) keeps the status of
    // its head: it is no confirmation.
    if (reply->error() == QNetworkReply::NoError && _processUploadResponse(http_code, data)) {
        qCDebug(MAVLinkLogManagerLog) << "Log uploaded.";
        emit succeed();
        if (_currentLogfile) {
            if (_deleteAfterUpload) {
                _deleteLog(_currentLogfile);
                _currentLogfile = nullptr;
            } else {
                _currentLogfile->setUploaded(true);
                // The marker is an empty file whose mere existence counts: the entry's constructor
                // looks for it at the next start.
                QFile marker(uploadedMarker(_currentLogfile->filePath(), _ulogExtension));
                if (marker.open(QIODevice::WriteOnly)) {
                    marker.close();
                }
            }
        }
    } else {
        qCWarning(MAVLinkLogManagerLog) << QStringLiteral("Log Upload Error: %1 status: %2").arg(reply->errorString(), QString::number(http_code));
        emit failed();
    }
    // Deferred, because the reply is still emitting the signal that led here.
    reply->deleteLater();
    // Runs after success and failure alike, and last, since it replaces _currentLogfile. A failed
    // log is not repeated: its selection was cleared when it was sent.
    uploadLog();
}

void MAVLinkLogManager::_uploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // Qt can report a total of 0, which must not become a divisor. Otherwise 512 of 2048 bytes
    // gives 0.25.
    if (bytesTotal && _currentLogfile) {
        _currentLogfile->setProgress(static_cast<double>(bytesSent) / static_cast<double>(bytesTotal));
    }
    qCDebug(MAVLinkLogManagerLog) << bytesSent << "of" << bytesTotal;
}

void MAVLinkLogManager::cancelUpload()
{
    // The waiting logs are deselected before the abort. The abort ends in _uploadFinished(), which
    // calls uploadLog(), and that would go on with the next selected log.
    for (int i = 0; i < _logFiles.count(); i++) {
        auto* f = qobject_cast<MAVLinkLogFiles*>(_logFiles.get(i));
        if (!f) {
            qWarning() << "Internal error";
            continue;
        }
        if (f->selected() && f != _currentLogfile) {
            f->setSelected(false);
        }
    }
    if (_currentLogfile) {
        emit abortUpload();
    }
}
