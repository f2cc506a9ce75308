/*
 * Turns the bytes of the links into MAVLink messages, sorts out copies that come over several
 * paths, and passes the rest to the forwarding link, the telemetry log and the signals.
 * receiveBytes drives that path in a fixed order: parser, sender slot, copy check, observer,
 * forwarding and logging, acknowledgements and requested messages, then messageReceived. Commands
 * that want an acknowledgement wait in one CommandHandler per system and component, and a message
 * request is such a command that also waits for the message itself. The tables of kept frames, the
 * sender slots and the request list are shared by all links and changed without a lock, so these
 * calls belong on one thread. Receivers of the signals may remove links or requests, which is why
 * pointers are tested again after an emit and why lists are walked as copies where that can
 * happen.
 */
#include "MAVLinkProtocol.h"

#include "CommandHandler.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkProtocolLogging.h"
#include "OrvMAVLink.h"
#include "Utility/SteadyClock.h"

#include <QDebug>
#include <QMetaMethod>
#include <QMetaType>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>

#include <cmath>
#include <cstring>
#include <limits>

ORV_LOGGING_CATEGORY(MAVLinkProtocolLog, "MAVLinkProtocolLog")

const char* MAVLinkProtocol::_settingsGroup   = "ORV_MAVLINK_PROTOCOL";
// These strings are the names under which the values lie in the user's settings. If one is
// renamed, loadSettings finds nothing under it and keeps the member's current value.
const char* MAVLinkProtocol::_versionCheckKey = "VERSION_CHECK_ENABLED";
const char* MAVLinkProtocol::_systemIdKey     = "GCS_SYSTEM_ID";

namespace {

// The key of a component's table of kept frames: the table group (0 unless the system is
// kept apart on a link), the system and the component.
inline uint32_t componentKey(uint32_t group, uint8_t sysId, uint8_t compId)
{
    // Group above bit 16, system in bits 8 to 15, component in bits 0 to 7: group 1, system 1,
    // component 1 gives 0x10101. setSeparateSystemOnLink relies on this layout when it takes key
    // >> 16 as the group, to erase all tables of one group.
    return (group << 16) | static_cast<uint32_t>(sysId << 8) | compId;
}

} // namespace

// ---------------------------------------------------------------------------
// Host defaults

MAVLinkProtocolHost::~MAVLinkProtocolHost() = default;

// Answers of the plain host object that the constructor makes: nothing is forwarded, telemetry is
// saved, and there are no vehicles. An application changes them by handing in a derived host
// through setHost.
bool MAVLinkProtocolHost::forwardMavlink()        { return false; }
bool MAVLinkProtocolHost::telemetrySave()         { return true; }
bool MAVLinkProtocolHost::telemetrySaveNotArmed() { return false; }
bool MAVLinkProtocolHost::disableAllPersistence() { return false; }
int  MAVLinkProtocolHost::vehicleCount()          { return 0; }

void MAVLinkProtocolHost::showAppMessage(const QString& message)
{
    // noquote keeps the text as it is; otherwise Qt's debug stream puts it in quotes and escapes
    // line breaks and the like.
    qWarning().noquote() << message;
}

void MAVLinkProtocolHost::showErrorMessage(const QString& message)
{
    qWarning().noquote() << message;
}

