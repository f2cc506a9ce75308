#include "AutopilotSenders.h"
#include "ScenarioSeeds.h"
#include "LinkInterface.h"
#include "SameIdAircraft.h"
#include "UDPLink.h"

#include <QGeoCoordinate>
#include <QHash>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

// Which sender on a link is the vehicle: its first sender, always; another one only stands
// in while the vehicle is silent and each of its reports is where the vehicle can be;
// copies of the vehicle's frames, and one sequence of them sent in turn, are its paths.
// Scripts of what arrives with its times; the silence bound is 1000 ms throughout. Then a
// seeded generator of scenarios, checked against invariants at every step.
class AutopilotSendersTest : public QObject
{
    Q_OBJECT

private slots:
    void followsTheVehicle_data();
    void followsTheVehicle();
    void awaitsJudgement_data();
    void awaitsJudgement();
    void replyTargetFollows();
    void oneIdentityOverAllLinks();
    void farSenderHeardOnAnotherLink_data();
    void farSenderHeardOnAnotherLink();
    void lastReportOfASenderKnownBefore_data();
    void lastReportOfASenderKnownBefore();
    void ownSenderHeardOnAnotherLink_data();
    void ownSenderHeardOnAnotherLink();
    void oneStandInAtATime();
    void identityOutlivesTheVehicle();
    void farSendersOutliveTheVehicle_data();
    void farSendersOutliveTheVehicle();
    void bootClockOutlivesTheVehicle_data();
    void bootClockOutlivesTheVehicle();
    void pathsOfTheVehicle_data();
    void pathsOfTheVehicle();
    void copiesOverALinkLeftAndJoinedAgain_data();
    void copiesOverALinkLeftAndJoinedAgain();
    void framesAlikeCopiedByEveryPath_data();
    void framesAlikeCopiedByEveryPath();
    void senderWithoutHeartbeatsStaysUnknown();
    void copiesBeforeTheFirstHeartbeat_data();
    void copiesBeforeTheFirstHeartbeat();
    void sequenceTakenUpByTwoPortsAtOnce();
    void sequenceTakenUpBehindACopier();
    void sequenceTakenUpAfterAnotherComponent_data();
    void sequenceTakenUpAfterAnotherComponent();
    void sequenceNumberedBesideTheVehicle_data();
    void sequenceNumberedBesideTheVehicle();
    void standInNumberedBesideTheVehicle();
    void sequenceTakenUpBySenderLastBeyondReach_data();
    void sequenceTakenUpBySenderLastBeyondReach();
    void scenarios_data();
    void scenarios();
};

namespace {

constexpr qint64 kSilenceMsecs = 1000;

// A link without a transport that counts the reply targets it is asked to keep.
class KeepingLink : public LinkInterface
{
public:
    KeepingLink(QSharedPointer<LinkConfiguration>& config, const QString& name)
        : LinkInterface(config)
        , _name(name) {}
    QString getName() const override { return _name; }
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
    QString _name;
};

struct LinkParts {
    explicit LinkParts(const QString& name = QStringLiteral("udp"))
    {
        config = QSharedPointer<LinkConfiguration>(new UDPConfiguration(name));
        link = std::make_unique<KeepingLink>(config, name);
    }
    QSharedPointer<LinkConfiguration> config;
    std::unique_ptr<KeepingLink>      link;
};

char heardAs(AutopilotSenders::Heartbeat heartbeat)
{
    switch (heartbeat) {
    case AutopilotSenders::Heartbeat::First:        return 'F';
    case AutopilotSenders::Heartbeat::FirstStandIn: return 'G';
    case AutopilotSenders::Heartbeat::Own:          return 'K';
    case AutopilotSenders::Heartbeat::StandIn:      return 'I';
    case AutopilotSenders::Heartbeat::Pending:      return 'P';
    case AutopilotSenders::Heartbeat::Other:        return 'O';
    case AutopilotSenders::Heartbeat::Beside:       return 'S';
    }
    return '?';
}

// A letter's sender key; '_' is 0, the key of a link with one peer.
quint64 senderKey(QChar letter)
{
    return letter == QLatin1Char('_') ? quint64(0) : quint64(letter.toUpper().unicode());
}

bool has(const AutopilotSenders::Changes& changes, AutopilotSenders::Change::Kind kind)
{
    for (const AutopilotSenders::Change& change : changes) {
        if (change.kind == kind) {
            return true;
        }
    }
    return false;
}

// The changes of the vehicle's sender among changes.
int senderChanges(const AutopilotSenders::Changes& changes)
{
    int count = 0;
    for (const AutopilotSenders::Change& change : changes) {
        count += change.kind == AutopilotSenders::Change::Followed || change.kind == AutopilotSenders::Change::TakenBack
                         || change.kind == AutopilotSenders::Change::Ended
                     ? 1
                     : 0;
    }
    return count;
}

// Plays a script of followsTheVehicle_data's form on link, as the vehicle hands on what
// arrives; what each event was heard as. *untold: the events after which the vehicle's
// sender changed without one change told, or was told changed without changing.
QString play(AutopilotSenders& senders, LinkInterface* link, const QString& script, QStringList* untold)
{
    QString got;
    // Each sender's frames have a sequence of their own.
    QHash<quint64, int> sequences;
    auto next = [&sequences](quint64 key) {
        auto it = sequences.find(key);
        if (it == sequences.end()) {
            it = sequences.insert(key, int(key * 53 % 256));
        }
        it.value() = (it.value() + 1) % 256;
        return it.value();
    };
    for (const QString& event : script.split(QLatin1Char(' '))) {
        const QStringList fields = event.split(QLatin1Char(':'));
        const QChar sender = fields[1].at(0);
        const quint64 key = senderKey(sender);
        const qint64 at = fields[0].toLongLong();
        const quint64 before = senders.source(link);
        const bool known = senders.knows(link);
        AutopilotSenders::Changes changes;
        if (fields[1].endsWith(QLatin1Char('+'))) {
            const bool taken = senders.report(link, key, SameIdAircraft::Reach::Near, 0, at, &changes);
            bool warned = false;
            for (const AutopilotSenders::Change& change : changes) {
                warned = warned || (change.kind == AutopilotSenders::Change::Followed && change.toldOtherBefore);
            }
            got += QLatin1Char(has(changes, AutopilotSenders::Change::Followed) ? (warned ? 'w' : 'f') : taken ? 'y' : '.');
        } else if (fields[1].endsWith(QLatin1Char('-'))) {
            senders.report(link, key, SameIdAircraft::Reach::Far, 75000, at, &changes);
            got += QLatin1Char(has(changes, AutopilotSenders::Change::CalledOther) ? 'r'
                               : has(changes, AutopilotSenders::Change::Ended) ? 'e' : '.');
        } else if (sender.isLower()) {
            const AutopilotSenders::Role role = senders.message(link, key, next(key), at, &changes);
            const bool vehicle = role == AutopilotSenders::Role::Own || role == AutopilotSenders::Role::Path
                                 || role == AutopilotSenders::Role::StandIn;
            got += QLatin1Char(has(changes, AutopilotSenders::Change::TakenBack) ? 't' : vehicle ? 'y' : 'n');
        } else {
            senders.message(link, key, next(key), at, &changes);
            const char heard = heardAs(senders.heartbeat(link, key, kSilenceMsecs, at));
            got += QLatin1Char(has(changes, AutopilotSenders::Change::TakenBack) ? 'T' : heard);
        }
        const bool changed = known && senders.source(link) != before;
        if (known && senderChanges(changes) != (changed ? 1 : 0)) {
            *untold << event;
        }
    }
    return got;
}

} // namespace

void AutopilotSendersTest::followsTheVehicle_data()
{
    // "t:S" a heartbeat from sender S (a capital letter) heard at t ms, "t:s" another
    // message from S, "t:S+" a position report of S where the vehicle can be, "t:S-" one
    // far from it (75 km); what each one was heard as (a heartbeat: F first, K the
    // vehicle's own sender, I the stand-in followed, P pending, O another sender, S another
    // sender heard beside the vehicle, told as another aircraft; T: the vehicle's own
    // sender, speaking, takes the vehicle back; another message: y the vehicle's, n not, t
    // takes the vehicle back; a report near: f followed, w followed and told as the
    // refusal was (called another aircraft before), y taken, . not taken; a report far: r
    // called another aircraft, e the follow ended, . nothing new); the sender the vehicle
    // is heard from at the end. Its own sender is the first one, always.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("from");

    QTest::newRow("the known sender goes on beside another")
        << "0:A 500:A 600:B 700:B 1000:A 1700:B 1900:A 2600:B" << "FKOOKOKS" << "A";
    // A relay between them restarted and sends from a new port.
    QTest::newRow("moved to a new sender")
        << "0:A 500:A 700:B 1200:B 1500:B 1550:B+ 1600:B" << "FKOOPfI" << "B";
    QTest::newRow("the new sender is taken at the silence bound, not before")
        << "0:A 500:A 600:B 1499:B 1499:B+ 1500:B 1500:B+" << "FKOO.Pf" << "B";
    QTest::newRow("one heartbeat from elsewhere takes nothing")
        << "0:A 5000:B 5001:B+" << "FO." << "A";
    QTest::newRow("a sender that paused is not one that keeps sending")
        << "0:A 1500:B 3000:B 3500:B 3600:B+" << "FOOPf" << "B";
    // Heard beside the vehicle's own (not long enough on end to be told): another program
    // with the vehicle's system id, or the vehicle; once the vehicle is silent it may stand
    // in, where the vehicle can be.
    QTest::newRow("a sender heard beside the vehicle stands in once the vehicle is silent")
        << "0:A 100:B 500:A 1200:A 1300:B 2300:B 2800:B 3300:B 9000:B 9500:B 9600:B+" << "FOKKOPPPOPf" << "B";
    // Said once, when it has been heard beside the vehicle for the bound, whether the
    // vehicle then goes on or falls silent; followed then, told as the refusal was.
    QTest::newRow("a sender beside the vehicle is said once")
        << "0:A 100:B 600:A 700:B 1200:A 1300:B 1800:B 2000:A 2500:B" << "FOKOKSOKO" << "A";
    QTest::newRow("a sender beside the vehicle is said once, and stands in when the vehicle falls silent")
        << "0:A 200:B 700:A 900:B 1200:A 1400:B 1900:B 2400:B 2900:B 2900:B+" << "FOKOKSOPPw" << "B";
    // A new relay started just before the old one stopped.
    QTest::newRow("a brief overlap does not make a stranger")
        << "0:A 900:A 950:B 1000:A 1500:B 2000:B 2000:B+" << "FKOKOPf" << "B";
    // S never spoke together with the vehicle's own for the bound (only beside the stand-in
    // N): not told as beside the vehicle.
    QTest::newRow("the stranger loses to the vehicle's new sender")
        << "0:A 100:S 600:A 1200:A 1250:S 1500:N 2250:S 2300:N 2300:N+ 2400:S" << "FOKKOOPPfO" << "N";
    // Heard once beside the vehicle long before, S begins again 4 ms after the vehicle's own
    // fell silent: it never spoke together with it for the bound.
    QTest::newRow("a sender that began again after the vehicle's own fell silent was never beside it")
        << "0:A 100:S 500:A 1000:A 1100:A 1104:S 1304:S 1504:S 1704:S 1904:S 2104:S 2104:S+" << "FOKKKOOOOOPf" << "S";
    // Whenever the vehicle's own sender speaks, it is the vehicle at once, and the one
    // followed is another aircraft.
    QTest::newRow("the earlier sender back after the move is the vehicle's again")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 1800:A 2500:A 2600:B 3000:B 3400:B" << "FOPfTKKOOO" << "A";
    QTest::newRow("any message of the earlier sender takes the vehicle back")
        << "0:A 1500:B 1600:B 1600:B+ 1700:b 1800:a 1900:a 2000:b" << "FOPfytyn" << "A";
    // A sender the vehicle had before, called another aircraft since: weighed as any other
    // once the vehicle's sender is silent, and its follow told as the refusal was.
    QTest::newRow("a sender the vehicle had is weighed afresh when the vehicle falls silent")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2000:B 2500:A 2600:B 3500:B 3600:B 3600:B+" << "FOPfTOKOPPw" << "B";
    QTest::newRow("a sender the vehicle had, far again, is weighed again at its next report")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2000:B 2500:A 2600:B 3500:B 3500:B- 3600:B 3700:B+ 4600:B" << "FOPfTOKOP.PwI" << "B";
    // The sender followed after the vehicle's came back and went again stands in then;
    // the vehicle's own back takes it again.
    QTest::newRow("followed again, taken back again")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2700:B 2800:B 2800:B+ 2900:B 3000:A 3100:B" << "FOPfTOPwITO" << "A";
    // More senders than remembered: the vehicle's new one is forgotten among them and
    // counts again from its next heartbeat.
    QTest::newRow("senders beyond the ones remembered")
        << "0:A 1000:N 1001:C 1002:D 1003:E 1004:G 1005:H 1006:I 1007:J 1008:L 1009:M 1010:O 1011:Q 1012:R 1013:T 1014:U "
           "1015:V 1016:W 1200:N 1300:N 1300:N+"
        << "FOOOOOOOOOOOOOOOOOOPf" << "N";
    // The vehicle's telemetry from its own sender keeps it the vehicle's, whatever becomes
    // of its heartbeats (another sender's copy may have got in first).
    QTest::newRow("the vehicle's other messages count as its own")
        << "0:A 1200:B 1500:a 2100:B 2600:B 2600:B+" << "FOyOPf" << "B";
    QTest::newRow("a sender heard beside the vehicle's telemetry may stand in once the vehicle is silent")
        << "0:A 100:B 1200:a 1300:B 2400:B 2900:B" << "FOyOOP" << "A";
    QTest::newRow("another sender's messages are not the vehicle's")
        << "0:a 100:A 200:b 300:a 1500:B 1600:b 1700:B 1700:B+ 1800:b" << "yFnyOnPfy" << "B";
    // Elsewhere than the vehicle can be: another aircraft, told once; weighed again at
    // each of its reports; the vehicle's own sender is the vehicle's all along.
    QTest::newRow("a sender far away is weighed at each of its reports")
        << "0:A 1500:B 1600:B 1650:B- 1700:B 1750:B+ 1800:B- 2000:a" << "FOPrPwey" << "A";
    QTest::newRow("a refused sender quiet for the bound is judged afresh")
        << "0:A 1500:B 1600:B 1600:B- 1700:B 2800:B 2900:B 2900:B+" << "FOPrPOPw" << "B";
    // The vehicle heard again where it was: the pending sender is another one again.
    QTest::newRow("the known sender's return ends the pending")
        << "0:A 1500:B 1600:B 1650:a 1700:B+ 1800:B" << "FOPy.O" << "A";
    QTest::newRow("the known sender's heartbeat ends the pending")
        << "0:A 1500:B 1600:B 1650:A 1700:B- 1800:B" << "FOPK.O" << "A";
    // Two stand-ins in one silence, then the vehicle: it is the vehicle at once, told
    // naming the one it replaces.
    QTest::newRow("a second stand-in after the first went quiet, then the vehicle")
        << "0:A 1500:B 1600:B 1600:B+ 1700:B 3000:C 3100:C 3100:C+ 3200:A 3300:C" << "FOPfIOPfTO" << "A";
    QTest::newRow("the stand-in followed holds while it speaks")
        << "0:A 1500:B 1600:B 1600:B+ 1700:C 1800:C 1900:B 2000:C 2000:C+ 2100:B" << "FOPfOOIO.I" << "B";
    // A report of the stand-in beyond reach ends the follow; it is weighed again after.
    QTest::newRow("a stand-in beyond reach is not followed any more")
        << "0:A 1500:B 1600:B 1600:B+ 1700:b 2000:B- 2100:b 2200:B" << "FOPfyenP" << "A";
    // A link with one peer names no sender.
    QTest::newRow("one peer")
        << "0:_ 100:_ 5000:_" << "FKK" << "_";
}

