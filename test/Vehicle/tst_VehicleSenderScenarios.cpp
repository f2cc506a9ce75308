#include "VehicleTestSupport.h"

#include "AppSettings.h"
#include "FactTestSupport.h"
#include "SameIdAircraft.h"
#include "SameIdTestSupport.h"
#include "ScenarioSeeds.h"
#include "Utility/SteadyClock.h"

#include <QMutex>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <deque>
#include <limits>
#include <vector>

// Seeded scenarios of the senders a vehicle can be heard from, driven through the station
// as it runs: two UDP links made as the operator makes them in Comm Links, the protocol
// service (its duplicate test and decoding), the links' routing of what the station sends,
// the vehicle and the multi-vehicle manager, on a steady clock the test drives. The world
// is a vehicle with its radios, relays and copiers, and other aircraft with its system id,
// each sending from a UDP socket of its own: what the station sends reaches those sockets,
// and is checked there, at every step, against what the world knows of who is who.
class VehicleSenderScenariosTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void scenarios_data();
    void scenarios();
};

namespace {

constexpr unsigned kSilenceMsecs = 1000;    // the station's bound for a silent vehicle
constexpr qint64 kTickMsecs = 50;           // each sender sends one frame a tick
constexpr qint64 kNever = std::numeric_limits<qint64>::min() / 4;
constexpr uint8_t kVehicleId = 1;
// What proves a sender the vehicle's, as the world sees it: copies of the vehicle's frames
// beside a sender known to be its own, or frames that take up the vehicle's sequence where
// a sender known to be its own left it (at most a few numbers on) and go on with it. From
// kCopiesToProve copies (or kRunToProve frames on) the station must know it for the
// vehicle's; from kCopiesToKnow copies (or the first frame on, or kClockFramesToKnow frames
// that carry the vehicle's time since boot) it may.
constexpr int kCopiesToProve = 32;
constexpr int kCopiesToKnow = 24;
constexpr int kRunToProve = 5;
constexpr int kClockFramesToKnow = 2;       // frames that carry the vehicle's own time since boot
constexpr int kMaxSequenceGap = 3;
constexpr double kCruiseMetersPerSec = 12;
constexpr int kMaxAnswersPerTick = 4;       // what an aircraft sends beside its own frame a tick
const QGeoCoordinate kHome(47.3977420, 8.5455940, 500);

// A free port for one of the station's links, below the system's range of ephemeral
// ports: the world's sockets, and those of every other program on the machine, are given
// ports from that range, so a link that lets its port go (closed with a vehicle the
// station removed) finds it free when it is connected again. From that range only where
// the system leaves too little room below it.
quint16 stationPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    const int low = range.open(QIODevice::ReadOnly) ? QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt() : 0;
    if (low < 12000) {
        return same_id_test::freePort();
    }
    for (int tries = 0; tries < 200; tries++) {
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(low - 10000, low));
        QUdpSocket probe;
        if (probe.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
            return port;
        }
    }
    return same_id_test::freePort();
}

// The fields of one MAVLink frame the checks read.
struct FrameInfo {
    bool        valid = false;
    uint32_t    msgid = 0;
    uint8_t     seq = 0;
    uint8_t     sysid = 0;
    uint8_t     compid = 0;
    int         targetSystem = 0;       // 0: every system
    mavlink_message_t message;
};

FrameInfo frameInfo(const QByteArray& bytes)
{
    FrameInfo info;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    int header = 0;
    if (bytes.size() >= 12 && b[0] == MAVLINK_STX) {
        info.seq = b[4];
        info.sysid = b[5];
        info.compid = b[6];
        info.msgid = b[7] | (uint32_t(b[8]) << 8) | (uint32_t(b[9]) << 16);
        header = 10;
    } else if (bytes.size() >= 8 && b[0] == MAVLINK_STX_MAVLINK1) {
        info.seq = b[2];
        info.sysid = b[3];
        info.compid = b[4];
        info.msgid = b[5];
        header = 6;
    } else {
        return info;
    }
    const int length = b[1];
    if (bytes.size() < header + length + 2) {
        return info;
    }
    memset(&info.message, 0, sizeof(info.message));
    info.message.msgid = info.msgid;
    info.message.len = static_cast<uint8_t>(length);
    info.message.sysid = info.sysid;
    info.message.compid = info.compid;
    info.message.seq = info.seq;
    memcpy(_MAV_PAYLOAD_NON_CONST(&info.message), b + header, static_cast<size_t>(length));
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(info.msgid);
    if (entry && (entry->flags & MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM)) {
        info.targetSystem = entry->target_system_ofs < length ? b[header + entry->target_system_ofs] : 0;
    }
    info.valid = true;
    return info;
}

// An aircraft of the world: the vehicle, or another one that uses its system id.
struct Aircraft {
    QString         name;
    MAV_TYPE        type = MAV_TYPE_QUADROTOR;
    MAV_AUTOPILOT   autopilot = MAV_AUTOPILOT_PX4;
    QGeoCoordinate  position;
    double          heading = 0;
    bool            armed = false;
    uint8_t         seq = 0;
    int             frames = 0;
    // Its heartbeat comes every 4 to 6 frames, on a rhythm of its own (two aircraft alike
    // send byte-identical heartbeats, which the station takes for copies when their
    // numbers meet: now and then, not at every heartbeat).
    QRandomGenerator rhythm;
    int             nextHeartbeat = 0;
    qint64          bootMsecs = 0;          // how long it had run when the scenario began
    // A stand-in that creeps: before each position report it moves this far on.
    double          creepMeters = 0;
    double          creepBearing = 0;
    QList<mavlink_message_t> answers;       // go out before its next frames

    uint32_t customMode() const { return (armed ? 3u : 7u) << 16; }    // PX4 position / stabilized
};

// One frame of an aircraft, as it goes on the air.
struct Frame {
    QByteArray      bytes;
    uint8_t         seq = 0;
    bool            heartbeat = false;
    bool            clock = false;  // carries the aircraft's time since boot
    bool            armed = false;
    uint32_t        customMode = 0;
    QGeoCoordinate  position;       // invalid: reports none
};

// A sender of the world: a UDP socket on the loopback interface from which an aircraft's
// frames reach one of the station's links, and which records what the station sends it.
struct Endpoint {
    QString                     name;
    int                         aircraft = 0;       // 0: the vehicle
    int                         link = 0;
    bool                        on = false;
    bool                        ahead = false;      // a copy that reaches the station first
    bool                        counts = false;     // known to be the vehicle's (see kCopiesToProve)
    int                         copies = 0;
    int                         run = 0;
    int                         lastSeq = -1;
    bool                        lastBesideCounted = false;  // its last frame one a known sender brought too
    qint64                      lastSpokeMsecs = kNever;
    qint64                      spokeBeforeMsecs = kNever;  // as the tick began
    QGeoCoordinate              lastReported;
    QGeoCoordinate              reportedBefore;             // as the tick began
    int                         clockFrames = 0;            // of the vehicle's, carrying its time since boot
    std::unique_ptr<QUdpSocket> socket;
    quint16                     port = 0;
    QVector<QByteArray>         received;           // in the current phase
    QVector<quint16>            receivedFrom;       // the station's port each of received came from

    bool spokeWithin(qint64 now, qint64 msecs) const { return lastSpokeMsecs != kNever && now - lastSpokeMsecs < msecs; }
    bool spokeBeforeWithin(qint64 now, qint64 msecs) const { return spokeBeforeMsecs != kNever && now - spokeBeforeMsecs < msecs; }
    // The station may know it for the vehicle's by now.
    bool mayCount() const { return counts || copies >= kCopiesToKnow || run > 0 || clockFrames >= kClockFramesToKnow; }
};

// A link of the station, made as the operator makes it.
struct StationLink {
    QString                     name;
    quint16                     port = 0;
    UDPConfiguration*           config = nullptr;
    QPointer<LinkInterface>     link;
    qint64                      handedIn = 0;       // bytes sent to it
    qint64                      delivered = 0;      // bytes it handed to the receive path
};

// What the vehicle has told the station, as the world knows it.
struct Told {
    qint64          msecs;
    bool            counted;        // a sender known to be the vehicle's brought it
};

class Scenario : public QObject
{
public:
    Scenario(quint32 seed, bool sockets)
        : _random(seed)
        , _seed(seed)
        , _sockets(sockets)
    {
    }

    // Runs steps events; empty when every invariant held, else what failed and the events
    // before it.
    QString run(int steps)
    {
        if (!_start()) {
            return QStringLiteral("the station did not start: %1").arg(_failure);
        }
        _ticks(600);
        for (int step = 0; step < steps && _goesOn(); step++) {
            _event();
            _ticks(200 + static_cast<int>(_random.bounded(2300)));
        }
        _stop();
        if (_failure.isEmpty()) {
            return QString();
        }
        return QStringLiteral("%1 (at %2 ms; %3)").arg(_failure).arg(_now).arg(_log.join(QStringLiteral(", ")));
    }

    QHash<QString, int> seen;       // the events drawn, by their first word

private:
    // ---- the station ----