QString MAVLinkProtocolHost::commandRawName(MAV_CMD command)
{
    // Number 512, for example, becomes "MAV_CMD(512)"; the names need a host that knows the
    // commands.
    return QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

QString MAVLinkProtocolHost::commandFriendlyName(MAV_CMD command)
{
    return QStringLiteral("MAV_CMD(%1)").arg(static_cast<int>(command));
}

// ---------------------------------------------------------------------------
// Payload records

MAVLinkProtocol::CommandPayload::CommandPayload(int sysId_, int compId_, LinkInterface* link_, MAV_CMD command_)
    : sysId(sysId_)
    , compId(compId_)
    , command(command_)
    , link(link_)
    , maxTries(MAVLinkProtocol::commandRetryCount(command_))
{
}

// Takes the caller's number of tries as given, where the shorter constructor looks it up by
// command. _sendMessageRequest uses this one, so that the maxTries passed to requestMavlinkMessage
// reaches the queue.
MAVLinkProtocol::CommandPayload::CommandPayload(int sysId_, int compId_, LinkInterface* link_, MAV_CMD command_, int maxTries_)
    : sysId(sysId_)
    , compId(compId_)
    , command(command_)
    , link(link_)
    , maxTries(maxTries_)
{
}

MAVLinkProtocol::MessageRequest::MessageRequest(int sysId_, int compId_, LinkInterface* link_, int messageId_)
    : sysId(sysId_)
    , compId(compId_)
    , messageId(messageId_)
    , link(link_)
{
    // Both are plain C records with no constructor, so without this they would hold arbitrary
    // bytes. Whether they hold a real message is told by messageArrived and messageHeld, not by
    // their contents.
    memset(&message, 0, sizeof(message));
    memset(&heldMessage, 0, sizeof(heldMessage));
}

// ---------------------------------------------------------------------------
// Construction

MAVLinkProtocol::MAVLinkProtocol(OrvApplication* app, OrvToolbox* toolbox, QObject* parent)
    : QObject(parent)
    , _app(app)
    , _toolbox(toolbox)
    , _defaultHost(new MAVLinkProtocolHost)
{
    // Qt can carry an argument through a queued connection, as between threads, only if its type
    // is registered under the name used in the signal. This must therefore be done before the
    // first such signal is emitted.
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    qRegisterMetaType<MAV_CMD>("MAV_CMD");
    qRegisterMetaType<MAV_RESULT>("MAV_RESULT");
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    qRegisterMetaType<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>("MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t");

    _logger = new MAVLinkProtocolLogging(this);
    // The key differs from run to run, so digests can be compared only within one run. That is
    // enough here, since they live only in the tables in memory.
    _digestKey[0] = QRandomGenerator::system()->generate64();
    _digestKey[1] = QRandomGenerator::system()->generate64();
}

MAVLinkProtocol::~MAVLinkProtocol()
{
    // setSystemId and enableVersionCheck change just the members; this call is what carries the
    // values over to the next start.
    storeSettings();
    // The logger closes the temporary log without saving it; a non-empty file is
    // found as a lost log at the next start.
    delete _logger;
    // The logger is a child as well, but deleting a child takes it off its parent's list, so the
    // QObject destructor does not delete it again.
    _logger = nullptr;
    // The list owns its requests. Those still waiting end here without a result signal.
    qDeleteAll(_messageRequests);
    _messageRequests.clear();
    _commandQueues.clear();     // handlers are children and go with the service
    _componentData.clear();
}

void MAVLinkProtocol::setHost(MAVLinkProtocolHost* host)
{
    // The destructor does not delete this host, so ownership stays with the caller.
    _host = host;
}

void MAVLinkProtocol::setServices(LinkManager* linkManager, MAVLinkProtocolHost* host, QObject* application, QObject* multiVehicleManager)
{
    setLinkManager(linkManager);
    setHost(host);
    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    loadSettings();

    if (application) {
        // Connections by text are resolved at run time, so neither the application's nor the
        // vehicle manager's header is needed here. The price is that a slot renamed over there
        // still compiles and shows up merely as a warning when this runs. A second call with the
        // same objects would connect every signal twice.
        connect(this, SIGNAL(protocolStatusMessage(QString,QString)), application, SLOT(criticalMessageBoxOnMainThread(QString,QString)));
        connect(this, SIGNAL(saveTelemetryLog(QString)), application, SLOT(saveTelemetryLogOnMainThread(QString)));
        connect(this, SIGNAL(checkTelemetrySavePath()), application, SLOT(checkTelemetrySavePathOnMainThread()));
    }
    if (multiVehicleManager) {
        // Both signals lead to one slot without arguments, which asks the host for the count
        // instead of reckoning it from the signal.
        connect(multiVehicleManager, SIGNAL(vehicleAdded(Vehicle*)), this, SLOT(_vehicleCountChanged()));
        connect(multiVehicleManager, SIGNAL(vehicleRemoved(Vehicle*)), this, SLOT(_vehicleCountChanged()));
    }
}

// ---------------------------------------------------------------------------
// Receive path

bool MAVLinkProtocol::_linkHeld(LinkInterface* link) const
{
    // Without a link manager no link counts as held: receiveBytes then drops all bytes and
    // _sendMavCommand sends nothing.
    return link && _linkMgr && _linkMgr->containsLink(link);
}

quint64 MAVLinkProtocol::receivedMessageCount(int channel) const
{
    // Counts each whole frame before the copy check, so the frames accepted as new are this number
    // less duplicateMessageCount. A channel outside the table gives 0 instead of a read past the
    // array.
    return (channel >= 0 && channel < MAVLINK_COMM_NUM_BUFFERS) ? _totalReceiveCounter[channel] : 0;
}

quint64 MAVLinkProtocol::duplicateMessageCount(int channel) const
{
    // Copies that the observer asked for are counted here too, although they were delivered.
    return (channel >= 0 && channel < MAVLINK_COMM_NUM_BUFFERS) ? _totalDuplicateCounter[channel] : 0;
}

void MAVLinkProtocol::resetMetadataForLink(LinkInterface* link)
{
    if (!link) {
        return;
    }
    const int channel = link->mavlinkChannel();
    if (channel < MAVLINK_COMM_NUM_BUFFERS) {
        // The counters belong to the channel and not to the link, so a link that gets a used
        // channel would otherwise start with its predecessor's totals.
        _totalReceiveCounter[channel] = 0;
        _totalDuplicateCounter[channel] = 0;
    }
    // The table is shared by all links: it is cleared as a whole.
    _componentData.clear();
    if (channel < MAVLINK_COMM_NUM_BUFFERS) {
        // Slot 0 stands for "no sender known", which makes _senderSlot search its table at the
        // next frame.
        _channelSenderSlot[channel] = 0;
    }
    // The next packet counts as the link's first again and may switch the outbound version in
    // receiveBytes.
    link->setDecodedFirstMavlinkPacket(false);
}

void MAVLinkProtocol::receiveBytes(LinkInterface* link, QByteArray b)
{
    // Bytes of a link that the manager no longer holds are dropped unparsed.
    if (!_linkHeld(link)) {
        return;
    }
    if (b.isEmpty()) {
        return;
    }

    const uint8_t channel = link->mavlinkChannel();
    if (channel >= MAVLINK_COMM_NUM_BUFFERS) {
        return;
    }
    // A datagram of one sender never continues a frame that another sender began.
    const quint64 source = link->receiveSource();
    if (source != _channelSource[channel]) {
        _channelSource[channel] = source;
        // The remembered slot is that of the previous sender, so it is dropped together with the
        // half-read frame.
        _channelSenderSlot[channel] = 0;
        mavlink_reset_channel_status(channel);
    }

    // A receiver of our signals may remove the link while we are still parsing.
    QPointer<LinkInterface> guard(link);

    const uint8_t* data = reinterpret_cast<const uint8_t*>(b.constData());
    const size_t size = static_cast<size_t>(b.size());

    mavlink_message_t message;
    mavlink_status_t  status;

    size_t offset = 0;
    while (offset < size) {
        uint8_t got = 0;
        // The call returns the number of bytes it took and stops after one whole frame, so a
        // datagram with three frames goes round three times. A frame cut off at the end of the
        // bytes stays in the channel's parser state and is continued by the next call; got is then
        // 0 and the loop ends.
        offset += mavlink_parse_buffer(channel, data + offset, size - offset, &message, &status, &got);
        if (!got) {
            break;
        }

        // First packet of the link decides whether outbound goes to MAVLink 2.
        if (!link->decodedFirstMavlinkPacket()) {
            // Set ahead of the version test, so the decision is made once per link. A first packet
            // in MAVLink 1 leaves the outbound version as it is, and later MAVLink 2 packets do
            // not change it here.
            link->setDecodedFirstMavlinkPacket(true);
            mavlink_status_t* channelStatus = mavlink_get_channel_status(channel);
            if (!(channelStatus->flags & MAVLINK_STATUS_FLAG_IN_MAVLINK1) && (channelStatus->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1)) {
                qDebug() << "Switching outbound to mavlink 2.0 due to incoming mavlink 2.0 packet:" << channelStatus << channel << channelStatus->flags;
                channelStatus->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
                // This goes beyond the one channel: setVersion clears the MAVLink 1 flag on every
                // link that the manager holds and records 200 as the current version.
                setVersion(200);
            }
        }

        _totalReceiveCounter[channel]++;

        // Stays 0 unless the same frame was already taken from another sender. A repetition by the
        // same sender is a duplicate with firstSlot 0, and the observer is not asked about it.
        uint8_t firstSlot = 0;
        uint32_t lag = 0;
        // Must come before _isDuplicate, which stores the slot with the frame and compares it with
        // the slots of the frames kept earlier.
        const uint8_t slot = _senderSlot(link, channel, source);
        bool duplicate = _isDuplicate(message, link, slot, &firstSlot, &lag);
        // Tells a copy found in the frame's own table from one found across tables kept apart: the
        // latter sets firstSlot as well, but _isDuplicate returns false for it.
        const bool copyInTable = duplicate && firstSlot != 0;
        // A copy of a frame heard where the system is kept apart (or of one heard elsewhere,
        // on a link where it is): told, and still delivered, the two tables being apart.
        const bool apartCopy = firstSlot != 0 && !duplicate && separateSystemOnLink(link, message.sysid);
        // Becomes true when the observer wants this copy delivered as if it were the frame itself.
        bool takenCopy = false;
        if (firstSlot != 0 && _copyObserver) {
            const SenderSlot& first = _senderSlots[firstSlot];
            // The observer learns both senders and how many frames of the component were accepted
            // since the first one came. It gets a pointer to the local message, which is valid
            // only during the call. As it may remove the link or change which systems are kept
            // apart, both are looked at again below.
            takenCopy = _copyObserver(FrameCopy{ link, source, first.link, first.source, message.sysid, message.compid, lag, &message });
            if (guard.isNull() || !_linkHeld(link)) {
                return;
            }
            if (takenCopy && copyInTable) {
                // The copy was taken as the frame (what came first went to nobody who wanted
                // it): further copies of it are copies of this one, and name its sender.
                const uint32_t group = _separateSystems.isEmpty() ? 0 : _separateGroup(link, message.sysid);
                // Looked up afresh and not assumed to exist, because the observer may have called
                // setSeparateSystemOnLink, which erases whole tables.
                const auto it = _componentData.find(componentKey(group, message.sysid, message.compid));
                if (it != _componentData.end()) {
                    MavlinkComponentData& component = *it->second;
                    const uint64_t digest = _frameDigest(message);
                    // For example, slot 2 brought the frame first and slot 3 the copy that was
                    // taken: the entry changes from 2 to 3, so a third copy over slot 4 is
                    // reported as a copy of slot 3's frame.
                    for (int i = 0; i < MavlinkComponentData::kMaxKept; i++) {
                        if (component.digests[message.seq][i] == digest && component.keptFrom[message.seq][i] == firstSlot) {
                            component.keptFrom[message.seq][i] = slot;
                            break;
                        }
                    }
                }
            }
        }
        if (apartCopy && !separateSystemOnLink(link, message.sysid)) {
            // The observer no longer keeps the system apart here: the link carries the same
            // aircraft, and this frame is a copy as any other.
            duplicate = true;
        }
        // Three ways out: a new frame is forwarded, logged and handled; a plain copy is counted
        // and left; a copy the observer took is counted and handled, but neither forwarded nor
        // logged a second time.
        if (duplicate) {
            _totalDuplicateCounter[channel]++;
            // A copy taken all the same was forwarded and logged as it first came.
            if (!takenCopy) {
                continue;
            }
        } else {
            _forward(message);
            // While a log is being replayed the frames come from a log already, so they are not
            // recorded again.
            if (!_logSuspendReplay) {
                _logger->logReceivedBytes(message);
            }
        }

        // Of all messages, just the two that announce a vehicle, HEARTBEAT and HIGH_LATENCY2,
        // start the log and report a vehicle. Every message, whichever case it takes, goes on to
        // the steps below.
        switch (message.msgid) {
        case MAVLINK_MSG_ID_HEARTBEAT: {
            _startLogging();
            mavlink_heartbeat_t heartbeat;
            mavlink_msg_heartbeat_decode(&message, &heartbeat);
            emit vehicleHeartbeatInfo(link, message.sysid, message.compid, heartbeat.autopilot, heartbeat.type);
            if (message.compid == 40) {
                _appsComponentSeen = true;
            }
            break;
        }
        case MAVLINK_MSG_ID_HIGH_LATENCY2: {
            _startLogging();
            mavlink_high_latency2_t highLatency2;
            mavlink_msg_high_latency2_decode(&message, &highLatency2);
            emit vehicleHeartbeatInfo(link, message.sysid, message.compid, highLatency2.autopilot, highLatency2.type);
            break;
        }
        case MAVLINK_MSG_ID_COMMAND_ACK:
            _handleCommandAck(link, message);
            break;
        default:
            break;
        }
        // The signals above may have led a receiver to delete the link; guard is null then, while
        // the plain pointer would still look valid.
        if (guard.isNull()) {
            return;
        }

        // Runs before messageReceived is emitted, so whoever asked for this message gets the
        // result ahead of the general receivers.
        _messageReceived(link, message);

        // Looks at the count of received frames, copies included, so it is due at frames 32, 64
        // and so on of the channel. Copies that were dropped do not get this far.
        if ((_totalReceiveCounter[channel] % 32) == 0) {
            _emitStatistics(message.sysid);
        }

        emit messageReceived(link, message);

        // Here it is also asked whether the manager still holds the link, because it may have let
        // go of a link that still exists. The rest of the bytes is then dropped.
        if (guard.isNull() || !_linkHeld(link)) {
            return;
        }
    }
}

namespace {

// SipHash-2-4 (Aumasson and Bernstein): a keyed 64-bit digest. With a key drawn at
// start-up, nobody outside can make two different frames share a digest on purpose.
inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// One mixing round on the four state words. The additions wrap at 64 bits, as unsigned arithmetic
// does, and the algorithm counts on it.
inline void sipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3)
{
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

uint64_t sipHash24(const uint8_t* data, size_t length, uint64_t k0, uint64_t k1)
{
    uint64_t v0 = 0x736f6d6570736575ULL ^ k0;
    uint64_t v1 = 0x646f72616e646f6dULL ^ k1;
    uint64_t v2 = 0x6c7967656e657261ULL ^ k0;
    uint64_t v3 = 0x7465646279746573ULL ^ k1;
    // The length rounded down to a multiple of 8: of 29 bytes, 24 go through this loop as three
    // words, and five are left for the last word.
    const size_t whole = length & ~size_t(7);
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m;
        // memcpy, since data + i need not be aligned for a 64-bit read.
        memcpy(&m, data + i, 8);        // little-endian host
        v3 ^= m;
        sipRound(v0, v1, v2, v3);
        sipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    // The length goes into the top byte, 0x1d for 29 bytes, so that inputs differing only in zero
    // bytes at the end still give different last words.
    uint64_t last = static_cast<uint64_t>(length) << 56;
    for (size_t i = whole; i < length; i++) {
        // At most seven bytes are left, so the largest shift is 48 and the length in bits 56 to 63
        // is not touched.
        last |= static_cast<uint64_t>(data[i]) << (8 * (i - whole));
    }
    v3 ^= last;
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    v0 ^= last;
    // Marks the end of the input, so that the four closing rounds differ from those that take in
    // data.
    v2 ^= 0xff;
    for (int i = 0; i < 4; i++) {
        sipRound(v0, v1, v2, v3);
    }
    return v0 ^ v1 ^ v2 ^ v3;
}

} // namespace

void MAVLinkProtocol::setComponentTableLimits(int maxComponents, int silentMsecs)
{
    // At least one component must fit, or _componentEntry would have no room for the entry it
    // returns. A silent time of 0 makes every frame sweep out all tables before it is looked up,
    // so no copies are found at all.
    _maxComponents = qMax(1, maxComponents);
    _componentSilentMsecs = qMax(0, silentMsecs);
}

uint64_t MAVLinkProtocol::_frameDigest(const mavlink_message_t& message) const
{
    // Everything that went over the wire: header, payload, checksum and, for a
    // signed frame, the signature. The unused tail of the payload area is not part
    // of the frame and may hold leftovers of earlier, longer messages.
    uint8_t buffer[16 + MAVLINK_MAX_PAYLOAD_LEN + MAVLINK_SIGNATURE_BLOCK_LEN];
    // n counts the bytes filled: 12 for the header and checksum, then the payload, then the
    // signature if there is one. The 16 bytes reserved ahead of the payload leave room to spare.
    size_t n = 0;
    buffer[n++] = message.magic;
    buffer[n++] = message.len;
    buffer[n++] = message.incompat_flags;
    buffer[n++] = message.compat_flags;
    buffer[n++] = message.seq;
    buffer[n++] = message.sysid;
    buffer[n++] = message.compid;
    // The 24-bit message id is taken apart by shifts, so the digest's input does not hang on how
    // the host stores the number.
    buffer[n++] = static_cast<uint8_t>(message.msgid & 0xff);
    buffer[n++] = static_cast<uint8_t>((message.msgid >> 8) & 0xff);
    buffer[n++] = static_cast<uint8_t>((message.msgid >> 16) & 0xff);
    buffer[n++] = static_cast<uint8_t>(message.checksum & 0xff);
    buffer[n++] = static_cast<uint8_t>(message.checksum >> 8);
    memcpy(buffer + n, _MAV_PAYLOAD(&message), message.len);
    n += message.len;
    // Two signed frames that are equal except for their signature are therefore different frames
    // and not copies.
    if (message.incompat_flags & MAVLINK_IFLAG_SIGNED) {
        memcpy(buffer + n, message.signature, MAVLINK_SIGNATURE_BLOCK_LEN);
        n += MAVLINK_SIGNATURE_BLOCK_LEN;
    }
    // 0 marks an empty slot.
    return sipHash24(buffer, n, _digestKey[0], _digestKey[1]) | 1;
}

void MAVLinkProtocol::_dropSilentComponents(qint64 nowMsecs)
{
    // erase returns the entry that follows, so the iterator moves on by itself only when nothing
    // was removed; stepping on from an erased entry would be undefined.
    for (auto it = _componentData.begin(); it != _componentData.end();) {
        // The limit itself counts as silent: with 5000, a component last heard exactly 5000
        // milliseconds ago goes.
        if (nowMsecs - it->second->lastHeardMsecs >= _componentSilentMsecs) {
            it = _componentData.erase(it);
        } else {
            ++it;
        }
    }
}

MAVLinkProtocol::MavlinkComponentData& MAVLinkProtocol::_componentEntry(uint32_t key, qint64 nowMsecs)
{
    // A known component is returned before any limit is looked at, so a full table costs known
    // components nothing extra.
    auto it = _componentData.find(key);
    if (it != _componentData.end()) {
        return *it->second;
    }
    if (static_cast<int>(_componentData.size()) >= _maxComponents) {
        _dropSilentComponents(nowMsecs);
    }
    // If the sweep freed nothing, the component whose use lies furthest back makes room. lastUse
    // is a running number and not a time, so components heard within the same millisecond still
    // have an order.
    if (static_cast<int>(_componentData.size()) >= _maxComponents) {
        auto oldest = _componentData.begin();
        for (auto i = _componentData.begin(); i != _componentData.end(); ++i) {
            if (i->second->lastUse < oldest->second->lastUse) {
                oldest = i;
            }
        }
        _componentData.erase(oldest);
    }
    // The map holds pointers, so the reference stays good when further entries are added, and ends
    // when this entry is erased. The new entry is still blank: the caller has to set
    // lastHeardMsecs and lastUse.
    return *_componentData.emplace(key, std::make_unique<MavlinkComponentData>()).first->second;
}

void MAVLinkProtocol::setSeparateSystemOnLink(LinkInterface* link, int sysId, bool separate)
{
    if (!link) {
        return;
    }
    // Backwards, because removing entry i shifts just those behind it, which have been seen
    // already. Entries whose link no longer exists are cleared out on the way, whichever link and
    // system the call is about.
    for (int i = _separateSystems.count() - 1; i >= 0; i--) {
        const SeparateSystem& entry = _separateSystems[i];
        const bool ended = !entry.alive || (!separate && entry.link == link && entry.sysId == sysId);
        if (ended) {
            // Copied first, since entry refers into the list and is no longer valid after the
            // removal.
            const uint32_t group = entry.group;
            _separateSystems.remove(i);
            for (auto it = _componentData.begin(); it != _componentData.end();) {
                // The group number may be given out again, and its next holder must not meet the
                // frames kept here.
                it = (it->first >> 16) == group ? _componentData.erase(it) : std::next(it);
            }
        }
    }
    // A system that is already kept apart on the link keeps its group, and with it the frames
    // remembered so far.
    if (!separate || separateSystemOnLink(link, sysId)) {
        return;
    }
    if (_separateSystems.count() >= kMaxSeparateSystems) {
        qCWarning(MAVLinkProtocolLog) << "Too many systems kept apart on links; sysId" << sysId << "on" << link->getName() << "is not";
        return;
    }
    // Finds the smallest free number from 1 on, 0 being the shared table. The search starts over
    // after each hit because the list is in no order: with groups 2 and 1 taken it tries 1, then
    // 2, and settles on 3.
    uint32_t group = 1;
    for (bool taken = true; taken; ) {
        taken = false;
        for (const SeparateSystem& entry : qAsConst(_separateSystems)) {
            if (entry.group == group) {
                taken = true;
                group++;
                break;
            }
        }
    }
    // The link is stored twice: the plain pointer for comparing, and a QPointer that turns null
    // when the link is deleted. Without the second, a new link made at the same address would
    // inherit the entry.
    _separateSystems.append(SeparateSystem{ link, QPointer<LinkInterface>(link), sysId, group });
}

bool MAVLinkProtocol::separateSystemOnLink(LinkInterface* link, int sysId) const
{
    return _separateGroup(link, sysId) != 0;
}

uint32_t MAVLinkProtocol::_separateGroup(LinkInterface* link, int sysId) const
{
    // 0 means that the system uses the table shared by all links. The groups start at 1, so the
    // two cannot be confused.
    for (const SeparateSystem& entry : _separateSystems) {
        if (entry.link == link && entry.sysId == sysId && entry.alive) {
            return entry.group;
        }
    }
    return 0;
}

uint8_t MAVLinkProtocol::_senderSlot(LinkInterface* link, uint8_t channel, quint64 source)
{
    // The channel's last sender is tried first and spares the search for the usual run of frames
    // from one sender. Link and source are still compared, because the slot may have gone to
    // another sender in the meantime.
    uint8_t slot = _channelSenderSlot[channel];
    if (slot != 0 && _senderSlots[slot].link == link && _senderSlots[slot].source == source) {
        _senderSlots[slot].lastUse = ++_senderUseCounter;
        return slot;
    }
    slot = 0;
    uint8_t oldest = 1;
    // Slot 0 is left out, as it stands for "none" in the channel table and in firstSlot. Slots are
    // stored as uint8_t, so the table must not have more than 256 entries.
    for (int i = 1; i < int(_senderSlots.size()); i++) {
        if (_senderSlots[i].link == link && _senderSlots[i].source == source) {
            slot = static_cast<uint8_t>(i);
            break;
        }
        if (_senderSlots[i].lastUse < _senderSlots[oldest].lastUse) {
            oldest = static_cast<uint8_t>(i);
        }
    }
    if (slot == 0) {
        // A free slot, or the one of the sender heard longest ago: a sender that speaks
        // keeps its slot, so the frames kept under it stay its own.
        slot = oldest;
        _senderSlots[slot] = SenderSlot{ link, source, 0 };
    }
    // Each frame renews the running number, which protects the slot from being taken over while
    // others have been quiet for longer.
    _senderSlots[slot].lastUse = ++_senderUseCounter;
    _channelSenderSlot[channel] = slot;
    return slot;
}

// Returns true for a frame already in its table; otherwise remembers it and returns false.
// firstSlot and lag are written only when the earlier frame came from another sender, so the
// caller must set both to 0 first. A copy found merely across tables kept apart also sets them,
// with false as the result.
bool MAVLinkProtocol::_isDuplicate(const mavlink_message_t& message, LinkInterface* link, uint8_t slot, uint8_t* firstSlot,
                                   uint32_t* lag)
{
    // Copies of one aircraft's frames arrive over several links; an aircraft kept apart
    // on a link (another one with the same system id) has a table of its own.
    const uint32_t group = _separateSystems.isEmpty() ? 0 : _separateGroup(link, message.sysid);
    const uint32_t key = componentKey(group, message.sysid, message.compid);
    const qint64 now = SteadyClock::msecs();
    // Components that went silent are forgotten now and then, so a storm of system
    // and component ids leaves nothing behind once it is over.
    if (now - _lastComponentSweepMsecs >= qMin(1000, _componentSilentMsecs)) {
        // Sweeps are at most a second apart as long as frames come, or closer if the silent time
        // is shorter. This happens before the entry is fetched, so the reference taken below
        // cannot be swept away.
        _lastComponentSweepMsecs = now;
        _dropSilentComponents(now);
    }

    MavlinkComponentData& component = _componentEntry(key, now);
    // Renewed for copies as well: a component whose frames are all copies at the moment is still
    // being heard.
    component.lastHeardMsecs = now;
    component.lastUse = ++_componentUseCounter;
    std::array<uint64_t, MavlinkComponentData::kMaxKept>& kept = component.digests[message.seq];
    std::array<uint32_t, MavlinkComponentData::kMaxKept>& keptAt = component.keptAt[message.seq];
    const uint64_t digest = _frameDigest(message);

    std::array<uint8_t, MavlinkComponentData::kMaxKept>& keptFrom = component.keptFrom[message.seq];
    // A new table has no frames to compare with, so the search is skipped.
    const bool firstFrame = !component.seen;
    if (firstFrame) {
        component.seen = true;
    } else if (message.seq != static_cast<uint8_t>(component.lastSequence + 1) || slot != component.lastSlot) {
        // Only the next frame of the sender that brought the last one is surely new: one
        // that follows another sender's number may copy a frame taken before that.
        for (int i = 0; i < MavlinkComponentData::kMaxKept; i++) {
            // Number and digest must agree, and the entry must still be recent, as sequence
            // numbers come round after 256 frames. The lag counts accepted frames: one kept as
            // number 10 with the counter now at 15 gives 5. Nothing is stored for a copy, so it
            // does not lengthen the time for which the frame is kept.
            if (kept[i] == digest && component.recent(message.seq, i, now)) {
                // A copy: from another sender, the two carry the same aircraft's frames.
                if (keptFrom[i] != slot) {
                    *firstSlot = keptFrom[i];
                    *lag = component.accepted - keptAt[i];
                }
                return true;
            }
        }
    }

    // Reached only by frames not found in their own table. A hit fills firstSlot and lag, but the
    // frame is still accepted and stored below.
    if (!_separateSystems.isEmpty()) {
        _copyAcrossApart(message, digest, group, slot, firstSlot, lag);
    }

    // Accepted: remember it under its sequence number, at most three per number, the
    // oldest making room. A copy of a frame taken in a table kept apart is kept as the
    // frame of the sender that brought it first there: a later copy here copies that
    // sender's frame, not the copy's.
    // A frame numbered behind the last one taken (by less than half the sequence space), from
    // another sender (a path bringing one that the sender of the last lost on its way), leaves
    // the last one as it was: the frames that follow it from that sender may copy ones taken
    // already, and are looked for.
    const uint8_t back = static_cast<uint8_t>(component.lastSequence - message.seq);
    // back is how far the number lies behind the last one, modulo 256. With 10 as the last, number
    // 8 from another sender gives 2 and changes nothing, while 12 gives 254 and moves the mark on.
    // Across the wrap, 255 followed by 0 gives 255 and counts as ahead as well.
    if (firstFrame || slot == component.lastSlot || back == 0 || back >= 128) {
        component.lastSequence = message.seq;
        component.lastSlot = slot;
    }
    uint8_t& next = component.next[message.seq];
    kept[next] = digest;
    // The counter is stored and then raised, so a copy of the frame accepted last has a lag of 1.
    keptAt[next] = component.accepted++;
    component.keptMsecs[message.seq][next] = static_cast<uint32_t>(now);
    keptFrom[next] = *firstSlot != 0 ? *firstSlot : slot;
    // next walks round the places of this one sequence number, so it points at the oldest entry
    // once all are filled.
    next = static_cast<uint8_t>((next + 1) % MavlinkComponentData::kMaxKept);
    return false;
}

void MAVLinkProtocol::_copyAcrossApart(const mavlink_message_t& message, uint64_t digest, uint32_t group, uint8_t slot,
                                       uint8_t* firstSlot, uint32_t* lag) const
{
    // The system's frames kept apart on a link are looked for among those of the same
    // system and component taken elsewhere, and the other way round: the same bytes under
    // the same sequence number, recent, from another sender.
    const qint64 now = SteadyClock::msecs();
    // Writes the results only on a hit, so a failed search leaves the caller's values alone.
    auto lookIn = [&](uint32_t other) {
        // find and not _componentEntry: a search must neither create a table nor push out another
        // component.
        const auto it = _componentData.find(componentKey(other, message.sysid, message.compid));
        if (it == _componentData.end()) {
            return false;
        }
        const MavlinkComponentData& component = *it->second;
        for (int i = 0; i < MavlinkComponentData::kMaxKept; i++) {
            // Both numbers are unsigned, so the difference stays right even if the counter has
            // wrapped in between.
            const uint32_t age = component.accepted - component.keptAt[message.seq][i];
            if (component.digests[message.seq][i] == digest && component.recent(message.seq, i, now)
                && component.keptFrom[message.seq][i] != slot) {
                *firstSlot = component.keptFrom[message.seq][i];
                *lag = age;
                return true;
            }
        }
        return false;
    };
    // A system kept apart is compared with the shared table alone, not with other groups. A frame
    // in the shared table is compared with each group of its system until one matches.
    if (group != 0) {
        lookIn(0);
        return;
    }
    for (const SeparateSystem& entry : _separateSystems) {
        if (entry.sysId == message.sysid && entry.alive && lookIn(entry.group)) {
            return;
        }
    }
}

void MAVLinkProtocol::_forward(const mavlink_message_t& message)
{
    if (!_linkMgr || !_hostOrDefault()->forwardMavlink()) {
        return;
    }
    SharedLinkInterfacePtr forwardingLink = _linkMgr->mavlinkForwardingLink();
    // The shared pointer keeps the link alive until the write below has been handed over.
    if (!forwardingLink) {
        return;
    }
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    // Writes the message out as it was received, with its sender's ids and sequence number; it is
    // not packed anew under the station's own.
    const int length = mavlink_msg_to_send_buffer(buffer, &message);
    forwardingLink->writeBytesThreadSafe(reinterpret_cast<const char*>(buffer), length);
}

void MAVLinkProtocol::_emitStatistics(int uasId)
{
    // Spares building the lists when nobody listens.
    if (!isSignalConnected(QMetaMethod::fromSignal(&MAVLinkProtocol::mavlinkMessageStatus))) {
        return;
    }
    QStringList totalSent;
    QStringList totalDuplicate;
    // Channels without traffic are left out, so the place of a number in the text is not its
    // channel number. The totals cover all channels, while uasId is merely the system whose frame
    // set off the report.
    for (int channel = 0; channel < MAVLINK_COMM_NUM_BUFFERS; channel++) {
        if (_totalReceiveCounter[channel] != 0 || _totalDuplicateCounter[channel] != 0) {
            totalSent.append(QString::number(_totalReceiveCounter[channel] - _totalDuplicateCounter[channel]));
            totalDuplicate.append(QString::number(_totalDuplicateCounter[channel]));
        }
    }
    emit mavlinkMessageStatus(uasId, totalSent.join(QStringLiteral(", ")), totalDuplicate.join(QStringLiteral(", ")));
}

// ---------------------------------------------------------------------------
// Sending, version, settings

bool MAVLinkProtocol::sendMessageOnLink(LinkInterface* link, mavlink_message_t message)
{
    // Null is caught, but a pointer to a deleted link is not: callers that kept a link for a while
    // must first ask _linkHeld, as _sendMavCommand does. true means that the bytes were handed to
    // the link, not that they arrived.
    if (!link || !link->isConnected()) {
        return false;
    }
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const int length = mavlink_msg_to_send_buffer(buffer, &message);
    link->writeBytesThreadSafe(reinterpret_cast<const char*>(buffer), length);
    return true;
}

bool MAVLinkProtocol::sendMessageOnLink(LinkInterface* link, mavlink_message_t message, uint8_t destinationSystem)
{
    if (!link || !link->isConnected()) {
        return false;
    }
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const int length = mavlink_msg_to_send_buffer(buffer, &message);
    // Differs from the other overload in that the link is told which system the bytes are meant
    // for.
    link->writeBytesToSystemThreadSafe(reinterpret_cast<const char*>(buffer), length, destinationSystem);
    return true;
}

void MAVLinkProtocol::setVersion(unsigned version)
{
    if (_linkMgr) {
        const QList<LinkInterface*> links = _linkMgr->links();
        for (LinkInterface* link : links) {
            // The MAVLink library keeps the outbound version per channel, so it has to be set on
            // each link. Links added later are not reached by this call, and without a link
            // manager the version is merely remembered.
            mavlink_status_t* status = mavlink_get_channel_status(link->mavlinkChannel());
            if (version < 200) {
                status->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
            } else {
                status->flags &= ~MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
            }
        }
    }
    _currentVersion = version;
}

void MAVLinkProtocol::setSystemId(int id)
{
    if (id != _systemId) {
        _systemId = id;
        emit systemIdChanged(_systemId);
    }
}

void MAVLinkProtocol::enableVersionCheck(bool enabled)
{
    _enableVersionCheck = enabled;
}

void MAVLinkProtocol::loadSettings()
{
    QSettings settings;
    settings.beginGroup(_settingsGroup);
    // The current value serves as the default, so a missing key changes nothing.
    enableVersionCheck(settings.value(_versionCheckKey, _enableVersionCheck).toBool());

    bool ok = false;
    const int id = settings.value(_systemIdKey, _systemId).toInt(&ok);
    // The id is one byte on the wire and 0 is not taken, which leaves 1 to 255. Text that is no
    // number, or a value such as 256, keeps the present id.
    if (ok && id > 0 && id < 256) {
        // Set directly and not through setSystemId, so loading emits no systemIdChanged.
        _systemId = id;
    }
}

void MAVLinkProtocol::storeSettings()
{
    QSettings settings;
    settings.beginGroup(_settingsGroup);
    settings.setValue(_versionCheckKey, _enableVersionCheck);
    settings.setValue(_systemIdKey, _systemId);
}

void MAVLinkProtocol::_vehicleCountChanged()
{
    // Called for added vehicles too, where the count is normally above 0 and nothing happens; the
    // log ends when the last vehicle is gone.
    if (_hostOrDefault()->vehicleCount() == 0) {
        _logger->stopLogging();
    }
}

// ---------------------------------------------------------------------------
// Telemetry log forwards

void MAVLinkProtocol::_startLogging()
{
    if (!_logSuspendReplay) {
        _logger->startLogging();
    }
}

void MAVLinkProtocol::logSentBytes(LinkInterface* link, QByteArray b)
{
    Q_UNUSED(link)
    if (!_logSuspendReplay) {
        _logger->logSentBytes(b);
    }
}

bool MAVLinkProtocol::_closeLogFile()
{
    return _logger->closeLogFile();
}

void MAVLinkProtocol::checkForLostLogFiles()
{
    _logger->checkForLostLogFiles();
}

void MAVLinkProtocol::deleteTempLogFiles()
{
    _logger->deleteTempLogFiles();
}

// ---------------------------------------------------------------------------
// Command queue

int MAVLinkProtocol::commandRetryCount(MAV_CMD command)
{
    // The result becomes maxTries of a payload made without a number of its own. Commands not
    // listed get a single try.
    switch (static_cast<int>(command)) {
    case 176:   // MAV_CMD_DO_SET_MODE
    case 245:   // MAV_CMD_PREFLIGHT_STORAGE
    case 401:   // MAV_CMD_RUN_PREARM_CHECKS
    case 512:   // MAV_CMD_REQUEST_MESSAGE
    case 531:   // MAV_CMD_SET_CAMERA_ZOOM
        return 3;
    default:
        return 1;
    }
}

QString MAVLinkProtocol::commandRefusalText(MAV_CMD command, MAV_RESULT result) const
{
    // The operator reads the command's name, not its MAVLink identifier.
    switch (result) {
    case MAV_RESULT_TEMPORARILY_REJECTED:
        return tr("%1 command temporarily rejected").arg(_hostOrDefault()->commandFriendlyName(command));
    case MAV_RESULT_DENIED:
        return tr("%1 command denied").arg(_hostOrDefault()->commandFriendlyName(command));
    case MAV_RESULT_UNSUPPORTED:
        return tr("%1 command not supported").arg(_hostOrDefault()->commandFriendlyName(command));
    case MAV_RESULT_FAILED:
        return tr("%1 command failed").arg(_hostOrDefault()->commandFriendlyName(command));
    default:
        // Empty for results that are no refusal, such as accepted or in progress.
        return QString();
    }
}

bool MAVLinkProtocol::canDuplicateCommand(MAV_CMD command)
{
    switch (static_cast<int>(command)) {
    case 34:    // MAV_CMD_DO_ORBIT
    case 35:    // MAV_CMD_DO_FIGURE_EIGHT
    case 192:   // MAV_CMD_DO_REPOSITION
    case 195:   // MAV_CMD_DO_SET_ROI_LOCATION
    case 209:   // MAV_CMD_DO_MOTOR_TEST
    case 212:   // MAV_CMD_DO_AUTOTUNE_ENABLE
    case 531:   // MAV_CMD_SET_CAMERA_ZOOM
    case 900:   // MAV_CMD_PARAM_TRANSACTION
        return true;
    default:
        return false;
    }
}

void MAVLinkProtocol::setCommandTimeouts(int checkIntervalMsecs, int ackTimeoutMsecs, int highLatencyAckTimeoutMsecs)
{
    _commandCheckIntervalMsecs = checkIntervalMsecs;
    _ackTimeoutMsecs = ackTimeoutMsecs;
    _highLatencyAckTimeoutMsecs = highLatencyAckTimeoutMsecs;
}

CommandHandler* MAVLinkProtocol::_findQueueEntry(int sysId, int compId) const
{
    // constFind, since operator[] on the map would add an empty entry for each system asked about.
    auto sysIt = _commandQueues.constFind(sysId);
    if (sysIt == _commandQueues.constEnd()) {
        return nullptr;
    }
    return sysIt->value(compId, nullptr);
}

namespace {

// COMMAND_INT carries latitude and longitude as degrees times 10^7 in 32 bits. NaN
// stands for "not used", which MAVLink writes as INT32_MAX; a value whose scaled form
// does not fit is refused.
bool commandIntCoordinate(double degrees, int32_t& scaled)
{
    // Tested first, because NaN fails every comparison and the range check below would refuse it.
    if (std::isnan(degrees)) {
        scaled = std::numeric_limits<int32_t>::max();
        return true;
    }
    // Cuts towards zero: 47.39774567 degrees becomes 473977456.
    const double value = std::trunc(degrees * 1e7);
    // Compared as double before the cast, since converting a value that does not fit is undefined
    // in C++. 180 degrees gives 1800000000 and fits; 215 degrees gives 2150000000, above
    // 2147483647, and is refused, as is infinity.
    if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())) {
        return false;
    }
    scaled = static_cast<int32_t>(value);
    return true;
}

} // namespace