void AutopilotSendersTest::followsTheVehicle()
{
    QFETCH(QString, script);
    QFETCH(QString, heard);
    QFETCH(QString, from);

    LinkParts parts;
    AutopilotSenders senders;
    QStringList untold;
    const QString got = play(senders, parts.link.get(), script, &untold);
    QCOMPARE(got, heard);
    QCOMPARE(untold, QStringList());
    const quint64 fromKey = senderKey(from.at(0));
    QCOMPARE(senders.source(parts.link.get()), fromKey);
    QVERIFY(senders.isVehicle(parts.link.get(), fromKey));
    QVERIFY(!senders.isVehicle(parts.link.get(), fromKey + 100));
    // Its own sender is the first, whatever was followed.
    const QString first = script.mid(script.indexOf(QRegularExpression(QStringLiteral(":[A-Z_]"))) + 1, 1);
    QCOMPARE(senders.ownSource(parts.link.get()), senderKey(first.at(0)));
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
    // Heard beside the vehicle, it may yet stand in while the vehicle is silent.
    QTest::newRow("a sender heard beside the vehicle") << "0:A 100:B 500:A 1200:A 1300:B" << qint64(1900) << true;
    QTest::newRow("the new sender refused") << "0:A 1500:B 1600:B 1650:B-" << qint64(1700) << false;
    QTest::newRow("the new sender followed") << "0:A 1500:B 1600:B 1650:B+" << qint64(1700) << false;
    QTest::newRow("the followed sender after the vehicle's came back")
        << "0:A 1500:B 1600:B 1600:B+ 1700:A 2000:B" << qint64(2300) << true;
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
    QStringList untold;
    play(senders, parts.link.get(), script, &untold);
    QCOMPARE(senders.awaitsJudgement(kSilenceMsecs, at), awaits);
}

// The link keeps the vehicle's own sender as a reply target for as long as the vehicle is
// on it, and a stand-in while it is followed; it lets go when the vehicle leaves it or
// goes; a link already gone is not touched.
void AutopilotSendersTest::replyTargetFollows()
{
    LinkParts parts;
    KeepingLink* link = parts.link.get();
    AutopilotSenders::Changes changes;
    {
        AutopilotSenders senders;
        QVERIFY(senders.isOwn(link, 7));        // nothing known yet
        QVERIFY(!senders.knows(link));
        QCOMPARE(senders.heartbeat(link, 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
        QVERIFY(senders.knows(link));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
        senders.heartbeat(link, 2, kSilenceMsecs, 100);
        senders.heartbeat(link, 2, kSilenceMsecs, 600);
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
        QCOMPARE(senders.heartbeat(link, 2, kSilenceMsecs, 1200), AutopilotSenders::Heartbeat::Pending);
        QVERIFY(senders.isPending(link, 2));
        QVERIFY(senders.isOtherSender(link, 2));
        QCOMPARE(senders.destinations(link), AutopilotSenders::Destinations({ 1, 2 }));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));      // pending: nothing moves
        QVERIFY(senders.report(link, 2, SameIdAircraft::Reach::Near, 0, 1210, &changes));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::Followed));
        QCOMPARE(changes[0].other, quint64(1));
        QVERIFY(!senders.isOtherSender(link, 2));
        QVERIFY(!senders.isOtherSender(link, 1));
        QCOMPARE(senders.source(link), quint64(2));
        QCOMPARE(senders.ownSource(link), quint64(1));
        QCOMPARE(senders.destinations(link), AutopilotSenders::Destinations({ 1, 2 }));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 }, { 2, 1 } }));
        // The vehicle's own sender speaks: the vehicle's again, told naming the stand-in.
        changes.clear();
        QCOMPARE(senders.message(link, 1, 7, 1300, &changes), AutopilotSenders::Role::Own);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::TakenBack));
        QCOMPARE(changes[0].source, quint64(1));
        QCOMPARE(changes[0].other, quint64(2));
        QCOMPARE(senders.source(link), quint64(1));
        QVERIFY(senders.isCalledOther(link, 2));
        QCOMPARE(senders.destinations(link), AutopilotSenders::Destinations({ 1 }));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
        senders.remove(link);
        QVERIFY(link->kept.isEmpty());
        QVERIFY(!senders.knows(link));
        QCOMPARE(senders.source(link), quint64(0));

        // Heard again after leaving: the vehicle's own sender there is still the first, kept
        // as a reply target again; another there is weighed as any other.
        QCOMPARE(senders.heartbeat(link, 3, kSilenceMsecs, 5000), AutopilotSenders::Heartbeat::Other);
        QCOMPARE(senders.source(link), quint64(1));
        QCOMPARE(senders.ownSource(link), quint64(1));
        QCOMPARE(senders.destinations(link), AutopilotSenders::Destinations({ 1 }));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
        QCOMPARE(senders.heartbeat(link, 1, kSilenceMsecs, 5100), AutopilotSenders::Heartbeat::Own);
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
    }
    // The vehicle went: its link, still there, no longer keeps its targets.
    QVERIFY(link->kept.isEmpty());

    LinkParts gone;
    auto senders = std::make_unique<AutopilotSenders>();
    senders->heartbeat(gone.link.get(), 4, kSilenceMsecs, 0);
    gone.link.reset();
    senders.reset();
}

// One identity over all the vehicle's links: the first sender heard on a second link is
// weighed as any other sender; while the vehicle's own speaks on its link it is nothing of
// the vehicle's, and what is addressed to the vehicle goes to no one on its link. Once
// the vehicle is silent for the bound it may stand in, never getting alone what is meant
// for the vehicle; the vehicle's own heard again on its link takes it back.
void AutopilotSendersTest::oneIdentityOverAllLinks()
{
    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    QCOMPARE(senders.heartbeat(a.link.get(), 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
    QCOMPARE(senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::Other);
    QVERIFY(senders.isOwn(a.link.get(), 1));
    QVERIFY(!senders.isVehicle(b.link.get(), 2));
    QVERIFY(senders.carriesOwn(a.link.get()));
    QVERIFY(!senders.carriesOwn(b.link.get()));
    QCOMPARE(senders.destinations(a.link.get()), AutopilotSenders::Destinations({ 1 }));
    QCOMPARE(senders.destinations(b.link.get()), AutopilotSenders::Destinations({ AutopilotSenders::kNobody }));
    QCOMPARE(senders.source(b.link.get()), quint64(0));
    // The vehicle speaks on a: nothing stands in for it on b.
    senders.message(a.link.get(), 1, 1, 1100, &changes);
    senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 600);
    QCOMPARE(senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 1100), AutopilotSenders::Heartbeat::Other);
    QVERIFY(!senders.report(b.link.get(), 2, SameIdAircraft::Reach::Near, 0, 1110, &changes));
    QVERIFY(changes.isEmpty());
    // Silent for the bound: it may, and is followed, but gets nothing alone there.
    QCOMPARE(senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 2100), AutopilotSenders::Heartbeat::Pending);
    QVERIFY(senders.report(b.link.get(), 2, SameIdAircraft::Reach::Near, 0, 2110, &changes));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::Followed));
    QCOMPARE(changes[0].other, quint64(1));
    QCOMPARE(senders.source(b.link.get()), quint64(2));
    QCOMPARE(senders.source(a.link.get()), quint64(1));
    QCOMPARE(senders.destinations(b.link.get()), AutopilotSenders::Destinations({ AutopilotSenders::kNobody }));
    QCOMPARE(senders.destinations(a.link.get()), AutopilotSenders::Destinations({ 1 }));
    // The vehicle speaks on a: the stand-in on b is another aircraft.
    changes.clear();
    QCOMPARE(senders.message(a.link.get(), 1, 2, 2200, &changes), AutopilotSenders::Role::Own);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::TakenBack));
    QCOMPARE(changes[0].link, b.link.get());
    QCOMPARE(changes[0].sourceLink, a.link.get());
    QCOMPARE(changes[0].source, quint64(1));
    QCOMPARE(changes[0].other, quint64(2));
    QCOMPARE(senders.source(b.link.get()), quint64(0));
    QVERIFY(senders.isCalledOther(b.link.get(), 2));
}

void AutopilotSendersTest::farSenderHeardOnAnotherLink_data()
{
    QTest::addColumn<int>("reachOnB");      // of its report on b: SameIdAircraft::Reach, -1: none
    QTest::addColumn<bool>("leftB");        // the vehicle leaves b (refused there) before it sends on a
    QTest::addColumn<bool>("nearOnA");      // then it reports from within reach on a
    QTest::addColumn<bool>("destination");  // what is meant for the vehicle goes to it on a, beside the vehicle's own

    QTest::newRow("beyond reach on b, still heard there") << int(SameIdAircraft::Reach::Far) << false << false << false;
    QTest::newRow("beyond reach on b, the vehicle left b") << int(SameIdAircraft::Reach::Far) << true << false << false;
    QTest::newRow("beyond reach on b, then within reach on a") << int(SameIdAircraft::Reach::Far) << true << true << true;
    QTest::newRow("no report on b") << -1 << false << false << true;
    QTest::newRow("no report on b, the vehicle left b") << -1 << true << false << true;
}

// The vehicle silent; another sender's network address reports on link b, then sends
// heartbeats on the vehicle's link a: the same sender, so a report of it from beyond reach
// on b is its last report on a too, until it reports there. A sender not weighed yet may
// stand in, and gets what is meant for the vehicle beside the vehicle's own sender.
void AutopilotSendersTest::farSenderHeardOnAnotherLink()
{
    QFETCH(int, reachOnB);
    QFETCH(bool, leftB);
    QFETCH(bool, nearOnA);
    QFETCH(bool, destination);

    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    QCOMPARE(senders.heartbeat(a.link.get(), 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
    senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 1500);
    QCOMPARE(senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 1600), AutopilotSenders::Heartbeat::Pending);
    if (reachOnB >= 0) {
        QVERIFY(!senders.report(b.link.get(), 2, SameIdAircraft::Reach(reachOnB), 75000, 1610, &changes));
    }
    if (leftB) {
        senders.remove(b.link.get(), true);
    }
    senders.heartbeat(a.link.get(), 2, kSilenceMsecs, 1700);
    QCOMPARE(senders.heartbeat(a.link.get(), 2, kSilenceMsecs, 1800), AutopilotSenders::Heartbeat::Pending);
    if (nearOnA) {
        changes.clear();
        QVERIFY(senders.report(a.link.get(), 2, SameIdAircraft::Reach::Near, 0, 1810, &changes));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::Followed));
    }
    QCOMPARE(senders.destinations(a.link.get()), destination ? AutopilotSenders::Destinations({ 1, 2 }) : AutopilotSenders::Destinations({ 1 }));
    QCOMPARE(senders.awaitsJudgement(kSilenceMsecs, 1900), destination && !nearOnA);
}

void AutopilotSendersTest::lastReportOfASenderKnownBefore_data()
{
    QTest::addColumn<bool>("heardOnA");     // it sent heartbeats on a while the vehicle spoke
    QTest::addColumn<int>("reachOnA");      // its report on a then (before any heartbeat of it when not heard): Reach, -1: none
    QTest::addColumn<int>("reachOnB");      // its report on b after that, while the vehicle is silent: Reach, -1: none
    QTest::addColumn<bool>("destination");  // what is meant for the vehicle goes to it on a, beside the vehicle's own

    QTest::newRow("heard on a, then beyond reach on b") << true << -1 << int(SameIdAircraft::Reach::Far) << false;
    QTest::newRow("heard on a, then within reach on b") << true << -1 << int(SameIdAircraft::Reach::Near) << true;
    QTest::newRow("beyond reach on a, then within reach on b") << true << int(SameIdAircraft::Reach::Far)
                                                               << int(SameIdAircraft::Reach::Near) << true;
    QTest::newRow("beyond reach on a before its first heartbeat") << false << int(SameIdAircraft::Reach::Far) << -1 << false;
    QTest::newRow("within reach on a before its first heartbeat") << false << int(SameIdAircraft::Reach::Near) << -1 << true;
}

