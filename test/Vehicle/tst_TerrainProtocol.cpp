/*
 * Runs a Vehicle against a FakeVehicle over UDP, while a local HTTP server hands out tiles whose
 * heights mostly come from the _height formula. The server, the settings and the map engine last
 * for the whole run; the fixture, the fake and the tile manager are renewed for each test. A test
 * calls _connect first, because that makes the link _request sends over, then waits until _data
 * shows the blocks the fake has received. Expected heights come from TerrainAtCoordinateQuery,
 * which reads the tiles the request caused to be fetched.
 */
#include "VehicleTestSupport.h"

#include "MapTestSupport.h"

#include "LoopbackHttpServer.h"
#include "TerrainSettings.h"
#include "TerrainTileManager.h"

#include <QtCore/QUrlQuery>

#include <cmath>

// The terrain protocol against the fake vehicle: it asks with TERRAIN_REQUEST, the
// station answers TERRAIN_DATA block by block with heights from its terrain cache,
// which a loopback stand-in for the terrain service fills.
class TerrainProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void oneBlockAtTheCorner();
    void blockNineIsRowOneColumnOne();
    void wholeGridIsPaced();
    void reportShowsProgress();
    void otherMessagesPassThrough();
    void heightsBeyondTheMessageAreHeldToIt_data();
    void heightsBeyondTheMessageAreHeldToIt();

private:
    Vehicle* _connect();
    void _request(quint64 mask, const QGeoCoordinate& corner, quint16 spacing);
    QList<mavlink_terrain_data_t> _data() const;
    // A tilted plane with a different slope each way, so swapped rows and columns show up as wrong
    // heights. One tile row north (0.0001 degrees) adds 10 * 0.37 = 3.7 m, one column east takes
    // away 10 * 0.21 / 10 = 0.21 m.
    static double _height(double latitude, double longitude)
    {
        return 100.0 + 0.37 * std::round((latitude - 45.0) * 100000.0) - 0.21 * std::round((longitude + 73.0) * 100000.0) / 10.0;
    }

    VehicleTestEnvironment _environment;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<MapTestSettings> _settings;
    VehicleFixture* _f = nullptr;
    FakeVehicle* _fake = nullptr;
    // Arrival time of each TERRAIN_DATA in ms, written by the handler set in init and emptied
    // before each test, so index i is block i of the current test.
    QList<qint64> _arrivals;
    // Started once for the whole run, so the differences between arrivals count, not the values
    // themselves.
    QElapsedTimer _clock;
};

// Seven decimals at most, so the corner survives the message's degrees * 1e7 integers unchanged:
// the latitude is sent as 454671160.
static const QGeoCoordinate kCorner(45.4671160, -73.7578370);

void TerrainProtocolTest::initTestCase()
{
    _server = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // The tile's south and west edges are the first two comma-separated numbers of the
        // "points" parameter.
        const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
        const QStringList p = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
        const double south = p.value(0).toDouble(), west = p.value(1).toDouble();
        // Around 10 degrees north and south: a service whose heights do not fit an int16.
        const double beyond = south > 9 && south < 11 ? 40000.5 : south < -9 && south > -11 ? -40000.5 : 0;
        QList<QList<double>> rows;
        // 101 rows and columns 0.0001 degrees apart span 0.01 degrees with both edges included,
        // which matches the bounds given to carpetJson.
        for (int r = 0; r <= 100; ++r) {
            QList<double> row;
            for (int c = 0; c <= 100; ++c) {
                row << (beyond != 0 ? beyond : _height(south + r * 0.0001, west + c * 0.0001));
            }
            rows << row;
        }
        response.body = beyond != 0 ? carpetJson(south, west, south + 0.01, west + 0.01, rows, -50000, 50000)
                                    : carpetJson(south, west, south + 0.01, west + 0.01, rows, -1000, 3000);
        // The delay keeps the tile from being there the moment it is asked for, so a request has
        // to survive a first miss.
        response.delayMs = 30;
        return response;
    });
    // The address needs the port of the running server, and it is set before the settings and the
    // engine exist so that anything they start already finds it.
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_server->port()).toUtf8());
    _settings = std::make_unique<MapTestSettings>();
    _settings->manager->appSettings()->disableAllPersistence()->setRawValue(true);
    getOrvMapEngine()->init();
    _clock.start();
}

void TerrainProtocolTest::cleanupTestCase()
{
    // Taken down in the reverse order of use: the tile manager before the map engine, and both
    // before the settings.
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    _settings.reset();
}

