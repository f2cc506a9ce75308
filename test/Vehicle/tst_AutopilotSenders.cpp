#include "AutopilotSenders.h"
#include "LinkInterface.h"
#include "UDPLink.h"

#include <QtTest>

#include <memory>

// Which sender on a link is the vehicle's: the first to bring its heartbeat, until its
// heartbeats move to another sender that the caller has judged to be the vehicle. Scripts
// of heartbeats with their arrival times; the silence bound is 1000 ms throughout.
class AutopilotSendersTest : public QObject
{
    Q_OBJECT

private slots:
    void followsTheVehicle_data();
    void followsTheVehicle();
    void awaitsJudgement_data();
    void awaitsJudgement();
    void replyTargetFollows();
    void linksAreApart();
};

namespace {

constexpr qint64 kSilenceMsecs = 1000;

// A link without a transport that counts the reply targets it is asked to keep.
class KeepingLink : public LinkInterface
{
public:
    explicit KeepingLink(QSharedPointer<LinkConfiguration>& config)
        : LinkInterface(config) {}
    QString getName() const override { return QStringLiteral("keeping"); }
    void    requestReset() override {}
    bool    isConnected() const override { return true; }
    void    keepReplyTarget(quint64 source) override { kept[source]++; }
    void    releaseReplyTarget(quint64 source) override
    {
        if (--kept[source] == 0) {
            kept.remove(source);
        }
    }
    QHash<quint64, int> kept;

private:
    void _writeBytes(const QByteArray) override {}
    bool _connect() override { return true; }
    void _disconnect() override {}
};

struct LinkParts {
    LinkParts()
    {
        config = QSharedPointer<LinkConfiguration>(new UDPConfiguration(QStringLiteral("udp")));
        link = std::make_unique<KeepingLink>(config);
    }
    QSharedPointer<LinkConfiguration> config;
    std::unique_ptr<KeepingLink>      link;
};

char heardAs(AutopilotSenders::Heartbeat heartbeat)
{
    switch (heartbeat) {
    case AutopilotSenders::Heartbeat::First:    return 'F';
    case AutopilotSenders::Heartbeat::Known:    return 'K';
    case AutopilotSenders::Heartbeat::Pending:  return 'P';
    case AutopilotSenders::Heartbeat::Other:    return 'O';
    case AutopilotSenders::Heartbeat::Beside:   return 'S';
    }
    return '?';
}

// A letter's sender key; '_' is 0, the key of a link with one peer.
quint64 senderKey(QChar letter)
{
    return letter == QLatin1Char('_') ? quint64(0) : quint64(letter.unicode());
}

// Plays a script of followsTheVehicle_data's form on link; what each event was heard as.
QString play(AutopilotSenders& senders, LinkInterface* link, const QString& script)
{
    QString got;
    for (const QString& event : script.split(QLatin1Char(' '))) {
        const QStringList fields = event.split(QLatin1Char(':'));
        const QChar sender = fields[1].at(0);
        const qint64 at = fields[0].toLongLong();
        if (fields[1].endsWith(QLatin1Char('+'))) {
            got += QLatin1Char(senders.follow(link, senderKey(sender)) ? 'f' : '.');
        } else if (fields[1].endsWith(QLatin1Char('-'))) {
            got += QLatin1Char(senders.refuse(link, senderKey(sender)) ? 'r' : '.');
        } else if (sender.isLower()) {
            // As the vehicle does with every message: the take-back first.
            const bool back = senders.takeBackAt(link, senderKey(sender.toUpper()), at);
            const bool own = senders.fromVehicleAt(link, senderKey(sender.toUpper()), at);
            got += QLatin1Char(back ? 't' : own ? 'y' : 'n');
        } else {
            const bool back = senders.takeBackAt(link, senderKey(sender), at);
            const char heard = heardAs(senders.heartbeatAt(link, senderKey(sender), kSilenceMsecs, at));
            got += QLatin1Char(back ? 'T' : heard);
        }
    }
    return got;
}

} // namespace

