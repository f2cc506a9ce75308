#pragma once

#include <QtNetwork/QUdpSocket>

// A UDP socket read as a line-oriented text stream: the payloads of all
// received datagrams are joined into one line buffer and complete lines are
// served from it, whatever the datagram boundaries (NMEA sentences over UDP).
class UdpIODevice : public QUdpSocket
{
    Q_OBJECT

public:
    // Bytes kept without a newline: a sender that never ends a line cannot
    // grow the buffer past this; the oldest bytes are dropped.
    static constexpr int kMaxBufferSize = 64 * 1024;

    explicit UdpIODevice(QObject* parent = nullptr);

    bool canReadLine() const override;

    // Accepts datagrams only from this sender (null: from any loopback
    // address) and drops the others.
    void setAllowedSender(const QHostAddress& sender);
    QHostAddress allowedSender() const { return _allowedSender; }
    int droppedDatagrams() const { return _dropped; }

signals:
    // The first datagram dropped since the allowed sender was chosen, and its sender.
    void senderRefused(const QHostAddress& sender);

protected:
    qint64 readLineData(char* data, qint64 maxSize) override;

private slots:
    void _readAvailableData();

private:
    QByteArray _buffer;
    QHostAddress _allowedSender;
    int _dropped = 0;
    bool _refusalTold = false;
};