bool MAVLinkProtocol::sendMavCommand(const CommandPayload& payload)
{
    int32_t x = 0;
    int32_t y = 0;
    // Checked before anything is queued, so that no command waits for an acknowledgement of
    // something that cannot be sent. COMMAND_LONG has no scaled fields and skips the check.
    if (payload.commandInt && !(commandIntCoordinate(payload.param5, x) && commandIntCoordinate(payload.param6, y))) {
        const QString text = tr("Command %1 not sent: its position %2, %3 is out of range")
                                 .arg(_hostOrDefault()->commandFriendlyName(payload.command))
                                 .arg(payload.param5, 0, 'g', 12)
                                 .arg(payload.param6, 0, 'g', 12);
        qCWarning(MAVLinkProtocolLog).noquote() << text;
        if (payload.showError) {
            _hostOrDefault()->showErrorMessage(text);
        }
        if (payload.ack) {
            // A caller that waits for the result signal gets one although nothing was sent;
            // otherwise it would wait for good.
            emit mavCommandResult(payload.sysId, payload.compId, payload.command, MAV_RESULT_FAILED, false, 0);
        }
        return false;
    }

    // No acknowledgement wanted means no queue and no repetition. true then says nothing about the
    // link, as _sendMavCommand drops the command quietly if the link is gone.
    if (!payload.ack) {
        _sendMavCommand(payload);
        return true;
    }

    CommandHandler* handler = _findQueueEntry(payload.sysId, payload.compId);
    if (handler) {
        // The queue may refuse the command, in which case the caller gets false.
        return handler->append(payload);
    }

    qCDebug(MAVLinkProtocolLog) << "Create new Command Queue: sysId" << payload.sysId << ", compId" << payload.compId;
    // The first command goes in with the constructor and not through append. The handler is a
    // child of the service and stays in the map after its commands are done, until forgetSystem or
    // the destructor.
    handler = new CommandHandler(payload, this);
    _commandQueues[payload.sysId][payload.compId] = handler;
    return true;
}