// Another sender's network address, known on the vehicle's link a (or only from a report
// there, before any heartbeat of it), reports on b; the vehicle silent, its heartbeats come
// again on a. One address is one sender: its last report, wherever it came, is what it is
// weighed by on a, until it reports there again.
void AutopilotSendersTest::lastReportOfASenderKnownBefore()
{
    QFETCH(bool, heardOnA);
    QFETCH(int, reachOnA);
    QFETCH(int, reachOnB);
    QFETCH(bool, destination);

    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    QCOMPARE(senders.heartbeat(a.link.get(), 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
    senders.message(a.link.get(), 1, 1, 0, &changes);
    if (heardOnA) {
        QCOMPARE(senders.heartbeat(a.link.get(), 2, kSilenceMsecs, 100), AutopilotSenders::Heartbeat::Other);
    }
    if (reachOnA >= 0) {
        QVERIFY(!senders.report(a.link.get(), 2, SameIdAircraft::Reach(reachOnA), 75000, 110, &changes));
    }
    if (reachOnB >= 0) {
        QCOMPARE(senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 1500), AutopilotSenders::Heartbeat::Other);
        QVERIFY(!senders.report(b.link.get(), 2, SameIdAircraft::Reach(reachOnB), 75000, 1510, &changes));
    }
    QVERIFY(changes.isEmpty());
    senders.heartbeat(a.link.get(), 2, kSilenceMsecs, 1700);
    QCOMPARE(senders.heartbeat(a.link.get(), 2, kSilenceMsecs, 1800), AutopilotSenders::Heartbeat::Pending);
    QCOMPARE(senders.destinations(a.link.get()), destination ? AutopilotSenders::Destinations({ 1, 2 }) : AutopilotSenders::Destinations({ 1 }));
    QCOMPARE(senders.awaitsJudgement(kSilenceMsecs, 1900), destination);
}

// One of the vehicle's own senders (its network address) that now sends to another of the
// station's links is the vehicle there too, from its first frame: what is meant for the
// vehicle goes to it there, and a stand-in followed meanwhile is taken back. Another sender
// there stays another.
void AutopilotSendersTest::ownSenderHeardOnAnotherLink_data()
{
    QTest::addColumn<bool>("asCopy");   // its frame on b comes second, a copy of one another sender got in first
    QTest::newRow("its frames first on the other link") << false;
    QTest::newRow("its frames copies there of another sender's") << true;
}

void AutopilotSendersTest::ownSenderHeardOnAnotherLink()
{
    QFETCH(bool, asCopy);
    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    QCOMPARE(senders.heartbeat(a.link.get(), 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
    senders.message(a.link.get(), 1, 1, 100, &changes);
    // Silent for the bound: another sender on b stands in.
    QCOMPARE(senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 600), AutopilotSenders::Heartbeat::Other);
    QCOMPARE(senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 1200), AutopilotSenders::Heartbeat::Pending);
    QVERIFY(senders.report(b.link.get(), 2, SameIdAircraft::Reach::Near, 0, 1210, &changes));
    QCOMPARE(senders.source(b.link.get()), quint64(2));
    // The vehicle's own sender speaks again, now on b.
    changes.clear();
    AutopilotSenders::Role role = AutopilotSenders::Role::Unknown;
    if (asCopy) {
        // A forwarder there (3) gets the frame in first, its heartbeats never heard.
        constexpr quint64 forwarder = 3;
        QCOMPARE(senders.message(b.link.get(), forwarder, 2, 1300, &changes), AutopilotSenders::Role::Unknown);
        senders.copy(b.link.get(), 1, b.link.get(), forwarder, 1, 1300, &changes, 2, -1);
        role = senders.role(b.link.get(), 1);
    } else {
        role = senders.message(b.link.get(), 1, 2, 1300, &changes);
    }
    QVERIFY(role == AutopilotSenders::Role::Own || role == AutopilotSenders::Role::Path);
    QVERIFY(has(changes, AutopilotSenders::Change::TakenBack));
    QVERIFY(senders.isVehicle(b.link.get(), 1));
    QVERIFY(!senders.isVehicle(b.link.get(), 2));
    QVERIFY(senders.carriesOwn(b.link.get()));
    QCOMPARE(senders.destinations(b.link.get()), AutopilotSenders::Destinations({ 1 }));
    QCOMPARE(senders.message(b.link.get(), 2, 7, 1350, &changes), AutopilotSenders::Role::Other);
}

// One stand-in at a time, over all the vehicle's links: a stand-in followed on one link
// that goes quiet is followed no more once another sender stands in on another link. Heard
// again, it is weighed as any other sender; nothing meant for the vehicle goes to it.
void AutopilotSendersTest::oneStandInAtATime()
{
    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    senders.heartbeat(a.link.get(), 1, kSilenceMsecs, 0);
    senders.heartbeat(b.link.get(), 2, kSilenceMsecs, 0);
    // Two more senders with the vehicle's id, one on each link, while the vehicle speaks.
    QCOMPARE(senders.heartbeat(a.link.get(), 3, kSilenceMsecs, 100), AutopilotSenders::Heartbeat::Other);
    QCOMPARE(senders.heartbeat(b.link.get(), 4, kSilenceMsecs, 100), AutopilotSenders::Heartbeat::Other);
    // Silent on both links for the bound: the one on a stands in.
    QCOMPARE(senders.heartbeat(a.link.get(), 3, kSilenceMsecs, 1100), AutopilotSenders::Heartbeat::Pending);
    QVERIFY(senders.report(a.link.get(), 3, SameIdAircraft::Reach::Near, 0, 1110, &changes));
    QCOMPARE(senders.source(a.link.get()), quint64(3));
    // It goes quiet as well; the one on b, which goes on sending, stands in.
    QVERIFY(senders.heartbeat(b.link.get(), 4, kSilenceMsecs, 1500) != AutopilotSenders::Heartbeat::Pending);
    QCOMPARE(senders.heartbeat(b.link.get(), 4, kSilenceMsecs, 2200), AutopilotSenders::Heartbeat::Pending);
    QVERIFY(senders.report(b.link.get(), 4, SameIdAircraft::Reach::Near, 0, 2210, &changes));
    QCOMPARE(senders.source(b.link.get()), quint64(4));
    // The one on a is followed no more.
    QCOMPARE(senders.source(a.link.get()), quint64(1));
    QVERIFY(!senders.destinations(a.link.get()).contains(3));
    QCOMPARE(a.link->kept.value(3), 0);
    // Heard again while the stand-in on b speaks, it is not the vehicle.
    senders.message(a.link.get(), 3, 7, 2300, &changes);
    QVERIFY(!senders.isVehicle(a.link.get(), 3));
    QVERIFY(!senders.destinations(a.link.get()).contains(3));
    QCOMPARE(senders.source(b.link.get()), quint64(4));
}

// The vehicle removed for silence and made again: its own sender is the one it had
// before, whoever made it again; that one takes it back as soon as it speaks.
void AutopilotSendersTest::bootClockOutlivesTheVehicle_data()
{
    QTest::addColumn<qint64>("newPortBootOffset");  // the new port's time since boot, less the vehicle's
    QTest::addColumn<int>("firstGap");              // the new port's first frame heard, numbers on from the vehicle's last
    QTest::addColumn<bool>("carriesOn");
    // Made again from its own sender's heartbeat, the only frame of it heard before the new
    // port's (else made again from another sender, its own sender speaking after).
    QTest::addColumn<bool>("madeByOwnHeartbeat");
    QTest::addColumn<qint64>("newPortPaceMsecs");   // between the new port's frames, the first after the own one
    QTest::newRow("the vehicle's clock on the new port") << qint64(0) << 1 << true << false << qint64(50);
    QTest::newRow("another autopilot's clock on the new port") << qint64(600000) << 1 << false << false << qint64(50);
    // Its frames before went over a link the vehicle had not joined yet: as far on as the
    // vehicle's frames would have gone at the pace they ran before the removal, or farther.
    QTest::newRow("the new port first heard 4 frames on, 50 ms after") << qint64(0) << 4 << true << false << qint64(50);
    QTest::newRow("the new port first heard 12 frames on, 50 ms after") << qint64(0) << 12 << false << false << qint64(50);
    // Its heartbeat tells where its sequence stands, as any frame of its own does.
    QTest::newRow("made again by its own sender's heartbeat, the new port on its clock") << qint64(0) << 1 << true << true << qint64(50);
    QTest::newRow("made again by its own sender's heartbeat, another autopilot's clock on the new port")
        << qint64(600000) << 1 << false << true << qint64(50);
    // The new port's frames in the same millisecond as the own sender's last one: it is the
    // sender the vehicle is heard from, its frames having come after.
    QTest::newRow("the new port's frames in the own sender's last millisecond") << qint64(0) << 1 << true << false << qint64(0);
    QTest::newRow("made again by its own sender's heartbeat, the new port's frames in the same millisecond")
        << qint64(0) << 1 << true << true << qint64(0);
}

void AutopilotSendersTest::bootClockOutlivesTheVehicle()
{
    // The vehicle removed for its silence and made again from another sender; its own sender
    // speaks again with a heartbeat (no time since boot in it) and its relay goes on from a
    // new port with the sequence: the time since boot its own senders told before the removal
    // tells the vehicle's autopilot from another one taking up the sequence by chance, and the
    // pace its frames ran at then how far on the new port's first frame heard may be. Made
    // again from its own sender's heartbeat instead, that heartbeat is where the new port
    // carries the sequence on from; and the new port, once it carries it on, is the sender
    // the vehicle is heard from.
    QFETCH(qint64, newPortBootOffset);
    QFETCH(int, firstGap);
    QFETCH(bool, carriesOn);
    QFETCH(bool, madeByOwnHeartbeat);
    QFETCH(qint64, newPortPaceMsecs);
    LinkParts parts;
    KeepingLink* link = parts.link.get();
    QVector<AutopilotSenders::Identity> identities;
    AutopilotSenders::BootClock clock;
    {
        AutopilotSenders first;
        AutopilotSenders::Changes changes;
        QCOMPARE(first.heartbeat(link, 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
        for (int i = 0; i < 20; i++) {
            first.message(link, 1, i, i * 50, i * 50, &changes);
        }
        identities = first.identities();
        clock = first.bootClock();
    }
    QCOMPARE(clock.bootMsecs, qint64(950));
    QCOMPARE(clock.msecsPerSequence, 50.0);

    AutopilotSenders again;
    again.setIdentities(identities);
    again.setBootClock(clock);
    AutopilotSenders::Changes changes;
    if (madeByOwnHeartbeat) {
        again.setMaker(link, 1);
        QCOMPARE(again.message(link, 1, 100, 30000, &changes), AutopilotSenders::Role::Own);
        QCOMPARE(again.heartbeat(link, 1, kSilenceMsecs, 30000), AutopilotSenders::Heartbeat::First);
    } else {
        QCOMPARE(again.heartbeat(link, 2, kSilenceMsecs, 20000), AutopilotSenders::Heartbeat::FirstStandIn);
        QCOMPARE(again.message(link, 1, 100, 30000, &changes), AutopilotSenders::Role::Own);
    }
    AutopilotSenders::Role role = AutopilotSenders::Role::Unknown;
    for (int i = 1; i <= 4; i++) {
        const qint64 t = 30000 + i * newPortPaceMsecs;
        role = again.message(link, 3, 100 + firstGap - 1 + i, t + newPortBootOffset, t, &changes);
    }
    QCOMPARE(role == AutopilotSenders::Role::Path, carriesOn);
    QCOMPARE(again.isVehicle(link, 3), carriesOn);
    QCOMPARE(again.source(link), carriesOn ? quint64(3) : quint64(1));
}

void AutopilotSendersTest::farSendersOutliveTheVehicle_data()
{
    QTest::addColumn<int>("reachBefore");       // its last report before the removal: Reach
    QTest::addColumn<bool>("linkLeft");         // the vehicle left the link before its removal
    QTest::addColumn<bool>("nearSince");        // it reports within reach to the vehicle made again
    QTest::addColumn<bool>("destination");      // what is meant for the vehicle goes to it, beside the vehicle's own

    QTest::newRow("beyond reach") << int(SameIdAircraft::Reach::Far) << false << false << false;
    QTest::newRow("beyond reach, the link left") << int(SameIdAircraft::Reach::Far) << true << false << false;
    QTest::newRow("beyond reach, within reach since") << int(SameIdAircraft::Reach::Far) << true << true << true;
    QTest::newRow("within reach") << int(SameIdAircraft::Reach::Near) << false << false << true;
}

// Another sender reports on the vehicle's link while the vehicle speaks; the vehicle is
// removed and made again from a third sender, which falls quiet; the other's heartbeats go
// on, the vehicle's own sender silent. Its last report, before the removal, is what it is
// weighed by until it reports again: one last beyond reach gets nothing meant for the
// vehicle, though it may stand in.
void AutopilotSendersTest::farSendersOutliveTheVehicle()
{
    QFETCH(int, reachBefore);
    QFETCH(bool, linkLeft);
    QFETCH(bool, nearSince);
    QFETCH(bool, destination);
    LinkParts parts(QStringLiteral("a"));
    KeepingLink* link = parts.link.get();
    QVector<AutopilotSenders::Identity> identities;
    QVector<quint64> far;
    {
        AutopilotSenders first;
        AutopilotSenders::Changes changes;
        QCOMPARE(first.heartbeat(link, 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
        first.message(link, 1, 1, 0, &changes);
        QCOMPARE(first.heartbeat(link, 2, kSilenceMsecs, 100), AutopilotSenders::Heartbeat::Other);
        QVERIFY(!first.report(link, 2, SameIdAircraft::Reach(reachBefore), 75000, 110, &changes));
        QVERIFY(changes.isEmpty());
        if (linkLeft) {
            first.remove(link);
        }
        identities = first.identities();
        far = first.farSenders();
    }

    AutopilotSenders again;
    again.setIdentities(identities);
    again.setFarSenders(far);
    AutopilotSenders::Changes changes;
    QCOMPARE(again.heartbeat(link, 3, kSilenceMsecs, 20000), AutopilotSenders::Heartbeat::FirstStandIn);
    QCOMPARE(again.heartbeat(link, 2, kSilenceMsecs, 21500), AutopilotSenders::Heartbeat::Other);
    if (nearSince) {
        QVERIFY(!again.report(link, 2, SameIdAircraft::Reach::Near, 200, 21510, &changes));
    }
    again.heartbeat(link, 2, kSilenceMsecs, 21700);
    QCOMPARE(again.heartbeat(link, 2, kSilenceMsecs, 21800), AutopilotSenders::Heartbeat::Pending);
    QVERIFY(changes.isEmpty());
    // The vehicle's own sender, known by its link's name; the stand-in that made it, beside.
    QCOMPARE(again.destinations(link),
             destination ? AutopilotSenders::Destinations({ 1, 3, 2 }) : AutopilotSenders::Destinations({ 1, 3 }));
}

void AutopilotSendersTest::identityOutlivesTheVehicle()
{
    LinkParts parts;
    LinkParts other(QStringLiteral("tcp"));
    KeepingLink* link = parts.link.get();
    QVector<AutopilotSenders::Identity> identities;
    {
        AutopilotSenders first;
        QCOMPARE(first.heartbeat(link, 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
        identities = first.identities();
    }
    QCOMPARE(identities, (QVector<AutopilotSenders::Identity>{ { QStringLiteral("udp"), 1 } }));

    // Made again from its own sender.
    {
        AutopilotSenders again;
        again.setIdentities(identities);
        QCOMPARE(again.heartbeat(link, 1, kSilenceMsecs, 20000), AutopilotSenders::Heartbeat::First);
        QCOMPARE(again.source(link), quint64(1));
    }
    // Made again from another sender: a stand-in until the vehicle's own speaks.
    {
        AutopilotSenders again;
        again.setIdentities(identities);
        AutopilotSenders::Changes changes;
        QCOMPARE(again.message(link, 2, 0, 20000, &changes), AutopilotSenders::Role::Own);   // nothing known yet
        QCOMPARE(again.heartbeat(link, 2, kSilenceMsecs, 20000), AutopilotSenders::Heartbeat::FirstStandIn);
        QCOMPARE(again.source(link), quint64(2));
        QCOMPARE(again.role(link, 2), AutopilotSenders::Role::StandIn);
        QCOMPARE(again.destinations(link), AutopilotSenders::Destinations({ 1, 2 }));
        QVERIFY(again.report(link, 2, SameIdAircraft::Reach::Unknown, 0, 20100, &changes));      // nothing to weigh it against
        QVERIFY(changes.isEmpty());
        QCOMPARE(again.message(link, 1, 9, 30000, &changes), AutopilotSenders::Role::Own);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::TakenBack));
        QCOMPARE(changes[0].other, quint64(2));
        QCOMPARE(again.source(link), quint64(1));
        QCOMPARE(again.role(link, 2), AutopilotSenders::Role::Other);
        QCOMPARE(again.destinations(link), AutopilotSenders::Destinations({ 1 }));
        // The first sender on another link is none of the vehicle's own: weighed as any other.
        QCOMPARE(again.heartbeat(other.link.get(), 2, kSilenceMsecs, 30000), AutopilotSenders::Heartbeat::Other);
        QCOMPARE(again.identities(), identities);
    }
    // Made again from its own sender's address on another link (its relay's output moved
    // there while it was gone), by that sender's heartbeat or by another frame of it: the
    // same sender, its own there too, not a stand-in.
    for (const bool byHeartbeat : { true, false }) {
        AutopilotSenders again;
        again.setIdentities(identities);
        if (byHeartbeat) {
            QCOMPARE(again.heartbeat(other.link.get(), 1, kSilenceMsecs, 20000), AutopilotSenders::Heartbeat::First);
        } else {
            QVERIFY(again.startWithOwn(other.link.get(), 1, 20000));
        }
        // One of its own there, as its first sender seen on another link while it is there.
        QCOMPARE(again.role(other.link.get(), 1), AutopilotSenders::Role::Path);
        QCOMPARE(again.source(other.link.get()), quint64(1));
        QVERIFY(again.isVehicle(other.link.get(), 1));
    }
    // Made again from another sender that then reports beyond reach.
    {
        AutopilotSenders again;
        again.setIdentities(identities);
        AutopilotSenders::Changes changes;
        again.heartbeat(link, 2, kSilenceMsecs, 20000);
        QVERIFY(!again.report(link, 2, SameIdAircraft::Reach::Far, 75000, 20100, &changes));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::Ended));
        QCOMPARE(again.source(link), quint64(1));
        QCOMPARE(link->kept, (QHash<quint64, int>{ { 1, 1 } }));
    }
    // Made again by another sender that reports from beyond reach before its first
    // heartbeat: not followed at that heartbeat (ended, as at a jump); one within reach again
    // by then is followed. The same where its network address sends on another of the
    // station's links a while (its heartbeats there do not start the vehicle) and reports
    // from beyond reach there: one sender, not followed at its first heartbeat on the link
    // that made the vehicle, nor given what is meant for the vehicle.
    for (const bool farElsewhere : { false, true }) {
        for (const bool nearAgain : { false, true }) {
            AutopilotSenders again;
            again.setIdentities(identities);
            again.setMaker(link, 2);
            AutopilotSenders::Changes changes;
            LinkInterface* farLink = link;
            double farMeters = 75000;
            if (farElsewhere) {
                QCOMPARE(again.heartbeat(other.link.get(), 2, kSilenceMsecs, 20050, &changes), AutopilotSenders::Heartbeat::Other);
                QVERIFY(again.awaitsMaker());
                farLink = other.link.get();
                farMeters = 4700;
            } else {
                QVERIFY(again.isMakerAwaited(link, 2));
                QVERIFY(!again.isMakerAwaited(link, 1));
            }
            QVERIFY(!again.report(farLink, 2, SameIdAircraft::Reach::Far, farMeters, 20100, &changes));
            if (nearAgain) {
                QVERIFY(!again.report(link, 2, SameIdAircraft::Reach::Near, 200, 20150, &changes));
            }
            QVERIFY(changes.isEmpty());
            QCOMPARE(again.heartbeat(link, 2, kSilenceMsecs, 20200, &changes), AutopilotSenders::Heartbeat::FirstStandIn);
            QVERIFY(!again.isMakerAwaited(link, 2));
            if (nearAgain) {
                QVERIFY(changes.isEmpty());
                QCOMPARE(again.role(link, 2), AutopilotSenders::Role::StandIn);
                QCOMPARE(again.destinations(link), AutopilotSenders::Destinations({ 1, 2 }));
                continue;
            }
            QCOMPARE(changes.count(), 1);
            QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::Ended));
            QCOMPARE(changes[0].source, quint64(2));
            QCOMPARE(changes[0].distanceMeters, farMeters);
            QCOMPARE(again.source(link), quint64(1));
            QCOMPARE(again.role(link, 2), AutopilotSenders::Role::Other);
            QCOMPARE(again.destinations(link), AutopilotSenders::Destinations({ 1 }));
        }
    }
    // Made again from another sender on another link, whose heartbeats come first on the
    // vehicle's own link (the vehicle joins that link on them; they do not start it): what
    // is meant for the vehicle there goes to its own sender alone, before that sender's
    // first heartbeat on the link that made it and after, never to every peer of the link.
    {
        AutopilotSenders again;
        again.setIdentities(identities);
        again.setMaker(other.link.get(), 2);
        QCOMPARE(again.heartbeat(link, 2, kSilenceMsecs, 20000), AutopilotSenders::Heartbeat::Other);
        QVERIFY(again.awaitsMaker());
        QVERIFY(again.takeDestinationsChanged(link));
        QCOMPARE(again.destinations(link), AutopilotSenders::Destinations({ 1 }));
        QCOMPARE(again.heartbeat(other.link.get(), 2, kSilenceMsecs, 20200), AutopilotSenders::Heartbeat::FirstStandIn);
        QCOMPARE(again.destinations(link), AutopilotSenders::Destinations({ 1 }));
        QCOMPARE(again.role(link, 2), AutopilotSenders::Role::Unknown);
    }
    QVERIFY(link->kept.isEmpty());
}

// A second sender that carries the vehicle's frames: copies of them, later or earlier
// than the vehicle's own, or its sequence carried on where the vehicle's own stopped (its
// clock going on with it). It is one of the vehicle's own senders: its frames are the
// vehicle's, what is addressed to the vehicle goes to it too, it is neither told as
// beside the vehicle nor followed for it; one beyond reach is none. A sender whose frames
// only now and then match the vehicle's, that takes up its sequence with another clock,
// or beside it, is none.
void AutopilotSendersTest::pathsOfTheVehicle_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("path");
    QTest::newRow("copies later than the vehicle's frames") << "copies after" << true;
    QTest::newRow("copies earlier than the vehicle's frames") << "copies before" << true;
    // Now and then two of its frames before the vehicle's copies of them (the vehicle's link
    // read late): one run of its frames on the vehicle's sequence, the same frames all the same.
    QTest::newRow("copies earlier, now and then two frames ahead") << "copies two ahead" << true;
    QTest::newRow("a few frames alike among its own") << "a few alike" << false;
    // Two aircraft that send alike frames (heartbeats of one state) share a number now and
    // then, far apart in the sequence: no copies on their way beside each other.
    QTest::newRow("frames alike, far apart in the sequence") << "alike far apart" << false;
    // The same autopilot's frames (its clock goes on) carrying on its sequence where the
    // other port stopped: one of its own at once, as a relay restarted on a new port is.
    QTest::newRow("one sequence over two ports in turn") << "in turn" << true;
    QTest::newRow("the sequence taken up once") << "taken up once" << true;
    // Another autopilot that happens to go on with the vehicle's sequence numbers.
    QTest::newRow("the sequence taken up once, another autopilot's clock") << "taken up once, other clock" << false;
    QTest::newRow("the sequence taken up beside the vehicle") << "taken up beside" << false;
    // Another sender (a forwarder on another link) gets each of the vehicle's frames in
    // first, not yet proven one of its own: the senders that carry the frames come second,
    // as copies of that one's, and are judged by them all the same.
    QTest::newRow("one sequence over two ports in turn, each frame got in first by another sender") << "in turn behind a first" << true;
    QTest::newRow("copies later than the vehicle's own, every other frame got in first by another sender")
        << "copies behind a first" << true;
    // Another sender gets each frame in first; B's copy of it comes before the vehicle's own
    // copy of it: B carries the vehicle's frames from its first copy on, not only from when
    // the first sender is proven a path.
    QTest::newRow("copies ahead of the vehicle's own copies of another sender's frames") << "copies ahead of the own" << true;
    // So does each of two such copiers, the one whose copy comes first as much as the other.
    QTest::newRow("copies ahead of the vehicle's own copies of another sender's frames, beside another copier's")
        << "copies ahead of the own, two copiers" << true;
    // A copier on another link gets each of the vehicle's frames in first, the vehicle's own
    // copy of it just after; each of B's copies comes only after the copier's next frame (a
    // copy on its way a frame behind): copies of the vehicle's frames from the first, in as
    // few frames as the copier is proven by.
    QTest::newRow("copies later than the vehicle's own, each after the next frame of a copier ahead on another link")
        << "copies a frame late behind an ahead" << true;
}

