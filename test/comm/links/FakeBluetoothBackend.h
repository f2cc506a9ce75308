/*
 * Lets a test play both the Bluetooth adapter and the remote device. The code under test asks the
 * backend for a discovery or a stream, and the backend keeps a guarded pointer to the latest of
 * each, through which the test emits signals and reads what was requested. Connecting a stream
 * also creates the device's end of the socket pair. The public fields steer availability,
 * reachability and writes, and are read at the time of each call.
 */
#pragma once

#include "BluetoothBackend.h"

#include <QBluetoothSocket>
#include <QLocalSocket>
#include <QPointer>
#include <QStringList>

#include <sys/socket.h>

// The machine has no Bluetooth adapter. This backend stands in for it: a
// discovery the test drives, and RFCOMM streams that are one end of a kernel
// socket pair whose other end plays the device.
class SocketPairBackend : public BluetoothBackend
{
public:
    // Finds nothing by itself: it counts calls, and the test emits deviceDiscovered, finished or
    // error on it.
    class Discovery : public BluetoothDiscovery
    {
    public:
        using BluetoothDiscovery::BluetoothDiscovery;
        void start() override { starts++; }
        void stop() override { stops++; }
        int starts = 0;
        int stops = 0;
    };

    class Stream : public BluetoothStream
    {
    public:
        // Keeps a plain pointer, so the backend must outlive its streams.
        Stream(SocketPairBackend* backend, QObject* parent) : BluetoothStream(parent), _backend(backend) {}

        void connectToService(const QBluetoothAddress& address, const QBluetoothUuid& uuid) override
        {
            requestedAddress = address;
            requestedUuid = uuid;
            if (!_backend->reachable.contains(address.toString())) {
                _error = QStringLiteral("Host not found");
                // Queued, so the caller has returned from connectToService() before the error
                // arrives. With this as context, the call is dropped if the stream is destroyed
                // first.
                QMetaObject::invokeMethod(this, [this]() { emit errorOccurred(QBluetoothSocket::HostNotFoundError); },
                                          Qt::QueuedConnection);
                return;
            }
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
                return;
            }
            _socket.setSocketDescriptor(fds[0]);
            connect(&_socket, &QLocalSocket::readyRead, this, &BluetoothStream::readyRead);
            connect(&_socket, &QLocalSocket::disconnected, this, &BluetoothStream::disconnected);
            // A child of the stream: it goes away with it, and the backend's guarded pointer then
            // turns null.
            auto* device = new QLocalSocket(this);
            device->setSocketDescriptor(fds[1]);
            _backend->device = device;
            QMetaObject::invokeMethod(this, [this]() { emit connected(); }, Qt::QueuedConnection);
        }

        qint64 bytesAvailable() const override { return _socket.bytesAvailable(); }
        qint64 read(char* data, qint64 maxSize) override { return _socket.read(data, maxSize); }
        // With a chunk of 3 and a budget of 4, a caller sending 10 bytes gets 3, then 1, then -1.
        qint64 write(const char* data, qint64 size) override
        {
            // A module that takes a few bytes per call, and one that stops
            // taking bytes after a budget.
            qint64 take = _backend->writeChunk > 0 ? qMin<qint64>(size, _backend->writeChunk) : size;
            if (_backend->writeBudget >= 0) {
                take = qMin<qint64>(take, _backend->writeBudget);
                _backend->writeBudget -= take;
                if (take == 0) {
                    return -1;
                }
            }
            const qint64 n = _socket.write(data, take);
            // Hands the bytes to the kernel now instead of at the next turn of the event loop.
            _socket.flush();
            return n;
        }
        QString errorString() const override { return _error; }

        QBluetoothAddress requestedAddress;
        QBluetoothUuid    requestedUuid;

    private:
        SocketPairBackend* _backend;
        QLocalSocket       _socket;
        QString            _error;
    };

    bool isAvailable() override { return available; }
    BluetoothDiscovery* createDiscovery(QObject* parent) override
    {
        discovery = new Discovery(parent);
        return discovery;
    }
    BluetoothStream* createStream(QObject* parent) override
    {
        stream = new Stream(this, parent);
        return stream;
    }

    bool                available = true;
    // Compared as text with QBluetoothAddress::toString(), so entries need capital letters and
    // colons.
    QStringList         reachable;
    // The most bytes taken by one write; 0 sets no limit.
    qint64              writeChunk = 0;
    // Bytes still accepted in total, counted down by each write; a negative value sets no limit.
    qint64              writeBudget = -1;
    QPointer<Discovery> discovery;
    QPointer<Stream>    stream;
    QPointer<QLocalSocket> device;
};
