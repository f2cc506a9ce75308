/*
 * Drives the settings groups through a real SettingsManager and checks what they make of the
 * values found in, and written to, the settings file. A typical test writes raw keys through
 * QSettings, calls _start() to build the manager, then takes a Fact from a group and compares its
 * value and often the file again. The file, the fact environment and the manager are rebuilt
 * around each test function and each data row, so no row sees what another one stored. The order
 * matters: keys go into the file before _start(), and expected log messages are announced before
 * the call that logs them.
 */
#include "FactTestSupport.h"
#include "SecretSettingsFact.h"
#include "SettingsManager.h"

#include <QtTest/QtTest>

#include <memory>

// Code-side behaviour of the settings groups, against real settings files.
class GroupBehaviourTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name: this one runs once before the tests, while init()
    // and cleanup() run around every test function and, for a data-driven test, around every row
    // of its table.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data only fills the table; Qt Test then runs the slot of the same name
    // without the suffix once per row, and QFETCH picks the columns by name. Both names must
    // therefore be changed together.
    void freshDefaults_data();
    void freshDefaults();
    void storedValuesTheMetadataRefuses_data();
    void storedValuesTheMetadataRefuses();
    void storedKeysBySection_data();
    void storedKeysBySection();
    void hiddenAutoConnectReset();

    void unitsChoices_data();
    void unitsChoices();

    void videoSourceDefaultAndChoices();
    void videoUnknownSourceRepaired_data();
    void videoUnknownSourceRepaired();
    void videoStreamConfigured_data();
    void videoStreamConfigured();
    void videoStreamConfiguredSignal();

    void planViewBounds_data();
    void planViewBounds();
    void planViewTakeoffForced();

    void cotDestination();
    void cotMulticast_data();
    void cotMulticast();
    void cotBroadcast_data();
    void cotBroadcast();

    void linkApiIp_data();
    void linkApiIp();
    void adsbPort_data();
    void adsbPort();
    void adsbPortRefusedOnChange();

    void takAddressKeys();
    void takAddressValidation();
    void takPasswordInStore();

    void rtkRestartNoticeAndRange();

    void terrainFresh();
    void terrainBadStoredProviderReset();
    void terrainCustomElevation_data();
    void terrainCustomElevation();
    void terrainOnlineChoice();
    void terrainTokenCleared();

    void flightMapSatellite();
    void flightMapFilePaths();
    void flightMapImport();
    void flightMapStatusAndZoom();
    void flightMapRemoveGeoPdf();

private:
    // Called by the tests themselves and not by init(), so that a test can first put values in the
    // file. A second call within a test acts as a program restart on the same file and
    // environment.
    void _start();

    // Members are destroyed in reverse order of declaration, so the manager goes before the
    // environment, and the environment before the file, as in cleanup().
    std::unique_ptr<TestSettingsFile> _file;
    std::unique_ptr<TestFactEnvironment> _env;
    std::unique_ptr<SettingsManager> _manager;
};

void GroupBehaviourTest::initTestCase()
{
    initFactTestApplication();
}

void GroupBehaviourTest::init()
{
    // Created before the first QSettings access below, as the file has to be in place when keys
    // are written and when the manager reads them.
    _file = std::make_unique<TestSettingsFile>();
    _env = std::make_unique<TestFactEnvironment>();
    // Only a raw pointer is handed over; the unique_ptr keeps the ownership. That is why cleanup()
    // has to install nullptr before it frees the object.
    FactEnvironment::install(_env.get());
    // The save path points into the directory of this test before any manager exists, so the first
    // _start() already finds it stored.
    QSettings().setValue(QStringLiteral("savePath"), _file->dir.filePath(QStringLiteral("save")));
}

void GroupBehaviourTest::cleanup()
{
    // The reverse of init(): the manager goes while its environment is still installed, the
    // installed pointer is cleared before the object behind it is freed, and the file goes last.
    _manager.reset();
    FactEnvironment::install(nullptr);
    _env.reset();
    _file.reset();
}

void GroupBehaviourTest::_start()
{
    // Reset explicitly, because the assignment below would build the new manager first and destroy
    // the old one afterwards. Two managers would then be alive at once on the same settings file.
    _manager.reset();
    // Start-up has two steps, construction and setToolbox(). The tests ask for a group only after
    // both are done.
    _manager = std::make_unique<SettingsManager>(nullptr, nullptr);
    _manager->setToolbox(nullptr);
}

// Declared ahead of its definition because the tests just below already need it.
static Fact* factOf(SettingsManager* manager, const QString& path);

