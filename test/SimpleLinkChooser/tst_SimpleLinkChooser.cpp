// The simple link chooser against a link service on loopback: the links it mirrors
// from the service's replies, the choices it sends, and giving up on a silent service.
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include "LoopbackHttpServer.h"
#include "SimpleLinkChooser/SimpleLinkChooser.h"

using simple_link_chooser::Link;
using simple_link_chooser::SimpleLinkChooser;

class SimpleLinkChooserTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void repliesShapeTheLinks_data();
    void repliesShapeTheLinks();
    void choicesArePosted();
    void silentServiceEndsTheChooser();
    void answeredServiceKeepsTheChooser();

private:
    // The chooser's links as "name:id:active:signal", in its order.
    static QStringList describe(const SimpleLinkChooser& chooser);
    // Serves `body` to the next poll and waits until the chooser read it.
    // Returns how often the chooser said its links changed meanwhile, -1 on a time-out.
    int serve(const QByteArray& body);

    static constexpr int kFirstPollMs = 500;
    static constexpr int kPollMs = 40;

    std::unique_ptr<LoopbackHttpServer> _server;
    QPointer<SimpleLinkChooser> _chooser;
    QByteArray _linksBody = "{}";
};

void SimpleLinkChooserTest::init()
{
    _linksBody = "{}";
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.body = request.path == "/links" ? _linksBody : QByteArray("{}");
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return response;
    });
    QVERIFY(_server->isListening());
    _chooser = new SimpleLinkChooser;
    _chooser->setServicePort(_server->port());
    // The chooser gives up on a service that has not answered by its fourth poll: the
    // first answer gets time enough on a loaded machine, the polls after it are quick.
    _chooser->setPollInterval(kFirstPollMs);
}

void SimpleLinkChooserTest::cleanup()
{
    delete _chooser.data();
    _server.reset();
}

QStringList SimpleLinkChooserTest::describe(const SimpleLinkChooser& chooser)
{
    QStringList out;
    for (Link* link : chooser.availableLinks()) {
        out << QStringLiteral("%1:%2:%3:%4").arg(link->name()).arg(link->id()).arg(link->active() ? 1 : 0).arg(link->signalStrengthNormed());
    }
    return out;
}

int SimpleLinkChooserTest::serve(const QByteArray& body)
{
    _linksBody = body;
    const int before = _server->requests.count();
    QSignalSpy changed(_chooser.data(), &SimpleLinkChooser::availableLinksChanged);
    // The chooser polls again only once the last poll's reply has been read, and the
    // service answers with the body of the moment it is asked: two polls on, the reply
    // of the first has been read.
    QElapsedTimer timer;
    timer.start();
    while (_server->requests.count() < before + 2 && timer.elapsed() < 3000) {
        QTest::qWait(5);
    }
    if (_chooser) {
        _chooser->setPollInterval(kPollMs);
    }
    return _server->requests.count() >= before + 2 ? changed.count() : -1;
}

void SimpleLinkChooserTest::repliesShapeTheLinks_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("autoSwitch");
    const QByteArray first = R"({"links":[{"name":"LTE","id":2,"available":true,"signal":40},)"
                             R"({"name":"Mesh","id":1,"available":true,"signal":70}],"activeLink":2,"autoSwitch":true})";
    QTest::newRow("first reply, sorted by name, one active")
        << first << QStringList{"LTE:2:1:40", "Mesh:1:0:70"} << true;
    QTest::newRow("empty list keeps the links")
        << QByteArray(R"({"links":[],"activeLink":1,"autoSwitch":true})") << QStringList{"LTE:2:1:40", "Mesh:1:0:70"} << true;
    QTest::newRow("no autoSwitch switches it off")
        << QByteArray(R"({"links":[]})") << QStringList{"LTE:2:1:40", "Mesh:1:0:70"} << false;
    QTest::newRow("a link not listed goes")
        << QByteArray(R"({"links":[{"name":"Mesh","id":1,"signal":75}],"activeLink":1})") << QStringList{"Mesh:1:1:75"} << false;
    QTest::newRow("a fractional id reads 0")
        << QByteArray(R"({"links":[{"name":"LTE","id":2.5},{"name":"Mesh","id":1}],"activeLink":0})")
        << QStringList{"LTE:0:1:0", "Mesh:1:0:0"} << false;
    QTest::newRow("a renamed link is a new one")
        << QByteArray(R"({"links":[{"name":"Mesh 2","id":1},{"name":"LTE","id":2}],"activeLink":1})")
        << QStringList{"LTE:2:0:0", "Mesh 2:1:1:0"} << false;
    QTest::newRow("an array changes nothing")
        << QByteArray(R"([{"name":"Other","id":9}])") << QStringList{"LTE:2:1:40", "Mesh:1:0:70"} << true;
    QTest::newRow("not JSON changes nothing")
        << QByteArray("links?") << QStringList{"LTE:2:1:40", "Mesh:1:0:70"} << true;
}

