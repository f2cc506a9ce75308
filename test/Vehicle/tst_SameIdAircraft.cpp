#include "SameIdAircraft.h"
#include "LinkInterface.h"
#include "UDPLink.h"

#include <QRegularExpression>
#include <QtTest>

#include <array>
#include <memory>
#include <vector>

// Whether a vehicle's link carries the vehicle or another aircraft with its system id:
// scripts of positions with their arrival times, and the refusals of such links.
class SameIdAircraftTest : public QObject
{
    Q_OBJECT

private slots:
    void positions_data();
    void positions();
    void refusalLastsWhileTheLinkBringsIt();
    void refusalGoesWithTheLink();
};

namespace {

class BareLink : public LinkInterface
{
public:
    explicit BareLink(QSharedPointer<LinkConfiguration>& config)
        : LinkInterface(config) {}
    QString getName() const override { return QStringLiteral("bare"); }
    void    requestReset() override {}
    bool    isConnected() const override { return true; }

private:
    void _writeBytes(const QByteArray) override {}
    bool _connect() override { return true; }
    void _disconnect() override {}
};

struct Links {
    Links()
    {
        config = QSharedPointer<LinkConfiguration>(new UDPConfiguration(QStringLiteral("udp")));
        for (auto& link : links) {
            link = std::make_unique<BareLink>(config);
        }
    }
    LinkInterface* at(int i) { return links[static_cast<size_t>(i)].get(); }
    QSharedPointer<LinkConfiguration> config;
    std::array<std::unique_ptr<BareLink>, 3> links;
};

const QGeoCoordinate kHere(47.397742, 8.545594);

QGeoCoordinate north(double km)
{
    return kHere.atDistanceAndAzimuth(km * 1000.0, 0);
}

} // namespace

// Steps: "c<n>" link n brought the vehicle, "p<n>" link n joined it, "x<n>" link n left;
// "<n>@<msecs>:<km>=<T|H|R>" a position km north of the start from link n at that time,
// and whether it is taken, held back or shows another aircraft.
void SameIdAircraftTest::positions_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("the vehicle's own link: anything") << "c0 0@0:0=T 0@100:70=T";
    QTest::newRow("a joining link far away") << "c0 p1 0@0:0=T 1@100:70=R";
    QTest::newRow("a joining link close by, then trusted") << "c0 p1 0@0:0=T 1@100:0.5=T 1@200:70=T";
    QTest::newRow("just inside the same-aircraft bound") << "c0 p1 0@0:0=T 1@0:0.99=T";
    QTest::newRow("just outside it") << "c0 p1 0@0:0=T 1@0:1.01=R";
    QTest::newRow("the vehicle can have flown on: 60 s, 9 km") << "c0 p1 0@0:0=T 1@60000:9=T";
    QTest::newRow("60 s, 11 km") << "c0 p1 0@0:0=T 1@60000:11=R";
    QTest::newRow("held while the vehicle has none") << "c0 p1 1@0:70=H 1@50:70=H 0@100:0=T 1@200:70=R";
    QTest::newRow("compared with the latest of the vehicle's") << "c0 p1 0@0:0=T 0@100:20=T 1@200:20=T";
    QTest::newRow("the vehicle's link gone, nothing to compare with") << "c0 p1 1@0:70=H x0 1@100:70=T";
    QTest::newRow("the vehicle's link gone, far from where it was") << "c0 p1 0@0:0=T x0 1@100:70=R";
    QTest::newRow("two joining links, one far") << "c0 p1 p2 0@0:0=T 1@50:0=T 2@60:70=R 1@70:0=T";
    QTest::newRow("a joining link confirmed by another joining one") << "c0 p1 p2 0@0:0=T 1@50:0=T x0 2@60:0.2=T";
}

