/*
 * Lists a vehicle's logs over MAVLink and downloads the selected ones to files. Log entries are
 * staged and shown in the model in batches; a download runs log by log, chunk by chunk, with a bit
 * table marking which packets of the current chunk have arrived. Listing and downloading share
 * _timer, whose timeout asks again for whatever is missing, so the two must not run together:
 * refresh() is refused during a download, and a download first ends the listing.
 * _receivedAllData() both closes one log and starts the next, until no selected log is left.
 */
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

#include <algorithm>
#include <cmath>
#include <iterator>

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
    // Here and in the other setters, the signal goes out only on a real change, so repeated values
    // cause no work in bound views.
    if (_logSize != size) {
        _logSize = size;
        emit sizeChanged();
    }
}

void OrvLogEntry::setTime(const QDateTime& date)
{
    // Validity is compared as well, so a change between a valid and an invalid time is announced
    // even where the two compare equal.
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
    // With an interval of 0 the timer fires on each turn of the event loop, so _deleteRetired()
    // works a batch at a time between other events.
    _retireTimer.setInterval(0);
    connect(&_retireTimer, &QTimer::timeout, this, &OrvLogModel::_deleteRetired);
}

// The entries belong to the model (QML only borrows them).
OrvLogModel::~OrvLogModel()
{
    qDeleteAll(_logEntries);
    qDeleteAll(_retired);
}

// Gives null outside the list, and so does operator[], which calls this.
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
    // Without this the QML engine could take ownership of an entry handed to a page and delete it
    // while the model still holds it.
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
    // One announcement covers the whole list, so views update once and not per entry. The row
    // numbers must be worked out before the list grows.
    beginInsertRows(QModelIndex(), rowCount(), rowCount() + entries.count() - 1);
    _logEntries.reserve(_logEntries.count() + entries.count());
    for (OrvLogEntry* entry : entries) {
        QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
        _logEntries.append(entry);
    }
    endInsertRows();
    emit countChanged();
}

// Takes over the entries and keeps the rows in ascending id order. Both the rows and the entries
// passed in must already be in that order, since each list is walked only once.
void OrvLogModel::insertSorted(const QList<OrvLogEntry*>& entries)
{
    if (entries.isEmpty()) {
        return;
    }
    // Each entry's place among the rows there are now; entries that go between the same
    // two rows make one run.
    struct Run {
        // Row the run goes in front of, counted before any insertion.
        int row;
        // Index in entries of the run's first entry.
        int first;
        int count;
    };
    QVector<Run> runs;
    int row = 0;
    for (int i = 0; i < entries.count(); i++) {
        QQmlEngine::setObjectOwnership(entries[i], QQmlEngine::CppOwnership);
        // row is not reset between entries: ids ascend, so the next place cannot lie before this
        // one.
        while (row < _logEntries.count() && _logEntries[row]->id() < entries[i]->id()) {
            row++;
        }
        if (!runs.isEmpty() && runs.last().row == row) {
            runs.last().count++;
        } else {
            runs.append({ row, i, 1 });
        }
    }
    // Each run shifts the list and notifies the views. Beyond kMaxInsertRuns a single merge and
    // one reset is used instead, at the price of the views rebuilding all their rows.
    if (runs.count() > kMaxInsertRuns) {
        beginResetModel();
        QList<OrvLogEntry*> merged;
        merged.reserve(_logEntries.count() + entries.count());
        std::merge(_logEntries.cbegin(), _logEntries.cend(), entries.cbegin(), entries.cend(), std::back_inserter(merged),
                   [](const OrvLogEntry* a, const OrvLogEntry* b) { return a->id() < b->id(); });
        _logEntries.swap(merged);
        endResetModel();
    } else {
        int inserted = 0;
        for (const Run& run : qAsConst(runs)) {
            // Earlier runs have pushed the later rows down. With rows 1, 4, 7 and entries 2, 3, 8
            // the runs go before rows 1 and 3; the second is put at 3 + 2 = 5, giving 1, 2, 3, 4,
            // 7, 8.
            const int at = run.row + inserted;
            beginInsertRows(QModelIndex(), at, at + run.count - 1);
            for (int k = 0; k < run.count; k++) {
                _logEntries.insert(at + k, entries[run.first + k]);
            }
            endInsertRows();
            inserted += run.count;
        }
    }
    emit countChanged();
}

