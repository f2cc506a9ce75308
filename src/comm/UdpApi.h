#pragma once

#include <QtCore/QMap>
#include <QtCore/QVariantList>
#include <QtNetwork/QNetworkInterface>

#include <QtCore/QObject>
#include "UdpListener.h"

class QTimer;
class QUdpSocket;

// Multicast datagrams go to these interface types unless told otherwise:
// Ethernet, Wi-Fi and unknown (QNetworkInterface::InterfaceType values).
extern const QVariantList BROADCAST_INTERFACES;

// Plain UDP services for the program and its QML interface: listeners (one
// per address and port) and fire-and-forget datagrams, with send sockets
// cached per destination and interface for 15 s of idleness. A toolbox
// manager (the toolbox is its parent); a plain QObject, as the links are.
class UdpApi : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<UdpListener*> listeners READ listeners NOTIFY listenersChanged)

public:
    static constexpr int kSendSocketTtlMs = 15000;

    explicit UdpApi(QObject* parent = nullptr);
    ~UdpApi() override;

    static int registerQml();

    QList<UdpListener*> listeners() const { return _listeners; }
    int sendSocketCount() const { return _sendSockets.size(); }

    Q_INVOKABLE UdpListener* createListener(QString ip, int port, bool overwrite = false);
    Q_INVOKABLE UdpListener* getListener(QString ip, int port);
    Q_INVOKABLE UdpListener* getOrCreateListener(QString ip, int port);
    Q_INVOKABLE bool removeListener(QString ip, int port);
    Q_INVOKABLE bool removeListener(UdpListener* listener);
    Q_INVOKABLE UdpListener* createLocalhostListener(int port);
    Q_INVOKABLE UdpListener* getLocalhostListener(int port);
    Q_INVOKABLE bool removeLocalhostListener(int port);
    Q_INVOKABLE void sendData(QByteArray data, QString ip, int port, QVariantList interfaceTypes = BROADCAST_INTERFACES);
    Q_INVOKABLE void sendData(QString str, QString ip, int port, QVariantList interfaceTypes = BROADCAST_INTERFACES);

signals:
    void listenersChanged();

private:
    QUdpSocket* _getSendSocket(const QString& ip, int port, const QNetworkInterface& networkInterface);

    QList<UdpListener*> _listeners;
    QMap<QString, QUdpSocket*> _sendSockets;
    QMap<QString, QTimer*> _ttlTimers;
};
