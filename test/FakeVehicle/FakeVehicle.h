#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QElapsedTimer>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

#include "MAVLinkLib.h"

class QProcess;
class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QUdpSocket;

// A MAVLink vehicle for tests. It talks to the station over any number of
// transports at once (UDP and TCP on 127.0.0.1, a pty pair made by socat that
// the station opens as a serial port), sends heartbeats and scripted messages,
// answers commands by rules, and records everything it receives.
//
// Every message it sends of its own accord (sendMessage, heartbeats, scripts,
// telemetry) goes out on all its transports with the same bytes, so two
// transports give the station the same packet over two links; answers to
// commands go back on the transport the command came in on. Its sequence
// numbers and outbound protocol version are its own (it keeps its own parser
// and sender state, not one of the library's channels).
//
// Extending it: a handler for further message ids can be added with
// setMessageHandler(); later subsystems (parameters, missions, file transfer)
// add their protocol ends that way. Without a mission peer the vehicle answers
// mission list requests with an empty plan.
class FakeVehicle : public QObject
{
    Q_OBJECT

public:
    // How the vehicle answers one command.
    struct CommandRule {
        MAV_RESULT  result          = MAV_RESULT_ACCEPTED;
        bool        neverAnswer     = false;    // leave every copy unanswered
        int         ignoreFirst     = 0;        // leave the first copies unanswered
        int         inProgressAcks  = 0;        // IN_PROGRESS acks before the final one
        int         inProgressIntervalMsecs = 0;// spacing of the IN_PROGRESS acks (0: all at once)
        uint8_t     progress        = 0;        // progress field of the acks
        int         ackComponentId  = -1;       // sender component of the ack; -1 = the vehicle's
        bool        finalAck        = true;     // false: only the IN_PROGRESS acks
        // MAV_CMD_REQUEST_MESSAGE: send the requested message before the ack,
        // after it, or not at all (see setRequestableMessage).
        enum MessageOrder { MessageAfterAck, MessageBeforeAck, NoMessage };
        MessageOrder messageOrder   = MessageAfterAck;
    };

    // One command as the vehicle received it.
    struct ReceivedCommand {
        int         transport;
        bool        commandInt;
        uint8_t     senderSystem;
        uint8_t     senderComponent;
        uint8_t     targetSystem;
        uint8_t     targetComponent;
        uint16_t    command;
        uint8_t     confirmation;
        uint8_t     frame;
        float       param1, param2, param3, param4;
        double      param5, param6;     // x, y as sent (COMMAND_INT: scaled integers)
        float       param7;
        qint64      msecsSinceStart;    // when it arrived
    };

    explicit FakeVehicle(int systemId = 1, int componentId = 1, QObject* parent = nullptr);
    ~FakeVehicle() override;

    int systemId() const    { return _systemId; }
    int componentId() const { return _componentId; }
    void setIdentity(int systemId, int componentId) { _systemId = systemId; _componentId = componentId; }

    // ---- transports; each returns its index, or -1 on failure ----
    // A UDP socket on 127.0.0.1 (any free port) that sends to 127.0.0.1:stationPort.
    // With stationPort 0 it learns the station's port from the first datagram it
    // receives and sends nothing before. A later sender replaces the learned port.
    // localPort binds a given port instead of a free one (a peer that sends to a fixed
    // port, such as an autopilot's payload link). host binds another loopback address
    // (127.0.0.x) instead of 127.0.0.1: a vehicle whose computer has its own address.
    int addUdpTransport(quint16 stationPort = 0, quint16 localPort = 0, const QString& host = QString());
    quint16 udpLocalPort(int transport) const;
    // The socket of a UDP transport (-1 when there is none), for a sender on a thread of
    // its own whose datagrams must come from the vehicle's own address: it only sends.
    int udpSocketDescriptor(int transport) const;
    // Datagrams of a UDP transport leave at most one per intervalMsecs, in order (a peer
    // that takes messages only so fast, such as an autopilot forwarding them from a slow
    // payload link); 0 sends each at once.
    void setUdpPacing(int transport, int intervalMsecs);
    // A UDP transport sends to another of the station's ports from now on, from the same
    // address (a router whose output the operator moves to another link).
    void setUdpStationPort(int transport, quint16 stationPort);
    // A TCP server on 127.0.0.1 (any free port); every accepted connection joins
    // the transport. Returns the transport index; the port is tcpServerPort().
    int listenTcp();
    quint16 tcpServerPort(int transport) const;
    int tcpConnectionCount(int transport) const;
    // A pty pair made by socat; the vehicle holds one end, stationPtyPath() is
    // the other end for the station's serial link.
    int addPtyTransport();
    QString stationPtyPath(int transport) const;
    int transportCount() const { return _transports.count(); }