void TerrainProtocolTest::init()
{
    _f = new VehicleFixture;
    _fake = new FakeVehicle(1, 1);
    _arrivals.clear();
    // Set before the link exists, so that even the first block gets an arrival time.
    _fake->setMessageHandler(MAVLINK_MSG_ID_TERRAIN_DATA, [this](int, const mavlink_message_t&) { _arrivals << _clock.elapsed(); });
    // Every test fetches its tiles afresh.
    TerrainTileManager::destroyInstance();
}

void TerrainProtocolTest::cleanup()
{
    _fake->stopHeartbeats();
    // The fixture goes while the fake still exists, so the station's end of the link is closed
    // first.
    delete _f;
    _f = nullptr;
    delete _fake;
    _fake = nullptr;
}

// Returns null on failure instead of using QVERIFY, which works by returning from the function it
// stands in; callers therefore wrap the call in QVERIFY to stop the test.
Vehicle* TerrainProtocolTest::_connect()
{
    if (!_f->connectVehicle(*_fake, QStringLiteral("udp"))) {
        return nullptr;
    }
    _fake->startHeartbeats(100);
    return _f->waitForVehicle(1);
}

// Bit n of the mask asks for block n, so 1 asks for block 0 and 1ULL << 9 for block 9. Spacing is
// in metres.
void TerrainProtocolTest::_request(quint64 mask, const QGeoCoordinate& corner, quint16 spacing)
{
    mavlink_message_t m;
    mavlink_msg_terrain_request_pack_chan(1, 1, MAVLINK_COMM_0, &m, qRound(corner.latitude() * 1e7),
                                          qRound(corner.longitude() * 1e7), spacing, mask);
    _fake->sendMessage(m);
}

// Decodes everything received so far on each call, so two calls can differ; tests wait on it, then
// check one copy.
QList<mavlink_terrain_data_t> TerrainProtocolTest::_data() const
{
    QList<mavlink_terrain_data_t> data;
    for (const mavlink_message_t& m : _fake->receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_TERRAIN_DATA) {
            mavlink_terrain_data_t d;
            mavlink_msg_terrain_data_decode(&m, &d);
            data << d;
        }
    }
    return data;
}

void TerrainProtocolTest::oneBlockAtTheCorner()
{
    QVERIFY(_connect());
    _request(1, kCorner, 30);
    // The first attempt finds the tile missing; the block follows once it is fetched.
    WAIT_UNTIL(!_data().isEmpty(), 10000);
    // More than three ticks of the 83 ms timer, enough for a block sent twice to be noticed.
    QTest::qWait(300);
    const QList<mavlink_terrain_data_t> data = _data();
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.first().gridbit, uint8_t(0));
    QCOMPARE(data.first().grid_spacing, uint16_t(30));
    QCOMPARE(data.first().lat, qRound(kCorner.latitude() * 1e7));
    QCOMPARE(data.first().lon, qRound(kCorner.longitude() * 1e7));
    const QGeoCoordinate corner(data.first().lat / 1e7, data.first().lon / 1e7);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Heights run east along a row, then north row by row: row 2, column 3 is index 11, 90
            // m east and 60 m north of the corner.
            const QGeoCoordinate point = corner.atDistanceAndAzimuth(column * 30, 90).atDistanceAndAzimuth(row * 30, 0);
            double expected = 0;
            bool error = false;
            QVERIFY(TerrainAtCoordinateQuery::getAltitudeForCoordinate(point, expected, error));
            // Heights go out truncated toward zero.
            QCOMPARE(data.first().data[row * 4 + column], int16_t(std::trunc(expected)));
        }
    }
    // Makes sure the corner can tell truncation from rounding: its height is about 18974.9, which
    // truncates to 18974 but would round to 18975.
    QVERIFY(_height(corner.latitude(), corner.longitude()) != std::trunc(_height(corner.latitude(), corner.longitude())));
}

void TerrainProtocolTest::heightsBeyondTheMessageAreHeldToIt_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<int>("sent");
    // Both latitudes lie in the bands where the server answers 40000.5 or -40000.5. A block
    // reaches only 90 m north, under 0.001 degrees, so all its points stay in the band.
    QTest::newRow("40000.5 m") << 10.0005 << 32767;
    QTest::newRow("-40000.5 m") << -10.0095 << -32768;
}

// Heights the message's int16 cannot carry go out as its largest or smallest value.
void TerrainProtocolTest::heightsBeyondTheMessageAreHeldToIt()
{
    QFETCH(double, latitude);
    QFETCH(int, sent);
    QVERIFY(_connect());
    _request(1, QGeoCoordinate(latitude, 10.0005), 30);
    WAIT_UNTIL(!_data().isEmpty(), 10000);
    const mavlink_terrain_data_t data = _data().first();
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(int(data.data[i]), sent);
    }
}