void OrvLogModel::removeFirst(int count)
{
    count = qMin(count, _logEntries.count());
    if (count <= 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, count - 1);
    for (int i = 0; i < count; i++) {
        // Removed entries are only set aside: a view may still use them until the removal has been
        // announced and handled. _deleteRetired() frees them later.
        _retired.append(_logEntries.takeFirst());
    }
    endRemoveRows();
    emit countChanged();
    if (!_retireTimer.isActive()) {
        _retireTimer.start();
    }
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
    // Deletes at most kDeleteBatch entries per turn; the timer goes on firing until none are left.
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
    // The name under which a delegate reaches the entry object; its fields are then read as
    // properties of that object.
    return { { ObjectRole, "logEntry" } };
}

// ---------------------------------------------------------------------------
// LogDownloadData

LogDownloadData::LogDownloadData(OrvLogEntry* logEntry)
    : ID(logEntry->id())
    , entry(logEntry)
{
}

// Number of packets in the current chunk, rounded up and capped at the table's size. A log of 1000
// bytes has (1000 + 89) / 90 = 12 packets of up to 90 bytes, the last with 10, if the cap allows.
// An entry that is gone counts as size 0.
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
    // Held in 64 bits so that rounding up cannot overflow for a size near the 32-bit limit.
    const quint64 size = entry ? entry->size() : 0;
    return static_cast<uint32_t>((size + kChunkSize - 1) / kChunkSize);
}

void LogDownloadData::advanceChunk()
{
    // The index goes up first because chunkBins() works out the new table's size from it. The gap
    // is cleared since its bin numbers belong to the old chunk.
    chunkIndex++;
    binTable = QBitArray(static_cast<int>(chunkBins()), false);
    gapStart = gapEnd = 0;
}

// ---------------------------------------------------------------------------
// LogDownloadController

namespace {
// Null when there is no application object, in which case the controller is made without a manager
// or a protocol and sends nothing.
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
    // _timer is not made single-shot here: it goes on firing until stopped, so a request that
    // brings no answer is followed by another.
    connect(&_timer, &QTimer::timeout, this, &LogDownloadController::_processDownload);
    _showTimer.setSingleShot(true);
    connect(&_showTimer, &QTimer::timeout, this, &LogDownloadController::_showStaged);
    _nextLogTimer.setSingleShot(true);
    // Lets _receivedAllData() go on in the next turn of the event loop after a long run of empty
    // logs.
    _nextLogTimer.setInterval(0);
    connect(&_nextLogTimer, &QTimer::timeout, this, &LogDownloadController::_receivedAllData);
    if (_manager) {
        connect(_manager, &MultiVehicleManager::activeVehicleChanged, this, &LogDownloadController::_setActiveVehicle);
        // The signal reports only later changes, so the vehicle that is active already is taken
        // over by hand.
        _setActiveVehicle(_manager->activeVehicle());
    }
}

LogDownloadController::~LogDownloadController()
{
    // An unfinished download leaves no partial file behind.
    _timer.stop();
    _discardDownload(true);
    // Staged entries have not been handed to the model yet, so its destructor would not free them.
    qDeleteAll(_staged);
}

