// One marker (its file line, uid, video smoothing and terrain altitude) and the marker
// list model (roles, file content, imports with duplicate uids, the edit buffer), over
// the loopback terrain service.

#include "ArMarker.h"
#include "ArMarkerModel.h"
#include "GimbalSettings.h"
#include "PlanItemTestSupport.h"
#include "SettingsManager.h"
#include "TerrainTileManager.h"
#include "Terrain/TerrainIntersection.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Column order of a marker file. The rows made by line() and the literals in the tests follow it,
// and markerLineReadsBackEqual compares it with ArMarker::getCsvHeader(), so a changed column
// shows up there first.
const QString kHeader = QStringLiteral("Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy");

// One marker row in kHeader's ten columns, without quoting: a name with a comma would shift the
// fields after it. The latitude is not checked here, so a test can pass 95.0 to get a row that the
// import has to reject.
QString line(const QString& name, const QString& uid, double lat = 47.1, const QString& affiliation = QStringLiteral("Friendly"))
{
    // The three-argument arg() fills %1 to %3 in one pass, and the later call then takes the
    // lowest place left, %4, for the latitude. Eight decimals match the way ArMarker writes
    // coordinates.
    return QStringLiteral("%1,%2,Internal marker,%3,%4,8.50000000,420.00000000,0,1,0")
        .arg(name, uid, affiliation)
        .arg(lat, 0, 'f', 8);
}

// Marker names in row order. Comparing the whole list checks at once which markers are there,
// which of two with the same uid stayed, and in what order.
QStringList names(const ArMarkerModel& model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row) {
        list << model.data(model.getIndex(row), ArMarkerModel::NameRole).toString();
    }
    return list;
}

// The role lists of the caught dataChanged signals, one entry for each signal. The roles are that
// signal's third argument, hence index 2; a spy on another signal does not fit here.
QList<QVector<int>> changedRoles(const QSignalSpy& spy)
{
    QList<QVector<int>> roles;
    for (const auto& arguments : spy) {
        roles << arguments.at(2).value<QVector<int>>();
    }
    return roles;
}

} // namespace

// Each test builds its own ArMarker or ArMarkerModel, so no list state passes from one to the
// next. What they share is the test bed with its settings and terrain service, which is why init()
// resets it and cleanup() waits for open terrain queries.
class ArMarkerModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name: the first two once around the whole run, init() and
    // cleanup() around each test function and each of its data rows.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void markerLineReadsBackEqual();
    // A slot ending in _data fills the table for the slot of the same name without the ending,
    // which then runs once per row. Rename the two together, or QFETCH finds no data.
    void markerLineChecks_data();
    void markerLineChecks();
    void fieldsWithSeparatorsAndQuotesRoundTrip();
    void uidsDifferWithTheStationPrefix();
    void videoPositionIsSmoothed();
    void filterLengthFollowsTheSetting_data();
    void filterLengthFollowsTheSetting();
    void placedMarkerTakesTerrainAltitude();
    void markerWithoutTerrainKeepsItsAltitude();
    void externalMarkerKeepsItsAltitude();

    void importResults_data();
    void importResults();
    void importStopsAtDuplicatesUntilDecided();
    void importReplacesDuplicatesOfItsOwnRows();
    void replacingImportTellsTheRowsItTakesOut_data();
    void replacingImportTellsTheRowsItTakesOut();
    void slicedImportSeesTheListAsItIsNow();
    void slicedImportStopsAtItsShareOfATurn();
    void renameAndMergeStopLikeNone();
    void affiliationRoleSetsIconAndNotifiesBoth();
    void highAccuracyIsWrittenButNotRead();
    void removalsAnnounceSize();
    void bufferCopyCompareAndUpdate();
    void tacticalRecordsHoldLocalMarkersOnly();

private:
    // Started once, reset before each test and stopped at the end. Tests steer the terrain answers
    // through its terrainHeight and failing members and read carpetRequests() to see that a query
    // has gone out.
    PlanItemTestBed _bed;
    // The setting that the models in these tests are built on. It is a time in milliseconds, from
    // which the model works out how many samples a marker's video position is averaged over.
    Fact* filterTime() const { return _bed.settings->manager->gimbalSettings()->markerFilterTime(); }
};

void ArMarkerModelTest::initTestCase()
{
    // Queued signals and signal spies can carry an argument of this type only once it is known to
    // the meta-object system, so this comes before the bed starts.
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _bed.start();
}

void ArMarkerModelTest::cleanupTestCase()
{
    _bed.stop();
}

void ArMarkerModelTest::init()
{
    _bed.reset();
    // Set after the reset, so the value holds whatever the reset leaves behind. 300 ms gives a
    // filter of 10 samples, the starting length that filterLengthFollowsTheSetting expects.
    filterTime()->setRawValue(300);
}