    // ---- sending ----
    // Outbound MAVLink version of the vehicle (MAVLink 2 by default).
    void setMavlink1(bool mavlink1);
    // Packs a heartbeat with the vehicle's ids (and its next sequence number).
    mavlink_message_t heartbeat(uint8_t baseMode = 0, uint32_t customMode = 0, uint8_t systemStatus = MAV_STATE_ACTIVE);
    // Rewrites a packed message's header with the vehicle's ids, its next
    // sequence number and version, and recomputes the checksum.
    void finalize(mavlink_message_t& message);
    void finalize(mavlink_message_t& message, uint8_t sysId, uint8_t compId, uint8_t sequence);
    static void finalize(mavlink_message_t& message, uint8_t sysId, uint8_t compId, uint8_t sequence, bool mavlink1);
    // Serialises a message the way it goes on the wire.
    static QByteArray frame(const mavlink_message_t& message);
    // What a component that holds no files answers a file-transfer request with (an end of
    // session or a reset is acknowledged, anything else is "file not found"), from
    // systemId and the request's target component, not yet finalized.
    static mavlink_message_t noFilesAnswer(const mavlink_message_t& request, uint8_t systemId);
    // A copy of a MAVLink 2 frame marked signed, with the given signature bytes
    // appended and the checksum recomputed. The station holds no key.
    static QByteArray signedFrame(const mavlink_message_t& message, const QByteArray& signature13);

    void sendMessage(const mavlink_message_t& message);                 // all transports
    void sendMessageOn(int transport, const mavlink_message_t& message);
    void sendBytes(const QByteArray& bytes);                            // all transports
    void sendBytesOn(int transport, const QByteArray& bytes);
    // A vehicle out of reach (its radio dropped out): nothing it sends, answers included,
    // leaves it while muted; what it receives is still recorded.
    void setMuted(bool muted) { _muted = muted; }
    // The same for one transport only (a port the vehicle's frames leave by in turn).
    void setTransportMuted(int transport, bool muted)
    {
        if (muted) {
            _mutedTransports.insert(transport);
        } else {
            _mutedTransports.remove(transport);
        }
    }
    // What the vehicle sends on all its transports leaves on this one first (-1: in their
    // order): a relay on another port that passes each frame on just before its own copy.
    void setFirstTransport(int transport) { _firstTransport = transport; }

    // Heartbeats every intervalMsecs on all transports (the first at once).
    void startHeartbeats(int intervalMsecs = 1000);
    void stopHeartbeats();
    // The flight mode the periodic heartbeats report.
    void setHeartbeatMode(uint8_t baseMode, uint32_t customMode) { _heartbeatBaseMode = baseMode; _heartbeatCustomMode = customMode; }
    // The system state the periodic heartbeats report (MAV_STATE_ACTIVE unless set).
    void setHeartbeatSystemStatus(uint8_t systemStatus) { _heartbeatSystemStatus = systemStatus; }
    void setArmed(bool armed) { _armed = armed; }
    void setVehicleType(MAV_TYPE type, MAV_AUTOPILOT autopilot) { _type = type; _autopilot = autopilot; }

