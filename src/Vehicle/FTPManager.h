#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>

#include "MAVLinkLib.h"
#include "MavlinkFTP.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(FTPManagerLog)

class Vehicle;

// Downloads one file at a time from a vehicle component over MAVLink FTP: burst
// reads written straight into the local file at their offsets, the holes lost
// burst replies leave re-read with plain reads, then all sessions of the server
// reset. The result comes only through downloadComplete.
class FTPManager : public QObject
{
    Q_OBJECT

public:
    explicit FTPManager(Vehicle* vehicle);

    // URI scheme of MAVLink FTP: mftp://[;comp=N]/path
    static constexpr const char* mavlinkFTPScheme = "mftp";

    // The largest file any download takes, whatever its caller allows.
    static constexpr qint64 kMaxFileSize = 16ll * 1024 * 1024;

    // Starts downloading fromURI into the folder toDir. False when a download
    // already runs or the URI cannot be parsed; nothing is signalled then. A file
    // the vehicle announces larger than maxFileSize is refused at once, before any
    // of it is read, and nothing is read past the size announced.
    bool download(const QString& fromURI, const QString& toDir, qint64 maxFileSize = kMaxFileSize);
    // Aborts the running download once the vehicle has reported a file size.
    void cancel();
    // The last download ended because the vehicle announced a file larger than allowed.
    bool lastDownloadTooLarge() const { return _downloadState.tooLarge; }

    void _mavlinkMessageReceived(const mavlink_message_t& message);

    // Exposed for the URI tests.
    bool _parseURI(const QString& uri, QString& path, uint8_t& compId);

signals:
    void downloadComplete(QString file, QString errorMsg);
    void commandComplete();
    void commandError(QString msg);
    void commandProgress(float value);

private slots:
    void _ackOrNakTimeout();

private:
    typedef void (FTPManager::*StartStateFn)();
    typedef void (FTPManager::*AckOrNakFn)(const MavlinkFTP::Request* ackOrNak);
    typedef void (FTPManager::*TimeoutFn)();

    struct StateFunctions_t {
        StartStateFn    startFn;
        AckOrNakFn      replyFn;
        TimeoutFn       expiryFn;
    };

    struct MissingData_t {
        uint32_t offset;
        uint32_t cBytesMissing;
    };

    struct DownloadState_t {
        uint8_t                 sessionId = 0;
        uint32_t                expectedOffset = 0;
        uint32_t                bytesWritten = 0;
        QList<MissingData_t>    holes;
        QString                 fullPathOnVehicle;
        QDir                    localDir;
        QString                 fileName;
        uint32_t                fileSize = 0;
        QFile                   file;
        int                     retryCount = 0;
        // Replies in a row that carried no data.
        int                     repliesWithoutData = 0;
        qint64                  maxFileSize = kMaxFileSize;
        bool                    tooLarge = false;

        void reset()
        {
            sessionId = 0;
            expectedOffset = 0;
            bytesWritten = 0;
            retryCount = 0;
            repliesWithoutData = 0;
            fileSize = 0;
            maxFileSize = kMaxFileSize;
            tooLarge = false;
            fullPathOnVehicle.clear();
            fileName.clear();
            holes.clear();
            file.close();
        }
    };

    static constexpr int kReplyTimeoutMsecs = 2000;
    static constexpr int kMaxRetries = 5;
    // A burst or read answered with no data is asked again, after this pause, this many
    // times before the download fails.
    static constexpr int kNoDataPauseMsecs = 500;
    static constexpr int kMaxRepliesWithoutData = 5;

    void _advanceStateMachine();
    void _openFileROBegin();
    void _openFileROAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _openFileROTimeout();
    void _burstReadFileBegin();
    void _burstReadFileAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _burstReadFileTimeout();
    void _burstReadFileWorker(bool firstRequest);
    void _fillMissingBlocksBegin();
    void _fillMissingBlocksAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _fillMissingBlocksTimeout();
    void _fillMissingBlocksWorker(bool firstRequest);
    void _resetSessionsBegin();
    void _resetSessionsAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _resetSessionsTimeout();
    void _downloadCompleteNoError() { _downloadComplete(QString()); }
    // Ends the open session at the server, then the download with errorMsg.
    void _abort(const QString& errorMsg);
    void _downloadComplete(const QString& errorMsg);

    void _sendRequestExpectAck(MavlinkFTP::Request* request);
    bool _checkReply(const MavlinkFTP::Request* reply, MavlinkFTP::OpCode_t requestOpcode, bool checkSession);
    bool _writeBlock(const MavlinkFTP::Request* reply);
    // Counts a reply without data; false once there were too many in a row (the download
    // has then failed).
    bool _takeReplyWithoutData();
    static QString _nakText(const MavlinkFTP::Request* nak);
    static void _fillRequestDataWithString(MavlinkFTP::Request* request, const QString& text)
    {
        MavlinkFTP::fillRequestDataWithString(request, text);
    }

    Vehicle*                    _vehicle;
    uint8_t                     _serverComponent = MAV_COMP_ID_AUTOPILOT1;
    QList<StateFunctions_t>     _steps;
    DownloadState_t             _downloadState;
    QTimer                      _replyTimer;
    // Starts the current state again once the pause after a reply without data is over.
    QTimer                      _noDataPauseTimer;
    int                         _stepIndex = -1;
    uint16_t                    _nextReplySeq = 0;
};