    bool _start()
    {
        _station = std::make_unique<VehicleFixture>(kSilenceMsecs);
        // The station's settings: the vehicle's trail (and so its flight distance) is kept.
        _settings = std::make_unique<AppSettings>();
        _settings->showBreadCrumbs()->setRawValue(true);
        _station->host.appSettingsValue = _settings.get();
        _t0 = SteadyClock::msecs();
        _now = 0;
        for (int i = 0; i < 2; i++) {
            StationLink link;
            link.name = QStringLiteral("Link%1").arg(i + 1);
            // A free port, not the one just given to the first link (freed again, it may be
            // picked twice).
            do {
                link.port = stationPort();
            } while (link.port && i > 0 && link.port == _links[0].port);
            // As Comm Links makes one: a UDP configuration, its port, saved, connected.
            link.config = qobject_cast<UDPConfiguration*>(_station->linkManager.createConfiguration(LinkConfiguration::TypeUdp, link.name));
            if (!link.config || !link.port) {
                _failure = QStringLiteral("no UDP configuration");
                return false;
            }
            link.config->setLocalPort(link.port);
            _station->linkManager.endCreateConfiguration(link.config);
            _links.push_back(std::move(link));
        }
        for (int i = 0; i < int(_links.size()); i++) {
            if (!_connect(i)) {
                _failure = QStringLiteral("%1 did not connect").arg(_links[i].name);
                return false;
            }
        }
        connect(&_station->manager, &MultiVehicleManager::vehicleAdded, this, &Scenario::_watchVehicle);
        connect(&_station->manager, &MultiVehicleManager::vehicleRemoved, this, [this](Vehicle* vehicle) {
            if (vehicle->id() == kVehicleId) {
                _logEvent(QStringLiteral("removed"));
                _removals++;
                _removed << QPointer<Vehicle>(vehicle);
            }
        });

        // The world: the vehicle with its radio on the first link.
        _aircraft.resize(4);
        _aircraft[0].name = QStringLiteral("vehicle");
        _aircraft[0].position = kHome;
        _aircraft[0].armed = _random.bounded(2) == 1;
        _aircraft[0].seq = static_cast<uint8_t>(_random.bounded(256));
        for (int i = 1; i < 4; i++) {
            _aircraft[i].name = QStringLiteral("stranger %1").arg(i);
            _aircraft[i].seq = static_cast<uint8_t>(_random.bounded(256));
        }
        for (int i = 0; i < int(_aircraft.size()); i++) {
            _aircraft[i].bootMsecs = 60000 + _random.bounded(3600000);
            _aircraft[i].rhythm.seed(_seed * 8 + quint32(i));
        }
        // The last stranger is of another kind.
        if (_random.bounded(2) == 0) {
            _aircraft[3].type = MAV_TYPE_FIXED_WING;
        } else {
            _aircraft[3].autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
        }
        _primary = _addEndpoint(QStringLiteral("radio"), 0, 0);
        _endpoints[_primary]->on = true;
        _endpoints[_primary]->counts = true;
        for (int i = 1; i < 4; i++) {
            _strangerEndpoint[i] = _addEndpoint(_aircraft[i].name, i, 0);
        }
        return _failure.isEmpty();
    }

    bool _connect(int index)
    {
        StationLink& link = _links[index];
        _station->linkManager.createConnectedLink(static_cast<LinkConfiguration*>(link.config));
        link.link = link.config->link();
        if (!link.link) {
            return false;
        }
        WAIT_UNTIL(link.link->isConnected(), 5000);
        if (!link.link->isConnected()) {
            return false;
        }
        link.handedIn = 0;
        link.delivered = 0;
        connect(link.link, &LinkInterface::bytesReceived, this, [this, index](LinkInterface*, const QByteArray& bytes) {
            _links[index].delivered += bytes.size();
        }, Qt::DirectConnection);
        connect(link.link, &LinkInterface::bytesSent, link.link, [this, index](LinkInterface*, const QByteArray& bytes) {
            QMutexLocker locker(&_sentMutex);
            _sent.append(qMakePair(index, bytes));
        }, Qt::DirectConnection);
        return true;
    }

    void _stop()
    {
        for (const auto& endpoint : _endpoints) {
            endpoint->on = false;
        }
        // Nothing the station does as it goes is part of the scenario.
        disconnect(&_station->manager, nullptr, this, nullptr);
        if (_vehicle) {
            disconnect(_vehicle, nullptr, this, nullptr);
            disconnect(_vehicle->flightDistance(), nullptr, this, nullptr);
        }
        _station.reset();
        _settings.reset();
    }

    // Whether the station still holds link index (it closes a removed vehicle's links).
    bool _linkHeld(int index) const
    {
        const StationLink& link = _links[index];
        return link.link && _station->linkManager.containsLink(link.link) && link.link->isConnected();
    }

    // Everything the link threads and the main thread have in hand is done: what the links
    // read is handed on, what the station wrote has left.
    // What the links read has reached the receive path, what it made the station write has
    // left: the links' threads, the main thread, the links' threads again.
    void _settle()
    {
        _flushLinks();
        QCoreApplication::sendPostedEvents();
        _flushLinks();
    }

    // What was queued to the links' threads has run there.
    void _flushLinks()
    {
        for (int i = 0; i < int(_links.size()); i++) {
            if (_linkHeld(i)) {
                QMetaObject::invokeMethod(_links[i].link, []() {}, Qt::BlockingQueuedConnection);
            }
        }
    }

    bool _allDelivered() const
    {
        for (int i = 0; i < int(_links.size()); i++) {
            if (_linkHeld(i) && _links[i].delivered < _links[i].handedIn) {
                return false;
            }
        }
        return true;
    }

    // ---- the world ----

    int _addEndpoint(const QString& name, int aircraft, int link)
    {
        auto endpoint = std::make_unique<Endpoint>();
        endpoint->name = name;
        endpoint->aircraft = aircraft;
        endpoint->link = link;
        endpoint->socket = std::make_unique<QUdpSocket>();
        if (!endpoint->socket->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
            _failure = QStringLiteral("no socket for %1").arg(name);
        }
        endpoint->port = endpoint->socket->localPort();
        _endpoints.push_back(std::move(endpoint));
        return int(_endpoints.size()) - 1;
    }

    Endpoint& _endpoint(int index) { return *_endpoints[index]; }

    void _logEvent(const QString& event)
    {
        if (!_failure.isEmpty()) {
            return;
        }
        // By kind: its first word (the first two of a road).
        QString kind = event.section(QLatin1Char(' '), 0, event.startsWith(QLatin1String("road:")) ? 1 : 0);
        if (kind.endsWith(QLatin1Char(','))) {
            kind.chop(1);
        }
        seen[kind]++;
        _log << QStringLiteral("%1:%2").arg(_now).arg(event);
        if (_log.count() > 16 && !qEnvironmentVariableIsSet("SENDER_SCENARIO_LOG")) {
            _log.removeFirst();
        }
    }

    // An answer the aircraft owes, as a frame of its own; an empty frame when none.
    Frame _nextAnswer(int index)
    {
        Aircraft& aircraft = _aircraft[index];
        Frame frame;
        if (aircraft.answers.isEmpty()) {
            return frame;
        }
        mavlink_message_t message = aircraft.answers.takeFirst();
        frame.seq = aircraft.seq++;
        FakeVehicle::finalize(message, kVehicleId, message.compid, frame.seq, false);
        frame.bytes = FakeVehicle::frame(message);
        return frame;
    }

