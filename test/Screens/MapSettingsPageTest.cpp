/*
 * Loads the map settings page once for the whole run, changes the settings facts beneath it, and
 * waits for the licence and status labels to follow. The page, window and settings are shared, so
 * values carry over from one row to the next and each test sets the facts it depends on. One test
 * goes the other way, making a choice in the provider list and reading the facts. Setup order
 * matters: the fact environment precedes the settings, and the map engine and its manager precede
 * the page.
 */
#include "ScreensTestSupport.h"

#include "FactEnvironment.h"
#include "FlightMapSettings.h"
#include "MapEnvironment.h"
#include "OrvMapEngine.h"
#include "TerrainSettings.h"
#include "TerrainTileManager.h"

#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickWindow>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

namespace {

// The settings groups get the program's real local tile-folder scanners.
class TileFolderEnvironment : public FactEnvironment
{
public:
    OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent) override
    {
        return MapEnvironment::createOfflineTileSet(datasetType, parent);
    }
};

} // namespace

// The map settings page over the real settings and offline-maps manager: under the map
// type and the terrain source it shows the licence text their provider gives, follows a
// change of provider, and shows nothing where a provider has none. A picture goes to the
// build tree.
class MapSettingsPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mapLicenseFollowsTheMap_data();
    void mapLicenseFollowsTheMap();
    void terrainLicenseFollowsTheSource_data();
    void terrainLicenseFollowsTheSource();
    void providerChosenInTheListShowsItsLicense();
    void localTerrainFolderStatusNamesItsFormat_data();
    void localTerrainFolderStatusNamesItsFormat();

private:
    // Null when nothing has that name or when it is not a visual item, so callers verify the
    // result before using it.
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_page, name)); }
    void grab(const QString& name);

    ScreensEnvironment* _env = nullptr;
    std::unique_ptr<OrvMapEngineManager> _manager;
    std::unique_ptr<RecordingEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    QQuickItem* _page = nullptr;
};

void MapSettingsPageTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("MapSettingsPageTest"));
    // Static because install() receives a plain pointer, and the settings may ask for a scanner
    // long after this function has returned.
    static TileFolderEnvironment environment;
    // Installed before makeSettingsManager(), so that settings groups created there already find
    // this environment.
    FactEnvironment::install(&environment);
    ScreensGlobal::settings = makeSettingsManager();
    getOrvMapEngine()->init();
    _manager = std::make_unique<OrvMapEngineManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
    // Set before the page is created, since its bindings can read the manager while loading.
    ScreensGlobal::mapEngine = _manager.get();

    _engine = std::make_unique<RecordingEngine>();
    _window = std::make_unique<QQuickWindow>();
    _window->resize(900, 760);
    QString error;
    _page = qobject_cast<QQuickItem*>(_engine->create(QUrl(QStringLiteral("qrc:/qml/MapSettings.qml")), &error));
    QVERIFY2(_page, qPrintable(error));
    _page->setParentItem(_window->contentItem());
    _page->setSize(_window->size());
    _window->show();
    // The window must be on screen for the picture taken later. The item visibility checks also
    // rely on the page sitting in a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void MapSettingsPageTest::cleanupTestCase()
{
    // The engine is missing if setup stopped before creating it. The messages are copied because
    // they disappear with the engine.
    const QStringList messages = _engine ? _engine->messages : QStringList();
    // Page, window and engine go in that order, ahead of the manager, map engine and settings that
    // the page's bindings use.
    delete _page;
    _window.reset();
    _engine.reset();
    ScreensGlobal::mapEngine = nullptr;
    _manager.reset();
    TerrainTileManager::destroyInstance();
    destroyMapEngine();
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
    // Comes last, because a failing comparison returns at once and would leave the teardown
    // unfinished.
    QCOMPARE(messages, QStringList());
}

void MapSettingsPageTest::grab(const QString& name)
{
    // A fixed pause gives the window time to render the latest changes before it is captured.
    QTest::qWait(300);
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name).isNull());
}

void MapSettingsPageTest::mapLicenseFollowsTheMap_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("license");
    // Rows run in this order on the same page, so together they also test the transitions: licence
    // to none, none to licence, and finally a known provider to an unknown one, where the old text
    // must not linger.
    QTest::newRow("OpenStreetMap") << "OpenSeaMap" << "Street" << QStringLiteral("© OpenStreetMap contributors (ODbL 1.0)");
    QTest::newRow("Bing, none") << "Bing" << "Road" << QString();
    QTest::newRow("Google, none") << "Google" << "Satellite" << QString();
    QTest::newRow("back to OpenStreetMap") << "OpenSeaMap" << "Street" << QStringLiteral("© OpenStreetMap contributors (ODbL 1.0)");
    QTest::newRow("unknown provider") << "NoSuchProvider" << "Street" << QString();
}

void MapSettingsPageTest::mapLicenseFollowsTheMap()
{
    QFETCH(QString, provider);
    QFETCH(QString, type);
    QFETCH(QString, license);
    FlightMapSettings* map = ScreensGlobal::settings->flightMapSettings();
    map->mapProvider()->setRawValue(provider);
    // Provider and type are two separate writes, so the page can briefly see a mixed pair such as
    // Bing with Street. The check below therefore waits for the text to settle.
    map->mapType()->setRawValue(type);
    QQuickItem* label = item(QStringLiteral("mapLicense"));
    QVERIFY(label);
    QTRY_COMPARE(label->property("text").toString(), license);
    QCOMPARE(label->isVisible(), !license.isEmpty());
}

