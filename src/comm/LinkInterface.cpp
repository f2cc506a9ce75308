/*
 * Tracks, per vehicle id heard on a link, whether messages still arrive, and carries the
 * thread-crossing parts the link types share. The first message from a system creates a
 * MavlinkMessagesTimer; later ones move its start stamp, which the timer checks against the clock
 * when it fires. State changes travel from the timer through _activeChanged to the link's own
 * activeChanged signal. Writes go the other way: the bytes are copied and sent by signal to the
 * subclass's _writeBytes. The timer map has no lock, so its users have to stay on one thread.
 */
#include "OrvLoggingCategory.h"
#include "LinkInterface.h"

#include "LinkHost.h"
#include "Utility/SteadyClock.h"

#include <QMutexLocker>
#include <QQmlEngine>

ORV_LOGGING_CATEGORY(LinkInterfaceLog, "LinkInterfaceLog")

// ---------------------------------------------------------------------------
// MavlinkMessagesTimer

MavlinkMessagesTimer::MavlinkMessagesTimer(int vehicle_id)
    : _timer(new SteadyTimer)
    , _vehicle_id(vehicle_id)
{
}

// A timer that is still active reports itself inactive on its way out. stopMavlinkMessagesTimer()
// cuts the activeChanged connections first, so that path stays silent.
MavlinkMessagesTimer::~MavlinkMessagesTimer()
{
    if (_timer) {
        QObject::disconnect(_timer, &SteadyTimer::timeout, this, nullptr);
        _timer->stop();
        delete _timer;
        _timer = nullptr;
    }
    if (_active) {
        _active = false;
        emit activeChanged(false, _vehicle_id);
    }
}

// Call this once per timer: a second call would connect _expired again and run it twice per
// timeout.
void MavlinkMessagesTimer::init(unsigned int timeout)
{
    _intervalMsecs = static_cast<int>(timeout);
    _sinceMsecs = SteadyClock::msecs();
    _timer->start(_intervalMsecs);
    _active = true;
    emit activeChanged(true, _vehicle_id);
    QObject::connect(_timer, &SteadyTimer::timeout, this, &MavlinkMessagesTimer::_expired);
}

void MavlinkMessagesTimer::_expired()
{
    const qint64 now = SteadyClock::msecs();
    // Messages move only the stamp, so the timer may fire early. With 3500 ms and a last message
    // at 2000, it fires at 3500, finds 1500 ms of silence and waits 2000 more; at 5500 the silence
    // is 3500 and the timeout is real.
    const qint64 silent = now - _sinceMsecs;
    if (silent < _intervalMsecs) {
        _timer->start(static_cast<int>(_intervalMsecs - silent));
        return;
    }
    // A further silent interval begins now, and expires in its turn.
    _sinceMsecs = now;
    _timer->start(_intervalMsecs);
    timerTimeout();
}

// activeChanged goes out only on the step from active to inactive, heartbeatTimeout on each
// timeout of a silence that goes on. While timeouts are ignored neither is sent and the active
// state stays as it was.
void MavlinkMessagesTimer::timerTimeout()
{
    if (_ignoreTimeout) {
        return;
    }
    if (_active) {
        _active = false;
        emit activeChanged(false, _vehicle_id);
    }
    emit heartbeatTimeout(_vehicle_id);
}

void MavlinkMessagesTimer::restartTimer()
{
    if (!_active) {
        _active = true;
        emit activeChanged(true, _vehicle_id);
    }
    _sinceMsecs = SteadyClock::msecs();
    if (!_timer->isActive()) {
        _timer->start(_intervalMsecs);
    }
}

// ---------------------------------------------------------------------------
// LinkInterface

LinkInterface::LinkInterface(QSharedPointer<LinkConfiguration>& config, bool isPX4Flow)
    : QThread(nullptr)
    , _config(config)
    , _highLatency(config->isHighLatency())
    , _isPX4Flow(isPX4Flow)
{
    // Keeps the QML engine from deleting a link that was handed to a script; shared pointers
    // decide its lifetime.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _config->setLink(this);
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    // The connection type is chosen at each emit: from another thread the call is queued, so
    // _writeBytes runs on the thread the link object lives on.
    QObject::connect(this, &LinkInterface::_invokeWriteBytes, this, &LinkInterface::_writeBytes);
    QObject::connect(this, &LinkInterface::bytesReceived, this, &LinkInterface::_onBytesReceived);
}

LinkInterface::~LinkInterface()
{
    stopMavlinkMessagesTimer();
    _config->setLink(nullptr);
}

void LinkInterface::_setMavlinkChannel(uint8_t channel)
{
    if (_mavlinkChannelSet) {
        qWarning() << "Mavlink channel set multiple times";
    }
    _mavlinkChannelSet = true;
    _mavlinkChannel = channel;
}

uint8_t LinkInterface::mavlinkChannel() const
{
    if (!_mavlinkChannelSet) {
        qWarning() << "Call to LinkInterface::mavlinkChannel with _mavlinkChannelSet == false";
    }
    return _mavlinkChannel;
}

bool LinkInterface::link_active(int vehicle_id) const
{
    auto it = _mavlinkMessagesTimers.constFind(vehicle_id);
    return it != _mavlinkMessagesTimers.constEnd() && it.value()->getActive();
}