void AutopilotSendersTest::followsTheVehicle_data()
{
    // "t:S" a heartbeat from sender S (a capital letter) heard at t ms, "t:s" another
    // message of the vehicle from S, "t:S+" the caller follows S (its first position is
    // where the vehicle can be), "t:S-" the caller refuses S (it is elsewhere); what each
    // one was heard as (a heartbeat: F first, K the known sender, P pending, O another
    // sender, S another sender heard beside the vehicle's, refused from now on; T, or t for
    // another message: the sender the vehicle was followed from, the vehicle's again;
    // another message: y from the vehicle's sender, n not; following: f followed;
    // refusing: r a refusal begun; . nothing done); the sender that is the vehicle's at
    // the end.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("own");

    QTest::newRow("the known sender goes on beside another")
        << "0:A 500:A 600:B 700:B 1000:A 1700:B 1900:A 2600:B" << "FKOOKOKS" << "A";
    // A relay between them restarted and sends from a new port.
    QTest::newRow("moved to a new sender")
        << "0:A 500:A 700:B 1200:B 1500:B 1550:B+ 1600:B" << "FKOOPfK" << "B";
    QTest::newRow("the new sender is taken at the silence bound, not before")
        << "0:A 500:A 600:B 1499:B 1499:B+ 1500:B 1500:B+" << "FKOO.Pf" << "B";
    QTest::newRow("one heartbeat from elsewhere takes nothing")
        << "0:A 5000:B 5001:B+" << "FO." << "A";
    QTest::newRow("a sender that paused is not one that keeps sending")
        << "0:A 1500:B 3000:B 3500:B 3600:B+" << "FOOPf" << "B";
    // Heard beside the vehicle's own for the silence bound: another program with the
    // vehicle's system id, which does not take over when the vehicle goes quiet.
    QTest::newRow("a sender heard beside the vehicle stays a stranger")
        << "0:A 100:B 500:A 1200:A 1300:B 2300:B 2800:B 3300:B 9000:B 9500:B 9600:B+" << "FOKKOSOOOO." << "A";
    // Said once, when it has been heard beside the vehicle for the bound, whether the
    // vehicle then goes on or falls silent.
    QTest::newRow("a sender beside the vehicle is said once")
        << "0:A 100:B 600:A 700:B 1200:A 1300:B 1800:B 2000:A 2500:B" << "FOKOKSOKO" << "A";
    QTest::newRow("a sender beside the vehicle is said once when the vehicle falls silent")
        << "0:A 200:B 700:A 900:B 1200:A 1400:B 1900:B 2400:B 2900:B 2900:B+" << "FOKOKSOOO." << "A";
    // A new relay started just before the old one stopped.
    QTest::newRow("a brief overlap does not make a stranger")
        << "0:A 900:A 950:B 1000:A 1500:B 2000:B 2000:B+" << "FKOKOPf" << "B";
    QTest::newRow("the stranger loses to the vehicle's new sender")
        << "0:A 100:S 600:A 1200:A 1250:S 1500:N 2250:S 2300:N 2300:N+ 2400:S" << "FOKKOOSPfO" << "N";
    // The vehicle was followed only because its sender fell silent: heard again, that
    // sender is the vehicle's at once, and the one followed is another aircraft.
    QTest::newRow("the earlier sender back after the move is the vehicle's again")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 1800:A 2500:A 2600:B 3000:B 3400:B" << "FOPfTKKOOO" << "A";
    QTest::newRow("any message of the earlier sender takes the vehicle back")
        << "0:A 1500:B 1600:B 1600:B+ 1700:b 1800:a 1900:a 2000:b" << "FOPfytyn" << "A";
    // A sender the vehicle had before, heard beside it since: weighed as any new one
    // once the vehicle's sender is silent, not refused for having been heard beside it.
    QTest::newRow("a sender the vehicle had is weighed afresh when the vehicle falls silent")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2000:B 2500:A 2600:B 3500:B 3600:B 3600:B+" << "FOPfTOKOPPf" << "B";
    QTest::newRow("a sender the vehicle had, refused again, stays refused")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2000:B 2500:A 2600:B 3500:B 3500:B- 3600:B 3700:B+ 4600:B" << "FOPfTOKOPrO.O" << "A";
    // The sender followed after the vehicle's came back and went again is the vehicle's
    // then; its earlier one back takes it again.
    QTest::newRow("followed again, taken back again")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2700:B 2800:B 2800:B+ 2900:B 3000:A 3100:B" << "FOPfTOPfKTO" << "A";
    // More senders than remembered: the vehicle's new one is forgotten among them and
    // counts again from its next heartbeat.
    QTest::newRow("senders beyond the ones remembered")
        << "0:A 1000:N 1001:C 1002:D 1003:E 1004:G 1005:H 1006:I 1007:J 1008:L 1200:N 1300:N 1300:N+"
        << "FOOOOOOOOOOPf" << "N";
    // The vehicle's telemetry from the known sender keeps it the vehicle's, whatever
    // becomes of its heartbeats (another sender's copy may have got in first).
    QTest::newRow("the vehicle's other messages count as its own")
        << "0:A 1200:B 1500:a 2100:B 2600:B 2600:B+" << "FOyOPf" << "B";
    QTest::newRow("a sender heard beside the vehicle's telemetry stays a stranger")
        << "0:A 100:B 1200:a 1300:B 2400:B 2900:B" << "FOyOOS" << "A";
    QTest::newRow("another sender's messages are not the vehicle's")
        << "0:a 100:A 200:b 300:a 1500:B 1600:b 1700:B 1700:B+ 1800:b" << "yFnyOnPfy" << "B";
    // Elsewhere than the vehicle can be: another aircraft, refused once, never followed
    // while it goes on; the vehicle's own sender is still the vehicle's.
    QTest::newRow("a refused sender stays refused")
        << "0:A 1500:B 1600:B 1650:B- 1700:B 1750:B+ 1800:B- 2000:a" << "FOPrO..y" << "A";
    QTest::newRow("a refused sender quiet for the bound is judged afresh")
        << "0:A 1500:B 1600:B 1600:B- 1700:B 2800:B 2900:B 2900:B+" << "FOPrOOPf" << "B";
    // The vehicle heard again where it was: the pending sender is another one again.
    QTest::newRow("the known sender's return ends the pending")
        << "0:A 1500:B 1600:B 1650:a 1700:B+ 1800:B" << "FOPy.O" << "A";
    QTest::newRow("the known sender's heartbeat ends the pending")
        << "0:A 1500:B 1600:B 1650:A 1700:B- 1800:B" << "FOPK.O" << "A";
    // A link with one peer names no sender.
    QTest::newRow("one peer")
        << "0:_ 100:_ 5000:_" << "FKK" << "_";
}