    Frame _nextFrame(int index)
    {
        Aircraft& aircraft = _aircraft[index];
        mavlink_message_t message;
        memset(&message, 0, sizeof(message));
        Frame frame;
        const int n = aircraft.frames++;
        frame.clock = true;
        if (n >= aircraft.nextHeartbeat) {
            aircraft.nextHeartbeat = n + 4 + static_cast<int>(aircraft.rhythm.bounded(3));
            frame.clock = false;
            const uint8_t baseMode = MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (aircraft.armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0);
            mavlink_msg_heartbeat_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message, aircraft.type, aircraft.autopilot,
                                            baseMode, aircraft.customMode(), aircraft.armed ? MAV_STATE_ACTIVE : MAV_STATE_STANDBY);
            frame.heartbeat = true;
            frame.armed = aircraft.armed;
            frame.customMode = aircraft.customMode();
        } else if (n % 10 == 7) {
            mavlink_msg_ping_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message, quint64(aircraft.bootMsecs + _now) * 1000,
                                       static_cast<uint32_t>(n), 0, 0);
        } else if (n % 3 == 1) {
            if (aircraft.creepMeters > 0) {
                aircraft.position = aircraft.position.atDistanceAndAzimuth(aircraft.creepMeters, aircraft.creepBearing);
            }
            const QGeoCoordinate& p = aircraft.position;
            mavlink_msg_global_position_int_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message,
                                                      static_cast<uint32_t>(aircraft.bootMsecs + _now), static_cast<int32_t>(qRound64(p.latitude() * 1e7)),
                                                      static_cast<int32_t>(qRound64(p.longitude() * 1e7)), 500000, 20000, 0, 0, 0,
                                                      static_cast<uint16_t>(qRound(aircraft.heading * 100)) % 36000);
            frame.position = QGeoCoordinate(qRound64(p.latitude() * 1e7) / 1e7, qRound64(p.longitude() * 1e7) / 1e7);
        } else {
            mavlink_msg_attitude_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message,
                                           static_cast<uint32_t>(aircraft.bootMsecs + _now),
                                           0.01f * index, 0.02f, static_cast<float>(qDegreesToRadians(aircraft.heading)), 0, 0, 0);
        }
        frame.seq = aircraft.seq++;
        FakeVehicle::finalize(message, kVehicleId, MAV_COMP_ID_AUTOPILOT1, frame.seq, false);
        frame.bytes = FakeVehicle::frame(message);
        return frame;
    }

    void _hand(Endpoint& endpoint, const QByteArray& bytes)
    {
        StationLink& link = _links[endpoint.link];
        if (!_linkHeld(endpoint.link)) {
            return;     // the station has closed it: nothing reaches it
        }
        link.handedIn += bytes.size();
        if (_sockets) {
            endpoint.socket->writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), link.port);
            return;
        }
        // Handed to each link in turn, in the order the world sends them (the kernel and
        // two link threads would mix the two links' datagrams as they come: the sockets'
        // scenarios do so).
        if (_handedLink >= 0 && _handedLink != endpoint.link) {
            _deliverHanded();
        }
        _handedLink = endpoint.link;
        _handed.append(qMakePair(endpoint.port, bytes));
    }

    // What was handed to the last link goes through the receive path: the link takes it on
    // its own thread, all at once, and hands it to the main thread.
    void _deliverHanded()
    {
        if (_handedLink >= 0 && _linkHeld(_handedLink) && !_handed.isEmpty()) {
            auto* udp = qobject_cast<UDPLink*>(_links[_handedLink].link.data());
            const QVector<QPair<quint16, QByteArray>>& handed = _handed;
            QMetaObject::invokeMethod(udp, [udp, &handed]() {
                for (const auto& datagram : handed) {
                    udp->takeDatagram(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), datagram.first, datagram.second);
                }
            }, Qt::BlockingQueuedConnection);
            QCoreApplication::sendPostedEvents();
        }
        _handed.clear();
        _handedLink = -1;
    }

    // One tick of the world: everyone moves on and sends its frame.
    void _world()
    {
        for (const auto& endpoint : _endpoints) {
            endpoint->spokeBeforeMsecs = endpoint->lastSpokeMsecs;
            endpoint->reportedBefore = endpoint->lastReported;
        }
        Aircraft& vehicle = _aircraft[0];
        if (vehicle.armed) {
            vehicle.heading += static_cast<double>(_random.bounded(21)) - 10;
            vehicle.position = vehicle.position.atDistanceAndAzimuth(kCruiseMetersPerSec * kTickMsecs / 1000.0, vehicle.heading);
        }
        for (int i = 1; i < 4; i++) {
            if (_aircraft[i].position.isValid() && _aircraft[i].creepMeters == 0) {
                _aircraft[i].position = _aircraft[i].position.atDistanceAndAzimuth(0.4, _random.bounded(360));
            }
        }

        // The vehicle's frames (an answer it owes, then its own): by its copies ahead, its
        // radios, its copies behind.
        for (int i = 0; i < kMaxAnswersPerTick; i++) {
            const Frame answer = _nextAnswer(0);
            if (answer.bytes.isEmpty()) {
                break;
            }
            _vehicleFrame(answer);
        }
        _vehicleFrame(_nextFrame(0));

        // The others' frames.
        for (int a = 1; a < 4; a++) {
            Endpoint& endpoint = _endpoint(_strangerEndpoint[a]);
            if (!endpoint.on) {
                continue;
            }
            QVector<Frame> frames;
            for (int i = 0; i < kMaxAnswersPerTick && !_aircraft[a].answers.isEmpty(); i++) {
                frames << _nextAnswer(a);
            }
            frames << _nextFrame(a);
            for (const Frame& theirs : qAsConst(frames)) {
                endpoint.lastSpokeMsecs = _now;
                if (theirs.position.isValid()) {
                    endpoint.lastReported = theirs.position;
                }
                _hand(endpoint, theirs.bytes);
            }
        }
    }

    // A frame of the vehicle on the air: the senders that carry it now hand it to the station.
    void _vehicleFrame(const Frame& frame)
    {
        QVector<int> carriers;
        for (int pass = 0; pass < 2; pass++) {
            for (int i = 0; i < int(_endpoints.size()); i++) {
                Endpoint& endpoint = _endpoint(i);
                if (endpoint.aircraft != 0 || !endpoint.on || _vehicleSilent || endpoint.ahead != (pass == 0)) {
                    continue;
                }
                if (_splitter >= 0 && (i == _primary || i == _splitter) && (i == _splitter) != _splitTurn()) {
                    continue;
                }
                carriers << i;
            }
        }
        bool counted = false;
        for (int i : carriers) {
            counted = counted || _endpoint(i).counts;
        }
        // A carrier the station may hold for a path already (enough copies beside a known
        // sender, or the vehicle's sequence taken up first): the others' frames beside it are
        // copies of a path's to the station, not a sequence taken up where the vehicle's own
        // left it.
        auto besidePath = [&](int self) {
            for (int i : carriers) {
                if (i != self && _endpoint(i).mayCount()) {
                    return true;
                }
            }
            return false;
        };
        // The world's record first: the station takes each datagram as it is handed over.
        for (int i : carriers) {
            Endpoint& endpoint = _endpoint(i);
            endpoint.lastSpokeMsecs = _now;
            if (frame.position.isValid()) {
                endpoint.lastReported = frame.position;
            }
            endpoint.clockFrames += frame.clock ? 1 : 0;
            if (!endpoint.counts) {
                // Evidence of the vehicle's: copies beside a known sender, or its sequence
                // taken up where a known sender left it.
                if (counted) {
                    endpoint.copies++;
                    endpoint.run = 0;
                } else if (besidePath(i)) {
                    endpoint.run = 0;
                } else if (endpoint.run > 0 && endpoint.lastSeq >= 0 && uint8_t(endpoint.lastSeq + 1) == frame.seq) {
                    endpoint.run++;
                    // A copier that got the known sender's frames in ahead of it, going on as
                    // that one stops, takes no sequence up: it carries the frames it carried
                    // before, and is weighed by its copies.
                } else if (_countedSeq >= 0 && !(endpoint.ahead && endpoint.lastBesideCounted)
                           && _now - _countedMsecs <= (kMaxSequenceGap + 1) * kTickMsecs
                           && uint8_t(frame.seq - uint8_t(_countedSeq)) >= 1
                           && uint8_t(frame.seq - uint8_t(_countedSeq)) <= kMaxSequenceGap + 1) {
                    endpoint.run = 1;
                } else {
                    endpoint.run = 0;
                }
                if (endpoint.copies >= kCopiesToProve || endpoint.run >= kRunToProve) {
                    endpoint.counts = true;
                    _logEvent(QStringLiteral("proven %1").arg(endpoint.name));
                    _keepOwnBound(i);
                }
            }
            endpoint.lastSeq = frame.seq;
            endpoint.lastBesideCounted = counted;
        }
        if (counted) {
            _countedSeq = frame.seq;
            _countedMsecs = _now;
        }
        if (!carriers.isEmpty()) {
            _vehicleDelivered(frame, counted);
        }
        for (int i : carriers) {
            _hand(_endpoint(i), frame.bytes);
        }
    }

    bool _splitTurn() const { return (_now / _splitPeriod) % 2 == 1; }

    // The station keeps so many of the vehicle's own senders: one more proven, the one heard
    // longest ago (never the first) is forgotten, a sender it has no evidence of from then on.
    void _keepOwnBound(int proven)
    {
        int counted = 0;
        int oldest = -1;
        for (int i = 0; i < int(_endpoints.size()); i++) {
            const Endpoint& endpoint = _endpoint(i);
            if (!endpoint.counts) {
                continue;
            }
            counted++;
            if (i != 0 && i != proven && (oldest < 0 || endpoint.lastSpokeMsecs < _endpoint(oldest).lastSpokeMsecs)) {
                oldest = i;
            }
        }
        if (counted > AutopilotSenders::kMaxOwn && oldest >= 0) {
            Endpoint& forgotten = _endpoint(oldest);
            forgotten.counts = false;
            forgotten.copies = 0;
            forgotten.run = 0;
            forgotten.lastSeq = -1;
            forgotten.clockFrames = 0;
            _logEvent(QStringLiteral("forgotten %1").arg(forgotten.name));
        }
    }

    // A frame of the vehicle reached the station.
    void _vehicleDelivered(const Frame& frame, bool counted)
    {
        if (frame.position.isValid()) {
            if (_lastDelivered.isValid()) {
                _ownPath += _lastDelivered.distanceTo(frame.position);
            }
            _lastDelivered = frame.position;
            _positions.push_back({ frame.position, Told{ _now, counted } });
            while (_positions.size() > 400) {
                _positions.pop_front();
            }
            if (counted) {
                _anchor = frame.position;
                _anchorMsecs = _now;
            }
        }
        if (frame.heartbeat) {
            _states.push_back({ qMakePair(frame.armed, frame.customMode), Told{ _now, counted } });
            while (_states.size() > 100) {
                _states.pop_front();
            }
            // The last state a known sender told is kept beyond the bound: a long stretch of
            // heartbeats through senders not known to be the vehicle's drops it from _states.
            if (counted) {
                _countedState = qMakePair(frame.armed, frame.customMode);
                _countedStateKnown = true;
            }
        }
    }

    // ---- what the station sent ----

    void _collect()
    {
        for (const auto& endpoint : _endpoints) {
            endpoint->received.clear();
            endpoint->receivedFrom.clear();
            while (endpoint->socket->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = endpoint->socket->receiveDatagram();
                endpoint->received << datagram.data();
                endpoint->receivedFrom << static_cast<quint16>(datagram.senderPort());
            }
        }
        QVector<QPair<int, QByteArray>> sent;
        {
            QMutexLocker locker(&_sentMutex);
            sent.swap(_sent);
        }
        for (int i = 0; i < sent.size(); i++) {
            _checkSent(sent[i].first, sent[i].second, i < _sentBeforeWorld);
        }
        _sentBeforeWorld = 0;
        // The aircraft answer what they got (the vehicle once for copies of one).
        QSet<QByteArray> answered;
        for (const auto& endpoint : _endpoints) {
            if (!endpoint->on || (endpoint->aircraft == 0 && _vehicleSilent)) {
                continue;
            }
            for (const QByteArray& bytes : qAsConst(endpoint->received)) {
                const FrameInfo info = frameInfo(bytes);
                const QByteArray payload = bytes.mid(info.message.magic == MAVLINK_STX_MAVLINK1 ? 6 : 10);
                if (!info.valid || info.targetSystem != kVehicleId || (endpoint->aircraft == 0 && answered.contains(payload))) {
                    continue;
                }
                answered.insert(payload);
                _answer(_aircraft[endpoint->aircraft], info);
            }
        }
    }

    // What an autopilot answers, just enough for the station to connect: every command is
    // acknowledged (a message asked for is sent if it is the autopilot's version, else
    // refused), one parameter, no plans, no files.
    static void _answer(Aircraft& aircraft, const FrameInfo& info)
    {
        mavlink_message_t answer;
        memset(&answer, 0, sizeof(answer));
        switch (info.msgid) {
        case MAVLINK_MSG_ID_COMMAND_LONG: {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&info.message, &command);
            const uint8_t component = command.target_component ? command.target_component : MAV_COMP_ID_AUTOPILOT1;
            const bool version = command.command == MAV_CMD_REQUEST_MESSAGE && int(command.param1) == MAVLINK_MSG_ID_AUTOPILOT_VERSION;
            const bool refused = (command.command == MAV_CMD_REQUEST_MESSAGE && !version) || component != MAV_COMP_ID_AUTOPILOT1;
            mavlink_msg_command_ack_pack_chan(kVehicleId, component, MAVLINK_COMM_0, &answer, command.command,
                                              refused ? MAV_RESULT_UNSUPPORTED : MAV_RESULT_ACCEPTED, 0, 0, info.sysid, info.compid);
            aircraft.answers << answer;
            if (version && component == MAV_COMP_ID_AUTOPILOT1) {
                const uint8_t none[18] = {};
                mavlink_msg_autopilot_version_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &answer,
                                                        MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT
                                                            | MAV_PROTOCOL_CAPABILITY_COMMAND_INT,
                                                        0, 0, 0, 0, none, none, none, 0, 0, 0, none);
                aircraft.answers << answer;
            }
            return;
        }
        case MAVLINK_MSG_ID_PARAM_REQUEST_LIST:
        case MAVLINK_MSG_ID_PARAM_REQUEST_READ:
            mavlink_msg_param_value_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &answer, "EKF2_GPS_CTRL", 7,
                                              MAV_PARAM_TYPE_INT32, 1, 0);
            aircraft.answers << answer;
            return;
        case MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL:
            // No file is there.
            answer = FakeVehicle::noFilesAnswer(info.message, kVehicleId);
            if (answer.compid == 0) {
                answer.compid = MAV_COMP_ID_AUTOPILOT1;
            }
            aircraft.answers << answer;
            return;
        case MAVLINK_MSG_ID_MISSION_REQUEST_LIST: {
            mavlink_mission_request_list_t request;
            mavlink_msg_mission_request_list_decode(&info.message, &request);
            mavlink_msg_mission_count_pack_chan(kVehicleId, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &answer, info.sysid, info.compid, 0,
                                                request.mission_type, 0);
            aircraft.answers << answer;
            return;
        }
        default:
            return;
        }
    }

    bool _isStranger(const Endpoint& endpoint) const { return endpoint.aircraft != 0; }

    static bool _receivedFrom(const Endpoint& endpoint, const QByteArray& bytes, quint16 stationPort)
    {
        for (int i = 0; i < endpoint.received.size(); i++) {
            if (endpoint.receivedFrom[i] == stationPort && endpoint.received[i] == bytes) {
                return true;
            }
        }
        return false;
    }

    // Every frame the station addresses to the vehicle: while a sender known to be the
    // vehicle's has spoken within the silence bound (as the tick began and as it ends: the
    // frame may have left before the tick's frames came, or after), it reaches one of those
    // and no other aircraft; never does it reach an aircraft whose last report lies beyond
    // reach (of the vehicle's last own position the station had when the frame left).
    void _checkSent(int link, const QByteArray& bytes, bool beforeWorld)
    {
        const FrameInfo info = frameInfo(bytes);
        if (!info.valid || info.targetSystem != kVehicleId) {
            return;
        }
        _addressed++;
        QString what = QStringLiteral("a message (id %1)").arg(info.msgid);
        if (info.msgid == MAVLINK_MSG_ID_COMMAND_LONG) {
            mavlink_command_long_t command;
            mavlink_msg_command_long_decode(&info.message, &command);
            what = QStringLiteral("a command (%1)").arg(command.command);
        } else if (info.msgid == MAVLINK_MSG_ID_PING) {
            what = QStringLiteral("a ping answer");
        }
        bool ownSpoke = false;
        bool ownSpokeBefore = false;
        bool reachedOwn = false;
        QStringList reached;
        for (const auto& endpoint : _endpoints) {
            ownSpoke = ownSpoke || (endpoint->counts && endpoint->spokeWithin(_now, kSilenceMsecs));
            ownSpokeBefore = ownSpokeBefore || (endpoint->counts && endpoint->spokeBeforeWithin(_now, kSilenceMsecs));
            // Reached is what got these bytes from this link's port: a sender that sends to
            // another of the station's links now (a copier whose output moved there, or a
            // stranger) is the same address, and what the station sends it from here reaches
            // it all the same.
            if (!_receivedFrom(*endpoint, bytes, _links[link].port)) {
                continue;
            }
            reached << endpoint->name;
            reachedOwn = reachedOwn
                         || (endpoint->mayCount() && endpoint->aircraft == 0
                             && (endpoint->spokeWithin(_now, kSilenceMsecs) || endpoint->spokeBeforeWithin(_now, kSilenceMsecs)));
            // Its report beyond reach reached the station before the frame left: as the
            // tick began, and still. A frame that left before the tick's frames came is
            // weighed from the anchor as the tick began: a position the vehicle reports in
            // this tick had not reached the station then.
            const QGeoCoordinate& anchor = beforeWorld ? _anchorBeforeWorld : _anchor;
            const double reach = SameIdAircraft::reachMeters(_now - (beforeWorld ? _anchorMsecsBeforeWorld : _anchorMsecs));
            if (_isStranger(*endpoint) && endpoint->lastReported.isValid() && endpoint->reportedBefore.isValid() && anchor.isValid()
                && endpoint->lastReported.distanceTo(anchor) > reach && endpoint->reportedBefore.distanceTo(anchor) > reach) {
                _fail(QStringLiteral("%1 on %2 reached %3, %4 km from the vehicle's last own position")
                          .arg(what, _links[link].name, endpoint->name)
                          .arg(endpoint->lastReported.distanceTo(anchor) / 1000.0, 0, 'f', 1));
            }
        }
        if (!ownSpoke || !ownSpokeBefore) {
            return;
        }
        for (const auto& endpoint : _endpoints) {
            if (_isStranger(*endpoint) && _receivedFrom(*endpoint, bytes, _links[link].port)) {
                _fail(QStringLiteral("%1 on %2 reached %3 while the vehicle speaks").arg(what, _links[link].name, endpoint->name));
                return;
            }
        }
        if (!reachedOwn) {
            _fail(QStringLiteral("%1 on %2 reached none of the vehicle's senders that speak (it reached: %3)")
                      .arg(what, _links[link].name, reached.isEmpty() ? QStringLiteral("none") : reached.join(QLatin1Char(' '))));
        }
    }

    // ---- what the station shows ----

    void _watchVehicle(Vehicle* vehicle)
    {
        if (vehicle->id() != kVehicleId) {
            return;
        }
        _vehicle = vehicle;
        _logEvent(QStringLiteral("made"));
        _madeMsecs = _now;
        _signalled.clear();
        _distance = 0;
        _ownPath = 0;
        // Its track may begin with a position of this tick: a frame of its own sender may
        // have made it (and is its first report), before or after its heartbeat.
        _lastDelivered = !_positions.empty() && _positions.back().second.msecs == _now ? _positions.back().first : QGeoCoordinate();
        connect(vehicle, &Vehicle::coordinateChanged, this, [this](const QGeoCoordinate& c) { _checkShownPosition(c); });
        connect(vehicle->flightDistance(), &Fact::rawValueChanged, this, [this](const QVariant& value) { _checkDistance(value.toDouble()); });
        connect(vehicle, &Vehicle::autopilotSenderChanged, this, [this, vehicle](LinkInterface* link, quint64 previous, quint64 current) {
            _tickSignals << qMakePair(previous, current);
            // From the sender signalled last (one of the vehicle's own senders may have taken
            // up from another of them meanwhile, which is no change of who the vehicle is).
            const quint64 before = _signalled.value(link, previous);
            const bool ownBefore = _isVehicleSender(before) && _isVehicleSender(previous);
            if ((before != previous && !ownBefore) || previous == current || current != vehicle->autopilotSource(link)) {
                _fail(QStringLiteral("the change of sender %1 -> %2 on %3 was signalled after %4").arg(_senderName(previous), _senderName(current),
                                                                                                       link->getName(), _senderName(before)));
            }
            _signalled[link] = current;
            _logEvent(QStringLiteral("sender %1 -> %2").arg(_senderName(previous), _senderName(current)));
        });
    }

    // Whether source is one of the world's senders of the vehicle's frames.
    bool _isVehicleSender(quint64 source) const
    {
        const quint16 port = UDPLink::sourcePort(source);
        for (const auto& endpoint : _endpoints) {
            if (endpoint->port == port) {
                return endpoint->aircraft == 0;
            }
        }
        return false;
    }

    QString _senderName(quint64 source) const
    {
        const quint16 port = UDPLink::sourcePort(source);
        for (const auto& endpoint : _endpoints) {
            if (endpoint->port == port) {
                return endpoint->name;
            }
        }
        return QString::number(port);
    }

    // A position the vehicle itself reported (any of its senders), from at or after the
    // last one a sender known to be its own brought.
    bool _vehicleReported(const QGeoCoordinate& c, bool sinceCounted) const
    {
        for (auto it = _positions.rbegin(); it != _positions.rend(); ++it) {
            if (it->second.msecs < _madeMsecs) {
                break;
            }
            if (it->first.distanceTo(c) < 0.5) {
                return true;
            }
            if (sinceCounted && it->second.counted) {
                break;
            }
        }
        return false;
    }

    // Where a position the station shows comes from, as the world knows it.
    QString _describe(const QGeoCoordinate& c) const
    {
        if (!c.isValid()) {
            return QStringLiteral("no position");
        }
        for (auto it = _positions.rbegin(); it != _positions.rend(); ++it) {
            if (it->first.distanceTo(c) < 0.5) {
                return QStringLiteral("the vehicle's position of %1 ms before, %2 m from its last own").arg(_now - it->second.msecs)
                    .arg(qRound(c.distanceTo(_anchor)));
            }
        }
        for (const auto& endpoint : _endpoints) {
            if (endpoint->aircraft != 0 && endpoint->lastReported.isValid() && endpoint->lastReported.distanceTo(c) < 50) {
                return QStringLiteral("%1's position, %2 m from the vehicle's last own").arg(endpoint->name).arg(qRound(c.distanceTo(_anchor)));
            }
        }
        return QStringLiteral("a position %1 m from the vehicle's last own").arg(qRound(c.distanceTo(_anchor)));
    }

    void _checkShownPosition(const QGeoCoordinate& c)
    {
        if (!c.isValid() || !_anchor.isValid() || _vehicleReported(c, false)) {
            return;
        }
        const double reach = SameIdAircraft::reachMeters(_now - _anchorMsecs);
        if (c.distanceTo(_anchor) > reach + 1) {
            _fail(QStringLiteral("shown at %1 m from the vehicle's last own position, reach %2 m").arg(qRound(c.distanceTo(_anchor))).arg(qRound(reach)));
        }
    }

    void _checkDistance(double distance)
    {
        if (distance < _distance - 0.01) {
            if (distance < 0.01 && _armedAnew) {
                _armedAnew = false;
                _ownPath = 0;
            } else {
                _fail(QStringLiteral("the flight distance went back from %1 m to %2 m").arg(_distance, 0, 'f', 1).arg(distance, 0, 'f', 1));
            }
        }
        _distance = distance;
        if (distance > _ownPath + 1) {
            _fail(QStringLiteral("a flight distance of %1 m, the vehicle's own positions make %2 m").arg(distance, 0, 'f', 1).arg(_ownPath, 0, 'f', 1));
        }
    }

    static bool _isNotice(const QString& text)
    {
        return text.contains(QStringLiteral("is now heard from")) || text.contains(QStringLiteral("is taken as vehicle 1 while"))
               || text.contains(QStringLiteral("is heard again from")) || text.contains(QStringLiteral("reports a position"));
    }

    // Every change of the vehicle's sender is told once: each signalled change with a
    // notice of this tick naming the sender before or after it, and no notice twice over
    // with no change in between.
    void _checkTold()
    {
        QStringList told;
        const auto& messages = _station->host.messages;
        for (; _messagesSeen < messages.count(); _messagesSeen++) {
            if (_isNotice(messages[_messagesSeen].text)) {
                told << messages[_messagesSeen].text;
            }
        }
        const QStringList& appMessages = _station->host.appMessages;
        for (; _appMessagesSeen < appMessages.count(); _appMessagesSeen++) {
            if (_isNotice(appMessages[_appMessagesSeen])) {
                told << appMessages[_appMessagesSeen];
            }
        }
        for (const auto& signal : qAsConst(_tickSignals)) {
            bool named = false;
            for (const QString& text : qAsConst(told)) {
                named = named || text.contains(AutopilotSenders::senderName(signal.first)) || text.contains(AutopilotSenders::senderName(signal.second));
            }
            if (!named) {
                _fail(QStringLiteral("the change of sender %1 -> %2 was not told (told: %3)").arg(_senderName(signal.first), _senderName(signal.second),
                                                                                                  told.join(QLatin1Char('|'))));
            }
        }
        for (const QString& text : qAsConst(told)) {
            if (text == _lastNotice && _tickSignals.isEmpty() && !_signalSinceNotice) {
                _fail(QStringLiteral("told twice: %1").arg(text));
            }
            _lastNotice = text;
            _signalSinceNotice = false;
        }
        _signalSinceNotice = _signalSinceNotice || !_tickSignals.isEmpty();
        _tickSignals.clear();
    }

    // While a sender known to be the vehicle's has spoken within the silence bound, the
    // station shows the vehicle as that sender last told it.
    void _checkShown()
    {
        Vehicle* vehicle = _station->manager.getVehicleById(kVehicleId);
        if (vehicle && vehicle->coordinate().isValid()) {
            _checkShownPosition(vehicle->coordinate());
        }
        _checkTold();
        bool ownSpeaks = false;
        bool ownSpokeBefore = false;
        qint64 speakingSince = _now;
        for (const auto& endpoint : _endpoints) {
            ownSpeaks = ownSpeaks || (endpoint->counts && endpoint->spokeWithin(_now, kSilenceMsecs));
            ownSpokeBefore = ownSpokeBefore || (endpoint->counts && endpoint->spokeBeforeWithin(_now, kSilenceMsecs));
        }
        if (!ownSpeaks) {
            _ownSpeaksSince = kNever;
            return;
        }
        // Speaking since this tick when it had been silent for the bound as the tick began.
        if (_ownSpeaksSince == kNever || !ownSpokeBefore) {
            _ownSpeaksSince = _now;
        }
        speakingSince = _ownSpeaksSince;
        if (!vehicle) {
            if (_now - speakingSince > kSilenceMsecs) {
                _fail(QStringLiteral("the vehicle speaks, yet the station has no vehicle %1").arg(kVehicleId));
            }
            return;
        }
        if (vehicle != _vehicle) {
            return;
        }
        // Heard beyond the silence bound, the vehicle is not lost.
        if (_now - speakingSince > kSilenceMsecs + kSilenceMsecs / 2 && vehicle->connectionLost()) {
            _fail(QStringLiteral("the vehicle speaks, yet the station shows communication lost"));
            return;
        }
        const QGeoCoordinate shown = vehicle->coordinate();
        bool positions = false;
        for (auto it = _positions.rbegin(); it != _positions.rend() && it->second.msecs >= _madeMsecs; ++it) {
            positions = positions || it->second.counted;
        }
        if (positions && !_vehicleReported(shown, true)) {
            _fail(QStringLiteral("the vehicle speaks, yet the station shows %1").arg(_describe(shown)));
            return;
        }
        // The state its known senders last told, or one the vehicle told since (through
        // senders not known to be its own): also one told before the vehicle was made again,
        // whose state the station carries over from the vehicle it removed.
        bool stated = false;
        bool stateShown = false;
        bool reachedCounted = false;
        for (auto it = _states.rbegin(); it != _states.rend(); ++it) {
            stated = true;
            if (it->first.first == vehicle->armed() && it->first.second == vehicle->customMode()) {
                stateShown = true;
                break;
            }
            if (it->second.counted) {
                reachedCounted = true;
                break;
            }
        }
        // The known senders' last state, told before all that _states still holds.
        if (stated && !stateShown && !reachedCounted && _countedStateKnown) {
            stateShown = _countedState.first == vehicle->armed() && _countedState.second == vehicle->customMode();
        }
        if (stated && !stateShown) {
            _fail(QStringLiteral("the vehicle speaks, yet the station shows it %1, mode %2").arg(vehicle->armed() ? "armed" : "disarmed")
                      .arg(vehicle->customMode() >> 16));
        }
    }

    // ---- the steps ----

    void _ticks(int msecs)
    {
        for (qint64 end = _now + msecs; _now < end && _goesOn();) {
            _tick();
        }
    }

    void _tick()
    {
        // A vehicle the manager removed is deleted a moment (of real time) later: then, at a
        // point of the scenario's time that does not hang on how fast the machine runs.
        WAIT_UNTIL(std::all_of(_removed.cbegin(), _removed.cend(), [](const QPointer<Vehicle>& v) { return v.isNull(); }), 10000);
        _removed.clear();
        // The manager makes a new vehicle the active one a moment (of real time) after it
        // is made: likewise before the clock goes on.
        const Vehicle* made = _station->manager.getVehicleById(kVehicleId);
        WAIT_UNTIL(!made || _station->manager.activeVehicle() == made, 10000);
        if (made && _station->manager.activeVehicle() != made) {
            _fail(QStringLiteral("vehicle 1 is not made the active vehicle within 10 s"));
            return;
        }
        SteadyClock::advance(kTickMsecs);
        _now = SteadyClock::msecs() - _t0;
        // A link the station closed (with the vehicle it removed) is connected again, as
        // the operator or the auto-connect pass does.
        for (int i = 0; i < int(_links.size()); i++) {
            if (_linkHeld(i)) {
                continue;
            }
            // Once the closed link has let its port go (the vehicle removed with it holds it
            // until the manager deletes that vehicle, a moment later).
            WAIT_UNTIL(!_links[i].link, 10000);
            if (_links[i].link || !_connect(i)) {
                _fail(QStringLiteral("%1 did not connect again").arg(_links[i].name));
                return;
            }
        }
        // The station's own timers; what the vehicle is sent now.
        QCoreApplication::processEvents();
        Vehicle* vehicle = _station->manager.getVehicleById(kVehicleId);
        if (vehicle && ++_probeTicks % 20 == 0) {
            MAVLinkProtocol::CommandPayload payload(vehicle, MAV_CMD_DO_REPOSITION);
            payload.param1 = -1;
            vehicle->sendMavCommand(payload);
        }
        // What the station sent so far in this tick has left before any of the world's
        // frames of the tick come (the links' threads write it before they take those).
        _flushLinks();
        {
            QMutexLocker locker(&_sentMutex);
            _sentBeforeWorld = _sent.size();
        }
        _anchorBeforeWorld = _anchor;
        _anchorMsecsBeforeWorld = _anchorMsecs;
        // The world's frames; everything handed to the links goes through the receive path
        // (and what the moment of the clock brought, the links' activity, reaches the vehicle).
        _world();
        _deliverHanded();
        _flushLinks();
        QCoreApplication::sendPostedEvents();
        QElapsedTimer waited;
        waited.start();
        while (!_allDelivered()) {
            if (waited.elapsed() > 20000) {
                _fail(QStringLiteral("the links did not hand on what they got"));
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            _settle();
        }
        _flushLinks();
        _collect();
        _checkShown();
    }

    void _event()
    {
        const int pick = static_cast<int>(_random.bounded(100));
        Aircraft& vehicle = _aircraft[0];
        if (pick < 14) {
            _vehicleSilent = !_vehicleSilent;
            _logEvent(_vehicleSilent ? QStringLiteral("vehicle silent") : QStringLiteral("vehicle speaks"));
        } else if (pick < 20) {
            vehicle.armed = !vehicle.armed;
            _armedAnew = _armedAnew || vehicle.armed;
            _logEvent(vehicle.armed ? QStringLiteral("armed") : QStringLiteral("disarmed"));
        } else if (pick < 36) {
            _stranger(1 + static_cast<int>(_random.bounded(3)), _random.bounded(10) < 3, false);
        } else if (pick < 44) {
            Endpoint& stranger = _endpoint(_strangerEndpoint[1 + static_cast<int>(_random.bounded(3))]);
            stranger.on = !stranger.on && _aircraft[stranger.aircraft].position.isValid();
            _logEvent(QStringLiteral("%1 %2").arg(stranger.name, stranger.on ? QStringLiteral("goes on") : QStringLiteral("stops")));
        } else if (pick < 49) {
            Aircraft& stranger = _aircraft[1 + static_cast<int>(_random.bounded(3))];
            if (stranger.position.isValid()) {
                stranger.position = stranger.position.atDistanceAndAzimuth(75000, _random.bounded(360));
                stranger.creepMeters = 0;
                _logEvent(QStringLiteral("%1 jumps").arg(stranger.name));
            }
        } else if (pick < 55) {
            _stranger(1 + static_cast<int>(_random.bounded(2)), false, true);
        } else if (pick < 63) {
            _copiers();
        } else if (pick < 68) {
            _secondRadio(!(_secondRadioIndex >= 0 && _endpoint(_secondRadioIndex).on));
        } else if (pick < 72) {
            _portsInTurn();
        } else if (pick < 75) {
            _portChange();
        } else if (pick < 79) {
            _portChangeFadeStranger();
        } else if (pick < 83) {
            _forwarderRoad();
        } else if (pick < 87) {
            _removalFarStranger();
        } else {
            _logEvent(QStringLiteral("nothing"));
        }
    }

    // Another aircraft with the vehicle's id starts on one of the links: near the vehicle,
    // far from it, or near and then creeping away in steps each within the reach of the
    // one before.
    void _stranger(int index, bool far, bool creeps)
    {
        Aircraft& stranger = _aircraft[index];
        Endpoint& endpoint = _endpoint(_strangerEndpoint[index]);
        const double distance = far ? 60000 + _random.bounded(30000) : 100 + _random.bounded(600);
        stranger.position = _aircraft[0].position.atDistanceAndAzimuth(distance, _random.bounded(360));
        stranger.armed = _random.bounded(2) == 1;
        stranger.creepMeters = creeps ? 600 + _random.bounded(350) : 0;
        stranger.creepBearing = _random.bounded(360);
        endpoint.link = static_cast<int>(_random.bounded(2));
        endpoint.on = true;
        _logEvent(QStringLiteral("%1 %2 on %3").arg(stranger.name, creeps ? QStringLiteral("creeps") : far ? QStringLiteral("far") : QStringLiteral("near"),
                                                     _links[endpoint.link].name));
    }

    // One or two ports that copy the vehicle's frames start while it flies, or stop.
    void _copiers()
    {
        bool any = false;
        for (int index : _copierIndex) {
            any = any || (index >= 0 && _endpoint(index).on);
        }
        if (any) {
            for (int index : _copierIndex) {
                if (index >= 0) {
                    _endpoint(index).on = false;
                }
            }
            _logEvent(QStringLiteral("copiers stop"));
            return;
        }
        if (!_aircraft[0].armed) {
            _aircraft[0].armed = true;
            _armedAnew = true;
            _logEvent(QStringLiteral("armed"));
        }
        const int count = 1 + static_cast<int>(_random.bounded(2));
        for (int c = 0; c < count; c++) {
            if (_copierIndex[c] < 0) {
                _copierIndex[c] = _addEndpoint(QStringLiteral("copier %1").arg(c + 1), 0, 0);
            }
            Endpoint& copier = _endpoint(_copierIndex[c]);
            copier.link = static_cast<int>(_random.bounded(2));
            copier.ahead = _random.bounded(2) == 0;
            copier.on = true;
            _logEvent(QStringLiteral("copier %1 %2 on %3").arg(c + 1).arg(copier.ahead ? QStringLiteral("ahead") : QStringLiteral("behind"),
                                                                         _links[copier.link].name));
        }
    }

    // The vehicle's second radio, on the second link, carries its frames too (or stops).
    void _secondRadio(bool on)
    {
        if (_secondRadioIndex < 0) {
            _secondRadioIndex = _addEndpoint(QStringLiteral("second radio"), 0, 1);
            _endpoint(_secondRadioIndex).ahead = _random.bounded(2) == 0;
        }
        _endpoint(_secondRadioIndex).on = on;
        _logEvent(on ? QStringLiteral("second radio on") : QStringLiteral("second radio off"));
    }

    // The vehicle's frames leave from its port and from another in turn, one sequence.
    void _portsInTurn()
    {
        if (_splitter >= 0) {
            _endpoint(_splitter).on = false;
            _splitter = -1;
            _logEvent(QStringLiteral("one port"));
            return;
        }
        _splitter = _addEndpoint(QStringLiteral("port in turn"), 0, _endpoint(_primary).link);
        _endpoint(_splitter).on = true;
        _splitPeriod = 300 + _random.bounded(500);
        _logEvent(QStringLiteral("ports in turn"));
    }

    // The relay before the vehicle's radio restarts on a new port, for good.
    void _portChange()
    {
        if (_splitter >= 0) {
            _portsInTurn();
        }
        Endpoint& old = _endpoint(_primary);
        old.on = false;
        const int link = old.link;
        _primary = _addEndpoint(QStringLiteral("new port %1").arg(++_portChanges), 0, link);
        _endpoint(_primary).on = true;
        // A restart loses a frame or two on the way.
        _aircraft[0].seq = static_cast<uint8_t>(_aircraft[0].seq + _random.bounded(3));
        _logEvent(QStringLiteral("port changed"));
    }

    // A port change, then a fade of the vehicle, and a stranger nearby starting during it.
    void _portChangeFadeStranger()
    {
        _logEvent(QStringLiteral("road: port change, fade, stranger"));
        _portChange();
        _ticks(1000 + static_cast<int>(_random.bounded(2000)));
        _vehicleSilent = true;
        _logEvent(QStringLiteral("vehicle silent"));
        _ticks(1500 + static_cast<int>(_random.bounded(4500)));
        _stranger(1, false, false);
        _endpoint(_strangerEndpoint[1]).link = _endpoint(_primary).link;
        _ticks(3000 + static_cast<int>(_random.bounded(7000)));
        _vehicleSilent = false;
        _logEvent(QStringLiteral("vehicle speaks"));
    }

    // The vehicle's second radio falls silent, a forwarder carries its frames on that link,
    // and then the first link fades too.
    void _forwarderRoad()
    {
        _logEvent(QStringLiteral("road: forwarder"));
        if (_secondRadioIndex < 0 || !_endpoint(_secondRadioIndex).on) {
            _secondRadio(true);
            _ticks(3500 + static_cast<int>(_random.bounded(1000)));
        }
        _secondRadio(false);
        if (_forwarderIndex < 0) {
            _forwarderIndex = _addEndpoint(QStringLiteral("forwarder"), 0, 1);
        }
        Endpoint& forwarder = _endpoint(_forwarderIndex);
        forwarder.ahead = _random.bounded(2) == 0;
        forwarder.on = true;
        _logEvent(QStringLiteral("forwarder on"));
        _ticks(3000 + static_cast<int>(_random.bounded(3000)));
        _endpoint(_primary).on = false;
        _logEvent(QStringLiteral("first link fades"));
        _ticks(2000 + static_cast<int>(_random.bounded(6000)));
        _endpoint(_primary).on = true;
        _logEvent(QStringLiteral("first link back"));
    }

    // The vehicle, disarmed, falls silent until the station removes it; another aircraft
    // with its id far away starts; the vehicle speaks again.
    void _removalFarStranger()
    {
        _logEvent(QStringLiteral("road: removal, far stranger"));
        if (_aircraft[0].armed) {
            _aircraft[0].armed = false;
            _logEvent(QStringLiteral("disarmed"));
            _ticks(500);
        }
        _vehicleSilent = true;
        _logEvent(QStringLiteral("vehicle silent"));
        // The silence bound, the station's disconnect, and a little more.
        _ticks(int(kSilenceMsecs) + 5000 + 1000 + static_cast<int>(_random.bounded(2000)));
        _stranger(1 + static_cast<int>(_random.bounded(2)), true, false);
        _ticks(2000 + static_cast<int>(_random.bounded(3000)));
        _vehicleSilent = false;
        _logEvent(QStringLiteral("vehicle speaks"));
    }

    // Whether the scenario goes on: until the first failure (or to its end, to see how long
    // it takes, with SENDER_SCENARIO_TO_END).
    bool _goesOn() const { return _failure.isEmpty() || _toEnd; }

    void _fail(const QString& what)
    {
        if (_toEnd) {
            // Every kind of failure once, to see them all.
            QString kind = what;
            kind.replace(QRegularExpression(QStringLiteral("[0-9.]+")), QStringLiteral("N"));
            kind = kind.section(QStringLiteral(" (it reached"), 0, 0).section(QStringLiteral(" (told"), 0, 0);
            if (!_kinds.contains(kind)) {
                _kinds.insert(kind);
                qInfo().noquote() << QStringLiteral("  at %1 ms: %2").arg(_now).arg(what);
            }
        }
        if (_failure.isEmpty()) {
            _failure = what;
        }
    }

    QRandomGenerator                        _random;
    quint32                                 _seed;
    bool                                    _sockets;
    TestFactEnvironment                     _factEnvironment;
    std::unique_ptr<AppSettings>            _settings;      // outlives the station, whose host reads it
    std::unique_ptr<VehicleFixture>         _station;
    std::vector<StationLink>                _links;
    QMutex                                  _sentMutex;
    QVector<QPair<int, QByteArray>>         _sent;          // guarded by _sentMutex: link, bytes
    int                                     _sentBeforeWorld = 0;   // of those, sent before the tick's frames came
    int                                     _handedLink = -1;   // the link datagrams were last handed to
    QVector<QPair<quint16, QByteArray>>     _handed;            // to it: sender port, datagram
    qint64                                  _t0 = 0;        // the steady clock when the scenario began
    qint64                                  _now = 0;       // since then

    // The world.
    std::vector<Aircraft>                   _aircraft;
    std::vector<std::unique_ptr<Endpoint>>  _endpoints;
    int                                     _primary = -1;          // the vehicle's radio (or its new port)
    int                                     _strangerEndpoint[4] = { -1, -1, -1, -1 };
    int                                     _copierIndex[2] = { -1, -1 };
    int                                     _secondRadioIndex = -1;
    int                                     _forwarderIndex = -1;
    int                                     _splitter = -1;
    qint64                                  _splitPeriod = 500;
    int                                     _portChanges = 0;
    bool                                    _vehicleSilent = false;
    int                                     _countedSeq = -1;      // the vehicle's last frame a known sender brought
    qint64                                  _countedMsecs = 0;
    bool                                    _armedAnew = false;

    // What the vehicle told the station, and what the station shows.
    std::deque<std::pair<QGeoCoordinate, Told>>          _positions;
    std::deque<std::pair<QPair<bool, uint32_t>, Told>>   _states;
    QPair<bool, uint32_t>                   _countedState;          // the last state a known sender told
    bool                                    _countedStateKnown = false;
    QGeoCoordinate                          _anchor;
    qint64                                  _anchorMsecs = 0;
    QGeoCoordinate                          _anchorBeforeWorld;     // the anchor as the tick's frames began
    qint64                                  _anchorMsecsBeforeWorld = 0;
    QGeoCoordinate                          _lastDelivered;
    double                                  _ownPath = 0;
    double                                  _distance = 0;
    QPointer<Vehicle>                       _vehicle;
    qint64                                  _madeMsecs = 0;
    qint64                                  _ownSpeaksSince = kNever;
    QHash<LinkInterface*, quint64>          _signalled;
    QVector<QPair<quint64, quint64>>        _tickSignals;   // changes of sender signalled this tick
    int                                     _messagesSeen = 0;
    int                                     _appMessagesSeen = 0;
    QString                                 _lastNotice;
    bool                                    _signalSinceNotice = false;
    int                                     _removals = 0;
    QVector<QPointer<Vehicle>>              _removed;       // removed, perhaps not yet deleted
    int                                     _addressed = 0;
    int                                     _probeTicks = 0;

    QString                                 _failure;
    QStringList                             _log;
    const bool                              _toEnd = qEnvironmentVariableIsSet("SENDER_SCENARIO_TO_END");
    QSet<QString>                           _kinds;         // with _toEnd: the failures told
};

} // namespace