void SimpleLinkChooserTest::repliesShapeTheLinks()
{
    QFETCH(QByteArray, second);
    QFETCH(QStringList, links);
    QFETCH(bool, autoSwitch);
    const QByteArray first = R"({"links":[{"name":"LTE","id":2,"available":true,"signal":40},)"
                             R"({"name":"Mesh","id":1,"available":true,"signal":70}],"activeLink":2,"autoSwitch":true})";
    QVERIFY(0 < serve(first));
    QPointer<Link> lte = _chooser->availableLinks().first();
    QVERIFY(serve(second) >= 0);
    // Any parsed document is an answer and announced; text that does not parse is not.
    QVERIFY(serve(second) >= 0);
    QCOMPARE(serve(second) > 0, !second.startsWith("links?"));
    QCOMPARE(describe(*_chooser), links);
    QCOMPARE(_chooser->autoSwitchEnabled(), autoSwitch);
    // A link that stays is the same object; a link that went is deleted.
    if (links.first().startsWith(QLatin1String("LTE"))) {
        QCOMPARE(_chooser->availableLinks().first(), lte.data());
    } else {
        QTRY_VERIFY(lte.isNull());
    }
    // Every finished reply is released.
    QTRY_VERIFY(_chooser->findChildren<QNetworkReply*>().count() <= 1);
}

void SimpleLinkChooserTest::choicesArePosted()
{
    QVERIFY(0 < serve(R"({"links":[{"name":"Mesh","id":1}],"activeLink":1,"autoSwitch":false})"));
    const int before = _server->requests.count();
    _chooser->requestActive(2);
    _chooser->requestAutoSwitch(true);
    auto posts = [this, before]() {
        QList<LoopbackHttpServer::Request> list;
        for (int i = before; i < _server->requests.count(); ++i) {
            if (_server->requests[i].method == "POST") {
                list << _server->requests[i];
            }
        }
        return list;
    };
    QTRY_COMPARE(posts().count(), 2);
    // The two may arrive in either order (each has a connection of its own).
    QList<QJsonObject> bodies;
    for (const auto& sent : posts()) {
        QCOMPARE(sent.path, QByteArray("/update"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(sent.headers.value("content-length").toInt(), sent.body.size());
        // The body is the indented form.
        QVERIFY(sent.body.contains('\n'));
        bodies << QJsonDocument::fromJson(sent.body).object();
    }
    QVERIFY(bodies.contains(QJsonObject({{QStringLiteral("activeLink"), 2}, {QStringLiteral("autoSwitch"), false}})));
    QVERIFY(bodies.contains(QJsonObject({{QStringLiteral("autoSwitch"), true}})));
}

void SimpleLinkChooserTest::silentServiceEndsTheChooser()
{
    // Nothing listens on the service's port.
    const quint16 port = _server->port();
    _server.reset();
    _chooser->setServicePort(port);
    _chooser->setPollInterval(kPollMs);
    QSignalSpy destroyed(_chooser.data(), &QObject::destroyed);
    QTRY_VERIFY_WITH_TIMEOUT(_chooser.isNull(), 3000);
    QCOMPARE(destroyed.count(), 1);
}

void SimpleLinkChooserTest::answeredServiceKeepsTheChooser()
{
    QVERIFY(0 < serve(R"({"links":[{"name":"Mesh","id":1}],"activeLink":1})"));
    // The service stops: the chooser stays and keeps its links.
    _server.reset();
    QTest::qWait(400);
    QVERIFY(!_chooser.isNull());
    QCOMPARE(describe(*_chooser), QStringList{"Mesh:1:1:0"});
}

QTEST_GUILESS_MAIN(SimpleLinkChooserTest)
#include "tst_SimpleLinkChooser.moc"
