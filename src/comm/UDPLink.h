#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QVarLengthArray>
#include <QVector>

#include <atomic>
#include <memory>
#include <string>

class QSocketNotifier;
class QUdpSocket;

// One UDP target: an address and a port.
class UDPCLient
{
public:
    UDPCLient(const QHostAddress& address_, quint16 port_)
        : address(address_), port(port_) {}
    UDPCLient(const UDPCLient* other)
        : address(other->address), port(other->port) {}
    QHostAddress address;
    quint16      port;
};

bool contains_target(const QList<UDPCLient*>& list, const QHostAddress& address, quint16 port);

// Resolves a host text to an IPv4 address text; dotted quads and "::1" are returned unchanged.
// Names are looked up synchronously. Empty when nothing usable resolves.
QString get_ip_address(const QString& host);

class UDPConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    // The most target hosts loaded from the settings of one link.
    static constexpr int kMaxSavedTargetHosts = 256;

    Q_PROPERTY(quint16      localPort   READ localPort  WRITE setLocalPort  NOTIFY localPortChanged)
    Q_PROPERTY(QStringList  hostList    READ hostList                       NOTIFY hostListChanged)

    UDPConfiguration(const QString& name);
    UDPConfiguration(UDPConfiguration* source);
    ~UDPConfiguration() override;

    quint16     localPort() const { return _localPort; }
    QStringList hostList() const  { return _hostList; }

    // The fixed targets. The list is changed on the main thread and read by the link's own
    // thread on every write; readers get an immutable snapshot that stays valid while they
    // hold it, whatever the main thread does to the list meanwhile.
    using TargetSnapshot = std::shared_ptr<const QVector<UDPCLient>>;
    TargetSnapshot targetHostsSnapshot() const;
    QList<UDPCLient*> targetHosts() { return _targetHosts; }

    Q_INVOKABLE void addHost    (const QString host);
    Q_INVOKABLE void removeHost (const QString host);

    void addHost(const QString& host, quint16 port);
    void setLocalPort(quint16 port) { _localPort = port; }

    // Only the link manager's forwarding link sets this; it shrinks the link's receive buffer.
    void setForwarding(bool forwarding) { _isForwarding = forwarding; }
    bool isForwarding() const           { return _isForwarding; }

    bool        isAutoConnectAllowed() override { return true; }
    bool        isHighLatencyAllowed() override { return true; }
    LinkType    type() override                 { return LinkConfiguration::TypeUdp; }
    void        loadSettings(QSettings& settings, const QString& root) override;
    void        saveSettings(QSettings& settings, const QString& root) override;
    QString     settingsURL() override          { return QStringLiteral("UdpSettings.qml"); }
    QString     settingsTitle() override        { return tr("UDP Link Settings"); }
    void        updateSettings() override;
    void        copyFrom(LinkConfiguration* source) override;

signals:
    void localPortChanged   ();
    void hostListChanged    ();

private:
    void _updateHostList();
    void _clearTargetHosts();
    void _copyFrom(LinkConfiguration* source);
    void _publishTargets();

    QList<UDPCLient*>   _targetHosts;       ///< owned; changed on the main thread only
    QStringList         _hostList;
    quint16             _localPort = 0;
    std::atomic<bool>   _isForwarding{false};

    mutable QMutex      _snapshotMutex;
    TargetSnapshot      _snapshot;          ///< guarded by _snapshotMutex
};

// A learned reply target: a sender that has sent the link at least one valid MAVLink
// frame, and when it was last heard.
struct UDPSessionTarget {
    UDPCLient   client;
    quint64     source;             ///< LinkInterface::receiveSource() key of the sender
    qint64      lastHeardMsecs;
    quint64     lastHeardOrder;     ///< order of hearing among all datagrams of the link
};

class UDPLink : public LinkInterface
{
    Q_OBJECT

    friend class LinkManager;
    friend class UDPLinkTest;

public:
    UDPLink(QSharedPointer<LinkConfiguration>& config);
    ~UDPLink() override;

    // LinkInterface
    QString getName() const override;
    void    requestReset() override {}
    bool    isConnected() const override { return _connectState; }

    // Restarts a bound link so that it binds with the configuration's current values.
    void    _restartConnection();

    // Learned reply targets: at most kMaxSessionTargets, each forgotten after
    // kSessionTargetSilentMsecs without a datagram from it.
    static constexpr int kMaxSessionTargets         = 64;
    static constexpr int kSessionTargetSilentMsecs  = 30 * 1000;
    void setSessionTargetSilentMsecs(int msecs) { _sessionTargetSilentMsecs = msecs; }
    int  sessionTargetCount() const;