void AutopilotSendersTest::pathsOfTheVehicle()
{
    QFETCH(QString, how);
    QFETCH(bool, path);
    constexpr quint64 A = 1;    // the vehicle's own sender
    constexpr quint64 B = 2;
    constexpr quint64 F = 3;    // gets the vehicle's frames in first, where a row says so

    LinkParts parts;
    KeepingLink* link = parts.link.get();
    LinkParts aheadParts(QStringLiteral("ahead"));   // F's, where a row says so
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    int beside = 0;
    qint64 t = 0;
    QCOMPARE(senders.heartbeat(link, A, kSilenceMsecs, t), AutopilotSenders::Heartbeat::First);
    // A frame of the autopilot from a sender that the duplicate test took, every fifth a
    // heartbeat; the vehicle's frames are numbered in one sequence, B's own in another.
    int frames = 0;
    int vehicleSequence = 0;
    int ownSequence = 100;
    // Every third frame carries the autopilot's time since boot: the vehicle's, or, for a
    // sender with frames of its own, another autopilot's, booted ten minutes before it.
    const bool otherClock = how.endsWith(QLatin1String("other clock")) || how == QLatin1String("a few alike")
                            || how == QLatin1String("alike far apart") || how == QLatin1String("taken up beside");
    auto frame = [&](quint64 from, int sequence) {
        const qint64 boot = frames % 3 == 1 ? t + (from == B && otherClock ? 600000 : 0) : -1;
        senders.message(link, from, sequence % 256, boot, t, &changes);
        if (frames++ % 5 == 0) {
            const AutopilotSenders::Heartbeat heard = senders.heartbeat(link, from, kSilenceMsecs, t);
            beside += from != F && heard == AutopilotSenders::Heartbeat::Beside ? 1 : 0;
        }
    };
    const quint32 lag = how == QLatin1String("alike far apart") ? 90 : 2;
    if (how == QLatin1String("copies two ahead")) {
        // As the station takes them: B's frame first; the vehicle's copy of it after, handed
        // on as the vehicle's frame while B is none of its own senders.
        QVector<int> behind;
        for (int i = 0; i < 120; i++) {
            t += 20;
            behind.append(vehicleSequence);
            frame(B, vehicleSequence++);
            if (i % 8 == 3) {
                continue;
            }
            for (int j = 0; j < behind.count(); j++) {
                senders.copy(link, A, link, B, quint32(behind.count() - j), t, &changes);
                if (!senders.isVehicle(link, B)) {
                    frame(A, behind[j]);
                }
            }
            behind.clear();
            QVERIFY(!senders.vehicleSilent(kSilenceMsecs, t));
        }
    }
    if (how == QLatin1String("copies two ahead")) {
        // Above.
    } else if (how == QLatin1String("copies after") || how == QLatin1String("copies before") || how == QLatin1String("a few alike")
        || how == QLatin1String("alike far apart")) {
        for (int i = 0; i < 120; i++) {
            t += 20;
            if (how == QLatin1String("copies after") || how == QLatin1String("alike far apart")) {
                frame(A, vehicleSequence++);
                senders.copy(link, B, link, A, lag, t, &changes);
            } else if (how == QLatin1String("copies before")) {
                frame(B, vehicleSequence++);
                senders.copy(link, A, link, B, lag, t, &changes);
            } else {
                frame(A, vehicleSequence++);
                frame(B, ownSequence++);
                if (i % 10 == 0) {
                    senders.copy(link, B, link, A, lag, t, &changes);
                }
            }
            QVERIFY(!senders.vehicleSilent(kSilenceMsecs, t));
        }
    } else if (how.startsWith(QLatin1String("copies ahead of the own"))) {
        // F's frame, B's copy of it (and C's before it, where a row says so), then A's: F is
        // proven a path by A's copies, and B (and C) by its copies of the same frames, from
        // the first one on.
        constexpr quint64 C = 4;
        const bool twoCopiers = how.endsWith(QLatin1String("two copiers"));
        for (int i = 0; i < 30; i++) {
            t += 20;
            const int sequence = vehicleSequence++ % 256;
            const qint64 boot = frames % 3 == 1 ? t : -1;
            frame(F, sequence);
            if (twoCopiers) {
                senders.copy(link, C, link, F, 1, t, &changes, sequence, boot);
            }
            senders.copy(link, B, link, F, twoCopiers ? 2 : 1, t, &changes, sequence, boot);
            senders.copy(link, A, link, F, twoCopiers ? 3 : 2, t, &changes, sequence, boot);
        }
        QVERIFY(senders.isPath(link, F));
        for (const quint64 copier : twoCopiers ? QVector<quint64>{ B, C } : QVector<quint64>{ B }) {
            QVERIFY2(senders.isPath(link, copier), qPrintable(QString::number(copier)));
            QVERIFY(senders.destinations(link).contains(copier));
            QCOMPARE(senders.role(link, copier), AutopilotSenders::Role::Path);
        }
        return;
    } else if (how == QLatin1String("copies a frame late behind an ahead")) {
        // 36 frames: more than prove F by the vehicle's copies of its frames, fewer than
        // prove B by its copies after F alone.
        KeepingLink* ahead = aheadParts.link.get();
        int lateSequence = -1;
        qint64 lateBoot = -1;
        for (int i = 0; i < 36; i++) {
            t += 20;
            const int sequence = vehicleSequence++ % 256;
            const qint64 boot = frames % 3 == 1 ? t : -1;
            senders.message(ahead, F, sequence, boot, t, &changes);
            if (frames++ % 5 == 0) {
                senders.heartbeat(ahead, F, kSilenceMsecs, t);
            }
            if (lateSequence >= 0) {
                senders.copy(link, B, ahead, F, 2, t, &changes, lateSequence, lateBoot);
            }
            senders.copy(link, A, ahead, F, 1, t, &changes, sequence, boot);
            lateSequence = sequence;
            lateBoot = boot;
            QVERIFY(!senders.vehicleSilent(kSilenceMsecs, t));
        }
        QVERIFY(senders.isPath(ahead, F));
    } else if (how.endsWith(QLatin1String("behind a first"))) {
        // In turn: A's run of ten frames, then B's, each a copy of F's. Copies: A's frame
        // and B's copy of it, every other frame got in first by F (the vehicle's own copy
        // of it coming before B's). F is heard too few frames to be proven one of its own.
        const bool inTurn = how.startsWith(QLatin1String("in turn"));
        for (int i = 0; i < (inTurn ? 20 : 30); i++) {
            t += 20;
            const int sequence = vehicleSequence++ % 256;
            const qint64 boot = frames % 3 == 1 ? t : -1;
            const bool fFirst = inTurn || i % 2 == 0;
            if (fFirst) {
                frame(F, sequence);
            } else {
                frame(A, sequence);
            }
            if (fFirst && (!inTurn || i < 10)) {
                senders.copy(link, A, link, F, 1, t, &changes, sequence, boot);
            }
            if (!inTurn || i >= 10) {
                senders.copy(link, B, link, fFirst ? F : A, fFirst ? 2 : 1, t, &changes, sequence, boot);
            }
        }
        QVERIFY(!senders.isPath(link, F));
    } else {
        // Runs of 500 ms, each sender in turn on the vehicle's one sequence; or B with a
        // sequence of its own beside the vehicle, now and then one number on from the vehicle's.
        const int runs = how.startsWith(QLatin1String("taken up once")) ? 2 : 6;
        for (int run = 0; run < runs; run++) {
            const quint64 sender = run % 2 ? B : A;
            for (int j = 0; j < 25; j++) {
                t += 20;
                if (how == QLatin1String("taken up beside")) {
                    frame(A, vehicleSequence++);
                    frame(B, j % 8 == 0 ? vehicleSequence : ownSequence++);
                    continue;
                }
                frame(sender, vehicleSequence++);
            }
        }
    }
    QCOMPARE(senders.isPath(link, B), path);
    QCOMPARE(senders.destinations(link).contains(B), path);
    // Copies name the vehicle's own sender; a sequence carried on, the one heard last.
    const bool copies = how.startsWith(QLatin1String("copies"));
    if (copies || !path) {
        QCOMPARE(senders.source(link), A);
    } else {
        QVERIFY(senders.isOwn(link, senders.source(link)));
    }
    int joined = 0;
    for (const AutopilotSenders::Change& change : qAsConst(changes)) {
        const AutopilotSenders::Change::Kind kind = copies ? AutopilotSenders::Change::PathJoined : AutopilotSenders::Change::Resumed;
        joined += change.kind == kind && change.link == link ? 1 : 0;
        QVERIFY(change.kind == kind);
    }
    QCOMPARE(joined, path ? 1 : 0);
    if (!path) {
        return;
    }
    QCOMPARE(beside, 0);
    QCOMPARE(link->kept, (QHash<quint64, int>{ { A, 1 }, { B, 1 } }));
    QCOMPARE(senders.role(link, B), AutopilotSenders::Role::Path);
    // A path beyond reach is none.
    changes.clear();
    QVERIFY(!senders.report(link, B, SameIdAircraft::Reach::Far, 75000, t, &changes));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(int(changes[0].kind), int(AutopilotSenders::Change::PathLeft));
    QVERIFY(!senders.isPath(link, B));
    QCOMPARE(link->kept, (QHash<quint64, int>{ { A, 1 } }));
}

