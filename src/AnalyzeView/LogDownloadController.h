#pragma once

#include "MAVLinkLib.h"

#include <QAbstractListModel>
#include <QBitArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(LogDownloadLog)

class MAVLinkProtocol;
class MultiVehicleManager;
class Vehicle;

// One log of the vehicle's list.
class OrvLogEntry : public QObject
{
    Q_OBJECT

public:
    OrvLogEntry(uint logId, const QDateTime& dateTime = QDateTime(), uint logSize = 0, bool received = false);

    Q_PROPERTY(uint      id          READ id                             CONSTANT)
    Q_PROPERTY(QDateTime time        READ time                           NOTIFY timeChanged)
    Q_PROPERTY(uint      size        READ size                           NOTIFY sizeChanged)
    Q_PROPERTY(QString   sizeStr     READ sizeStr                        NOTIFY sizeChanged)
    Q_PROPERTY(bool      received    READ received                       NOTIFY receivedChanged)
    Q_PROPERTY(bool      selected    READ selected   WRITE setSelected   NOTIFY selectedChanged)
    Q_PROPERTY(QString   status      READ status                         NOTIFY statusChanged)

    uint      id() const        { return _logID; }
    uint      size() const      { return _logSize; }
    QString   sizeStr() const;
    QDateTime time() const      { return _logTimeUTC; }
    bool      received() const  { return _received; }
    bool      selected() const  { return _selected; }
    QString   status() const    { return _status; }

    // A value set again unchanged is not signalled (a vehicle repeats its entries);
    // the selection always is.
    void setId(uint id)                 { _logID = id; }
    void setSize(uint size);
    void setTime(const QDateTime& date);
    void setReceived(bool rec);
    void setSelected(bool sel)          { _selected = sel; emit selectedChanged(); }
    void setStatus(const QString& stat);

signals:
    void idChanged();
    void timeChanged();
    void sizeChanged();
    void receivedChanged();
    void selectedChanged();
    void statusChanged();

private:
    uint        _logID;
    uint        _logSize;
    QDateTime   _logTimeUTC;
    bool        _received;
    bool        _selected = false;
    QString     _status;
};

// The vehicle's log list as a model: one role, "logEntry".
class OrvLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum OrvLogModelRoles {
        ObjectRole = Qt::UserRole + 1
    };

    explicit OrvLogModel(QObject* parent = nullptr);
    ~OrvLogModel() override;

    Q_PROPERTY(int count READ count NOTIFY countChanged)

    Q_INVOKABLE OrvLogEntry* get(int index);

    int  count() const;
    void append(OrvLogEntry* entry);
    // The entries as one insertion: one row change and one count change for them all.
    void append(const QList<OrvLogEntry*>& entries);
    // Entries sorted by id, merged into a list sorted by id: one insertion per run of
    // them between two rows, or one reset of the list when they lie scattered over it.
    void insertSorted(const QList<OrvLogEntry*>& entries);
    // The first count rows go (deleted later, as by clear()).
    void removeFirst(int count);
    void clear();
    OrvLogEntry* operator[](int i);

    int      rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void countChanged();

protected:
    QHash<int, QByteArray> roleNames() const override;

private:
    void _deleteRetired();

    // Entries of a cleared list deleted per turn of the event loop.
    static constexpr int kDeleteBatch = 500;
    // Runs of a merge inserted one by one; more, and the list is reset instead.
    static constexpr int kMaxInsertRuns = 16;

    QList<OrvLogEntry*> _logEntries;
    QList<OrvLogEntry*> _retired;       ///< cleared, waiting for deletion
    QTimer              _retireTimer;
};

// The one log being downloaded.
struct LogDownloadData {
    explicit LogDownloadData(OrvLogEntry* entry);

    // Bins of the current chunk, chunks of the log, and the completion tests.
    uint32_t numChunks() const;
    bool     chunkEquals(bool val) const { return binTable == QBitArray(binTable.size(), val); }
    bool     logComplete() const         { return chunkEquals(true) && (chunkIndex + 1) == numChunks(); }
    void     advanceChunk();
    uint     chunkBins() const;

    static constexpr uint32_t kTableBins = 512;
    static constexpr uint32_t kChunkSize = kTableBins * MAVLINK_MSG_LOG_DATA_FIELD_DATA_LEN;

    QBitArray       binTable;
    uint32_t        chunkIndex = 0;
    QFile           file;
    QString         filename;
    uint            ID;
    QPointer<OrvLogEntry> entry;
    uint32_t        written = 0;
    size_t          rate_bytes = 0;
    double          rate_avg = 0;
    QElapsedTimer   elapsed;
    int             dataRetries = 0;        ///< re-requests without new data
    // The gap of the current chunk last asked for again (bins, end exclusive; empty:
    // none). Filled whole, the next gap is asked for at once.
    int             gapStart = 0;
    int             gapEnd = 0;
};

