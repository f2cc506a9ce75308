/*
 * Checks the base class of the links through two small subclasses that have no transport, so that
 * what is seen comes from the base itself. init() makes a fresh host and one UDP configuration,
 * and makeLink() builds a link on that configuration. Tests feed startMavlinkMessagesTimer() as if
 * messages had come in, let the host's timeout pass or force it with triggerMavlinkTimeouts(), and
 * read the activeChanged reports with a signal spy. The write tests follow bytes from
 * writeBytesThreadSafe() to _writeBytes(). One test runs two links on their own threads against a
 * manually driven clock.
 */
#include "LinkInterface.h"
#include "TestLinkHost.h"
#include "UDPLink.h"
#include "Utility/SteadyClock.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A link without a transport: it stays on the main thread and records its writes.
class RecordingLink : public LinkInterface
{
public:
    // The configuration is shared, not copied: the base keeps it in _config and, while the link
    // lives, the configuration's link() points back here.
    RecordingLink(QSharedPointer<LinkConfiguration>& config)
        : LinkInterface(config) {}

    // Read from the shared configuration at each call, so renaming the configuration also renames
    // a link that already exists.
    QString getName() const override { return _config->name(); }
    void    requestReset() override {}
    bool    isConnected() const override { return true; }

    // Plays the transport's part by emitting the signal on the calling thread. What the base
    // connects directly to it has run by the time this returns.
    void receive(const QByteArray& bytes) { emit bytesReceived(this, bytes); }

    // One entry for each _writeBytes() call, so an empty write still counts as an entry.
    QList<QByteArray> written;
    // Runs parallel to written: entry i is the thread on which write i was carried out.
    QList<Qt::HANDLE> writeThreads;

private:
    // Notes the current thread beside the data, since the promise under test is where a write runs
    // as well as what it holds.
    void _writeBytes(const QByteArray data) override
    {
        written << data;
        writeThreads << QThread::currentThreadId();
    }
    bool _connect() override { return true; }
    void _disconnect() override {}
};

// A link on a thread of its own, as the links with a transport thread are.
class ThreadedLink : public RecordingLink
{
public:
    ThreadedLink(QSharedPointer<LinkConfiguration>& config)
        : RecordingLink(config)
    {
        // A QThread object belongs to the thread that created it, not to the one it runs. Without
        // this move, calls queued to the link would run on the main thread.
        moveToThread(this);
    }
    // The thread has to end here, while the object is still whole: destroying a QThread that is
    // still running aborts the program. quit() ends the event loop and wait() blocks until run()
    // has returned.
    ~ThreadedLink() override
    {
        quit();
        wait();
    }
};

// One activeChanged report without its first argument, the link, for tests that watch a single
// link.
struct ActiveEvent {
    bool active;
    int  vehicleId;
};

// Turns the recorded signals into plain values in the order of emission. Argument 1 is the active
// flag and argument 2 the system id.
QList<ActiveEvent> activeEvents(const QSignalSpy& spy)
{
    QList<ActiveEvent> events;
    for (const QList<QVariant>& args : spy) {
        events.append({args.at(1).toBool(), args.at(2).toInt()});
    }
    return events;
}

} // namespace

// The link base: configuration back-pointer, write path, received-data flag and the
// per-system activity timers.
class LinkInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configurationPointsBackWhileLinkLives();
    void noSystemsHeard();
    void firstMessageActivatesThenSilenceDeactivatesOnce();
    void messagesKeepSystemActiveAcrossIntervals();
    void timeoutReadWhenTimerIsMade();
    void triggerTimeoutsInAscendingOrder();
    void resetReactivatesOnlyInactive();
    void ignoreTimeoutAppliesToExistingTimers();
    void destroyingLinkEmitsNoActiveChanged();
    void linksOnTheirThreadsToldInTheOrderTheirTimersExpire();
    void writeBytesThreadSafe_data();
    void writeBytesThreadSafe();
    void writesFromAnotherThreadArriveInOrderOnOwnerThread();
    void receivedDataFlagSetOnce();
    void mavlinkChannelWarnings();

private:
    RecordingLink* makeLink(const QString& name = QStringLiteral("link"));

    TestLinkHost* _host = nullptr;
    QSharedPointer<LinkConfiguration> _config;
};