void AutopilotSendersTest::copiesOverALinkLeftAndJoinedAgain_data()
{
    QTest::addColumn<bool>("linkStays");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("path");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("ahead");    // after a silence, the radio gets each frame in first, a heartbeat its first
    QTest::newRow("the link stays (refused for another aircraft meanwhile)") << true << false << true << false << false;
    QTest::newRow("the link was deleted and made anew") << false << false << false << false << false;
    QTest::newRow("the vehicle removed and made again from its own sender meanwhile") << true << true << true << false << false;
    // The radio's address sends to another of the station's links after: the same sender.
    QTest::newRow("the vehicle removed and made again, the radio now on another link") << true << true << true << true << false;
    QTest::newRow("the link stays, the radio now on another link, its heartbeat there first after a silence")
        << true << false << true << true << true;
}

// A second radio's copies of the vehicle's frames on link b; the vehicle leaves b (refused
// there for another aircraft heard there), or is removed and made again, before they prove
// it, and joins it again: the copies before count with those after, and the radio is one
// of the vehicle's own, kept for the vehicle made again after a removal; so too when the
// radio's address sends to another of the station's links after, and when the vehicle speaks
// again after a silence through the radio first, its heartbeat the first frame there. A link
// made anew under the same name starts afresh.
void AutopilotSendersTest::copiesOverALinkLeftAndJoinedAgain()
{
    QFETCH(bool, linkStays);
    QFETCH(bool, removed);
    QFETCH(bool, path);
    QFETCH(bool, moved);
    QFETCH(bool, ahead);
    constexpr quint64 A = 1;    // the vehicle's own sender, on a
    constexpr quint64 B = 2;    // the second radio, on b (on c after, where a row says so)
    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    LinkParts c(QStringLiteral("c"));
    LinkInterface* radioLink = b.link.get();
    auto senders = std::make_unique<AutopilotSenders>();
    AutopilotSenders::Changes changes;
    qint64 t = 0;
    int sequence = 0;
    QCOMPARE(senders->heartbeat(a.link.get(), A, kSilenceMsecs, t), AutopilotSenders::Heartbeat::First);
    auto copied = [&](int frames) {
        for (int i = 0; i < frames; i++) {
            t += 50;
            senders->message(a.link.get(), A, sequence++ % 256, t, &changes);
            senders->copy(radioLink, B, a.link.get(), A, 1, t, &changes);
        }
    };
    const int before = AutopilotSenders::kCopyMinFrames - 4;
    copied(before);
    QVERIFY(!senders->isPath(b.link.get(), B));
    if (removed) {
        // What the vehicle removed knew of its senders goes to the one made again.
        auto again = std::make_unique<AutopilotSenders>();
        again->setIdentities(senders->identities());
        again->setCopyTallies(senders->copyTallies());
        senders = std::move(again);
        t += 20000;
        QCOMPARE(senders->heartbeat(a.link.get(), A, kSilenceMsecs, t), AutopilotSenders::Heartbeat::First);
    } else {
        senders->remove(b.link.get(), linkStays);
    }
    // Away from b for a while; the vehicle speaks on a meanwhile.
    for (int i = 0; i < 40; i++) {
        t += 50;
        senders->message(a.link.get(), A, sequence++ % 256, t, &changes);
    }
    QVERIFY(!has(changes, AutopilotSenders::Change::PathJoined));
    if (moved) {
        radioLink = c.link.get();
    }
    if (ahead) {
        // Silent for longer than a sender could carry its sequence on; then each of its
        // frames through the radio first, the vehicle's own copy of it after.
        t += 2 * kSilenceMsecs;
        const int s = sequence++ % 256;
        QCOMPARE(senders->message(radioLink, B, s, t, &changes), AutopilotSenders::Role::Unknown);
        senders->heartbeat(radioLink, B, kSilenceMsecs, t, &changes);
        senders->copy(a.link.get(), A, radioLink, B, 1, t, &changes, s);
        for (int i = 1; i < AutopilotSenders::kCopyMinFrames - before + 10; i++) {
            t += 50;
            const int next = sequence++ % 256;
            senders->message(radioLink, B, next, t, &changes);
            senders->copy(a.link.get(), A, radioLink, B, 1, t, &changes, next);
        }
    } else {
        copied(AutopilotSenders::kCopyMinFrames - before + 10);
    }
    QCOMPARE(senders->isPath(radioLink, B), path);
    QCOMPARE(has(changes, AutopilotSenders::Change::PathJoined), path);
    QCOMPARE(senders->identities().contains(AutopilotSenders::Identity{ radioLink->getName(), B }), path);
}

void AutopilotSendersTest::copiesBeforeTheFirstHeartbeat_data()
{
    QTest::addColumn<bool>("madeAgain");        // from another sender; its own sender 1 known by link b's name
    QTest::addColumn<quint64>("destination");   // where what is meant for the vehicle goes on b
    QTest::newRow("made from its frames, a path's copy on another link") << false << AutopilotSenders::kNobody;
    QTest::newRow("made again, its own sender's copy on the link of its name") << true << quint64(1);
}

// The vehicle made from a frame of its sender on link a (a link of many systems, or made
// again from another sender), before that sender's heartbeat. Copies of its frames come on
// link b first: the vehicle joins b on them, and what is meant for it goes out there to
// its own senders alone, before its run begins and after, never to every peer of b.
void AutopilotSendersTest::copiesBeforeTheFirstHeartbeat()
{
    QFETCH(bool, madeAgain);
    QFETCH(quint64, destination);
    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    if (madeAgain) {
        senders.setIdentities({ AutopilotSenders::Identity{ QStringLiteral("b"), 1 } });
    }
    const quint64 maker = madeAgain ? 2 : 1;
    const quint64 copier = madeAgain ? 1 : 3;
    senders.setMaker(a.link.get(), maker);
    senders.message(a.link.get(), maker, 10, 0, &changes);
    senders.copy(b.link.get(), copier, a.link.get(), maker, 0, 5, &changes, 10);
    QVERIFY(senders.knows(b.link.get()));
    QVERIFY(senders.takeDestinationsChanged(b.link.get()));
    QCOMPARE(senders.destinations(b.link.get()), AutopilotSenders::Destinations({ destination }));

    senders.heartbeat(a.link.get(), maker, kSilenceMsecs, 200, &changes);
    QCOMPARE(senders.destinations(b.link.get()), AutopilotSenders::Destinations({ destination }));
}

