#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// The operator's winch: the line length and rate that go with a winch command, the
// action sent to the active vehicle's winch (MAV_CMD_DO_WINCH) and whether the station
// still waits for its acknowledgement. The fly view's winch panels show it while
// showFlyView is on.
class DeliveryControl : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QStringList winchActions  READ winchActions  CONSTANT)
    Q_PROPERTY(float       rate          READ rate          WRITE setRate          NOTIFY rateChanged)
    Q_PROPERTY(float       lengthLine    READ lengthLine    WRITE setLengthLine    NOTIFY lengthLineChanged)
    Q_PROPERTY(bool        showFlyView   READ showFlyView   WRITE setShowFlyView   NOTIFY showFlyViewChanged)
    Q_PROPERTY(bool        waitingForAck READ waitingForAck WRITE setWaitingForAck NOTIFY waitingForAckChanged)

public:
    // The MAVLink WINCH_ACTIONS, labelled by winchActions at the same index.
    enum WinchControl {
        WinchRelaxed = 0,
        WinchRelativeLengthControl,
        WinchRateControl,
        WinchLock,
        WinchDeliver,
        WinchHold,
        WinchRetract,
        WinchLoadLine,
        WinchAbandonLine,
        WinchLoadPayload,
        WinchActionsEnumEnd,
    };
    Q_ENUM(WinchControl)

    static constexpr int kAckTimeoutMsecs = 2000;

    // The control registers itself as the one the vehicles' winch acknowledgements reach.
    explicit DeliveryControl(QObject* parent = nullptr);
    ~DeliveryControl() override;

    QStringList winchActions() const { return _winchActions; }
    float rate() const          { return _rate; }
    float lengthLine() const    { return _lengthLine; }
    bool  showFlyView() const   { return _showFlyView; }
    bool  waitingForAck() const { return _waitingForAck; }

    void setRate(float rate);
    void setLengthLine(float lengthLine);
    void setShowFlyView(bool show);
    void setWaitingForAck(bool waiting);

    // Sends the action with the current length and rate to the active vehicle's winch.
    // Only a command that went out makes the control wait for its acknowledgement, for
    // at most the acknowledgement time-out of the latest send; a refused one (no vehicle,
    // an unknown action) leaves the wait as it was. Returns whether it was sent.
    Q_INVOKABLE bool sendAction(int action);

    // How long a send waits for its acknowledgement at most.
    void setAckTimeoutMsecs(int msecs) { _ackTimer.setInterval(msecs); }
    int  ackTimeoutMsecs() const { return _ackTimer.interval(); }

signals:
    void rateChanged();
    void lengthLineChanged();
    void showFlyViewChanged();
    void waitingForAckChanged();

private:
    const QStringList _winchActions;
    float   _rate           = 1.0f;
    float   _lengthLine     = 1.0f;
    bool    _showFlyView    = false;
    bool    _waitingForAck  = false;
    QTimer  _ackTimer;
};