void LinkInterfaceTest::init()
{
    // The host comes first, because links made later in the test read their timeout from it. 200
    // ms keeps the tests that wait for real silence short.
    _host = new TestLinkHost;
    _host->commLostTimeoutValue = 200;
    _config.reset(new UDPConfiguration(QStringLiteral("link")));
}

void LinkInterfaceTest::cleanup()
{
    // Torn down in the reverse order of init(): the configuration is released while the host still
    // exists.
    _config.reset();
    delete _host;
    _host = nullptr;
}

// The caller owns the link. The configuration is the one shared by the whole test, so a second
// call would rename the first link too.
RecordingLink* LinkInterfaceTest::makeLink(const QString& name)
{
    _config->setName(name);
    return new RecordingLink(_config);
}

void LinkInterfaceTest::configurationPointsBackWhileLinkLives()
{
    _config->setHighLatency(true);
    RecordingLink* link = makeLink();
    QCOMPARE(_config->link(), link);
    QVERIFY(link->highLatency());
    _config->setHighLatency(false);
    QVERIFY(link->getHighLatency());        // copied once, at construction
    delete link;
    // The link's destructor has to clear the back-pointer, as the configuration outlives it and
    // would otherwise point at freed memory.
    QCOMPARE(_config->link(), nullptr);
}

void LinkInterfaceTest::noSystemsHeard()
{
    // Scoped, because a failing QVERIFY or QCOMPARE returns from the test at once and the link
    // must still be deleted.
    QScopedPointer<RecordingLink> link(makeLink());
    QVERIFY(!link->active());
    for (int id : {0, 1, 255}) {
        QVERIFY(!link->link_active(id));
    }
}

void LinkInterfaceTest::firstMessageActivatesThenSilenceDeactivatesOnce()
{
    QScopedPointer<RecordingLink> link(makeLink());
    QSignalSpy spy(link.data(), &LinkInterface::activeChanged);

    link->startMavlinkMessagesTimer(1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<LinkInterface*>(), link.data());
    QVERIFY(spy.at(0).at(1).toBool());
    QCOMPARE(spy.at(0).at(2).toInt(), 1);
    QVERIFY(link->active());
    QVERIFY(link->link_active(1));

    // Several intervals of silence: one inactive report only.
    QTRY_VERIFY_WITH_TIMEOUT(!link->link_active(1), 2000);
    // Three more intervals of 200 ms. The count of 2 is the activation plus a single silence
    // report, so an expired timer does not report again.
    QTest::qWait(600);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!spy.at(1).at(1).toBool());

    // The next message makes the system active again.
    link->startMavlinkMessagesTimer(1);
    QCOMPARE(spy.count(), 3);
    QVERIFY(spy.at(2).at(1).toBool());
}

// Messages that keep coming keep the system active over many intervals: each one begins
// the interval anew, although the link's timer was started only by the first.
void LinkInterfaceTest::messagesKeepSystemActiveAcrossIntervals()
{
    // Against a message about every 40 ms, 400 ms leaves room for some ten messages per interval,
    // so a slow machine does not cause a false silence. The stream of 1500 ms spans more than
    // three intervals.
    _host->commLostTimeoutValue = 400;
    QScopedPointer<RecordingLink> link(makeLink());
    QSignalSpy spy(link.data(), &LinkInterface::activeChanged);
    link->startMavlinkMessagesTimer(1);

    QElapsedTimer streaming;
    streaming.start();
    while (streaming.elapsed() < 1500) {
        QTest::qWait(40);
        link->startMavlinkMessagesTimer(1);
    }
    QCOMPARE(spy.count(), 1);       // the first activation only
    QVERIFY(link->link_active(1));

    // Silence after the stream: one inactive report.
    QTRY_VERIFY_WITH_TIMEOUT(!link->link_active(1), 3000);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!spy.at(1).at(1).toBool());
}

void LinkInterfaceTest::timeoutReadWhenTimerIsMade()
{
    QScopedPointer<RecordingLink> link(makeLink());
    _host->commLostTimeoutValue = 300;
    link->startMavlinkMessagesTimer(1);
    _host->commLostTimeoutValue = 5000;     // applies to systems heard afterwards only
    link->startMavlinkMessagesTimer(2);

    // System 1 keeps the 300 ms it started with. Had it taken the later 5000 ms, this wait of 2000
    // ms would run out.
    QTRY_VERIFY_WITH_TIMEOUT(!link->link_active(1), 2000);
    QVERIFY(link->link_active(2));
}