// Every terrain query a test started has its answer (a query goes with its answer) before
// the next test replaces the terrain service.
void ArMarkerModelTest::cleanup()
{
    // QTRY_COMPARE runs the event loop while it waits, so answers can still arrive; a plain
    // compare would block them.
    QTRY_COMPARE(TerrainTileManager::instance()->pendingRequestCount(), 0);
    // Objects given up with deleteLater() are destroyed here, within the test that made them. The
    // null receiver means the deferred deletes of all objects in this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ArMarkerModelTest::markerLineReadsBackEqual()
{
    // The constructor argument is the length of the video position filter in samples. It has no
    // effect on the file line.
    ArMarker marker(10);
    marker.setName(QStringLiteral("Alpha"));
    marker.setUid(QStringLiteral("m1"));
    marker.setAffiliationType(OrvaneQmlGlobal::Friendly);
    marker.setCoordinate(QGeoCoordinate(47.3561, 8.5188, 420));
    marker.setSelectable(true);
    const QString written = marker.getCsvLine();
    // No description was set, so the default text "Internal marker" is written. Coordinates have
    // eight decimals, and the last three columns are category 0 (local), selectable 1 and high
    // accuracy 0.
    QCOMPARE(written, QStringLiteral("Alpha,m1,Internal marker,Friendly,47.35610000,8.51880000,420.00000000,0,1,0"));
    QCOMPARE(ArMarker::getCsvHeader(), kHeader);

    ArMarker read(10);
    // Splitting at each comma will do here because no field is quoted. Quoted fields need
    // ArMarker::splitCsvRecords() or the model's import.
    QVERIFY(read.fromCsvLine(written.split(QLatin1Char(','))));
    QVERIFY(read.equalDisplayContent(marker));
    QCOMPARE(read.getUid(), QStringLiteral("m1"));
    QCOMPARE(read.getCsvLine(), written);

    // The category is taken as written, without a range check, and written back so.
    QVERIFY(read.fromCsvLine(QStringLiteral("B,u2,,Unknown,1,2,3,7,0").split(QLatin1Char(','))));
    // The line read has nine fields, but ten are written: the high accuracy column is added as 0.
    // Category 7, selectable 0 and that last 0 make the ending ",7,0,0".
    QVERIFY(read.getCsvLine().endsWith(QStringLiteral(",7,0,0")));
}

// Rows are field texts joined by commas. For a rejected line the description and affiliation
// columns are fillers, since markerLineChecks then compares the marker with its earlier state
// instead.
void ArMarkerModelTest::markerLineChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("affiliation");

    const QString base = QStringLiteral("B,u1,Desc,Hostile,47.1,8.2,300.5,0,1");
    QTest::newRow("nine fields") << base << true << "Desc" << int(OrvaneQmlGlobal::Hostile);
    QTest::newRow("ten fields") << base + ",1" << true << "Desc" << int(OrvaneQmlGlobal::Hostile);
    QTest::newRow("tenth not a number") << base + ",x" << false << "" << 0;
    // The tenth field is the same "x" that gets the ten-field line rejected. With eleven fields
    // the line is accepted, so the tenth is checked only when it is the last one.
    QTest::newRow("eleven fields, extra ignored") << base + ",x,y" << true << "Desc" << int(OrvaneQmlGlobal::Hostile);
    QTest::newRow("eight fields") << "B,u1,Desc,Hostile,47.1,8.2,300.5,0" << false << "" << 0;
    QTest::newRow("empty name") << ",u1,Desc,Hostile,47.1,8.2,300.5,0,1" << false << "" << 0;
    QTest::newRow("empty uid") << "B,,Desc,Hostile,47.1,8.2,300.5,0,1" << false << "" << 0;
    // An empty description is allowed and replaced by the default text, unlike an empty name or
    // uid, which rejects the line.
    QTest::newRow("empty description") << "B,u1,,Hostile,47.1,8.2,300.5,0,1" << true << "Internal marker"
                                       << int(OrvaneQmlGlobal::Hostile);
    QTest::newRow("class letter f") << "B,u1,Desc,f,47.1,8.2,300.5,0,1" << true << "Desc" << int(OrvaneQmlGlobal::Friendly);
    QTest::newRow("class lower case") << "B,u1,Desc,friendly,47.1,8.2,300.5,0,1" << false << "" << 0;
    QTest::newRow("class Error") << "B,u1,Desc,Error,47.1,8.2,300.5,0,1" << false << "" << 0;
    QTest::newRow("latitude 91") << "B,u1,Desc,u,91,8.2,300.5,0,1" << false << "" << 0;
    // The semicolon stands in for a decimal comma: the test splits at each comma, so a real one
    // would make an extra field instead of a bad number.
    QTest::newRow("decimal comma") << "B,u1,Desc,u,47;1,8.2,300.5,0,1" << false << "" << 0;
    QTest::newRow("category not a number") << "B,u1,Desc,u,47.1,8.2,300.5,local,1" << false << "" << 0;
}

void ArMarkerModelTest::markerLineChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, description);
    QFETCH(int, affiliation);

    // The marker starts with values of its own, so that a rejected line can be shown to change
    // nothing. Reading is all or nothing: a fault in a late field must not leave the new name or
    // uid behind.
    ArMarker marker(10);
    marker.setName(QStringLiteral("Before"));
    marker.setUid(QStringLiteral("old"));
    marker.setCoordinate(QGeoCoordinate(1, 2, 3));
    const QString before = marker.getCsvLine();

    QCOMPARE(marker.fromCsvLine(text.split(QLatin1Char(','))), accepted);
    if (accepted) {
        QCOMPARE(marker.getName(), QStringLiteral("B"));
        QCOMPARE(marker.getDescription(), description);
        QCOMPARE(int(marker.getAffiliationType()), affiliation);
        // The accepted rows share this position, so a new accepted row in the table must keep it.
        // The comparison includes the altitude.
        QCOMPARE(marker.getCoordinate(), QGeoCoordinate(47.1, 8.2, 300.5));
    } else {
        QCOMPARE(marker.getCsvLine(), before);
    }
}

void ArMarkerModelTest::fieldsWithSeparatorsAndQuotesRoundTrip()
{
    ArMarkerModel model(filterTime(), nullptr);
    model.addSymbol(QStringLiteral("Ridge, \"north\""), QStringLiteral("st-1"), QGeoCoordinate(47.2, 8.4, 510),
                    OrvaneQmlGlobal::Neutral, QString(), ArMarker::Local);
    // This addSymbol() overload takes no description, so it is set afterwards through its role.
    // The text holds both a comma and a line end, the two characters that would otherwise split a
    // field or a record.
    model.setData(model.getIndex(0), QStringLiteral("two lines,\nand a comma"), ArMarkerModel::DescriptionRole);
    model.addSymbol(QStringLiteral("Plain"), QStringLiteral("st-2"), QGeoCoordinate(47.3, 8.5, 520), OrvaneQmlGlobal::Hostile,
                    QString(), ArMarker::Local);
    const QString content = model.getCsvFileContent();
    // Plain fields are written as before; only the ones that need it are quoted.
    QVERIFY(content.endsWith(QStringLiteral("\nPlain,st-2,Internal marker,Hostile,47.30000000,8.50000000,520.00000000,0,1,0")));
    // A field that needs quoting is wrapped in quotes and each quote inside it is doubled: Ridge,
    // "north" becomes "Ridge, ""north""". The line end inside the description is written as it is,
    // so one record spans two lines of text.
    QVERIFY(content.contains(QStringLiteral("\"Ridge, \"\"north\"\"\",st-1,\"two lines,\nand a comma\",Neutral,")));

    ArMarkerModel imported(filterTime(), nullptr);
    // The import has to find the record ends by the quotes and not by the line ends. Cutting the
    // content at each line end would turn the first marker into two broken rows.
    const MarkerImportStatus status = imported.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QCOMPARE(status.status, MarkerImportStatus::Success);
    QCOMPARE(names(imported), QStringList({QStringLiteral("Ridge, \"north\""), QStringLiteral("Plain")}));
    QCOMPARE(imported.data(imported.getIndex(0), ArMarkerModel::DescriptionRole).toString(),
             QStringLiteral("two lines,\nand a comma"));
    QCOMPARE(imported.data(imported.getIndex(0), ArMarkerModel::AffiliationTypeRole).toInt(), int(OrvaneQmlGlobal::Neutral));
    QCOMPARE(imported.data(imported.getIndex(1), ArMarkerModel::PositionRole).value<QGeoCoordinate>(),
             QGeoCoordinate(47.3, 8.5, 520));
}

