#pragma once

#include "LinkConfiguration.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(LinkInterfaceLog)

class LinkManager;
class SteadyTimer;

// Activity timer of one vehicle system heard on a link: active while its messages keep
// arriving, inactive after one whole interval of silence.
class MavlinkMessagesTimer : public QObject
{
    Q_OBJECT

public:
    MavlinkMessagesTimer(int vehicle_id);
    ~MavlinkMessagesTimer() override;

    void init(unsigned int timeout);
    void restartTimer();
    void triggerTimeout() { timerTimeout(); }

    bool getActive() const { return _active; }
    int  vehicleId() const { return _vehicle_id; }
    void setIgnoreTimeout(bool ignore) { _ignoreTimeout = ignore; }
    bool ignoreTimeout() const { return _ignoreTimeout; }

signals:
    void heartbeatTimeout(int vehicle_id);
    void activeChanged(bool active, int vehicle_id);

public slots:
    void timerTimeout();

private:
    // The timer's own expiry: a whole interval of silence times out, a shorter one
    // waits for the rest of the interval.
    void _expired();

    bool    _active = false;
    SteadyTimer* _timer = nullptr;      // on the steady clock, as the vehicles judge silence
    int     _vehicle_id;
    bool    _ignoreTimeout = false;
    int     _intervalMsecs = 0;
    // When the current interval began (SteadyClock): the last message heard, or the last
    // expiry. Every message restarts the interval with this alone, not with the timer, so
    // that messages at telemetry rates cost no timer registration each.
    qint64  _sinceMsecs = 0;
};

// Base of every link. A link is a QThread: links with their own transport thread move themselves
// to it; the others stay on the main thread. Received bytes leave through bytesReceived, and
// writeBytesThreadSafe is the one write entry that any thread may call.
class LinkInterface : public QThread
{
    Q_OBJECT

    friend class LinkManager;

public:
    Q_PROPERTY(bool    active         READ active         NOTIFY activeChanged)
    Q_PROPERTY(bool    isPX4Flow      READ isPX4Flow      CONSTANT)
    Q_PROPERTY(QString targetEndpoint READ targetEndpoint WRITE setTargetEndpoint NOTIFY targetEndpointChanged)

    ~LinkInterface() override;

    QSharedPointer<LinkConfiguration> linkConfiguration() { return _config; }

    Q_INVOKABLE virtual bool    link_active(int vehicle_id) const;
    Q_INVOKABLE virtual bool    getHighLatency() const { return _highLatency; }
    Q_INVOKABLE virtual QString getName() const = 0;

    virtual bool    active() const;
    virtual bool    isPX4Flow() const { return _isPX4Flow; }
    virtual void    requestReset() = 0;
    virtual bool    isConnected() const = 0;
    virtual bool    isLogReplay() { return false; }
    virtual uint8_t mavlinkChannel() const;
    virtual bool    highLatency() const { return _highLatency; }
    virtual bool    decodedFirstMavlinkPacket() const { return _decodedFirstMavlinkPacket; }
    virtual bool    setDecodedFirstMavlinkPacket(bool decodedFirstMavlinkPacket) { return _decodedFirstMavlinkPacket = decodedFirstMavlinkPacket; }
    virtual void    resetMavlinkMessagesTimers();
    virtual void    triggerMavlinkTimeouts();
    // One system's timeout at once: it is not heard on the link any more (main thread).
    void            triggerMavlinkTimeout(int vehicle_id);
    virtual void    setIgnoreTimeout(bool ignore);
    virtual void    writeBytesThreadSafe(const char* bytes, int length);
    // The same for bytes meant for system systemId only, whether or not the frame names a
    // target: a link that hears several peers sends them only to that system's senders
    // (setSystemSenders()); a link with one peer sends everything to it.
    virtual void    writeBytesToSystemThreadSafe(const char* bytes, int length, uint8_t systemId);

    // Written by the UDP and TCP links on their own thread, read anywhere.
    QString targetEndpoint() const;
    void    setTargetEndpoint(const QString& endpoint);