void MAVLinkProtocol::_sendMavCommand(const CommandPayload& payload)
{
    qCDebug(MAVLinkProtocolLog) << "_sendMavCommand sysID:compID:cmd:ack:link" << payload.sysId << payload.compId
                                << payload.command << (payload.ack ? "true" : "false") << payload.link;

    // A queued command can outlive its link, so the pointer is checked with the manager before it
    // is used.
    if (!_linkHeld(payload.link)) {
        qCDebug(MAVLinkProtocolLog) << "_sendMavCommand: Invalid link (deleted), sysID:compID:cmd" << payload.sysId << payload.compId << payload.command;
        return;
    }

    mavlink_message_t message;
    const uint8_t channel = payload.link->mavlinkChannel();
    if (payload.commandInt) {
        int32_t x = 0;
        int32_t y = 0;
        if (!commandIntCoordinate(payload.param5, x) || !commandIntCoordinate(payload.param6, y)) {
            return;     // refused by sendMavCommand already
        }
        // Packing for the channel takes the next sequence number and the outbound version from the
        // channel's status, which is why the link's own channel must be given. The two zeros are
        // the fields current and autocontinue.
        mavlink_msg_command_int_pack_chan(static_cast<uint8_t>(_systemId), kGcsComponentId, channel, &message,
                                          static_cast<uint8_t>(payload.sysId), static_cast<uint8_t>(payload.compId),
                                          static_cast<uint8_t>(payload.frame), static_cast<uint16_t>(payload.command),
                                          0, 0,
                                          payload.param1, payload.param2, payload.param3, payload.param4,
                                          x, y, payload.param7);
    } else {
        // Here param5 and param6 shrink to float. Near 47 degrees neighbouring floats lie about
        // 0.0000038 degrees apart, some 0.4 metres, so exact positions need commandInt. The 0 is
        // the confirmation field, the same for every try.
        mavlink_msg_command_long_pack_chan(static_cast<uint8_t>(_systemId), kGcsComponentId, channel, &message,
                                           static_cast<uint8_t>(payload.sysId), static_cast<uint8_t>(payload.compId),
                                           static_cast<uint16_t>(payload.command),
                                           0,
                                           payload.param1, payload.param2, payload.param3, payload.param4,
                                           static_cast<float>(payload.param5), static_cast<float>(payload.param6),
                                           payload.param7);
    }
    sendMessageOnLink(payload.link, message);
}

