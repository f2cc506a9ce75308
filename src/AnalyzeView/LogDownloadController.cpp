#include "LogDownloadController.h"

#include "AppSettings.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvLoggingCategory.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"

#include <QDir>
#include <QQmlEngine>

#include <cmath>

ORV_LOGGING_CATEGORY(LogDownloadLog, "LogDownloadLog")

// ---------------------------------------------------------------------------
// OrvLogEntry

OrvLogEntry::OrvLogEntry(uint logId, const QDateTime& dateTime, uint logSize, bool received)
    : _logID(logId)
    , _logSize(logSize)
    , _logTimeUTC(dateTime)
    , _received(received)
    , _status(tr("Pending"))
{
}

QString OrvLogEntry::sizeStr() const
{
    return OrvMapEngine::bigSizeToString(_logSize);
}

void OrvLogEntry::setSize(uint size)
{
    if (_logSize != size) {
        _logSize = size;
        emit sizeChanged();
    }
}

void OrvLogEntry::setTime(const QDateTime& date)
{
    if (_logTimeUTC != date || _logTimeUTC.isValid() != date.isValid()) {
        _logTimeUTC = date;
        emit timeChanged();
    }
}

void OrvLogEntry::setReceived(bool rec)
{
    if (_received != rec) {
        _received = rec;
        emit receivedChanged();
    }
}

void OrvLogEntry::setStatus(const QString& stat)
{
    if (_status != stat) {
        _status = stat;
        emit statusChanged();
    }
}

// ---------------------------------------------------------------------------
// OrvLogModel

OrvLogModel::OrvLogModel(QObject* parent)
    : QAbstractListModel(parent)
{
    _retireTimer.setInterval(0);
    connect(&_retireTimer, &QTimer::timeout, this, &OrvLogModel::_deleteRetired);
}

// The entries belong to the model (QML only borrows them).
OrvLogModel::~OrvLogModel()
{
    qDeleteAll(_logEntries);
    qDeleteAll(_retired);
}

OrvLogEntry* OrvLogModel::get(int index)
{
    if (index < 0 || index >= _logEntries.count()) {
        return nullptr;
    }
    return _logEntries[index];
}

int OrvLogModel::count() const
{
    return _logEntries.count();
}

void OrvLogModel::append(OrvLogEntry* object)
{
    beginInsertRows(QModelIndex(), rowCount(), rowCount());
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    _logEntries.append(object);
    endInsertRows();
    emit countChanged();
}

void OrvLogModel::append(const QList<OrvLogEntry*>& entries)
{
    if (entries.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), rowCount(), rowCount() + entries.count() - 1);
    _logEntries.reserve(_logEntries.count() + entries.count());
    for (OrvLogEntry* entry : entries) {
        QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
        _logEntries.append(entry);
    }
    endInsertRows();
    emit countChanged();
}

void OrvLogModel::clear()
{
    if (_logEntries.isEmpty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, _logEntries.count() - 1);
    // Last to first; deleted on later turns of the event loop, as deleteLater() would,
    // a batch a turn, so that a long list takes no one long turn.
    _retired.reserve(_retired.count() + _logEntries.count());
    for (int i = _logEntries.count() - 1; i >= 0; i--) {
        _retired.append(_logEntries[i]);
    }
    _logEntries.clear();
    endRemoveRows();
    emit countChanged();
    if (!_retireTimer.isActive()) {
        _retireTimer.start();
    }
}

void OrvLogModel::_deleteRetired()
{
    for (int i = 0; i < kDeleteBatch && !_retired.isEmpty(); i++) {
        delete _retired.takeFirst();
    }
    if (_retired.isEmpty()) {
        _retireTimer.stop();
    }
}

OrvLogEntry* OrvLogModel::operator[](int index)
{
    return get(index);
}

int OrvLogModel::rowCount(const QModelIndex&) const
{
    return _logEntries.count();
}

QVariant OrvLogModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.row() >= _logEntries.count() || role != ObjectRole) {
        return QVariant();
    }
    return QVariant::fromValue(_logEntries[index.row()]);
}

QHash<int, QByteArray> OrvLogModel::roleNames() const
{
    return { { ObjectRole, "logEntry" } };
}

// ---------------------------------------------------------------------------
// LogDownloadData