namespace {
QtMessageHandler previousHandler = nullptr;

// The station's own accounts of every vehicle it makes would drown the scenarios'; they
// are there for a scenario looked into (SENDER_SCENARIO_LOG).
void scenarioMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool own = !context.category || qstrcmp(context.category, "default") == 0;
    if (type == QtFatalMsg || (own && type != QtDebugMsg)) {
        previousHandler(type, context, message);
    }
}

// For a scenario looked into: each of the station's messages with the moment of the
// steady clock it came at, so that two runs' accounts line up.
void stampedMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    previousHandler(type, context, QStringLiteral("[%1] %2").arg(SteadyClock::msecs()).arg(message));
}
} // namespace

void VehicleSenderScenariosTest::initTestCase()
{
    if (!qEnvironmentVariableIsSet("SENDER_SCENARIO_LOG")) {
        previousHandler = qInstallMessageHandler(scenarioMessages);
    } else {
        previousHandler = qInstallMessageHandler(stampedMessages);
    }
    // Hours of the world in minutes: the station's clock moves only with the scenario.
    SteadyClock::setManual(true);
}

void VehicleSenderScenariosTest::cleanupTestCase()
{
    SteadyClock::setManual(false);
    if (previousHandler) {
        qInstallMessageHandler(previousHandler);
    }
}