// Values the settings pages could not give, in the settings file of the real groups: each
// is refused, named in the log, and the setting starts at its default, which the file then
// holds; values within the metadata are kept.
void GroupBehaviourTest::storedValuesTheMetadataRefuses_data()
{
    // key is the full key in the settings file with its section, path is "group.fact" as factOf()
    // takes it, stored is what the file holds at the start, and expected is what both the fact and
    // the file must hold afterwards.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("refused");
    // Traced through: the file holds 70000, above the highest port 65535, so the fact starts at
    // 14550, one warning naming the key is logged, and the file then reads 14550.
    QTest::newRow("listen 70000") << "LinkManager/udpListenPort" << "autoConnectSettings.udpListenPort" << QVariant(70000) << QVariant(14550u) << true;
    // Text that is no number at all gets the same treatment as a number out of range.
    QTest::newRow("listen abc") << "LinkManager/udpListenPort" << "autoConnectSettings.udpListenPort" << QVariant("abc") << QVariant(14550u) << true;
    QTest::newRow("listen 0") << "LinkManager/udpListenPort" << "autoConnectSettings.udpListenPort" << QVariant(0) << QVariant(14550u) << true;
    QTest::newRow("listen -1") << "LinkManager/udpListenPort" << "autoConnectSettings.udpListenPort" << QVariant(-1) << QVariant(14550u) << true;
    QTest::newRow("listen 14600 kept") << "LinkManager/udpListenPort" << "autoConnectSettings.udpListenPort" << QVariant(14600) << QVariant(14600u) << false;
    // The highest accepted port. The next row stores 65536, one more, and is refused, which pins
    // the upper bound from both sides.
    QTest::newRow("listen 65535 kept") << "LinkManager/udpListenPort" << "autoConnectSettings.udpListenPort" << QVariant(65535) << QVariant(65535u) << false;
    QTest::newRow("target 65536") << "LinkManager/udpTargetHostPort" << "autoConnectSettings.udpTargetHostPort" << QVariant(65536) << QVariant(14550u) << true;
    QTest::newRow("nmea x1") << "LinkManager/nmeaUdpPort" << "autoConnectSettings.nmeaUdpPort" << QVariant("x1") << QVariant(14401u) << true;
    // The link time-out: 0 or -1 would time every link out at once.
    const QString lost = QStringLiteral("linkSettings.commLostTimeout");
    QTest::newRow("comm lost 0") << "Link/commLostTimeout" << lost << QVariant(0) << QVariant(3500u) << true;
    QTest::newRow("comm lost -1") << "Link/commLostTimeout" << lost << QVariant("-1") << QVariant(3500u) << true;
    // 999 and 5001 lie one step outside the accepted range, and the two kept rows, 1000 and 5000,
    // lie exactly on its ends: both bounds are inclusive.
    QTest::newRow("comm lost 999") << "Link/commLostTimeout" << lost << QVariant(999) << QVariant(3500u) << true;
    QTest::newRow("comm lost 5001") << "Link/commLostTimeout" << lost << QVariant(5001) << QVariant(3500u) << true;
    QTest::newRow("comm lost 1000 kept") << "Link/commLostTimeout" << lost << QVariant(1000) << QVariant(1000u) << false;
    QTest::newRow("comm lost 5000 kept") << "Link/commLostTimeout" << lost << QVariant(5000) << QVariant(5000u) << false;
    // Other kinds, in other groups.
    QTest::newRow("marker filter below min") << "Gimbal/markerFilterTime" << "gimbalSettings.markerFilterTime" << QVariant(299) << QVariant(300u) << true;
    // A refused value goes to the default and is not clamped to the nearest bound: 1.5 is too
    // high, yet the result is 0.5.
    QTest::newRow("sensitivity above max") << "Gimbal/sensitivity" << "gimbalSettings.sensitivity" << QVariant(1.5) << QVariant(0.5) << true;
    QTest::newRow("guided minimum below min") << "FlyView/guidedMinimumAltitude" << "flyViewSettings.guidedMinimumAltitude" << QVariant(0.5) << QVariant(2.0) << true;
    QTest::newRow("guided minimum no number") << "FlyView/guidedMinimumAltitude" << "flyViewSettings.guidedMinimumAltitude" << QVariant("low") << QVariant(2.0) << true;
    // The key has no section, since the values of this group lie at the root of the file. The path
    // still names the group.
    QTest::newRow("battery announce above max, file root") << "batteryPercentRemainingAnnounce" << "appSettings.batteryPercentRemainingAnnounce"
                                                         << QVariant(101) << QVariant(30u) << true;
    // For a setting with a list of choices the test is membership in that list. 7 is not in it and
    // gives the default 1, while 0 in the next row is a choice and stays although it is not the
    // default.
    QTest::newRow("video fit not a choice") << "Video/videoFit" << "videoSettings.videoFit" << QVariant(7) << QVariant(1u) << true;
    QTest::newRow("video fit choice kept") << "Video/videoFit" << "videoSettings.videoFit" << QVariant(0) << QVariant(0u) << false;
    // A word that is no boolean must not be taken as true or false by chance: it is refused like
    // any other bad value. The text "true" in the next row is accepted, as an ini file holds
    // booleans as text.
    QTest::newRow("api enabled not a bool") << "Link/apiEnabled" << "linkSettings.apiEnabled" << QVariant("maybe") << QVariant(false) << true;
    QTest::newRow("api enabled kept") << "Link/apiEnabled" << "linkSettings.apiEnabled" << QVariant("true") << QVariant(true) << false;
    const QString sender = QStringLiteral("autoConnectSettings.nmeaUdpSender");
    // A host name is refused because this setting takes only numeric addresses.
    QTest::newRow("nmea sender no address") << "LinkManager/nmeaUdpSender" << sender << QVariant("gps.local") << QVariant("127.0.0.1") << true;
    QTest::newRow("nmea sender address kept") << "LinkManager/nmeaUdpSender" << sender << QVariant("192.168.1.20") << QVariant("192.168.1.20") << false;
    // IPv6 is accepted here, and so is the empty text in the next row. The API address tested in
    // linkApiIp() is held to tighter rules: there an empty text is refused.
    QTest::newRow("nmea sender ipv6 kept") << "LinkManager/nmeaUdpSender" << sender << QVariant("::1") << QVariant("::1") << false;
    QTest::newRow("nmea sender empty kept") << "LinkManager/nmeaUdpSender" << sender << QVariant("") << QVariant("") << false;
}

void GroupBehaviourTest::storedValuesTheMetadataRefuses()
{
    QFETCH(QString, key);
    QFETCH(QString, path);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    QFETCH(bool, refused);
    // Stored before _start(), so the manager meets the value as if it had been left in the file by
    // an earlier run.
    QSettings().setValue(key, stored);
    _start();
    // Announced after _start() and before factOf(): the warning is expected when the fact is first
    // reached, not while the manager starts. A message announced here that does not come fails the
    // test, so kept values must not announce one.
    if (refused) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings value %1 refused: ").arg(key)));
    }
    Fact* fact = factOf(_manager.get(), path);
    QVERIFY(fact);
    // Compared as text, because the types differ between the columns and the fact: a value may be
    // stored as an int or a string and be held as an unsigned number.
    QCOMPARE(fact->rawValue().toString(), expected.toString());
    // A refused value is replaced in the file by the default the program uses.
    QCOMPARE(QSettings().value(key).toString(), expected.toString());
}

// Follows "group.fact" through the Qt property system: the first part is a property of the
// manager, the second one of the group. The path must have both parts. An unknown name yields an
// invalid QVariant and so a null pointer, which the callers catch with QVERIFY before they use the
// fact.
static Fact* factOf(SettingsManager* manager, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    // value<QObject*>() is null when the manager has no such property, hence the check of group
    // before the second lookup.
    QObject* group = manager->property(parts[0].toLatin1()).value<QObject*>();
    return group ? group->property(parts[1].toLatin1()).value<Fact*>() : nullptr;
}