void MAVLinkProtocol::_handleCommandAck(LinkInterface* link, const mavlink_message_t& message)
{
    mavlink_command_ack_t ack;
    mavlink_msg_command_ack_decode(&message, &ack);

    qCDebug(MAVLinkProtocolLog) << "_handleCommandAck sysID:compID:cmd:Result" << message.sysid << message.compid
                                << ack.command << OrvMAVLink::mavResultToString(static_cast<MAV_RESULT>(ack.result));

    // Only the queue of the component that sent the acknowledgement.
    CommandHandler* handler = _findQueueEntry(message.sysid, message.compid);

    // An acknowledgement from another sender with the system's id (another program on
    // the port, another aircraft on another link) is not the system's answer; it is kept
    // until the sender is judged, in case that sender turns out to be the system's.
    if (!_replyCounts(link, message.sysid, message.compid)) {
        qCDebug(MAVLinkProtocolLog) << "_handleCommandAck: not from the system's own sender, held back sysID:compID" << message.sysid << message.compid;
        if (handler) {
            // senderJudged later either has the handler deal with it or lets it go. Without a
            // queue there is nothing it could answer, and it is dropped.
            handler->holdCommandAck(link, message);
        }
        return;
    }

    if (handler) {
        handler->handleCommandAck(message);
    } else {
        // Queues outlive their commands, so this is reached when the component was sent no queued
        // command since the start or since forgetSystem.
        qCWarning(MAVLinkProtocolLog) << "_handleCommandAck: ACK for unqueued command sysID:compID" << message.sysid << message.compid;
    }
}

