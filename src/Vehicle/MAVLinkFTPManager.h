#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "MAVLinkLib.h"
#include "MavlinkFTP.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(MAVLinkFTPManagerLog)

class LinkInterface;
class Vehicle;

// The vehicle's file manager client: one operation at a time against one
// component, the last request resent while no reply comes. A download reads the
// file in chunks into memory and writes the local file once the server reports
// the end of the file. Results come only through the signals.
class MAVLinkFTPManager : public QObject
{
    Q_OBJECT

public:
    typedef MavlinkFTP::Request Request;

    enum OperationState {
        StateIdle       = 0,
        StateOpening    = 3,
        StateReading    = 5,
        StateClosing    = 10,
    };

    explicit MAVLinkFTPManager(Vehicle* vehicle);

    // Downloads vehicleFilePath of component compId into the file localFilePath.
    // False while busy, or when the vehicle has no link (reported by ftpCommandError).
    bool downloadFile(const QString& vehicleFilePath, const QString& localFilePath, uint8_t compId);

    void receiveMessage(const mavlink_message_t& message);

    // The vehicle's traffic moved from one link to another (the link an operation began on
    // fell quiet): what the operation still sends follows it.
    void priorityLinkMoved(LinkInterface* from, LinkInterface* to);

    OperationState currentOperation() const { return _currentOperation; }
    bool busy() const { return _currentOperation != StateIdle; }
    int  replyIntervalMsecs() const { return _replyIntervalMs; }

    static QString errorString(uint8_t errorCode);

    // The file is held in memory until it is whole: a larger one is refused at its open.
    static constexpr uint32_t kMaxFileLength = 16 * 1024 * 1024;
    // A read answered with no data is asked again this many times, each after a reply
    // interval, before the download fails.
    static constexpr int kMaxReadsWithoutData = 5;

signals:
    void listEntry(QString entry);
    void ftpCommandComplete();
    void ftpCommandProgress(float progress);
    void ftpCommandError(QString msg);

private slots:
    void _ackTimeout();

private:
    static constexpr int kReplyIntervalMsecs = 500;
    static constexpr int kLowBandwidthReplyIntervalMsecs = 2000;
    static constexpr int kMaxResends = 6;

    void _onIsLowBandwidthLinkChanged(bool lowBandwidth);
    void _setupAckTimeout();
    void _clearAckTimeout();
    void _emitErrorMessage(const QString& msg);
    void _sendRequest(Request* request);
    void _sendRequestNoAck(Request* request);
    void _sendTerminateCommand();
    void _downloadWorker(const QString& vehiclePath, const QString& localPath);
    void _openAckResponse(const Request* ack);
    void _downloadAckResponse(const Request* ack);
    void _requestRead(uint32_t offset, uint8_t size);
    void _requestNextRead();
    void _closeDownloadSession(bool success);
    static void _fillRequestWithString(Request* request, const QString& text) { MavlinkFTP::fillRequestDataWithString(request, text); }

    int                     _replyIntervalMs = kReplyIntervalMsecs;
    OperationState          _currentOperation = StateIdle;
    QTimer                  _resendTimer;
    // The read after one answered with no data waits for it.
    QTimer                  _readPaceTimer;
    int                     _readsWithoutData = 0;
    int                     _expiryCount = 0;
    Vehicle*                _vehicle;
    QPointer<LinkInterface> _operationLink;
    Request                 _resendRequest;
    uint8_t                 _openSession = 0;
    uint32_t                _downloadOffset = 0;
    bool                    _rereadingTail = false;
    QByteArray              _receivedBytes;
    QString                 _destinationPath;
    uint32_t                _readFileLength = 0;
    uint8_t                 _senderSystemId = 255;
    uint8_t                 _vehicleSystemId = 0;
    uint8_t                 _serverComponent = 0;
};