LogDownloadData::LogDownloadData(OrvLogEntry* logEntry)
    : ID(logEntry->id())
    , entry(logEntry)
{
}

uint LogDownloadData::chunkBins() const
{
    const qint64 remaining = qint64(entry ? entry->size() : 0) - qint64(chunkIndex) * kChunkSize;
    if (remaining <= 0) {
        return 0;
    }
    const qint64 bins = (remaining + MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN - 1) / MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN;
    return static_cast<uint>(qMin<qint64>(bins, kTableBins));
}

uint32_t LogDownloadData::numChunks() const
{
    const quint64 size = entry ? entry->size() : 0;
    return static_cast<uint32_t>((size + kChunkSize - 1) / kChunkSize);
}

void LogDownloadData::advanceChunk()
{
    chunkIndex++;
    binTable = QBitArray(static_cast<int>(chunkBins()), false);
    gapStart = gapEnd = 0;
}

// ---------------------------------------------------------------------------
// LogDownloadController

namespace {
OrvToolbox* programToolbox()
{
    return orvApp() ? orvApp()->toolbox() : nullptr;
}
} // namespace

LogDownloadController::LogDownloadController()
    : LogDownloadController(programToolbox() ? programToolbox()->multiVehicleManager() : nullptr,
                            programToolbox() ? programToolbox()->mavlinkProtocol() : nullptr)
{
    OrvToolbox* toolbox = programToolbox();
    if (toolbox && toolbox->settingsManager() && toolbox->settingsManager()->appSettings()) {
        _defaultSaveFolder = toolbox->settingsManager()->appSettings()->logSavePath();
    }
}

LogDownloadController::LogDownloadController(MultiVehicleManager* manager, MAVLinkProtocol* protocol, QObject* parent)
    : QObject(parent)
    , _protocol(protocol)
    , _manager(manager)
{
    connect(&_timer, &QTimer::timeout, this, &LogDownloadController::_processDownload);
    if (_manager) {
        connect(_manager, &MultiVehicleManager::activeVehicleChanged, this, &LogDownloadController::_setActiveVehicle);
        _setActiveVehicle(_manager->activeVehicle());
    }
}

LogDownloadController::~LogDownloadController()
{
    // An unfinished download leaves no partial file behind.
    _timer.stop();
    _discardDownload(true);
}

void LogDownloadController::_discardDownload(bool removeFile)
{
    if (!_downloadData) {
        return;
    }
    if (_downloadData->file.isOpen()) {
        _downloadData->file.close();
    }
    if (removeFile && _downloadData->file.exists()) {
        _downloadData->file.remove();
    }
    _downloadData.reset();
}

void LogDownloadController::_setActiveVehicle(Vehicle* vehicle)
{
    cancel();
    _timer.stop();
    if (_vehicle) {
        _clearList();
        disconnect(_vehicleConnection);
    }
    _vehicle = vehicle;
    if (_vehicle) {
        _vehicleConnection = connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &LogDownloadController::_mavlinkMessageReceived);
    }
}

void LogDownloadController::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    if (message.msgid == MAVLINK_MSG_ID_LOG_ENTRY) {
        mavlink_log_entry_t log;
        mavlink_msg_log_entry_decode(&message, &log);
        _logEntry(log.time_utc, log.size, log.id, log.num_logs);
    } else if (message.msgid == MAVLINK_MSG_ID_LOG_DATA) {
        mavlink_log_data_t log;
        mavlink_msg_log_data_decode(&message, &log);
        _logData(log.ofs, log.id, log.count, log.data);
    }
}