void MAVLinkProtocol::setHighLatency(int vehicleId, bool highLatency)
{
    // Reaches the queues that exist now; with none for the vehicle there is nothing to do.
    auto sysIt = _commandQueues.find(vehicleId);
    if (sysIt == _commandQueues.end()) {
        return;
    }
    for (CommandHandler* handler : qAsConst(*sysIt)) {
        handler->setHighLatency(highLatency);
    }
}

// ---------------------------------------------------------------------------
// Message requests

mavlink_message_t MAVLinkProtocol::_emptyMessage(int sysId, int compId, int messageId)
{
    mavlink_message_t message;
    // All of the record is cleared, so a receiver that decodes the payload of a failed result
    // reads zeros and not leftovers. Just the ids are filled in, to tell which request it was.
    memset(&message, 0, sizeof(message));
    message.sysid = static_cast<uint8_t>(sysId);
    message.compid = static_cast<uint8_t>(compId);
    message.msgid = static_cast<uint32_t>(messageId);
    return message;
}

void MAVLinkProtocol::requestMavlinkMessage(MessageRequest* request)
{
    // From here on the service owns the request and deletes it once it has an outcome. It may
    // already be gone when the call returns, if the same request was pending, so the caller must
    // not use the pointer afterwards.
    if (!request) {
        return;
    }
    qCDebug(MAVLinkProtocolLog) << "requestMavlinkMessage sysID:compID:msg" << request->sysId << request->compId << request->messageId;
    _requestMavlinkMessage(request, commandRetryCount(MAV_CMD_REQUEST_MESSAGE));
}

