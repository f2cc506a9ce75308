/*
 * Builds a small QML scene around a file dialog, works the desktop dialog with key presses and
 * checks what comes back. Each test hands the dialog's QML text to _openEditor, which wraps it in
 * an Item with a polygon and puts it in a window. _pick then opens the dialog and types a path,
 * and the handlers in the QML text append the accepted path to the scene's loaded or saved list,
 * which the test reads. A fresh settings manager, host and temporary folder are made before each
 * data row. Afterwards cleanup takes the scene down in dependency order and fails the row if the
 * engine recorded a message.
 */
#include "ScreensTestSupport.h"
#include "Vehicle/VehicleTestSupport.h"

#include "AppSettings.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QQuickWindow>

#include <memory>

// The polygon file dialog as a map-shape editor uses it: opened in the mission folder
// with the KML/SHP filter, the file the operator picks in it is loaded into the
// editor's polygon. Files made by ogr2ogr import; a file that holds no usable polygon
// is reported and leaves the polygon as it was.
class PolygonFileDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensWithTheFiltersInTheMissionFolder();
    void chosenFileLoadsIntoThePolygon_data();
    void chosenFileLoadsIntoThePolygon();
    void extensionsAloneMakeTheFilter_data();
    void extensionsAloneMakeTheFilter();
    void savingAddsThePrimaryExtension_data();
    void savingAddsThePrimaryExtension();

private:
    // The editor stand-in with its polygon and dialog, shown in a window.
    void _openEditor(const QByteArray& dialog);
    // Opens the dialog and types the file's path into the desktop's dialog, as the operator does.
    void _pick(const QString& file);
    static QFileDialog* _openDesktopDialog();
    // Writes a GeoJSON square and converts it with ogr2ogr to the driver's format.
    QString _converted(const QString& driver, const QString& name);
    // These lookups search below _editor, so they are for use after _openEditor has built the
    // scene.
    QObject* _dialog() const { return findNamed(_editor, QStringLiteral("polygonFileDialog")); }
    QObject* _platformDialog() const { return findNamed(_editor, QStringLiteral("platformFileDialog")); }
    OrvMapPolygon* _polygon() const { return qobject_cast<OrvMapPolygon*>(findNamed(_editor, QStringLiteral("polygon"))); }

    ScreensEnvironment*              _env = nullptr;
    // ScreensGlobal::settings points at this same object without owning it, so the global has to
    // be cleared before this is reset.
    std::unique_ptr<SettingsManager> _settings;
    std::unique_ptr<RecordingVehicleHost> _host;
    std::unique_ptr<QTemporaryDir>   _files;
    // Has to outlive _editor, whose QML objects run in this engine.
    std::unique_ptr<RecordingEngine> _engine;
    std::unique_ptr<QQuickWindow>    _window;
    // Owned by hand: the window is only its visual parent and does not delete it.
    QObject*                         _editor = nullptr;
};

// Latitude comes first, and the ring is left open: four corners, with the first not repeated.
static const QList<QGeoCoordinate> kSquare = {
    QGeoCoordinate(47.37, 8.54), QGeoCoordinate(47.37, 8.55), QGeoCoordinate(47.38, 8.55), QGeoCoordinate(47.38, 8.54),
};
// More than a degree away from the square in both directions, so no vertex of one can pass for a
// vertex of the other.
static const QList<QGeoCoordinate> kTriangle = {
    QGeoCoordinate(46.0, 7.0), QGeoCoordinate(46.0, 7.01), QGeoCoordinate(46.01, 7.0),
};

void PolygonFileDialogTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("PolygonFileDialogTest"));
}

void PolygonFileDialogTest::cleanupTestCase()
{
    delete _env;
}

// Runs before every data row, so each conversion starts in an empty folder and no row sees the
// files of another.
void PolygonFileDialogTest::init()
{
    _settings.reset(makeSettingsManager());
    ScreensGlobal::settings = _settings.get();
    _host.reset(new RecordingVehicleHost);
    _files.reset(new QTemporaryDir);
}

// The order matters: the scene goes while its engine still lives, and the global settings pointer
// is cleared before the settings are freed.
void PolygonFileDialogTest::cleanup()
{
    if (auto* item = qobject_cast<QQuickItem*>(_editor)) {
        item->setParentItem(nullptr);
    }
    delete _editor;
    _editor = nullptr;
    _window.reset();
    // Copied after the scene is deleted, so that warnings from its teardown count too. There is no
    // engine when a row was skipped before _openEditor.
    const QStringList messages = _engine ? _engine->messages : QStringList();
    _engine.reset();
    _files.reset();
    _host.reset();
    ScreensGlobal::settings = nullptr;
    _settings.reset();
    // Stands last because a failing QCOMPARE returns at once and would leave the rest of the
    // teardown undone.
    QCOMPARE(messages, QStringList());
}

