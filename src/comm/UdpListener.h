#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkInterface>

class QUdpSocket;

Q_DECLARE_LOGGING_CATEGORY(UdpApiLog)

// Receives the UDP datagrams sent to one address and port and emits each
// payload. A unicast address is bound by one socket; a multicast group is
// joined on every usable network interface, kept up to date every 5 s and
// rebuilt every 5 minutes.
class UdpListener : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY networkSettingsChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY networkSettingsChanged)
    Q_PROPERTY(QStringList ifaceBlacklist READ ifaceBlacklist WRITE setIfaceBlacklist NOTIFY networkSettingsChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QString stringSelf READ stringSelf CONSTANT)
    Q_PROPERTY(QString socketString READ socketString CONSTANT)

public:
    UdpListener(QString ip, int port, QObject* parent = nullptr);
    UdpListener(const UdpListener& other);
    ~UdpListener() override;

    QString ip() const { return _ip; }
    int port() const { return _port; }
    QStringList ifaceBlacklist() const { return _ifaceBlacklist; }
    bool enabled() const { return _enabled; }
    void setIp(const QString& ip);
    void setPort(int port);
    void setIfaceBlacklist(const QStringList& blacklist);
    void setEnabled(bool enabled);

    QString socketString() const;
    QString stringSelf() const;

    // Interfaces with a socket (multicast) or "N/A" (unicast).
    QStringList boundInterfaces() const { return _sockets.keys(); }
    bool timersRunning() const { return _maintenanceTimer.isActive() || _resetTimer.isActive(); }

    // An interface is excluded when its name is a blacklist entry, or starts
    // with one followed by a digit or a separator ("docker0", "lo:1"); "lo"
    // does not exclude "wlo1".
    bool ifaceIsBlacklisted(const QString& name) const;

signals:
    void messageReceived(QByteArray packet);
    void networkSettingsChanged();
    void enabledChanged();

private slots:
    void _maintainSockets();
    void _resetSockets();
    void _handleEnabled();
    void _processMulticastData(QUdpSocket* socket, QNetworkInterface iface);
    void _processUnicastData(QUdpSocket* socket);

private:
    void _init();
    void _stop();
    void _clearSockets();
    void _destroySocket(QUdpSocket* socket);
    bool _checkValid() const;

    QString _ip;
    int _port = 0;
    QStringList _ifaceBlacklist{ QStringLiteral("lo"), QStringLiteral("docker") };
    bool _enabled = true;
    QMap<QString, QUdpSocket*> _sockets;
    QStringList _ignored;
    QTimer _maintenanceTimer;
    QTimer _resetTimer;
};