void MAVLinkProtocol::requestMavlinkMessage(MessageRequest* request, int maxTries)
{
    if (!request) {
        return;
    }
    qCDebug(MAVLinkProtocolLog) << "requestMavlinkMessage sysID:compID:msg:maxRetry" << request->sysId << request->compId << request->messageId << maxTries;
    _requestMavlinkMessage(request, maxTries);
}

void MAVLinkProtocol::_requestMavlinkMessage(MessageRequest* request, int maxTries)
{
    request->maxTries = maxTries;
    // Put on the list before sending, so that an outcome finds the request whenever it comes.
    _messageRequests.append(request);
    if (_sendMessageRequest(request)) {
        return;
    }
    for (const MessageRequest* other : qAsConst(_messageRequests)) {
        // Say message 148 is in flight for a component: a second request for 148 is dropped here,
        // while one for 253 finds no match and is deferred. Deferred requests are not counted as
        // pending, as none of their commands is under way.
        if (other != request && !other->deferred && other->sysId == request->sysId && other->compId == request->compId
            && other->messageId == request->messageId) {
            // The same request still waits for its answer, and its result carries the
            // same system and message ids; this copy would never finish.
            qCDebug(MAVLinkProtocolLog) << "requestMavlinkMessage: request already pending, dropped sysID:compID:msg"
                                        << request->sysId << request->compId << request->messageId;
            deleteMavlinkMessageReq(request);
            return;
        }
    }
    // A request for another message of the component is in flight: this one goes out
    // when that one has its outcome, instead of never.
    qCDebug(MAVLinkProtocolLog) << "requestMavlinkMessage: another request of the component pending, deferred sysID:compID:msg"
                                << request->sysId << request->compId << request->messageId;
    request->deferred = true;
}

bool MAVLinkProtocol::_sendMessageRequest(MessageRequest* request)
{
    CommandPayload payload(request->sysId, request->compId, request->link, MAV_CMD_REQUEST_MESSAGE, request->maxTries);
    // The id travels as a float, which holds whole numbers exactly up to 2 to the power of 24, so
    // every 24-bit message id survives.
    payload.param1 = request->messageId;
    payload.param2 = request->param2;
    payload.param3 = request->param3;
    payload.param4 = request->param4;
    payload.param5 = request->param5;
    payload.param6 = request->param6;
    payload.param7 = request->param7;

    CommandHandler* handler = _findQueueEntry(payload.sysId, payload.compId);
    if (!handler) {
        qCDebug(MAVLinkProtocolLog) << "Create new Command Queue: sysId" << payload.sysId << ", compId" << payload.compId;
        _commandQueues[payload.sysId][payload.compId] = new CommandHandler(payload, this);
        return true;
    }
    // false means that the queue did not take the command; the callers then defer the request or
    // leave it deferred.
    return handler->append(payload);
}

void MAVLinkProtocol::_sendDeferredMessageRequest(int sysId, int compId)
{
    // A copy is walked, because the signal below may add or delete requests.
    const QList<MessageRequest*> requests = _messageRequests;
    for (MessageRequest* request : requests) {
        // contains must stand first: a request deleted by a receiver is still in the copy, and its
        // fields may not be read.
        if (!_messageRequests.contains(request) || !request->deferred || request->sysId != sysId || request->compId != compId) {
            continue;
        }
        if (!_linkHeld(request->link)) {
            // Its link went while it waited: it cannot be sent.
            const mavlink_message_t empty = _emptyMessage(request->sysId, 0, request->messageId);
            // The message was built before this line because it needs the request's ids, and the
            // signal comes after it so that receivers find the request gone.
            deleteMavlinkMessageReq(request);
            emit mavRequestMessageResult(RequestMessageCommandNotAcked, empty);
            continue;
        }
        // If the queue refuses again, the request stays deferred and gets its next chance when the
        // component's next request command ends.
        if (_sendMessageRequest(request)) {
            request->deferred = false;
        }
        // One at a time: the next waits for this one's outcome.
        return;
    }
}

void MAVLinkProtocol::deleteMavlinkMessageReq(MessageRequest* request)
{
    // Looks for the address in the list without reading the object, so a pointer that was already
    // deleted and removed does no harm here.
    if (_messageRequests.removeOne(request)) {
        delete request;
    }
}