void AutopilotSendersTest::followsTheVehicle()
{
    QFETCH(QString, script);
    QFETCH(QString, heard);
    QFETCH(QString, own);

    LinkParts parts;
    AutopilotSenders senders;
    const QString got = play(senders, parts.link.get(), script);
    QCOMPARE(got, heard);
    const quint64 ownKey = senderKey(own.at(0));
    QCOMPARE(senders.source(parts.link.get()), ownKey);
    QVERIFY(senders.isOwn(parts.link.get(), ownKey));
    QVERIFY(!senders.isOwn(parts.link.get(), ownKey + 1));
}

// Whether the vehicle's replies may come from a sender not judged yet (and are kept until
// it is): after the script of followsTheVehicle_data's form, at a time.
void AutopilotSendersTest::awaitsJudgement_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<qint64>("at");
    QTest::addColumn<bool>("awaits");

    QTest::newRow("a new sender while the known one is quiet") << "0:A 700:B" << qint64(800) << true;
    QTest::newRow("the new sender pending") << "0:A 1500:B 1600:B" << qint64(1700) << true;
    QTest::newRow("the known sender quiet for less than half the bound") << "0:A 300:B" << qint64(400) << false;
    QTest::newRow("the known sender heard after the new one") << "0:A 500:B 600:a" << qint64(1200) << false;
    QTest::newRow("the new sender quiet for the bound") << "0:A 500:B" << qint64(1600) << false;
    QTest::newRow("a sender heard beside the vehicle") << "0:A 100:B 500:A 1200:A 1300:B" << qint64(1900) << false;
    QTest::newRow("the new sender refused") << "0:A 1500:B 1600:B 1650:B-" << qint64(1700) << false;
    QTest::newRow("the new sender followed") << "0:A 1500:B 1600:B 1650:B+" << qint64(1700) << false;
    QTest::newRow("the followed sender after the vehicle's came back")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2000:B" << qint64(2300) << false;
    QTest::newRow("a sender the vehicle had, weighed afresh")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2000:B 2500:A 2600:B 3500:B" << qint64(3600) << true;
    QTest::newRow("one peer") << "0:_" << qint64(5000) << false;
}

void AutopilotSendersTest::awaitsJudgement()
{
    QFETCH(QString, script);
    QFETCH(qint64, at);
    QFETCH(bool, awaits);

    LinkParts parts;
    AutopilotSenders senders;
    play(senders, parts.link.get(), script);
    QCOMPARE(senders.awaitsJudgementAt(kSilenceMsecs, at), awaits);
}