// The argument is the QML text of one child object, placed after the polygon so that its handlers
// can use the ids and properties of the scene. A failed check in here returns only from this
// helper, so callers must ask currentTestFailed() before they go on.
void PolygonFileDialogTest::_openEditor(const QByteArray& dialog)
{
    _engine.reset(new RecordingEngine);
    QQmlComponent component(_engine.get());
    // The address passed with the text is the base for relative lookups, so the scene resolves
    // names as a file in qrc:/qml would.
    component.setData("import QtQuick 2.15\n"
                      "import Orvane.Controls 1.0\n"
                      "import Orvane.FlightMap 1.0\n"
                      "Item {\n"
                      "    property var loaded: []\n"
                      "    property var saved: []\n"
                      "    OrvMapPolygon { id: polygon; objectName: \"polygon\" }\n"
                      + dialog +
                      "}\n",
                      QUrl(QStringLiteral("qrc:/qml/PolygonEditor.qml")));
    _editor = component.create();
    QVERIFY2(_editor, qPrintable(component.errorString()));
    _window.reset(new QQuickWindow);
    _window->resize(800, 600);
    // An item is shown only once it has a visual parent inside a window.
    qobject_cast<QQuickItem*>(_editor)->setParentItem(_window->contentItem());
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

// Returns after the desktop dialog has closed, so the caller can read the outcome directly. As
// with _openEditor, a failure here does not stop the calling test by itself.
void PolygonFileDialogTest::_pick(const QString& file)
{
    QVERIFY(QMetaObject::invokeMethod(_dialog(), "open"));
    QFileDialog* desktop = nullptr;
    // The widget may appear only after the event loop has run, so it is polled for up to 15
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT((desktop = _openDesktopDialog()) != nullptr, 15000);
    // This is the object name of the name field in Qt's own widget dialog; a native system dialog
    // has no such child to find.
    auto* name = desktop->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // Callers pass a full path, so the result does not depend on the folder the dialog shows.
    QTest::keyClicks(name, file);
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!_openDesktopDialog(), 15000);
}

// Finds the dialog among the application's top-level widgets. Hidden ones are passed over, so a
// dialog object kept alive after closing counts as closed, and null means that none is on screen.
QFileDialog* PolygonFileDialogTest::_openDesktopDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Returns the path of the converted file, or an empty string if ogr2ogr cannot be started, fails
// or takes longer than 60 seconds. The GeoJSON source is written once per temporary folder and
// reused after that.
QString PolygonFileDialogTest::_converted(const QString& driver, const QString& name)
{
    const QString geojson = _files->filePath(QStringLiteral("square.geojson"));
    QFile file(geojson);
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly);
        QByteArray ring;
        // A GeoJSON ring must end where it starts, so the first corner is added again: four
        // corners give five positions.
        for (const QGeoCoordinate& corner : kSquare + kSquare.mid(0, 1)) {
            // GeoJSON puts longitude first, the reverse of QGeoCoordinate. The ring grows as
            // [8.54,47.37] and then ,[8.55,47.37], with the comma left out only before the first
            // position.
            ring += QStringLiteral("%1[%2,%3]").arg(ring.isEmpty() ? "" : ",").arg(corner.longitude()).arg(corner.latitude()).toUtf8();
        }
        file.write("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":\"area\"},"
                   "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[" + ring + "]]}}]}");
        // Closing flushes the text to disk before the other process reads it.
        file.close();
    }
    const QString converted = _files->filePath(name);
    QProcess process;
    // ogr2ogr takes the destination before the source.
    process.start(QStringLiteral("ogr2ogr"), { QStringLiteral("-f"), driver, converted, geojson });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << "ogr2ogr failed:" << process.readAllStandardError();
        return QString();
    }
    return converted;
}