void MAVLinkProtocol::forgetSystem(int sysId)
{
    // Collected first, because setSeparateSystemOnLink removes entries from the list being walked.
    QVector<LinkInterface*> keptApart;
    for (const SeparateSystem& entry : qAsConst(_separateSystems)) {
        if (entry.sysId == sysId) {
            keptApart.append(entry.link);
        }
    }
    for (LinkInterface* link : qAsConst(keptApart)) {
        setSeparateSystemOnLink(link, sysId, false);
    }
    // Backwards, so that removals do not shift the entries still to come. These requests end
    // without a result signal.
    for (int i = _messageRequests.count() - 1; i >= 0; i--) {
        if (_messageRequests[i]->sysId == sysId) {
            delete _messageRequests.takeAt(i);
        }
    }
    auto sysIt = _commandQueues.find(sysId);
    if (sysIt == _commandQueues.end()) {
        return;
    }
    // A handler may be the sender of the signal that brought us here.
    for (CommandHandler* handler : qAsConst(*sysIt)) {
        // The handler lives on until the event loop deletes it, so it is emptied now and must not
        // act on old commands in the meantime.
        handler->clear();
        handler->deleteLater();
    }
    // The next command for the system makes a new handler.
    _commandQueues.erase(sysIt);
    qCDebug(MAVLinkProtocolLog) << "Dropped waiting commands and requests of sysId" << sysId;
}

void MAVLinkProtocol::moveSystemRequests(int sysId, LinkInterface* from, LinkInterface* to)
{
    if (!from || !to || from == to) {
        return;
    }
    // Deferred requests are moved too, or they would fail in _sendDeferredMessageRequest once the
    // old link is gone. A message held from the old link keeps its sender.
    for (MessageRequest* request : qAsConst(_messageRequests)) {
        if (request->sysId == sysId && request->link == from) {
            request->link = to;
        }
    }
    const auto sysIt = _commandQueues.constFind(sysId);
    if (sysIt == _commandQueues.constEnd()) {
        return;
    }
    for (CommandHandler* handler : qAsConst(*sysIt)) {
        handler->moveLink(from, to);
    }
}

void MAVLinkProtocol::senderJudged(LinkInterface* link, quint64 source, int sysId, bool isSystem)
{
    if (!link) {
        return;
    }
    // Gathered before handling, as _messageReceived deletes requests and emits signals, which
    // would upset the loop over the list.
    QVector<mavlink_message_t> arrived;
    for (MessageRequest* request : qAsConst(_messageRequests)) {
        if (request->messageHeld && request->sysId == sysId && request->heldLink == link && request->heldSource == source) {
            // The hold ends with either verdict: the message of a foreign sender is forgotten, and
            // the request goes on waiting.
            request->messageHeld = false;
            if (isSystem) {
                arrived.append(request->heldMessage);
            }
        }
    }
    for (const mavlink_message_t& message : qAsConst(arrived)) {
        // Takes the normal path again, where _replyCounts is asked anew, now that the sender has
        // been judged.
        _messageReceived(link, message);
    }
    // Looked up after the messages were handled, since their receivers may have added or dropped
    // queues.
    auto sysIt = _commandQueues.find(sysId);
    if (sysIt == _commandQueues.end()) {
        return;
    }
    // A result handled now may start or end commands: over a copy.
    const QList<QPointer<CommandHandler>> handlers = [&sysIt]() {
        QList<QPointer<CommandHandler>> list;
        for (CommandHandler* handler : qAsConst(*sysIt)) {
            list.append(handler);
        }
        return list;
    }();
    for (const QPointer<CommandHandler>& handler : handlers) {
        // Null if an earlier handler's result led to this one being deleted.
        if (handler) {
            handler->senderJudged(link, source, isSystem);
        }
    }
}

int MAVLinkProtocol::pendingCommandCount(int sysId) const
{
    int count = 0;
    const auto sysIt = _commandQueues.constFind(sysId);
    if (sysIt != _commandQueues.constEnd()) {
        // Deferred message requests are in no queue yet and are not included.
        for (const CommandHandler* handler : *sysIt) {
            count += handler->count();
        }
    }
    return count;
}

void MAVLinkProtocol::_messageRequestHandler(int messageId, int sysId, int compId, const mavlink_command_ack_t& ack, bool noResponse)
{
    // The component's request command has left its queue: a request waiting behind it
    // may go now. After this call, whose signals may start further requests.
    QMetaObject::invokeMethod(this, [this, sysId, compId]() { _sendDeferredMessageRequest(sysId, compId); }, Qt::QueuedConnection);

    MessageRequest* request = nullptr;
    // Deferred requests are passed over: the acknowledgement belongs to the command that was sent,
    // and theirs was not.
    for (MessageRequest* candidate : qAsConst(_messageRequests)) {
        if (!candidate->deferred && candidate->messageId == messageId && candidate->sysId == sysId && candidate->compId == compId) {
            request = candidate;
            break;
        }
    }
    // Nothing is left to finish if the request was dropped in the meantime, for example by
    // forgetSystem.
    if (!request) {
        return;
    }

    qCDebug(MAVLinkProtocolLog) << "_messageRequestHandler ACK sysID:compID:msg" << request->sysId << request->compId << request->messageId;
    // Success needs both the acknowledgement and the message, in either order. Whichever comes
    // second finishes the request: here if the message came first, in _messageReceived otherwise.
    request->commandAckReceived = true;

    if (ack.result != MAV_RESULT_ACCEPTED || noResponse) {
        // No answer at all and an answer that refuses are told apart, so that the caller can tell
        // silence from a refusal.
        const RequestMessageResultHandlerFailureCode_t code = noResponse ? RequestMessageCommandNotAcked : RequestMessageCommandFailed;
        const mavlink_message_t empty = _emptyMessage(request->sysId, 0, request->messageId);
        deleteMavlinkMessageReq(request);
        emit mavRequestMessageResult(code, empty);
        return;
    }

    if (request->messageArrived) {
        // Copied out, because the next line frees the request that holds it.
        const mavlink_message_t message = request->message;
        deleteMavlinkMessageReq(request);
        emit mavRequestMessageResult(RequestMessageSucceeded, message);
    }
    // Otherwise wait: _messageReceived finishes it.
}

void MAVLinkProtocol::_messageReceived(LinkInterface* link, const mavlink_message_t& message)
{
    if (_messageRequests.isEmpty()) {
        return;
    }
    // Asked once for the whole walk, as the answer depends on the message's sender and not on the
    // request.
    const bool counts = _replyCounts(link, message.sysid, message.compid);
    for (int i = 0; i < _messageRequests.count(); i++) {
        MessageRequest* request = _messageRequests[i];

        if (request->deferred) {
            continue;
        }
        const bool requested = request->sysId == message.sysid && request->compId == message.compid
                               && request->messageId == static_cast<int>(message.msgid);
        // A later message of this kind replaces the one held before, so senderJudged can pass on
        // the newest. Once a message that counts has arrived, nothing more is held.
        if (requested && !counts && !request->messageArrived) {
            // Kept until its sender is judged (senderJudged).
            request->messageHeld = true;
            request->heldLink = link;
            request->heldSource = link ? link->receiveSource() : 0;
            request->heldMessage = message;
        }
        if (counts && requested) {
            qCDebug(MAVLinkProtocolLog) << "Requested message received sysID:compID:msg" << message.sysid << message.compid << message.msgid;
            request->messageArrived = true;
            if (request->commandAckReceived) {
                // Deleted before the signal, so that a receiver can ask for the same message again
                // at once; with the old request still on the list, the new one would be dropped as
                // already pending.
                deleteMavlinkMessageReq(request);
                emit mavRequestMessageResult(RequestMessageSucceeded, message);
            } else {
                request->message = message;
            }
            return;
        }

        if (request->commandAckReceived) {
            // Waiting is measured by arriving messages and not by a timer event: the first other
            // message after the acknowledgement starts the clock, and a later one finds the time
            // up. With a limit of 1000 milliseconds and silence on the links, the failure is
            // reported when the next message comes.
            if (!request->timer.isValid()) {
                request->timer.start();
            } else if (request->timer.elapsed() > request->timeoutMsecs) {
                qCDebug(MAVLinkProtocolLog) << "Message request timed out sysID:compID:msg" << request->sysId << request->compId << request->messageId;
                const mavlink_message_t empty = _emptyMessage(request->sysId, request->compId, request->messageId);
                deleteMavlinkMessageReq(request);
                emit mavRequestMessageResult(RequestMessageNotReceived, empty);
            }
            return;
        }
    }
}
