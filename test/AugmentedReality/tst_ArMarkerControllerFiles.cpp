// The marker controller's marker menu: the edit buffer, marker file export and import
// with the duplicate-uid question, the import opened as the menu does it (read on a
// worker, its rows put in a slice at a time, while the GUI thread goes on with its
// events, the outcome the direct import's), markers from the tactical network, and the
// setting that takes markers out of the video; real files in a temporary folder.

#include "ArMarkerController.h"
#include "ArMarkerMapModel.h"
#include "AppSettings.h"
#include "Support/PassCounter.h"
#include "GimbalSettings.h"
#include "PlanItemTestSupport.h"
#include "SettingsManager.h"
#include "TerrainTileManager.h"
#include "Terrain/TerrainIntersection.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>

namespace {

// Column order that line() and placedLine() fill in below. The exported text is also checked to
// start with exactly this line, so a change here must match what the model writes.
const QString kHeader = QStringLiteral("Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy");

// Gives each marker the same class and place, so a test tells its markers apart by name and uid
// alone. Nothing is quoted: a comma in either argument would shift every later column.
QString line(const QString& name, const QString& uid)
{
    // Both arguments go in through one arg() call, so a percent sign in the name is not taken for
    // a second placeholder.
    return QStringLiteral("%1,%2,Internal marker,Hostile,47.10000000,8.50000000,420.00000000,0,1,0").arg(name, uid);
}

QString placedLine(int i)
{
    // The first arg() fills both %1 places, since Qt replaces every occurrence of the lowest
    // placeholder. The later calls then take %2 to %5 in turn, so their order must follow the
    // columns.
    return QStringLiteral("M%1,u%1,Imported marker,%2,%3,%4,%5,0,1,0")
        .arg(i)
        .arg(i % 3 ? QStringLiteral("Friendly") : QStringLiteral("Unknown"))
        .arg(47.0 + (i % 97) * 0.001, 0, 'f', 8)
        .arg(8.0 + (i / 97) * 0.001, 0, 'f', 8)
        .arg(400.0 + i % 50, 0, 'f', 8);
}

// Every marker as the views see it, in row order.
QStringList rows(ArMarkerModel* model)
{
    // Reads through the roles rather than the marker objects, so two models compare equal only if
    // a view would show the same. Selection and the local flag are not part of the text.
    // Coordinates print with five decimals, which keeps the 0.001 steps of placedLine() apart.
    QStringList list;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->getIndex(row);
        const QGeoCoordinate place = model->data(index, ArMarkerModel::PositionRole).value<QGeoCoordinate>();
        list << QStringList{model->data(index, ArMarkerModel::NameRole).toString(),
                            model->data(index, ArMarkerModel::UidRole).toString(),
                            model->data(index, ArMarkerModel::DescriptionRole).toString(),
                            model->data(index, ArMarkerModel::AffiliationTypeRole).toString(),
                            model->data(index, ArMarkerModel::IconRole).toString(),
                            model->data(index, ArMarkerModel::CategoryRole).toString(),
                            place.toString(QGeoCoordinate::Degrees)}
                    .join(QLatin1Char('|'));
    }
    return list;
}

// Row order is kept because tests rely on it: a replaced marker leaves its old row and comes back
// at the end of the list.
QStringList names(ArMarkerModel* model)
{
    QStringList list;
    for (int row = 0; row < model->rowCount(); ++row) {
        list << model->data(model->getIndex(row), ArMarkerModel::NameRole).toString();
    }
    return list;
}

// Expected both for a file without a byte and for one that has only the header line, with or
// without its line end. Compared as a whole, so the wording must equal the controller's.
const QString kEmptyMessage = QStringLiteral("The selected file is either empty or does not contain the minimum data required "
                                             "to import. Please check the file and try again.");

} // namespace

// Qt Test runs the private slots in the order declared, with init() and cleanup() around every
// test and every data row. The settings bed lives for the whole run, while controller, folder and
// message list are new each time, so no marker or file passes from one test to the next.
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
    void openedImportKeepsTheGuiThreadTurning();
    void openedImportSameOutcomeAsTheDirectImport_data();
    void openedImportSameOutcomeAsTheDirectImport();
    void fileAskedWhileImportingIsRefused();

