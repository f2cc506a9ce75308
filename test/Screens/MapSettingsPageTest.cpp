#include "ScreensTestSupport.h"

#include "FlightMapSettings.h"
#include "OrvMapEngine.h"
#include "TerrainSettings.h"
#include "TerrainTileManager.h"

#include <QtQuick/QQuickItemGrabResult>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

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

private:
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
    ScreensGlobal::settings = makeSettingsManager();
    getOrvMapEngine()->init();
    _manager = std::make_unique<OrvMapEngineManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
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
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void MapSettingsPageTest::cleanupTestCase()
{
    const QStringList messages = _engine ? _engine->messages : QStringList();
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
    QCOMPARE(messages, QStringList());
}

void MapSettingsPageTest::grab(const QString& name)
{
    QTest::qWait(300);
    QVERIFY(!savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name).isNull());
}

void MapSettingsPageTest::mapLicenseFollowsTheMap_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("license");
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
    QCOMPARE(terrain->userSelectedOfflineProvider(), source.isEmpty());
    QQuickItem* label = item(QStringLiteral("terrainLicense"));
    QVERIFY(label);
    QTRY_COMPARE(label->property("text").toString(), license);
    QCOMPARE(label->isVisible(), !license.isEmpty());
}

void MapSettingsPageTest::providerChosenInTheListShowsItsLicense()
{
    FlightMapSettings* map = ScreensGlobal::settings->flightMapSettings();
    map->mapProvider()->setRawValue(QStringLiteral("Bing"));
    map->mapType()->setRawValue(QStringLiteral("Road"));
    ScreensGlobal::settings->terrainSettings()->userProvider()->setRawValue(QStringLiteral("Copernicus Elevation"));
    QQuickItem* combo = item(QStringLiteral("mapProviderCombo"));
    QVERIFY(combo);
    // The list is the plugin's providers.
    QTRY_VERIFY(combo->property("count").toInt() > 5);
    int index = -1;
    QVERIFY(QMetaObject::invokeMethod(combo, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, QStringLiteral("OpenSeaMap"))));
    QVERIFY(index >= 0);
    // As the operator's choice: the combo box's activation, which writes the provider and
    // its first map type.
    combo->setProperty("currentIndex", index);
    QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index)));
    QCOMPARE(map->mapProvider()->rawValue().toString(), QStringLiteral("OpenSeaMap"));
    QCOMPARE(map->mapType()->rawValue().toString(), QStringLiteral("Street"));
    QTRY_COMPARE(item(QStringLiteral("mapLicense"))->property("text").toString(),
                 QStringLiteral("© OpenStreetMap contributors (ODbL 1.0)"));
    QVERIFY(item(QStringLiteral("mapLicense"))->isVisible());
    QVERIFY(item(QStringLiteral("terrainLicense"))->isVisible());
    grab(QStringLiteral("mapSettings_licenses"));
}

QTEST_MAIN(MapSettingsPageTest)
#include "MapSettingsPageTest.moc"