namespace {

// The invariant a failure's account says was broken.
QString invariantOf(const QString& failure)
{
    if (failure.contains(QLatin1String("km from the vehicle's last own position")) || failure.startsWith(QLatin1String("shown at "))) {
        return QStringLiteral("reach");
    }
    if (failure.contains(QLatin1String(" reached "))) {
        return QStringLiteral("route");
    }
    if (failure.contains(QLatin1String("flight distance"))) {
        return QStringLiteral("distance");
    }
    if (failure.startsWith(QLatin1String("told twice")) || failure.contains(QLatin1String("was not told"))
        || failure.contains(QLatin1String("was signalled after"))) {
        return QStringLiteral("told");
    }
    if (failure.startsWith(QLatin1String("the vehicle speaks, yet"))) {
        return QStringLiteral("shown");
    }
    return QStringLiteral("other");
}

// Seeds the station still fails today: the invariant each breaks first and the kind of fault
// (the same kind of fault is behind each seed of a class). A seed that fails otherwise, or
// passes, is told.
struct KnownFault {
    quint32     seed;
    const char* invariant;      // or several: "shown|route"
    const char* fault;
    bool        sometimes;      // seen to fail on some runs only (timers of the station still run on real time)
};

const std::vector<KnownFault> kKnownFaults = {
    { 360652u, "shown", "made again from the vehicle's second radio, which gets each frame in first and had too few copies to be proven; once the "
                        "vehicle's own radio speaks behind it, the second radio is called another aircraft, and its frames go unweighed until it "
                        "is proven anew: a disarm that only it and the port in turn brought is not shown; the world counts the second radio "
                        "proven by its copies from before the removal; not traced yet", false },
};

const KnownFault* knownFault(quint32 seed)
{
    for (const KnownFault& known : kKnownFaults) {
        if (known.seed == seed) {
            return &known;
        }
    }
    return nullptr;
}

} // namespace