void LinkInterfaceTest::triggerTimeoutsInAscendingOrder()
{
    _host->commLostTimeoutValue = 5000;
    QScopedPointer<RecordingLink> link(makeLink());
    // System 7 is heard before 3, so the order 3, 7 expected below cannot come from the order of
    // arrival.
    link->startMavlinkMessagesTimer(7);
    link->startMavlinkMessagesTimer(3);
    // Made after both activations, so the spy holds nothing but what the forced timeouts report.
    QSignalSpy spy(link.data(), &LinkInterface::activeChanged);

    link->triggerMavlinkTimeouts();
    const QList<ActiveEvent> events = activeEvents(spy);
    QCOMPARE(events.count(), 2);
    QCOMPARE(events.at(0).vehicleId, 3);
    QCOMPARE(events.at(1).vehicleId, 7);
    QVERIFY(!events.at(0).active && !events.at(1).active);

    // Both systems are inactive by now, and a timeout on an inactive system reports nothing: the
    // count stays at 2.
    link->triggerMavlinkTimeouts();
    QCOMPARE(spy.count(), 2);
}

void LinkInterfaceTest::resetReactivatesOnlyInactive()
{
    _host->commLostTimeoutValue = 5000;
    QScopedPointer<RecordingLink> link(makeLink());
    link->startMavlinkMessagesTimer(1);
    link->startMavlinkMessagesTimer(2);
    link->triggerMavlinkTimeouts();
    // Leaves system 1 inactive and 2 active, so the reset has one of each to tell apart.
    link->startMavlinkMessagesTimer(2);      // system 2 heard again
    QSignalSpy spy(link.data(), &LinkInterface::activeChanged);

    link->resetMavlinkMessagesTimers();
    const QList<ActiveEvent> events = activeEvents(spy);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).vehicleId, 1);
    QVERIFY(events.at(0).active);
}

void LinkInterfaceTest::ignoreTimeoutAppliesToExistingTimers()
{
    QScopedPointer<RecordingLink> link(makeLink());
    link->startMavlinkMessagesTimer(1);
    // Reaches the timer system 1 already has. System 2, heard afterwards, gets a timer that does
    // time out, as the checks below show.
    link->setIgnoreTimeout(true);
    link->startMavlinkMessagesTimer(2);

    link->triggerMavlinkTimeouts();
    QVERIFY(link->link_active(1));
    QVERIFY(!link->link_active(2));

    // Two and a half intervals of 200 ms, so the link's own timing has had its chance as well as
    // the forced timeout.
    QTest::qWait(500);
    QVERIFY(link->link_active(1));
}

void LinkInterfaceTest::destroyingLinkEmitsNoActiveChanged()
{
    _host->commLostTimeoutValue = 5000;
    RecordingLink* link = makeLink();
    link->startMavlinkMessagesTimer(1);
    link->startMavlinkMessagesTimer(2);
    // Both systems are active at this point, so a destructor that reported them as lost would show
    // up in the count.
    QSignalSpy spy(link, &LinkInterface::activeChanged);
    delete link;
    QCOMPARE(spy.count(), 0);
}

