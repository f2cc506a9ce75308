/*
 * Turns RADIO_STATUS messages into the signal values shown for one radio and drops them when the
 * radio goes quiet. Each message overwrites the stored values, clears the timed-out state and
 * restarts a single-shot timer; when that timer runs out, the values go back to their no-signal
 * defaults. Listeners learn of both through radioDataChanged.
 */
#include "VehicleRadio.h"

#include <QDateTime>
#include <QDebug>
#include <QtGlobal>

namespace {

// SiK RSSI bytes to dBm, limited to what a radio can report.
int sikRssiToDbm(uint8_t value)
{
    // 190 gives 100 - 127 = -27 dBm; 0 gives -127, raised to -120; 255 gives 7, lowered to 0.
    return qBound(-120, qRound(value / 1.9 - 127.0), 0);
}

} // namespace

VehicleRadio::VehicleRadio(QObject* parent, int componentId)
    : QObject(parent)
    , _componentId(componentId)
{
    switch (componentId) {
    case MAV_COMP_ID_RADIO: _name = QStringLiteral("Kestrum-A"); break;
    case MAV_COMP_ID_RADIO2: _name = QStringLiteral("Kestrum-B"); break;
    case MAV_COMP_ID_RADIO3: _name = QStringLiteral("Kestrum-C"); break;
    default: break;
    }
    _isKestrum = !_name.isEmpty();

    _timeoutTimer.setSingleShot(true);
    _timeoutTimer.setInterval(kTimeoutMsecs);
    connect(&_timeoutTimer, &QTimer::timeout, this, &VehicleRadio::_timeout);

    emit radioDataChanged();
}

void VehicleRadio::handleRadioStatus(const mavlink_message_t& message)
{
    mavlink_radio_status_t status;
    mavlink_msg_radio_status_decode(&message, &status);

    _timestamp = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
    if (message.sysid == kSikSystemId && message.compid == kSikComponentId) {
        _localRSSI = sikRssiToDbm(status.rssi);
        _remoteRSSI = sikRssiToDbm(status.remrssi);
    } else {
        // Other radios send the magnitude of a negative dBm value: 70 becomes -70.
        _localRSSI = -static_cast<int>(status.rssi);
        _remoteRSSI = -static_cast<int>(status.remrssi);
    }
    _txBuffer = status.txbuf;
    _snr = status.noise;
    _rxErrors = status.rxerrors;
    _fixed = status.fixed;

    setTimedOut(false);
    // Starting a running timer begins its interval anew.
    _timeoutTimer.start();
    emit radioDataChanged();
}

void VehicleRadio::setTimedOut(bool timedOut)
{
    if (timedOut != _timedOut) {
        _timedOut = timedOut;
        emit radioDataChanged();
    }
}

void VehicleRadio::_timeout()
{
    qInfo() << "Radio timeout";
    setTimedOut(true);
    // 255 is also the members' initial value, meaning no reading.
    _localRSSI = 255;
    _remoteRSSI = 255;
    _snr = 255;
    _txBuffer = 0;
    _rxErrors = 0;
    _fixed = 0;
    _isKestrum = false;
    emit radioDataChanged();
}