void LogDownloadController::_discardDownload(bool removeFile)
{
    if (!_downloadData) {
        return;
    }
    // The file is closed before it is removed, as some platforms refuse to delete an open file.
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
    // Must come while _vehicle is still the old one: ending its listing or download also switches
    // its connection-lost handling on again.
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
    // Entries that come when no list was asked for are dropped; they would change the table during
    // a download.
    if (!_requestingLogEntries || !_vehicle) {
        return;
    }
    // A count of 0 means that the vehicle has no logs, so there is nothing to wait for.
    if (num_logs == 0) {
        _receivedAllEntries();
        return;
    }
    const bool apm = _vehicle->firmwareType() == MAV_AUTOPILOT_ARDUPILOTMEGA;
    if (_listedCount == 0) {
        // The first entry's count is the list's length. Of a list longer than the table
        // can hold, the newest logs are asked for until each is described.
        _apmOffset = apm ? 1 : 0;
        _listedCount = num_logs;
        // With more logs than kMaxListedLogs, only the last kMaxListedLogs positions have to be
        // described before the list counts as complete.
        _windowStart = _listedCount > uint(kMaxListedLogs) ? _listedCount - kMaxListedLogs : 0;
        _windowDescribed = 0;
        _described = QBitArray(static_cast<int>(_listedCount), false);
        if (_windowStart > 0) {
            qCWarning(LogDownloadLog) << "The vehicle lists" << num_logs << "logs: only the newest" << kMaxListedLogs << "are shown";
        }
    }
    // ArduPilot's ids start at 1, so id 1 becomes position 0. An id of 0 wraps to 65535, which is
    // never below the 16-bit count and so is refused next.
    const uint position = static_cast<uint16_t>(id - _apmOffset);
    if (position >= _listedCount) {
        qCWarning(LogDownloadLog) << "Received log entry for out-of-bound index:" << position;
        return;
    }
    // The vehicle answers: what is still missing is asked for soon, but only news puts
    // that off again, so that a vehicle repeating itself cannot keep the list open.
    if (_timer.interval() != kRetryTimeoutMsecs) {
        _timer.start(kRetryTimeoutMsecs);
    }
    // An ArduPilot slot listed with size 0 holds no log.
    if (apm && size == 0) {
        return;
    }
    // A log is listed once, as the vehicle first described it; repeats are no news.
    if (_described.testBit(static_cast<int>(position))) {
        return;
    }
    _described.setBit(static_cast<int>(position));
    if (_inWindow(position)) {
        _windowDescribed++;
    }
    // News resets the count of fruitless retries, but not _listRequests, which limits the requests
    // of a whole refresh.
    _retries = 0;
    auto* entry = new OrvLogEntry(position, QDateTime::fromSecsSinceEpoch(time_utc), size, true);
    entry->setStatus(tr("Available"));
    _stage(entry);
    if (_entriesComplete()) {
        _receivedAllEntries();
    } else {
        _timer.start(kRetryTimeoutMsecs);
    }
}

bool LogDownloadController::_entriesComplete() const
{
    // Only logs inside the window count; older ones may have been described too but are not waited
    // for.
    return _listedCount > 0 && _windowDescribed >= _listedCount - _windowStart;
}

// Takes over the entry and holds it until _showStaged(). Rows already shown are not removed at
// once but counted in _evictions. With a bound of 3, rows 4, 5, 6 shown and 7 arriving, row 4 is
// counted out and 7 staged: 3 - 1 + 1 is again 3.
void LogDownloadController::_stage(OrvLogEntry* entry)
{
    // The table keeps the newest logs: at its bound the oldest row, shown or not, goes.
    if (_logEntriesModel.count() - _evictions + _staged.count() >= kMaxListedLogs) {
        // The rows ascend by id and the first _evictions of them are already given up, so this is
        // the oldest one that still counts.
        OrvLogEntry* oldestShown = _evictions < _logEntriesModel.count() ? _logEntriesModel[_evictions] : nullptr;
        OrvLogEntry* oldestStaged = _staged.isEmpty() ? nullptr : _staged.first();
        const bool stagedIsOlder = oldestStaged && (!oldestShown || oldestStaged->id() < oldestShown->id());
        OrvLogEntry* oldest = stagedIsOlder ? oldestStaged : oldestShown;
        // The new log is older than everything kept, so it is the one to go.
        if (oldest && entry->id() < oldest->id()) {
            delete entry;
            return;
        }
        if (stagedIsOlder) {
            delete _staged.take(oldestStaged->id());
        } else {
            _evictions++;
        }
    }
    _staged.insert(entry->id(), entry);
    // The timer is not restarted by later entries, so a steady stream is still shown at intervals.
    if (!_showTimer.isActive()) {
        _showTimer.start(kListShowMsecs);
    }
}