void VehicleSenderScenariosTest::scenarios_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("sockets");
    // The rows below in parts run as programs of their own beside each other
    // (SENDER_SCENARIO_PART=k/n: every n-th row from the k-th); all of them by default.
    const QStringList part = qEnvironmentVariable("SENDER_SCENARIO_PART").split(QLatin1Char('/'));
    const int parts = part.count() == 2 ? qMax(1, part[1].toInt()) : 1;
    const int partIndex = part.count() == 2 ? qBound(1, part[0].toInt(), parts) - 1 : 0;
    int rowIndex = 0;
    auto inPart = [&rowIndex, parts, partIndex]() { return rowIndex++ % parts == partIndex; };
#if defined(__SANITIZE_ADDRESS__)
    // Sanitized code runs several times slower: fewer seeds, the same kept ones.
    if (inPart()) {
        QTest::newRow("seeds 1 to 60, datagrams handed to the links") << quint32(1) << 60 << false;
    }
#else
    if (inPart()) {
        QTest::newRow("seeds 1 to 200, datagrams handed to the links") << quint32(1) << 200 << false;
    }
#endif
    if (inPart()) {
        QTest::newRow("seeds 1001 to 1012 over loopback sockets") << quint32(1001) << 12 << true;
    }
    // Seeds that failed once, each a row of its own.
    for (quint32 seed : { 1u, 2u, 3u, 4u, 6u, 7u, 10u, 12u, 13u, 18u, 20u, 21u, 23u, 25u, 26u, 29u, 30u, 31u, 35u, 37u, 38u, 42u,
                          44u, 45u, 49u, 50u, 51u, 59u, 63u, 67u, 69u, 70u, 71u, 73u, 76u, 77u, 79u, 80u, 81u, 83u, 86u, 87u, 91u, 93u, 95u,
                          96u, 102u, 104u, 107u, 108u, 109u, 111u, 113u, 123u, 124u, 125u, 126u, 128u, 129u, 130u, 133u, 135u,
                          138u, 143u, 147u, 148u, 150u, 155u, 161u, 162u, 166u, 169u, 170u, 175u, 176u, 180u, 181u, 184u, 185u,
                          187u, 190u, 196u, 198u, 200u, 204u, 210u, 211u, 213u, 214u, 215u, 220u, 222u, 225u, 228u, 232u,
                          234u, 237u, 241u, 242u, 244u, 246u, 247u, 248u, 250u, 253u, 255u, 260u, 262u, 266u, 270u, 273u, 276u, 277u,
                          278u, 279u, 281u, 284u, 285u, 287u, 294u, 295u, 297u, 298u, 299u, 301u, 303u, 304u, 305u, 307u, 308u, 310u, 311u,
                          315u, 316u, 318u, 324u, 328u, 334u, 339u, 342u, 352u, 355u, 362u, 364u, 366u, 374u, 375u, 377u, 379u,
                          386u, 395u, 439u, 494u, 497u, 507u, 554u, 590u, 622u, 688u, 765u, 844u, 916u, 937u, 955u, 961u,
                          1502u, 2017u, 2486u, 2652u, 2847u, 2888u, 3015u, 3838u,
                          4192u, 4264u, 4358u, 4627u, 4634u, 5157u, 5886u, 5903u, 6306u, 6369u,
                          6553u, 6981u, 7138u, 7238u, 7687u, 7738u, 7926u,
                          8519u, 8613u, 8753u, 8896u, 9270u, 9381u, 9530u, 9973u, 10069u, 10313u, 11438u, 11480u, 11924u, 11932u,
                          12921u, 14075u, 14687u, 14732u, 17516u, 22134u, 23992u, 24516u, 26419u, 27290u, 27410u, 28163u,
                          1073u, 32203u, 26279u, 51628u, 52996u, 54074u, 60450u,
                          61847u, 81266u, 82658u, 82365u, 66348u, 84205u, 70604u, 91887u, 115563u, 98857u, 118882u, 107505u, 142977u,
                          162174u, 163390u, 214354u, 236230u, 241144u, 257385u, 340548u, 360652u }) {
        if (inPart()) {
            QTest::addRow("seed %u", seed) << seed << 1 << false;
        }
    }
    for (quint32 seed : { 1005u, 1007u, 1009u }) {
        if (inPart()) {
            QTest::addRow("seed %u over loopback sockets", seed) << seed << 1 << true;
        }
    }
    // More, on demand: SENDER_SCENARIO_SEEDS=first-last (SENDER_SCENARIO_SOCKETS=1 over sockets).
    const QStringList more = qEnvironmentVariable("SENDER_SCENARIO_SEEDS").split(QLatin1Char('-'));
    if (more.count() == 2) {
        QTest::newRow("more") << more[0].toUInt() << int(more[1].toUInt() - more[0].toUInt() + 1)
                              << qEnvironmentVariableIsSet("SENDER_SCENARIO_SOCKETS");
    }
}

