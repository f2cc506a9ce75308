/*
 * Declares a TCP link that is itself a thread, and the configuration that names its peer. The link
 * keeps a plain pointer to its configuration and reads address and port from it when connecting;
 * the configuration in turn restarts the link when its settings are applied. Connecting and
 * disconnecting are private, left to the friend classes.
 */
#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"

#include <QAbstractSocket>
#include <QHostAddress>

#include <atomic>

class QTcpSocket;
class QTimer;

class TCPConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    Q_PROPERTY(quint16 port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)

    TCPConfiguration(const QString& name);
    TCPConfiguration(TCPConfiguration* source);

    quint16             port() const    { return _port; }
    const QHostAddress& address()       { return _address; }
    // The numeric address, not the name given to setHost(), which is resolved at once and not
    // kept.
    const QString       host()          { return _address.toString(); }
    void                setPort(quint16 port) { _port = port; }
    void                setAddress(const QHostAddress& address) { _address = address; }
    void                setHost(const QString host);

    bool        isAutoConnectAllowed() override { return true; }
    bool        isHighLatencyAllowed() override { return true; }
    LinkType    type() override                 { return LinkConfiguration::TypeTcp; }
    void        loadSettings(QSettings& settings, const QString& root) override;
    void        saveSettings(QSettings& settings, const QString& root) override;
    QString     settingsURL() override          { return QStringLiteral("TcpSettings.qml"); }
    QString     settingsTitle() override        { return tr("TCP Link Settings"); }
    void        updateSettings() override;
    void        copyFrom(LinkConfiguration* source) override;

signals:
    void portChanged();
    void hostChanged();

private:
    QHostAddress _address;
    quint16      _port;
};

class TCPLink : public LinkInterface
{
    Q_OBJECT

    friend class TCPConfiguration;
    friend class LinkManager;
    friend class TCPLinkTest;

public:
    TCPLink(QSharedPointer<LinkConfiguration>& config);
    ~TCPLink() override;

    QTcpSocket* getSocket() { return _socket; }

    // LinkInterface
    QString getName() const override;
    void    requestReset() override {}
    bool    isConnected() const override { return _socketIsConnected; }

private slots:
    void _writeBytes(const QByteArray data) override;
    void _readBytes();

public slots:
    void waitForBytesWritten(int msecs);
    void waitForReadyRead(int msecs);

protected slots:
    void _socketError(QAbstractSocket::SocketError socketError);
    void _trySocketReconnect();
    void _stopReconnectTimer();

protected:
    // QThread
    void run() override;

private:
    bool _connect() override;
    void _disconnect() override;

    bool _hardwareConnect();
    void _restartConnection();

    // The object held by the shared configuration passed to the constructor; null if that is of
    // another type.
    TCPConfiguration*   _tcpConfig;
    // Belongs to the link's thread. It can outlast a connection the peer has closed, so a non-null
    // socket does not mean connected.
    QTcpSocket*         _socket = nullptr;
    // Atomic because isConnected() may be called from other threads while the link's thread
    // changes it.
    std::atomic<bool>   _socketIsConnected{false};
    QTimer*             _reconnectTimer = nullptr;
    // Needs no lock: run() writes it, and another thread touches it only after wait() has
    // returned.
    bool                _closedAfterStop = false;
};
