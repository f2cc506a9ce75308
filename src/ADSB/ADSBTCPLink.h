#pragma once

#include <QByteArray>
#include <QThread>

#include "ADSBVehicle.h"

class QTcpSocket;
class QTimer;

/// Reads aircraft reports from an SBS-1 (BaseStation) server over TCP on a thread of
/// its own. Every report and every failure crosses to the owner's thread as a copy
/// through the two signals. A lost or refused connection is reported once, then
/// tried again every reconnectIntervalMs until the server answers.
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

    /// One SBS-1 line to a report; false when the line carries none.
    static bool parseLine(const QString& line, ADSBVehicle::VehicleInfo_t& vehicleInfo);

signals:
    void adsbVehicleUpdate(ADSBVehicle::VehicleInfo_t vehicleInfo);
    void error(QString errorMsg);

protected:
    void run() override;

private slots:
    void _readBytes();

private:
    void _hardwareConnect();
    void _connectionLost(const QString& errorText);
    void _parseLine(const QString& line);

    QString     _hostAddress;
    int         _port;
    QTcpSocket* _socket = nullptr;      // reader thread's
    QTimer*     _reconnectTimer = nullptr;
    QByteArray  _pending;               // text after the last line feed
    bool        _discardingLine = false;
    bool        _failureReported = false;
};