void LogDownloadController::_showStaged()
{
    _showTimer.stop();
    // Old rows go before new ones come, so the model does not exceed the bound in between. The
    // count must be cleared with them, or the next call would remove good rows.
    if (_evictions > 0) {
        _logEntriesModel.removeFirst(_evictions);
        _evictions = 0;
    }
    if (!_staged.isEmpty()) {
        const QList<OrvLogEntry*> entries = _staged.values();
        // The model owns the entries from here on; left in _staged, they would be deleted twice.
        _staged.clear();
        _logEntriesModel.insertSorted(entries);
    }
}

void LogDownloadController::_clearList()
{
    _showTimer.stop();
    qDeleteAll(_staged);
    _staged.clear();
    _evictions = 0;
    _logEntriesModel.clear();
    _listedCount = 0;
    _windowStart = 0;
    _windowDescribed = 0;
    _described = QBitArray();
    _listRequests = 0;
    _retries = 0;
}

// Ends the listing, complete or not, and shows what has been staged. It is harmless when no list
// is being fetched, and other methods call it to make sure of that.
void LogDownloadController::_receivedAllEntries()
{
    _timer.stop();
    _showStaged();
    _setListing(false);
}

void LogDownloadController::_findMissingEntries()
{
    _showStaged();
    // The vehicle has not answered at all, so there is no count to compare with; the listing ends
    // with an empty table.
    if (_listedCount == 0) {
        _receivedAllEntries();
        return;
    }
    // The logs of the window not described yet are asked for again as one range.
    int first = -1;
    int last = -1;
    // One range spans from the first to the last gap. With 5 logs and 1 and 3 missing, 1 to 3 is
    // asked for, sent as 2 to 4 to ArduPilot; the repeated log 2 is dropped by _logEntry().
    for (int i = static_cast<int>(_windowStart); i < static_cast<int>(_listedCount); i++) {
        if (!_described.testBit(i)) {
            if (first == -1) {
                first = i;
            }
            last = i;
        }
    }
    if (first == -1) {
        _receivedAllEntries();
        return;
    }
    // Bounded per refresh: a vehicle that keeps answering with a log or two more each
    // time is not asked for ever.
    if (_retries < kMaxListRetries && _listRequests < kMaxListRequests) {
        _retries++;
        _listRequests++;
        _requestLogList(static_cast<uint32_t>(first + _apmOffset), static_cast<uint32_t>(last + _apmOffset));
        return;
    }
    const uint missing = _listedCount - _windowStart - _windowDescribed;
    _receivedAllEntries();
    qCWarning(LogDownloadLog) << "Too many errors retreiving log list. Giving up." << missing
                              << "of the logs the vehicle counted were never described and are not listed";
}

// Refreshes the status text at most once per kGUIRateMsecs. _findMissingData() calls it as well,
// so the rate shown sinks while no data comes.
void LogDownloadController::_updateDataRate()
{
    if (_downloadData->elapsed.elapsed() < kGUIRateMsecs) {
        return;
    }
    const double rate = _downloadData->rate_bytes / (_downloadData->elapsed.elapsed() / 1000.0);
    // A smoothed rate: each new reading counts for a twentieth. At a steady 20000 bytes a second
    // it starts from 0 with 1000, then 1950, and closes in slowly.
    _downloadData->rate_avg = _downloadData->rate_avg * 0.95 + rate * 0.05;
    _downloadData->rate_bytes = 0;
    const QString status = QStringLiteral("%1 (%2/s)").arg(OrvMapEngine::bigSizeToString(_downloadData->written),
                                                         OrvMapEngine::bigSizeToString(static_cast<quint64>(_downloadData->rate_avg)));
    if (_downloadData->entry) {
        _downloadData->entry->setStatus(status);
    }
    _downloadData->elapsed.start();
}

