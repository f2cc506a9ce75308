// The build's QML interface on its own: its preferences in the user's settings file
// (read once by main, written by their setters), the inputs of the UI-actions log and
// the singleton made without the build's core plugin.

#include "CustomQuickInterface.h"
#include "FixedWingLandingApp.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Drives real CustomQuickInterface objects against an INI file in a temporary directory, so the
// user's own settings are not touched. The interface works on values that the static initSettings
// has loaded, so a test writes the file, calls initSettings and then builds its object. Qt Test
// runs the slots in the order they are declared, and settersDoNothingWithoutTheSettings has to
// stay ahead of the first initSettings call. Tests that store preferences empty the group and load
// it again at their end, which gives the next test the defaults.
class CustomQuickInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Before main has read the settings: the setters change nothing.
    void settersDoNothingWithoutTheSettings();
    void defaultsWithoutTheGroup();
    void storedPreferencesAreRead();
    void preferenceStoredAndSignalledOnlyWhenChanged_data();
    void preferenceStoredAndSignalledOnlyWhenChanged();
    void fontSizeComparedWithinMachineEpsilon();
    void testFlightAndPilotAlwaysSignal();
    void batteryScans();
    void constantsAndLandingApp();
    void singletonWithoutTheBuildsPlugin();

private:
    // The program's settings file, as main's QSettings addresses it.
    QString _file() const;
    // Replaces the whole CustomSettings group with the given values; an empty map leaves the group
    // absent.
    void _writeGroup(const QVariantMap& values);

    // Removed from the disk together with the test object, the INI file in it included.
    QTemporaryDir _config;
};

void CustomQuickInterfaceTest::initTestCase()
{
    QVERIFY(_config.isValid());
    // The format and the path have to be set before a QSettings is made: setPath does not affect
    // objects that exist already.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _config.path());
}

QString CustomQuickInterfaceTest::_file() const
{
    // QSettings puts a user's INI file at path/organisation/application.ini. Spelling the path out
    // keeps the test's own reads and writes independent of the names set on the application
    // object.
    return QDir(_config.path()).filePath(QStringLiteral("orvane.com/Skyloom.ini"));
}