private:
    // Opening with WriteOnly drops what a file of that name held. The QFile is closed when it goes
    // out of scope, so the bytes are on disk by the time the caller hands the returned path to an
    // import.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = _dir->filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    // Every controller made from this shares the bed's settings, so a raw value set in a test
    // reaches them all. The message callback keeps a pointer to this test object, which therefore
    // has to outlive the controllers.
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
    // Makes the type known to Qt's meta-type system at run time, before the bed starts, so signals
    // and spies can carry it.
    qRegisterMetaType<std::optional<QGeoCoordinate>>();
    _bed.start();
}

void ArMarkerControllerFilesTest::cleanupTestCase()
{
    _bed.stop();
}

void ArMarkerControllerFilesTest::init()
{
    // The order matters: the controller built at the end takes its settings from the bed, so the
    // bed is reset and the video setting put in place first. Setting it to true undoes the test
    // that turns it off.
    _bed.reset();
    _bed.settings->manager->appSettings()->showMarkersInVideo()->setRawValue(true);
    _dir = std::make_unique<QTemporaryDir>();
    _messages.clear();
    _controller = std::make_unique<ArMarkerController>(environment());
}

void ArMarkerControllerFilesTest::cleanup()
{
    // The controller goes first, while the folder and the settings it was given still exist.
    _controller.reset();
    _dir.reset();
    // Every terrain query a test started has its answer (a query goes with its answer)
    // before the next test replaces the terrain service.
    QTRY_COMPARE(TerrainTileManager::instance()->pendingRequestCount(), 0);
    // Objects given to deleteLater() otherwise wait for an event loop to come round. This destroys
    // them now, before the next init() resets the bed under them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ArMarkerControllerFilesTest::savedDeletionsAndEditsReachTheModel()
{
    // Fills the model straight from text, without a file, so the test begins with four known
    // markers and no popup.
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("A", "a") + "\n" + line("B", "b") + "\n" + line("C", "c")
                                                 + "\n" + line("D", "d"),
                                             0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    ArMarkerModel* buffer = _controller->getBuffer();
    // Copies the model's markers into the edit buffer. The buffer object itself stays the same, so
    // the pointer fetched before the reset can be used on.
    _controller->resetBuffer();
    QCOMPARE(names(buffer), QStringList({"A", "B", "C", "D"}));

    // Two deletions before one save remove both groups.
    buffer->setData(QStringLiteral("a"), true, ArMarkerModel::SelectedRole);
    // Takes the marker out of the buffer only and remembers its uid for the save. The second call
    // must add c and d to the remembered a; if it started a new list, A would survive the save.
    _controller->bufferRemoveSelected();
    buffer->setData(QStringLiteral("c"), true, ArMarkerModel::SelectedRole);
    buffer->setData(QStringLiteral("d"), true, ArMarkerModel::SelectedRole);
    _controller->bufferRemoveSelected();
    buffer->setData(QStringLiteral("b"), QStringLiteral("Bravo"), ArMarkerModel::NameRole);
    // Until the save the model still has all four markers under their old names, although the
    // buffer is down to one.
    QCOMPARE(names(_controller->getModel()), QStringList({"A", "B", "C", "D"}));
    _controller->saveChanges();
    QCOMPARE(names(_controller->getModel()), QStringList({"Bravo"}));
    // The remembered uids are used up by the save; left in place, they would be removed again by
    // the next one.
    QCOMPARE(_controller->pendingRemovalCount(), 0);

    // A save without edits changes nothing.
    QSignalSpy changed(_controller->getModel(), &QAbstractItemModel::dataChanged);
    // The two spies together cover a changed value and a changed number of markers, so a sum of 0
    // means that the save touched neither.
    QSignalSpy size(_controller->getModel(), &ArMarkerModel::sizeChanged);
    _controller->saveChanges();
    QCOMPARE(changed.count() + size.count(), 0);

    // The buffer stays usable after a save and holds the one marker left, Bravo. Selecting it
    // there must leave the model's own selection alone.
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
    // The reset brings the deleted marker back into the buffer from the model, which never lost
    // it.
    QCOMPARE(names(_controller->getBuffer()), QStringList({"A", "B"}));
    _controller->getBuffer()->setData(QStringLiteral("b"), QStringLiteral("Bravo"), ArMarkerModel::NameRole);
    _controller->saveChanges();
    // Two things in one comparison: Bravo shows that the later edit was saved, and A that the
    // abandoned deletion was not carried out with it.
    QCOMPARE(names(_controller->getModel()), QStringList({"A", "Bravo"}));
}

void ArMarkerControllerFilesTest::importFileChecks_data()
{
    // An empty message stands for an import that ends without a popup. Where create is false
    // nothing is written, so the import gets a path with no file behind it.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("imported");

    const QByteArray good = (kHeader + "\n" + line("A", "a")).toUtf8();
    // The suffix is compared with its case, so this file is refused by name although its content
    // is good.
    QTest::newRow("upper-case suffix") << "markers.CSV" << good << true
                                       << "Failed to import file, only csv files are supported" << 0;
    // The counterpart: .csv is accepted inside the name, not just at its end, and the one marker
    // arrives.
    QTest::newRow("suffix inside the name") << "a.csv.txt" << good << true << "" << 1;
    QTest::newRow("missing file") << "gone.csv" << QByteArray() << false << "Failed to import file" << 0;
    QTest::newRow("empty file") << "empty.csv" << QByteArray() << true << kEmptyMessage << 0;
    QTest::newRow("header only") << "header.csv" << kHeader.toUtf8() << true << kEmptyMessage << 0;
    // A file that ends its last line, as editors write it, holds just its markers.
    QTest::newRow("last line ended") << "ended.csv" << good + "\n" << true << "" << 1;
    // The carriage return must neither stick to the last column nor count as a row of its own.
    QTest::newRow("lines ended by CR LF") << "windows.csv" << (kHeader + "\r\n" + line("A", "a") + "\r\n").toUtf8() << true
                                          << "" << 1;
    QTest::newRow("header line ended") << "header-ended.csv" << kHeader.toUtf8() + "\n" << true << kEmptyMessage << 0;
    // The first newline ends A's line, the second ends an empty line after it. Counting the header
    // as row 0, A is row 1 and the empty line row 2. A is still imported, so this row expects a
    // message and a marker together.
    QTest::newRow("an empty line before the end") << "blank.csv" << good + "\n\n" << true
        << "The selected file contained markers with incomplete data. The following markers have not been imported:\n"
           "[Unknown name: row 2]"
        << 1;
    QTest::newRow("text after a NUL byte") << "nul.csv" << good + QByteArray("\0\n") + line("B", "b").toUtf8() << true << "" << 1;
    const QString tooMany = QStringLiteral("The selected file holds more than 10000 markers, the most one import takes.");
    QByteArray many = kHeader.toUtf8();
    // The loop includes 10000, which makes 10001 rows, one more than the limit. The whole file is
    // refused, not cut off at the limit, hence 0 imported.
    for (int i = 0; i <= 10000; ++i) {
        many += "\n" + line(QStringLiteral("M%1").arg(i), QStringLiteral("u%1").arg(i)).toUtf8();
    }
    QTest::newRow("more rows than one import takes") << "many.csv" << many << true << tooMany << 0;
    // A file far larger than any marker list is refused before it is read.
    QByteArray huge = good;
    // Adds 64 MiB of spaces behind a valid row. The expected answer is that of too many rows, and
    // the valid row is not taken either.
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
    // A failed or partly failed import notifies once, when the flag goes up; a clean one does not
    // notify at all.
    QCOMPARE(popup.count(), message.isEmpty() ? 0 : 1);
    QCOMPARE(_controller->getModel()->rowCount(), imported);
    _controller->setShowPopup(false);
    // An empty URL gives the same text as a missing file, whatever the import before it left
    // behind.
    _controller->importMarkers(QUrl());
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Failed to import file"));
}

void ArMarkerControllerFilesTest::exportWritesTheFileImportReadsItBack()
{
    // The comma in the name forces the export to quote it, and the reading side to undo the
    // quotes. Coming from the network, the marker is an external one, so both categories are in
    // the file.
    _controller->addCoTMarker(QStringLiteral("Net, one"), QStringLiteral("ext"), OrvaneQmlGlobal::Hostile,
                              QStringLiteral("/milspec/active/h-G.png"), QGeoCoordinate(47.2, 8.3, 900));
    // Parsing adds to the list and does not clear it: A takes its place behind the network marker.
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("A", "a"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    const QString path = write(QStringLiteral("out.csv"), "old content that is longer than the markers are, surely longer");
    _controller->exportMarkers(QUrl::fromLocalFile(path));
    QVERIFY(!_controller->showPopup());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // The file must be the model's own text as UTF-8 and nothing else, although something already
    // stood at that path.
    QCOMPARE(written, _controller->getModel()->getCsvFileContent());
    QVERIFY(written.startsWith(kHeader + "\n\"Net, one\",ext,External marker,Hostile,"));

    // A second controller starts with an empty model, so whatever it shows can only have come out
    // of the file.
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
    // With no marker to write, the export stops before it opens the path, so no empty file is
    // left.
    QVERIFY(!QFile::exists(path));
    _controller->setShowPopup(false);
    // The list is still empty here, yet the message is about the path: the path is checked before
    // the number of markers.
    _controller->exportMarkers(QUrl());
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Supplied file path is empty"));
    _controller->setShowPopup(false);
    // Without a marker the export would end at the check above and never try to open the file in
    // the missing folder.
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("A", "a"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    _controller->exportMarkers(QUrl::fromLocalFile(_dir->filePath(QStringLiteral("no/such/folder/m.csv"))));
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Failed to export file"));
    QVERIFY(_controller->showPopup());

    // A medium that opens but takes no byte (the kernel's full device answers every
    // write with "no space left"): the operator is told, as when it does not open.
    const QString full = QStringLiteral("/dev/full");
    // The device is found on Linux; elsewhere the test ends here as skipped, after the checks
    // above have run.
    if (!QFileInfo(full).isWritable()) {
        QSKIP("no /dev/full to write to");
    }
    // Puts a different text in the popup first. The text expected next is the one already shown,
    // so without this the comparison would hold even if the export to the full device said
    // nothing.
    _controller->exportMarkers(QUrl());
    _controller->setShowPopup(false);
    _controller->exportMarkers(QUrl::fromLocalFile(full));
    QCOMPARE(_controller->popupMessage(), QStringLiteral("Failed to export file"));
    QVERIFY(_controller->showPopup());
    // A failed export must not remove or replace what stands at its path.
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
    // Lowering the flag is a change too, so the count goes 1, 2, 3 for raised, lowered and raised
    // again.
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
    // Counts every change of the question flag, up and down, for the total at the end.
    QSignalSpy question(_controller.get(), &ArMarkerController::showIoConflictChanged);
    _controller->importMarkers(QUrl::fromLocalFile(path));
    QVERIFY(_controller->showIoConflict());
    QCOMPARE(_controller->conflictMessage(),
             QStringLiteral("The following marker duplicates a unique id of an existing marker: B"));
    // The import stops at the first duplicate with the rows before it already in the list: A is
    // there, while B, C and D wait for the answer.
    QCOMPARE(names(_controller->getModel()), QStringList({"OldB", "OldD", "A"}));

    // Replace without "apply to all": that one marker, then the next question.
    _controller->ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_REPLACE, false);
    QVERIFY(_controller->showIoConflict());
    QCOMPARE(_controller->conflictMessage(),
             QStringLiteral("The following marker duplicates a unique id of an existing marker: D"));
    // Replacing takes OldB out and appends B, so OldD moves up to the first row. C has no
    // duplicate and follows without a question, and the import halts again at D.
    QCOMPARE(names(_controller->getModel()), QStringList({"OldD", "A", "B", "C"}));
    // Skipping keeps OldD and drops the file's D. A skipped duplicate is not an incomplete line,
    // so the import ends without a popup.
    _controller->ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_SKIP, true);
    QVERIFY(!_controller->showIoConflict());
    QVERIFY(!_controller->showPopup());
    QCOMPARE(names(_controller->getModel()), QStringList({"OldD", "A", "B", "C"}));
    // Two questions, each raised and lowered once. The flag therefore drops between B and D even
    // though the next question comes within the same response.
    QCOMPARE(question.count(), 4);
}

void ArMarkerControllerFilesTest::rejectedLinesOfEveryPassAreListed()
{
    // The existing uid x splits the import into two passes, one up to the question and one after
    // the answer.
    _controller->getModel()->parseCsvContent(kHeader + "\n" + line("Old", "x"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    // A bad line before the duplicate and one after it.
    const QString path = write(QStringLiteral("bad.csv"),
                               (kHeader + "\nbroken\n" + line("X", "x") + "\n" + line("Y", "y") + "\nalso,broken").toUtf8());
    _controller->importMarkers(QUrl::fromLocalFile(path));
    QVERIFY(_controller->showIoConflict());
    // Row 1 is already rejected at this point, but nothing is said while the question is open.
    QVERIFY(!_controller->showPopup());
    _controller->ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_SKIP, true);
    QVERIFY(_controller->showPopup());
    const QString message = _controller->popupMessage();
    QVERIFY(message.startsWith(QStringLiteral("The selected file contained markers with incomplete data. The following "
                                              "markers have not been imported:\n[")));
    // Row numbers count from the header as 0: broken is row 1, X row 2, Y row 3 and the last line
    // row 4. Each pass found one of the two, so the rejected lines have to be kept across the
    // question.
    QVERIFY(message.contains(QStringLiteral("Unknown name: row 1")));
    QVERIFY(message.contains(QStringLiteral("Unknown name: row 4")));

    // When only an earlier pass rejected lines, the import ends without a message.
    ArMarkerController quiet(environment());
    quiet.getModel()->parseCsvContent(kHeader + "\n" + line("Old", "x"), 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    const QString second = write(QStringLiteral("early.csv"), (kHeader + "\nbroken\n" + line("X", "x") + "\n" + line("Y", "y")).toUtf8());
    quiet.importMarkers(QUrl::fromLocalFile(second));
    // X is the only duplicate, so its answer lets the import run to the end; the pass that follows
    // sees nothing but the good line Y.
    quiet.ioConflictResponse(OrvaneQmlGlobal::IO_ACTION_SKIP, false);
    QVERIFY(!quiet.showPopup());
    QCOMPARE(names(quiet.getModel()), QStringList({"Old", "Y"}));
}

void ArMarkerControllerFilesTest::networkMarkersReplaceOnlyNetworkMarkers()
{
    // Returns the uid made for the new marker, which is used below as the uid of a network
    // message. The default name, SKL Marker 1, is given by the model.
    const QString local = _controller->getModel()->addSymbol(QGeoCoordinate(47.1, 8.1, 400), OrvaneQmlGlobal::Friendly);
    _controller->addCoTMarker(QStringLiteral("Hostile 1"), QStringLiteral("cot-1"), OrvaneQmlGlobal::Hostile,
                              QStringLiteral("/h.png"), QGeoCoordinate(47.2, 8.2, 10));
    // The same uid again with another name, affiliation, icon and place: the first network marker
    // is replaced, not joined by a second one.
    _controller->addCoTMarker(QStringLiteral("Hostile 1b"), QStringLiteral("cot-1"), OrvaneQmlGlobal::Neutral,
                              QStringLiteral("/n.png"), QGeoCoordinate(47.3, 8.3, 20));
    ArMarkerModel* model = _controller->getModel();
    QCOMPARE(names(model), QStringList({"SKL Marker 1", "Hostile 1b"}));
    // Looked up after the replacement, so the checks that follow read the marker now in the list.
    ArMarker* external = model->markerByUid(QStringLiteral("cot-1"));
    QCOMPARE(external->getCategory(), ArMarker::External);
    QCOMPARE(external->getDescription(), QStringLiteral("External marker"));
    QCOMPARE(external->getIcon(), QStringLiteral("/n.png"));
    QVERIFY(!external->getIsSelected());

    // A uid from the network never replaces a marker made here, and a position that is
    // not one is not taken.
    _controller->addCoTMarker(QStringLiteral("Intruder"), local, OrvaneQmlGlobal::Hostile, QString(),
                              QGeoCoordinate(10, 10, 10));
    // A default-made QGeoCoordinate is invalid. The uid is new, so the position is the only ground
    // for refusing this marker.
    _controller->addCoTMarker(QStringLiteral("Nowhere"), QStringLiteral("cot-2"), OrvaneQmlGlobal::Hostile, QString(),
                              QGeoCoordinate());
    QCOMPARE(names(model), QStringList({"SKL Marker 1", "Hostile 1b"}));
    QCOMPARE(model->markerByUid(local)->getCategory(), ArMarker::Local);

    // The tactical exchange sees the local marker only.
    const QList<CoTMarker> sent = _controller->localMarkers();
    // The network marker is still in the list but is left out, so what came from the network is
    // not sent back to it.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).name, QStringLiteral("SKL Marker 1"));
    // The exchange uses a letter for the affiliation: Friendly goes out as f.
    QCOMPARE(sent.at(0).affiliation, QStringLiteral("f"));
    _controller->removeByUid(QStringLiteral("cot-1"));
    QCOMPARE(names(model), QStringList({"SKL Marker 1"}));
}

void ArMarkerControllerFilesTest::hidingMarkersClearsTheirVideoPlaces()
{
    ArMarkerModel* model = _controller->getModel();
    model->addSymbol(QStringLiteral("V"), QStringLiteral("v"), QGeoCoordinate(47, 8, 1), OrvaneQmlGlobal::None, QString(),
                     ArMarker::External);
    // Sets the place in the picture by hand, so that the test needs no video or projection to have
    // one.
    model->setData(QStringLiteral("v"), QPointF(0.4, 0.6), ArMarkerModel::VideoPositionRole);
    // The point (0, 0) stands for no place. Without this check the comparison below would also
    // pass if the place had never been set.
    QVERIFY(model->markerByUid(QStringLiteral("v"))->getVideoPosition() != QPointF(0, 0));
    _bed.settings->manager->appSettings()->showMarkersInVideo()->setRawValue(false);
    // Checked without a turn of the event loop: the changed setting has to reach the controller
    // and clear the places before setRawValue() returns.
    QCOMPARE(model->markerByUid(QStringLiteral("v"))->getVideoPosition(), QPointF(0, 0));
    QVERIFY(!_controller->projectionRunning());
}

// 9,000 rows, with the video overlay of the program's resources on the model, as the fly
// view shows it: the direct import puts the whole file in within one pass of the event
// loop; the opened one lets the loop turn between slices of rows, none larger than a
// slice. The same markers come of both.
void ArMarkerControllerFilesTest::openedImportKeepsTheGuiThreadTurning()
{
    QString content = kHeader;
    // Stays under the 10000 rows one import takes, yet is large enough to need many slices.
    for (int i = 0; i < 9000; ++i) {
        content += QLatin1Char('\n') + placedLine(i);
    }
    const QString path = write(QStringLiteral("large.csv"), content.toUtf8());

    ArMarkerMapModel::registerQmlType();
    // Locals are destroyed in reverse order, so the overlay items go before the window and both
    // before the engine that made them.
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(400, 300);
    std::vector<std::unique_ptr<QQuickItem>> overlays;
    // Each overlay gets its own context, in which the name arMarkerController stands for another
    // controller; the same QML can so show both models at once. The unique_ptr owns the item, and
    // setParentItem() only places it in the scene.
    const auto showOn = [&](ArMarkerController& controller) {
        auto* context = new QQmlContext(engine.rootContext(), &window);
        context->setContextProperty(QStringLiteral("arMarkerController"), &controller);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/FlyView/ArMarkerVideoOverlay.qml")));
        overlays.emplace_back(qobject_cast<QQuickItem*>(component.create(context)));
        QVERIFY2(overlays.back(), qPrintable(component.errorString()));
        overlays.back()->setParentItem(window.contentItem());
        overlays.back()->setSize(QSizeF(400, 300));
    };
    ArMarkerController direct(environment());
    showOn(direct);
    // Both overlays stand in the one window, so either import has a view attached to its model
    // that must follow the new rows.
    showOn(*_controller);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The rows each pass of the event loop put in the list, by pass.
    PassCounter passes;
    const auto rowsByPass = [&](QAbstractItemModel* model, std::map<quint64, int>& counts) {
        // The signal gives an inclusive range, so rows 0 to 199 count as 199 - 0 + 1 = 200. The
        // sum is kept per pass, so several inserts within one pass are added up and cannot hide
        // behind small single ranges.
        return QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                                [&](const QModelIndex&, int first, int last) { counts[passes.pass()] += last - first + 1; });
    };
    std::map<quint64, int> directRows;
    const auto directInserts = rowsByPass(direct.getModel(), directRows);
    direct.importMarkers(QUrl::fromLocalFile(path));
    QObject::disconnect(directInserts);
    QCOMPARE(direct.getModel()->rowCount(), 9000);
    // One key in the map: all 9000 rows came before the event loop turned again.
    QCOMPARE(directRows.size(), std::size_t(1));
    // The window drawn with the direct import's markers before the other import starts.
    QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
    // Asks for a frame and waits until it is shown, so the work of drawing the first 9000 markers
    // does not fall into the import measured next.
    window.update();
    QTRY_VERIFY_WITH_TIMEOUT(drawn.count() > 0, 30000);

    QSignalSpy importing(_controller.get(), &ArMarkerController::importingChanged);
    std::map<quint64, int> openedRows;
    const auto openedInserts = rowsByPass(_controller->getModel(), openedRows);
    _controller->openMarkerFile(QUrl::fromLocalFile(path));
    // The call returns with the import still running; the rows arrive while the wait below turns
    // the event loop.
    QVERIFY(_controller->importing());
    QTRY_VERIFY_WITH_TIMEOUT(!_controller->importing(), 60000);
    QObject::disconnect(openedInserts);
    int largest = 0;
    for (const auto& pass : openedRows) {
        largest = std::max(largest, pass.second);
    }
    QVERIFY2(largest <= ArMarkerController::kImportSliceRows, qPrintable(QStringLiteral("%1 rows in one pass").arg(largest)));
    // Integer division gives the least number of passes that full slices would need. It guards the
    // other side of the check above, which would also hold if no row had been counted.
    QVERIFY2(openedRows.size() >= std::size_t(9000 / ArMarkerController::kImportSliceRows),
             qPrintable(QStringLiteral("the rows came in %1 passes").arg(openedRows.size())));
    // Once when the import starts and once when it ends, with no flicker between slices.
    QCOMPARE(importing.count(), 2);
    QCOMPARE(rows(_controller->getModel()), rows(direct.getModel()));
    QVERIFY(!_controller->showPopup());
    QVERIFY(!_controller->showIoConflict());
}

void ArMarkerControllerFilesTest::openedImportSameOutcomeAsTheDirectImport_data()
{
    QTest::addColumn<QStringList>("before");     // the lines in the list before the import
    QTest::addColumn<QStringList>("file");
    // The sign carries the "apply to all" choice, which works only for actions whose number is not
    // 0.
    QTest::addColumn<QList<int>>("answers");     // each question's answer: the action, negative for all

    QStringList many;
    for (int i = 0; i < 450; ++i) {
        many << placedLine(i);
    }
    QTest::newRow("rows of several slices") << QStringList() << many << QList<int>();
    QStringList broken = many;
    // Three kinds of bad row, far apart: too few columns near the start, a full row whose
    // coordinates are not numbers in the middle, and a short one at the very end.
    broken[3] = QStringLiteral("broken");
    broken[260] = QStringLiteral("M260,u260,bad,Hostile,north,east,0,0,1,0");
    broken.last() = QStringLiteral("also,broken");
    QTest::newRow("bad rows in several slices") << QStringList() << broken << QList<int>();
    // Markers already there whose uids come again in later slices, and a row a later row
    // of the same file replaces.
    QStringList again = many;
    // Row 420 now repeats uid u7, which the file itself brought in at row 7. The duplicate is thus
    // met only because earlier slices are already in the list.
    again[420] = placedLine(7);
    // These uids match rows 5, 250 and 399 of the file, so the questions come up in different
    // parts of the import.
    const QStringList there{line("Old5", "u5"), line("Old250", "u250"), line("Old399", "u399")};
    QTest::newRow("duplicates replaced for all") << there << again << QList<int>{-int(OrvaneQmlGlobal::IO_ACTION_REPLACE)};
    QTest::newRow("duplicates skipped for all") << there << again << QList<int>{-int(OrvaneQmlGlobal::IO_ACTION_SKIP)};
    // Four questions for four answers: u5 is replaced, u250 skipped, u399 replaced, and the u5
    // added at the end is skipped. The rejected lines have to be gathered across all these stops
    // as well.
    QTest::newRow("duplicates answered one at a time")
        << there << broken + QStringList{placedLine(5)}
        << QList<int>{int(OrvaneQmlGlobal::IO_ACTION_REPLACE), int(OrvaneQmlGlobal::IO_ACTION_SKIP),
                      int(OrvaneQmlGlobal::IO_ACTION_REPLACE), -int(OrvaneQmlGlobal::IO_ACTION_SKIP)};
    // The markers put in beforehand are needed here and in the last row: the file adds none, and
    // the comparison insists on a list that is not empty.
    QTest::newRow("header only") << there << QStringList() << QList<int>();
    QStringList tooMany;
    // Counting up to and including the limit gives one row too many.
    for (int i = 0; i <= ArMarkerModel::maxImportMarkers; ++i) {
        tooMany << placedLine(i);
    }
    QTest::newRow("more rows than one import takes") << there << tooMany << QList<int>();
}

// The same file imported both ways, each question answered the same: the same markers in
// the same order, the same questions and the same messages.
void ArMarkerControllerFilesTest::openedImportSameOutcomeAsTheDirectImport()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, file);
    QFETCH(QList<int>, answers);
    const QString path = write(QStringLiteral("markers.csv"), (QStringList{kHeader} + file).join(QLatin1Char('\n')).toUtf8());

    struct Outcome {
        QStringList rows;
        QStringList said;     // the questions and messages, in order
    };
    // Runs one whole import in a controller of its own, so the second run starts from the same
    // list as the first and sees none of its markers.
    const auto import = [&](bool opened) {
        ArMarkerController controller(environment());
        if (!before.isEmpty()) {
            controller.getModel()->parseCsvContent((QStringList{kHeader} + before).join(QLatin1Char('\n')), 0,
                                                   OrvaneQmlGlobal::IO_ACTION_NONE, false);
        }
        Outcome outcome;
        // Connected after the list is filled, so only the import's own messages are noted. The
        // flag also notifies when it goes down, hence the test for a raised one.
        QObject::connect(&controller, &ArMarkerController::showPopupChanged, [&]() {
            if (controller.showPopup()) {
                outcome.said << controller.popupMessage();
            }
        });
        QObject::connect(&controller, &ArMarkerController::conflictMessageChanged,
                         [&]() { outcome.said << controller.conflictMessage(); });
        // The direct import is finished or asking when its call returns; the opened one needs the
        // event loop to get there.
        const auto settled = [&]() {
            if (opened) {
                QTRY_VERIFY_WITH_TIMEOUT(!controller.importing(), 60000);
            }
        };
        if (opened) {
            controller.openMarkerFile(QUrl::fromLocalFile(path));
        } else {
            controller.importMarkers(QUrl::fromLocalFile(path));
        }
        settled();
        for (int answer : answers) {
            if (!controller.showIoConflict()) {
                break;
            }
            // Splits the number again: -n becomes action n for all remaining duplicates, n the
            // same action for this one alone.
            controller.ioConflictResponse(OrvaneQmlGlobal::IoConflictAction(qAbs(answer)), answer < 0);
            // An answer sets the opened import going again, so it must settle before the next look
            // at the question flag.
            settled();
        }
        // Closes the record with how the import stood, so a run that still waits for an answer
        // cannot pass for one that ended.
        outcome.said << (controller.showIoConflict() ? QStringLiteral("still asking") : QStringLiteral("done"));
        outcome.rows = rows(controller.getModel());
        return outcome;
    };
    const Outcome direct = import(false);
    const Outcome opened = import(true);
    // Two empty lists would be equal as well; this makes sure there is something to compare.
    QVERIFY(!direct.rows.isEmpty());
    QCOMPARE(opened.rows, direct.rows);
    QCOMPARE(opened.said, direct.said);
}

