#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <QString>

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "Utility/SteadyClock.h"

class CommandHandler;
class LinkInterface;
class LinkManager;
class MAVLinkProtocolLogging;
class OrvApplication;
class OrvToolbox;

ORV_DECLARE_LOGGING_CATEGORY(MAVLinkProtocolLog)

// What the protocol service asks of its neighbours: the application settings it
// follows, the user-message services of the application, command names from the
// mission command metadata and the number of vehicles. The toolbox-backed
// implementation answers from the real managers; the defaults below are the
// settings' defaults and plain logging, which is what a bare service gets.
class MAVLinkProtocolHost
{
public:
    virtual ~MAVLinkProtocolHost();

    // Application settings, read at the moment of use.
    virtual bool forwardMavlink();          // default false
    virtual bool telemetrySave();           // default true
    virtual bool telemetrySaveNotArmed();   // default false
    virtual bool disableAllPersistence();   // default false

    // A message dialog in the root window (empty title = application name).
    virtual void showAppMessage(const QString& message);
    // A vehicle message of type error without category.
    virtual void showErrorMessage(const QString& message);

    // The raw MAVLink name of a command, "MAV_CMD(%1)" when unknown: the name of the
    // diagnostic lines.
    virtual QString commandRawName(MAV_CMD command);
    // The command's name as the operator reads it ("Set flight mode"), "MAV_CMD(%1)"
    // when unknown: the name of the texts shown.
    virtual QString commandFriendlyName(MAV_CMD command);

    // Number of vehicles the multi-vehicle manager holds.
    virtual int vehicleCount();
};

// The one MAVLink service of the station: parses every link's bytes per channel,
// drops duplicates that arrive over several links, announces heartbeats and
// messages, sends messages, runs the command queue and the message requests, and
// keeps the telemetry log.
class MAVLinkProtocol : public QObject
{
    Q_OBJECT

public:
    enum RequestMessageResultHandlerFailureCode_t {
        RequestMessageSucceeded = 0,
        RequestMessageCommandFailed,
        RequestMessageCommandNotAcked,
        RequestMessageNotReceived,
    };
    Q_ENUM(RequestMessageResultHandlerFailureCode_t)

    // One MAVLink command as the queue keeps it.
    struct CommandPayload {
        CommandPayload(int sysId, int compId, LinkInterface* link, MAV_CMD command);
        CommandPayload(int sysId, int compId, LinkInterface* link, MAV_CMD command, int maxTries);
        // For a vehicle: its id, its default component and its priority link. A
        // template so that this library needs nothing of the vehicle's but these three.
        template <typename VehicleT, typename = decltype(std::declval<VehicleT*>()->priorityLink())>
        CommandPayload(VehicleT* vehicle, MAV_CMD command_)
            : CommandPayload(vehicle->id(), vehicle->defaultComponentId(), vehicle->priorityLink(), command_) {}

        int             sysId;
        int             compId;
        MAV_CMD         command;
        bool            ack         = true;   // queue and wait for COMMAND_ACK; false: send once, report nothing
        bool            commandInt  = false;  // COMMAND_INT instead of COMMAND_LONG
        bool            showError   = false;  // show failure texts to the user
        // With showError, false leaves the text of a refusal (a negative acknowledgement)
        // to the sender, who learns of it through mavCommandResult; the queue still says
        // when the vehicle did not respond.
        bool            showRefusal = true;
        float           param1      = 0;
        float           param2      = 0;
        float           param3      = 0;
        float           param4      = 0;
        double          param5      = 0;      // latitude (deg) for COMMAND_INT
        double          param6      = 0;      // longitude (deg) for COMMAND_INT
        float           param7      = 0;
        int             frame       = 0;      // MAV_FRAME, COMMAND_INT only
        LinkInterface*  link;
        int             tryCount    = 0;      // transmissions made so far
        int             maxTries;             // transmissions allowed
        SteadyStopwatch timer;                // since last transmission or IN_PROGRESS
        SteadyStopwatch heldSince;            // out of tries while its reply may be held back
    };

    // A request for one MAVLink message (MAV_CMD_REQUEST_MESSAGE).
    struct MessageRequest {
        MessageRequest(int sysId, int compId, LinkInterface* link, int messageId);
        template <typename VehicleT, typename = decltype(std::declval<VehicleT*>()->priorityLink())>
        MessageRequest(VehicleT* vehicle, int messageId_)
            : MessageRequest(vehicle->id(), vehicle->defaultComponentId(), vehicle->priorityLink(), messageId_) {}