void ArMarkerModelTest::uidsDifferWithTheStationPrefix()
{
    ArMarker marker(10);
    marker.setName(QStringLiteral("Alpha"));
    const QString first = marker.createUid();
    const QString second = marker.createUid();
    QVERIFY(first != second);
    // The uid is split at its last dash because the prefix may contain dashes, while the tail
    // after it is 32 lower-case hexadecimal digits without any. The prefix must be equal for both
    // uids, so the difference lies in the tail.
    const int dash = first.lastIndexOf(QLatin1Char('-'));
    QCOMPARE(first.left(dash), second.left(second.lastIndexOf(QLatin1Char('-'))));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first.mid(dash + 1)).hasMatch());
}

void ArMarkerModelTest::videoPositionIsSmoothed()
{
    // A filter of 10 samples, and the expected numbers below follow from that. A marker without a
    // position takes its first sample as it is; later ones move the mean.
    ArMarker marker(10);
    marker.setVideoPosition(QPointF(0, 0));
    QCOMPARE(marker.getVideoPosition(), QPointF(0, 0));  // (0, 0) on a marker without a position: still none

    marker.setVideoPosition(QPointF(0.3, 0.6));
    QVERIFY(std::abs(marker.getVideoPosition().x() - 0.3) < 1e-6);
    QVERIFY(std::abs(marker.getVideoPosition().y() - 0.6) < 1e-6);
    marker.setVideoPosition(QPointF(0.4, 0.6));
    // The first sample filled the filter with 0.3, so the new one counts for a tenth: (9 × 0.3 +
    // 0.4) / 10 = 0.31.
    QVERIFY(std::abs(marker.getVideoPosition().x() - 0.31) < 1e-6);

    // A longer filter keeps the shown place and averages over the new length from then on.
    const QPointF shown = marker.getVideoPosition();
    // Growing the filter must not make the marker jump in the picture: the longer filter starts
    // out filled with the mean shown so far, 0.31.
    marker.setVideoPositionFilterLength(20);
    QCOMPARE(marker.getVideoPosition(), shown);
    marker.setVideoPosition(QPointF(0.51, 0.6));
    // Twenty samples now: (19 × 0.31 + 0.51) / 20 = 0.32. Had the old samples been kept and the
    // new places left empty, the result would differ.
    QVERIFY(std::abs(marker.getVideoPosition().x() - 0.32) < 1e-6);
    // A length of 0 is ignored by the setter and the old length stays, whereas the constructor
    // throws on 0, as the last check shows.
    marker.setVideoPositionFilterLength(0);
    QCOMPARE(marker.videoPositionFilterLength(), std::size_t(20));

    // A new coordinate leaves the picture until the next sample, which is taken at once.
    marker.setCoordinate(QGeoCoordinate(47, 8, 400));
    QCOMPARE(marker.getVideoPosition(), QPointF(0, 0));
    marker.setVideoPosition(QPointF(0.9, 0.1));
    QVERIFY(std::abs(marker.getVideoPosition().x() - 0.9) < 1e-6);

    QVERIFY_EXCEPTION_THROWN(ArMarker(0), std::runtime_error);
}

void ArMarkerModelTest::filterLengthFollowsTheSetting_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("samples");
    // The rows agree with one sample for each 30 ms: 300 / 30 = 10 and 900 / 30 = 30. 29 ms would
    // come to less than one sample, and the length is kept at 1 or more.
    QTest::newRow("300 ms") << QVariant(300) << 10;
    QTest::newRow("900 ms") << QVariant(900) << 30;
    QTest::newRow("29 ms") << QVariant(29) << 1;
    QTest::newRow("not a number keeps the length") << QVariant(QStringLiteral("soon")) << 10;
}

void ArMarkerModelTest::filterLengthFollowsTheSetting()
{
    QFETCH(QVariant, value);
    QFETCH(int, samples);
    ArMarkerModel model(filterTime(), nullptr);
    // The marker is added before the setting changes, so the test sees that the new length reaches
    // markers already in the list as well as the model's own value.
    model.addSymbol(QStringLiteral("A"), QStringLiteral("a"), QGeoCoordinate(47, 8, 1), OrvaneQmlGlobal::None, QString(),
                    ArMarker::External);
    QCOMPARE(model.videoPositionFilterLength(), std::size_t(10));
    // The slot is called by its name as a string, so the compiler does not notice a rename; the
    // call would then fail at run time and the length stay at 10. Model and test share a thread,
    // so the slot has run when this returns.
    QMetaObject::invokeMethod(&model, "_onMarkerFilterTimeChanged", Q_ARG(QVariant, value));
    QCOMPARE(model.videoPositionFilterLength(), std::size_t(samples));
    QCOMPARE(model.markerByUid(QStringLiteral("a"))->videoPositionFilterLength(), std::size_t(samples));
}

