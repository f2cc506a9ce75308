/*
 * Reduces generator messages to one status and a display text, announced only when the status
 * changes. A message without the off flag restarts a single-shot timer, and its expiry reports the
 * time-out.
 */
#include "GeneratorStatus.h"

ORV_LOGGING_CATEGORY(GeneratorStatusLog, "GeneratorStatusLog")

GeneratorStatus::GeneratorStatus(QObject* parent)
    : QObject(parent)
{
    _timer.setSingleShot(true);
    _timer.setInterval(kTimeoutMsecs);
    connect(&_timer, &QTimer::timeout, this, &GeneratorStatus::_onTimeout);
}

void GeneratorStatus::handleMessage(mavlink_message_t& message)
{
    // Other messages may be passed in; they change neither the status nor the timer.
    if (message.msgid != MAVLINK_MSG_ID_GENERATOR_STATUS) {
        return;
    }
    mavlink_generator_status_t generator;
    mavlink_msg_generator_status_decode(&message, &generator);

    if (generator.status & MAV_GENERATOR_STATUS_FLAG_OFF) {
        _setStatus(Status::STATUS_NONE);
        return;
    }
    _timer.start();
    // The order sets the priority: with both the fault and the charging bit set, the fault is
    // reported.
    if (generator.status & MAV_GENERATOR_STATUS_FLAG_POWERSOURCE_FAULT) {
        _setStatus(Status::STATUS_POWERSOURCE_FAULT);
    } else if (generator.status & MAV_GENERATOR_STATUS_FLAG_CHARGING) {
        _setStatus(Status::STATUS_CHARGING);
    } else {
        _setStatus(Status::STATUS_OTHER);
    }
}

void GeneratorStatus::_onTimeout()
{
    _setStatus(Status::STATUS_TIMEDOUT);
}

void GeneratorStatus::_setStatus(Status status)
{
    // Repeated messages with the same status end here, so listeners are not woken again.
    if (status == _status) {
        return;
    }
    qCDebug(GeneratorStatusLog) << "Status changed:" << _status << "->" << status;
    _status = status;
    // The text is set before the signal, so a listener reads a matching status and text.
    switch (status) {
    case Status::STATUS_OFF:        _statusString = QStringLiteral("Off"); break;
    case Status::STATUS_CHARGING:   _statusString = QStringLiteral("Charging"); break;
    case Status::STATUS_NONE:       _statusString = QStringLiteral("None"); break;
    default:                _statusString = QStringLiteral("Error"); break;
    }
    emit statusChanged();
}
