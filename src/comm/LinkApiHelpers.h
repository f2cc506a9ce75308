#pragma once

#include <functional>

#include <QtCore/QJsonDocument>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include "LinkConfiguration.h"

class LinkManager;
class UdpApi;

Q_DECLARE_LOGGING_CATEGORY(LinkApiLog)

// The link-control API: JSON commands over UDP that create, remove, connect
// and disconnect link configurations, replies with a status code, and a
// status pass per second with the active vehicle and every configuration.
class LinkApiHelpers
{
public:
    // What the API works on. The active vehicle comes from the vehicle
    // manager above this layer: its id and name, or false when there is none.
    struct Context {
        LinkManager* linkManager = nullptr;
        UdpApi* udpApi = nullptr;
        std::function<bool(int* id, QString* name)> activeVehicle;
        // Serial port names a command may name (the machine's ports).
        std::function<QStringList()> availableSerialPorts;
        // What a command's "token" field must hold; empty: no token is asked for.
        QByteArray token;
    };

    // Writes a new random token to path, readable by this user alone, and returns it
    // (empty, with error set, when it cannot be written). Local programs that may
    // command the links read it from there and send it with each command.
    static QByteArray createTokenFile(const QString& path, QString* error);
    // Where this user's token is kept: the user's own runtime folder.
    static QString tokenFilePath();

    static void apiCmdReceived(const QByteArray& packet, const Context& context);
    static bool validateApiCommand(const QJsonDocument& command, QString& errorText);
    static bool handleCommand(const QJsonDocument& command, const Context& context, QString& resultText);
    static bool handleCreate(const QJsonObject& command, const Context& context, QString& resultText);
    static QList<LinkConfiguration*> selectConfigs(const QJsonDocument& command, const Context& context);
    static void broadcastStatus(const QString& address, int port, const Context& context);
    static LinkConfiguration::LinkType extractType(const QString& type);

    static constexpr int kReplyDelayMs = 300;
};