void MapSettingsPageTest::terrainLicenseFollowsTheSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("license");
    QTest::newRow("Copernicus") << "Copernicus Elevation" << QStringLiteral("© Airbus Defence and Space GmbH");
    // Heights from a local folder: no service, no licence.
    QTest::newRow("local folder") << QString() << QString();
}

void MapSettingsPageTest::terrainLicenseFollowsTheSource()
{
    QFETCH(QString, source);
    QFETCH(QString, license);
    TerrainSettings* terrain = ScreensGlobal::settings->terrainSettings();
    const QStringList offered = terrain->userProviderList();
    // The local folder is the first entry the settings offer.
    const QString chosen = source.isEmpty() ? offered.value(0) : source;
    QVERIFY2(offered.contains(chosen), qPrintable(offered.join(QLatin1String(", "))));
    terrain->userProvider()->setRawValue(chosen);
    // An empty source in the row stands for the local folder, so the settings must report an
    // offline provider in that row and in no other.
    QCOMPARE(terrain->userSelectedOfflineProvider(), source.isEmpty());
    QQuickItem* label = item(QStringLiteral("terrainLicense"));
    QVERIFY(label);
    QTRY_COMPARE(label->property("text").toString(), license);
    QCOMPARE(label->isVisible(), !license.isEmpty());
}

void MapSettingsPageTest::providerChosenInTheListShowsItsLicense()
{
    FlightMapSettings* map = ScreensGlobal::settings->flightMapSettings();
    // Starts from a provider without a licence, so the text seen at the end can only come from the
    // choice made below.
    map->mapProvider()->setRawValue(QStringLiteral("Bing"));
    map->mapType()->setRawValue(QStringLiteral("Road"));
    // Gives the terrain label a licence as well, so that both show in the picture.
    ScreensGlobal::settings->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
    QQuickItem* combo = item(QStringLiteral("mapProviderCombo"));
    QVERIFY(combo);
    // The list is the plugin's providers.
    QTRY_VERIFY(combo->property("count").toInt() > 5);
    int index = -1;
    // This is a C++ method of the combo box, so it is called with its real types rather than
    // QVariant. It returns -1 when no entry matches.
    QVERIFY(QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, QStringLiteral("OpenSeaMap"))));
    QVERIFY(index >= 0);
    // As the operator's choice: the combo box's activation, which writes the provider and
    // its first map type.
    combo->setProperty("currentIndex", index);
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index)));
    QCOMPARE(map->mapProvider()->rawValue().toString(), QStringLiteral("OpenSeaMap"));
    // The type began as Road, so this shows that the handler replaced it along with the provider.
    QCOMPARE(map->mapType()->rawValue().toString(), QStringLiteral("Street"));
    QTRY_COMPARE(item(QStringLiteral("mapLicense"))->property("text").toString(),
                 QStringLiteral("© OpenStreetMap contributors (ODbL 1.0)"));
    QVERIFY(item(QStringLiteral("mapLicense"))->isVisible());
    QVERIFY(item(QStringLiteral("terrainLicense"))->isVisible());
    grab(QStringLiteral("mapSettings_licenses"));
}


void MapSettingsPageTest::localTerrainFolderStatusNamesItsFormat_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("status");
    // A folder per longitude with a file per latitude. Both names fit, hence 2 tiles and 0 invalid
    // entries.
    QTest::newRow("DTED tree") << QStringList { "e006/n45.dt2", "w010/s05.dt2" }
                               << QStringLiteral("DTED: 2 tiles found (0 invalid entries)");
    // The layout is zoom/x/y. The first two paths are numeric throughout, while "x" is no row
    // number, hence 2 tiles and 1 invalid entry.
    QTest::newRow("slippy-map pyramid") << QStringList { "10/5/7.png", "11/10/14.png", "11/10/x.png" }
                                        << QStringLiteral("Slippy map: 2 tiles found (1 invalid entries)");
    QTest::newRow("neither") << QStringList { "readme.txt" }
                             << QStringLiteral("No valid tile set found in specified directory");
}

// The status under the terrain folder says which of the two layouts the scan found.
void MapSettingsPageTest::localTerrainFolderStatusNamesItsFormat()
{
    QFETCH(QStringList, files);
    QFETCH(QString, status);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString& name : files) {
        const QString path = folder.filePath(name);
        // open() does not create folders, so "10/5/7.png" first needs 10/5 below the temporary
        // folder.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        // The files stay empty, so the expected counts rest on folder and file names, not on tile
        // contents.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    TerrainSettings* terrain = ScreensGlobal::settings->terrainSettings();
    // The local folder has to be the chosen source before its path is set, as the status belongs
    // to that source.
    terrain->userProvider()->setRawValue(terrain->userProviderList().value(0));
    QVERIFY(terrain->userSelectedOfflineProvider());
    terrain->offlineTilePath()->setRawValue(folder.path());
    QQuickItem* label = item(QStringLiteral("terrainStatus"));
    QVERIFY(label);
    QTRY_COMPARE(label->property("text").toString(), status);
    QVERIFY(label->isVisible());
    // Clears the path while the temporary folder still exists, and waits for the status to empty,
    // so the next row cannot pass on text left from this one.
    terrain->offlineTilePath()->setRawValue(QString());
    QTRY_COMPARE(label->property("text").toString(), QString());
}

QTEST_MAIN(MapSettingsPageTest)
#include "MapSettingsPageTest.moc"
