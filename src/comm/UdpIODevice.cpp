/*
 * Drains arriving datagrams into one byte buffer and serves it line by line through QIODevice's
 * line reading. The sender check comes before the append, so a refused datagram's bytes never
 * reach a reader. Arrival and reading meet only in _buffer: one side appends, the other cuts from
 * the front.
 */
#include "UdpIODevice.h"

#include <QtNetwork/QNetworkDatagram>


UdpIODevice::UdpIODevice(QObject* parent)
    : QUdpSocket(parent)
{
    connect(this, &QIODevice::readyRead, this, &UdpIODevice::_readAvailableData);
}

void UdpIODevice::setAllowedSender(const QHostAddress& sender)
{
    // Choosing the same sender again must not re-arm senderRefused, or repeated calls would repeat
    // the warning.
    if (sender == _allowedSender) {
        return;
    }
    _allowedSender = sender;
    _refusalTold = false;
}

bool UdpIODevice::canReadLine() const
{
    return _buffer.contains('\n');
}

void UdpIODevice::_readAvailableData()
{
    while (hasPendingDatagrams()) {
        const QNetworkDatagram datagram = receiveDatagram();
        if (!datagram.isValid()) {
            continue;
        }
        // A position from this link steers follow-me and the operator's
        // location: only the station itself or the configured sender.
        const QHostAddress sender = datagram.senderAddress();
        const bool allowed = _allowedSender.isNull() ? sender.isLoopback()
                                                     : sender.isEqual(_allowedSender, QHostAddress::TolerantConversion);
        if (!allowed) {
            _dropped++;
            if (!_refusalTold) {
                _refusalTold = true;
                qWarning() << "NMEA over UDP: datagram from" << sender.toString() << "dropped (not an accepted sender)";
                emit senderRefused(sender);
            }
            continue;
        }
        _buffer.append(datagram.data());
    }
    // With 65,600 bytes held, the oldest 64 go, so the first line left may lack its start.
    if (_buffer.size() > kMaxBufferSize) {
        _buffer.remove(0, _buffer.size() - kMaxBufferSize);
    }
}

qint64 UdpIODevice::readLineData(char* data, qint64 maxSize)
{
    const int newline = _buffer.indexOf('\n');
    if (newline < 0) {
        return 0;
    }
    // For "ab\ncd\n", maxSize 100 yields "ab\n"; maxSize 2 yields "ab" and leaves the newline for
    // the next call.
    const int n = int(qMin<qint64>(newline + 1, maxSize));
    memcpy(data, _buffer.constData(), size_t(n));
    _buffer.remove(0, n);
    return n;
}
