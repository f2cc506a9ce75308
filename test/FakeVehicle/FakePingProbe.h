#pragma once

#include "FakeVehicle.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The fake vehicle pings the station every 200 ms and notes the slowest answer. The
// fake vehicle runs on the station's thread, so a stalled thread shows both as a late
// answer and as a late tick of the probe's own timer: the probe counts the longer of
// the two, and an unanswered ping with its whole age.
class FakePingProbe : public QObject
{
public:
    explicit FakePingProbe(FakeVehicle* fake, int intervalMsecs = 200)
        : _fake(fake)
        , _interval(intervalMsecs)
    {
        connect(fake, &FakeVehicle::messageReceived, this, [this](int, mavlink_message_t message) {
            if (message.msgid != MAVLINK_MSG_ID_PING) {
                return;
            }
            mavlink_ping_t ping;
            mavlink_msg_ping_decode(&message, &ping);
            if (ping.seq == _seq && !_answered) {
                _worst = qMax(_worst, _sent.elapsed());
                _answered = true;
                _answers++;
            }
        });
        connect(&_timer, &QTimer::timeout, this, &FakePingProbe::_tick);
        _timer.start(_interval);
        _tick();
    }

    // The slowest answer so far, in ms, the current ping's age counted when unanswered.
    qint64 worst() const { return qMax(_worst, _answered ? 0 : _sent.elapsed()); }
    int answers() const { return _answers; }

private:
    void _tick()
    {
        if (_sent.isValid()) {
            _worst = qMax(_worst, _answered ? _sent.elapsed() - _interval : _sent.elapsed());
        }
        _answered = false;
        ++_seq;
        mavlink_message_t ping;
        mavlink_msg_ping_pack_chan(static_cast<uint8_t>(_fake->systemId()), static_cast<uint8_t>(_fake->componentId()),
                                   MAVLINK_COMM_0, &ping, 1000ull * _seq, _seq, 0, 0);
        _fake->finalize(ping);
        _sent.start();
        _fake->sendMessage(ping);
    }

    FakeVehicle*    _fake;
    int             _interval;
    QTimer          _timer;
    QElapsedTimer   _sent;
    uint32_t        _seq = 0;
    bool            _answered = true;
    qint64          _worst = 0;
    int             _answers = 0;
};