void ArMarkerModelTest::placedMarkerTakesTerrainAltitude()
{
    // The height that the terrain service answers with. It differs from the 100 m the marker is
    // placed at, so the change can be told from the starting value.
    _bed.terrainHeight = 612.25;
    ArMarkerModel model(filterTime(), nullptr);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy size(&model, &ArMarkerModel::sizeChanged);
    // This overload takes just a place and an affiliation. The model makes up the uid, which it
    // returns, the numbered name and the icon that fits the affiliation.
    const QString uid = model.addSymbol(QGeoCoordinate(47.3977, 8.5456, 100), OrvaneQmlGlobal::Hostile);
    QCOMPARE(size.count(), 1);
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::NameRole).toString(), QStringLiteral("SKL Marker 1"));
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::IconRole).toString(), QStringLiteral("/milspec/active/h-G.png"));
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::UidRole).toString(), uid);
    // The terrain answer comes later through the event loop, so the altitude is polled for up to
    // five seconds. Right after addSymbol() the marker still has the altitude it was placed with.
    QTRY_COMPARE_WITH_TIMEOUT(model.data(model.getIndex(0), ArMarkerModel::PositionRole).value<QGeoCoordinate>().altitude(),
                              612.25, 5000);
    QCOMPARE(changedRoles(changed).last(), QVector<int>({ArMarkerModel::PositionRole}));
    // The number in the name goes on from the first marker. This marker's own terrain query may
    // still be open when the test ends; cleanup() waits for it.
    model.addSymbol(QGeoCoordinate(47.3978, 8.5456), OrvaneQmlGlobal::None);
    QCOMPARE(model.data(model.getIndex(1), ArMarkerModel::NameRole).toString(), QStringLiteral("SKL Marker 2"));
}

void ArMarkerModelTest::markerWithoutTerrainKeepsItsAltitude()
{
    _bed.failing = true;
    ArMarkerModel model(filterTime(), nullptr);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.addSymbol(QGeoCoordinate(47.3977, 8.5456, 488), OrvaneQmlGlobal::Friendly);
    // First wait until a query has really gone out, then give the failing answer time to come
    // back. Checking straight away would pass even if a failure did change the altitude.
    QTRY_VERIFY_WITH_TIMEOUT(_bed.carpetRequests() > 0, 5000);
    QTest::qWait(300);
    // No height is made up: the marker stays where it was placed, and nothing announces
    // a terrain update.
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::PositionRole).value<QGeoCoordinate>().altitude(), 488.0);
    QCOMPARE(changed.count(), 0);
}

void ArMarkerModelTest::externalMarkerKeepsItsAltitude()
{
    _bed.terrainHeight = 300;
    ArMarkerModel model(filterTime(), nullptr);
    model.addSymbol(QStringLiteral("Net"), QStringLiteral("ext-1"), QGeoCoordinate(47.3977, 8.5456, 1234),
                    OrvaneQmlGlobal::Unknown, QStringLiteral("/x.png"), ArMarker::External);
    // A query goes out for an external marker too, so the wait for it ends. What differs is the
    // answer: the 300 m from the service must not replace the 1234 m that came with the marker.
    QTRY_VERIFY_WITH_TIMEOUT(_bed.carpetRequests() > 0, 5000);
    QTest::qWait(300);
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::PositionRole).value<QGeoCoordinate>().altitude(), 1234.0);
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::IsLocalRole).toBool(), false);
}

void ArMarkerModelTest::importResults_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("rejected");
    QTest::addColumn<int>("imported");

    QTest::newRow("empty") << QString() << int(MarkerImportStatus::EmptyContent) << QStringList() << 0;
    // The header is the first record and counts as no marker. Content with nothing after it is
    // reported apart from content that is empty altogether.
    QTest::newRow("header only") << kHeader << int(MarkerImportStatus::NoMarkerLines) << QStringList() << 0;
    // A line end closes the line before it: it starts no record of its own.
    QTest::newRow("header and line end") << kHeader + "\n" << int(MarkerImportStatus::NoMarkerLines) << QStringList() << 0;
    QTest::newRow("two lines") << kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") << int(MarkerImportStatus::Success)
                               << QStringList() << 2;
    QTest::newRow("trailing line end") << kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n"
                                       << int(MarkerImportStatus::Success) << QStringList() << 2;
    // An empty line that is a line of its own is still one with no marker in it.
    QTest::newRow("empty line before the end") << kHeader + "\n" + line("A", "a") + "\n\n"
                                               << int(MarkerImportStatus::InvalidMarkers)
                                               << QStringList({"Unknown name: row 2"}) << 1;
    QTest::newRow("empty line between markers") << kHeader + "\n" + line("A", "a") + "\n\n" + line("B", "b")
                                                << int(MarkerImportStatus::InvalidMarkers)
                                                << QStringList({"Unknown name: row 2"}) << 2;
    // A line end inside a quoted field belongs to the field, also at the very end.
    QTest::newRow("open quote up to the end") << kHeader + "\n" + line("A", "a") + "\n\"cut\n"
                                              << int(MarkerImportStatus::InvalidMarkers)
                                              << QStringList({"Unknown name: row 2"}) << 1;
    // Bad rows do not stop an import: A and D come in around a row with too few fields and one
    // with latitude 95. The message says "Unknown name" even for the second of these, whose row
    // does have a name.
    QTest::newRow("bad lines named") << kHeader + "\n" + line("A", "a") + "\nshort,line\n" + line("C", "c", 95.0) + "\n"
                                            + line("D", "d")
                                     << int(MarkerImportStatus::InvalidMarkers)
                                     << QStringList({"Unknown name: row 2", "Unknown name: row 3"}) << 2;
    // Each row has a uid of its own, so the size limit is what the next two cases test, and no
    // duplicate ends the import early.
    const auto rows = [](int count) {
        QStringList lines{kHeader};
        for (int i = 0; i < count; ++i) {
            lines << line(QStringLiteral("M%1").arg(i), QStringLiteral("u%1").arg(i));
        }
        return lines.join(QLatin1Char('\n'));
    };
    QTest::newRow("as many rows as allowed") << rows(ArMarkerModel::maxImportMarkers) << int(MarkerImportStatus::Success)
                                             << QStringList() << ArMarkerModel::maxImportMarkers;
    // Too many rows reject the file before the first is taken, so the list stays as it was. This
    // differs from bad rows, which leave the good ones imported.
    QTest::newRow("one row too many, none taken") << rows(ArMarkerModel::maxImportMarkers + 1)
                                                  << int(MarkerImportStatus::TooManyMarkers) << QStringList() << 0;
}