// Two links on threads of their own hear the same system; it falls silent on both, and both
// timers expire within one step of the steady clock, the first link's first. The first
// link's thread is busy meanwhile: still the first link's silence is told first, and the
// second's after it, as they expired.
void LinkInterfaceTest::linksOnTheirThreadsToldInTheOrderTheirTimersExpire()
{
    // Gives the clock back even when a check fails and returns early. It is declared before the
    // links and so destroyed after them, when their threads have ended.
    struct DrivenClock {
        DrivenClock() { SteadyClock::setManual(true); }
        ~DrivenClock() { SteadyClock::setManual(false); }
    } clock;
    _host->commLostTimeoutValue = 1000;
    QSharedPointer<LinkConfiguration> firstConfig(new UDPConfiguration(QStringLiteral("first")));
    QSharedPointer<LinkConfiguration> secondConfig(new UDPConfiguration(QStringLiteral("second")));
    ThreadedLink first(firstConfig);
    ThreadedLink second(secondConfig);
    first.start();
    second.start();
    QStringList silent;
    for (LinkInterface* link : { static_cast<LinkInterface*>(&first), static_cast<LinkInterface*>(&second) }) {
        // With this as context, the lambda runs on the main thread whichever thread emits. The
        // list is therefore touched by one thread only and needs no lock.
        connect(link, &LinkInterface::activeChanged, this, [&silent](LinkInterface* which, bool active, int) {
            if (!active) {
                silent << which->getName();
            }
        });
    }
    first.startMavlinkMessagesTimer(1);
    // Sets the two deadlines 10 ms apart: the first link's falls at 1000 on the driven clock, the
    // second's at 1010, counted from the first message.
    SteadyClock::advance(10);
    second.startMavlinkMessagesTimer(1);

    QSemaphore busy;
    QSemaphore free;
    // The queued call runs on the first link's own thread and holds it there until free is
    // released. busy confirms that the thread is really blocked before the clock moves.
    QMetaObject::invokeMethod(&first, [&busy, &free]() {
        busy.release();
        free.acquire();
    }, Qt::QueuedConnection);
    QVERIFY(busy.tryAcquire(1, 10000));
    // Moves the clock from 10 to 1010 in one step, which reaches both deadlines at once.
    SteadyClock::advance(1000);
    QVERIFY(!first.link_active(1) && !second.link_active(1));
    // A report has to arrive although the first link's thread is still held, so it cannot depend
    // on that thread being free.
    QTRY_VERIFY_WITH_TIMEOUT(!silent.isEmpty(), 10000);
    free.release();
    QTRY_COMPARE_WITH_TIMEOUT(silent.count(), 2, 10000);
    QCOMPARE(silent, QStringList({ QStringLiteral("first"), QStringLiteral("second") }));
}

void LinkInterfaceTest::writeBytesThreadSafe_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("\r");
    // The length is given because the frame holds zero bytes. Without it, QByteArray would stop at
    // the first zero and keep two bytes of the ten.
    QTest::newRow("frame") << QByteArray("\xfd\x09\x00\x00\x01\x01\x01\x00\x00\x00", 10);
}

void LinkInterfaceTest::writeBytesThreadSafe()
{
    QFETCH(QByteArray, bytes);
    QScopedPointer<RecordingLink> link(makeLink());
    QSignalSpy spy(link.data(), &LinkInterface::_invokeWriteBytes);

    QByteArray buffer = bytes;
    link->writeBytesThreadSafe(buffer.constData(), buffer.size());
    buffer.fill('x');       // the caller may reuse its buffer at once

    // Caller and link share a thread here, so the write is complete without the event loop having
    // turned.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(link->written.count(), 1);
    QCOMPARE(link->written.at(0), bytes);
}

void LinkInterfaceTest::writesFromAnotherThreadArriveInOrderOnOwnerThread()
{
    QScopedPointer<RecordingLink> link(makeLink());
    const Qt::HANDLE mainThread = QThread::currentThreadId();

    // The lambda is the thread's whole run: the writer has no event loop and ends after its 200
    // writes.
    QThread* writer = QThread::create([&link]() {
        for (int i = 0; i < 200; i++) {
            const QByteArray bytes = QByteArray::number(i);
            link->writeBytesThreadSafe(bytes.constData(), bytes.size());
        }
    });
    writer->start();
    // Waiting here keeps the main event loop still, so writes queued to the link pile up. They are
    // carried out once QTRY_COMPARE lets the loop run.
    QVERIFY(writer->wait(5000));
    delete writer;

    QTRY_COMPARE(link->written.count(), 200);
    for (int i = 0; i < 200; i++) {
        QCOMPARE(link->written.at(i), QByteArray::number(i));
        QCOMPARE(link->writeThreads.at(i), mainThread);
    }
}

void LinkInterfaceTest::receivedDataFlagSetOnce()
{
    QScopedPointer<RecordingLink> link(makeLink());
    QVERIFY(!link->receivedData());
    link->receive(QByteArray("a"));
    QVERIFY(link->receivedData());
    // The flag's slot is cut after the first emission.
    QVERIFY(!QObject::disconnect(link.data(), &LinkInterface::bytesReceived, link.data(), nullptr));
}

void LinkInterfaceTest::mavlinkChannelWarnings()
{
    QScopedPointer<RecordingLink> link(makeLink());
    // Has to be announced before the call. QtTest fails the test if the expected message does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, "Call to LinkInterface::mavlinkChannel with _mavlinkChannelSet == false");
    link->mavlinkChannel();
}

// Runs with a QCoreApplication and no display; timers and queued signals still have their event
// loop. The moc include after it is needed because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(LinkInterfaceTest)
#include "LinkInterfaceTest.moc"