    // Autopilot-style telemetry: heartbeats at 1 Hz and a rotating mix of SYS_STATUS,
    // ATTITUDE, GLOBAL_POSITION_INT, GPS_RAW_INT and VFR_HUD, messagesPerSecond in
    // all, sent in 10 ms bursts.
    void startTelemetry(int messagesPerSecond = 50);
    void stopTelemetry();
    // Where the telemetry puts the vehicle (degrees * 1e7).
    void setTelemetryPosition(int32_t latE7, int32_t lonE7) { _telemetryLatE7 = latE7; _telemetryLonE7 = lonE7; }
    // The height above home in the telemetry's GLOBAL_POSITION_INT, in mm (10 m unset).
    void setTelemetryRelativeAltitude(int32_t relativeAltMm) { _telemetryRelativeAltMm = relativeAltMm; }
    int  telemetrySent() const { return _telemetrySent; }

    // A scripted stream: the messages go out one by one, intervalMsecs apart.
    void playScript(const QList<mavlink_message_t>& messages, int intervalMsecs);

    // ---- answering ----
    void setCommandRule(int command, const CommandRule& rule) { _rules[command] = rule; }
    // Without rules, commands are accepted; MAV_CMD_REQUEST_MESSAGE for a message the
    // vehicle cannot send (nothing set for it) is answered UNSUPPORTED.
    void setDefaultCommandRule(const CommandRule& rule) { _defaultRule = rule; _defaultRuleSet = true; }
    // The message sent back for MAV_CMD_REQUEST_MESSAGE of its id.
    void setRequestableMessage(int messageId, std::function<mavlink_message_t()> maker) { _requestable[messageId] = std::move(maker); }
    // How MAV_CMD_REQUEST_MESSAGE for one message id is answered, over the command rule
    // of MAV_CMD_REQUEST_MESSAGE: left unanswered, or answered with another result.
    struct MessageRequestRule {
        bool        silent = false;
        MAV_RESULT  result = MAV_RESULT_ACCEPTED;
    };
    void setMessageRequestRule(int messageId, const MessageRequestRule& rule) { _requestRules[messageId] = rule; }

    // AUTOPILOT_VERSION as the vehicle reports it when asked (MAV_CMD_REQUEST_MESSAGE 148).
    struct AutopilotVersion {
        uint64_t    capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT
                                   | MAV_PROTOCOL_CAPABILITY_COMMAND_INT;
        uint32_t    flightSwVersion = 0;
        uint32_t    middlewareSwVersion = 0;
        uint8_t     flightCustomVersion[8] = {};
        uint64_t    uid = 0;
    };
    void setAutopilotVersion(const AutopilotVersion& version);

    // Standard modes: AVAILABLE_MODES answers MAV_CMD_REQUEST_MESSAGE 435 with param2 0
    // (every mode, in list order) or n (the mode with index n); modes are numbered
    // from 1 in list order. fullRequestModeCount >= 0 sends only that many modes for a
    // full request (the rest must be asked for one by one).
    struct FlightMode {
        uint32_t    customMode = 0;
        uint8_t     standardMode = 0;
        uint32_t    properties = 0;
        QByteArray  name;
    };
    void setAvailableModes(const QList<FlightMode>& modes, int fullRequestModeCount = -1);
    mavlink_message_t availableModesMessage(int index);         // index from 1
    mavlink_message_t currentModeMessage(uint32_t customMode, uint32_t intendedCustomMode, uint8_t standardMode = 0);
    mavlink_message_t availableModesMonitorMessage(uint8_t seq);

    // Without a file server (FakeFtpServer) the vehicle's own component answers every
    // file request "file not found"; this adds another component of the vehicle that
    // answers so (a companion computer without the files asked for).
    void answerFilesMissing(int componentId) { _filelessComponents.insert(componentId); }

    // Own handling of a message id (the command rules still apply to commands).
    void setMessageHandler(int messageId, std::function<void(int transport, const mavlink_message_t&)> handler) { _handlers[messageId] = std::move(handler); }
    void removeMessageHandler(int messageId) { _handlers.remove(messageId); }
    // Commands addressed to one component (a gimbal, a camera) answered by that
    // component's handler instead of the command rules; they are still recorded.
    void setComponentCommandHandler(int componentId, std::function<void(int transport, const ReceivedCommand&)> handler)
    {
        _componentCommandHandlers[componentId] = std::move(handler);
    }
    void removeComponentCommandHandler(int componentId) { _componentCommandHandlers.remove(componentId); }
    // A COMMAND_ACK for a received command, sent from fromComponent of this system.
    void sendCommandAck(const ReceivedCommand& command, MAV_RESULT result, int fromComponent)
    {
        _sendAck(command.transport, command.command, result, 0, fromComponent, command);
    }

