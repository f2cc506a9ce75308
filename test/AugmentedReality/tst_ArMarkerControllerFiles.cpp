// The marker controller's marker menu: the edit buffer, marker file export and import
// with the duplicate-uid question, markers from the tactical network, and the setting
// that takes markers out of the video; real files in a temporary folder.

#include "ArMarkerController.h"
#include "AppSettings.h"
#include "GimbalSettings.h"
#include "PlanItemTestSupport.h"
#include "SettingsManager.h"
#include "TerrainTileManager.h"
#include "Terrain/TerrainIntersection.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kHeader = QStringLiteral("Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy");

QString line(const QString& name, const QString& uid)
{
    return QStringLiteral("%1,%2,Internal marker,Hostile,47.10000000,8.50000000,420.00000000,0,1,0").arg(name, uid);
}

QStringList names(ArMarkerModel* model)
{
    QStringList list;
    for (int row = 0; row < model->rowCount(); ++row) {
        list << model->data(model->getIndex(row), ArMarkerModel::NameRole).toString();
    }
    return list;
}

const QString kEmptyMessage = QStringLiteral("The selected file is either empty or does not contain the minimum data required "
                                             "to import. Please check the file and try again.");

} // namespace

class ArMarkerControllerFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void savedDeletionsAndEditsReachTheModel();
    void cancelledEditForgetsItsDeletions();
    void importFileChecks_data();
    void importFileChecks();
    void exportWritesTheFileImportReadsItBack();
    void exportFailures();
    void secondMessageWaitsForTheFlag();
    void duplicatesAskAndResume();
    void rejectedLinesOfEveryPassAreListed();
    void networkMarkersReplaceOnlyNetworkMarkers();
    void hidingMarkersClearsTheirVideoPlaces();

private:
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = _dir->filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    ArMarkerController::Environment environment()
    {
        ArMarkerController::Environment env;
        env.markerFilterTime = _bed.settings->manager->gimbalSettings()->markerFilterTime();
        env.showMarkersInVideo = _bed.settings->manager->appSettings()->showMarkersInVideo();
        env.showMessage = [this](const QString& text, int) { _messages << text; };
        return env;
    }

    PlanItemTestBed _bed;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<ArMarkerController> _controller;
    QStringList _messages;
};

void ArMarkerControllerFilesTest::initTestCase()
{
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _bed.start();
}

void ArMarkerControllerFilesTest::cleanupTestCase()
{
    _bed.stop();
}

void ArMarkerControllerFilesTest::init()
{
    _bed.reset();
    _bed.settings->manager->appSettings()->showMarkersInVideo()->setRawValue(true);
    _dir = std::make_unique<QTemporaryDir>();
    _messages.clear();
    _controller = std::make_unique<ArMarkerController>(environment());
}