void ArMarkerModelTest::importResults()
{
    QFETCH(QString, content);
    QFETCH(int, status);
    QFETCH(QStringList, rejected);
    QFETCH(int, imported);

    ArMarkerModel model(filterTime(), nullptr);
    // A marker already in the list takes row 0 and id 1, so the checks below can tell whether
    // imported markers are appended and numbered on from there.
    model.addSymbol(QStringLiteral("Existing"), QStringLiteral("e"), QGeoCoordinate(47, 8, 1), OrvaneQmlGlobal::None,
                    QString(), ArMarker::Local);
    const MarkerImportStatus result = model.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QCOMPARE(int(result.status), status);
    QStringList got = result.invalidMarkers.values();
    // Sorted so that the container's own order does not matter. The sort is by text, so a new case
    // with rows 2 and 10 must expect "row 10" before "row 2".
    got.sort();
    QCOMPARE(got, rejected);
    QCOMPARE(model.rowCount(), 1 + imported);
    // Imported markers are local, with ids going on from the model's.
    for (int row = 1; row < model.rowCount(); ++row) {
        ArMarker* marker = model.data(model.getIndex(row), ArMarkerModel::ArMarkerRole).value<ArMarker*>();
        QCOMPARE(marker->getCategory(), ArMarker::Local);
        // Row 1 must have id 2, since the existing marker in row 0 took id 1. The icon below
        // follows from line() writing Friendly when no other class is given.
        QCOMPARE(marker->getId().value, 1 + row);
        QCOMPARE(marker->getIcon(), QStringLiteral("/milspec/active/f-G.png"));
    }
}

void ArMarkerModelTest::importStopsAtDuplicatesUntilDecided()
{
    // The dialogue with the user in three calls: each one starts again at the row where the last
    // stopped, with the decision for that row. The list begins with "b" and "d", which the file
    // brings again.
    ArMarkerModel model(filterTime(), nullptr);
    model.parseCsvContent(kHeader + "\n" + line("OldB", "b") + "\n" + line("OldD", "d"), 0, OrvaneQmlGlobal::IO_ACTION_NONE,
                          false);
    const QString content = kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n" + line("C", "c") + "\n"
                            + line("D", "d");
    QSignalSpy size(&model, &ArMarkerModel::sizeChanged);

    MarkerImportStatus status = model.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QCOMPARE(status.status, MarkerImportStatus::UidConflict);
    // This row counts from 0 without the header, so it can be passed straight back as the start
    // row: A is 0 and B is 1. The row texts of invalid markers count from 1.
    QCOMPARE(status.row, 1);
    QCOMPARE(status.conflictName, QStringLiteral("B"));
    // A was added, but a stopped import does not announce the size yet.
    QCOMPARE(size.count(), 0);
    QCOMPARE(names(model), QStringList({"OldB", "OldD", "A"}));

    // Skip applies to row 1 alone, because apply-to-all is false. C then comes in as new, and D,
    // row 3, asks again.
    status = model.parseCsvContent(content, status.row, OrvaneQmlGlobal::IO_ACTION_SKIP, false);
    QCOMPARE(status.status, MarkerImportStatus::UidConflict);
    QCOMPARE(status.row, 3);
    QCOMPARE(status.conflictName, QStringLiteral("D"));
    QCOMPARE(names(model), QStringList({"OldB", "OldD", "A", "C"}));

    status = model.parseCsvContent(content, status.row, OrvaneQmlGlobal::IO_ACTION_REPLACE, true);
    QCOMPARE(status.status, MarkerImportStatus::Success);
    // OldD leaves its row and D is appended, so a replaced marker does not keep its place. OldB
    // stays because its duplicate was skipped earlier.
    QCOMPARE(names(model), QStringList({"OldB", "A", "C", "D"}));
    QCOMPARE(size.count(), 1);   // once for the finished import, replacements included

    // Replacing all from the start replaces every duplicate in one pass.
    status = model.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_REPLACE, true);
    QCOMPARE(status.status, MarkerImportStatus::Success);
    // All four uids are in the list by now, so every old marker goes and the list ends up in the
    // order of the file.
    QCOMPARE(names(model), QStringList({"A", "B", "C", "D"}));
}

// A uid that comes twice in one file: with replace the later row wins and the earlier one
// never stays; with skip the first one stays. Markers already there keep their order, the
// file's rows follow in theirs, and the ids count on without gaps.
void ArMarkerModelTest::importReplacesDuplicatesOfItsOwnRows()
{
    ArMarkerModel model(filterTime(), nullptr);
    model.parseCsvContent(kHeader + "\n" + line("Old1", "o1") + "\n" + line("OldB", "b") + "\n" + line("Old2", "o2"), 0,
                          OrvaneQmlGlobal::IO_ACTION_NONE, false);
    // The uid "a" stands in rows 0, 2 and 4, and "b" is both in the list and in the file, so
    // duplicates of both kinds meet in one pass.
    const QString content = kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n" + line("A2", "a") + "\n"
                            + line("C", "c") + "\n" + line("A3", "a");
    QSignalSpy size(&model, &ArMarkerModel::sizeChanged);

    MarkerImportStatus status = model.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_REPLACE, true);
    QCOMPARE(status.status, MarkerImportStatus::Success);
    // OldB makes way for B, while A gives way to A2 and A2 to A3. The survivors keep the place of
    // their own row, so A3 comes after C.
    QCOMPARE(names(model), QStringList({"Old1", "Old2", "B", "C", "A3"}));
    QCOMPARE(size.count(), 1);
    QCOMPARE(model.markerByUid(QStringLiteral("a"))->getName(), QStringLiteral("A3"));
    QCOMPARE(model.markerByUid(QStringLiteral("b"))->getName(), QStringLiteral("B"));

    ArMarkerModel skipping(filterTime(), nullptr);
    status = skipping.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_SKIP, true);
    QCOMPARE(status.status, MarkerImportStatus::Success);
    QCOMPARE(names(skipping), QStringList({"A", "B", "C"}));

    // Without a decision the second "a" stops the import; the rows before it are in.
    ArMarkerModel asking(filterTime(), nullptr);
    status = asking.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QCOMPARE(status.status, MarkerImportStatus::UidConflict);
    QCOMPARE(status.row, 2);
    QCOMPARE(status.conflictName, QStringLiteral("A2"));
    QCOMPARE(names(asking), QStringList({"A", "B"}));
    status = asking.parseCsvContent(content, status.row, OrvaneQmlGlobal::IO_ACTION_REPLACE, false);
    QCOMPARE(status.status, MarkerImportStatus::UidConflict);
    QCOMPARE(status.row, 4);
    // Replace was given for row 2 alone: A goes, A2 and C are appended, and A3 in row 4 is asked
    // about again, this time against A2.
    QCOMPARE(names(asking), QStringList({"B", "A2", "C"}));
}