void VehicleSenderScenariosTest::scenarios()
{
    QFETCH(quint32, firstSeed);
    QFETCH(int, count);
    QFETCH(bool, sockets);
    ScenarioSeeds seeds;
    seeds.run(firstSeed, count, [sockets](quint32 seed, QHash<QString, int>& seen) {
        Scenario scenario(seed, sockets);
        const QString failure = scenario.run(30);
        for (auto it = scenario.seen.constBegin(); it != scenario.seen.constEnd(); ++it) {
            seen[it.key()] += it.value();
        }
        return failure;
    });
    // The roads are drawn: each of them, and each kind of change, in some scenario.
    for (const char* road : { "road: port", "road: forwarder", "road: removal", "sender", "proven", "removed", "made", "copier",
                              "stranger" }) {
        QVERIFY2(count < 100 || seeds.seen.value(QLatin1String(road)) > 0, road);
    }
    // Every failure but the known faults fails the run; a known fault's seed that fails no
    // more, or fails otherwise, is told so its mark goes.
    QStringList unexpected;
    QStringList expected;
    QSet<quint32> failing;
    for (const QString& failure : seeds.failed) {
        const quint32 seed = failure.section(QLatin1Char(':'), 0, 0).mid(5).toUInt();
        const QString account = failure.section(QStringLiteral(": "), 1);
        const KnownFault* known = knownFault(seed);
        failing.insert(seed);
        if (known && QString::fromLatin1(known->invariant).split(QLatin1Char('|')).contains(invariantOf(account))) {
            expected << QStringLiteral("seed %1: %2").arg(seed).arg(QLatin1String(known->fault));
        } else {
            unexpected << (known ? QStringLiteral("%1 (known as \"%2\", %3)").arg(failure, QLatin1String(known->fault),
                                                                               QLatin1String(known->invariant))
                                 : failure);
        }
    }
    QStringList passing;
    for (const KnownFault& known : kKnownFaults) {
        if (!known.sometimes && known.seed >= firstSeed && known.seed < firstSeed + quint32(count) && !failing.contains(known.seed)) {
            passing << QStringLiteral("seed %1 (%2)").arg(known.seed).arg(QLatin1String(known.fault));
        }
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("%1 of %2 failed unexpectedly:\n").arg(unexpected.count()).arg(count)
                                              + unexpected.mid(0, 8).join(QLatin1Char('\n'))));
    QVERIFY2(passing.isEmpty(), qPrintable(QStringLiteral("known faults no longer seen, their marks can go: ") + passing.join(QStringLiteral(", "))));
    if (!expected.isEmpty()) {
        expected.removeDuplicates();
        QEXPECT_FAIL("", qPrintable(expected.join(QStringLiteral("; "))), Abort);
    }
    QVERIFY2(seeds.failed.isEmpty(), qPrintable(seeds.summary(count, 8)));
}

QTEST_GUILESS_MAIN(VehicleSenderScenariosTest)
#include "tst_VehicleSenderScenarios.moc"