    // The key receiveSource() gives a sender.
    static quint64 sourceKey(quint32 ipv4, quint16 port);
    // The sender's IPv4 address in a key of sourceKey(), as text; empty for any other key.
    static QString sourceHost(quint64 source);
    // The sender's port in a key of sourceKey(); 0 for any other key.
    static quint16 sourcePort(quint64 source);

    void keepReplyTarget(quint64 source) override;
    void releaseReplyTarget(quint64 source) override;
    // What is addressed to a system with senders set here goes to those senders only.
    static constexpr int kMaxSystemSenders = 16;
    void setSystemSenders(uint8_t systemId, const quint64* sources, int count) override;
    // The system a MAVLink frame is addressed to: 0 for a frame to every system, and for
    // data that is not one whole frame.
    static uint8_t addressedSystem(const QByteArray& data);
    void writeBytesToSystemThreadSafe(const char* bytes, int length, uint8_t systemId) override;

    // A datagram from the sender at ipv4:port, taken as though the socket had read it (for
    // a test that drives more traffic than the socket's read pacing lets through in its
    // time). Any thread; the datagrams are taken in order on the link's own thread.
    void takeDatagram(quint32 ipv4, quint16 port, const QByteArray& data);

protected:
    // QThread
    void run() override;

private slots:
    void _writeBytes(const QByteArray data) override;
    void _readBytes();
    // The socket has datagrams: read them now, or after the batch wait on a busy link.
    void _datagramsArrived(qint64 nowNsecs);
    bool _readsAtOnce(qint64 nowNsecs);
    // Whether the link has been taking datagrams at telemetry-burst rates lately.
    bool _busy(qint64 nowMsecs);

private:
    bool _connect() override;
    void _disconnect() override;

    bool _hardwareConnect();
    bool _isIpLocal(const QHostAddress& address) const;
    void _writeDataGram(const QByteArray& data, const UDPCLient* target);
    // Writes data to every peer, or to the senders of system only (0: every peer).
    void _writeBytesTo(const QByteArray& data, uint8_t system);
    void _answerExpected();
    void _registerZeroconf(quint16 port, const std::string& regType);
    void _deregisterZeroconf();

    struct Datagram {
        const char*     data;
        int             size;
        quint32         ipv4;
        quint16         port;
    };
    void _takeDatagram(const Datagram& datagram, qint64 nowMsecs);
    void _learnSender(const QHostAddress& sender, quint16 port, quint64 source, qint64 nowMsecs);
    void _forgetSilentTargets(qint64 nowMsecs);
    void _postReceived();
    void _deliverReceived();

    QUdpSocket*         _socket = nullptr;
    QTimer*             _readTimer = nullptr;   ///< the batch wait; a child of the socket
    QSocketNotifier*    _readNotifier = nullptr; ///< datagrams waiting; a child of the socket
    UDPConfiguration*   _udpConfig = nullptr;
    std::atomic<bool>   _connectState{false};
    std::atomic<bool>   _running{false};
    QList<QHostAddress> _localAddresses;

    // Link thread only.
    QVector<UDPSessionTarget>   _sessionTargets;
    QMutex                      _keptSourcesMutex;
    QHash<quint64, int>         _keptSources;       ///< vehicles' senders: how many keep each; guarded by _keptSourcesMutex
    using SystemSenders = QVarLengthArray<quint64, kMaxSystemSenders>;
    QMutex                      _systemSendersMutex;
    QHash<uint8_t, SystemSenders> _systemSenders;   ///< guarded by _systemSendersMutex
    std::atomic<int>            _sessionTargetCount{0};
    int                         _sessionTargetSilentMsecs = kSessionTargetSilentMsecs;
    qint64                      _lastTargetSweepMsecs = 0;
    quint64                     _datagramOrder = 0;
    QElapsedTimer               _clock;
    std::unique_ptr<char[]>     _receiveArena;      ///< one slot per datagram of a batch read
    qint64                      _rateWindowStartMsecs = 0;
    int                         _windowDatagrams = 0;       ///< taken in the current window
    int                         _lastWindowDatagrams = 0;   ///< taken in the window before it
    qint64                      _lastWriteNsecs = -1;       ///< on _clock; -1 before the first write

    // Received bytes on their way to the main thread: runs of one sender each, handed
    // over in one go however many datagrams came in since the last hand-over.
    struct ReceivedRun {
        quint64     source;
        QByteArray  bytes;
    };
    QMutex                      _inboxMutex;
    QVector<ReceivedRun>        _inbox;             ///< guarded by _inboxMutex
    bool                        _deliveryPosted = false; ///< guarded by _inboxMutex
    int                         _inboxBytes = 0;    ///< guarded by _inboxMutex
    bool                        _inboxFull = false; ///< guarded: told once per time it ran full
    QVector<ReceivedRun>        _reading;           ///< link thread: runs of the current read
    std::unique_ptr<QObject>    _mainThreadContext; ///< lives on the main thread
};