// Markers replaced by an import leave as the rows they are, and the file's rows come in
// after the list: a view keeps its place, and an index held on a marker that stays still
// finds it. No reset is told.
void ArMarkerModelTest::replacingImportTellsTheRowsItTakesOut_data()
{
    QTest::addColumn<QStringList>("before");      // uids in the list before the import
    QTest::addColumn<QStringList>("file");        // uids of the file's rows
    QTest::addColumn<QStringList>("removals");    // "first-last" as told, in order
    QTest::addColumn<QStringList>("inserts");
    QTest::addColumn<QStringList>("after");       // names, "Old" for a marker that stayed

    // Row 1 goes first, which leaves two markers, so the new rows come in as 2 and 3. The insert
    // numbers in this table count from the list after the removals.
    QTest::newRow("one in the middle") << QStringList{"o1", "b", "o2"} << QStringList{"a", "b"}
                                       << QStringList{"1-1"} << QStringList{"2-3"}
                                       << QStringList{"Oldo1", "Oldo2", "Newa", "Newb"};
    // Removals run from the bottom up: taking out row 3 first leaves row 1 where it was. From the
    // top down, the second marker would already have moved to row 2 when its turn came.
    QTest::newRow("two apart") << QStringList{"o1", "b", "o2", "d"} << QStringList{"b", "d"}
                               << QStringList{"3-3", "1-1"} << QStringList{"2-3"}
                               << QStringList{"Oldo1", "Oldo2", "Newb", "Newd"};
    // Neighbouring rows leave as one range, whatever order the file names them in, which spares
    // views a signal per row.
    QTest::newRow("two side by side") << QStringList{"o1", "b", "d", "o2"} << QStringList{"d", "b"}
                                      << QStringList{"1-2"} << QStringList{"2-3"}
                                      << QStringList{"Oldo1", "Oldo2", "Newd", "Newb"};
    QTest::newRow("first and last") << QStringList{"b", "o1", "d"} << QStringList{"d", "b", "c"}
                                    << QStringList{"2-2", "0-0"} << QStringList{"1-3"}
                                    << QStringList{"Oldo1", "Newd", "Newb", "Newc"};
    // The first "a" is dropped before it reaches the list, so no removal is told and a single row
    // is inserted.
    QTest::newRow("the file's own row") << QStringList{"o1"} << QStringList{"a", "a"} << QStringList{}
                                        << QStringList{"1-1"} << QStringList{"Oldo1", "Newa"};
}

void ArMarkerModelTest::replacingImportTellsTheRowsItTakesOut()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, file);
    QFETCH(QStringList, removals);
    QFETCH(QStringList, inserts);
    QFETCH(QStringList, after);

    ArMarkerModel model(filterTime(), nullptr);
    QStringList existing{kHeader};
    // The list's markers are named "Old" and the file's "New", each with its uid added. Where a
    // uid occurs in both, the name then shows which of the two markers is in the row.
    for (const QString& uid : before) {
        existing << line("Old" + uid, uid);
    }
    QCOMPARE(model.parseCsvContent(existing.join('\n'), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false).status,
             MarkerImportStatus::Success);
    // Each case must have "o1" in its list and not in its file; otherwise this index is invalid
    // from the start, or its marker is replaced.
    const QPersistentModelIndex kept = model.getIndex(before.indexOf(QStringLiteral("o1")));

    QStringList content{kHeader};
    for (const QString& uid : file) {
        content << line("New" + uid, uid);
    }
    // The spies are made after the list is filled, so they catch the signals of the replacing
    // import alone.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.parseCsvContent(content.join('\n'), 0, OrvaneQmlGlobal::IO_ACTION_REPLACE, true).status,
             MarkerImportStatus::Success);

    const auto ranges = [](const QSignalSpy& spy) {
        QStringList list;
        for (const auto& arguments : spy) {
            // Both row signals carry the parent first, then the first and last row, hence
            // arguments 1 and 2.
            list << QStringLiteral("%1-%2").arg(arguments.at(1).toInt()).arg(arguments.at(2).toInt());
        }
        return list;
    };
    QCOMPARE(reset.count(), 0);
    QCOMPARE(ranges(removed), removals);
    QCOMPARE(ranges(inserted), inserts);
    QCOMPARE(names(model), after);
    // A model reset would make this index invalid. With row signals it moves along with its
    // marker: in the "first and last" case from row 1 to row 0.
    QVERIFY(kept.isValid());
    QCOMPARE(kept.data(ArMarkerModel::NameRole).toString(), QStringLiteral("Oldo1"));
}

