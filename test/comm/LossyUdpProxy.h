#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <random>

// A poor radio link between a vehicle and the station, for tests: a UDP relay on the
// loopback interface that drops, reorders and blacks out datagrams, each direction on
// its own, from a fixed seed (the same seed drops the same datagrams of the same
// traffic).
//
//   vehicle  <->  vehiclePort()  [proxy]  stationSidePort()  <->  station
//
// The vehicle sends to vehiclePort() and is answered from it (the proxy learns the
// vehicle's address from its datagrams). What the vehicle sends leaves from
// stationSidePort() to 127.0.0.1:stationPort, or, with stationPort 0, to whichever
// station first sent to stationSidePort(). The station is answered from the port it
// sends to, as an autopilot does.
//
// Reordering holds a datagram back and sends it after the next one of its direction (or
// after holdMsecs when no other comes), so it arrives late, never lost.
class LossyUdpProxy
{
public:
    enum Direction { ToStation = 0, ToVehicle = 1 };

    struct Faults {
        int lossPercent = 0;        // datagrams dropped, 0..100
        int reorderPercent = 0;     // datagrams held back behind the next one, 0..100
    };

    struct Counts {
        int received = 0;
        int forwarded = 0;
        int dropped = 0;            // by loss or black-out
        int reordered = 0;
    };

    explicit LossyUdpProxy(quint16 stationPort = 0, quint16 vehiclePort = 0, quint32 seed = 1)
        : _random(seed)
    {
        _stationPort = stationPort;
        if (stationPort != 0) {
            _stationPeer = QHostAddress(QHostAddress::LocalHost);
        }
        _vehicleSide = std::make_unique<QUdpSocket>();
        _stationSide = std::make_unique<QUdpSocket>();
        _bound = _vehicleSide->bind(QHostAddress(QHostAddress::LocalHost), vehiclePort)
                 && _stationSide->bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(_vehicleSide.get(), &QUdpSocket::readyRead, _vehicleSide.get(), [this]() { _read(ToStation); });
        QObject::connect(_stationSide.get(), &QUdpSocket::readyRead, _stationSide.get(), [this]() { _read(ToVehicle); });
        for (int d = 0; d < 2; d++) {
            _held[d].timer.setSingleShot(true);
            QObject::connect(&_held[d].timer, &QTimer::timeout, _vehicleSide.get(), [this, d]() { _release(static_cast<Direction>(d)); });
        }
    }

    bool    bound() const           { return _bound; }
    quint16 vehiclePort() const     { return _vehicleSide->localPort(); }
    quint16 stationSidePort() const { return _stationSide->localPort(); }

    // The same faults both ways, or one direction's.
    void setFaults(const Faults& faults)                    { _faults[ToStation] = faults; _faults[ToVehicle] = faults; }
    void setFaults(Direction direction, const Faults& f)    { _faults[direction] = f; }
    // Nothing passes either way while on (what is held back is dropped too).
    void setBlackout(bool on)
    {
        _blackout = on;
        if (on) {
            for (int d = 0; d < 2; d++) {
                if (_held[d].pending) {
                    _held[d].pending = false;
                    _held[d].timer.stop();
                    _counts[d].dropped++;
                }
            }
        }
    }
    bool blackout() const { return _blackout; }
    // How long a datagram held back for reordering waits for a follower.
    void setHoldMsecs(int msecs) { _holdMsecs = msecs; }

    const Counts& counts(Direction direction) const { return _counts[direction]; }

    // Sees every datagram as it arrives, before any fault is applied.
    void setTap(std::function<void(Direction, const QByteArray&)> tap) { _tap = std::move(tap); }

private:
    struct Held {
        bool        pending = false;
        QByteArray  data;
        QTimer      timer;
    };

    void _read(Direction direction)
    {
        QUdpSocket* in = direction == ToStation ? _vehicleSide.get() : _stationSide.get();
        while (in->hasPendingDatagrams()) {
            QByteArray data(static_cast<int>(in->pendingDatagramSize()), Qt::Uninitialized);
            QHostAddress from;
            quint16 fromPort = 0;
            const qint64 size = in->readDatagram(data.data(), data.size(), &from, &fromPort);
            if (size < 0) {
                continue;
            }
            data.resize(static_cast<int>(size));
            if (_tap) {
                _tap(direction, data);
            }
            if (direction == ToStation) {
                _vehiclePeer = from;
                _vehiclePeerPort = fromPort;
            } else if (_stationPort == 0 || _stationPeer.isNull()) {
                _stationPeer = from;
                _stationPort = fromPort;
            }
            _pass(direction, data);
        }
    }

    void _pass(Direction direction, const QByteArray& data)
    {
        Counts& counts = _counts[direction];
        counts.received++;
        // Every datagram draws both numbers, so one direction's faults do not shift the
        // other's, and a black-out leaves the sequence as it would have been.
        const int lossDraw = _draw();
        const int reorderDraw = _draw();
        if (_blackout || lossDraw < _faults[direction].lossPercent) {
            counts.dropped++;
            return;
        }
        Held& held = _held[direction];
        if (!held.pending && reorderDraw < _faults[direction].reorderPercent) {
            held.pending = true;
            held.data = data;
            held.timer.start(_holdMsecs);
            counts.reordered++;
            return;
        }
        _send(direction, data);
        if (held.pending) {
            _release(direction);
        }
    }

    void _release(Direction direction)
    {
        Held& held = _held[direction];
        if (!held.pending) {
            return;
        }
        held.pending = false;
        held.timer.stop();
        _send(direction, held.data);
    }

    void _send(Direction direction, const QByteArray& data)
    {
        if (direction == ToStation) {
            if (_stationPort == 0) {
                _counts[direction].dropped++;
                return;
            }
            _stationSide->writeDatagram(data, _stationPeer, _stationPort);
        } else {
            if (_vehiclePeerPort == 0) {
                _counts[direction].dropped++;
                return;
            }
            _vehicleSide->writeDatagram(data, _vehiclePeer, _vehiclePeerPort);
        }
        _counts[direction].forwarded++;
    }

    int _draw() { return static_cast<int>(_random() % 100); }

    std::unique_ptr<QUdpSocket> _vehicleSide;
    std::unique_ptr<QUdpSocket> _stationSide;
    bool            _bound = false;
    QHostAddress    _stationPeer;
    quint16         _stationPort = 0;
    QHostAddress    _vehiclePeer;
    quint16         _vehiclePeerPort = 0;
    Faults          _faults[2];
    Counts          _counts[2];
    Held            _held[2];
    bool            _blackout = false;
    int             _holdMsecs = 50;
    std::mt19937    _random;
    std::function<void(Direction, const QByteArray&)> _tap;
};