// A second file while one is being imported is refused, and said so; the first goes on.
void ArMarkerControllerFilesTest::fileAskedWhileImportingIsRefused()
{
    QStringList file;
    // Enough rows that the import is still under way when the second file is asked for. No event
    // loop turns between the two requests, so the first cannot finish in the meantime.
    for (int i = 0; i < 1000; ++i) {
        file << placedLine(i);
    }
    const QString path = write(QStringLiteral("first.csv"), (QStringList{kHeader} + file).join(QLatin1Char('\n')).toUtf8());
    const QString other = write(QStringLiteral("other.csv"), (kHeader + "\n" + line("A", "a")).toUtf8());
    _controller->openMarkerFile(QUrl::fromLocalFile(path));
    QVERIFY(_controller->importing());
    _controller->importMarkers(QUrl::fromLocalFile(other));
    QVERIFY(_controller->showPopup());
    // The text names the refused file by its path, not the one being imported.
    QCOMPARE(_controller->popupMessage(), QStringLiteral("A marker file is still being imported: %1 was not imported.").arg(other));
    // Lowered so that the second refusal, this time through openMarkerFile(), has to raise the
    // flag itself.
    _controller->setShowPopup(false);
    _controller->openMarkerFile(QUrl::fromLocalFile(other));
    QVERIFY(_controller->showPopup());
    QTRY_VERIFY_WITH_TIMEOUT(!_controller->importing(), 60000);
    // Exactly the first file's rows: the refusals neither stopped that import nor queued the other
    // file for later.
    QCOMPARE(_controller->getModel()->rowCount(), 1000);
    QVERIFY(!_controller->getModel()->uidExists(QStringLiteral("a")));
}

// Supplies main() and runs the slots above. The moc file has to be included below the class
// because Q_OBJECT is used in a source file, not a header.
QTEST_MAIN(ArMarkerControllerFilesTest)
#include "tst_ArMarkerControllerFiles.moc"
