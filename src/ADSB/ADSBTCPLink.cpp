/*
 * Receives SBS-1 text on a reader thread and hands the parsed aircraft reports over in batches.
 * run() builds the timers, makes the first connection and then serves events: received bytes are
 * cut into lines, parsed, merged per aircraft, and sent when the batch timer fires. The socket,
 * timers, line buffer and batch are used by the reader thread alone and need no lock; the
 * in-flight flag and the drop count, open to other threads, are atomic. The receiver must call
 * batchTaken() after each batch, or no further one leaves.
 */
#include "ADSBTCPLink.h"

#include "OrvLoggingCategory.h"

#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>

ADSBTCPLink::ADSBTCPLink(const QString& hostAddress, int port, QObject* parent)
    : QThread(parent)
    , _hostAddress(hostAddress)
    , _port(port)
{
    // A queued signal stores its argument until the other thread takes it, which needs the type
    // registered under the name used in the signal. The static makes this happen once for all
    // links.
    static const int registered = qRegisterMetaType<QVector<ADSBVehicle::VehicleInfo_t>>("QVector<ADSBVehicle::VehicleInfo_t>");
    Q_UNUSED(registered)
    start(QThread::InheritPriority);
}

ADSBTCPLink::~ADSBTCPLink()
{
    // The socket and the timer belong to the reader thread: they go with its event
    // loop, before the thread ends.
    quit();
    wait();
}

void ADSBTCPLink::run()
{
    // The timers are made here, not in the constructor, so that they belong to the reader thread
    // and fire in its event loop. Both must exist before the first connection attempt, since a
    // failed attempt starts the reconnect timer.
    _reconnectTimer = new QTimer;
    _reconnectTimer->setSingleShot(true);
    _reconnectTimer->setInterval(reconnectIntervalMs);
    // The link object itself lives in the thread that created it. With the timer as context and a
    // direct connection, the handler runs on the reader thread instead.
    connect(_reconnectTimer, &QTimer::timeout, _reconnectTimer, [this] { _hardwareConnect(); }, Qt::DirectConnection);
    _batchTimer = new QTimer;
    _batchTimer->setSingleShot(true);
    _batchTimer->setInterval(batchIntervalMs);
    connect(_batchTimer, &QTimer::timeout, _batchTimer, [this] { _sendBatch(); }, Qt::DirectConnection);

    _hardwareConnect();
    exec();

    // The signals are cut before abort(), which could otherwise emit disconnected and run
    // _connectionLost() during the shutdown. The event loop has ended by now, so the socket is
    // deleted directly.
    if (_socket) {
        _socket->disconnect();
        _socket->abort();
        delete _socket;
        _socket = nullptr;
    }
    delete _reconnectTimer;
    _reconnectTimer = nullptr;
    delete _batchTimer;
    _batchTimer = nullptr;
}