void PolygonFileDialogTest::opensWithTheFiltersInTheMissionFolder()
{
    _openEditor("KMLOrSHPFileDialog { objectName: \"polygonFileDialog\" }\n");
    if (QTest::currentTestFailed()) {
        return;
    }
    QObject* dialog = _dialog();
    QVERIFY(dialog);
    QObject* platform = _platformDialog();
    QVERIFY(platform);
    AppSettings* app = _settings->appSettings();
    QVERIFY(!app->missionSavePath().isEmpty());

    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Select Polygon File"));
    // The dialog was given no folder in the QML text, so this value comes from the dialog type
    // itself.
    QCOMPARE(dialog->property("folder").toString(), app->missionSavePath());
    QCOMPARE(dialog->property("selectExisting").toBool(), true);
    QCOMPARE(dialog->property("fileExtension").toString(), QStringLiteral("kml"));
    QCOMPARE(dialog->property("fileExtension2").toString(), QStringLiteral("shp"));
    // What the operator sees in the desktop's dialog.
    QCOMPARE(platform->property("title").toString(), QStringLiteral("Select Polygon File"));
    QCOMPARE(platform->property("nameFilters").toStringList(), QStringList { QStringLiteral("KML/SHP Files (*.kml *.shp)") });
    QCOMPARE(platform->property("folder").toUrl().toLocalFile(), app->missionSavePath());
    QCOMPARE(platform->property("selectExisting").toBool(), true);

    QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
    QFileDialog* desktop = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((desktop = _openDesktopDialog()) != nullptr, 15000);
    QCOMPARE(desktop->windowTitle(), QStringLiteral("Select Polygon File"));
    // Both sides go through QDir, so a difference in spelling such as a trailing slash does not
    // matter.
    QCOMPARE(desktop->directory().absolutePath(), QDir(app->missionSavePath()).absolutePath());
    QCOMPARE(desktop->nameFilters(), QStringList { QStringLiteral("KML/SHP Files (*.kml *.shp)") });
    QCOMPARE(desktop->fileMode(), QFileDialog::ExistingFile);
    const QString pictures = QStringLiteral(SKYLOOM_SCREENSHOT_DIR);
    QDir().mkpath(pictures);
    QVERIFY(desktop->grab().save(pictures + QStringLiteral("/polygon-file-dialog.png")));
    // Closed without a choice: the editor hears of it and loads nothing.
    QSignalSpy rejected(dialog, SIGNAL(rejected()));
    // The spy is connected before this call, so the signal cannot slip past it.
    desktop->reject();
    QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 1, 15000);
}

void PolygonFileDialogTest::chosenFileLoadsIntoThePolygon_data()
{
    QTest::addColumn<QString>("driver");       // ogr2ogr's output format; empty: the file is written as below
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("remove");   // companion files taken away after the conversion
    QTest::addColumn<QString>("error");        // the message shown; empty: the square is loaded

    QTest::newRow("KML") << "KML" << "square.kml" << QByteArray() << QStringList() << QString();
    QTest::newRow("SHP") << "ESRI Shapefile" << "square.shp" << QByteArray() << QStringList() << QString();
    // A shapefile is a set of files with one base name. The conversion writes square.prj beside
    // square.shp, and taking it away must make the load fail.
    QTest::newRow("SHP without its projection")
        << "ESRI Shapefile" << "square.shp" << QByteArray() << QStringList { "square.prj" } << "File not found:";
    // Well-formed XML with a valid placemark, so parsing succeeds and the search for a polygon is
    // what fails.
    QTest::newRow("KML with a line only")
        << "" << "line.kml"
        << QByteArray("<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark>"
                      "<LineString><coordinates>8.54,47.37,0 8.55,47.37,0</coordinates></LineString></Placemark></Document></kml>")
        << QStringList() << "Unable to find Polygon node in KML";
    // The elements are never closed, so this one already fails in the XML parser.
    QTest::newRow("KML that is not XML") << "" << "broken.kml" << QByteArray("<kml><Document>") << QStringList() << "Unable to parse KML file:";
}