// Lists the active vehicle's logs and downloads the chosen ones into a folder.
class LogDownloadController : public QObject
{
    Q_OBJECT

public:
    LogDownloadController();
    LogDownloadController(MultiVehicleManager* manager, MAVLinkProtocol* protocol, QObject* parent = nullptr);
    ~LogDownloadController() override;

    Q_PROPERTY(OrvLogModel* model           READ model              NOTIFY modelChanged)
    Q_PROPERTY(bool         requestingList  READ requestingList     NOTIFY requestingListChanged)
    Q_PROPERTY(bool         downloadingLogs READ downloadingLogs    NOTIFY downloadingLogsChanged)

    OrvLogModel* model()                { return &_logEntriesModel; }
    bool         requestingList() const { return _requestingLogEntries; }
    bool         downloadingLogs() const{ return _downloadingLogs; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void download(QString path = QString());
    Q_INVOKABLE void eraseAll();
    Q_INVOKABLE void cancel();

    void downloadToDirectory(const QString& dir);

    // The logs save folder used by download() without a folder; by default the
    // application's logs folder.
    void setDefaultSaveFolder(const QString& folder) { _defaultSaveFolder = folder; }

    static constexpr int kRequestLogListTimeoutMsecs = 5000;
    static constexpr int kGUIRateMsecs = 17;
    static constexpr int kRetryTimeoutMsecs = 500;
    static constexpr int kMaxListRetries = 3;
    // Re-requests of the list after the first request, at most, whatever the vehicle answers.
    static constexpr int kMaxListRequests = 10;
    // Rows shown at most this long after their entry came while the list comes in.
    static constexpr int kListShowMsecs = 250;
    // Selected logs the vehicle lists as empty that are passed over in one turn.
    static constexpr int kEmptyLogsPerTurn = 50;
    static constexpr uint32_t kFirstListRequestEnd = 49;
    // Data re-requests in a row that bring nothing before the log is given up (10 s).
    static constexpr int kMaxDataRetries = 20;
    // Rows of the list at most. LOG_ENTRY may announce up to 65,535 logs; of a longer
    // list the table holds the newest (the highest ids) the vehicle described.
    static constexpr int kMaxListedLogs = 10000;

signals:
    void requestingListChanged();
    void downloadingLogsChanged();
    void modelChanged();
    void selectionChanged();

private slots:
    void _setActiveVehicle(Vehicle* vehicle);
    void _processDownload();
    void _mavlinkMessageReceived(const mavlink_message_t& message);

private:
    void _logEntry(uint32_t time_utc, uint32_t size, uint16_t id, uint16_t num_logs);
    void _logData(uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data);
    bool _entriesComplete() const;
    void _clearList();
    // A described log's row waits here until it is shown.
    void _stage(OrvLogEntry* entry);
    void _showStaged();
    bool _inWindow(uint position) const { return position >= _windowStart && position < _listedCount; }
    bool _chunkComplete() const;
    bool _gapFilled(int bin);
    bool _logComplete() const;
    void _findMissingEntries();
    void _receivedAllEntries();
    void _receivedAllData();
    void _resetSelection(bool canceled = false);
    void _findMissingData();
    void _requestLogList(uint32_t start, uint32_t end);
    void _requestLogData(uint16_t id, uint32_t offset, uint32_t count, int retryCount = 0);
    bool _prepareLogDownload(OrvLogEntry* entry);
    // The first selected entry from the scan position on, deselected; null when none is.
    OrvLogEntry* _takeNextSelected();
    void _failDownload(OrvLogEntry* entry, const char* reason);
    void _setDownloading(bool active);
    void _setListing(bool active);
    void _updateDataRate();
    void _discardDownload(bool removeFile);
    QString _saveFolder();

    QPointer<Vehicle>   _vehicle;
    QMetaObject::Connection _vehicleConnection;
    MAVLinkProtocol*    _protocol = nullptr;
    MultiVehicleManager* _manager = nullptr;
    std::unique_ptr<LogDownloadData> _downloadData;
    QTimer              _timer;
    QTimer              _showTimer;             ///< shows the staged rows
    QTimer              _nextLogTimer;          ///< goes on with the selection on the next turn
    OrvLogModel         _logEntriesModel;
    QString             _downloadPath;
    QString             _defaultSaveFolder;
    bool                _requestingLogEntries = false;
    bool                _downloadingLogs = false;
    int                 _retries = 0;
    int                 _apmOffset = 0;
    int                 _listRequests = 0;      ///< re-requests of the list since refresh()
    // The list as the vehicle's first entry announced it: positions 0 to _listedCount - 1,
    // of which those from _windowStart on are asked for until described.
    uint                _listedCount = 0;
    uint                _windowStart = 0;
    uint                _windowDescribed = 0;   ///< positions of the window described
    QBitArray           _described;             ///< one bit per position: its LOG_ENTRY came
    QMap<uint, OrvLogEntry*> _staged;           ///< described, not shown yet, by position
    int                 _evictions = 0;         ///< first rows of the table to go at the next showing
    int                 _scanFrom = 0;          ///< row the next selected log is looked for from
};