void AutopilotSendersTest::framesAlikeCopiedByEveryPath_data()
{
    QTest::addColumn<int>("paths");
    QTest::newRow("the vehicle's first sender alone") << 0;
    QTest::newRow("the first sender and three paths") << 3;
}

// Another aircraft with the vehicle's id and its state sends, every third frame, one alike to
// the vehicle's next (the same bytes and number: their sequences run at nearly one pace), just
// before the vehicle's own frame comes. Every one of the vehicle's own senders brings that
// frame, the first and each path: one frame of the other aircraft copied each time, a third
// of its frames, however many of them bring it. It is no path of the vehicle's.
void AutopilotSendersTest::framesAlikeCopiedByEveryPath()
{
    QFETCH(int, paths);
    constexpr quint64 A = 1;    // the vehicle's first sender
    constexpr quint64 B = 2;    // the other aircraft
    const QVector<quint64> pathSenders = QVector<quint64>{ 11, 12, 13 }.mid(0, paths);

    LinkParts parts;
    KeepingLink* link = parts.link.get();
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    qint64 t = 0;
    int vehicleSequence = 0;
    QCOMPARE(senders.heartbeat(link, A, kSilenceMsecs, t), AutopilotSenders::Heartbeat::First);
    // The vehicle's frames, each copied by every path after it (one of them proven by them).
    auto vehicleFrame = [&]() {
        const int sequence = vehicleSequence++ % 256;
        senders.message(link, A, sequence, t, &changes);
        for (int i = 0; i < pathSenders.count(); i++) {
            senders.copy(link, pathSenders[i], link, A, quint32(i + 1), t, &changes, sequence);
        }
    };
    for (int i = 0; i < 40; i++) {
        t += 20;
        vehicleFrame();
    }
    for (quint64 path : pathSenders) {
        QVERIFY(senders.isPath(link, path));
    }
    changes.clear();

    int ownSequence = 100;
    for (int i = 0; i < 90; i++) {
        t += 20;
        if (i % 5 == 0) {
            senders.heartbeat(link, B, kSilenceMsecs, t);
        }
        if (i % 3 == 0) {
            // B's frame alike the vehicle's next, got in first; each own sender's copy of it after.
            const int sequence = vehicleSequence++ % 256;
            senders.message(link, B, sequence, t, &changes);
            senders.copy(link, A, link, B, 1, t, &changes, sequence);
            for (int j = 0; j < pathSenders.count(); j++) {
                senders.copy(link, pathSenders[j], link, B, quint32(j + 2), t, &changes, sequence);
            }
        } else {
            senders.message(link, B, ownSequence++ % 256, t, &changes);
            vehicleFrame();
        }
        QVERIFY(!senders.vehicleSilent(kSilenceMsecs, t));
    }
    QVERIFY(!senders.isPath(link, B));
    QVERIFY(!senders.isOwn(link, B));
    QVERIFY(!senders.destinations(link).contains(B));
    QCOMPARE(senders.source(link), A);
    for (const AutopilotSenders::Change& change : qAsConst(changes)) {
        QVERIFY2(change.source != B, qPrintable(QStringLiteral("a change of kind %1 about the other aircraft").arg(int(change.kind))));
    }
}