void GroupBehaviourTest::freshDefaults_data()
{
    // text is the choice text that belongs to the value; an empty one means that the row does not
    // check it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("guided max") << "flyViewSettings.guidedMaximumAltitude" << QVariant(121.92) << "";
    // The value is the raw number 0, while "HGT" is what the list of choices shows for it. Rows
    // with a text check both sides of that pairing.
    QTest::newRow("frame") << "flyViewSettings.guidedActionsAltitudeFrame" << QVariant(0u) << "HGT";
    QTest::newRow("firmware") << "firmwareUpgradeSettings.defaultFirmwareType" << QVariant(12u) << "";
    QTest::newRow("apm vehicle") << "firmwareUpgradeSettings.apmVehicleType" << QVariant(0u) << "Multi-Rotor";
    QTest::newRow("rtk accuracy") << "rtkSettings.surveyInAccuracyLimit" << QVariant(2.0) << "";
    QTest::newRow("rtk duration") << "rtkSettings.surveyInMinObservationDuration" << QVariant(180u) << "";
    QTest::newRow("rtk fixed") << "rtkSettings.useFixedBasePosition" << QVariant(false) << "";
    QTest::newRow("comm lost") << "linkSettings.commLostTimeout" << QVariant(3500u) << "";
    QTest::newRow("api port") << "linkSettings.apiPort" << QVariant(5656u) << "";
    QTest::newRow("nmea") << "autoConnectSettings.autoConnectNmeaPort" << QVariant("Disabled") << "";
    QTest::newRow("udp listen") << "autoConnectSettings.udpListenPort" << QVariant(14550u) << "";
    QTest::newRow("offline zoom") << "offlineMapsSettings.maxZoomLevelDownload" << QVariant(19u) << "";
    QTest::newRow("marker filter") << "gimbalSettings.markerFilterTime" << QVariant(300u) << "";
    QTest::newRow("sensitivity") << "gimbalSettings.sensitivity" << QVariant(0.5) << "";
    QTest::newRow("callsign") << "cursorOnTargetSettings.cursorOnTargetControllerCallsign" << QVariant("Skyloom") << "";
    QTest::newRow("adsb enabled") << "adsbVehicleManagerSettings.adsbServerConnectEnabled" << QVariant(false) << "";
    QTest::newRow("adsb host") << "adsbVehicleManagerSettings.adsbServerHostAddress" << QVariant("127.0.0.1") << "";
    // This port is held as text, not as a number, so the row expects a string. adsbPort() covers
    // the checks that go with it.
    QTest::newRow("adsb port text") << "adsbVehicleManagerSettings.adsbServerPort" << QVariant("30003") << "";
    QTest::newRow("tak rest port") << "takBridgeSettings.restConfigurationPort" << QVariant(34568u) << "";
    QTest::newRow("tak tx port") << "takBridgeSettings.remoteTXClientPort" << QVariant(4242u) << "";
    QTest::newRow("tak rest") << "takBridgeSettings.enableRESTConfiguration" << QVariant(false) << "";
    QTest::newRow("tak send back") << "takBridgeSettings.sendRemoteDataBackToGCS" << QVariant(true) << "";
    QTest::newRow("tak udp") << "takBridgeSettings.serviceToTAKSendUDP" << QVariant(true) << "";
    QTest::newRow("map provider") << "flightMapSettings.mapProvider" << QVariant("Bing") << "";
    QTest::newRow("tile opacity") << "flightMapSettings.customTileOpacity" << QVariant(0.6) << "";
    // A boolean setting can carry choice texts too: false reads as "Disabled" here.
    QTest::newRow("overlay") << "flightMapSettings.overlayCustomMap" << QVariant(false) << "Disabled";
    QTest::newRow("airspace") << "tarvexonAirspaceSettings.ignoreUpperAirspace" << QVariant(true) << "";
    // A float literal on purpose of precision: widened to double, 1.777777f is not the same number
    // as the double 1.777777.
    QTest::newRow("aspect") << "videoSettings.aspectRatio" << QVariant(1.777777f) << "";
    QTest::newRow("rtsp buffer") << "videoSettings.rtspBufferSizeMs" << QVariant(100) << "";
    QTest::newRow("landing sink") << "planViewSettings.offlineTargetLandingSinkDistance" << QVariant(-1.0) << "";
}

// Nothing but the save path from init() is in the file here, so the values come from the defaults
// and not from stored keys.
void GroupBehaviourTest::freshDefaults()
{
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    _start();
    Fact* fact = factOf(_manager.get(), path);
    QVERIFY(fact);
    QCOMPARE(fact->rawValue(), value);
    // enumStringValue() is checked only for rows that name a text; the others leave the column
    // empty.
    if (!text.isEmpty()) {
        QCOMPARE(fact->enumStringValue(), text);
    }
}

void GroupBehaviourTest::storedKeysBySection_data()
{
    // key is the place in the file where the changed value must turn up.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    // The section need not follow the name of the group: autoConnectSettings writes under
    // LinkManager. Renaming a section would leave the values users have already stored under the
    // old key unread.
    QTest::newRow("auto connect in LinkManager") << "autoConnectSettings.autoConnectUDP" << QVariant(false) << "LinkManager/autoConnectUDP";
    QTest::newRow("brand image in Branding") << "brandImageSettings.userBrandImageIndoor" << QVariant("file:///tmp/logo.png") << "Branding/userBrandImageIndoor";
    QTest::newRow("app at root") << "appSettings.audioMuted" << QVariant(true) << "audioMuted";
    QTest::newRow("units") << "unitsSettings.temperatureUnits" << QVariant(1u) << "Units/temperatureUnits";
    QTest::newRow("adsb") << "adsbVehicleManagerSettings.adsbServerHostAddress" << QVariant("10.1.1.1") << "ADSBVehicleManager/adsbServerHostAddress";
    QTest::newRow("tak rest address") << "takBridgeSettings.restConfigurationAddress" << QVariant("10.0.0.9") << "TAKBridgeService/restConfigurationAddress";
    QTest::newRow("airspace") << "tarvexonAirspaceSettings.enable" << QVariant(false) << "TarvexonAirspace/enable";
}

void GroupBehaviourTest::storedKeysBySection()
{
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    _start();
    Fact* fact = factOf(_manager.get(), path);
    QVERIFY(fact);
    // One change of the fact must reach the file without any further save call, as the next line
    // reads the key straight back.
    fact->setRawValue(value);
    // Compared as text, since a value read back from an ini file may return as a string: false is
    // matched as "false".
    QCOMPARE(QSettings().value(key).toString(), value.toString());
}

// A setting that is forced and hidden overrides what the file holds: the stored true becomes false
// in the fact and in the file. The second key is the counter-check, as its stored false is an
// ordinary user choice and has to survive.
void GroupBehaviourTest::hiddenAutoConnectReset()
{
    QSettings().setValue(QStringLiteral("LinkManager/autoConnectSiKRadio"), true);
    QSettings().setValue(QStringLiteral("LinkManager/autoConnectPixhawk"), false);
    _start();
    // visible() is asked on SettingsFact, hence the cast from the fact the accessor returns.
    auto* sik = qobject_cast<SettingsFact*>(_manager->autoConnectSettings()->autoConnectSiKRadio());
    QCOMPARE(sik->rawValue(), QVariant(false));
    QVERIFY(!sik->visible());
    QCOMPARE(QSettings().value(QStringLiteral("LinkManager/autoConnectSiKRadio")).toBool(), false);
    QCOMPARE(_manager->autoConnectSettings()->autoConnectPixhawk()->rawValue(), QVariant(false));
}

void GroupBehaviourTest::unitsChoices_data()
{
    // setting is only the name of the fact; the test puts "unitsSettings." in front of it. texts
    // and values run in parallel, so entry i of one belongs to entry i of the other.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QVariantList>("values");

    QTest::newRow("distance") << "horizontalDistanceUnits" << QStringList({ "Feet", "Meters" }) << QVariantList({ 0u, 1u });
    QTest::newRow("altitude") << "verticalDistanceUnits" << QStringList({ "Feet", "Meters" }) << QVariantList({ 0u, 1u });
    QTest::newRow("area") << "areaUnits"
                          << QStringList({ "SquareFeet", "SquareMeters", "SquareKilometers", "Hectares", "Acres", "SquareMiles" })
                          << QVariantList({ 0u, 1u, 2u, 3u, 4u, 5u });
    QTest::newRow("speed") << "speedUnits"
                           << QStringList({ "Feet/second", "Meters/second", "Miles/hour", "Kilometers/hour", "Knots" })
                           << QVariantList({ 0u, 1u, 2u, 3u, 4u });
    QTest::newRow("temperature") << "temperatureUnits" << QStringList({ "Celsius", "Farenheit" }) << QVariantList({ 0u, 1u });
    QTest::newRow("weight") << "weightUnits" << QStringList({ "Grams", "Kilograms", "Ounces", "Pounds" })
                            << QVariantList({ 0u, 1u, 2u, 3u });
    // The one row whose values do not count up: MGRS is listed first but stores 1, and Decimal
    // Degrees is second and stores 0. The position in the list must therefore not be taken for the
    // raw value.
    QTest::newRow("coordinates") << "coordinateUnits" << QStringList({ "MGRS", "Decimal Degrees", "Degrees Minutes Seconds" })
                                 << QVariantList({ 1u, 0u, 2u });
}