void LogDownloadController::_logEntry(uint32_t time_utc, uint32_t size, uint16_t id, uint16_t num_logs)
{
    if (!_requestingLogEntries || !_vehicle) {
        return;
    }
    const bool apm = _vehicle->firmwareType() == MAV_AUTOPILOT_ARDUPILOTMEGA;
    // An ArduPilot slot listed with size 0 is no progress: answered again on every
    // re-request, it must not keep the list from giving up.
    const bool progress = num_logs == 0 || size > 0 || !apm;
    if (num_logs == 0) {
        _receivedAllEntries();
    } else {
        if (_logEntriesModel.count() == 0) {
            // The first entry's count makes the table, in one insertion. A list longer
            // than the table can hold keeps its newest logs; each row's id stays its
            // position in the vehicle's list.
            _apmOffset = apm ? 1 : 0;
            const uint rows = qMin<uint>(num_logs, kMaxListedLogs);
            _firstListed = num_logs - rows;
            _receivedEntries = 0;
            if (_firstListed > 0) {
                qCWarning(LogDownloadLog) << "The vehicle lists" << num_logs << "logs: only the newest" << rows << "are shown";
            }
            QList<OrvLogEntry*> entries;
            entries.reserve(static_cast<int>(rows));
            for (uint i = 0; i < rows; i++) {
                entries.append(new OrvLogEntry(_firstListed + i));
            }
            _logEntriesModel.append(entries);
        }
        if (size > 0 || !apm) {
            const uint16_t position = static_cast<uint16_t>(id - _apmOffset);
            const int row = int(position) - int(_firstListed);
            if (row >= 0 && row < _logEntriesModel.count()) {
                OrvLogEntry* entry = _logEntriesModel[row];
                if (!entry->received()) {
                    _receivedEntries++;
                }
                entry->setSize(size);
                entry->setTime(QDateTime::fromSecsSinceEpoch(time_utc));
                entry->setReceived(true);
                entry->setStatus(tr("Available"));
            } else if (row >= 0) {
                qCWarning(LogDownloadLog) << "Received log entry for out-of-bound index:" << position;
            }
        }
    }
    if (progress) {
        _retries = 0;
    }
    if (_entriesComplete()) {
        _receivedAllEntries();
    } else {
        _timer.start(kRetryTimeoutMsecs);
    }
}

bool LogDownloadController::_entriesComplete() const
{
    return _receivedEntries >= _logEntriesModel.count();
}

void LogDownloadController::_clearList()
{
    _logEntriesModel.clear();
    _firstListed = 0;
    _receivedEntries = 0;
}

void LogDownloadController::_receivedAllEntries()
{
    _timer.stop();
    _setListing(false);
}

void LogDownloadController::_findMissingEntries()
{
    const int num_logs = _logEntriesModel.count();
    if (num_logs == 0) {
        _receivedAllEntries();
        return;
    }
    int start = -1;
    int end = -1;
    for (int i = 0; i < num_logs; i++) {
        if (!_logEntriesModel[i]->received()) {
            if (start == -1) {
                start = i;
            }
            end = i;
        } else if (start != -1) {
            break;
        }
    }
    if (start == -1) {
        _receivedAllEntries();
        return;
    }
    if (_retries++ < kMaxListRetries) {
        _requestLogList(_firstListed + static_cast<uint32_t>(start + _apmOffset), _firstListed + static_cast<uint32_t>(end + _apmOffset));
        return;
    }
    for (int i = 0; i < num_logs; i++) {
        OrvLogEntry* entry = _logEntriesModel[i];
        if (!entry->received()) {
            entry->setStatus(tr("Error"));
        }
    }
    _receivedAllEntries();
    qCWarning(LogDownloadLog) << "Too many errors retreiving log list. Giving up.";
}

void LogDownloadController::_updateDataRate()
{
    if (_downloadData->elapsed.elapsed() < kGUIRateMsecs) {
        return;
    }
    const double rate = _downloadData->rate_bytes / (_downloadData->elapsed.elapsed() / 1000.0);
    _downloadData->rate_avg = _downloadData->rate_avg * 0.95 + rate * 0.05;
    _downloadData->rate_bytes = 0;
    const QString status = QStringLiteral("%1 (%2/s)").arg(OrvMapEngine::bigSizeToString(_downloadData->written),
                                                         OrvMapEngine::bigSizeToString(static_cast<quint64>(_downloadData->rate_avg)));
    if (_downloadData->entry) {
        _downloadData->entry->setStatus(status);
    }
    _downloadData->elapsed.start();
}

