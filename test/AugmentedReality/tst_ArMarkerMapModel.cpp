// The markers the fly view's map draws: those of the marker list inside the map's region, up
// to the bound, the selected ones first, rows that follow the list, new rows a share of a turn
// at a time.

#include "ArMarkerController.h"
#include "ArMarkerMapModel.h"
#include "ArMarkerModel.h"
#include "Support/PassCounter.h"

#include <QGeoRectangle>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString kHeader = QStringLiteral("Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy");

// Marker i of a grid of columns, 0.001° apart from 47.0, 8.0.
QGeoCoordinate gridPlace(int i, int columns)
{
    return QGeoCoordinate(47.0 + (i % columns) * 0.001, 8.0 + (i / columns) * 0.001);
}

// A marker file of n rows on that grid, uids "u<i>".
QString gridFile(int n, int columns)
{
    QStringList lines { kHeader };
    for (int i = 0; i < n; ++i) {
        const QGeoCoordinate place = gridPlace(i, columns);
        lines << QStringLiteral("M%1,u%1,Grid marker,Friendly,%2,%3,420,0,1,0")
                     .arg(i)
                     .arg(place.latitude(), 0, 'f', 8)
                     .arg(place.longitude(), 0, 'f', 8);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class ArMarkerMapModelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void markersInTheRegionUpToTheBound_data();
    void markersInTheRegionUpToTheBound();
    void selectedMarkersComeFirst();
    void networkMarkersAreLeftOut();
    void markersInThePicture();
    void rowsFollowTheList();
    void newRowsComeAShareOfATurnAtATime();

private:
    // The map model's rows settled (nothing waiting to come in).
    bool _settled(ArMarkerMapModel& map) { return QTest::qWaitFor([&]() { return !map.filling(); }, 30000); }
    // The uids of the map model's rows, in their order.
    QStringList _uids(const ArMarkerMapModel& map) const;
    void _import(int n, int columns);

    std::unique_ptr<ArMarkerController> _controller;
    ArMarkerModel* _markers = nullptr;
};

void ArMarkerMapModelTest::init()
{
    _controller = std::make_unique<ArMarkerController>(ArMarkerController::Environment {});
    _markers = _controller->getModel();
}

void ArMarkerMapModelTest::cleanup()
{
    _controller.reset();
    _markers = nullptr;
}

QStringList ArMarkerMapModelTest::_uids(const ArMarkerMapModel& map) const
{
    const int uidRole = map.roleNames().key(QByteArrayLiteral("uid"));
    QStringList uids;
    for (int row = 0; row < map.rowCount(); ++row) {
        uids << map.data(map.index(row, 0), uidRole).toString();
    }
    return uids;
}

void ArMarkerMapModelTest::_import(int n, int columns)
{
    const MarkerImportStatus status = _markers->parseCsvContent(gridFile(n, columns), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QCOMPARE(int(status.status), int(MarkerImportStatus::Success));
    QCOMPARE(_markers->rowCount(), n);
}

void ArMarkerMapModelTest::markersInTheRegionUpToTheBound_data()
{
    QTest::addColumn<int>("markers");
    QTest::addColumn<QGeoRectangle>("region");   // an invalid one: the whole world
    QTest::addColumn<int>("bound");

    // The grid is 100 markers a row: 47.000 to 47.099 north.
    const QGeoRectangle quarter(QGeoCoordinate(47.0495, 7.9995), QGeoCoordinate(46.9995, 8.0495));
    QTest::newRow("a few, everywhere") << 40 << QGeoRectangle() << 300;
    QTest::newRow("many, everywhere") << 10000 << QGeoRectangle() << 300;
    QTest::newRow("many, a quarter of the grid in view") << 10000 << quarter << 300;
    QTest::newRow("a quarter in view, under the bound") << 400 << quarter << 300;
    QTest::newRow("a small bound") << 10000 << quarter << 7;
    QTest::newRow("nothing in view") << 400 << QGeoRectangle(QGeoCoordinate(10.1, 10.0), QGeoCoordinate(10.0, 10.1)) << 300;
}

// The rows are the markers inside the region, all of them up to the bound, else the bound's
// worth spread over them, in the list's order (the test's own reckoning of who lies where).
void ArMarkerMapModelTest::markersInTheRegionUpToTheBound()
{
    QFETCH(int, markers);
    QFETCH(QGeoRectangle, region);
    QFETCH(int, bound);
    _import(markers, 100);

    ArMarkerMapModel map;
    map.setMaxMarkers(bound);
    if (region.isValid()) {
        map.setRegion(region);
    }
    map.setMarkers(_markers);
    QVERIFY(_settled(map));

    QStringList inside;
    for (int i = 0; i < markers; ++i) {
        if (!region.isValid() || region.contains(gridPlace(i, 100))) {
            inside << QStringLiteral("u%1").arg(i);
        }
    }
    const QStringList uids = _uids(map);
    QCOMPARE(map.rowCount(), std::min(bound, int(inside.count())));
    QCOMPARE(map.property("count").toInt(), map.rowCount());
    // Each one inside the region, in the list's order.
    int last = -1;
    for (const QString& uid : uids) {
        const int at = inside.indexOf(uid);
        QVERIFY2(at > last, qPrintable(uid));
        last = at;
    }
    // Spread over the region, not its first rows alone.
    if (inside.count() > bound && bound > 1) {
        QVERIFY2(inside.indexOf(uids.last()) >= inside.count() - inside.count() / bound - 1, qPrintable(uids.last()));
    }
}

void ArMarkerMapModelTest::selectedMarkersComeFirst()
{
    _import(2000, 100);
    for (int i = 1000; i < 1010; ++i) {
        QVERIFY(_markers->setData(QStringLiteral("u%1").arg(i), true, ArMarkerModel::SelectedRole));
    }
    ArMarkerMapModel map;
    map.setMaxMarkers(50);
    map.setMarkers(_markers);
    QVERIFY(_settled(map));
    const QStringList uids = _uids(map);
    QCOMPARE(uids.count(), 50);
    for (int i = 1000; i < 1010; ++i) {
        QVERIFY2(uids.contains(QStringLiteral("u%1").arg(i)), qPrintable(QString::number(i)));
    }

    // A marker selected later takes its place among them.
    QVERIFY(!uids.contains(QStringLiteral("u1999")));
    QVERIFY(_markers->setData(QStringLiteral("u1999"), true, ArMarkerModel::SelectedRole));
    QVERIFY(_settled(map));
    QVERIFY(_uids(map).contains(QStringLiteral("u1999")));
    QCOMPARE(map.rowCount(), 50);
}

// Markers from the tactical network have their own map icons.
void ArMarkerMapModelTest::networkMarkersAreLeftOut()
{
    _import(3, 100);
    _controller->addCoTMarker(QStringLiteral("Bandit"), QStringLiteral("net"), OrvaneQmlGlobal::Hostile,
                              QStringLiteral("/milspec/active/h-G.png"), QGeoCoordinate(47.0, 8.0, 400));
    QCOMPARE(_markers->rowCount(), 4);
    ArMarkerMapModel map;
    map.setMarkers(_markers);
    QVERIFY(_settled(map));
    QCOMPARE(_uids(map), (QStringList { QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u2") }));
}

// For the video overlay: the markers whose place lies inside the picture, from the network
// too, following their places.
void ArMarkerMapModelTest::markersInThePicture()
{
    _import(3, 100);
    _controller->addCoTMarker(QStringLiteral("Bandit"), QStringLiteral("net"), OrvaneQmlGlobal::Hostile,
                              QStringLiteral("/milspec/active/h-G.png"), QGeoCoordinate(47.0, 8.0, 400));
    QVERIFY(_markers->setData(QStringLiteral("u0"), QPointF(0.5, 0.5), ArMarkerModel::VideoPositionRole));
    QVERIFY(_markers->setData(QStringLiteral("u1"), QPointF(1.5, 0.5), ArMarkerModel::VideoPositionRole));
    QVERIFY(_markers->setData(QStringLiteral("net"), QPointF(0.2, 0.8), ArMarkerModel::VideoPositionRole));
    ArMarkerMapModel shown;
    shown.setPicture(true);
    shown.setLocalOnly(false);
    shown.setMarkers(_markers);
    QVERIFY(_settled(shown));
    QCOMPARE(_uids(shown), (QStringList { QStringLiteral("u0"), QStringLiteral("net") }));

    QVERIFY(_markers->setData(QStringLiteral("u1"), QPointF(0.5, 0.25), ArMarkerModel::VideoPositionRole));
    QVERIFY(_markers->setData(QStringLiteral("u0"), QPointF(0.5, -0.1), ArMarkerModel::VideoPositionRole));
    QVERIFY(_settled(shown));
    QCOMPARE(_uids(shown), (QStringList { QStringLiteral("u1"), QStringLiteral("net") }));
    // Local markers only, as the map takes them.
    shown.setLocalOnly(true);
    QVERIFY(_settled(shown));
    QCOMPARE(_uids(shown), QStringList { QStringLiteral("u1") });
}

void ArMarkerMapModelTest::rowsFollowTheList()
{
    _import(5, 100);
    ArMarkerMapModel map;
    map.setMarkers(_markers);
    QVERIFY(_settled(map));
    QCOMPARE(map.rowCount(), 5);

    // A marker taken from the list loses its row at once, before its object goes.
    QSignalSpy removed(&map, &QAbstractItemModel::rowsRemoved);
    _markers->removeByUid({ QStringLiteral("u2") });
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 2);
    QCOMPARE(_uids(map), (QStringList { QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u3"), QStringLiteral("u4") }));

    // A rename reaches the marker's row.
    QSignalSpy changed(&map, &QAbstractItemModel::dataChanged);
    QVERIFY(_markers->setData(QStringLiteral("u3"), QStringLiteral("Ridge"), ArMarkerModel::NameRole));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 2);
    QCOMPARE(map.data(map.index(2, 0), ArMarkerModel::NameRole).toString(), QStringLiteral("Ridge"));

    // A marker moved out of the region goes, one moved into it comes, in the list's order.
    map.setRegion(QGeoRectangle(QGeoCoordinate(47.0035, 7.9995), QGeoCoordinate(46.9995, 8.0005)));
    QVERIFY(_settled(map));
    QCOMPARE(_uids(map), (QStringList { QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u3") }));
    QVERIFY(_markers->setData(QStringLiteral("u0"), QVariant::fromValue(QGeoCoordinate(48.0, 8.0, 420)), ArMarkerModel::PositionRole));
    QVERIFY(_markers->setData(QStringLiteral("u4"), QVariant::fromValue(QGeoCoordinate(47.002, 8.0, 420)), ArMarkerModel::PositionRole));
    QVERIFY(_settled(map));
    QCOMPARE(_uids(map), (QStringList { QStringLiteral("u1"), QStringLiteral("u3"), QStringLiteral("u4") }));

    // The list cleared, then a list of its own.
    _markers->removeAll();
    QVERIFY(_settled(map));
    QCOMPARE(map.rowCount(), 0);
    ArMarkerModel other(nullptr, nullptr);
    other.parseCsvContent(gridFile(2, 100), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    map.setMarkers(&other);
    QVERIFY(_settled(map));
    QCOMPARE(map.rowCount(), 2);
}

// Each new row makes a visual on the map (here a 4 ms stand-in): they come a share of a
// turn at a time, at least one a turn, until all are there.
void ArMarkerMapModelTest::newRowsComeAShareOfATurnAtATime()
{
    _import(300, 100);
    ArMarkerMapModel map;
    PassCounter passes;
    QMap<quint64, int> insertedInPass;
    connect(&map, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex&, int first, int last) {
        insertedInPass[passes.pass()] += last - first + 1;
        burnMsecs(4);
    });
    map.setMarkers(_markers);
    QVERIFY(map.filling());
    QVERIFY(_settled(map));
    QCOMPARE(map.rowCount(), 300);
    int most = 0;
    for (int count : qAsConst(insertedInPass)) {
        most = std::max(most, count);
    }
    // A 16 ms share of 4 ms rows, and the one that ends it.
    QVERIFY2(most <= ArMarkerMapModel::kInsertMsecs / 4 + 1, qPrintable(QString::number(most)));
    QVERIFY(insertedInPass.count() >= 300 / (ArMarkerMapModel::kInsertMsecs / 4 + 1));
}

QTEST_MAIN(ArMarkerMapModelTest)
#include "tst_ArMarkerMapModel.moc"
