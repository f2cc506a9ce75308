/*
 * Keeps one generator status and shows it to QML through four properties that share a single
 * change signal. The two flags are worked out from the stored status at each read, so they cannot
 * drift from it, while the text is stored separately.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(GeneratorStatusLog)

// The ground power generator of a tethered vehicle, from its GENERATOR_STATUS
// messages; the status times out when they stop.
class GeneratorStatus : public QObject
{
    Q_OBJECT

public:
    enum class Status {
        STATUS_NONE = 0, STATUS_OFF, STATUS_POWERSOURCE_FAULT, STATUS_TIMEDOUT, STATUS_OTHER, STATUS_CHARGING
    };
    Q_ENUM(Status)

    Q_PROPERTY(Status  status       READ status       NOTIFY statusChanged)
    Q_PROPERTY(QString statusString READ statusString NOTIFY statusChanged)
    Q_PROPERTY(bool    charging     READ charging     NOTIFY statusChanged)
    Q_PROPERTY(bool    hasFault     READ hasFault     NOTIFY statusChanged)

    static constexpr int kTimeoutMsecs = 10000;

    explicit GeneratorStatus(QObject* parent);

    void handleMessage(mavlink_message_t& message);

    Status  status() const          { return _status; }
    QString statusString() const    { return _statusString; }
    bool    charging() const        { return _status == Status::STATUS_CHARGING; }
    // Off, timed out and other count as faults as well. STATUS_NONE does not, so the initial state
    // shows neither a fault nor charging.
    bool    hasFault() const        { return _status != Status::STATUS_NONE && _status != Status::STATUS_CHARGING; }

signals:
    void statusChanged();

private slots:
    void _onTimeout();

private:
    void _setStatus(Status status);

    Status  _status = Status::STATUS_NONE;
    // Stored beside _status, so both must hold their new values before statusChanged is emitted.
    QString _statusString = QStringLiteral("None");
    QTimer  _timer;
};