// The choices the settings pages offer, and the raw value each one stores.
void GroupBehaviourTest::unitsChoices()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, texts);
    QFETCH(QVariantList, values);

    _start();
    Fact* fact = factOf(_manager.get(), QStringLiteral("unitsSettings.") + setting);
    QVERIFY(fact);
    QCOMPARE(fact->enumStrings(), texts);
    // The sizes are compared before the loop: a failed QCOMPARE leaves the function, so at(i)
    // below does not run past the end of a shorter list.
    QCOMPARE(fact->enumValues().size(), values.size());
    for (int i = 0; i < values.size(); i++) {
        // A mismatch here would mean that a choice made on the page stores the number of a
        // different unit, even with all the texts right.
        QCOMPARE(fact->enumValues().at(i).toUInt(), values.at(i).toUInt());
    }
}

// A fresh start selects RTSP but counts as not configured, because that source needs a URL and
// none is stored yet.
void GroupBehaviourTest::videoSourceDefaultAndChoices()
{
    _start();
    Fact* source = _manager->videoSettings()->videoSource();
    QCOMPARE(source->rawValue().toString(), QStringLiteral("RTSP Video Stream"));
    // The comparison covers the order as well as the texts. These texts are also the raw values in
    // the file, so changing one would make stored values unknown and send them down the path of
    // videoUnknownSourceRepaired().
    QCOMPARE(source->enumStrings(), QStringList({ "Video Stream Disabled", "RTSP Video Stream", "UDP h.264 Video Stream",
                                                   "UDP h.265 Video Stream", "TCP-MPEG2 Video Stream", "MPEG-TS (h.264) Video Stream" }));
    QVERIFY(!_manager->videoSettings()->streamConfigured());
}

void GroupBehaviourTest::videoUnknownSourceRepaired_data()
{
    // Each row stores a name that is not in the list of choices checked in
    // videoSourceDefaultAndChoices().
    QTest::addColumn<QString>("stored");
    QTest::newRow("old name") << "UVC Camera";
    QTest::newRow("no video") << "No Video Available";
    QTest::newRow("empty") << "";
}

void GroupBehaviourTest::videoUnknownSourceRepaired()
{
    QFETCH(QString, stored);
    QSettings().setValue(QStringLiteral("Video/videoSource"), stored);
    _start();
    // An unknown source ends at "Video Stream Disabled" and not at the default of a fresh start,
    // which is RTSP. This differs from the general rule in storedValuesTheMetadataRefuses(), where
    // a refused value gives way to the default.
    QCOMPARE(_manager->videoSettings()->videoSource()->rawValue().toString(), QStringLiteral("Video Stream Disabled"));
    // The repaired name is written back too, so the next start finds a known source.
    QCOMPARE(QSettings().value(QStringLiteral("Video/videoSource")).toString(), QStringLiteral("Video Stream Disabled"));
}

void GroupBehaviourTest::videoStreamConfigured_data()
{
    // Each source looks at one of port, rtsp and tcp only; the rows fill or empty the others to
    // show that they do not count. autoStream stands for a camera that announces its own stream.
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("rtsp");
    QTest::addColumn<QString>("tcp");
    QTest::addColumn<bool>("autoStream");
    QTest::addColumn<bool>("configured");
    // Both URLs are empty, yet the stream is configured: a UDP source needs nothing but a port
    // other than 0.
    QTest::newRow("h265 port") << "UDP h.265 Video Stream" << 5600 << "" << "" << false << true;
    QTest::newRow("h264 port 0") << "UDP h.264 Video Stream" << 0 << "" << "" << false << false;
    QTest::newRow("rtsp with url") << "RTSP Video Stream" << 5600 << "rtsp://10.0.0.1:554/live" << "" << false << true;
    QTest::newRow("rtsp without url") << "RTSP Video Stream" << 5600 << "" << "" << false << false;
    QTest::newRow("tcp") << "TCP-MPEG2 Video Stream" << 5600 << "" << "10.0.0.1:3001" << false << true;
    // The TCP address is filled but the port is 0. The result is false, so this source goes by the
    // UDP port.
    QTest::newRow("mpegts uses port not tcp") << "MPEG-TS (h.264) Video Stream" << 0 << "" << "10.0.0.1:3001" << false << false;
    QTest::newRow("disabled") << "Video Stream Disabled" << 5600 << "x" << "x" << false << false;
    // An announced stream wins over the stored source: even with "Video Stream Disabled" the
    // result is true.
    QTest::newRow("camera announces stream") << "Video Stream Disabled" << 5600 << "" << "" << true << true;
}

void GroupBehaviourTest::videoStreamConfigured()
{
    QFETCH(QString, source);
    QFETCH(int, port);
    QFETCH(QString, rtsp);
    QFETCH(QString, tcp);
    QFETCH(bool, autoStream);
    QFETCH(bool, configured);
    QSettings settings;
    settings.setValue(QStringLiteral("Video/videoSource"), source);
    settings.setValue(QStringLiteral("Video/rtspUrl"), rtsp);
    settings.setValue(QStringLiteral("Video/tcpUrl"), tcp);
    // Set in the environment before _start(), so the flag is already there when the video group is
    // built.
    _env->videoAuto = autoStream;
    _start();
    // Set from code: the settings file cannot hold a port below the metadata's minimum.
    _manager->videoSettings()->udpPort()->setRawValue(port);
    QCOMPARE(_manager->videoSettings()->streamConfigured(), configured);
}