        int                 sysId;
        int                 compId;
        int                 messageId;
        float               param1              = 0;    // not sent: the command's param1 is the message id
        float               param2              = 0;
        float               param3              = 0;
        float               param4              = 0;
        double              param5              = 0;
        double              param6              = 0;
        float               param7              = 0;
        bool                commandAckReceived  = false;
        bool                messageArrived      = false;
        LinkInterface*      link;
        mavlink_message_t   message;                    // the message when it came before the ack
        int                 timeoutMsecs        = 500;  // wait for the message after the ack
        SteadyStopwatch     timer;
        // Waiting to be sent: the component still has a request for another message
        // in flight (acknowledgements do not say which message they answer).
        bool                deferred            = false;
        int                 maxTries            = 0;
        // The message as a sender not yet judged the system's sent it (see senderJudged).
        bool                messageHeld         = false;
        LinkInterface*      heldLink            = nullptr;
        quint64             heldSource          = 0;
        mavlink_message_t   heldMessage;
    };

    MAVLinkProtocol(OrvApplication* app, OrvToolbox* toolbox, QObject* parent = nullptr);
    ~MAVLinkProtocol() override;

    // Neighbours. The program's start-up hands over the link manager and a host
    // backed by the toolbox; without a host the defaults of MAVLinkProtocolHost apply.
    void setLinkManager(LinkManager* linkManager) { _linkMgr = linkManager; }
    void setHost(MAVLinkProtocolHost* host);

    // The toolbox's second pass in one call: takes the link manager and the host,
    // loads the protocol settings, and connects the service to the application
    // (protocolStatusMessage, saveTelemetryLog and checkTelemetrySavePath to its
    // ...OnMainThread slots) and to the multi-vehicle manager (vehicleAdded and
    // vehicleRemoved to the vehicle count check). The connections go by signature,
    // so either object may be null (nothing is connected then).
    void setServices(LinkManager* linkManager, MAVLinkProtocolHost* host, QObject* application, QObject* multiVehicleManager);
    LinkManager* linkManager() const { return _linkMgr; }

    // ---- receive path ----
    void resetMetadataForLink(LinkInterface* link);
    bool appsComponentSeen() const { return _appsComponentSeen; }
    quint64 receivedMessageCount(int channel) const;
    quint64 duplicateMessageCount(int channel) const;

    // The duplicate test's component table: components silent for silentMsecs are
    // forgotten, and it never holds more than maxComponents (the longest silent one
    // makes room for a new one).
    void setComponentTableLimits(int maxComponents, int silentMsecs);
    int  componentTableSize() const { return static_cast<int>(_componentData.size()); }
    static constexpr int kMaxComponents         = 1024;
    static constexpr int kComponentSilentMsecs  = 60 * 1000;

    // The frames of system sysId that come over link are another aircraft's than those
    // of that id on other links (two aircraft set up with one system id): the duplicate
    // test keeps them apart, so that neither aircraft's frames are dropped as copies of
    // the other's. At most kMaxSeparateSystems are kept apart; a link deleted ends its
    // entries, and so does forgetSystem for its id.
    void setSeparateSystemOnLink(LinkInterface* link, int sysId, bool separate);
    bool separateSystemOnLink(LinkInterface* link, int sysId) const;
    static constexpr int kMaxSeparateSystems = 32;