void SameIdAircraftTest::positions()
{
    QFETCH(QString, script);
    Links links;
    SameIdAircraft check;
    for (const QString& step : script.split(QLatin1Char(' '))) {
        const QChar op = step.at(0);
        if (op == QLatin1Char('c') || op == QLatin1Char('p') || op == QLatin1Char('x')) {
            LinkInterface* link = links.at(step.mid(1).toInt());
            if (op == QLatin1Char('c')) {
                check.addConfirmed(link);
            } else if (op == QLatin1Char('p')) {
                check.addPending(link);
                QVERIFY(check.isPending(link));
            } else {
                check.remove(link);
            }
            continue;
        }
        const QStringList parts = step.split(QRegularExpression(QStringLiteral("[@:=]")));
        QCOMPARE(parts.count(), 4);
        LinkInterface* link = links.at(parts[0].toInt());
        const qint64 at = parts[1].toLongLong();
        const QGeoCoordinate position = north(parts[2].toDouble());
        const QChar expected = parts[3].at(0);
        double distance = -1;
        const SameIdAircraft::Position verdict = check.position(link, position, at, &distance);
        const QChar got = verdict == SameIdAircraft::Position::Take ? QLatin1Char('T')
                        : verdict == SameIdAircraft::Position::Hold ? QLatin1Char('H') : QLatin1Char('R');
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1: got %2").arg(step, got)));
        if (verdict == SameIdAircraft::Position::Take) {
            QCOMPARE(check.lastPosition(), position);
            QVERIFY(!check.isPending(link));
        } else {
            QVERIFY(check.lastPosition() != position);
        }
        if (verdict == SameIdAircraft::Position::Refuse) {
            QVERIFY(distance > SameIdAircraft::kSameAircraftMeters);
            QVERIFY(check.refuse(link, at, 1000));
            QVERIFY(check.isRefused(link, at, 1000));
            QVERIFY(!check.isPending(link));
        }
    }
}

void SameIdAircraftTest::refusalLastsWhileTheLinkBringsIt()
{
    constexpr qint64 kLapse = 1000;
    Links links;
    SameIdAircraft check;
    LinkInterface* link = links.at(1);
    QVERIFY(!check.isRefused(link, 0, kLapse));
    QVERIFY(check.refuse(link, 0, kLapse));
    // Its heartbeats go on, each within the lapse of the one before: one refusal.
    for (qint64 at = 900; at <= 4500; at += 900) {
        QVERIFY(check.refusedHeartbeat(link, at, kLapse));
        QVERIFY(!check.refuse(link, at, kLapse));
    }
    QVERIFY(check.isRefused(link, 5400, kLapse));
    // Quiet for the lapse: judged afresh; refusing it again begins a new refusal.
    QVERIFY(!check.isRefused(link, 5500, kLapse));
    QVERIFY(!check.refusedHeartbeat(link, 5500, kLapse));
    QVERIFY(check.refuse(link, 5600, kLapse));
    // Other links are not refused.
    QVERIFY(!check.isRefused(links.at(2), 5600, kLapse));
}

void SameIdAircraftTest::refusalGoesWithTheLink()
{
    QSharedPointer<LinkConfiguration> config(new UDPConfiguration(QStringLiteral("udp")));
    SameIdAircraft check;
    auto link = std::make_unique<BareLink>(config);
    LinkInterface* raw = link.get();
    QVERIFY(check.refuse(raw, 0, 1000));
    link.reset();
    // A new link, perhaps at the same address, is not the refused one.
    auto next = std::make_unique<BareLink>(config);
    QVERIFY(!check.isRefused(next.get(), 10, 1000));
    QVERIFY(check.refuse(next.get(), 10, 1000));

    // More refused links than are remembered: the one heard longest ago makes room.
    std::vector<std::unique_ptr<BareLink>> many;
    for (int i = 0; i < SameIdAircraft::kMaxRefused; i++) {
        many.push_back(std::make_unique<BareLink>(config));
        QVERIFY(check.refuse(many.back().get(), 100 + i, 100000));
    }
    QVERIFY(!check.isRefused(next.get(), 200, 100000));
    for (const auto& l : many) {
        QVERIFY(check.isRefused(l.get(), 200, 100000));
    }
}

QTEST_GUILESS_MAIN(SameIdAircraftTest)
#include "tst_SameIdAircraft.moc"
