/*
 * Adapts Qt Bluetooth to the discovery and stream interfaces and picks the backend that links get.
 * Calls go straight down to a Qt agent or socket, and its signals are forwarded up, with an error
 * turned into text for a discovery and into a plain int for a stream. The accessor returns the
 * installed backend if there is one, otherwise a Qt backend built on first use.
 */
#include "BluetoothBackend.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>

namespace {

class QtBluetoothDiscovery : public BluetoothDiscovery
{
public:
    explicit QtBluetoothDiscovery(QObject* parent)
        : BluetoothDiscovery(parent)
        , _agent(new QBluetoothDeviceDiscoveryAgent(this))
    {
        connect(_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &BluetoothDiscovery::deviceDiscovered);
        connect(_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &BluetoothDiscovery::finished);
        // In this Qt class error names both a getter and a signal, so QOverload selects the
        // signal. The signal carries only a code; the text is read from the agent.
        connect(_agent, QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(&QBluetoothDeviceDiscoveryAgent::error), this,
                [this](QBluetoothDeviceDiscoveryAgent::Error) { emit error(_agent->errorString()); });
    }

    void start() override
    {
        _agent->setInquiryType(QBluetoothDeviceDiscoveryAgent::GeneralUnlimitedInquiry);
        _agent->start();
    }

    void stop() override { _agent->stop(); }

private:
    QBluetoothDeviceDiscoveryAgent* _agent;
};

class QtBluetoothStream : public BluetoothStream
{
public:
    explicit QtBluetoothStream(QObject* parent)
        : BluetoothStream(parent)
        , _socket(new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this))
    {
        connect(_socket, &QBluetoothSocket::connected, this, &BluetoothStream::connected);
        connect(_socket, &QBluetoothSocket::readyRead, this, &BluetoothStream::readyRead);
        connect(_socket, &QBluetoothSocket::disconnected, this, &BluetoothStream::disconnected);
        // The code travels as an int, so the interface header needs no QBluetoothSocket;
        // BluetoothLink casts it back.
        connect(_socket, QOverload<QBluetoothSocket::SocketError>::of(&QBluetoothSocket::error), this,
                [this](QBluetoothSocket::SocketError code) { emit errorOccurred(static_cast<int>(code)); });
    }

    void connectToService(const QBluetoothAddress& address, const QBluetoothUuid& uuid) override
    {
        _socket->connectToService(address, uuid, QIODevice::ReadWrite);
    }
    qint64  bytesAvailable() const override { return _socket->bytesAvailable(); }
    qint64  read(char* data, qint64 maxSize) override { return _socket->read(data, maxSize); }
    qint64  write(const char* data, qint64 size) override { return _socket->write(data, size); }
    QString errorString() const override { return _socket->errorString(); }

private:
    QBluetoothSocket* _socket;
};

class QtBluetoothBackend : public BluetoothBackend
{
public:
    // A default-constructed local device stands for the default adapter and is invalid when there
    // is none.
    bool isAvailable() override { return QBluetoothLocalDevice().isValid(); }
    BluetoothDiscovery* createDiscovery(QObject* parent) override { return new QtBluetoothDiscovery(parent); }
    BluetoothStream* createStream(QObject* parent) override { return new QtBluetoothStream(parent); }
};

// Returns a reference to the pointer, so that setInstance can assign through it.
BluetoothBackend*& installedBackend()
{
    static BluetoothBackend* backend = nullptr;
    return backend;
}

} // namespace

BluetoothBackend* BluetoothBackend::instance()
{
    if (installedBackend()) {
        return installedBackend();
    }
    // Lives until the program ends; callers must not delete it.
    static QtBluetoothBackend qtBackend;
    return &qtBackend;
}

void BluetoothBackend::setInstance(BluetoothBackend* backend)
{
    // Affects later instance() calls only: discoveries and streams already created stay with the
    // backend that made them.
    installedBackend() = backend;
}