    // Whether a reply (a command acknowledgement, a requested message) of component
    // compId that arrives now on link counts for system sysId; asked with the link's
    // present sender still set (LinkInterface::receiveSource). Without a filter every
    // reply counts.
    using ReplyFilter = std::function<bool(LinkInterface* link, int sysId, int compId)>;
    void setReplyFilter(ReplyFilter filter) { _replyFilter = std::move(filter); }
    // Whether a reply for system sysId that the filter refuses may yet be the system's: a
    // new sender with its id is heard while its known one is quiet, and is not judged yet
    // (a relay between them restarted on a new port). Meanwhile the replies from senders
    // the filter refuses are kept, and a command or request out of tries is not reported
    // as unanswered, for at most maxHoldMsecs; senderJudged() ends the wait. Without
    // a hold, nothing waits.
    using ReplyHold = std::function<bool(int sysId)>;
    static constexpr int kReplyHoldMsecs = 10000;
    void setReplyHold(ReplyHold hold, int maxHoldMsecs = kReplyHoldMsecs)
    {
        _replyHold = std::move(hold);
        _replyHoldMsecs = maxHoldMsecs;
    }
    // Told just before a command for system sysId goes out (its first try or a retry): the
    // system's traffic may move to another link first (moveSystemRequests), the link its
    // own senders are heard on now, not one they have been quiet on for the silence bound.
    using BeforeCommand = std::function<void(int sysId)>;
    void setBeforeCommand(BeforeCommand before) { _beforeCommand = std::move(before); }
    // The sender source on link has been judged: it is system sysId's own now (its kept
    // replies count, as if they came now), or another's (its kept replies are dropped).
    // Called while the link's present sender is still that source.
    void senderJudged(LinkInterface* link, quint64 source, int sysId, bool isSystem);

    // A frame from source on link dropped as a copy of one that firstSource on firstLink
    // got in first: told while the frame is parsed (the observer must not remove links).
    // The observer answers whether the copy is taken all the same: the frame it copies
    // went to no one (it came from a sender that is not the system's own there), this one
    // does.
    struct FrameCopy {
        LinkInterface*  link;
        quint64         source;
        LinkInterface*  firstLink;
        quint64         firstSource;
        uint8_t         sysId;
        uint8_t         compId;
        uint32_t        lag;            // frames of the component taken since the first
        const mavlink_message_t* frame; // the copy
    };
    using CopyObserver = std::function<bool(const FrameCopy& copy)>;
    void setCopyObserver(CopyObserver observer) { _copyObserver = std::move(observer); }

    // ---- sending, version, settings ----
    bool     sendMessageOnLink(LinkInterface* link, mavlink_message_t message);
    // The same for a message meant for system destinationSystem only, whether or not it
    // names a target (LinkInterface::writeBytesToSystemThreadSafe).
    bool     sendMessageOnLink(LinkInterface* link, mavlink_message_t message, uint8_t destinationSystem);
    void     setVersion(unsigned version);
    unsigned getCurrentVersion() const { return _currentVersion; }
    int      getSystemId() const { return _systemId; }
    bool     versionCheckEnabled() const { return _enableVersionCheck; }
    void     suspendLogForReplay(bool suspend) { _logSuspendReplay = suspend; }

    // ---- command queue ----
    // True when the command was sent or queued; false when it was refused (a duplicate
    // of one still waiting, or a position out of range).
    bool sendMavCommand(const CommandPayload& payload);
    void setHighLatency(int vehicleId, bool highLatency);
    static int  commandRetryCount  (MAV_CMD command);
    // What the queue shows when the vehicle refuses the command with this result
    // ("%1 command denied", the command named as the operator knows it); empty for a
    // result that is no refusal.
    QString commandRefusalText(MAV_CMD command, MAV_RESULT result) const;
    static bool canDuplicateCommand(MAV_CMD command);
    // Timer durations of the command queue (ms); handlers made afterwards use them.
    void setCommandTimeouts(int checkIntervalMsecs, int ackTimeoutMsecs, int highLatencyAckTimeoutMsecs);
    CommandHandler* _findQueueEntry(int sysId, int compId) const;

    // ---- message requests ----
    void requestMavlinkMessage(MessageRequest* request);
    void requestMavlinkMessage(MessageRequest* request, int maxTries);
    void deleteMavlinkMessageReq(MessageRequest* request);
    // Drops the commands and message requests still waiting for a system that has gone
    // (its vehicle was removed): nobody waits for their results any more, and a vehicle
    // of the same id that comes back must not find its own requests refused as duplicates.
    void forgetSystem(int sysId);
    // The commands and message requests still waiting for system sysId on link from are
    // sent on link to from their next try on: the system's vehicle has left from and is
    // heard on to now.
    void moveSystemRequests(int sysId, LinkInterface* from, LinkInterface* to);
    int  pendingCommandCount(int sysId) const;
    int  pendingMessageRequestCount() const { return _messageRequests.count(); }

    // ---- telemetry log ----
    MAVLinkProtocolLogging* logger() const { return _logger; }