void GroupBehaviourTest::videoStreamConfiguredSignal()
{
    _start();
    VideoSettings* video = _manager->videoSettings();
    // Called for its effect alone: the fact is reached once before the spy is attached, so
    // whatever the first access sets off is not counted.
    video->rtspUrl();
    QSignalSpy spy(video, &VideoSettings::streamConfiguredChanged);
    // The aspect ratio has no part in whether a stream is configured, so changing it must stay
    // silent.
    video->aspectRatio()->setRawValue(1.5);
    QCOMPARE(spy.count(), 0);
    // With the default RTSP source the first URL turns the state from false to true. One signal is
    // expected, and it carries the new state as its argument.
    video->rtspUrl()->setRawValue(QStringLiteral("rtsp://10.0.0.1/live"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

void GroupBehaviourTest::planViewBounds_data()
{
    // An invalid QVariant in storedMin means that nothing is stored. change names the bound to be
    // altered after the start, "min", "max" or none, and the last three columns are the default
    // altitude and its own limits afterwards.
    QTest::addColumn<QVariant>("storedMin");
    QTest::addColumn<QVariant>("storedMax");
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("changeValue");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("altitudeMin");
    QTest::addColumn<double>("altitudeMax");
    QTest::newRow("defaults") << QVariant() << QVariant() << "" << 0.0 << 50.0 << 0.0 << 10000.0;
    // Raising the lower bound to 60 lifts the default altitude from 50 to 60, as it would
    // otherwise lie below its minimum.
    QTest::newRow("lower raised") << QVariant() << QVariant() << "min" << 60.0 << 60.0 << 60.0 << 10000.0;
    // Lowering the upper bound to 40 pulls the altitude down from 50 to 40, while the upper limit
    // held by the altitude fact itself is still expected at 10000.
    QTest::newRow("upper lowered") << QVariant() << QVariant() << "max" << 40.0 << 40.0 << 0.0 << 10000.0;
    // The stored bounds contradict each other, minimum 100 over maximum 50. The minimum is kept,
    // the altitude of 50 is lifted to 100, and the upper limit is back at 10000.
    QTest::newRow("crossed bounds") << QVariant(100.0) << QVariant(50.0) << "" << 0.0 << 100.0 << 100.0 << 10000.0;
}

void GroupBehaviourTest::planViewBounds()
{
    QFETCH(QVariant, storedMin);
    QFETCH(QVariant, storedMax);
    QFETCH(QString, change);
    QFETCH(double, changeValue);
    QFETCH(double, altitude);
    QFETCH(double, altitudeMin);
    QFETCH(double, altitudeMax);
    // Both bounds are written together, so a row that gives a minimum has to give a maximum as
    // well.
    if (storedMin.isValid()) {
        QSettings().setValue(QStringLiteral("PlanView/defaultMissionItemAltitudeMin"), storedMin);
        QSettings().setValue(QStringLiteral("PlanView/defaultMissionItemAltitudeMax"), storedMax);
    }
    _start();
    PlanViewSettings* plan = _manager->planViewSettings();
    if (change == QLatin1String("min")) {
        plan->defaultMissionItemAltitudeMin()->setRawValue(changeValue);
        // The two bounds limit each other: a new lower bound becomes the smallest value the upper
        // one may take, and the other way round in the branch below. This keeps later edits from
        // crossing them.
        QCOMPARE(plan->defaultMissionItemAltitudeMax()->rawMin().toDouble(), changeValue);
    } else if (change == QLatin1String("max")) {
        plan->defaultMissionItemAltitudeMax()->setRawValue(changeValue);
        QCOMPARE(plan->defaultMissionItemAltitudeMin()->rawMax().toDouble(), changeValue);
    }
    QCOMPARE(plan->defaultMissionItemAltitude()->rawValue().toDouble(), altitude);
    QCOMPARE(plan->defaultMissionItemAltitude()->rawMin().toDouble(), altitudeMin);
    QCOMPARE(plan->defaultMissionItemAltitude()->rawMax().toDouble(), altitudeMax);
}

// Works as the forced setting in hiddenAutoConnectReset(), only the other way round: a stored
// false becomes true, in the fact and in the file, and the setting is hidden.
void GroupBehaviourTest::planViewTakeoffForced()
{
    QSettings().setValue(QStringLiteral("PlanView/takeoffItemNotRequired"), false);
    _start();
    auto* fact = qobject_cast<SettingsFact*>(_manager->planViewSettings()->takeoffItemNotRequired());
    QCOMPARE(fact->rawValue(), QVariant(true));
    QVERIFY(!fact->visible());
    QCOMPARE(QSettings().value(QStringLiteral("PlanView/takeoffItemNotRequired")).toBool(), true);
    QVERIFY(_manager->planViewSettings()->missionAltitudeMode()->metaData()->saveUserOverride());
}

// The address in use at a fresh start and the default of the metadata are two different things
// here: the fact starts at the loopback address, while its default is a multicast address.
void GroupBehaviourTest::cotDestination()
{
    _start();
    CursorOnTargetSettings* cot = _manager->cursorOnTargetSettings();
    Fact* destination = cot->cursorOnTargetDestinationAddress();
    QCOMPARE(destination->rawValue().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(destination->rawDefaultValue().toString(), QStringLiteral("239.2.3.1"));
    QCOMPARE(destination->shortDescription(), QStringLiteral("IP Address"));
    // The fact reports itself as a String although its metadata is of type IPAddress. Code that
    // asks the fact for its type must not expect the address type.
    QCOMPARE(destination->type(), FactMetaData::String);
    QCOMPARE(destination->metaData()->type(), FactMetaData::IPAddress);
    QVERIFY(!cot->isDestinationMulticastIP());
    // The starting address is not written to the file; the key appears only once the value is
    // changed.
    QVERIFY(!QSettings().contains(QStringLiteral("CursorOnTarget/cursorOnTargetDestinationAddress")));
    // Setting the default is an ordinary change: it switches the destination to multicast and
    // stores the address explicitly.
    destination->setRawValue(destination->rawDefaultValue());
    QVERIFY(cot->isDestinationMulticastIP());
    QCOMPARE(QSettings().value(QStringLiteral("CursorOnTarget/cursorOnTargetDestinationAddress")).toString(), QStringLiteral("239.2.3.1"));
    // validate() returns the message for a bad text, here for an octet above 255, and does not
    // change the fact.
    QCOMPARE(destination->validate(QStringLiteral("256.1.1.1"), false), QStringLiteral("Invalid number"));
}

void GroupBehaviourTest::cotMulticast_data()
{
    // The address is judged by the number at the start of its first part, which must lie from 224
    // to 239. The rows 223 and 240 sit just outside that range.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("multicast");
    QTest::newRow("239.2.3.1") << "239.2.3.1" << true;
    QTest::newRow("224.0.0.1") << "224.0.0.1" << true;
    // No full address is required: a lone 230 counts, and so does 225 followed by letters in the
    // next row, because reading stops at the first character that is no digit.
    QTest::newRow("230") << "230" << true;
    QTest::newRow("225abc") << "225abc.1.2.3" << true;
    QTest::newRow("223.255.255.255") << "223.255.255.255" << false;
    QTest::newRow("240.0.0.1") << "240.0.0.1" << false;
    QTest::newRow("127.0.0.1") << "127.0.0.1" << false;
    QTest::newRow("empty") << "" << false;
    // The first part is empty before the dot, so there is no number to judge and the 224 behind it
    // does not count.
    QTest::newRow(".224") << ".224" << false;
    QTest::newRow("abc") << "abc" << false;
    // The number is too large for any integer type. It must come out as false, not wrap round into
    // the multicast range.
    QTest::newRow("huge") << "99999999999999999999.1" << false;
    // Leading blanks and a plus sign are skipped before the digits, so this reads as 225.
    QTest::newRow("blank and sign") << " +225.1.1.1" << true;
}

void GroupBehaviourTest::cotMulticast()
{
    QFETCH(QString, address);
    QFETCH(bool, multicast);
    // A static function, so no manager is started for this test.
    QCOMPARE(CursorOnTargetSettings::isMulticastIP(address), multicast);
}

void GroupBehaviourTest::cotBroadcast_data()
{
    // A text counts as a broadcast address when it has exactly four parts and the last one is
    // exactly 255.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("broadcast");
    QTest::newRow("subnet") << "192.168.1.255" << true;
    QTest::newRow("all") << "255.255.255.255" << true;
    // The trailing dot adds a fifth, empty part, which is enough to be turned down.
    QTest::newRow("five parts") << "192.168.1.255." << false;
    QTest::newRow("three parts") << "10.0.255" << false;
    QTest::newRow("254") << "192.168.1.254" << false;
    // The blank belongs to the last part, and "255 " is not "255". The multicast test above is
    // more lenient about blanks.
    QTest::newRow("blank") << "192.168.1.255 " << false;
}

void GroupBehaviourTest::cotBroadcast()
{
    QFETCH(QString, address);
    QFETCH(bool, broadcast);
    QCOMPARE(CursorOnTargetSettings::isLocalSubnetBroadcastIP(address), broadcast);
}

void GroupBehaviourTest::linkApiIp_data()
{
    // An invalid QVariant leaves the key out of the file. warns tells whether the stored text is
    // expected to be refused with a log message.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warns");
    QTest::newRow("nothing stored") << QVariant() << "127.0.0.1" << false;
    QTest::newRow("valid address kept") << QVariant("192.168.10.2") << "192.168.10.2" << false;
    // Only dotted IPv4 texts pass. A host name, an octet of 300 and an empty text each end at the
    // loopback address, with a warning.
    QTest::newRow("host name refused") << QVariant("evil.example") << "127.0.0.1" << true;
    QTest::newRow("bad octet refused") << QVariant("10.0.0.300") << "127.0.0.1" << true;
    QTest::newRow("empty refused") << QVariant("") << "127.0.0.1" << true;
}

void GroupBehaviourTest::linkApiIp()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    QFETCH(bool, warns);
    if (stored.isValid()) {
        QSettings().setValue(QStringLiteral("Link/apiIp"), stored);
    }
    _start();
    // As in storedValuesTheMetadataRefuses(), the message is announced between _start() and the
    // first access to the fact, since that access is what logs it.
    if (warns) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Link API address is not a valid IPv4 address"));
    }
    Fact* apiIp = _manager->linkSettings()->apiIp();
    QCOMPARE(apiIp->rawValue().toString(), expected);
    QCOMPARE(apiIp->name(), QStringLiteral("apiIp"));
    // The file is checked only after a refusal, when the replacement must have been written back.
    // With nothing stored the test makes no claim about the key.
    if (warns) {
        QCOMPARE(QSettings().value(QStringLiteral("Link/apiIp")).toString(), expected);
    }
    // Later edits are held to dotted IPv4 texts as well.
    apiIp->setRawValue(QStringLiteral("0.0.0.0.0"));
    QCOMPARE(apiIp->rawValue().toString(), expected);
    QCOMPARE(apiIp->validate(QStringLiteral("my-host"), false), QStringLiteral("Invalid number"));
}

void GroupBehaviourTest::adsbPort_data()
{
    // The port is kept as text, so its number has to be checked apart: letters, 0, 70000 and -1
    // all fall back to 30003, and 40004 is kept.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing stored") << QVariant() << "30003";
    QTest::newRow("stored number") << QVariant("40004") << "40004";
    QTest::newRow("letters refused") << QVariant("http") << "30003";
    QTest::newRow("zero refused") << QVariant("0") << "30003";
    QTest::newRow("too large refused") << QVariant("70000") << "30003";
    QTest::newRow("signed refused") << QVariant("-1") << "30003";
}

void GroupBehaviourTest::adsbPort()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    if (stored.isValid()) {
        QSettings().setValue(QStringLiteral("ADSBVehicleManager/adsbServerPort"), stored);
    }
    _start();
    Fact* port = _manager->adsbVehicleManagerSettings()->adsbServerPort();
    QCOMPARE(port->rawValue().toString(), expected);
    QCOMPARE(port->type(), FactMetaData::String);
    // A change of the port takes effect after a restart only, and the fact has to say so.
    QVERIFY(port->orvRebootRequired());
}

void GroupBehaviourTest::adsbPortRefusedOnChange()
{
    _start();
    Fact* port = _manager->adsbVehicleManagerSettings()->adsbServerPort();
    // validate() answers with the message for a bad text and with an empty string for a good one,
    // as the next line shows.
    QCOMPARE(port->validate(QStringLiteral("abc"), false), QStringLiteral("Port must be a number from 1 to 65535"));
    QCOMPARE(port->validate(QStringLiteral("30005"), false), QString());
    port->setRawValue(QStringLiteral("30005"));
    QCOMPARE(QSettings().value(QStringLiteral("ADSBVehicleManager/adsbServerPort")).toString(), QStringLiteral("30005"));
    // Announced right before the change, as the warning is logged inside setRawValue().
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ADS-B server port refused"));
    port->setRawValue(QStringLiteral("port"));
    // A refused change keeps the last good port, 30005, and does not return to the default 30003.
    // Falling back to the default applies only to bad values already in the file at the start.
    QCOMPARE(port->rawValue().toString(), QStringLiteral("30005"));
    QCOMPARE(QSettings().value(QStringLiteral("ADSBVehicleManager/adsbServerPort")).toString(), QStringLiteral("30005"));
}

void GroupBehaviourTest::takAddressKeys()
{
    // The keys of three of these addresses are labels with blanks and differ from the names of
    // their accessors. This one belongs to remoteToServiceAddress(), so the value must show up
    // there and leave remoteClientAddress() at its default.
    QSettings().setValue(QStringLiteral("TAKBridgeService/RX From Remote Client IP"), QStringLiteral("10.9.9.9"));
    _start();
    TAKBridgeServiceSettings* tak = _manager->takBridgeSettings();
    QCOMPARE(tak->remoteClientAddress()->rawValue().toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(tak->remoteToServiceAddress()->rawValue().toString(), QStringLiteral("10.9.9.9"));
    // The name of the fact is the key in the file, not the name of the accessor.
    QCOMPARE(tak->serviceToTAKAddress()->name(), QStringLiteral("Service TX to TAK IP"));
    QCOMPARE(tak->restConfigurationAddress()->rawValue().toString(), QStringLiteral("127.0.0.1"));

    tak->remoteClientAddress()->setRawValue(QStringLiteral("10.1.2.3"));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("TAKBridgeService/TX To Remote Client IP")).toString(), QStringLiteral("10.1.2.3"));
    // No second key may appear under the accessor name, or the file would hold two addresses for
    // one setting.
    QVERIFY(!settings.contains(QStringLiteral("TAKBridgeService/remoteClientAddress")));
    // The exception among the four: its key is the same as the name of its accessor.
    tak->restConfigurationAddress()->setRawValue(QStringLiteral("10.3.3.3"));
    QCOMPARE(settings.value(QStringLiteral("TAKBridgeService/restConfigurationAddress")).toString(), QStringLiteral("10.3.3.3"));

    // A new manager on the same file must find the address under the label key again, which proves
    // that writing and reading use the same key.
    _start();
    QCOMPARE(_manager->takBridgeSettings()->remoteClientAddress()->rawValue().toString(), QStringLiteral("10.1.2.3"));
}