bool LinkInterface::active() const
{
    for (const MavlinkMessagesTimer* timer : _mavlinkMessagesTimers) {
        if (timer->getActive()) {
            return true;
        }
    }
    return false;
}

QString LinkInterface::targetEndpoint() const
{
    QMutexLocker locker(&_targetEndpointMutex);
    return _targetEndpoint;
}

void LinkInterface::setTargetEndpoint(const QString& endpoint)
{
    {
        // The lock ends before the signal goes out, because a directly connected receiver that
        // calls targetEndpoint() would otherwise block on the same mutex.
        QMutexLocker locker(&_targetEndpointMutex);
        _targetEndpoint = endpoint;
    }
    emit targetEndpointChanged(endpoint);
}

void LinkInterface::writeBytesThreadSafe(const char* bytes, int length)
{
    // A deep copy, so the caller may reuse its buffer as soon as the call returns, even if the
    // write is still queued.
    const QByteArray data(bytes, length);
    emit _invokeWriteBytes(data);
}

void LinkInterface::writeBytesToSystemThreadSafe(const char* bytes, int length, uint8_t systemId)
{
    Q_UNUSED(systemId)
    writeBytesThreadSafe(bytes, length);
}

void LinkInterface::_onBytesReceived()
{
    // Runs for the first data only, then takes itself off the signal; _receivedData does not go
    // back to false.
    QObject::disconnect(this, &LinkInterface::bytesReceived, this, &LinkInterface::_onBytesReceived);
    _receivedData = true;
}

void LinkInterface::_activeChanged(bool active, int vehicle_id)
{
    qCDebug(LinkInterfaceLog) << "_activeChanged" << getName() << "active changed to"
                              << (active ? "true" : "false") << "for vehicle_id" << vehicle_id;
    emit activeChanged(this, active, vehicle_id);
}

void LinkInterface::startMavlinkMessagesTimer(int vehicle_id)
{
    auto it = _mavlinkMessagesTimers.find(vehicle_id);
    if (it != _mavlinkMessagesTimers.end()) {
        it.value()->restartTimer();
        return;
    }

    // Read when the timer is made: a changed setting reaches new timers, not those already
    // running.
    const unsigned int timeout = linkHost()->commLostTimeout();
    qCDebug(LinkInterfaceLog) << "startMavlinkMessagesTimer" << " Starting timer for vehicle_id " << vehicle_id
                              << ", timeout " << timeout;

    auto* timer = new MavlinkMessagesTimer(vehicle_id);
    _mavlinkMessagesTimers.insert(vehicle_id, timer);
    if (thread() == timer->thread()) {
        QObject::connect(timer, &MavlinkMessagesTimer::activeChanged, this, &LinkInterface::_activeChanged);
    } else {
        // The timers run on the main thread. A link on a thread of its own passes their news
        // on through the main thread's queue: the vehicles hear of their links in the order
        // the timers expired, not in the order the links' threads happen to run.
        QObject::connect(timer, &MavlinkMessagesTimer::activeChanged, timer,
                         [this](bool active, int vehicleId) { _activeChanged(active, vehicleId); }, Qt::QueuedConnection);
    }
    // Comes after the connections above, because init() already emits the first
    // activeChanged(true).
    timer->init(timeout);
}

void LinkInterface::stopMavlinkMessagesTimer()
{
    for (auto it = _mavlinkMessagesTimers.begin(); it != _mavlinkMessagesTimers.end(); ++it) {
        qCDebug(LinkInterfaceLog) << "stopMavlinkMessagesTimer" << "Disconnect timer for vehicle_id" << it.key();
        // Must precede the deletion: the destructor of an active timer emits activeChanged, which
        // would reach a link that may itself be in its destructor.
        QObject::disconnect(it.value(), &MavlinkMessagesTimer::activeChanged, nullptr, nullptr);
    }
    qDeleteAll(_mavlinkMessagesTimers);
    _mavlinkMessagesTimers.clear();
}

void LinkInterface::resetMavlinkMessagesTimers()
{
    for (MavlinkMessagesTimer* timer : _mavlinkMessagesTimers) {
        timer->restartTimer();
    }
}

void LinkInterface::triggerMavlinkTimeouts()
{
    qCDebug(LinkInterfaceLog) << "triggerMavlinkTimeouts" << "Triggering timeouts";
    for (MavlinkMessagesTimer* timer : _mavlinkMessagesTimers) {
        timer->triggerTimeout();
    }
}

void LinkInterface::triggerMavlinkTimeout(int vehicle_id)
{
    auto it = _mavlinkMessagesTimers.find(vehicle_id);
    if (it != _mavlinkMessagesTimers.end()) {
        qCDebug(LinkInterfaceLog) << "triggerMavlinkTimeout" << "for vehicle_id" << vehicle_id;
        it.value()->triggerTimeout();
    }
}

void LinkInterface::setIgnoreTimeout(bool ignore)
{
    // Reaches the timers that exist now; one created later starts with timeouts counted.
    for (MavlinkMessagesTimer* timer : _mavlinkMessagesTimers) {
        timer->setIgnoreTimeout(ignore);
    }
}