void TerrainProtocolTest::blockNineIsRowOneColumnOne()
{
    QVERIFY(_connect());
    // Blocks are counted along rows of eight, so 9 = 1 * 8 + 1. A block is four points of 30 m
    // wide and high, hence the 120 m offsets below.
    _request(1ULL << 9, kCorner, 30);
    WAIT_UNTIL(!_data().isEmpty(), 10000);
    const QList<mavlink_terrain_data_t> data = _data();
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.first().gridbit, uint8_t(9));
    // The message carries the grid's corner; the heights are those 120 m east and north of it.
    QCOMPARE(data.first().lat, qRound(kCorner.latitude() * 1e7));
    const QGeoCoordinate block = QGeoCoordinate(data.first().lat / 1e7, data.first().lon / 1e7)
                                     .atDistanceAndAzimuth(120, 90)
                                     .atDistanceAndAzimuth(120, 0);
    double expected = 0;
    bool error = false;
    QVERIFY(TerrainAtCoordinateQuery::getAltitudeForCoordinate(block, expected, error));
    QCOMPARE(data.first().data[0], int16_t(std::trunc(expected)));
}

void TerrainProtocolTest::wholeGridIsPaced()
{
    QVERIFY(_connect());
    // All 56 blocks and bits above them, which are never looked at.
    _request(~0ULL, kCorner, 30);
    // At 83 ms a block the grid takes about 4.6 s, so the timeout leaves ample room.
    WAIT_UNTIL(_data().count() >= 56, 20000);
    QTest::qWait(300);
    const QList<mavlink_terrain_data_t> data = _data();
    QCOMPARE(data.count(), 56);
    for (int i = 0; i < 56; ++i) {
        QCOMPARE(int(data[i].gridbit), i);
    }
    // One block per tick of the 83 ms timer after the first. Counted over the whole run
    // from the second block rather than block by block: one block that reaches the fake
    // late makes the gap to the next one short without any block going early. Allowed:
    // a coarse timer's 5% and one arrival up to 100 ms late.
    for (int i = 2; i < _arrivals.count(); ++i) {
        // For the last block, i = 55, the limit is 54 * 79 - 100 = 4166 ms, against a nominal 54 *
        // 83 = 4482 ms.
        const qint64 since = _arrivals[i] - _arrivals[1];
        QVERIFY2(since >= (i - 1) * 79 - 100, qPrintable(QStringLiteral("block %1 after %2 ms").arg(i).arg(since)));
    }
}

void TerrainProtocolTest::reportShowsProgress()
{
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    mavlink_message_t m;
    mavlink_msg_terrain_report_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, 0, 30, 12.5f, 20.0f, 5, 40);
    // Listens before the report is sent, so that a report passed on would be caught by the loop
    // below.
    QSignalSpy seen(vehicle, &Vehicle::mavlinkMessageReceived);
    _fake->sendMessage(m);
    FactGroup* terrain = vehicle->terrainFactGroup();
    WAIT_UNTIL(terrain->getFact(QStringLiteral("blocksLoaded"))->rawValue().toInt() == 40, 5000);
    QCOMPARE(terrain->getFact(QStringLiteral("blocksPending"))->rawValue().toInt(), 5);
    QCOMPARE(terrain->getFact(QStringLiteral("blocksLoaded"))->rawValue().toInt(), 40);
    // Consumed by the handler: the vehicle does not pass it on.
    for (const QList<QVariant>& args : seen) {
        QVERIFY(args.first().value<mavlink_message_t>().msgid != MAVLINK_MSG_ID_TERRAIN_REPORT);
    }
    QVERIFY(vehicle->factGroupNames().contains(QStringLiteral("terrain")));
}

void TerrainProtocolTest::otherMessagesPassThrough()
{
    Vehicle* vehicle = _connect();
    QVERIFY(vehicle);
    QSignalSpy seen(vehicle, &Vehicle::mavlinkMessageReceived);
    mavlink_message_t m;
    mavlink_msg_system_time_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, 1234);
    _fake->sendMessage(m);
    // Searched rather than counted, since heartbeats keep arriving and may be passed on too.
    WAIT_UNTIL(std::any_of(seen.cbegin(), seen.cend(),
                           [](const QList<QVariant>& a) { return a.first().value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_SYSTEM_TIME; }),
               5000);
    QVERIFY(std::any_of(seen.cbegin(), seen.cend(),
                        [](const QList<QVariant>& a) { return a.first().value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_SYSTEM_TIME; }));
    // Without a TERRAIN_REQUEST no terrain block goes out.
    QVERIFY(_data().isEmpty());
}

QTEST_MAIN(TerrainProtocolTest)
#include "tst_TerrainProtocol.moc"
