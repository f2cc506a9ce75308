#include "MAVLinkProtocolLogging.h"

#include "MAVLinkProtocol.h"
#include "OrvTemporaryFile.h"
#include "Utility/FileUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

const char* MAVLinkProtocolLogging::kTempFileNameTemplate = "FlightDataXXXXXX";
const char* MAVLinkProtocolLogging::kTempFileExtension    = "mavlink";

bool MAVLinkProtocolLogging::_startWarningShown = false;

namespace {
constexpr int kTimestampBytes = 8;
constexpr qint64 kStorageRefreshMsecs = 1000;
const QString kStatusTitle = QStringLiteral("MAVLink Protocol");
}

MAVLinkProtocolLogging::MAVLinkProtocolLogging(MAVLinkProtocol* protocol)
    : QObject(protocol)
    , _protocol(protocol)
    , _storageInfo(QDir::tempPath())
    , _tempLogFile(_tempLogFileTemplate())
{
    // Room for one block and the record that fills it, allocated once.
    _block.reserve(kWriteBlockBytes + kTimestampBytes + MAVLINK_MAX_PACKET_LEN);
    _blockRecordEnds.reserve(kWriteBlockBytes / kMinRecordBytes + 1);
}

MAVLinkProtocolLogging::~MAVLinkProtocolLogging()
{
    // Closed, not saved: a non-empty file is picked up as a lost log next time. The
    // service is going: nothing more is told.
    _resumePending = false;
    closeLogFile();
}

void MAVLinkProtocolLogging::resetDiskWarnings()
{
    _startWarningShown = false;
}

qint64 MAVLinkProtocolLogging::_freeSpace()
{
    if (_freeSpaceProvider) {
        return _freeSpaceProvider();
    }
    // The volume's figures are re-read at most once a second: records come in at
    // message rate.
    if (!_storageRefreshTimer.isValid() || _storageRefreshTimer.elapsed() > kStorageRefreshMsecs) {
        _storageInfo.refresh();
        _storageRefreshTimer.start();
    }
    return _storageInfo.bytesAvailable();
}

bool MAVLinkProtocolLogging::_enoughDiskSpaceAvailable()
{
    const qint64 freeBytes = _freeSpace();
    if (_heldForSpace) {
        // Resumed once there is room to start a log, not at the first bytes freed: a
        // disk that hovers at the limit would stop and resume logging over and over.
        if (freeBytes < kStartLoggingThresholdBytes) {
            return false;
        }
        _heldForSpace = false;
        _resumePending = true;
        return true;
    }
    if (freeBytes >= kRunningLoggingThresholdBytes) {
        return true;
    }
    // What was gathered goes to the file while there is still some room.
    if (!_writeBlock()) {
        _writeFailed();
        return false;
    }
    _heldForSpace = true;
    _tellStopped(tr("Disk space running low (less than %1 MiB). Logging will be disabled.").arg(kRunningLoggingThresholdBytes / (1024 * 1024)));
    return false;
}

void MAVLinkProtocolLogging::_tellStopped(const QString& text)
{
    if (_stopTold) {
        return;
    }
    _stopTold = true;
    emit _protocol->protocolStatusMessage(kStatusTitle, text);
}

void MAVLinkProtocolLogging::_tellResumed()
{
    _stopTold = false;
    _resumePending = false;
    emit _protocol->protocolStatusMessage(kStatusTitle, tr("MAVLink Logging resumed. Writing to file %1.").arg(_tempLogFile.fileName()));
}