void ArMarkerControllerFilesTest::cleanup()
{
    _controller.reset();
    _dir.reset();
    // Every terrain query a test started has its answer (a query goes with its answer)
    // before the next test replaces the terrain service.
    QTRY_COMPARE(TerrainTileManager::instance()->pendingRequestCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ArMarkerControllerFilesTest::savedDeletionsAndEditsReachTheModel()
{
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n" + line("C", "c")
                                                 + "\n" + line("D", "d"),
                                             0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    ArMarkerModel* buffer = _controller->getBuffer();
    _controller->resetBuffer();
    QCOMPARE(names(buffer), QStringList({"A", "B", "C", "D"}));

    // Two deletions before one save remove both groups.
    buffer->setData(QStringLiteral("a"), true, ArMarkerModel::SelectedRole);
    _controller->bufferRemoveSelected();
    buffer->setData(QStringLiteral("c"), true, ArMarkerModel::SelectedRole);
    buffer->setData(QStringLiteral("d"), true, ArMarkerModel::SelectedRole);
    _controller->bufferRemoveSelected();
    buffer->setData(QStringLiteral("b"), QStringLiteral("Bravo"), ArMarkerModel::NameRole);
    QCOMPARE(names(_controller->getModel()), QStringList({"A", "B", "C", "D"}));
    _controller->saveChanges();
    QCOMPARE(names(_controller->getModel()), QStringList({"Bravo"}));
    QCOMPARE(_controller->pendingRemovalCount(), 0);

    // A save without edits changes nothing.
    QSignalSpy changed(_controller->getModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy size(_controller->getModel(), &ArMarkerModel::sizeChanged);
    _controller->saveChanges();
    QCOMPARE(changed.count() + size.count(), 0);

    _controller->toggleSelectAllBufferMarkers(true);
    QCOMPARE(buffer->getSelected().count(), 1);
    QCOMPARE(_controller->getModel()->getSelected().count(), 0);
}

void ArMarkerControllerFilesTest::cancelledEditForgetsItsDeletions()
{
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("A", "a") + "\n" + line("B", "b"), 0,
                                             OrvaneQmlGlobal::IO_ACTION_NONE, false);
    _controller->resetBuffer();
    _controller->getBuffer()->setData(QStringLiteral("a"), true, ArMarkerModel::SelectedRole);
    _controller->bufferRemoveSelected();
    // Edit mode left without saving, then a later edit saved: the first deletion was
    // given up and must not happen now.
    _controller->resetBuffer();
    QCOMPARE(names(_controller->getBuffer()), QStringList({"A", "B"}));
    _controller->getBuffer()->setData(QStringLiteral("b"), QStringLiteral("Bravo"), ArMarkerModel::NameRole);
    _controller->saveChanges();
    QCOMPARE(names(_controller->getModel()), QStringList({"A", "Bravo"}));
}

void ArMarkerControllerFilesTest::importFileChecks_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("imported");

    const QByteArray good = (kHeader + "\n" + line("A", "a")).toUtf8();
    QTest::newRow("upper-case suffix") << "markers.CSV" << good << true
                                       << "Failed to import file, only csv files are supported" << 0;
    QTest::newRow("suffix inside the name") << "a.csv.txt" << good << true << "" << 1;
    QTest::newRow("missing file") << "gone.csv" << QByteArray() << false << "Failed to import file" << 0;
    QTest::newRow("empty file") << "empty.csv" << QByteArray() << true << kEmptyMessage << 0;
    QTest::newRow("header only") << "header.csv" << kHeader.toUtf8() << true << kEmptyMessage << 0;
    QTest::newRow("text after a NUL byte") << "nul.csv" << good + QByteArray("\0\n") + line("B", "b").toUtf8() << true << "" << 1;
    const QString tooMany = QStringLiteral("The selected file holds more than 10000 markers, the most one import takes.");
    QByteArray many = kHeader.toUtf8();
    for (int i = 0; i <= 10000; ++i) {
        many += "\n" + line(QStringLiteral("M%1").arg(i), QStringLiteral("u%1").arg(i)).toUtf8();
    }
    QTest::newRow("more rows than one import takes") << "many.csv" << many << true << tooMany << 0;
    // A file far larger than any marker list is refused before it is read.
    QByteArray huge = good;
    huge.append(QByteArray(64 * 1024 * 1024, ' '));
    QTest::newRow("larger than any marker file") << "huge.csv" << huge << true << tooMany << 0;
}

void ArMarkerControllerFilesTest::importFileChecks()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QFETCH(QString, message);
    QFETCH(int, imported);

    const QString path = create ? write(fileName, content) : _dir->filePath(fileName);
    QSignalSpy popup(_controller.get(), &ArMarkerController::showPopupChanged);
    _controller->importMarkers(QUrl::fromLocalFile(path));
    QCOMPARE(_controller->showPopup(), !message.isEmpty());
    QCOMPARE(_controller->popupMessage(), message);
    QCOMPARE(popup.count(), message.isEmpty() ? 0 : 1);
    QCOMPARE(_controller->getModel()->rowCount(), imported);
    _controller->setShowPopup(false);
    _controller->importMarkers(QUrl());
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Failed to import file"));
}