// A pass read a slice at a time, with the list changed by others between two slices: a
// marker taken away no longer counts as a duplicate (replacing it would free it again), a
// marker added meanwhile does.
void ArMarkerModelTest::slicedImportSeesTheListAsItIsNow()
{
    ArMarkerModel model(filterTime(), nullptr);
    model.parseCsvContent(kHeader + "\n" + line("Old", "old"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    // The header stays in as the first record, as importCsvRows() expects; the row counts passed
    // to it mean marker rows.
    const QList<QStringList> records = ArMarker::splitCsvRecords(
        kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n" + line("Old again", "old") + "\n" + line("C", "c")
        + "\n" + line("Late", "late"));
    ArMarkerModel::CsvImportPass pass;
    pass.action = OrvaneQmlGlobal::IO_ACTION_REPLACE;
    pass.applyToAll = true;
    // False means that rows are left. The pass object holds the place reached and the decision, so
    // the same one goes into the next call together with the same records.
    QVERIFY(!model.importCsvRows(records, pass, 2));
    QCOMPARE(names(model), QStringList({"Old", "A", "B"}));

    // Between the slices: "old" goes, "late" comes from elsewhere.
    model.removeByUid({ QStringLiteral("old") });
    model.addSymbol(QStringLiteral("Late elsewhere"), QStringLiteral("late"), QGeoCoordinate(47.2, 8.5), OrvaneQmlGlobal::Friendly,
                    QString(), ArMarker::Local);
    // Ten is more than the three rows left, so this call finishes the pass and returns true.
    QVERIFY(model.importCsvRows(records, pass, 10));
    QCOMPARE(pass.status.status, MarkerImportStatus::Success);
    // "old" comes in as a new row; "late" replaces the one added meanwhile.
    QCOMPARE(names(model), QStringList({"A", "B", "Old again", "C", "Late"}));
    QCOMPARE(model.rowCount(), 5);

    // Asking instead, the marker added meanwhile stops the pass.
    ArMarkerModel asking(filterTime(), nullptr);
    // A pass left at its defaults stops at the first duplicate. The second model starts empty, so
    // "old" is new to it, and "c", added between the slices, is the conflict.
    ArMarkerModel::CsvImportPass askingPass;
    QVERIFY(!asking.importCsvRows(records, askingPass, 2));
    asking.addSymbol(QStringLiteral("C elsewhere"), QStringLiteral("c"), QGeoCoordinate(47.2, 8.5), OrvaneQmlGlobal::Friendly,
                     QString(), ArMarker::Local);
    // True also when the pass ended at a conflict, so the return value says that the pass is over
    // and the status says how.
    QVERIFY(asking.importCsvRows(records, askingPass, 10));
    QCOMPARE(askingPass.status.status, MarkerImportStatus::UidConflict);
    QCOMPARE(askingPass.status.conflictName, QStringLiteral("C"));
}

// A slice ends at the row its share of the turn runs out at, whatever the row count asked.
void ArMarkerModelTest::slicedImportStopsAtItsShareOfATurn()
{
    QStringList lines { kHeader };
    for (int i = 0; i < 5; ++i) {
        lines << line(QStringLiteral("M%1").arg(i), QStringLiteral("m%1").arg(i));
    }
    const QList<QStringList> records = ArMarker::splitCsvRecords(lines.join(QLatin1Char('\n')));
    ArMarkerModel model(filterTime(), nullptr);
    ArMarkerModel::CsvImportPass pass;
    for (int slice = 1; slice < 5; ++slice) {
        // A time share of 0 has run out at once, yet one row is taken on each call. Without that
        // minimum a slow turn could keep an import from ever ending.
        QVERIFY(!model.importCsvRows(records, pass, 100, 0));
        QCOMPARE(model.rowCount(), slice);
    }
    // The fifth call takes the last row and reports the end straight away, with no extra empty
    // call.
    QVERIFY(model.importCsvRows(records, pass, 100, 0));
    QCOMPARE(pass.status.status, MarkerImportStatus::Success);
    QCOMPARE(names(model), QStringList({"M0", "M1", "M2", "M3", "M4"}));
}

void ArMarkerModelTest::renameAndMergeStopLikeNone()
{
    // The import carries out neither of these actions, so the first duplicate stops it even with
    // apply-to-all. Y is not reached, and the list stays as it was.
    for (auto action : {OrvaneQmlGlobal::IO_ACTION_RENAME, OrvaneQmlGlobal::IO_ACTION_MERGE}) {
        ArMarkerModel model(filterTime(), nullptr);
        model.parseCsvContent(kHeader + "\n" + line("Old", "x"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
        const MarkerImportStatus status =
            model.parseCsvContent(kHeader + "\n" + line("New", "x") + "\n" + line("Y", "y"), 0, action, true);
        QCOMPARE(status.status, MarkerImportStatus::UidConflict);
        QCOMPARE(status.row, 0);
        QCOMPARE(names(model), QStringList({"Old"}));
    }
}

void ArMarkerModelTest::affiliationRoleSetsIconAndNotifiesBoth()
{
    ArMarkerModel model(filterTime(), nullptr);
    model.parseCsvContent(kHeader + "\n" + line("A", "a"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The number 2 reads back as Hostile, and the icon is chosen again to match.
    QVERIFY(model.setData(model.getIndex(0), 2, ArMarkerModel::AffiliationTypeRole));
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::AffiliationTypeRole).toInt(), int(OrvaneQmlGlobal::Hostile));
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::IconRole).toString(), QStringLiteral("/milspec/active/h-G.png"));
    // One signal with both roles, so a view does not show the new affiliation with the old icon in
    // between.
    QCOMPARE(changedRoles(changed), QList<QVector<int>>({{ArMarkerModel::AffiliationTypeRole, ArMarkerModel::IconRole}}));
    // A number that is no affiliation counts as none, which leaves the icon.
    QVERIFY(model.setData(model.getIndex(0), 9, ArMarkerModel::AffiliationTypeRole));
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::AffiliationTypeRole).toInt(), int(OrvaneQmlGlobal::None));
    QCOMPARE(model.data(model.getIndex(0), ArMarkerModel::IconRole).toString(), QStringLiteral("/milspec/active/h-G.png"));
    // Roles that cannot be set, rows outside the list, unknown uids.
    QVERIFY(!model.setData(model.getIndex(0), QStringLiteral("x"), ArMarkerModel::UidRole));
    QVERIFY(!model.setData(model.index(5, 0), QStringLiteral("x"), ArMarkerModel::NameRole));
    QVERIFY(!model.setData(QStringLiteral("nobody"), QStringLiteral("x"), ArMarkerModel::NameRole));
    QVERIFY(!model.data(model.getIndex(0), Qt::DisplayRole).isValid());
    QCOMPARE(model.roleNames().value(ArMarkerModel::HighAccuracyRole), QByteArray("highAccuracy"));
    // The first role after Qt::UserRole, which is 256. The number is pinned because code that uses
    // role numbers directly depends on it.
    QCOMPARE(int(ArMarkerModel::CategoryRole), 257);
}

