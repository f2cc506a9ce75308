/*
 * Keeps facts and child groups by name and sends the facts' value-change signals in batches. Each
 * group with a positive update period hooks _updateAllValues() to a timer: one tick shared per
 * period in the application's thread, or its own timer elsewhere. _startBatches() and
 * _stopBatches() keep the user count of the shared tick balanced, and the destructor goes through
 * the latter. Lookups turn the first letter to lower case unless told not to, and accept one level
 * of "group.fact".
 */
#include "FactGroup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtQml/QQmlEngine>

ORV_LOGGING_CATEGORY(FactGroupLog, "FactGroupLog")

namespace {

// The groups of one update period in the application's thread send their batches on one
// tick: the changes of every group of a period then reach the screen in one frame,
// rather than each group's own timer drawing a frame of its own at its own phase.
struct SharedTick
{
    // A QPointer turns null when the application object deletes its child timer, which tells
    // acquireSharedTick() to make a new one.
    QPointer<QTimer> timer;
    int users = 0;
};

QHash<int, SharedTick>& sharedTicks()
{
    static QHash<int, SharedTick> ticks;
    return ticks;
}

QTimer* acquireSharedTick(int msecs)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A QTimer has to be started and stopped in the thread it lives in, so groups in other threads
    // get null here and use their own timer.
    if (!app || QThread::currentThread() != app->thread()) {
        return nullptr;
    }
    SharedTick& tick = sharedTicks()[msecs];
    if (!tick.timer) {
        // The first, or the one before went with an earlier application object.
        tick.timer = new QTimer(app);
        tick.timer->setInterval(msecs);
        tick.users = 0;
    }
    // The first user starts the timer and the last one to leave stops it in releaseSharedTick().
    if (tick.users++ == 0) {
        tick.timer->start();
    }
    return tick.timer;
}

void releaseSharedTick(int msecs, QTimer* timer)
{
    auto it = sharedTicks().find(msecs);
    // A group may still hold a timer from before the entry was renewed. Comparing the pointers
    // keeps its release from lowering the count of the new timer's users.
    if (it == sharedTicks().end() || it->timer != timer || it->users == 0) {
        return;
    }
    if (--it->users == 0) {
        timer->stop();
    }
}

} // namespace

FactGroup::FactGroup(int updateRateMSecs, const QString& metaDataFile, QObject* parent, bool skipCamelCase)
    : QObject(parent)
    , _updateIntervalMSecs(updateRateMSecs)
    , _skipCamelCase(skipCamelCase)
{
    _setupTimer();
    _metaDataByName = FactMetaData::createMapFromJsonFile(metaDataFile, this);
    // Keeps the QML engine from deleting a group that it is handed without a parent.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

FactGroup::~FactGroup()
{
    _stopBatches();
}

void FactGroup::_setupTimer()
{
    // A period of 0 or less means no batches at all; _addFact() then lets the facts signal at
    // once.
    if (_updateIntervalMSecs <= 0) {
        return;
    }
    _batchTimer.setSingleShot(false);
    _batchTimer.setInterval(_updateIntervalMSecs);
    _startBatches();
}

void FactGroup::_startBatches()
{
    // The flag makes repeated calls harmless; a second acquire would count this group twice and
    // keep the tick running after its release.
    if (_batching) {
        return;
    }
    _batching = true;
    if (QTimer* shared = acquireSharedTick(_updateIntervalMSecs)) {
        _sharedTick = shared;
        connect(shared, &QTimer::timeout, this, &FactGroup::_updateAllValues);
        return;
    }
    connect(&_batchTimer, &QTimer::timeout, this, &FactGroup::_updateAllValues, Qt::UniqueConnection);
    _batchTimer.start();
}

void FactGroup::_stopBatches()
{
    if (!_batching) {
        return;
    }
    _batching = false;
    if (_sharedTick) {
        // The shared timer may go on ticking for other groups, so this group has to disconnect and
        // not merely release it.
        disconnect(_sharedTick, &QTimer::timeout, this, &FactGroup::_updateAllValues);
        releaseSharedTick(_updateIntervalMSecs, _sharedTick);
        _sharedTick = nullptr;
        return;
    }
    _batchTimer.stop();
}

QString FactGroup::_camelCase(const QString& name) const
{
    if (name.isEmpty()) {
        return name;
    }
    return name.left(1).toLower() + name.mid(1);
}

Fact* FactGroup::getFact(const QString& name)
{
    // For "gps.lat" the group "gps" is looked up and asked for "lat"; "a.b.c" has three parts and
    // is refused.
    if (name.contains(QLatin1Char('.'))) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.count() != 2) {
            qWarning() << "Only single level of hierarchy supported" << name;
            return nullptr;
        }
        FactGroup* factGroup = getFactGroup(parts[0]);
        if (!factGroup) {
            qWarning() << "Unknown FactGroup" << parts[0];
            return nullptr;
        }
        return factGroup->getFact(parts[1]);
    }

    // _addFact() stores names unchanged, so with conversion on, a fact must be added as "heading"
    // to be found as "Heading" or "heading".
    const QString key = _lookupName(name);
    Fact* fact = _factsByName.value(key, nullptr);
    if (fact) {
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
    } else {
        qWarning() << "Unknown Fact" << key;
    }
    return fact;
}