void ArMarkerControllerFilesTest::exportWritesTheFileImportReadsItBack()
{
    _controller->addCoTMarker(QStringLiteral("Net, one"), QStringLiteral("ext"), OrvaneQmlGlobal::Hostile,
                              QStringLiteral("/milspec/active/h-G.png"), QGeoCoordinate(47.2, 8.3, 900));
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("A", "a"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    const QString path = write(QStringLiteral("out.csv"), "old content that is longer than the markers are, surely longer");
    _controller->exportMarkers(QUrl::fromLocalFile(path));
    QVERIFY(!_controller->showPopup());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QCOMPARE(written, _controller->getModel()->getCsvFileContent());
    QVERIFY(written.startsWith(kHeader + "\n\"Net, one\",ext,External marker,Hostile,"));

    ArMarkerController other(environment());
    other.importMarkers(QUrl::fromLocalFile(path));
    QVERIFY(!other.showPopup());
    QCOMPARE(names(other.getModel()), QStringList({"Net, one", "A"}));
    // What comes from a file is this station's.
    QCOMPARE(other.getModel()->data(other.getModel()->getIndex(0), ArMarkerModel::IsLocalRole).toBool(), true);
}

void ArMarkerControllerFilesTest::exportFailures()
{
    const QString path = _dir->filePath(QStringLiteral("none.csv"));
    _controller->exportMarkers(QUrl::fromLocalFile(path));
    QCOMPARE(_controller->popupMessage(), QStringLiteral("No markers are available to export from the current session"));
    QVERIFY(!QFile::exists(path));
    _controller->setShowPopup(false);
    _controller->exportMarkers(QUrl());
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Supplied file path is empty"));
    _controller->setShowPopup(false);
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("A", "a"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    _controller->exportMarkers(QUrl::fromLocalFile(_dir->filePath(QStringLiteral("no/such/folder/m.csv"))));
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Failed to export file"));
    QVERIFY(_controller->showPopup());

    // A medium that opens but takes no byte (the kernel's full device answers every
    // write with "no space left"): the operator is told, as when it does not open.
    const QString full = QStringLiteral("/dev/full");
    if (!QFileInfo(full).isWritable()) {
        QSKIP("no /dev/full to write to");
    }
    _controller->exportMarkers(QUrl());
    _controller->setShowPopup(false);
    _controller->exportMarkers(QUrl::fromLocalFile(full));
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Failed to export file"));
    QVERIFY(_controller->showPopup());
    QVERIFY(QFileInfo::exists(full));
}

// The message text is notified with the flag only: a second message while the first is
// shown changes the text without a notification, and the flag is not raised twice.
void ArMarkerControllerFilesTest::secondMessageWaitsForTheFlag()
{
    QSignalSpy popup(_controller.get(), &ArMarkerController::showPopupChanged);
    _controller->exportMarkers(QUrl());
    QVERIFY(_controller->showPopup());
    QCOMPARE(popup.count(), 1);
    _controller->importMarkers(QUrl());
    QVERIFY(_controller->showPopup());
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Failed to import file"));
    QCOMPARE(popup.count(), 1);
    // Raising the flag that is already up says nothing either.
    _controller->setShowPopup(true);
    QCOMPARE(popup.count(), 1);
    _controller->setShowPopup(false);
    QCOMPARE(popup.count(), 2);
    _controller->exportMarkers(QUrl());
    QCOMPARE(popup.count(), 3);
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Supplied file path is empty"));
}

void ArMarkerControllerFilesTest::duplicatesAskAndResume()
{
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("OldB", "b") + "\n" + line("OldD", "d"), 0,
                                             OrvaneQmlGlobal::IO_ACTION_NONE, false);
    const QString path = write(QStringLiteral("dup.csv"), (kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n"
                                                           + line("C", "c") + "\n" + line("D", "d"))
                                                              .toUtf8());
    QSignalSpy question(_controller.get(), &ArMarkerController::showIoConflictChanged);
    _controller->importMarkers(QUrl::fromLocalFile(path));
    QVERIFY(_controller->showIoConflict());
    QCOMPARE(_controller->conflictMessage(),
             QStringLiteral("The following marker duplicates a unique id of an existing marker: B"));
    QCOMPARE(names(_controller->getModel()), QStringList({"OldB", "OldD", "A"}));

    // Replace without "apply to all": that one marker, then the next question.
    _controller->ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_REPLACE, false);
    QVERIFY(_controller->showIoConflict());
    QCOMPARE(_controller->conflictMessage(),
             QStringLiteral("The following marker duplicates a unique id of an existing marker: D"));
    QCOMPARE(names(_controller->getModel()), QStringList({"OldD", "A", "B", "C"}));
    _controller->ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_SKIP, true);
    QVERIFY(!_controller->showIoConflict());
    QVERIFY(!_controller->showPopup());
    QCOMPARE(names(_controller->getModel()), QStringList({"OldD", "A", "B", "C"}));
    QCOMPARE(question.count(), 4);
}