    // Whether a vehicle heard on this link has chosen it as its priority link. Each vehicle
    // marks its own links whenever its priority link changes (main thread).
    bool    isPriority() const { return _isPriority; }
    void    setPriority(bool priority) { _isPriority = priority; }

    // Who sent the bytes that bytesReceived is delivering right now, for links that
    // hear several peers at once (UDP: the sender's address and port); 0 for links with
    // one peer. Read on the main thread from within the bytesReceived receivers: the
    // receive path starts a new frame when the sender changes, and a vehicle tells its
    // own traffic from another sender's.
    quint64 receiveSource() const { return _receiveSource; }

    // A vehicle the station has made sends its heartbeats on this link from source (a
    // receiveSource() key; main thread). Links that learn reply targets keep that target
    // while it is heard, whatever newer senders arrive. Each keep is undone by one
    // release: when the vehicle's heartbeats have moved to another sender, or the vehicle
    // has left the link. A target that two vehicles send from stays kept until both let go.
    virtual void keepReplyTarget(quint64 source) { Q_UNUSED(source); }
    virtual void releaseReplyTarget(quint64 source) { Q_UNUSED(source); }

    // The senders on this link that what the station addresses to systemId goes to, for
    // links that hear several peers at once (main thread): the vehicle's own sender, and a
    // sender not yet judged that may be the vehicle, never another aircraft that uses its
    // id. count 0: the system has no vehicle here, and what is addressed to it goes to
    // every peer. Links with one peer send everything to it.
    virtual void setSystemSenders(uint8_t systemId, const quint64* sources, int count)
    {
        Q_UNUSED(systemId);
        Q_UNUSED(sources);
        Q_UNUSED(count);
    }

    // True once the link has emitted bytesReceived; the auto-connect pass reads it.
    bool    receivedData() const { return _receivedData; }

    void startMavlinkMessagesTimer(int vehicle_id);
    void stopMavlinkMessagesTimer();

signals:
    void autoconnectChanged     (bool autoconnect);
    void activeChanged          (LinkInterface* link, bool active, int vehicle_id);
    void highLatencyChanged     (bool highLatency);
    void connectionRemoved      (LinkInterface* link);
    void targetEndpointChanged  (QString endpoint);
    void bytesReceived          (LinkInterface* link, QByteArray data);
    void bytesSent              (LinkInterface* link, QByteArray data);
    void connected              ();
    void disconnected           ();
    void nameChanged            (QString name);
    void communicationError     (const QString& title, const QString& error);
    void communicationUpdate    (const QString& linkname, const QString& text);
    void _invokeWriteBytes      (QByteArray);

protected:
    LinkInterface(QSharedPointer<LinkConfiguration>& config, bool isPX4Flow = false);

    // Called by the link manager once, when it registers the link.
    void _setMavlinkChannel(uint8_t channel);

    QSharedPointer<LinkConfiguration> _config;
    bool _highLatency = false;
    quint64 _receiveSource = 0;         ///< main thread, see receiveSource()

private slots:
    void _activeChanged(bool active, int vehicle_id);
    virtual void _writeBytes(const QByteArray) = 0;
    void _onBytesReceived();

protected:
    virtual bool _connect() = 0;

private:
    Q_INVOKABLE virtual void _disconnect() = 0;

    bool    _mavlinkChannelSet = false;
    uint8_t _mavlinkChannel = 0;
    bool    _decodedFirstMavlinkPacket = false;
    bool    _isPX4Flow = false;
    bool    _isPriority = false;
    mutable QMutex _targetEndpointMutex;
    QString _targetEndpoint;            ///< guarded by _targetEndpointMutex
    QMap<int, MavlinkMessagesTimer*> _mavlinkMessagesTimers;
    std::atomic<bool> _receivedData{false};
};

typedef QSharedPointer<LinkInterface> SharedLinkInterfacePtr;
typedef QWeakPointer<LinkInterface>   WeakLinkInterfacePtr;