bool MAVLinkProtocolLogging::_tempFolder(QString& path)
{
    path = QDir::tempPath();
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool MAVLinkProtocolLogging::_openTempFile()
{
    // FlightDataXXXXXX.mavlink in the temporary folder, XXXXXX six random digits drawn
    // again while the name is taken. The file is created exclusively (an existing file
    // or link of that name is never written through) and readable by this user only:
    // the log holds the whole flight.
    // Without a usable temporary folder the file is not made elsewhere (an empty path
    // would put it in the working directory); the name says where it was wanted.
    QString tempPath;
    if (!_tempFolder(tempPath)) {
        const QString digits = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
        const QString name = OrvTemporaryFile::nameFromTemplate(_tempLogFileTemplate(), digits);
        const QString wanted = QFile::decodeName(qgetenv("TMPDIR"));
        _tempLogFile.setFileName(wanted.isEmpty() ? name : QDir(wanted).filePath(name));
        return false;
    }
    // Unbuffered: the records are gathered here, so that a failed write is known to the byte.
    return _tempLogFile.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

QString MAVLinkProtocolLogging::_tempLogFileTemplate()
{
    return QStringLiteral("%1.%2").arg(QLatin1String(kTempFileNameTemplate), QLatin1String(kTempFileExtension));
}

void MAVLinkProtocolLogging::startLogging()
{
    MAVLinkProtocolHost* host = _protocol->_hostOrDefault();
    if (host->disableAllPersistence()) {
        return;
    }

    // A log that runs, or is held open for lack of space, needs no start and no warning.
    if (_tempLogFile.isOpen()) {
        return;
    }

    if (_freeSpace() < kStartLoggingThresholdBytes) {
        // After a stop the operator has been told of, nothing more until logging resumes.
        if (!_stopTold && !_startWarningShown) {
            _startWarningShown = true;
            emit _protocol->protocolStatusMessage(kStatusTitle,
                tr("Free disk space is less than %1 MiB. Logging will not start.").arg(kStartLoggingThresholdBytes / (1024 * 1024)));
        }
        return;
    }

    if (_openTempFile()) {
        qDebug() << "Temp log" << _tempLogFile.fileName();
        _fileBytes = 0;
        _block.resize(0);
        _blockRecordEnds.clear();
        emit _protocol->checkTelemetrySavePath();
        _logWriteError = false;
        // Told once records reach the new file: a fault that stays is not told as
        // mended at every heartbeat.
        _resumePending = _stopTold;
    } else {
        emit _protocol->protocolStatusMessage(kStatusTitle,
            tr("Opening Flight Data file for writing failed. Unable to write to %1. Please choose a different file location.").arg(_tempLogFile.fileName()));
        closeLogFile();
        _logWriteError = true;
    }
}

bool MAVLinkProtocolLogging::closeLogFile()
{
    if (!_tempLogFile.isOpen()) {
        return false;
    }
    if (!_writeBlock()) {
        qWarning() << "Telemetry log: its last records could not be written to" << _tempLogFile.fileName();
    }
    _tempLogFile.close();
    _heldForSpace = false;
    // Judged by what the file holds on disk: the file object itself may report no
    // size at all once a write to it has failed.
    if (QFileInfo(_tempLogFile.fileName()).size() == 0) {
        _tempLogFile.remove();
        return false;
    }
    return true;
}

void MAVLinkProtocolLogging::stopLogging()
{
    _resumePending = false;
    _handOver();
    // The flight is over: what the operator was told about its log is done with.
    _stopTold = false;
}

void MAVLinkProtocolLogging::_handOver()
{
    // The last records failing to go in: the log is kept all the same, told once.
    if (_tempLogFile.isOpen() && !_writeBlock()) {
        _tellStopped(_writeFailedText());
    }
    if (_tempLogFile.isOpen() && closeLogFile()) {
        MAVLinkProtocolHost* host = _protocol->_hostOrDefault();
        if (!_vehicleWasArmed && !host->telemetrySaveNotArmed()) {
            _tempLogFile.remove();
        } else if (host->telemetrySave()) {
            if (host->disableAllPersistence()) {
                _tempLogFile.remove();
            } else {
                emit _protocol->saveTelemetryLog(_tempLogFile.fileName());
            }
        } else {
            _tempLogFile.remove();
        }
    }
    _vehicleWasArmed = false;
}

bool MAVLinkProtocolLogging::_writeRecord(const uint8_t* data, int length)
{
    uchar stamp[kTimestampBytes];
    const quint64 timestamp = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    qToBigEndian<quint64>(timestamp, stamp);
    _block.append(reinterpret_cast<const char*>(stamp), kTimestampBytes);
    _block.append(reinterpret_cast<const char*>(data), length);
    _blockRecordEnds.push_back(_block.size());
    if (_block.size() >= kWriteBlockBytes && !_writeBlock()) {
        _writeFailed();
        return false;
    }
    return true;
}

bool MAVLinkProtocolLogging::_writeBlock()
{
    if (_block.isEmpty()) {
        return true;
    }
    const qint64 written = _tempLogFile.write(_block);
    const bool whole = written == _block.size();
    if (whole) {
        _fileBytes += written;
        if (_resumePending) {
            _tellResumed();
        }
    } else {
        // Only whole records stay: a reader finds each frame from where the one
        // before it ends, so a cut record would garble everything after it.
        qint64 kept = 0;
        for (const int end : _blockRecordEnds) {
            if (end > written) {
                break;
            }
            kept = end;
        }
        if (written > kept && !_tempLogFile.resize(_fileBytes + kept)) {
            qWarning() << "Telemetry log: could not cut back a partly written record of" << _tempLogFile.fileName();
        }
        _fileBytes += kept;
    }
    _block.resize(0);
    _blockRecordEnds.clear();
    return whole;
}

QString MAVLinkProtocolLogging::_writeFailedText() const
{
    return tr("MAVLink Logging failed. Could not write to file %1, logging disabled.").arg(_tempLogFile.fileName());
}

void MAVLinkProtocolLogging::_writeFailed()
{
    _tellStopped(_writeFailedText());
    // The volume's figures are read afresh before a new log starts: a disk can fill
    // up faster than they are refreshed.
    _storageRefreshTimer.invalidate();
    // What the file holds is kept: it is saved, or deleted, as any finished log.
    _handOver();
    _logWriteError = true;
}

void MAVLinkProtocolLogging::logReceivedBytes(const mavlink_message_t& message)
{
    if (_logWriteError || !_tempLogFile.isOpen() || !_enoughDiskSpaceAvailable()) {
        return;
    }

    uint8_t frame[MAVLINK_MAX_PACKET_LEN];
    const int length = mavlink_msg_to_send_buffer(frame, &message);
    if (!_writeRecord(frame, length)) {
        return;
    }

    if (message.msgid != MAVLINK_MSG_ID_HEARTBEAT) {
        return;
    }
    // Once per heartbeat (about a second) the gathered records go to the file: a
    // program that is killed loses no more than that, and the file on disk shows
    // how far the flight got.
    if (!_writeBlock()) {
        _writeFailed();
        return;
    }
    if (!_vehicleWasArmed) {
        mavlink_heartbeat_t heartbeat;
        mavlink_msg_heartbeat_decode(&message, &heartbeat);
        if (heartbeat.base_mode & MAV_MODE_FLAG_SAFETY_ARMED) {
            _vehicleWasArmed = true;
        }
    }
}

void MAVLinkProtocolLogging::logSentBytes(const QByteArray& bytes)
{
    if (_logWriteError || !_tempLogFile.isOpen() || !_enoughDiskSpaceAvailable()) {
        return;
    }
    _writeRecord(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
}

MAVLinkProtocolLogging::LostLogKind MAVLinkProtocolLogging::lostLogKind(const QString& path)
{
    // Only this program's own logs: its name pattern, a regular file (not a link)
    // of this user, and contents that begin like a record. The temporary folder
    // is shared with every other user and program of the machine.
    static const QRegularExpression namePattern(
        QStringLiteral("^%1\\.%2$").arg(QString::fromLatin1(kTempFileNameTemplate).replace(QStringLiteral("XXXXXX"), QStringLiteral("\\d{6}")),
                                        QLatin1String(kTempFileExtension)));
    if (!namePattern.match(QFileInfo(path).fileName()).hasMatch()) {
        return LostLogKind::NotOurs;
    }
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        return LostLogKind::NotOurs;
    }
    if (info.st_size < kMinRecordBytes) {
        return LostLogKind::Empty;       // not even one record: nothing to keep
    }
    // A log is written from start to end: a file with holes was not written by us.
    if (info.st_size > kMaxLostLogBytes || qint64(info.st_blocks) * 512 < info.st_size / 2) {
        return LostLogKind::Unusable;
    }
    QFile file(path);
    char head[kTimestampBytes + 1];
    if (!file.open(QIODevice::ReadOnly) || file.read(head, sizeof(head)) != qint64(sizeof(head))) {
        return LostLogKind::Unusable;
    }
    const auto magic = static_cast<uint8_t>(head[kTimestampBytes]);
    return magic == MAVLINK_STX || magic == MAVLINK_STX_MAVLINK1 ? LostLogKind::Log : LostLogKind::Unusable;
}

void MAVLinkProtocolLogging::checkForLostLogFiles()
{
    QString tempPath;
    if (!_tempFolder(tempPath)) {
        return;
    }
    const QDir tempDir(tempPath);
    const QString filter = QStringLiteral("*.%1").arg(QLatin1String(kTempFileExtension));
    const QFileInfoList files = tempDir.entryInfoList({ filter }, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo& info : files) {
        if (_tempLogFile.isOpen() && info.absoluteFilePath() == QFileInfo(_tempLogFile.fileName()).absoluteFilePath()) {
            continue;   // the log of this run
        }
        switch (lostLogKind(info.absoluteFilePath())) {
        case LostLogKind::Log:
            emit _protocol->saveTelemetryLog(info.absoluteFilePath());
            break;
        case LostLogKind::Empty:
            QFile::remove(info.absoluteFilePath());
            break;
        case LostLogKind::Unusable:
            qWarning() << "Left alone, not a telemetry log that can be recovered:" << info.absoluteFilePath();
            break;
        case LostLogKind::NotOurs:
            break;
        }
    }
}

void MAVLinkProtocolLogging::deleteTempLogFiles()
{
    QString tempPath;
    if (!_tempFolder(tempPath)) {
        return;
    }
    const QDir tempDir(tempPath);
    const QString filter = QStringLiteral("*.%1").arg(QLatin1String(kTempFileExtension));
    const QFileInfoList files = tempDir.entryInfoList({ filter }, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo& info : files) {
        if (lostLogKind(info.absoluteFilePath()) != LostLogKind::NotOurs) {
            QFile::remove(info.absoluteFilePath());
        }
    }
}