// Runs with no socket in place: at the start, or from the reconnect timer after _connectionLost()
// cleared it. It blocks the reader thread for up to connectTimeoutMs.
void ADSBTCPLink::_hardwareConnect()
{
    _socket = new QTcpSocket;
    // Half a line left from the previous connection must not be joined to the first line of this
    // one.
    _pending.clear();
    _discardingLine = false;
    connect(_socket, &QTcpSocket::readyRead, _socket, [this] { _readBytes(); }, Qt::DirectConnection);

    _socket->connectToHost(_hostAddress, static_cast<quint16>(_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!_socket->waitForConnected(connectTimeoutMs)) {
        qCDebug(ADSBVehicleManagerLog) << "ADSB Socket failed to connect";
        _connectionLost(_socket->errorString());
        return;
    }
    qCDebug(ADSBVehicleManagerLog) << "ADSB Socket connected";
    // Arms the error report again: several refused attempts in a row give one error, and a loss
    // after this success gives another.
    _failureReported = false;
    // Connected only after success, so a failed attempt reaches _connectionLost() once, through
    // the branch above.
    connect(_socket, &QTcpSocket::disconnected, _socket, [this] {
        qCDebug(ADSBVehicleManagerLog) << "ADSB Socket disconnected";
        _connectionLost(tr("Connection to %1:%2 closed").arg(_hostAddress).arg(_port));
    }, Qt::DirectConnection);
    // Data that came with the connection is read at once.
    if (_socket->bytesAvailable() > 0) {
        _readBytes();
    }
}

void ADSBTCPLink::_connectionLost(const QString& errorText)
{
    if (!_failureReported) {
        _failureReported = true;
        emit error(errorText);
    }
    if (_socket) {
        // This may run inside the socket's own disconnected signal, so the socket is not deleted
        // here but later from the event loop. Its signals are cut first, so that it cannot call
        // back in the meantime.
        _socket->disconnect();
        _socket->deleteLater();
        _socket = nullptr;
    }
    _reconnectTimer->start();
}

// Splits what has arrived at line feeds. A chunk may hold several lines, or end within one; that
// rest waits in _pending for the next call.
void ADSBTCPLink::_readBytes()
{
    if (!_socket) {
        return;
    }
    const QByteArray bytes = _socket->readAll();
    QTextCodec* codec = QTextCodec::codecForLocale();
    int start = 0;
    while (start < bytes.size()) {
        const int end = bytes.indexOf('\n', start);
        if (end < 0) {
            if (!_discardingLine) {
                _pending.append(bytes.constData() + start, bytes.size() - start);
                // With 4000 bytes pending and 200 more without a line feed, 4200 exceeds 4096: the
                // text is dropped, and everything up to the next line feed is skipped.
                if (_pending.size() > maxPendingLineBytes) {
                    qCDebug(ADSBVehicleManagerLog) << "ADSB SBS-1 line too long, dropped";
                    _pending.clear();
                    _discardingLine = true;
                }
            }
            break;
        }
        // This line feed ends the overlong line; the text after it is parsed again as usual.
        if (_discardingLine) {
            _discardingLine = false;
        } else {
            QByteArray line;
            if (_pending.isEmpty()) {
                // Wraps the received bytes without a copy, so the line is valid only as long as
                // bytes is. When an earlier part is pending, the swap below takes the joined text
                // and leaves _pending empty.
                line = QByteArray::fromRawData(bytes.constData() + start, end - start);
            } else {
                _pending.append(bytes.constData() + start, end - start);
                line.swap(_pending);
            }
            // The check above sees only text without a line feed; a long line that arrives with
            // its end is stopped here. The text is also cut at the first NUL byte.
            if (line.size() <= maxPendingLineBytes) {
                const int nul = line.indexOf('\0');
                _parseLine(codec->toUnicode(line.constData(), nul < 0 ? line.size() : nul));
            }
        }
        start = end + 1;
    }
}

void ADSBTCPLink::_parseLine(const QString& line)
{
    ADSBVehicle::VehicleInfo_t vehicleInfo;
    if (parseLine(line, vehicleInfo)) {
        _queueReport(vehicleInfo);
    }
}

void ADSBTCPLink::_queueReport(const ADSBVehicle::VehicleInfo_t& vehicleInfo)
{
    // A report joins the aircraft's last one in the batch: applied one after the other
    // they give what the merged one gives. Only a report without a position followed by
    // one with a position stays apart: the first is dropped for an aircraft not yet
    // known, and so it is after the merge.
    auto found = _batchIndex.find(vehicleInfo.icaoAddress);
    if (found != _batchIndex.end()) {
        ADSBVehicle::VehicleInfo_t& last = _batch[found.value()];
        // Example: a heading, then a position for the same aircraft give two entries. The index
        // then points to the second, and later reports merge into that one.
        const bool apart = !(last.availability & ADSBVehicle::LocationAvailable)
                           && (vehicleInfo.availability & ADSBVehicle::LocationAvailable);
        if (!apart) {
            // Only fields flagged in the new report overwrite the old ones, so a heading report
            // keeps the position already merged.
            if (vehicleInfo.availability & ADSBVehicle::CallsignAvailable) {
                last.callsign = vehicleInfo.callsign;
            }
            if (vehicleInfo.availability & ADSBVehicle::LocationAvailable) {
                last.coordinate = vehicleInfo.coordinate;
            }
            if (vehicleInfo.availability & ADSBVehicle::AltitudeAvailable) {
                last.altitude = vehicleInfo.altitude;
            }
            if (vehicleInfo.availability & ADSBVehicle::HeadingAvailable) {
                last.heading = vehicleInfo.heading;
            }
            if (vehicleInfo.availability & ADSBVehicle::AlertAvailable) {
                last.alert = vehicleInfo.alert;
            }
            last.availability |= vehicleInfo.availability;
            return;
        }
    }
    // Merging comes before this limit, so aircraft already in a full batch still get updates. The
    // warning is logged for the first drop only; later ones are just counted.
    if (_batch.size() >= maxBatchReports) {
        if (_droppedReports.fetch_add(1) == 0) {
            qCWarning(ADSBVehicleManagerLog) << "ADSB SBS-1 server sends more aircraft than the station takes: reports dropped";
        }
        return;
    }
    _batchIndex.insert(vehicleInfo.icaoAddress, _batch.size());
    _batch.append(vehicleInfo);
    // A running timer is not restarted, so a steady flow of reports cannot put off the batch.
    if (!_batchTimer->isActive()) {
        _batchTimer->start();
    }
}

void ADSBTCPLink::_sendBatch()
{
    if (_batch.isEmpty()) {
        return;
    }
    // Sets the flag and reads its old value in one step: true means that batchTaken() has not been
    // called since the last batch.
    if (_batchInFlight.exchange(true)) {
        // The owner is still at the last one: this batch goes on collecting.
        _batchTimer->start();
        return;
    }
    QVector<ADSBVehicle::VehicleInfo_t> batch;
    // The swap leaves _batch empty; the index must be cleared with it, as its positions refer to
    // the batch now leaving.
    batch.swap(_batch);
    _batchIndex.clear();
    emit adsbVehicleUpdates(batch);
}

// On false, vehicleInfo may be untouched or partly filled, so callers must not use it.
bool ADSBTCPLink::parseLine(const QString& line, ADSBVehicle::VehicleInfo_t& vehicleInfo)
{
    if (!line.startsWith(QLatin1String("MSG"))) {
        return false;
    }
    qCDebug(ADSBVehicleManagerLog) << "ADSB SBS-1" << line;

    // Lines end in CR LF on most servers; the last field is read without the CR.
    const QVector<QStringRef> values = QStringRef(&line).trimmed().split(QLatin1Char(','));
    // A missing field reads as empty, and its number conversion then fails, so short lines need no
    // length check of their own.
    const auto field = [&values](int index) { return index < values.size() ? values[index] : QStringRef(); };
    const QStringRef type = field(1);
    bool ok = false;
    // The address is hexadecimal: "4CA2D6" gives 5022422.
    const uint32_t icaoAddress = field(4).toUInt(&ok, 16);
    if (!ok) {
        return false;
    }
    vehicleInfo = ADSBVehicle::VehicleInfo_t();
    vehicleInfo.icaoAddress = icaoAddress;

    if (type == QLatin1String("3")) {
        // Airborne position: a line cut short lacks the position and is dropped.
        bool altOk = false, latOk = false, lonOk = false;
        const int altitudeFeet = field(11).toInt(&altOk);
        const double lat = field(14).toDouble(&latOk);
        const double lon = field(15).toDouble(&lonOk);
        if (!altOk || !latOk || !lonOk) {
            return false;
        }
        // Only the pair of zeros is refused; latitude 0 with longitude 10.5 is kept.
        if (lat == 0.0 && lon == 0.0) {
            return false;
        }
        vehicleInfo.coordinate = QGeoCoordinate(lat, lon);
        // Feet to metres: 35000 becomes 10668.
        vehicleInfo.altitude = altitudeFeet * 0.3048;
        vehicleInfo.availability = ADSBVehicle::LocationAvailable | ADSBVehicle::AltitudeAvailable;
        // Position lines carry an empty identity almost always: only a callsign that
        // is there replaces the one learnt from an identification line.
        vehicleInfo.callsign = field(10).toString();
        if (!vehicleInfo.callsign.isEmpty()) {
            vehicleInfo.availability |= ADSBVehicle::CallsignAvailable;
        }
        return true;
    }
    if (type == QLatin1String("4")) {
        bool headingOk = false;
        const double heading = field(13).toDouble(&headingOk);
        if (!headingOk) {
            return false;
        }
        vehicleInfo.heading = heading;
        vehicleInfo.availability = ADSBVehicle::HeadingAvailable;
        return true;
    }
    if (type == QLatin1String("1")) {
        vehicleInfo.callsign = field(10).toString();
        // Flagged even when the field is empty, unlike in position lines.
        vehicleInfo.availability = ADSBVehicle::CallsignAvailable;
        return true;
    }
    return false;
}