// Checks a packet against the log and chunk being fetched, writes it at its own offset and decides
// what to ask for next. Packets may come in any order within the chunk; a refused one leaves its
// bin clear, so it is asked for again.
void LogDownloadController::_logData(uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data)
{
    if (!_downloadData || !_downloadData->entry) {
        return;
    }
    // The entry's number counts from 0 for every vehicle, so the offset learned while listing is
    // taken off first.
    if (uint(id - _apmOffset) != _downloadData->ID) {
        qCWarning(LogDownloadLog) << "Received log data for wrong log";
        return;
    }
    if ((ofs % MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN) != 0) {
        qCWarning(LogDownloadLog) << "Ignored misaligned incoming packet @" << ofs;
        return;
    }

    const uint32_t size = _downloadData->entry->size();
    if (ofs > size) {
        qCWarning(LogDownloadLog) << "Received log offset greater than expected";
        _downloadData->entry->setStatus(tr("Error"));
        return;
    }
    if (ofs == size) {
        qCWarning(LogDownloadLog) << "Ignored log data past the log's end @" << ofs;
        return;
    }
    const uint32_t chunk = ofs / LogDownloadData::kChunkSize;
    // Late packets of an earlier chunk end here. The bit table covers one chunk only, so they
    // would mark the wrong bins.
    if (chunk != _downloadData->chunkIndex) {
        qCWarning(LogDownloadLog) << "Ignored packet for out of order chunk actual:expected" << chunk << _downloadData->chunkIndex;
        return;
    }
    // In the first chunk, offset 270 is bin 3, as a packet holds 90 bytes.
    const int bin = static_cast<int>((ofs - chunk * LogDownloadData::kChunkSize) / MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
    if (bin >= _downloadData->binTable.size()) {
        qCWarning(LogDownloadLog) << "Out of range bin received";
        return;
    }
    // A bin counts once all its bytes came (the last bin of a log holds the rest of it):
    // a short one is asked for again, and a log is whole only when every byte came.
    const uint32_t length = qMin<uint32_t>(MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN, size - ofs);
    if (count < length) {
        qCWarning(LogDownloadLog) << "Ignored short log data @" << ofs << ":" << count << "of" << length << "bytes";
        return;
    }
    if (_downloadData->file.pos() != ofs && !_downloadData->file.seek(ofs)) {
        qCWarning(LogDownloadLog) << "Error while seeking log file offset";
        return;
    }
    if (_downloadData->file.write(reinterpret_cast<const char*>(data), length) != qint64(length)) {
        qCWarning(LogDownloadLog) << "Error while writing log file chunk";
        _downloadData->entry->setStatus(tr("Error"));
        return;
    }
    // Set only after the write succeeded, so a packet that did not reach the file still counts as
    // missing.
    _downloadData->binTable.setBit(bin);
    _downloadData->written += length;
    _downloadData->rate_bytes += length;
    _downloadData->dataRetries = 0;
    _updateDataRate();
    _retries = 0;
    // Every accepted packet puts the timeout off, so _findMissingData() runs only after a pause in
    // the data.
    _timer.start(kRetryTimeoutMsecs);
    // Tested before the chunk, because the last chunk of a log is complete at the same moment and
    // must not be followed by another. _receivedAllData() replaces _downloadData, so nothing may
    // use it afterwards.
    if (_logComplete()) {
        _downloadData->entry->setStatus(tr("Downloaded"));
        _receivedAllData();
    } else if (_chunkComplete()) {
        // Comes before the request, whose offset and length both depend on the new chunk.
        _downloadData->advanceChunk();
        _requestLogData(static_cast<uint16_t>(_downloadData->ID), _downloadData->chunkIndex * LogDownloadData::kChunkSize,
                        _downloadData->chunkBins() * MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
    } else if (_gapFilled(bin)) {
        // The gap asked for again is filled: ask for the next gap at once. Only the gap
        // re-requested counts: bins that come in reverse order each have their next bin
        // set, and asking again for every one of them would make the vehicle send the
        // chunk over and over.
        _findMissingData();
    }
}

bool LogDownloadController::_chunkComplete() const
{
    return _downloadData->chunkEquals(true);
}

bool LogDownloadController::_gapFilled(int bin)
{
    LogDownloadData* d = _downloadData.get();
    // Equal ends mean that no gap has been asked for; a bin outside the gap cannot have completed
    // it.
    if (d->gapEnd <= d->gapStart || bin < d->gapStart || bin >= d->gapEnd) {
        return false;
    }
    for (int i = d->gapStart; i < d->gapEnd; i++) {
        if (!d->binTable.testBit(i)) {
            return false;
        }
    }
    // Cleared so that one filled gap leads to one new request.
    d->gapStart = d->gapEnd = 0;
    return true;
}

bool LogDownloadController::_logComplete() const
{
    return _downloadData->logComplete();
}

// Asks again for the first run of missing packets in the current chunk. It runs on a timeout and,
// from _logData(), when the gap asked for before has been filled.
void LogDownloadController::_findMissingData()
{
    if (_logComplete()) {
        _downloadData->entry->setStatus(tr("Downloaded"));
        _receivedAllData();
        return;
    }
    if (_chunkComplete()) {
        _downloadData->advanceChunk();
    }

    _retries++;
    // Counts requests in a row without an accepted packet, since _logData() sets the count back to
    // 0.
    if (++_downloadData->dataRetries > kMaxDataRetries) {
        // The vehicle stopped sending this log: give it up and go on with the next.
        qCWarning(LogDownloadLog) << "No data for" << _downloadData->filename << "after" << kMaxDataRetries << "requests. Giving up.";
        _downloadData->entry->setStatus(tr("Error"));
        // The partial file must go here: _receivedAllData() discards the download too, but keeps
        // its file.
        _discardDownload(true);
        _receivedAllData();
        return;
    }
    _updateDataRate();

    uint16_t start = 0;
    uint16_t end = 0;
    const int size = _downloadData->binTable.size();
    // With bins 0, 1 and 4 present, start stops at 2 and end at 4; in the first chunk that asks
    // for 180 bytes from offset 180.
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

// Takes the id counted from 0 and adds the vehicle's offset itself. Without a link nothing is
// sent, and the running timer tries again later. retryCount is only logged.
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

// Unlike _requestLogData(), this expects ids in the vehicle's own numbering, with the offset
// already added.
void LogDownloadController::_requestLogList(uint32_t start, uint32_t end)
{
    if (!_vehicle || !_protocol) {
        return;
    }
    LinkInterface* link = _vehicle->priorityLink();
    if (!link) {
        return;
    }
    // Set before sending, because _logEntry() drops entries while no listing is marked as running.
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
    // The table must stand still during the download, so a listing in progress ends first. This
    // also keeps _setListing(false) from switching connection-lost handling on again after
    // _setDownloading(true) has switched it off.
    _receivedAllEntries();
    _nextLogTimer.stop();
    _discardDownload(true);

    _downloadPath = dir;
    if (_downloadPath.isEmpty()) {
        return;
    }
    // File names are appended to this path as plain text, so the separator has to be there.
    if (!_downloadPath.endsWith(QDir::separator())) {
        _downloadPath += QDir::separator();
    }
    for (int i = 0; i < _logEntriesModel.count(); i++) {
        OrvLogEntry* entry = _logEntriesModel[i];
        if (entry->selected()) {
            entry->setStatus(tr("Waiting"));
        }
    }
    _scanFrom = 0;
    _setDownloading(true);
    _receivedAllData();
}

// Closes the current download, keeping its file, and starts the next selected log. When none is
// left, or no file can be made, the whole run ends. downloadToDirectory() calls it to start the
// first log.
void LogDownloadController::_receivedAllData()
{
    _timer.stop();
    _nextLogTimer.stop();
    _discardDownload(false);
    int passed = 0;
    while (OrvLogEntry* entry = _takeNextSelected()) {
        if (entry->size() == 0) {
            // Nothing can come of a log listed as empty: it is no download, and no file is
            // made for it. A long run of them is gone through a part per turn.
            _failDownload(entry, "the vehicle lists it as empty");
            if (++passed >= kEmptyLogsPerTurn) {
                emit selectionChanged();
                _nextLogTimer.start();
                return;
            }
            continue;
        }
        emit selectionChanged();
        if (!_prepareLogDownload(entry)) {
            // No file for it: the download ends here.
            break;
        }
        // Asks for the whole first chunk; _logData() requests the later ones as each is completed.
        _requestLogData(static_cast<uint16_t>(_downloadData->ID), 0, _downloadData->chunkBins() * MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN);
        _timer.start(kRetryTimeoutMsecs);
        return;
    }
    _resetSelection();
    _setDownloading(false);
}

OrvLogEntry* LogDownloadController::_takeNextSelected()
{
    // The table does not change while logs download: the scan goes on where it stopped.
    for (; _scanFrom < _logEntriesModel.count(); _scanFrom++) {
        OrvLogEntry* entry = _logEntriesModel[_scanFrom];
        if (entry->selected()) {
            // The mark is taken off as the log is picked, so the entries still marked are the ones
            // waiting.
            entry->setSelected(false);
            // Moved on before returning, since the loop's own step is skipped; otherwise the next
            // call would look at this row again.
            _scanFrom++;
            return entry;
        }
    }
    return nullptr;
}

void LogDownloadController::_failDownload(OrvLogEntry* entry, const char* reason)
{
    qCWarning(LogDownloadLog) << "Log" << entry->id() << "not downloaded:" << reason;
    entry->setStatus(tr("Error"));
}

bool LogDownloadController::_prepareLogDownload(OrvLogEntry* entry)
{
    QString ftime;
    // A vehicle without a clock setting reports times near 1970, so years up to 2009 are treated
    // as unknown and not put into the name.
    if (entry->time().isValid() && entry->time().date().year() > 2009) {
        ftime = entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss"));
    } else {
        ftime = tr("UnknownDate");
    }

    _downloadData = std::make_unique<LogDownloadData>(entry);
    // Log 7 of 5 March 2021, 14:02:09, becomes log_7_2021-3-5-14-02-09, with the ending chosen
    // below.
    _downloadData->filename = QStringLiteral("log_") + QString::number(entry->id()) + QStringLiteral("_") + ftime;
    if (_vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_PX4) {
        ParameterManager* parameters = _vehicle->parameterManager();
        const QString loggerParam = QStringLiteral("SYS_LOGGER");
        const int component = _vehicle->defaultComponentId();
        // On PX4 the parameter's value decides the format: 0 gives .px4log, while another value or
        // no such parameter gives .ulg.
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
            // An existing file is kept: the new one gets _1, _2 and so on before the ending, up to
            // the first free name.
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
        // Set before the table is made, as chunkBins() depends on it.
        _downloadData->chunkIndex = 0;
        _downloadData->binTable = QBitArray(static_cast<int>(_downloadData->chunkBins()), false);
        _downloadData->elapsed.start();
        result = true;
    }
    if (!result) {
        // Leaves nothing behind on failure: neither a file nor a _downloadData that later packets
        // could reach.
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
            // Connection-lost handling is off while logs are transferred and comes back on when
            // the state ends, so every way out of a download has to pass through here.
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
    // Asks for the list again, so that the table shows what the vehicle still holds after the
    // erase.
    refresh();
}

void LogDownloadController::cancel()
{
    _nextLogTimer.stop();
    if (_vehicle) {
        _receivedAllEntries();
    }
    if (_downloadData) {
        if (_downloadData->entry) {
            // Done before the discard, since the entry is reached through _downloadData.
            _downloadData->entry->setStatus(tr("Canceled"));
        }
        _discardDownload(true);
    }
    // Logs still waiting are marked as canceled too, not only the one in progress.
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

// The shared timeout: a listing asks again for missing entries, a download for missing data. After
// both have ended it does nothing.
void LogDownloadController::_processDownload()
{
    if (_requestingLogEntries) {
        _findMissingEntries();
    } else if (_downloadingLogs) {
        _findMissingData();
    }
}
