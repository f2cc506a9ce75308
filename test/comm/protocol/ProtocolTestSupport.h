#pragma once

// Shared set-up of the protocol service tests: a link manager and the protocol
// service wired together, real UDP links on the loopback interface, a host that
// records what the service shows the user, and message builders.

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <QUdpSocket>

#include "FakeVehicle.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MAVLinkProtocolLogging.h"
#include "UDPLink.h"

// Waits (processing events) until expr holds or timeout ms passed; for
// functions that return a value, where QTRY_VERIFY cannot be used.
#define WAIT_UNTIL(expr, timeout) \
    do { QElapsedTimer _t; _t.start(); while (!(expr) && _t.elapsed() < (timeout)) QTest::qWait(10); } while (0)

// Settings and the temporary folder of the test process go to a folder of its own.
class IsolatedEnvironment
{
public:
    IsolatedEnvironment()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
        QCoreApplication::setApplicationName(QStringLiteral("ProtocolTest"));
        QDir(_root.path()).mkpath(QStringLiteral("tmp"));
        QDir(_root.path()).mkpath(QStringLiteral("config"));
        qputenv("TMPDIR", QFile::encodeName(tempPath()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_root.filePath(QStringLiteral("config"))));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
    }

    QString tempPath() const { return _root.filePath(QStringLiteral("tmp")); }

    QTemporaryDir _root;
};

class RecordingHost : public MAVLinkProtocolHost
{
public:
    bool forwardMavlink() override        { return forward; }
    bool telemetrySave() override         { return save; }
    bool telemetrySaveNotArmed() override { return saveNotArmed; }
    bool disableAllPersistence() override { return disablePersistence; }
    int  vehicleCount() override          { return vehicles; }
    void showAppMessage(const QString& message) override   { appMessages.append(message); }
    void showErrorMessage(const QString& message) override { errorMessages.append(message); }
    // Names as the command metadata gives them, for the one command the texts are tested with.
    QString commandRawName(MAV_CMD command) override
    {
        return command == MAV_CMD_COMPONENT_ARM_DISARM ? QStringLiteral("MAV_CMD_COMPONENT_ARM_DISARM") : MAVLinkProtocolHost::commandRawName(command);
    }
    QString commandFriendlyName(MAV_CMD command) override
    {
        return command == MAV_CMD_COMPONENT_ARM_DISARM ? QStringLiteral("Arm or disarm") : MAVLinkProtocolHost::commandFriendlyName(command);
    }

    bool forward = false;
    bool save = true;
    bool saveNotArmed = false;
    bool disablePersistence = false;
    int  vehicles = 0;
    QStringList appMessages;
    QStringList errorMessages;
};

class ProtocolFixture
{
public:
    ProtocolFixture()
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
    {
        protocol.setHost(&host);
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
    }

    ~ProtocolFixture()
    {
        linkManager.disconnectAll();
    }

    // A connected UDP link bound to any free port, sending to 127.0.0.1:targetPort
    // when given.
    LinkInterface* addUdpLink(const QString& name, quint16 targetPort = 0, bool highLatency = false)
    {
        auto* config = new UDPConfiguration(name);
        config->setLocalPort(0);
        config->setDynamic(true);
        config->setHighLatency(highLatency);
        if (targetPort != 0) {
            config->addHost(QStringLiteral("127.0.0.1"), targetPort);
        }
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        LinkInterface* link = linkManager.createConnectedLink(shared);
        if (link) {
            WAIT_UNTIL(link->isConnected(), 5000);
        }
        return link;
    }

    // A connected UDP link that listens on a free port of its own, given in port, for
    // senders that write to it.
    LinkInterface* addListeningUdpLink(const QString& name, quint16& port)
    {
        {
            QUdpSocket probe;
            if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
                return nullptr;
            }
            port = probe.localPort();
        }
        auto* config = new UDPConfiguration(name);
        config->setLocalPort(port);
        config->setDynamic(true);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        LinkInterface* link = linkManager.createConnectedLink(shared);
        if (link) {
            WAIT_UNTIL(link->isConnected(), 5000);
        }
        return link;
    }

    // Members in this order: links go before the service they are wired to.
    RecordingHost   host;
    MAVLinkProtocol protocol;
    LinkManager     linkManager;

};

namespace msgs {

inline mavlink_message_t heartbeat(uint8_t sysId, uint8_t compId, uint8_t seq, bool mavlink1 = false,
                                   uint8_t baseMode = 0, uint8_t autopilot = MAV_AUTOPILOT_PX4, uint8_t type = MAV_TYPE_QUADROTOR)
{
    mavlink_message_t m;
    memset(&m, 0, sizeof(m));
    mavlink_msg_heartbeat_pack_chan(sysId, compId, MAVLINK_COMM_0, &m, type, autopilot, baseMode, 0, MAV_STATE_ACTIVE);
    FakeVehicle::finalize(m, sysId, compId, seq, mavlink1);
    return m;
}

// A message whose payload differs by `variant`.
inline mavlink_message_t attitude(uint8_t sysId, uint8_t compId, uint8_t seq, int variant, bool mavlink1 = false)
{
    mavlink_message_t m;
    memset(&m, 0, sizeof(m));
    mavlink_msg_attitude_pack_chan(sysId, compId, MAVLINK_COMM_0, &m, static_cast<uint32_t>(1000 + variant),
                                   0.1f * variant, 0.2f, 0.3f, 0.01f, 0.02f, 0.03f);
    FakeVehicle::finalize(m, sysId, compId, seq, mavlink1);
    return m;
}

inline QByteArray bytes(const mavlink_message_t& m)
{
    return FakeVehicle::frame(m);
}

} // namespace msgs