    // ---- what arrived ----
    const QList<ReceivedCommand>&   receivedCommands() const { return _commands; }
    int                             commandCount(int command) const;
    // The last command of that id received (all zero when none came).
    ReceivedCommand                 lastCommand(int command) const;
    const QList<mavlink_message_t>& receivedMessages() const { return _messages; }
    int                             messageCount(int messageId) const;
    QByteArray                      receivedBytes(int transport) const;
    int                             parseErrors() const;
    void                            clearReceived();

signals:
    void messageReceived(int transport, mavlink_message_t message);
    void commandReceived(FakeVehicle::ReceivedCommand command);

private:
    struct Transport {
        enum Kind { Udp, Tcp, Pty } kind;
        QUdpSocket*             udp = nullptr;
        quint16                 stationPort = 0;
        QTimer*                 pacer = nullptr;        // drains paced when set
        QList<QByteArray>       paced;
        QTcpServer*             server = nullptr;
        QList<QTcpSocket*>      tcpClients;
        QProcess*               socat = nullptr;
        int                     ptyFd = -1;
        QSocketNotifier*        notifier = nullptr;
        QString                 stationPty;
        mavlink_channel_state_t rxState;    // own parser state, not a library channel
        QByteArray              received;
    };

    void _bytesIn(int transport, const QByteArray& bytes);
    void _handleMessage(int transport, const mavlink_message_t& message);
    void _handleCommand(int transport, const ReceivedCommand& command);
    mavlink_message_t _telemetryMessage(int index);
    void _sendAck(int transport, uint16_t command, MAV_RESULT result, uint8_t progress, int ackComponent, const ReceivedCommand& cmd);

    int                                 _systemId;
    int                                 _componentId;
    MAV_TYPE                            _type = MAV_TYPE_QUADROTOR;
    MAV_AUTOPILOT                       _autopilot = MAV_AUTOPILOT_PX4;
    bool                                _armed = false;
    bool                                _muted = false;
    QSet<int>                           _mutedTransports;
    int                                 _firstTransport = -1;
    uint8_t _heartbeatBaseMode = 0;
    uint32_t _heartbeatCustomMode = 0;
    uint8_t _heartbeatSystemStatus = MAV_STATE_ACTIVE;
    mavlink_status_t                    _txStatus;
    QList<Transport*>                   _transports;
    QTimer                              _heartbeatTimer;
    QTimer                              _telemetryTimer;
    int                                 _telemetryRate = 0;
    int                                 _telemetrySent = 0;
    qint64                              _telemetryStartMsecs = 0;
    QHash<int, CommandRule>             _rules;
    bool _canSend(int messageId) const;
    int32_t _telemetryLatE7 = 473977420;
    int32_t _telemetryLonE7 = 85455940;
    int32_t _telemetryRelativeAltMm = 10000;
    void _answerWithoutFiles(int transport, const mavlink_message_t& message);

    CommandRule                         _defaultRule;
    bool                                _defaultRuleSet = false;
    QSet<int>                           _filelessComponents;
    QHash<int, int>                     _commandSeen;
    QHash<int, std::function<mavlink_message_t()>> _requestable;
    QHash<int, MessageRequestRule>      _requestRules;
    QList<FlightMode>                   _availableModes;
    int                                 _fullRequestModeCount = -1;
    QHash<int, std::function<void(int, const mavlink_message_t&)>> _handlers;
    QHash<int, std::function<void(int, const ReceivedCommand&)>> _componentCommandHandlers;
    QList<ReceivedCommand>              _commands;
    QList<mavlink_message_t>            _messages;
    qint64                              _startMsecs;
};

Q_DECLARE_METATYPE(FakeVehicle::ReceivedCommand)