void LogDownloadController::_logData(uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data)
{
    if (!_downloadData || !_downloadData->entry) {
        return;
    }
    if (uint(id - _apmOffset) != _downloadData->ID) {
        qCWarning(LogDownloadLog) << "Received log data for wrong log";
        return;
    }
    if ((ofs % MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN) != 0) {
        qCWarning(LogDownloadLog) << "Ignored misaligned incoming packet @" << ofs;
        return;
    }

    bool result = false;
    if (ofs <= _downloadData->entry->size()) {
        const uint32_t chunk = ofs / LogDownloadData::kChunkSize;
        if (chunk != _downloadData->chunkIndex) {
            qCWarning(LogDownloadLog) << "Ignored packet for out of order chunk actual:expected" << chunk << _downloadData->chunkIndex;
            return;
        }
        const int bin = static_cast<int>((ofs - chunk * LogDownloadData::kChunkSize) / MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        if (bin >= _downloadData->binTable.size()) {
            qCWarning(LogDownloadLog) << "Out of range bin received";
        } else {
            _downloadData->binTable.setBit(bin);
        }
        if (_downloadData->file.pos() != ofs && !_downloadData->file.seek(ofs)) {
            qCWarning(LogDownloadLog) << "Error while seeking log file offset";
            return;
        }
        // Never more than the payload holds.
        const qint64 length = qMin<int>(count, MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        if (length > 0 && _downloadData->file.write(reinterpret_cast<const char*>(data), length) == length) {
            _downloadData->written += static_cast<uint32_t>(length);
            _downloadData->rate_bytes += static_cast<size_t>(length);
            _downloadData->dataRetries = 0;
            _updateDataRate();
            result = true;
            _retries = 0;
            _timer.start(kRetryTimeoutMsecs);
            if (_logComplete()) {
                _downloadData->entry->setStatus(tr("Downloaded"));
                _receivedAllData();
            } else if (_chunkComplete()) {
                _downloadData->advanceChunk();
                _requestLogData(static_cast<uint16_t>(_downloadData->ID), _downloadData->chunkIndex * LogDownloadData::kChunkSize,
                                _downloadData->chunkBins() * MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
            } else if (_gapFilled(bin)) {
                // The gap asked for again is filled: ask for the next gap at once. Only
                // the gap re-requested counts: bins that come in reverse order each
                // have their next bin set, and asking again for every one of them
                // would make the vehicle send the chunk over and over.
                _findMissingData();
            }
        } else {
            qCWarning(LogDownloadLog) << "Error while writing log file chunk";
        }
    } else {
        qCWarning(LogDownloadLog) << "Received log offset greater than expected";
    }
    if (!result && _downloadData) {
        _downloadData->entry->setStatus(tr("Error"));
    }
}

bool LogDownloadController::_chunkComplete() const
{
    return _downloadData->chunkEquals(true);
}

bool LogDownloadController::_gapFilled(int bin)
{
    LogDownloadData* d = _downloadData.get();
    if (d->gapEnd <= d->gapStart || bin < d->gapStart || bin >= d->gapEnd) {
        return false;
    }
    for (int i = d->gapStart; i < d->gapEnd; i++) {
        if (!d->binTable.testBit(i)) {
            return false;
        }
    }
    d->gapStart = d->gapEnd = 0;
    return true;
}

bool LogDownloadController::_logComplete() const
{
    return _downloadData->logComplete();
}

void LogDownloadController::_findMissingData()
{
    if (_logComplete()) {
        _receivedAllData();
        return;
    }
    if (_chunkComplete()) {
        _downloadData->advanceChunk();
    }

    _retries++;
    if (++_downloadData->dataRetries > kMaxDataRetries) {
        // The vehicle stopped sending this log: give it up and go on with the next.
        qCWarning(LogDownloadLog) << "No data for" << _downloadData->filename << "after" << kMaxDataRetries << "requests. Giving up.";
        _downloadData->entry->setStatus(tr("Error"));
        _discardDownload(true);
        _receivedAllData();
        return;
    }
    _updateDataRate();

    uint16_t start = 0;
    uint16_t end = 0;
    const int size = _downloadData->binTable.size();
    for (; start < size; start++) {
        if (!_downloadData->binTable.testBit(start)) {
            break;
        }
    }
    for (end = start; end < size; end++) {
        if (_downloadData->binTable.testBit(end)) {
            break;
        }
    }
    _downloadData->gapStart = start;
    _downloadData->gapEnd = end;
    const uint32_t pos = _downloadData->chunkIndex * LogDownloadData::kChunkSize + start * MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN;
    const uint32_t len = (end - start) * MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN;
    _requestLogData(static_cast<uint16_t>(_downloadData->ID), pos, len, _retries);
}

void LogDownloadController::_requestLogData(uint16_t id, uint32_t offset, uint32_t count, int retryCount)
{
    if (!_vehicle || !_protocol) {
        return;
    }
    LinkInterface* link = _vehicle->priorityLink();
    if (!link) {
        return;
    }
    id += static_cast<uint16_t>(_apmOffset);
    qCDebug(LogDownloadLog) << "Request log data (id:" << id << "offset:" << offset << "size:" << count << "retryCount" << retryCount << ")";
    mavlink_message_t msg;
    mavlink_msg_log_request_data_pack_chan(static_cast<uint8_t>(_protocol->getSystemId()), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &msg,
                                           static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_vehicle->defaultComponentId()),
                                           id, offset, count);
    _protocol->sendMessageOnLink(link, msg);
}

void LogDownloadController::refresh()
{
    if (_downloadingLogs) {
        // The list holds the entry being downloaded.
        qCWarning(LogDownloadLog) << "Refresh refused while logs are downloading";
        return;
    }
    _clearList();
    _requestLogList(0, kFirstListRequestEnd);
}

void LogDownloadController::_requestLogList(uint32_t start, uint32_t end)
{
    if (!_vehicle || !_protocol) {
        return;
    }
    LinkInterface* link = _vehicle->priorityLink();
    if (!link) {
        return;
    }
    _setListing(true);
    qCDebug(LogDownloadLog) << "Request log entry list (" << start << "through" << end << ")";
    mavlink_message_t msg;
    mavlink_msg_log_request_list_pack_chan(static_cast<uint8_t>(_protocol->getSystemId()), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &msg,
                                           static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_vehicle->defaultComponentId()),
                                           static_cast<uint16_t>(start), static_cast<uint16_t>(end));
    _protocol->sendMessageOnLink(link, msg);
    _timer.start(kRequestLogListTimeoutMsecs);
}

QString LogDownloadController::_saveFolder()
{
    return _defaultSaveFolder;
}

void LogDownloadController::download(QString path)
{
    const QString dir = path.isEmpty() ? _saveFolder() : path;
    downloadToDirectory(dir);
}

void LogDownloadController::downloadToDirectory(const QString& dir)
{
    _receivedAllEntries();
    _discardDownload(true);

    _downloadPath = dir;
    if (_downloadPath.isEmpty()) {
        return;
    }
    if (!_downloadPath.endsWith(QDir::separator())) {
        _downloadPath += QDir::separator();
    }
    for (int i = 0; i < _logEntriesModel.count(); i++) {
        OrvLogEntry* entry = _logEntriesModel[i];
        if (entry->selected()) {
            entry->setStatus(tr("Waiting"));
        }
    }
    _setDownloading(true);
    _receivedAllData();
}

void LogDownloadController::_receivedAllData()
{
    _timer.stop();
    // Logs listed with size 0 hold nothing to request: their empty file is the whole log.
    while (_prepareLogDownload()) {
        if (_downloadData->entry->size() == 0) {
            _downloadData->entry->setStatus(tr("Downloaded"));
            _discardDownload(false);
            continue;
        }
        _requestLogData(static_cast<uint16_t>(_downloadData->ID), 0, _downloadData->chunkBins() * MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        _timer.start(kRetryTimeoutMsecs);
        return;
    }
    _resetSelection();
    _setDownloading(false);
}

bool LogDownloadController::_prepareLogDownload()
{
    _discardDownload(false);

    OrvLogEntry* entry = nullptr;
    for (int i = 0; i < _logEntriesModel.count(); i++) {
        OrvLogEntry* candidate = _logEntriesModel[i];
        if (candidate->selected()) {
            entry = candidate;
            break;
        }
    }
    if (!entry) {
        return false;
    }
    entry->setSelected(false);
    emit selectionChanged();

    QString ftime;
    if (entry->time().isValid() && entry->time().date().year() > 2009) {
        ftime = entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss"));
    } else {
        ftime = tr("UnknownDate");
    }

    _downloadData = std::make_unique<LogDownloadData>(entry);
    _downloadData->filename = QStringLiteral("log_") + QString::number(entry->id()) + QStringLiteral("_") + ftime;
    if (_vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_PX4) {
        ParameterManager* parameters = _vehicle->parameterManager();
        const QString loggerParam = QStringLiteral("SYS_LOGGER");
        const int component = _vehicle->defaultComponentId();
        if (parameters && parameters->parameterExists(component, loggerParam)
            && parameters->getParameter(component, loggerParam)->rawValue().toInt() == 0) {
            _downloadData->filename += QStringLiteral(".px4log");
        } else {
            _downloadData->filename += QStringLiteral(".ulg");
        }
    } else {
        _downloadData->filename += QStringLiteral(".bin");
    }

    // Vehicle file names come from the vehicle's numbers and the date alone; the
    // folder is the operator's choice.
    QString fullPath = _downloadPath + _downloadData->filename;
    if (QFile::exists(fullPath)) {
        const QStringList parts = _downloadData->filename.split(QLatin1Char('.'));
        uint num_dups = 0;
        do {
            num_dups++;
            fullPath = _downloadPath + parts[0] + QStringLiteral("_") + QString::number(num_dups) + QStringLiteral(".") + parts[1];
        } while (QFile::exists(fullPath));
    }

    bool result = false;
    if (_downloadPath.endsWith(QDir::separator()) && !QDir(_downloadPath).exists() && !QDir().mkpath(_downloadPath)) {
        qCWarning(LogDownloadLog) << "Failed to create directory:" << _downloadPath;
    }
    _downloadData->file.setFileName(fullPath);
    if (!_downloadData->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(LogDownloadLog) << "Failed to create log file:" << _downloadData->file.fileName();
    } else if (!_downloadData->file.resize(entry->size())) {
        qCWarning(LogDownloadLog) << "Failed to allocate space for log file:" << _downloadData->filename;
    } else {
        _downloadData->chunkIndex = 0;
        _downloadData->binTable = QBitArray(static_cast<int>(_downloadData->chunkBins()), false);
        _downloadData->elapsed.start();
        result = true;
    }
    if (!result) {
        if (_downloadData->file.exists()) {
            _downloadData->file.remove();
        }
        entry->setStatus(tr("Error"));
        _downloadData.reset();
    }
    return result;
}

void LogDownloadController::_setDownloading(bool active)
{
    if (_downloadingLogs != active) {
        _downloadingLogs = active;
        if (_vehicle) {
            _vehicle->setConnectionLostEnabled(!active);
        }
        emit downloadingLogsChanged();
    }
}

void LogDownloadController::_setListing(bool active)
{
    if (_requestingLogEntries != active) {
        _requestingLogEntries = active;
        if (_vehicle) {
            _vehicle->setConnectionLostEnabled(!active);
        }
        emit requestingListChanged();
    }
}

void LogDownloadController::eraseAll()
{
    if (_downloadingLogs) {
        qCWarning(LogDownloadLog) << "Erase refused while logs are downloading";
        return;
    }
    if (!_vehicle || !_protocol) {
        return;
    }
    LinkInterface* link = _vehicle->priorityLink();
    if (!link) {
        return;
    }
    mavlink_message_t msg;
    mavlink_msg_log_erase_pack_chan(static_cast<uint8_t>(_protocol->getSystemId()), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &msg,
                                    static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_vehicle->defaultComponentId()));
    _protocol->sendMessageOnLink(link, msg);
    refresh();
}

void LogDownloadController::cancel()
{
    if (_vehicle) {
        _receivedAllEntries();
    }
    if (_downloadData) {
        if (_downloadData->entry) {
            _downloadData->entry->setStatus(tr("Canceled"));
        }
        _discardDownload(true);
    }
    _resetSelection(true);
    _setDownloading(false);
}

void LogDownloadController::_resetSelection(bool canceled)
{
    for (int i = 0; i < _logEntriesModel.count(); i++) {
        OrvLogEntry* entry = _logEntriesModel[i];
        if (entry->selected()) {
            if (canceled) {
                entry->setStatus(tr("Canceled"));
            }
            entry->setSelected(false);
        }
    }
    emit selectionChanged();
}

void LogDownloadController::_processDownload()
{
    if (_requestingLogEntries) {
        _findMissingEntries();
    } else if (_downloadingLogs) {
        _findMissingData();
    }
}