void CustomQuickInterfaceTest::_writeGroup(const QVariantMap& values)
{
    QSettings settings(_file(), QSettings::IniFormat);
    // setValue replaces just the keys it is given, so without this removal a key from an earlier
    // test would survive and hide a default.
    settings.remove(QStringLiteral("CustomSettings"));
    settings.beginGroup(QStringLiteral("CustomSettings"));
    // The keys are relative to the group: ShowZoomControl is stored as
    // CustomSettings/ShowZoomControl. The local QSettings writes the file when it is destroyed at
    // the end of this method, before the caller loads it.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

void CustomQuickInterfaceTest::settersDoNothingWithoutTheSettings()
{
    CustomQuickInterface quick(nullptr, nullptr);
    QSignalSpy zoom(&quick, &CustomQuickInterface::showZoomControlChanged);
    QSignalSpy keyboard(&quick, &CustomQuickInterface::showVirtualKeyboardChanged);
    // Each value differs from the default (true, false and 0.75), so a setter that did take effect
    // would show in the getters below.
    quick.setShowZoomControl(false);
    quick.setShowVirtualKeyboard(true);
    quick.setVehicleInfoFontSize(2.0);
    QVERIFY(quick.showZoomControl());
    QVERIFY(!quick.showVirtualKeyboard());
    QCOMPARE(quick.vehicleInfoFontSize(), 0.75);
    QCOMPARE(zoom.count(), 0);
    QCOMPARE(keyboard.count(), 0);
    // Holds only while no earlier test has written the file, another reason for this test to come
    // first.
    QVERIFY(!QFile::exists(_file()));
}

void CustomQuickInterfaceTest::defaultsWithoutTheGroup()
{
    {
        // The same key name under another group: if the group were ignored, the zoom buttons would
        // read false instead of their default true. The inner block ends the QSettings, and so
        // writes the file, before initSettings reads it.
        QSettings settings(_file(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Other/ShowZoomControl"), false);
    }
    CustomQuickInterface::initSettings();
    CustomQuickInterface quick(nullptr, nullptr);
    QCOMPARE(quick.showZoomControl(), true);
    QCOMPARE(quick.showAttitudeWidget(), false);
    QCOMPARE(quick.vehicleInfoFontSize(), 0.75);
    QCOMPARE(quick.showVirtualKeyboard(), false);
    // The static getter needs no object; it has to agree with the object's property.
    QCOMPARE(CustomQuickInterface::showVirtualKeyboardSetting(), false);
}

void CustomQuickInterfaceTest::storedPreferencesAreRead()
{
    // All four values are the opposite of, or differ from, the defaults checked in the test
    // before, so a key that was not read would be noticed.
    _writeGroup({ { "ShowZoomControl", false }, { "ShowAttitudeWidget", true },
                  { "VehicleInfoFontSize", 1.25 }, { "ShowVirtualKeyboard", true } });
    CustomQuickInterface::initSettings();
    CustomQuickInterface quick(nullptr, nullptr);
    QCOMPARE(quick.showZoomControl(), false);
    QCOMPARE(quick.showAttitudeWidget(), true);
    QCOMPARE(quick.vehicleInfoFontSize(), 1.25);
    QCOMPARE(quick.showVirtualKeyboard(), true);
    // What main reads to choose the on-screen keyboard.
    QCOMPARE(CustomQuickInterface::showVirtualKeyboardSetting(), true);
    // Emptying the file is not enough: the loaded values last beyond this object, so they are
    // loaded again as well.
    _writeGroup({});
    CustomQuickInterface::initSettings();
}

void CustomQuickInterfaceTest::preferenceStoredAndSignalledOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("key");
    // The value expected with an empty group, that is, the preference's default.
    QTest::addColumn<bool>("initial");
    QTest::newRow("zoom buttons")      << "ShowZoomControl" << true;
    QTest::newRow("attitude widget")   << "ShowAttitudeWidget" << false;
    QTest::newRow("on-screen keyboard") << "ShowVirtualKeyboard" << false;
}

// Reaches the property by name through the meta-object, so one body serves all three preferences
// and also checks that QML can read, write and observe them.
void CustomQuickInterfaceTest::preferenceStoredAndSignalledOnlyWhenChanged()
{
    QFETCH(QString, key);
    QFETCH(bool, initial);
    _writeGroup({});
    CustomQuickInterface::initSettings();
    CustomQuickInterface quick(nullptr, nullptr);
    // A key that is neither of the two compared here falls through to showVirtualKeyboard, so a
    // new data row needs its own branch.
    const QByteArray property = key == QLatin1String("ShowZoomControl") ? "showZoomControl"
                              : key == QLatin1String("ShowAttitudeWidget") ? "showAttitudeWidget" : "showVirtualKeyboard";
    const QMetaProperty meta = quick.metaObject()->property(quick.metaObject()->indexOfProperty(property));
    // The spy takes the signal from the property's NOTIFY declaration; a property without one
    // would give a spy that records nothing.
    QSignalSpy changed(&quick, meta.notifySignal());
    QCOMPARE(quick.property(property).toBool(), initial);

    // The current value: neither stored nor signalled.
    QVERIFY(quick.setProperty(property, initial));
    // setProperty returning true means that the property exists and took the type, not that the
    // value changed; the spy tells that.
    QCOMPARE(changed.count(), 0);
    // A fresh QSettings looks into the file itself. The group was emptied above, so the key could
    // only be there if the setter had stored the unchanged value.
    QVERIFY(!QSettings(_file(), QSettings::IniFormat).contains(QStringLiteral("CustomSettings/") + key));

    // A new value: taken, stored in the group and signalled once.
    QVERIFY(quick.setProperty(property, !initial));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(quick.property(property).toBool(), !initial);
    // An INI file keeps a boolean as text, and toBool turns "true" or "false" back into the value.
    QCOMPARE(QSettings(_file(), QSettings::IniFormat).value(QStringLiteral("CustomSettings/") + key).toBool(), !initial);
    // The next start reads it.
    CustomQuickInterface::initSettings();
    // A second object, built after the reload, shows that the value came from the file and not
    // from the first object's memory.
    QCOMPARE(CustomQuickInterface(nullptr, nullptr).property(property).toBool(), !initial);
    _writeGroup({});
    CustomQuickInterface::initSettings();
}

void CustomQuickInterfaceTest::fontSizeComparedWithinMachineEpsilon()
{
    _writeGroup({ { "VehicleInfoFontSize", 0.75 } });
    CustomQuickInterface::initSettings();
    CustomQuickInterface quick(nullptr, nullptr);
    QSignalSpy changed(&quick, &CustomQuickInterface::vehicleInfoFontSizeChanged);
    quick.setVehicleInfoFontSize(0.75);
    QCOMPARE(changed.count(), 0);
    // The step of 0.0000001 is far above the machine epsilon of a double (about 2.2e-16) but below
    // that of a float (about 1.2e-7), so a comparison in float precision would miss the change.
    quick.setVehicleInfoFontSize(0.7500001);
    QCOMPARE(changed.count(), 1);
    // QCOMPARE allows doubles a relative difference of about 1e-12, so it still tells 0.7500001
    // from 0.75.
    QCOMPARE(QSettings(_file(), QSettings::IniFormat).value(QStringLiteral("CustomSettings/VehicleInfoFontSize")).toDouble(), 0.7500001);
    _writeGroup({});
    CustomQuickInterface::initSettings();
}

void CustomQuickInterfaceTest::testFlightAndPilotAlwaysSignal()
{
    CustomQuickInterface quick(nullptr, nullptr);
    QSignalSpy flight(&quick, &CustomQuickInterface::testFlightChanged);
    QSignalSpy pilot(&quick, &CustomQuickInterface::pilotIDChanged);
    QVERIFY(!quick.testFlight());
    // The value is false already, yet the signal is expected: unlike the stored preferences, these
    // setters do not compare first.
    quick.setTestFlight(false);
    QCOMPARE(flight.count(), 1);
    quick.setTestFlight(true);
    QCOMPARE(flight.count(), 2);
    QVERIFY(quick.testFlight());
    quick.setPilotID(QStringLiteral("P-17"));
    quick.setPilotID(QStringLiteral("P-17"));
    // Two calls with the same text count as two signals.
    QCOMPARE(pilot.count(), 2);
    QCOMPARE(quick.pilotID(), QStringLiteral("P-17"));
    // Neither is stored.
    QVERIFY(!QSettings(_file(), QSettings::IniFormat).contains(QStringLiteral("CustomSettings/testFlight")));
}

void CustomQuickInterfaceTest::batteryScans()
{
    CustomQuickInterface quick(nullptr, nullptr);
    QSignalSpy changed(&quick, &CustomQuickInterface::batteriesChanged);
    QVERIFY(quick.addBatteryScan(QStringLiteral("B1")));
    // Another letter case is another battery while there is room.
    QVERIFY(quick.addBatteryScan(QStringLiteral("b1")));
    // An exact repeat is refused without a signal, which is why five calls give a count of four
    // below.
    QVERIFY(!quick.addBatteryScan(QStringLiteral("B1")));
    QVERIFY(quick.addBatteryScan(QStringLiteral("B3")));
    QVERIFY(quick.addBatteryScan(QStringLiteral("B4")));
    QCOMPARE(changed.count(), 4);
    // Four held: a fifth and any of the four are refused without a signal.
    QVERIFY(!quick.addBatteryScan(QStringLiteral("B5")));
    QVERIFY(!quick.addBatteryScan(QStringLiteral("B3")));
    QCOMPARE(changed.count(), 4);
    // The scans are kept in the order they were made.
    QCOMPARE(quick.batteries(), (QStringList{ "B1", "b1", "B3", "B4" }));

    quick.resetBatteries();
    QCOMPARE(changed.count(), 5);
    QVERIFY(quick.batteries().isEmpty());
    quick.resetBatteries();
    // Resetting an empty list signals too: five after the first reset, six after this one.
    QCOMPARE(changed.count(), 6);
    // After a reset there is room for four again.
    for (const char* id : { "C1", "C2", "C3", "C4" }) {
        QVERIFY(quick.addBatteryScan(QString::fromLatin1(id)));
    }
}

void CustomQuickInterfaceTest::constantsAndLandingApp()
{
    CustomQuickInterface quick(nullptr, nullptr);
    // Holds only where the interface is built as a debug build.
    QCOMPARE(quick.property("debugBuild").toBool(), true);
    // This build makes no Wi-Fi control.
    QCOMPARE(quick.property("wifiControl").value<QObject*>(), nullptr);
    QCOMPARE(quick.property("lteControl").value<QObject*>(), nullptr);
    // The one fixed-wing landing app client, the interface's own.
    auto* landing = quick.property("vehicleApps").value<VehicleApps*>();
    QVERIFY(landing);
    // The property and the getter hand out the same pointer, and a second read gives it again, so
    // reading does not make a new client.
    QCOMPARE(landing, quick.vehicleApps());
    QCOMPARE(quick.property("vehicleApps").value<VehicleApps*>(), landing);
}

void CustomQuickInterfaceTest::singletonWithoutTheBuildsPlugin()
{
    // No application here, so no core plugin: the object is made but follows nothing.
    QTest::ignoreMessage(QtCriticalMsg, "Error obtaining instance of CustomPlugin");
    // No QML engine is passed that could own the object, so the test deletes it. The expected
    // message has to be announced before this call; Qt Test fails the test if it does not arrive.
    std::unique_ptr<QObject> quick(CustomQuickInterface::singletonFactory(nullptr, nullptr));
    QVERIFY(qobject_cast<CustomQuickInterface*>(quick.get()));
    // The landing app client exists even without the plugin, but has no address to call.
    QVERIFY(qobject_cast<CustomQuickInterface*>(quick.get())->vehicleApps()->baseUrl().isEmpty());
}

// Makes a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(CustomQuickInterfaceTest)
#include "CustomQuickInterfaceTest.moc"