void ArMarkerControllerFilesTest::rejectedLinesOfEveryPassAreListed()
{
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("Old", "x"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    // A bad line before the duplicate and one after it.
    const QString path = write(QStringLiteral("bad.csv"),
                               (kHeader + "\nbroken\n" + line("X", "x") + "\n" + line("Y", "y") + "\nalso,broken").toUtf8());
    _controller->importMarkers(QUrl::fromLocalFile(path));
    QVERIFY(_controller->showIoConflict());
    QVERIFY(!_controller->showPopup());
    _controller->ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_SKIP, true);
    QVERIFY(_controller->showPopup());
    const QString message = _controller->popupMessage();
    QVERIFY(message.startsWith(QStringLiteral("The selected file contained markers with incomplete data. The following "
                                              "markers have not been imported:\n[")));
    QVERIFY(message.contains(QStringLiteral("Unknown name: row 1")));
    QVERIFY(message.contains(QStringLiteral("Unknown name: row 4")));

    // When only an earlier pass rejected lines, the import ends without a message.
    ArMarkerController quiet(environment());
    quiet.getModel()->parseCsvContent(kHeader + "\n" + line("Old", "x"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    const QString second = write(QStringLiteral("early.csv"), (kHeader + "\nbroken\n" + line("X", "x") + "\n" + line("Y", "y")).toUtf8());
    quiet.importMarkers(QUrl::fromLocalFile(second));
    quiet.ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_SKIP, false);
    QVERIFY(!quiet.showPopup());
    QCOMPARE(names(quiet.getModel()), QStringList({"Old", "Y"}));
}

void ArMarkerControllerFilesTest::networkMarkersReplaceOnlyNetworkMarkers()
{
    const QString local = _controller->getModel()->addSymbol(QGeoCoordinate(47.1, 8.1, 400), OrvaneQmlGlobal::Friendly);
    _controller->addCoTMarker(QStringLiteral("Hostile 1"), QStringLiteral("cot-1"), OrvaneQmlGlobal::Hostile,
                              QStringLiteral("/h.png"), QGeoCoordinate(47.2, 8.2, 10));
    _controller->addCoTMarker(QStringLiteral("Hostile 1b"), QStringLiteral("cot-1"), OrvaneQmlGlobal::Neutral,
                              QStringLiteral("/n.png"), QGeoCoordinate(47.3, 8.3, 20));
    ArMarkerModel* model = _controller->getModel();
    QCOMPARE(names(model), QStringList({"SKL Marker 1", "Hostile 1b"}));
    ArMarker* external = model->markerByUid(QStringLiteral("cot-1"));
    QCOMPARE(external->getCategory(), ArMarker::External);
    QCOMPARE(external->getDescription(), QStringLiteral("External marker"));
    QCOMPARE(external->getIcon(), QStringLiteral("/n.png"));
    QVERIFY(!external->getIsSelected());

    // A uid from the network never replaces a marker made here, and a position that is
    // not one is not taken.
    _controller->addCoTMarker(QStringLiteral("Intruder"), local, OrvaneQmlGlobal::Hostile, QString(),
                              QGeoCoordinate(10, 10, 10));
    _controller->addCoTMarker(QStringLiteral("Nowhere"), QStringLiteral("cot-2"), OrvaneQmlGlobal::Hostile, QString(),
                              QGeoCoordinate());
    QCOMPARE(names(model), QStringList({"SKL Marker 1", "Hostile 1b"}));
    QCOMPARE(model->markerByUid(local)->getCategory(), ArMarker::Local);

    // The tactical exchange sees the local marker only.
    const QList<CoTMarker> sent = _controller->localMarkers();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).name, QStringLiteral("SKL Marker 1"));
    QCOMPARE(sent.at(0).affiliation, QStringLiteral("f"));
    _controller->removeByUid(QStringLiteral("cot-1"));
    QCOMPARE(names(model), QStringList({"SKL Marker 1"}));
}

void ArMarkerControllerFilesTest::hidingMarkersClearsTheirVideoPlaces()
{
    ArMarkerModel* model = _controller->getModel();
    model->addSymbol(QStringLiteral("V"), QStringLiteral("v"), QGeoCoordinate(47, 8, 1), OrvaneQmlGlobal::None, QString(),
                     ArMarker::External);
    model->setData(QStringLiteral("v"), QPointF(0.4, 0.6), ArMarkerModel::VideoPositionRole);
    QVERIFY(model->markerByUid(QStringLiteral("v"))->getVideoPosition() != QPointF(0, 0));
    _bed.settings->manager->appSettings()->showMarkersInVideo()->setRawValue(false);
    QCOMPARE(model->markerByUid(QStringLiteral("v"))->getVideoPosition(), QPointF(0, 0));
    QVERIFY(!_controller->projectionRunning());
}

QTEST_MAIN(ArMarkerControllerFilesTest)
#include "tst_ArMarkerControllerFiles.moc"