void ArMarkerModelTest::highAccuracyIsWrittenButNotRead()
{
    ArMarkerModel model(filterTime(), nullptr);
    model.parseCsvContent(kHeader + "\n" + line("A", "a"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // This setData() overload finds the marker by uid instead of by index and announces the change
    // in the same way.
    QVERIFY(model.setData(QStringLiteral("a"), true, ArMarkerModel::HighAccuracyRole));
    QCOMPARE(changedRoles(changed), QList<QVector<int>>({{ArMarkerModel::HighAccuracyRole}}));
    const QString content = model.getCsvFileContent();
    QVERIFY(content.endsWith(QStringLiteral(",0,1,1")));

    ArMarkerModel other(filterTime(), nullptr);
    QCOMPARE(other.parseCsvContent(content, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false).status, MarkerImportStatus::Success);
    // The file has 1 in the column and the marker still starts with false: the flag does not
    // survive a round trip through a file.
    QCOMPARE(other.data(other.getIndex(0), ArMarkerModel::HighAccuracyRole).toBool(), false);
}

void ArMarkerModelTest::removalsAnnounceSize()
{
    ArMarkerModel model(filterTime(), nullptr);
    model.parseCsvContent(kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n" + line("C", "c"), 0,
                          OrvaneQmlGlobal::IO_ACTION_NONE, false);
    QSignalSpy size(&model, &ArMarkerModel::sizeChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Unknown uids take out no row, but the size is announced all the same. removeSelected() with
    // nothing selected, just below, stays silent.
    model.removeByUid({QStringLiteral("none"), QStringLiteral("other")});
    QCOMPARE(size.count(), 1);
    model.removeSelected();
    QCOMPARE(size.count(), 1);
    // Rows 0 and 2 are not neighbours, so taking them out needs two rowsRemoved signals, while the
    // size is announced once for both.
    model.setData(model.getIndex(0), true, ArMarkerModel::SelectedRole);
    model.setData(model.getIndex(2), true, ArMarkerModel::SelectedRole);
    QCOMPARE(model.getSelected(), QList<QString>({QStringLiteral("a"), QStringLiteral("c")}));
    model.removeSelected();
    QCOMPARE(size.count(), 2);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(names(model), QStringList({"B"}));
    QVERIFY(!model.find(ArMarker::Id{1}).isValid());
    // Ids belong to markers and not to rows: B keeps id 2 although it has moved up to row 0.
    QCOMPARE(model.find(ArMarker::Id{2}).row(), 0);
    model.remove(ArMarker::Id{2});
    QCOMPARE(model.rowCount(), 0);
}

void ArMarkerModelTest::bufferCopyCompareAndUpdate()
{
    ArMarkerModel live(filterTime(), nullptr);
    live.parseCsvContent(kHeader + "\n" + line("A", "a") + "\n" + line("B", "b"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    ArMarkerModel buffer(filterTime(), nullptr);
    // The copy is independent: renaming "b" in the buffer below leaves the live list alone until
    // updateFromBuffer() is called.
    buffer.deepCopy(live);
    QVERIFY(live.equalsBuffer(buffer));
    QCOMPARE(buffer.data(buffer.getIndex(1), ArMarkerModel::UidRole).toString(), QStringLiteral("b"));

    buffer.setData(QStringLiteral("b"), QStringLiteral("Bravo"), ArMarkerModel::NameRole);
    QVERIFY(!live.equalsBuffer(buffer));
    QSignalSpy changed(&live, &QAbstractItemModel::dataChanged);
    // Only what differs is taken over and announced: row 1 with its name, nothing for the
    // unchanged A. A view on the live list therefore redraws one marker.
    live.updateFromBuffer(buffer);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changedRoles(changed), QList<QVector<int>>({{ArMarkerModel::NameRole}}));
    QCOMPARE(names(live), QStringList({"A", "Bravo"}));
    QVERIFY(live.equalsBuffer(buffer));

    // Everything editable at once, in the order the roles are announced.
    buffer.setData(QStringLiteral("a"), QStringLiteral("d2"), ArMarkerModel::DescriptionRole);
    buffer.setData(QStringLiteral("a"), 4, ArMarkerModel::AffiliationTypeRole);
    buffer.setData(QStringLiteral("a"), QVariant::fromValue(QGeoCoordinate(46, 7, 10)), ArMarkerModel::PositionRole);
    changed.clear();
    live.updateFromBuffer(buffer);
    // Three edits in the buffer reach the live list as one signal. The icon role is in it as well,
    // because the new affiliation brought a new icon.
    QCOMPARE(changedRoles(changed), QList<QVector<int>>({{ArMarkerModel::DescriptionRole, ArMarkerModel::AffiliationTypeRole,
                                                          ArMarkerModel::IconRole, ArMarkerModel::PositionRole}}));
    buffer.removeByUid({QStringLiteral("a")});
    // The lists also count as different when a marker is missing from one of them.
    QVERIFY(!live.equalsBuffer(buffer));
}

void ArMarkerModelTest::tacticalRecordsHoldLocalMarkersOnly()
{
    ArMarkerModel model(filterTime(), nullptr);
    model.parseCsvContent(kHeader + "\n" + line("N", "n", 47.5, "Neutral"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    model.addSymbol(QStringLiteral("Ext"), QStringLiteral("x"), QGeoCoordinate(47, 8, 1), OrvaneQmlGlobal::Hostile, QString(),
                    ArMarker::External);
    const QList<Marker> markers = model.getMarkers();
    QCOMPARE(markers.count(), 1);
    // The class text Neutral from the file appears as the single letter "n" in these records. The
    // external marker is left out, which is why just one record is expected.
    QCOMPARE(markers.at(0).affiliation, QStringLiteral("n"));
    QCOMPARE(markers.at(0).name, QStringLiteral("N"));
    QCOMPARE(markers.at(0).coordinate, QGeoCoordinate(47.5, 8.5, 420));
}

// The macro supplies main() with an application object, which the timers and the terrain queries
// need for their events. The include after it brings in the meta-object code, as the Q_OBJECT
// class is declared in a source file.
QTEST_MAIN(ArMarkerModelTest)
#include "tst_ArMarkerModel.moc"
