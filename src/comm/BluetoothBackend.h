#pragma once

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QObject>
#include <QString>

// The two pieces of Bluetooth that links use, behind one small interface so
// that the configuration and the link run the same code on a machine with an
// adapter (Qt Bluetooth) and on one without (tests hand in their own backend).

// A running device discovery: reports each device found, then finished() once
// the inquiry ends, or error() when the adapter cannot scan.
class BluetoothDiscovery : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A general, unlimited inquiry with the adapter's default methods.
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void deviceDiscovered(const QBluetoothDeviceInfo& info);
    void finished();
    void error(const QString& errorText);
};

// An RFCOMM stream socket. connectToService returns at once; the outcome
// arrives as connected() or errorOccurred().
class BluetoothStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void    connectToService(const QBluetoothAddress& address, const QBluetoothUuid& uuid) = 0;
    virtual qint64  bytesAvailable() const = 0;
    virtual qint64  read(char* data, qint64 maxSize) = 0;
    // Bytes taken (possibly fewer than asked), or -1 on error.
    virtual qint64  write(const char* data, qint64 size) = 0;
    virtual QString errorString() const = 0;

signals:
    void connected();
    void readyRead();
    void disconnected();
    void errorOccurred(int error);
};

class BluetoothBackend
{
public:
    virtual ~BluetoothBackend() = default;

    virtual bool                isAvailable() = 0;
    virtual BluetoothDiscovery* createDiscovery(QObject* parent) = 0;
    virtual BluetoothStream*    createStream(QObject* parent) = 0;

    // The backend in use: Qt Bluetooth unless one was installed. The caller
    // keeps ownership of an installed backend; nullptr goes back to Qt's.
    static BluetoothBackend* instance();
    static void              setInstance(BluetoothBackend* backend);
};
