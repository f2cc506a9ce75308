#include "MAVLinkProtocolLogging.h"

#include "MAVLinkProtocol.h"
#include "Utility/FileUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const char* MAVLinkProtocolLogging::kTempFileNameTemplate = "FlightDataXXXXXX";
const char* MAVLinkProtocolLogging::kTempFileExtension    = "mavlink";

bool MAVLinkProtocolLogging::_startWarningShown   = false;
bool MAVLinkProtocolLogging::_runningWarningShown = false;

namespace {
constexpr int kTimestampBytes = 8;
constexpr qint64 kStorageRefreshMsecs = 1000;
const QString kStatusTitle = QStringLiteral("MAVLink Protocol");
}

MAVLinkProtocolLogging::MAVLinkProtocolLogging(MAVLinkProtocol* protocol)
    : QObject(protocol)
    , _protocol(protocol)
    , _storageInfo(QDir::tempPath())
{
}

MAVLinkProtocolLogging::~MAVLinkProtocolLogging()
{
    // Closed, not saved: a non-empty file is picked up as a lost log next time.
    closeLogFile();
}

void MAVLinkProtocolLogging::resetDiskWarnings()
{
    _startWarningShown = false;
    _runningWarningShown = false;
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
    if (_freeSpace() >= kRunningLoggingThresholdBytes) {
        return true;
    }
    if (!_runningWarningShown) {
        _runningWarningShown = true;
        emit _protocol->protocolStatusMessage(kStatusTitle,
            tr("Disk space running low (less than %1 MiB). Logging will be disabled.").arg(kRunningLoggingThresholdBytes / (1024 * 1024)));
    }
    return false;
}

bool MAVLinkProtocolLogging::_tempFolder(QString& path)
{
    path = QDir::tempPath();
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool MAVLinkProtocolLogging::_openTempFile()
{
    // FlightDataXXXXXX.mavlink in the temporary folder, XXXXXX six random digits,
    // drawn again while the name is taken. The file is created exclusively so an
    // existing file or link of that name is never written through.
    const QString nameTemplate = QStringLiteral("%2.%3").arg(QLatin1String(kTempFileNameTemplate), QLatin1String(kTempFileExtension));
    auto randomName = [&nameTemplate]() {
        QString name = nameTemplate;
        const QString digits = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
        return name.replace(QStringLiteral("XXXXXX"), digits);
    };
    // Without a usable temporary folder the file is not made elsewhere (an empty
    // path would put it in the working directory).
    QString tempPath;
    if (!_tempFolder(tempPath)) {
        const QString wanted = QFile::decodeName(qgetenv("TMPDIR"));
        _tempLogFile.setFileName(wanted.isEmpty() ? randomName() : QDir(wanted).filePath(randomName()));
        return false;
    }
    const QDir tempDir(tempPath);
    for (int attempt = 0; attempt < 1000; attempt++) {
        const QString path = tempDir.filePath(randomName());
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            continue;
        }
        _tempLogFile.setFileName(path);
        // Readable by this user only: the log holds the whole flight.
        if (FileUtils::openPrivate(_tempLogFile, QIODevice::ReadWrite | QIODevice::NewOnly)) {
            return true;
        }
        if (QFileInfo::exists(path)) {
            continue;   // lost a race for the name: draw again
        }
        return false;
    }
    return false;
}

void MAVLinkProtocolLogging::startLogging()
{
    MAVLinkProtocolHost* host = _protocol->_hostOrDefault();
    if (host->disableAllPersistence()) {
        return;
    }

    if (_freeSpace() < kStartLoggingThresholdBytes) {
        if (!_startWarningShown) {
            _startWarningShown = true;
            emit _protocol->protocolStatusMessage(kStatusTitle,
                tr("Free disk space is less than %1 MiB. Logging will not start.").arg(kStartLoggingThresholdBytes / (1024 * 1024)));
        }
        return;
    }

    if (_tempLogFile.isOpen()) {
        return;
    }

    if (_openTempFile()) {
        qDebug() << "Temp log" << _tempLogFile.fileName();
        emit _protocol->checkTelemetrySavePath();
        _logWriteError = false;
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
    if (_tempLogFile.size() == 0) {
        _tempLogFile.close();
        _tempLogFile.remove();
        return false;
    }
    _tempLogFile.flush();
    _tempLogFile.close();
    return true;
}

void MAVLinkProtocolLogging::stopLogging()
{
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
    uint8_t record[kTimestampBytes + MAVLINK_MAX_PACKET_LEN];
    const quint64 timestamp = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    qToBigEndian<quint64>(timestamp, record);

    qint64 written;
    const qint64 total = kTimestampBytes + length;
    if (length <= MAVLINK_MAX_PACKET_LEN) {
        memcpy(record + kTimestampBytes, data, static_cast<size_t>(length));
        written = _tempLogFile.write(reinterpret_cast<const char*>(record), total);
    } else {
        // Sent blocks can be larger than one frame.
        QByteArray block(reinterpret_cast<const char*>(record), kTimestampBytes);
        block.append(reinterpret_cast<const char*>(data), length);
        written = _tempLogFile.write(block);
    }

    if (written != total) {
        emit _protocol->protocolStatusMessage(kStatusTitle,
            tr("MAVLink Logging failed. Could not write to file %1, logging disabled.").arg(_tempLogFile.fileName()));
        stopLogging();
        _logWriteError = true;
        return false;
    }
    return true;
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
    // Once per heartbeat (about a second) the buffered records go to the file: a
    // program that is killed loses no more than that, and the file on disk shows
    // how far the flight got.
    _tempLogFile.flush();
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