// One body serves both outcomes: an empty error column expects the square, anything else expects
// that message and an untouched triangle.
void PolygonFileDialogTest::chosenFileLoadsIntoThePolygon()
{
    QFETCH(QString, driver);
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, remove);
    QFETCH(QString, error);

    QString file;
    if (!driver.isEmpty()) {
        // Only the converted rows need the tool; the rows with handwritten contents run without
        // it.
        if (QStandardPaths::findExecutable(QStringLiteral("ogr2ogr")).isEmpty()) {
            QSKIP("ogr2ogr (gdal-bin) is not installed");
        }
        file = _converted(driver, name);
        QVERIFY(!file.isEmpty());
        for (const QString& companion : remove) {
            QVERIFY(QFile::remove(_files->filePath(companion)));
        }
    } else {
        // The QFile goes out of scope at the end of this block, which closes it, so the contents
        // are on disk before the dialog opens.
        file = _files->filePath(name);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(contents);
    }

    // The editor loads what the dialog gives it; the polygon holds a triangle before.
    _openEditor("KMLOrSHPFileDialog {\n"
                "    objectName: \"polygonFileDialog\"\n"
                "    onAcceptedForLoad: { loaded = loaded.concat([file]); polygon.loadKMLOrSHPFile(file) }\n"
                "}\n");
    if (QTest::currentTestFailed()) {
        return;
    }
    OrvMapPolygon* polygon = _polygon();
    QVERIFY(polygon);
    // Starting with three vertices makes both results visible: a load must replace them, giving 4
    // and not 7, and a failed load must leave the 3.
    polygon->appendVertices(kTriangle);

    _pick(file);
    if (QTest::currentTestFailed()) {
        return;
    }
    // Exactly one entry shows that the dialog accepted once and passed on the path as typed.
    QCOMPARE(_editor->property("loaded").toStringList(), QStringList { file });

    if (error.isEmpty()) {
        QVERIFY2(_host->appMessages.isEmpty(), qPrintable(_host->appMessages.join("\n")));
        QCOMPARE(polygon->count(), kSquare.count());
        // Corners are looked up in any order, because shapefiles store outer rings clockwise while
        // kSquare runs counter-clockwise. The count check above rules out extra vertices.
        for (const QGeoCoordinate& corner : kSquare) {
            bool found = false;
            for (const QGeoCoordinate& vertex : polygon->coordinateList()) {
                // The distance is in metres, so this allows one centimetre for rounding, while
                // neighbouring corners lie hundreds of metres apart.
                found = found || vertex.distanceTo(corner) < 0.01;
            }
            QVERIFY2(found, qPrintable(corner.toString()));
        }
    } else {
        QCOMPARE(_host->appMessages.count(), 1);
        QVERIFY2(_host->appMessages.first().contains(error), qPrintable(_host->appMessages.first()));
        // Compares order as well as values, since a rejected file must not touch the polygon at
        // all.
        QCOMPARE(polygon->coordinateList(), kTriangle);
    }
}

void PolygonFileDialogTest::extensionsAloneMakeTheFilter_data()
{
    QTest::addColumn<QByteArray>("properties");
    QTest::addColumn<QStringList>("filters");
    // No name filters are set here, so the list has to be derived from the extensions. Two
    // extensions share one entry, which makes both kinds of file visible together.
    QTest::newRow("two extensions") << QByteArray("fileExtension: \"kml\"; fileExtension2: \"shp\"")
                                    << QStringList { "*.kml *.shp" };
    QTest::newRow("one extension") << QByteArray("fileExtension: \"plan\"") << QStringList { "*.plan" };
}

void PolygonFileDialogTest::extensionsAloneMakeTheFilter()
{
    QFETCH(QByteArray, properties);
    QFETCH(QStringList, filters);
    // The properties are spliced into a one-line object, so a row with several must separate them
    // with semicolons.
    _openEditor("OrvFileDialog { objectName: \"polygonFileDialog\"; " + properties + " }\n");
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(_platformDialog());
    QCOMPARE(_platformDialog()->property("nameFilters").toStringList(), filters);
}

void PolygonFileDialogTest::savingAddsThePrimaryExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("without the extension") << "survey" << "survey.plan";
    // An extension already typed must not be doubled into survey.plan.plan.
    QTest::newRow("with the extension") << "survey.plan" << "survey.plan";
}

void PolygonFileDialogTest::savingAddsThePrimaryExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    // With selectExisting false the answer arrives through onAcceptedForSave. Nothing writes the
    // file; only the reported path is tested.
    _openEditor(QStringLiteral("OrvFileDialog {\n"
                               "    objectName: \"polygonFileDialog\"\n"
                               "    folder: \"%1\"\n"
                               "    selectExisting: false\n"
                               "    fileExtension: \"plan\"\n"
                               "    onAcceptedForSave: saved = saved.concat([file])\n"
                               "}\n").arg(_files->path()).toUtf8());
    if (QTest::currentTestFailed()) {
        return;
    }
    _pick(_files->filePath(typed));
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(_editor->property("saved").toStringList(), QStringList { _files->filePath(saved) });
}

// The tests look for widgets, which need a QApplication; QTEST_MAIN creates one when the target is
// built with Qt Widgets.
QTEST_MAIN(PolygonFileDialogTest)
#include "PolygonFileDialogTest.moc"