void GroupBehaviourTest::takAddressValidation()
{
    _start();
    TAKBridgeServiceSettings* tak = _manager->takBridgeSettings();
    // The same rules are run over all four address facts: the description, the refusal of an octet
    // of 256, the acceptance of a proper address and the default.
    for (Fact* fact : { tak->restConfigurationAddress(), tak->remoteClientAddress(), tak->remoteToServiceAddress(), tak->serviceToTAKAddress() }) {
        QCOMPARE(fact->shortDescription(), QStringLiteral("IP Address"));
        QCOMPARE(fact->validate(QStringLiteral("256.1.1.1"), false), QStringLiteral("Invalid number"));
        QCOMPARE(fact->validate(QStringLiteral("10.0.0.5"), false), QString());
        QCOMPARE(fact->rawDefaultValue().toString(), QStringLiteral("127.0.0.1"));
    }
}

// A password found as plain text in the settings file is moved to the secret store and its key is
// removed from the file, while the fact still returns it.
void GroupBehaviourTest::takPasswordInStore()
{
    // Stored the way a file with a plain password would hold it, before the manager starts.
    QSettings().setValue(QStringLiteral("TAKBridgeService/remotePassword"), QStringLiteral("hunter2"));
    _start();
    Fact* password = _manager->takBridgeSettings()->remotePassword();
    QVERIFY(qobject_cast<SecretSettingsFact*>(password));
    QCOMPARE(password->rawValue().toString(), QStringLiteral("hunter2"));
    QCOMPARE(_env->store.secret(QStringLiteral("TAKBridgeService/remotePassword")), QStringLiteral("hunter2"));
    QVERIFY(!QSettings().contains(QStringLiteral("TAKBridgeService/remotePassword")));
    password->setRawValue(QStringLiteral("correct horse"));
    // Looks at the raw text of the file instead of asking for one key, so a password written under
    // some other key would be noticed too.
    QVERIFY(!_file->text().contains(QStringLiteral("correct horse")));
    QVERIFY(!_file->text().contains(QStringLiteral("hunter2")));
    // The text for display is a fixed mask: eight characters for a password of thirteen, so it
    // does not give away the length either.
    QCOMPARE(password->property("valueString").toString(), QStringLiteral("********"));

    // Only the manager is rebuilt; the store lives in _env and outlasts it. The password therefore
    // has to come from the store, as the file does not hold it.
    _start();
    QCOMPARE(_manager->takBridgeSettings()->remotePassword()->rawValue().toString(), QStringLiteral("correct horse"));
}