    static constexpr int kGcsComponentId = 190; // MAV_COMP_ID_MISSIONPLANNER

signals:
    void vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void messageReceived(LinkInterface* link, mavlink_message_t message);
    void protocolStatusMessage(const QString& title, const QString& message);
    void mavlinkMessageStatus(int uasId, QString totalSent, QString totalDuplicate);
    void saveTelemetryLog(QString tempLogfile);
    void checkTelemetrySavePath();
    void mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int progress);
    void mavCommandParamResult(int vehicleId, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int param1, int param3);
    void mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode, mavlink_message_t message);
    void systemIdChanged(int systemId);

public slots:
    void receiveBytes(LinkInterface* link, QByteArray b);
    void logSentBytes(LinkInterface* link, QByteArray b);
    void setSystemId(int id);
    void enableVersionCheck(bool enabled);
    void loadSettings();
    void storeSettings();
    void checkForLostLogFiles();
    void deleteTempLogFiles();

private slots:
    void _vehicleCountChanged();
    bool _closeLogFile();
    void _startLogging();

private:
    friend class CommandHandler;
    friend class MAVLinkProtocolLogging;

    // One entry per MAVLink component heard recently, shared by all links. For the
    // duplicate test it keeps, per sequence number, a keyed 64-bit digest of the last
    // accepted frames instead of the frames themselves: about 6 KB per component.
    struct MavlinkComponentData {
        static constexpr int kMaxKept = 3;
        bool                seen = false;
        uint8_t             lastSequence = 0;
        uint8_t             lastSlot = 0;   // sender (of _senderSlots) of the last frame taken
        qint64              lastHeardMsecs = 0;
        uint64_t            lastUse = 0;    // order of last use, for making room
        // A kept message is a recent one while fewer than kRecentMessages messages of the
        // component were taken after it: half the sequence space, so a copy that arrives
        // through another link or out of order is still recognised, while a message that
        // repeats, byte for byte, one from a whole sequence wrap ago is new data.
        static constexpr uint32_t kRecentMessages = 128;
        // Nor is one kept longer ago than a copy takes on its way through another link: while
        // the aircraft is unheard (a fade) its sequence runs on with nothing taken, and a frame
        // it repeats byte for byte a wrap later (the same heartbeat) is new data all the same.
        static constexpr uint32_t kRecentMsecs = 2000;
        uint32_t            accepted = 0;   // messages taken so far
        std::array<uint8_t, 256>                            next{};     // slot the next digest goes to
        std::array<std::array<uint64_t, kMaxKept>, 256>     digests{};  // 0 = empty slot
        std::array<std::array<uint32_t, kMaxKept>, 256>     keptAt{};   // `accepted` when each was kept
        std::array<std::array<uint32_t, kMaxKept>, 256>     keptMsecs{};    // the steady clock's msecs (its low bits) then
        bool recent(uint8_t sequence, int i, qint64 nowMsecs) const
        {
            return accepted - keptAt[sequence][i] < kRecentMessages
                   && static_cast<uint32_t>(nowMsecs) - keptMsecs[sequence][i] < kRecentMsecs;
        }
        // Who brought each kept frame first (a copy across tables kept apart: the sender it copies), of _senderSlots.
        std::array<std::array<uint8_t, kMaxKept>, 256>      keptFrom{};
    };

    // Whether the frame from the sender in slot (of _senderSlots) is a copy of one taken
    // before; *firstSlot: the sender of the frame it copies when that is another (else 0),
    // *lag the frames of the component taken since.
    bool _isDuplicate(const mavlink_message_t& message, LinkInterface* link, uint8_t slot, uint8_t* firstSlot, uint32_t* lag);
    // A frame not taken as a copy in its own table (group): whether it copies a recent
    // one of the same system in a table kept apart from it (sets *firstSlot and *lag).
    void _copyAcrossApart(const mavlink_message_t& message, uint64_t digest, uint32_t group, uint8_t slot, uint8_t* firstSlot,
                          uint32_t* lag) const;
    // The slot of a link and its present sender, made when there is none (the slot
    // used longest ago makes room).
    uint8_t _senderSlot(LinkInterface* link, uint8_t channel, quint64 source);
    uint64_t _frameDigest(const mavlink_message_t& message) const;
    MavlinkComponentData& _componentEntry(uint32_t key, qint64 nowMsecs);
    // The group of the duplicate test for system sysId on link: 0 unless kept apart.
    uint32_t _separateGroup(LinkInterface* link, int sysId) const;
    bool _replyCounts(LinkInterface* link, int sysId, int compId) const { return !_replyFilter || _replyFilter(link, sysId, compId); }
    bool _repliesHeld(int sysId) const { return _replyHold && _replyHold(sysId); }
    void _beforeCommandTo(int sysId) const { if (_beforeCommand) { _beforeCommand(sysId); } }
    void _dropSilentComponents(qint64 nowMsecs);
    void _forward(const mavlink_message_t& message);
    void _emitStatistics(int uasId);
    bool _linkHeld(LinkInterface* link) const;
    MAVLinkProtocolHost* _hostOrDefault() const { return _host ? _host : _defaultHost.get(); }

    // command queue
    void _sendMavCommand(const CommandPayload& payload);
    void _handleCommandAck(LinkInterface* link, const mavlink_message_t& ack);

    // message requests
    void _messageRequestHandler(int messageId, int sysId, int compId, const mavlink_command_ack_t& ack, bool noResponse);
    void _messageReceived(LinkInterface* link, const mavlink_message_t& message);
    void _requestMavlinkMessage(MessageRequest* request, int maxTries);
    bool _sendMessageRequest(MessageRequest* request);
    void _sendDeferredMessageRequest(int sysId, int compId);
    static mavlink_message_t _emptyMessage(int sysId, int compId, int messageId);

    OrvApplication*                         _app        = nullptr;
    OrvToolbox*                             _toolbox    = nullptr;
    LinkManager*                            _linkMgr    = nullptr;
    MAVLinkProtocolHost*                    _host       = nullptr;
    std::unique_ptr<MAVLinkProtocolHost>    _defaultHost;

    std::array<quint64, MAVLINK_COMM_NUM_BUFFERS> _totalReceiveCounter{};
    std::array<quint64, MAVLINK_COMM_NUM_BUFFERS> _totalDuplicateCounter{};
    std::array<quint64, MAVLINK_COMM_NUM_BUFFERS> _channelSource{};   // sender of the channel's last bytes
    struct SenderSlot {
        LinkInterface*  link = nullptr;     // compared only, never used
        quint64         source = 0;
        uint64_t        lastUse = 0;        // _senderUseCounter when last heard; 0: never
    };
    std::array<SenderSlot, 256>             _senderSlots{};     // slot 0: none
    uint64_t                                _senderUseCounter = 0;
    std::array<uint8_t, MAVLINK_COMM_NUM_BUFFERS> _channelSenderSlot{};  // the channel's present sender; 0: not looked up
    CopyObserver                            _copyObserver;
    // Keyed by group << 16 | system id << 8 | component id.
    std::map<uint32_t, std::unique_ptr<MavlinkComponentData>> _componentData;
    struct SeparateSystem {
        LinkInterface*          link;
        QPointer<LinkInterface> alive;
        int                     sysId;
        uint32_t                group;      // 1 and up
    };
    QVector<SeparateSystem>                 _separateSystems;
    ReplyFilter                             _replyFilter;
    ReplyHold                               _replyHold;
    BeforeCommand                           _beforeCommand;
    int                                     _replyHoldMsecs = kReplyHoldMsecs;
    int                                     _maxComponents = kMaxComponents;
    int                                     _componentSilentMsecs = kComponentSilentMsecs;
    qint64                                  _lastComponentSweepMsecs = 0;
    uint64_t                                _componentUseCounter = 0;
    std::array<uint64_t, 2>                 _digestKey{};
    bool                                    _appsComponentSeen = false;

    int                                     _systemId           = 255;
    unsigned                                _currentVersion     = 200;
    bool                                    _enableVersionCheck = true;
    bool                                    _logSuspendReplay   = false;

    MAVLinkProtocolLogging*                 _logger = nullptr;

    QMap<int, QMap<int, CommandHandler*>>   _commandQueues;
    int                                     _commandCheckIntervalMsecs      = 500;
    int                                     _ackTimeoutMsecs                = 3000;
    int                                     _highLatencyAckTimeoutMsecs     = 6000;

    QList<MessageRequest*>                  _messageRequests;

    static const char* _settingsGroup;
    static const char* _versionCheckKey;
    static const char* _systemIdKey;
};