// A sender with the vehicle's id that sends no heartbeat of the autopilot (a relay of
// traffic reports, another component on a port of its own), whose frames happen to take
// up the vehicle's sequence numbers now and then: nothing it sends is judged as an
// autopilot's, it is neither another sender nor pending, and nothing goes to it.
void AutopilotSendersTest::senderWithoutHeartbeatsStaysUnknown()
{
    LinkParts parts;
    KeepingLink* link = parts.link.get();
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    QCOMPARE(senders.heartbeat(link, 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
    int sequence = 10;
    for (int i = 0; i < 200; i++) {
        senders.message(link, 1, sequence++, 10 + i * 20, &changes);
        // Every tenth of its frames one number on from the vehicle's.
        const int its = i % 10 == 0 ? sequence : 200 + i % 50;
        QCOMPARE(senders.message(link, 2, its % 256, 15 + i * 20, &changes), AutopilotSenders::Role::Unknown);
    }
    QCOMPARE(senders.role(link, 2), AutopilotSenders::Role::Unknown);
    QVERIFY(!senders.isOtherSender(link, 2));
    QVERIFY(!senders.isVehicle(link, 2));
    QCOMPARE(senders.destinations(link), AutopilotSenders::Destinations({ 1 }));
    QVERIFY(changes.isEmpty());
    // Its first heartbeat makes it another sender.
    QCOMPARE(senders.heartbeat(link, 2, kSilenceMsecs, 4100), AutopilotSenders::Heartbeat::Other);
    QCOMPARE(senders.role(link, 2), AutopilotSenders::Role::Other);
}

// The vehicle's own port stops; its frames go on from two other ports at once, one
// sequence, one clock, where it stopped: one gets each frame in first, and each frame of the
// other comes second, as a copy of that one's (handed on by the duplicate test alone). Both
// carry the vehicle on: both are its own, and what is meant for it goes to both.
void AutopilotSendersTest::sequenceTakenUpBySenderLastBeyondReach_data()
{
    QTest::addColumn<int>("reach");         // its report while the vehicle spoke: Reach, -1: none
    QTest::addColumn<bool>("carriesOn");
    QTest::newRow("no report of its own") << -1 << true;
    QTest::newRow("last reported within reach") << int(SameIdAircraft::Reach::Near) << true;
    QTest::newRow("last reported beyond reach") << int(SameIdAircraft::Reach::Far) << false;
}

// Another sender heard beside the vehicle, the vehicle falls silent, and that sender's
// frames go on with the vehicle's sequence and clock (a restarted bridge, or another
// autopilot's numbers falling in by chance). One whose last report put it beyond reach is
// another aircraft whatever its numbers: it carries nothing on, and nothing meant for the
// vehicle goes to it.
void AutopilotSendersTest::sequenceTakenUpBySenderLastBeyondReach()
{
    QFETCH(int, reach);
    QFETCH(bool, carriesOn);
    LinkParts parts;
    KeepingLink* link = parts.link.get();
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    QCOMPARE(senders.heartbeat(link, 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
    for (int i = 0; i < 20; i++) {
        senders.message(link, 1, i, i * 50, i * 50, &changes);
    }
    QCOMPARE(senders.heartbeat(link, 2, kSilenceMsecs, 500), AutopilotSenders::Heartbeat::Other);
    if (reach >= 0) {
        QVERIFY(!senders.report(link, 2, SameIdAircraft::Reach(reach), reach == int(SameIdAircraft::Reach::Far) ? 71700 : 200, 510, &changes));
    }
    AutopilotSenders::Role role = AutopilotSenders::Role::Unknown;
    for (int i = 0; i < 4; i++) {
        const qint64 t = 1000 + i * 50;
        role = senders.message(link, 2, 20 + i, t, t, &changes);
    }
    QCOMPARE(role == AutopilotSenders::Role::Path, carriesOn);
    QCOMPARE(senders.isVehicle(link, 2), carriesOn);
    QCOMPARE(senders.destinations(link).contains(2), carriesOn);
}

namespace {

// The vehicle's own sender 1 speaks, then sender 2 is heard between its frames with a clock
// that goes on from the vehicle's: numbering on the vehicle's one sequence, or (ownNumbers)
// a few ahead of it, numbers the vehicle's own frames then take again. other: the number
// sender 2 goes on with when it numbers its own.
struct HeardBetweenTheVehiclesFrames {
    LinkParts                 parts;
    KeepingLink*              link = parts.link.get();
    AutopilotSenders          senders;
    AutopilotSenders::Changes changes;
    qint64                    t = 0;
    int                       sequence = 0;
    int                       other = 3;

    // False when a heartbeat was not heard as the vehicle's first and another's.
    bool run(bool ownNumbers)
    {
        if (senders.heartbeat(link, 1, kSilenceMsecs, t) != AutopilotSenders::Heartbeat::First) {
            return false;
        }
        for (int i = 0; i < 10; i++) {
            t += 50;
            senders.message(link, 1, sequence++, t, t, &changes);
        }
        if (senders.heartbeat(link, 2, kSilenceMsecs, t) != AutopilotSenders::Heartbeat::Other) {
            return false;
        }
        for (int i = 0; i < 12; i++) {
            t += 25;
            senders.message(link, 2, ownNumbers ? sequence + 3 : sequence++, t + 300, t, &changes);
            t += 25;
            senders.message(link, 1, sequence++, t, t, &changes);
            other = sequence + 3;
        }
        return true;
    }
};

} // namespace

void AutopilotSendersTest::sequenceNumberedBesideTheVehicle_data()
{
    QTest::addColumn<bool>("ownNumbers");   // its frames number a sequence of their own
    QTest::addColumn<bool>("movesLink");    // it goes on from its address on another link
    QTest::addColumn<bool>("carriesOn");
    QTest::newRow("the vehicle's port in turn, one sequence") << false << false << true;
    QTest::newRow("another autopilot numbering alongside") << true << false << false;
    QTest::newRow("the vehicle's port in turn, then on another link") << false << true << true;
    QTest::newRow("another autopilot numbering alongside, then on another link") << true << true << false;
}

// Another sender heard between the vehicle's frames, with a clock that goes on from the
// vehicle's, then the vehicle falls silent and that sender goes on, on the same link or from
// the same address on another. The vehicle's port in turn numbers its frames on the
// vehicle's one sequence and carries it on. Another autopilot whose numbers run a few ahead
// of the vehicle's (numbers the vehicle's own frames then take again) carries nothing on,
// wherever it is heard next, and nothing meant for the vehicle goes to it.
void AutopilotSendersTest::sequenceNumberedBesideTheVehicle()
{
    QFETCH(bool, ownNumbers);
    QFETCH(bool, movesLink);
    QFETCH(bool, carriesOn);
    HeardBetweenTheVehiclesFrames heard;
    QVERIFY(heard.run(ownNumbers));
    LinkParts second(QStringLiteral("second"));
    KeepingLink* link = movesLink ? second.link.get() : heard.link;
    AutopilotSenders& senders = heard.senders;
    qint64& t = heard.t;
    int& sequence = heard.sequence;
    int& other = heard.other;
    AutopilotSenders::Changes& changes = heard.changes;
    AutopilotSenders::Role role = AutopilotSenders::Role::Unknown;
    for (int i = 0; i < 4; i++) {
        t += 50;
        role = senders.message(link, 2, ownNumbers ? other++ : sequence++, t + 300, t, &changes);
    }
    QCOMPARE(role == AutopilotSenders::Role::Path, carriesOn);
    QCOMPARE(senders.isVehicle(link, 2), carriesOn);
    QCOMPARE(senders.destinations(link).contains(2), carriesOn);
}

// Another autopilot whose numbers ran beside the vehicle's, near where the vehicle was, is
// followed once the vehicle is silent. Its numbers and clock go on as before: it stays the
// one stand-in, followed once, not taken as carrying the vehicle's sequence on, nor let go
// and followed again at its next report.
void AutopilotSendersTest::standInNumberedBesideTheVehicle()
{
    HeardBetweenTheVehiclesFrames beside;
    QVERIFY(beside.run(true));
    KeepingLink* link = beside.link;
    AutopilotSenders& senders = beside.senders;
    qint64& t = beside.t;
    int& other = beside.other;
    AutopilotSenders::Changes& changes = beside.changes;
    // The vehicle falls silent; the other goes on, its heartbeats too.
    const qint64 silentFrom = t;
    AutopilotSenders::Heartbeat heard = AutopilotSenders::Heartbeat::Other;
    while (heard != AutopilotSenders::Heartbeat::Pending && t < silentFrom + 3 * kSilenceMsecs) {
        t += 50;
        QVERIFY(senders.message(link, 2, other++ % 256, t + 300, t, &changes) != AutopilotSenders::Role::Path);
        if (t % 250 == 0) {
            heard = senders.heartbeat(link, 2, kSilenceMsecs, t);
        }
    }
    QCOMPARE(heard, AutopilotSenders::Heartbeat::Pending);
    changes.clear();
    QVERIFY(senders.report(link, 2, SameIdAircraft::Reach::Near, 0, t, &changes));
    for (int i = 0; i < 20; i++) {
        t += 50;
        QCOMPARE(int(senders.message(link, 2, other++ % 256, t + 300, t, &changes)), int(AutopilotSenders::Role::StandIn));
        if (t % 250 == 0) {
            QCOMPARE(senders.heartbeat(link, 2, kSilenceMsecs, t), AutopilotSenders::Heartbeat::StandIn);
            QVERIFY(senders.report(link, 2, SameIdAircraft::Reach::Near, 0, t, &changes));
        }
    }
    QCOMPARE(senderChanges(changes), 1);
    QCOMPARE(senders.source(link), quint64(2));
    QCOMPARE(senders.ownSource(link), quint64(1));
    QVERIFY(!senders.isOwn(link, 2));
}

void AutopilotSendersTest::sequenceTakenUpAfterAnotherComponent_data()
{
    QTest::addColumn<int>("componentFrames");   // frames of another component before its first of the sequence
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

// A port heard before with frames of its own (the vehicle's port in turn while its own were
// silent), and the vehicle's own speaks, then stops, and that port goes on with the
// autopilot's sequence and clock: it carries the sequence on, whether or not a frame of
// another of the vehicle's components (no sequence of the autopilot's) came from it first.
void AutopilotSendersTest::sequenceTakenUpAfterAnotherComponent()
{
    QFETCH(int, componentFrames);
    LinkParts parts;
    KeepingLink* link = parts.link.get();
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    QCOMPARE(senders.heartbeat(link, 1, kSilenceMsecs, 0), AutopilotSenders::Heartbeat::First);
    QCOMPARE(senders.heartbeat(link, 2, kSilenceMsecs, 10), AutopilotSenders::Heartbeat::Other);
    senders.message(link, 2, 200, -1, 20, &changes);
    for (int i = 0; i < 20; i++) {
        senders.message(link, 1, i, i * 50, i * 50, &changes);
    }
    for (int i = 0; i < componentFrames; i++) {
        senders.message(link, 2, -1, -1, 1000, &changes);
    }
    AutopilotSenders::Role role = AutopilotSenders::Role::Unknown;
    for (int i = 0; i < 4; i++) {
        const qint64 t = 1000 + i * 50;
        role = senders.message(link, 2, 20 + i, t, t, &changes);
    }
    QCOMPARE(role, AutopilotSenders::Role::Path);
    QVERIFY(senders.isVehicle(link, 2));
    QVERIFY(senders.destinations(link).contains(2));
}

void AutopilotSendersTest::sequenceTakenUpByTwoPortsAtOnce()
{
    constexpr quint64 A = 1;    // the vehicle's own sender
    constexpr quint64 F = 2;    // gets each frame in first
    constexpr quint64 B = 3;    // each frame a copy of F's

    LinkParts parts;
    KeepingLink* link = parts.link.get();
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    qint64 t = 0;
    int sequence = 0;
    QCOMPARE(senders.heartbeat(link, A, kSilenceMsecs, t), AutopilotSenders::Heartbeat::First);
    // Every third frame carries the autopilot's time since boot; every fifth is a heartbeat.
    for (int i = 0; i < 25; i++) {
        t += 20;
        senders.message(link, A, sequence++ % 256, i % 3 == 1 ? t : -1, t, &changes);
        if (i % 5 == 0) {
            senders.heartbeat(link, A, kSilenceMsecs, t);
        }
    }
    for (int i = 0; i < 12; i++) {
        t += 20;
        const qint64 boot = i % 3 == 1 ? t : -1;
        senders.message(link, F, sequence % 256, boot, t, &changes);
        if (i % 5 == 0) {
            senders.heartbeat(link, F, kSilenceMsecs, t);
        }
        senders.copy(link, B, link, F, 1, t, &changes, sequence % 256, boot);
        sequence++;
    }
    QVERIFY(senders.isOwn(link, F));
    QVERIFY(senders.isOwn(link, B));
    QVERIFY(senders.isVehicle(link, B));
    QVERIFY(senders.destinations(link).contains(F));
    QVERIFY(senders.destinations(link).contains(B));
    QCOMPARE(senders.role(link, B), senders.role(link, F));
}

// Two ports that copied the vehicle's frames, one on another link, and the vehicle's port
// changes: the copier on its link gets the new port's first frame in ahead of it, and is
// taken for carrying the sequence on, then for a path once the other copier's copies of its
// frames show both carry the same frames. The new port, each of whose frames from its first
// one comes behind that copier's, carries the sequence on as much: it is the vehicle's too.
void AutopilotSendersTest::sequenceTakenUpBehindACopier()
{
    constexpr quint64 A = 1;    // the vehicle's own sender, until its port changes
    constexpr quint64 F = 2;    // copies A's frames, then gets each of the new port's in first
    constexpr quint64 G = 3;    // on the other link: copies A's frames, then F's
    constexpr quint64 B = 4;    // the vehicle's new port, on A's link

    LinkParts a(QStringLiteral("a"));
    LinkParts b(QStringLiteral("b"));
    KeepingLink* link = a.link.get();
    KeepingLink* other = b.link.get();
    AutopilotSenders senders;
    AutopilotSenders::Changes changes;
    qint64 t = 0;
    int sequence = 0;
    QCOMPARE(senders.heartbeat(link, A, kSilenceMsecs, t), AutopilotSenders::Heartbeat::First);
    // Every third frame carries the autopilot's time since boot; every fifth is a heartbeat.
    for (int i = 0; i < 40; i++) {
        t += 20;
        const qint64 boot = i % 3 == 1 ? t : -1;
        senders.message(link, A, sequence % 256, boot, t, &changes);
        if (i % 5 == 0) {
            senders.heartbeat(link, A, kSilenceMsecs, t);
        }
        // Fewer copies than prove either a path of A's before A stops.
        if (i >= 20) {
            senders.copy(link, F, link, A, 1, t, &changes, sequence % 256, boot);
            senders.copy(other, G, link, A, 1, t, &changes, sequence % 256, boot);
        }
        sequence++;
    }
    QVERIFY(!senders.isOwn(link, F));
    QVERIFY(!senders.isOwn(other, G));
    // The new port starts with a frame lost on the way; its first frame carries the time.
    sequence++;
    for (int i = 1; i < 13; i++) {
        t += 20;
        const qint64 boot = i % 3 == 1 ? t : -1;
        senders.message(link, F, sequence % 256, boot, t, &changes);
        senders.copy(other, G, link, F, 1, t, &changes, sequence % 256, boot);
        senders.copy(link, B, link, F, 1, t, &changes, sequence % 256, boot);
        sequence++;
    }
    QVERIFY(senders.isOwn(link, F));
    QVERIFY(senders.isOwn(other, G));
    QVERIFY(senders.isOwn(link, B));
    QVERIFY(senders.isVehicle(link, B));
    QVERIFY(senders.destinations(link).contains(B));
}

// ---- the scenario generator ----

namespace {

// One scenario: a vehicle that moves about, whose radio comes and goes, armed or not,
// with senders beside it on the station's UDP port: strangers with its id near and far
// (and one of another vehicle type) that appear, move, jump and stop, a port that copies
// the vehicle's frames (before or after its own), a pair of ports that carry its
// sequence in turn, its port changed for good, and its removal for silence and creation
// again. Frames go through a model of the duplicate test (copies by their sequence number
// and bytes: heartbeats of aircraft of one kind in one state are alike) into
// AutopilotSenders, handed on as the vehicle does.
// At every step the invariants are checked against the world's own record.
class Scenario
{
public:
    explicit Scenario(quint32 seed)
        : _random(seed)
        , _parts(std::make_unique<LinkParts>())
    {
    }

    // Runs steps events; empty when every invariant held, else what failed.
    QString run(int steps)
    {
        _vehicle = QGeoCoordinate(47.3977, 8.5456);
        _armed = _random.bounded(2) == 1;
        for (int i = 0; i < kStrangers; i++) {
            _strangers[i].key = quint64(30 + i);
            _strangers[i].stream = 1 + i;
            _strangers[i].otherKind = i == kStrangers - 1;
            _strangers[i].seq = static_cast<quint8>(_random.bounded(256));
            // Booted a minute to an hour apart from the vehicle.
            _strangers[i].bootOffset = (60000 + qint64(_random.bounded(3540000))) * (_random.bounded(2) ? 1 : -1);
        }
        // The vehicle alone first: its own sender is the first heard.
        _ticks(600);
        for (int step = 0; step < steps && _failure.isEmpty(); step++) {
            _event();
            _ticks(200 + static_cast<int>(_random.bounded(2300)));
        }
        return _failure.isEmpty() ? QString() : QStringLiteral("%1 (at %2 ms; %3)").arg(_failure).arg(_now).arg(_log.join(QStringLiteral(", ")));
    }

private:
    static constexpr int kStrangers = 3;
    static constexpr qint64 kTickMsecs = 40;
    static constexpr qint64 kRemovalMsecs = kSilenceMsecs + 5000;   // communication lost, then the disconnect
    // The reach of the vehicle's last believed position, as the station allows for it.
    static constexpr double kReachBaseMeters = 1000.0;
    static constexpr double kReachMetersPerSec = 150.0;
    static constexpr quint64 kOwnKey = 1;
    static constexpr quint64 kNewPortKey = 2;
    static constexpr quint64 kCopierKey = 20;
    static constexpr quint64 kSplitterKey = 21;

    struct Stranger {
        quint64         key = 0;
        int             stream = 0;
        bool            speaking = false;
        bool            otherKind = false;
        bool            armed = false;
        QGeoCoordinate  position;
        QGeoCoordinate  reported;   // in its last frame with a position
        quint8          seq = 0;
        int             frames = 0;
        qint64          bootOffset = 0; // its time since boot, less the vehicle's
    };
    struct Frame {
        int             stream;     // 0: the vehicle's
        quint8          seq;
        quint64         key;        // who sends it
        bool            heartbeat;
        bool            otherKind;
        QGeoCoordinate  position;   // invalid: none
        bool            armed = false;
        qint64          boot = -1;  // the autopilot's time since boot it carries (its positions do)
        // What the frame's bytes are, besides its sequence number: a heartbeat of one kind
        // of aircraft in one state is alike, whoever sends it; anything else is its sender's.
        int content() const { return heartbeat ? (otherKind ? 200 : 100) + (armed ? 1 : 0) : stream; }
    };
    struct Kept {
        quint64 from;
        quint32 order;
    };
    struct Checkpoint {
        bool            valid = false;
        QGeoCoordinate  believed;
        qint64          believedAt = 0;
        QGeoCoordinate  shown;
        int             shownStream = -1;
        int             stateStream = -1;
    };

public:
    // What the scenario came to, counted: to see that the roads are drawn.
    QHash<QString, int> seen;

private:
    void _logEvent(const QString& event)
    {
        seen[event.section(QLatin1Char(' '), 0, 0)]++;
        _log << QStringLiteral("%1:%2").arg(_now).arg(event);
        if (_log.count() > 12 && !qEnvironmentVariableIsSet("SENDER_SCENARIO_LOG")) {
            _log.removeFirst();
        }
    }

    void _event()
    {
        const int pick = static_cast<int>(_random.bounded(100));
        if (pick < 22) {
            _vehicleSpeaks = !_vehicleSpeaks;
            _logEvent(_vehicleSpeaks ? QStringLiteral("vehicle speaks") : QStringLiteral("vehicle silent"));
        } else if (pick < 30) {
            _armed = !_armed;
            _logEvent(_armed ? QStringLiteral("armed") : QStringLiteral("disarmed"));
        } else if (pick < 58) {
            Stranger& stranger = _strangers[_random.bounded(kStrangers)];
            const bool far = _random.bounded(3) == 0;
            stranger.position = _vehicle.atDistanceAndAzimuth(far ? 60000 + _random.bounded(30000) : 100 + _random.bounded(600),
                                                              _random.bounded(360));
            stranger.speaking = true;
            stranger.armed = _random.bounded(2) == 1;
            _logEvent(QStringLiteral("stranger %1 %2").arg(stranger.key).arg(far ? QStringLiteral("far") : QStringLiteral("near")));
        } else if (pick < 72) {
            Stranger& stranger = _strangers[_random.bounded(kStrangers)];
            stranger.speaking = false;
            _logEvent(QStringLiteral("stranger %1 stops").arg(stranger.key));
        } else if (pick < 80) {
            Stranger& stranger = _strangers[_random.bounded(kStrangers)];
            stranger.position = stranger.position.isValid() ? stranger.position.atDistanceAndAzimuth(75000, _random.bounded(360))
                                                            : _vehicle;
            _logEvent(QStringLiteral("stranger %1 jumps").arg(stranger.key));
        } else if (pick < 87) {
            _copier = !_copier;
            _copierLeads = _random.bounded(2) == 1;
            _logEvent(_copier ? QStringLiteral("copier %1").arg(_copierLeads ? QStringLiteral("ahead") : QStringLiteral("behind"))
                              : QStringLiteral("copier off"));
        } else if (pick < 94) {
            _splitter = !_splitter;
            _splitPeriod = 300 + _random.bounded(500);
            _logEvent(_splitter ? QStringLiteral("ports in turn") : QStringLiteral("one port"));
        } else if (pick < 96 && !_portChanged) {
            _portChanged = true;
            _logEvent(QStringLiteral("port changed for good"));
        } else {
            _vehicle = _vehicle.atDistanceAndAzimuth(_random.bounded(50), _random.bounded(360));
        }
    }

    void _ticks(int msecs)
    {
        for (qint64 end = _now + msecs; _now < end && _failure.isEmpty(); _now += kTickMsecs) {
            _tick();
            _checkVehicleSpeaks();
            _checkDestinations();
        }
    }

    void _tick()
    {
        // The world moves on.
        _heading += static_cast<double>(_random.bounded(21)) - 10;
        _vehicle = _vehicle.atDistanceAndAzimuth(_speed * kTickMsecs / 1000.0, _heading);
        for (Stranger& stranger : _strangers) {
            if (stranger.position.isValid()) {
                stranger.position = stranger.position.atDistanceAndAzimuth(0.4, _random.bounded(360));
            }
        }
        if (_vehicleExists && !_armed && _now - _vehicleHeardAt >= kRemovalMsecs) {
            _remove();
        }

        // The vehicle's frame, from its port (its ports in turn), and its copy.
        if (_vehicleSpeaks) {
            Frame frame{ 0, _vehicleSeq++, _portChanged ? kNewPortKey : kOwnKey, _vehicleFrames % 5 == 0, false,
                         _positionFrame(_vehicleFrames) ? _vehicle : QGeoCoordinate(), _armed,
                         _positionFrame(_vehicleFrames) ? _now : -1 };
            _vehicleFrames++;
            if (_splitter && (_now / _splitPeriod) % 2 == 1) {
                frame.key = kSplitterKey;
            }
            Frame copy = frame;
            copy.key = kCopierKey;
            if (_copier && _copierLeads) {
                _deliver(copy);
            }
            _deliver(frame);
            if (_copier && !_copierLeads) {
                _deliver(copy);
            }
        }
        for (Stranger& stranger : _strangers) {
            if (stranger.speaking && _failure.isEmpty()) {
                if (_positionFrame(stranger.frames)) {
                    stranger.reported = stranger.position;
                }
                _deliver(Frame{ stranger.stream, stranger.seq++, stranger.key, stranger.frames % 5 == 0, stranger.otherKind,
                                _positionFrame(stranger.frames) ? stranger.position : QGeoCoordinate(), stranger.armed,
                                _positionFrame(stranger.frames) ? _now + stranger.bootOffset : -1 });
                stranger.frames++;
            }
        }
    }

    // Every fifth frame of a sender is a heartbeat; of the others, every third a position.
    static bool _positionFrame(int frame) { return frame % 3 == 1 && frame % 5 != 0; }

    void _remove()
    {
        _identities = _senders->identities();
        _senders.reset();
        _sameId.reset();
        _vehicleExists = false;
        _shown = QGeoCoordinate();
        _shownStream = -1;
        _stateStream = -1;
        _believed = QGeoCoordinate();
        _silence = Checkpoint();
        _follow = Checkpoint();
        _logEvent(QStringLiteral("removed"));
    }

    // The duplicate test, then the vehicle's hand-on.
    void _deliver(const Frame& frame)
    {
        LinkInterface* link = _parts->link.get();
        const quint32 digest = quint32(frame.content()) << 8 | frame.seq;
        if (_seen && frame.seq != quint8(_lastSeq + 1)) {
            const auto it = _kept.constFind(digest);
            if (it != _kept.constEnd() && _accepted - it->order < 128) {
                if (_vehicleExists && it->from != frame.key) {
                    if (frame.key == kOwnKey) {
                        _ownSpokeAt = _now;
                    }
                    // The vehicle's own copy of a frame that went to no one is taken.
                    const bool takeCopy = _senders->isOwn(link, frame.key) && !_senders->isVehicle(link, it->from);
                    AutopilotSenders::Changes changes;
                    const quint64 before = _standIn();
                    _senders->copy(link, frame.key, link, it->from, _accepted - it->order, _now, &changes);
                    _carryOut(changes, before);
                    if (takeCopy) {
                        _handOn(frame);
                    } else if (_senders->isOwn(link, frame.key)) {
                        _vehicleSpoke();
                    }
                }
                return;
            }
        }
        _seen = true;
        _lastSeq = frame.seq;
        _kept.insert(digest, Kept{ frame.key, _accepted++ });

        if (!_vehicleExists) {
            // Made on the next heartbeat of its type.
            if (!frame.heartbeat || frame.otherKind) {
                return;
            }
            _senders = std::make_unique<AutopilotSenders>();
            _senders->setIdentities(_identities);
            _sameId = std::make_unique<SameIdAircraft>();
            _sameId->addConfirmed(link);
            _vehicleExists = true;
            _logEvent(QStringLiteral("made from %1").arg(frame.key));
        }
        if (frame.key == kOwnKey) {
            _ownSpokeAt = _now;
        }
        _handOn(frame);
    }

    // As the vehicle does with each message it gets.
    void _handOn(const Frame& frame)
    {
        LinkInterface* link = _parts->link.get();
        AutopilotSenders::Changes changes;
        quint64 before = _standIn();
        const AutopilotSenders::Role sent = _senders->message(link, frame.key, frame.seq, frame.boot, _now, &changes);
        _carryOut(changes, before);
        if (_senders->knows(link) && (sent == AutopilotSenders::Role::Own || sent == AutopilotSenders::Role::Path)) {
            _vehicleSpoke();
        }
        if (frame.heartbeat) {
            const AutopilotSenders::Heartbeat heard = _senders->heartbeat(link, frame.key, kSilenceMsecs, _now);
            if (heard == AutopilotSenders::Heartbeat::Pending && frame.otherKind) {
                _senders->refuseKind(link, frame.key);
            }
            if (heard == AutopilotSenders::Heartbeat::FirstStandIn) {
                // Made from a stand-in: what it brings may be taken back.
                _silence = _snapshot();
                _follow = _snapshot();
            }
        }
        const AutopilotSenders::Role role = _senders->role(link, frame.key);
        bool vehicle = role == AutopilotSenders::Role::Own || role == AutopilotSenders::Role::Path || role == AutopilotSenders::Role::StandIn;
        if (frame.position.isValid() && role != AutopilotSenders::Role::Own && role != AutopilotSenders::Role::Unknown) {
            double distance = 0;
            const SameIdAircraft::Reach reach = _sameId->reach(frame.position, _now, &distance);
            before = _standIn();
            AutopilotSenders::Changes reported;
            const bool taken = _senders->report(link, frame.key, reach, distance, _now, &reported);
            _carryOut(reported, before);
            if (!taken) {
                return;
            }
            vehicle = true;
        }
        if (!vehicle) {
            return;
        }
        _vehicleHeardAt = _now;
        if (frame.heartbeat) {
            if (qEnvironmentVariableIsSet("SENDER_SCENARIO_LOG") && frame.stream != _stateStream) {
                _logEvent(QStringLiteral("state of %1 from %2 as %3").arg(frame.stream).arg(frame.key).arg(int(role)));
            }
            _stateStream = frame.stream;
        }
        if (!frame.position.isValid()) {
            return;
        }
        // No position beyond reach of the last believed one, but from the vehicle's own sender.
        if (role != AutopilotSenders::Role::Own && _believed.isValid()) {
            const double reach = kReachBaseMeters + kReachMetersPerSec * qMax<qint64>(0, _now - _believedAt) / 1000.0;
            if (_believed.distanceTo(frame.position) > reach) {
                _fail(QStringLiteral("a position %1 m from the believed one taken from %2").arg(qRound(_believed.distanceTo(frame.position))).arg(frame.key));
            }
        }
        _sameId->position(link, frame.position, _now);
        _believed = frame.position;
        _believedAt = _now;
        _shown = frame.position;
        _shownStream = frame.stream;
    }

    // The vehicle's own speaks: what stand-ins of its silence brought is taken back.
    void _vehicleSpoke()
    {
        _restore(_silence);
        _follow.valid = false;
    }

    Checkpoint _snapshot() const
    {
        Checkpoint checkpoint;
        checkpoint.valid = true;
        checkpoint.believed = _believed;
        checkpoint.believedAt = _believedAt;
        checkpoint.shown = _shown;
        checkpoint.shownStream = _shownStream;
        checkpoint.stateStream = _stateStream;
        return checkpoint;
    }

    void _restore(Checkpoint& checkpoint)
    {
        if (!checkpoint.valid) {
            return;
        }
        checkpoint.valid = false;
        _believed = checkpoint.believed;
        _believedAt = checkpoint.believedAt;
        _sameId->setLastPosition(checkpoint.believed, checkpoint.believedAt);
        _shown = checkpoint.shown;
        _shownStream = checkpoint.shownStream;
        _stateStream = checkpoint.stateStream;
    }

    // The stand-in the vehicle is heard from now; 0 while it is its own (any of its own
    // senders: the vehicle heard from one or another of them is no change of sender).
    quint64 _standIn() const { return _senders && _senders->knows(_parts->link.get()) ? _senders->standIn(_parts->link.get()) : 0; }

    // As the vehicle carries out the changes; each change of the vehicle's sender told once.
    void _carryOut(const AutopilotSenders::Changes& changes, quint64 before)
    {
        LinkInterface* link = _parts->link.get();
        for (const AutopilotSenders::Change& change : changes) {
            switch (change.kind) {
            case AutopilotSenders::Change::Followed:
                if (!_silence.valid) {
                    _silence = _snapshot();
                }
                _follow = _snapshot();
                _logEvent(QStringLiteral("followed %1").arg(change.source));
                break;
            case AutopilotSenders::Change::TakenBack:
                _restore(_silence);
                _follow.valid = false;
                _logEvent(QStringLiteral("taken back from %1").arg(change.other));
                break;
            case AutopilotSenders::Change::Ended:
                _restore(_follow);
                _logEvent(QStringLiteral("ended %1").arg(change.source));
                break;
            case AutopilotSenders::Change::PathJoined:
                _logEvent(QStringLiteral("path %1").arg(change.source));
                break;
            default:
                break;
            }
        }
        if (_senders->knows(link) && senderChanges(changes) != (_standIn() != before ? 1 : 0)) {
            _fail(QStringLiteral("the vehicle's stand-in went from %1 to %2 with %3 changes told")
                      .arg(before).arg(_standIn()).arg(senderChanges(changes)));
        }
    }

    // While the vehicle's own sender has spoken in the last second, the station shows the
    // vehicle, and what is addressed to the vehicle reaches that sender.
    void _checkVehicleSpeaks()
    {
        if (!_vehicleExists || _now - _ownSpokeAt >= 1000) {
            return;
        }
        LinkInterface* link = _parts->link.get();
        if (_senders->standIn(link) != 0 || !_senders->isOwn(link, _senders->source(link))) {
            _fail(QStringLiteral("the vehicle spoke, yet it is heard from %1").arg(_senders->source(link)));
            return;
        }
        if (_shownStream > 0 || _stateStream > 0) {
            _fail(QStringLiteral("the vehicle spoke, yet the station shows the position or state of stream %1/%2").arg(_shownStream).arg(_stateStream));
            return;
        }
        const AutopilotSenders::Destinations destinations = _senders->destinations(link);
        if (!destinations.contains(kOwnKey)) {
            _fail(QStringLiteral("the vehicle spoke, yet what is addressed to it does not go to it"));
        }
        for (quint64 destination : destinations) {
            // The vehicle's own, and the ports that carry its frames.
            if (destination != kOwnKey && destination != kNewPortKey && destination != kCopierKey && destination != kSplitterKey) {
                _fail(QStringLiteral("the vehicle spoke, yet what is addressed to it goes to %1").arg(destination));
            }
        }
    }

    // Whether or not the vehicle speaks, nothing addressed to it goes to a sender whose
    // last report was beyond any reach the scenario can give the vehicle.
    void _checkDestinations()
    {
        if (!_vehicleExists || !_believed.isValid()) {
            return;
        }
        const AutopilotSenders::Destinations destinations = _senders->destinations(_parts->link.get());
        for (const Stranger& stranger : _strangers) {
            if (destinations.contains(stranger.key) && stranger.reported.isValid() && stranger.reported.distanceTo(_believed) > 30000) {
                _fail(QStringLiteral("what is addressed to the vehicle goes to %1, %2 km away, as %3")
                          .arg(stranger.key).arg(qRound(stranger.reported.distanceTo(_believed) / 1000))
                          .arg(int(_senders->role(_parts->link.get(), stranger.key))));
            }
        }
    }

    void _fail(const QString& what)
    {
        if (_failure.isEmpty()) {
            _failure = what;
        }
    }

    QRandomGenerator                    _random;
    std::unique_ptr<LinkParts>          _parts;
    std::unique_ptr<AutopilotSenders>   _senders;
    std::unique_ptr<SameIdAircraft>     _sameId;
    QVector<AutopilotSenders::Identity> _identities;
    qint64                              _now = 0;

    // The world.
    QGeoCoordinate  _vehicle;
    double          _heading = 0;
    double          _speed = 12;
    bool            _armed = false;
    bool            _vehicleSpeaks = true;
    quint8          _vehicleSeq = 0;
    int             _vehicleFrames = 0;
    bool            _portChanged = false;
    bool            _copier = false;
    bool            _copierLeads = false;
    bool            _splitter = false;
    qint64          _splitPeriod = 500;
    Stranger        _strangers[kStrangers];
    qint64          _ownSpokeAt = AutopilotSenders::kNever;

    // The duplicate test.
    QHash<quint32, Kept> _kept;
    quint32         _accepted = 0;
    bool            _seen = false;
    quint8          _lastSeq = 0;

    // The station's vehicle, as it shows it.
    bool            _vehicleExists = false;
    qint64          _vehicleHeardAt = 0;
    QGeoCoordinate  _shown;
    int             _shownStream = -1;
    int             _stateStream = -1;
    QGeoCoordinate  _believed;
    qint64          _believedAt = 0;
    Checkpoint      _silence;
    Checkpoint      _follow;

    QString         _failure;
    QStringList     _log;
};

} // namespace

void AutopilotSendersTest::scenarios_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<int>("count");
    QTest::newRow("seeds 1 to 1000") << quint32(1) << 1000;
    // Seeds that failed once, each a row of its own.
    for (quint32 seed : { 1u, 2u, 4u, 5u, 6u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 16u, 17u, 19u, 21u, 24u, 25u, 30u, 32u, 43u, 82u, 84u,
                          147u, 932u, 6133u, 6409u, 6513u, 6520u, 8242u, 8479u, 10788u, 14726u, 30756u }) {
        QTest::addRow("seed %u", seed) << seed << 1;
    }
    if (qEnvironmentVariableIsSet("SENDER_SCENARIO_SEED")) {
        QTest::newRow("one seed") << quint32(qEnvironmentVariableIntValue("SENDER_SCENARIO_SEED")) << 1;
    }
    if (qEnvironmentVariableIsSet("SENDER_SCENARIO_MANY")) {
        QTest::newRow("many") << quint32(5000) << qEnvironmentVariableIntValue("SENDER_SCENARIO_MANY");
    }
}

void AutopilotSendersTest::scenarios()
{
    QFETCH(quint32, firstSeed);
    QFETCH(int, count);
    ScenarioSeeds seeds;
    seeds.run(firstSeed, count, [](quint32 seed, QHash<QString, int>& seen) {
        Scenario scenario(seed);
        const QString failure = scenario.run(40);
        for (auto it = scenario.seen.constBegin(); it != scenario.seen.constEnd(); ++it) {
            seen[it.key()] += it.value();
        }
        return failure;
    });
    // The roads are drawn: each kind of change happens in some scenario.
    for (const char* road : { "followed", "taken", "ended", "path", "removed", "made" }) {
        QVERIFY2(count < 100 || seeds.seen.value(QLatin1String(road)) > 0, road);
    }
    QVERIFY2(seeds.failed.isEmpty(), qPrintable(seeds.failed.mid(0, 5).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(AutopilotSendersTest)
#include "tst_AutopilotSenders.moc"
