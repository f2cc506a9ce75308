#pragma once

#include <QByteArray>
#include <QHash>
#include <QThread>
#include <QVector>

#include <atomic>

#include "ADSBVehicle.h"

class QTcpSocket;
class QTimer;

/// Reads aircraft reports from an SBS-1 (BaseStation) server over TCP on a thread of
/// its own. Reports cross to the owner's thread in batches, at most one batch on its
/// way at a time: while the owner has not taken the last one (batchTaken), new reports
/// of an aircraft already in the next batch are merged into it, and reports of further
/// aircraft beyond maxBatchReports are dropped. So a server however fast costs the
/// owner's thread a bounded amount of work and memory. Failures cross as a copy
/// through error(). A lost or refused connection is reported once, then tried again
/// every reconnectIntervalMs until the server answers.
class ADSBTCPLink : public QThread
{
    Q_OBJECT

public:
    ADSBTCPLink(const QString& hostAddress, int port, QObject* parent);
    ~ADSBTCPLink() override;

    static constexpr int connectTimeoutMs = 1000;
    static constexpr int reconnectIntervalMs = 3000;
    /// Received text without a line feed that is kept at most; a longer run is not
    /// SBS-1 and is thrown away up to the next line feed.
    static constexpr int maxPendingLineBytes = 4096;
    /// Reports one batch holds at most, and the time between two batches.
    static constexpr int maxBatchReports = 4096;
    static constexpr int batchIntervalMs = 100;

    /// One SBS-1 line to a report; false when the line carries none.
    static bool parseLine(const QString& line, ADSBVehicle::VehicleInfo_t& vehicleInfo);

    /// The owner has applied the last batch: the next may follow (any thread).
    void batchTaken() { _batchInFlight.store(false); }

    /// Reports dropped because the owner did not keep up, since the start.
    int droppedReports() const { return _droppedReports.load(); }

signals:
    void adsbVehicleUpdates(QVector<ADSBVehicle::VehicleInfo_t> vehicleInfos);
    void error(QString errorMsg);

protected:
    void run() override;

private slots:
    void _readBytes();

private:
    void _hardwareConnect();
    void _connectionLost(const QString& errorText);
    void _parseLine(const QString& line);
    void _queueReport(const ADSBVehicle::VehicleInfo_t& vehicleInfo);
    void _sendBatch();

    QString     _hostAddress;
    int         _port;
    QTcpSocket* _socket = nullptr;      // reader thread's
    QTimer*     _reconnectTimer = nullptr;
    QByteArray  _pending;               // text after the last line feed
    bool        _discardingLine = false;
    bool        _failureReported = false;

    // Reader thread's: the next batch, and where each aircraft's last report is in it.
    QTimer*                            _batchTimer = nullptr;
    QVector<ADSBVehicle::VehicleInfo_t> _batch;
    QHash<uint32_t, int>               _batchIndex;
    std::atomic<bool>                  _batchInFlight{ false };
    std::atomic<int>                   _droppedReports{ 0 };
};

Q_DECLARE_METATYPE(QVector<ADSBVehicle::VehicleInfo_t>)