void GroupBehaviourTest::rtkRestartNoticeAndRange()
{
    // Stored as a number, but the expected message quotes it as text, "95".
    QSettings().setValue(QStringLiteral("RTK/fixedBasePositionLatitude"), 95);
    _start();
    RTKSettings* rtk = _manager->rtkSettings();
    // A stored latitude beyond the pole is refused as the field refuses it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Settings value RTK/fixedBasePositionLatitude refused: \"95\"")));
    // The refusal gives the default 0, not the nearest limit 90.
    QCOMPARE(rtk->fixedBasePositionLatitude()->rawValue().toDouble(), 0.0);
    QCOMPARE(rtk->fixedBasePositionLatitude()->validate(QStringLiteral("95"), false), QStringLiteral("Value must be within -90 and 90"));
    QCOMPARE(rtk->surveyInMinObservationDuration()->cookedUnits(), QStringLiteral("secs"));
    // Given as plain text, so the whole message has to match exactly, unlike the patterns used
    // above. The notice is the only result checked for the change below: without it the test
    // fails.
    QTest::ignoreMessage(QtWarningMsg, "Change of 'Use specified base position' value requires restart of Skyloom to take effect.");
    // The setting starts at false, so true is a real change and brings up the notice.
    rtk->useFixedBasePosition()->setRawValue(true);
}

// With nothing stored, the user's choice, the primary and the fallback provider all start at the
// same online source, and the custom entry stands first in the list offered.
void GroupBehaviourTest::terrainFresh()
{
    _start();
    TerrainSettings* terrain = _manager->terrainSettings();
    QCOMPARE(terrain->userProvider()->rawValue().toString(), QStringLiteral("Copernicus Elevation"));
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), QStringLiteral("Copernicus Elevation"));
    QCOMPARE(terrain->fallbackProvider()->rawValue().toString(), QStringLiteral("Copernicus Elevation"));
    QVERIFY(!terrain->userSelectedOfflineProvider());
    QCOMPARE(terrain->userProviderList().first(), QStringLiteral("Custom Elevation"));
    // The tile set comes from the test environment as a fake that records how it was called, which
    // lets the test check the zoom level and the keep flag passed on at the start.
    auto* tileSet = qobject_cast<FakeTileSet*>(terrain->offlineTileSet());
    QVERIFY(tileSet);
    QCOMPARE(tileSet->lastZoom, 12);
    QVERIFY(tileSet->lastKeep);
}

void GroupBehaviourTest::terrainBadStoredProviderReset()
{
    // A stored provider name has two words, the source and the kind of map. This one is well
    // formed but names no elevation source; the fallback below has no blank to split at. Both must
    // be replaced by the default.
    QSettings().setValue(QStringLiteral("Terrain/primaryProvider"), QStringLiteral("Bing Satellite"));
    QSettings().setValue(QStringLiteral("Terrain/fallbackProvider"), QStringLiteral("NoSpaceHere"));
    _start();
    TerrainSettings* terrain = _manager->terrainSettings();
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), QStringLiteral("Copernicus Elevation"));
    QCOMPARE(terrain->fallbackProvider()->rawValue().toString(), QStringLiteral("Copernicus Elevation"));
}

void GroupBehaviourTest::terrainCustomElevation_data()
{
    // valid and format are what the scan of the folder reports, and primary is the provider that
    // must be in use afterwards.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("primary");
    QTest::newRow("dted tree") << true << int(OfflineTileSetSeam::DTED) << "DTED Elevation";
    QTest::newRow("slippy tree") << true << int(OfflineTileSetSeam::SlippyMap) << "SlippyRGB Elevation";
    // A scan that finds no usable tiles leaves the primary provider as it was stored.
    QTest::newRow("empty folder") << false << int(OfflineTileSetSeam::None) << "Mapbox Elevation";
}

void GroupBehaviourTest::terrainCustomElevation()
{
    QFETCH(bool, valid);
    QFETCH(int, format);
    QFETCH(QString, primary);
    // A fallback other than the default is stored, so the last check can tell "left alone" from
    // "reset to default".
    QSettings().setValue(QStringLiteral("Terrain/fallbackProvider"), QStringLiteral("Mapbox Elevation"));
    QSettings().setValue(QStringLiteral("Terrain/primaryProvider"), QStringLiteral("Mapbox Elevation"));
    QSettings().setValue(QStringLiteral("Terrain/userProvider"), QStringLiteral("Mapbox Elevation"));
    _start();
    TerrainSettings* terrain = _manager->terrainSettings();
    auto* tileSet = qobject_cast<FakeTileSet*>(terrain->offlineTileSet());
    // Attached before the path is changed, so the count of 1 further down also shows that a new
    // path alone does not report a change of provider.
    QSignalSpy userSpy(terrain, &TerrainSettings::userProviderChanged);
    terrain->offlineTilePath()->setRawValue(_file->dir.path());
    // A new folder is handed to the tile set at once, even though the custom source is not
    // selected yet.
    QCOMPARE(tileSet->updates.last(), _file->dir.path());
    terrain->userProvider()->setRawValue(QStringLiteral("Custom Elevation"));
    QCOMPARE(userSpy.count(), 1);
    QVERIFY(terrain->userSelectedOfflineProvider());
    // Plays the end of the scan by hand. Only now is it known which kind of tiles the folder
    // holds, so this is the step that decides the primary provider.
    tileSet->finishScan(valid, format);
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), primary);
    QCOMPARE(terrain->fallbackProvider()->rawValue().toString(), QStringLiteral("Mapbox Elevation"));
}