// The link keeps the vehicle's sender as a reply target, moves it with the vehicle and
// lets go when the vehicle leaves it or goes; a link already gone is not touched.
void AutopilotSendersTest::replyTargetFollows()
{
    LinkParts parts;
    KeepingLink* link = parts.link.get();
    {
        AutopilotSenders senders;
        QVERIFY(senders.isOwn(link, 7));        // nothing known yet
        QVERIFY(!senders.knows(link));
        senders.heartbeatAt(link, 1, kSilenceMsecs, 0);
        QVERIFY(senders.knows(link));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
        senders.heartbeatAt(link, 2, kSilenceMsecs, 100);
        senders.heartbeatAt(link, 2, kSilenceMsecs, 600);
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
        QCOMPARE(senders.heartbeatAt(link, 2, kSilenceMsecs, 1200), AutopilotSenders::Heartbeat::Pending);
        QVERIFY(senders.isPending(link, 2));
        QVERIFY(senders.isOtherSender(link, 2));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));      // pending: nothing moves
        QVERIFY(senders.follow(link, 2));
        QVERIFY(!senders.isOtherSender(link, 2));
        QVERIFY(!senders.isOtherSender(link, 1));                     // not heard since the move
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 2, 1 } }));
        // The sender it was followed from, heard again: the vehicle's, and its target.
        QVERIFY(senders.isFormerSender(link, 1));
        QVERIFY(!senders.isFormerSender(link, 2));
        quint64 followed = 0;
        QVERIFY(!senders.takeBackAt(link, 3, 1300, &followed));
        QVERIFY(senders.takeBackAt(link, 1, 1300, &followed));
        QCOMPARE(followed, quint64(2));
        QCOMPARE(senders.source(link), quint64(1));
        QVERIFY(senders.isRefused(link, 2));
        QVERIFY(!senders.isFormerSender(link, 1));
        QVERIFY(!senders.takeBackAt(link, 2, 1400, &followed));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
        senders.remove(link);
        QVERIFY(link->kept.isEmpty());
        QVERIFY(!senders.knows(link));
        QCOMPARE(senders.source(link), quint64(0));

        // Heard again after leaving: the first heartbeat names the sender anew.
        QCOMPARE(senders.heartbeatAt(link, 3, kSilenceMsecs, 5000), AutopilotSenders::Heartbeat::First);
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 3, 1 } }));
    }
    // The vehicle went: its link, still there, no longer keeps its target.
    QVERIFY(link->kept.isEmpty());

    LinkParts gone;
    auto senders = std::make_unique<AutopilotSenders>();
    senders->heartbeatAt(gone.link.get(), 4, kSilenceMsecs, 0);
    gone.link.reset();
    senders.reset();
}

void AutopilotSendersTest::linksAreApart()
{
    LinkParts a;
    LinkParts b;
    AutopilotSenders senders;
    senders.heartbeatAt(a.link.get(), 1, kSilenceMsecs, 0);
    senders.heartbeatAt(b.link.get(), 2, kSilenceMsecs, 0);
    // The vehicle's sender on one link is another sender on the other.
    QCOMPARE(senders.heartbeatAt(a.link.get(), 2, kSilenceMsecs, 100), AutopilotSenders::Heartbeat::Other);
    QCOMPARE(senders.heartbeatAt(b.link.get(), 2, kSilenceMsecs, 100), AutopilotSenders::Heartbeat::Known);
    // Heard on b, the vehicle's sender on a is still silent there.
    QCOMPARE(senders.heartbeatAt(b.link.get(), 2, kSilenceMsecs, 1100), AutopilotSenders::Heartbeat::Known);
    QCOMPARE(senders.heartbeatAt(a.link.get(), 2, kSilenceMsecs, 1100), AutopilotSenders::Heartbeat::Pending);
    QVERIFY(!senders.follow(b.link.get(), 2));      // the vehicle's own there: nothing to follow
    QVERIFY(senders.follow(a.link.get(), 2));
    QCOMPARE(senders.source(a.link.get()), quint64(2));
    QCOMPARE(senders.source(b.link.get()), quint64(2));
    QCOMPARE(a.link->kept, (QHash<quint64, int>{ { 2, 1 } }));
    QCOMPARE(b.link->kept, (QHash<quint64, int>{ { 2, 1 } }));
}

QTEST_GUILESS_MAIN(AutopilotSendersTest)
#include "tst_AutopilotSenders.moc"
