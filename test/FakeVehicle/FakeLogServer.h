#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "MAVLinkLib.h"

class FakeVehicle;

// The log side of a FakeVehicle: a list of logs answered to LOG_REQUEST_LIST with
// LOG_ENTRY, their bytes served for LOG_REQUEST_DATA as LOG_DATA in 90-byte bins, and
// LOG_ERASE, which empties the list. It can lose list entries and data bins (once or
// always), answer data requests in reverse order, stay silent, and number its logs
// from 1 as ArduPilot does. It can also claim a longer list than it holds (up to the
// 65,535 LOG_ENTRY can announce), send its entries in bursts paced by a timer, and
// send entries nobody asked for. Every request is recorded.
class FakeLogServer : public QObject
{
    Q_OBJECT

public:
    struct Log {
        QByteArray  data;
        uint32_t    timeUtc = 0;
        uint32_t    listedSize = 0xffffffff;   // the size LOG_ENTRY announces; default data.size()
    };

    struct DataRequest {
        uint16_t id;
        uint32_t ofs;
        uint32_t count;
    };

    explicit FakeLogServer(FakeVehicle* vehicle);
    ~FakeLogServer() override;

    void setLogs(const QList<Log>& logs) { _logs = logs; }
    // A log held at a vehicle id past the logs held (in a list made longer with
    // setListedCount()); listed and served as the others.
    void setLogAt(int id, const Log& log) { _logsById.insert(id, log); }
    void setFirstLogId(int first) { _firstId = first; }          // 1 for ArduPilot
    // LOG_ENTRY of these positions is left out of the first answer to a list request.
    void dropEntriesOnce(const QSet<int>& positions) { _dropEntriesOnce = positions; }
    // Only these vehicle ids are ever described by a LOG_ENTRY, however long the list it
    // claims (empty: all of them). The others are counted in num_logs and never sent.
    void setDescribedIds(const QSet<int>& ids) { _describedIds = ids; }
    // Logs past the ones held (see setListedCount()) are listed with size 0.
    void setUnheldListedEmpty(bool empty) { _unheldEmpty = empty; }
    // LOG_DATA at this offset always carries only half of its bytes (-1: none).
    void setShortBinAt(qint64 ofs) { _shortBinAt = ofs; }
    void setListSilent(bool silent) { _listSilent = silent; }
    // LOG_DATA of these offsets is left out the first time it would be sent.
    void dropDataOnce(const QSet<uint32_t>& offsets) { _dropDataOnce = offsets; }
    // Every n-th LOG_DATA is lost (0: none).
    void setDropEvery(int n) { _dropEvery = n; }
    void setDataSilent(bool silent) { _dataSilent = silent; }
    void setReverseOrder(bool reverse) { _reverse = reverse; }
    // Bins per answer at most (0: all that were asked for), as a vehicle with a small
    // send budget.
    void setMaxBinsPerRequest(int bins) { _maxBins = bins; }
    // The list length LOG_ENTRY announces (-1: the logs held). Ids past the logs held are
    // listed too, with made-up sizes and times (see listedSize(), listedTime()).
    void setListedCount(int count) { _listedCount = count; }
    // Entries leave at most this many per millisecond tick, in order (0: all at once);
    // the same pace holds for answers and for sendEntries().
    void setEntriesPerTick(int entries) { _entriesPerTick = entries; }
    // LOG_ENTRY for these vehicle ids, in this order, on every transport, whether asked
    // for or not: out of order, repeated, past the list's end.
    void sendEntries(const QList<int>& ids);
    // Entries queued and not yet sent.
    int entriesPending() const { return _pending.count(); }
    int entriesSent() const { return _entriesSent; }
    // The size and time listed for a vehicle id the server holds no log for.
    static uint32_t listedSize(int id) { return 1000u + static_cast<uint32_t>(id); }
    static uint32_t listedTime(int id) { return 1700000000u + static_cast<uint32_t>(id) * 60u; }

    const QList<DataRequest>& dataRequests() const { return _dataRequests; }
    QList<QPair<uint16_t, uint16_t>> listRequests() const { return _listRequests; }
    int eraseCount() const { return _erased; }
    int dataSent() const { return _dataSent; }

private:
    void _listRequest(int transport, const mavlink_message_t& message);
    void _dataRequest(int transport, const mavlink_message_t& message);
    int  _numLogs() const { return _listedCount >= 0 ? _listedCount : _logs.count(); }
    const Log* _log(int id) const;
    void _queueEntry(int transport, int id);
    void _sendEntry(int transport, int id);
    void _sendPending();

    QPointer<FakeVehicle> _vehicle;
    QList<Log>          _logs;
    QMap<int, Log>      _logsById;
    int                 _firstId = 0;
    QSet<int>           _dropEntriesOnce;
    QSet<int>           _describedIds;
    bool                _unheldEmpty = false;
    qint64              _shortBinAt = -1;
    bool                _listSilent = false;
    QSet<uint32_t>      _dropDataOnce;
    int                 _dropEvery = 0;
    bool                _dataSilent = false;
    bool                _reverse = false;
    int                 _maxBins = 0;
    int                 _listedCount = -1;
    int                 _entriesPerTick = 0;
    int                 _entriesSent = 0;
    QList<QPair<int, int>> _pending;        // (transport or -1 for all, vehicle id)
    QTimer              _pacer;
    int                 _dataSent = 0;
    int                 _erased = 0;
    QList<DataRequest>  _dataRequests;
    QList<QPair<uint16_t, uint16_t>> _listRequests;
};

// The vehicle's shell over SERIAL_CONTROL (device 10): every line received is answered
// with the scripted output for it (or "nsh: <command>: command not found"), then the
// prompt "nsh> ", in messages of at most 70 bytes. Raw output, escape sequences
// included, can be sent at any time.
class FakeShell : public QObject
{
    Q_OBJECT

public:
    struct Received {
        uint8_t     device;
        uint8_t     flags;
        uint8_t     count;
        uint8_t     targetSystem;
        uint8_t     targetComponent;
        uint8_t     senderComponent;
        QByteArray  data;
    };

    explicit FakeShell(FakeVehicle* vehicle);
    ~FakeShell() override;

    void setOutput(const QByteArray& command, const QByteArray& output) { _outputs[command] = output; }
    // Output as the shell would send it, split into messages of chunk bytes.
    void sendOutput(const QByteArray& bytes, int chunk = 70, uint8_t device = SERIAL_CONTROL_DEV_SHELL);

    const QList<Received>& received() const { return _received; }
    QList<QByteArray> commands() const { return _commands; }

private:
    void _serialControl(int transport, const mavlink_message_t& message);

    QPointer<FakeVehicle>       _vehicle;
    QMap<QByteArray, QByteArray> _outputs;
    QByteArray                  _line;
    QList<Received>             _received;
    QList<QByteArray>           _commands;
};