FactGroup* FactGroup::getFactGroup(const QString& name)
{
    const QString key = _lookupName(name);
    FactGroup* factGroup = _groupsByName.value(key, nullptr);
    if (factGroup) {
        QQmlEngine::setObjectOwnership(factGroup, QQmlEngine::CppOwnership);
    } else {
        qWarning() << "Unknown FactGroup" << key;
    }
    return factGroup;
}

bool FactGroup::factExists(const QString& name)
{
    if (name.contains(QLatin1Char('.'))) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.count() != 2) {
            qWarning() << "Only single level of hierarchy supported" << name;
            return false;
        }
        FactGroup* factGroup = getFactGroup(parts[0]);
        if (!factGroup) {
            qWarning() << "Unknown FactGroup" << parts[0];
            return false;
        }
        return factGroup->factExists(parts[1]);
    }
    return _factsByName.contains(_lookupName(name));
}

void FactGroup::setLiveUpdates(bool liveUpdates)
{
    if (_updateIntervalMSecs <= 0) {
        return;
    }
    if (liveUpdates) {
        _stopBatches();
    } else {
        _startBatches();
    }
    // Only this group's own facts are switched; child groups keep their mode.
    for (Fact* fact : qAsConst(_factsByName)) {
        fact->setSendValueChangedSignals(liveUpdates);
    }
}

void FactGroup::handleMessage(Vehicle* vehicle, mavlink_message_t& message)
{
    Q_UNUSED(vehicle)
    Q_UNUSED(message)
}

void FactGroup::_updateAllValues()
{
    for (Fact* fact : qAsConst(_factsByName)) {
        fact->sendDeferredValueChangedSignal();
    }
}

void FactGroup::_addFact(Fact* fact, const QString& name)
{
    // The first fact under a name stays; the second is left out of the lists and receives no
    // metadata.
    if (_factsByName.contains(name)) {
        qWarning() << "Duplicate Fact" << name;
        return;
    }
    // Without a batch timer (rate 0 or less) nothing would send deferred signals.
    fact->setSendValueChangedSignals(_updateIntervalMSecs <= 0);
    if (_metaDataByName.contains(name)) {
        fact->setMetaData(_metaDataByName[name], true);
    }
    _factsByName[name] = fact;
    _factNames.append(name);
    emit factNamesChanged();
}

void FactGroup::_addFactGroup(FactGroup* factGroup, const QString& name)
{
    if (_groupsByName.contains(name)) {
        qWarning() << "Duplicate FactGroup" << name;
        return;
    }
    _groupsByName[name] = factGroup;
    emit factGroupNamesChanged();
}

void FactGroup::_setTelemetryAvailable(bool telemetryAvailable)
{
    // The signal goes out on a real change only, so callers may repeat the same state with each
    // message.
    if (telemetryAvailable != _telemetryAvailable) {
        _telemetryAvailable = telemetryAvailable;
        emit telemetryAvailableChanged(_telemetryAvailable);
    }
}