void GroupBehaviourTest::terrainOnlineChoice()
{
    QSettings().setValue(QStringLiteral("Terrain/userProvider"), QStringLiteral("Custom Elevation"));
    QSettings().setValue(QStringLiteral("Terrain/primaryProvider"), QStringLiteral("DTED Elevation"));
    _start();
    TerrainSettings* terrain = _manager->terrainSettings();
    // Until the scan ends the stored primary provider stays.
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), QStringLiteral("DTED Elevation"));
    // An online source needs no scan: the choice goes to the primary provider immediately and to
    // the fallback as well, for which nothing had been stored.
    terrain->userProvider()->setRawValue(QStringLiteral("Mapbox Elevation"));
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), QStringLiteral("Mapbox Elevation"));
    QCOMPARE(terrain->fallbackProvider()->rawValue().toString(), QStringLiteral("Mapbox Elevation"));
}

void GroupBehaviourTest::terrainTokenCleared()
{
    // The token is in the secret store before _start(), so the stored provider that depends on it
    // can stay in place.
    _env->store.writeSecret(QStringLiteral("mapboxToken"), QStringLiteral("pk.token"), nullptr, {});
    QSettings().setValue(QStringLiteral("Terrain/primaryProvider"), QStringLiteral("Mapbox Elevation"));
    QSettings().setValue(QStringLiteral("Terrain/userProvider"), QStringLiteral("Mapbox Elevation"));
    _start();
    TerrainSettings* terrain = _manager->terrainSettings();
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), QStringLiteral("Mapbox Elevation"));
    // Swapping one token for another keeps the provider; only an empty token, set next, takes it
    // back to the default. The terrain group thus follows a setting of the app group.
    _manager->appSettings()->mapboxToken()->setRawValue(QStringLiteral("pk.other"));
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), QStringLiteral("Mapbox Elevation"));
    _manager->appSettings()->mapboxToken()->setRawValue(QString());
    QCOMPARE(terrain->primaryProvider()->rawValue().toString(), QStringLiteral("Copernicus Elevation"));
}

void GroupBehaviourTest::flightMapSatellite()
{
    _start();
    FlightMapSettings* map = _manager->flightMapSettings();
    // This group has an init() of its own, which the tests that depend on its map state call after
    // _start().
    map->init();
    QVERIFY(map->isSatellite());
    QSignalSpy spy(map, &FlightMapSettings::isSatelliteChanged);
    // The map type is matched by words and without regard to case: "SATELLITE map" and "hybrid"
    // count as satellite, an empty type does not.
    const QList<QPair<QString, bool>> steps = {
        { "Street Map", false }, { "Terrain", false }, { "SATELLITE map", true }, { "hybrid", true }, { "", false } };
    int flips = 0;
    bool last = true;
    for (const auto& step : steps) {
        map->mapType()->setRawValue(step.first);
        QCOMPARE(map->isSatellite(), step.second);
        // Counts only real changes. Starting from true, the five steps give false, false, true,
        // true, false, which makes three flips, and the signal must come exactly that often and
        // not once per step.
        flips += step.second != last ? 1 : 0;
        last = step.second;
    }
    QCOMPARE(spy.count(), flips);
}

void GroupBehaviourTest::flightMapFilePaths()
{
    _start();
    FlightMapSettings* map = _manager->flightMapSettings();
    // A file URL becomes a plain path with its blank intact. A web URL stays whole, and a text
    // without a scheme is returned as it is.
    QCOMPARE(map->getFilePath(QUrl::fromLocalFile(QStringLiteral("/data/maps/a b.pdf"))), QStringLiteral("/data/maps/a b.pdf"));
    QCOMPARE(map->getFilePath(QUrl(QStringLiteral("https://maps.example/x.pdf"))), QStringLiteral("https://maps.example/x.pdf"));
    QCOMPARE(map->getFilePath(QUrl(QStringLiteral("/plain/path.pdf"))), QStringLiteral("/plain/path.pdf"));
    QTest::ignoreMessage(QtWarningMsg, "Empty filePath... exiting.");
    // An empty path gives 0 with a log message, and a path to no existing file gives 0 as well, so
    // 0 does not tell the two apart from an empty file.
    QCOMPARE(map->getFileSize(QString()), 0);
    QCOMPARE(map->getFileSize(_file->dir.filePath(QStringLiteral("missing.pdf"))), 0);
    QFile file(_file->dir.filePath(QStringLiteral("map.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closed first, so the five bytes are on disk when the size is asked for.
    file.close();
    QCOMPARE(map->getFileSize(file.fileName()), 5);
}

void GroupBehaviourTest::flightMapImport()
{
    _start();
    FlightMapSettings* map = _manager->flightMapSettings();
    map->init();
    QFile empty(_file->dir.filePath(QStringLiteral("empty.pdf")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Brings the group to the state without a map before the spy is attached, so a signal from the
    // removal itself is not counted.
    map->removeGeoPdf();
    QSignalSpy visibleSpy(map, &FlightMapSettings::geoPdfVisibleChanged);
    // The file exists but holds no bytes. The import must end without making a map visible, not
    // even for a moment, which is why the signal count is checked along with the state.
    map->importGeoPdfFile(empty.fileName());
    QCOMPARE(visibleSpy.count(), 0);
    QVERIFY(!map->geoPdfVisible());
}

void GroupBehaviourTest::flightMapStatusAndZoom()
{
    _start();
    FlightMapSettings* map = _manager->flightMapSettings();
    map->init();
    QCOMPARE(map->cachedMinZoom(), 12);
    QCOMPARE(map->cachedMaxZoom(), 18);
    QSignalSpy finished(map, &FlightMapSettings::geoPdfImportFinished);
    map->setImportGeoPdfStatus(40);
    map->setImportGeoPdfStatus(100);
    // The repeated 100 must not report the end a second time: 40, 100, 100 gives one signal.
    map->setImportGeoPdfStatus(100);
    QCOMPARE(finished.count(), 1);
    map->maxZoomLevel()->setRawValue(17);
    QCOMPARE(map->cachedMaxZoom(), 17);
    QCOMPARE(map->maxZoomLevel()->rawValue().toDouble(), 17.0);
    // Zoom levels are whole numbers: 9.6 is rounded to 10, and the rounded value is also put back
    // in the fact, so the setting and the cached level agree.
    map->minZoomLevel()->setRawValue(9.6);
    QCOMPARE(map->cachedMinZoom(), 10);
    QCOMPARE(map->minZoomLevel()->rawValue().toDouble(), 10.0);
}

void GroupBehaviourTest::flightMapRemoveGeoPdf()
{
    _start();
    FlightMapSettings* map = _manager->flightMapSettings();
    map->init();
    const QString folder = _manager->appSettings()->geoPdfTilesSavePath();
    // The tile lies two folders deep, so a removal that deletes only files at the top level would
    // not pass.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/12/3")));
    QFile tile(folder + QStringLiteral("/12/3/4.png"));
    QVERIFY(tile.open(QIODevice::WriteOnly));
    tile.close();
    map->removeGeoPdf();
    // Only the content goes; the folder itself has to stay.
    QVERIFY(QDir(folder).exists());
    // The filter lists files and folders alike but leaves out "." and "..", which would otherwise
    // keep the list from being empty.
    QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(!map->geoPdfVisible());
}

// The guiless form runs the tests in a QCoreApplication, so no display is needed. The moc output
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(GroupBehaviourTest)
#include "GroupBehaviourTest.moc"
