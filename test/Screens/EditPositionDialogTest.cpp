/*
 * Each test runs against a fresh settings store and vehicle fixture that init sets up, and calls
 * _open to show a window and create the dialog in it. The dialog is kept in _screen.item, where
 * the lookup helpers and cleanup find it. Tests then read fields, type and click through the
 * window, or feed vehicle messages into the fixture's protocol object. Cleanup takes the dialog
 * off the window, closes the station, then releases the socket and settings, and last compares the
 * messages recorded on the way.
 */
#include "VehicleScreen.h"

#include "EditPositionDialogController.h"

#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUdpSocket>

#include <memory>

// The edit-position dialog page opened with a position: its fields show the position in
// the four notations, an MGRS reference typed by the operator and applied with its button
// comes back to the opener as the position GeoConvert gives for it and closes the page,
// and the vehicle's button shows only while the active vehicle knows where it is.
class EditPositionDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsThePosition();
    void typedMgrsComesBack();
    void vehicleButtonWithAPosition();

private:
    void _open(const QGeoCoordinate& coordinate);
    QQuickItem* _named(const QString& name) const;
    QString _fieldText(const QString& name) const;

    ScreensEnvironment*              _env = nullptr;
    std::unique_ptr<SettingsManager> _settings;
    VehicleScreen                    _screen;
    std::unique_ptr<QQuickWindow>    _window;
    std::unique_ptr<QUdpSocket>      _sink;     // the far end of a vehicle's link, closed after the station
};

void EditPositionDialogTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("EditPositionDialogTest"));
}

void EditPositionDialogTest::cleanupTestCase()
{
    delete _env;
}

void EditPositionDialogTest::init()
{
    QSettings().clear();
    _settings.reset(makeSettingsManager());
    // A borrowed pointer, set before the fixture opens; cleanup clears it before _settings frees
    // the object.
    ScreensGlobal::settings = _settings.get();
    _screen.openFixture();
}

void EditPositionDialogTest::cleanup()
{
    // The dialog's parent is the window's content item, so it is detached before that window
    // closes. The item is still null when _open failed early.
    if (_screen.item) {
        _screen.item->setProperty("parent", QVariant::fromValue<QQuickItem*>(nullptr));
    }
    const QStringList messages = _screen.closeWindow(_window);
    _sink.reset();
    ScreensGlobal::settings = nullptr;
    _settings.reset();
    // Compared last, because a failing QCOMPARE returns at once and would skip any release placed
    // after it.
    QCOMPARE(messages, QStringList());
}

// A failing QVERIFY in here returns from this helper alone, so callers must check
// currentTestFailed() before they touch the dialog.
void EditPositionDialogTest::_open(const QGeoCoordinate& coordinate)
{
    _window.reset(new QQuickWindow);
    _window->resize(520, 760);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // Made as its openers make it: with the position among its initial properties.
    _screen.engine = new RecordingEngine;
    QQmlComponent component(_screen.engine, QUrl(QStringLiteral("qrc:/qml/Orvane/Controls/EditPositionDialog.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Between beginCreate and completeCreate the object exists but its Component.onCompleted has
    // not run, so the position and the parent are in place when it does.
    QObject* dialog = component.beginCreate(_screen.engine->rootContext());
    QVERIFY2(dialog, qPrintable(component.errorString()));
    dialog->setProperty("coordinate", QVariant::fromValue(coordinate));
    dialog->setProperty("parent", QVariant::fromValue(_window->contentItem()));
    component.completeCreate();
    _screen.item = dialog;
    QMetaObject::invokeMethod(dialog, "open");
    // "opened" turns true once the page is fully open, so callers do not click while it is still
    // moving in.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 15000);
}

// Searches from the dialog's contentItem, where the page's controls live. Gives null when the
// object found is not a QQuickItem.
QQuickItem* EditPositionDialogTest::_named(const QString& name) const
{
    QObject* dialog = _screen.item;
    auto* content = dialog ? dialog->property("contentItem").value<QQuickItem*>() : nullptr;
    return qobject_cast<QQuickItem*>(findNamed(content, name));
}

// The name belongs to a control around the text field, and textFieldOf finds the field in it.
// Without a field the result is an empty string.
QString EditPositionDialogTest::_fieldText(const QString& name) const
{
    QQuickItem* field = textFieldOf(_named(name));
    return field ? field->property("text").toString() : QString();
}

// Opened with a southern position, every notation shows it.
void EditPositionDialogTest::showsThePosition()
{
    // The negative latitude gives "South". The UTM zone follows from the longitude: (151.2093 +
    // 180) / 6 is about 55.2, so the position lies in zone 56.
    const QGeoCoordinate position(-33.8688, 151.2093, 20);
    _open(position);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(_fieldText(QStringLiteral("editPositionLatitudeField")), QStringLiteral("-33.8688000"));
    QCOMPARE(_fieldText(QStringLiteral("editPositionLongitudeField")), QStringLiteral("151.2093000"));
    QCOMPARE(_fieldText(QStringLiteral("editPositionZoneField")), QStringLiteral("56"));
    QCOMPARE(_named(QStringLiteral("editPositionHemisphereCombo"))->property("currentText").toString(), QStringLiteral("South"));

    // A second controller given the same position supplies the expected texts, so this checks that
    // the page shows what the controller makes. The MGRS conversion itself is checked against
    // GeoConvert in typedMgrsComesBack.
    EditPositionDialogController reference(nullptr);
    reference.setCoordinate(position);
    reference.initValues();
    QCOMPARE(_fieldText(QStringLiteral("editPositionMgrsField")), reference.mgrs()->rawValue().toString());
    QCOMPARE(_fieldText(QStringLiteral("editPositionDmsLatField")), reference.dmsLat()->rawValue().toString());
    QCOMPARE(_fieldText(QStringLiteral("editPositionDmsLonField")), reference.dmsLon()->rawValue().toString());

    // No vehicle: no vehicle button.
    QVERIFY(!_named(QStringLiteral("editPositionSetVehicleButton"))->isVisible());
    for (const QString& button : { QStringLiteral("editPositionSetGeoButton"), QStringLiteral("editPositionSetUtmButton"),
                                   QStringLiteral("editPositionSetMgrsButton"), QStringLiteral("editPositionSetDmsButton") }) {
        QVERIFY2(_named(button) && _named(button)->isVisible(), qPrintable(button));
    }
    savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("edit-position-dialog"));
}

void EditPositionDialogTest::typedMgrsComesBack()
{
    if (QStandardPaths::findExecutable(QStringLiteral("GeoConvert")).isEmpty()) {
        QSKIP("GeoConvert (geographiclib-tools) is not installed: scripts/deps.sh installs it");
    }
    QProcess geoConvert;
    // -g asks for latitude and longitude in degrees, and -p 9 for more digits than the 1e-8
    // comparison below needs.
    geoConvert.start(QStringLiteral("GeoConvert"), { QStringLiteral("-g"), QStringLiteral("-p"), QStringLiteral("9") });
    QVERIFY(geoConvert.waitForStarted(30000));
    geoConvert.write("32TMT6600046000\n");
    // GeoConvert reads lines until its input ends; with the channel left open it would not finish.
    geoConvert.closeWriteChannel();
    QVERIFY(geoConvert.waitForFinished(30000));
    const QStringList expected = QString::fromUtf8(geoConvert.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    // Guards the two indexes used below: one line of output, latitude then longitude.
    QCOMPARE(expected.count(), 2);

    _open(QGeoCoordinate(47.3977, 8.5456, 488));
    if (QTest::currentTestFailed()) {
        return;
    }
    QObject* dialog = _screen.item;
    // Made after _open, so setting the initial position is not counted. The signal is named as a
    // string because the dialog's type is defined in QML.
    QSignalSpy changed(dialog, SIGNAL(coordinateChanged()));
    // The same reference GeoConvert was given, but with spaces, as an operator may type it.
    typeIntoField(_window.get(), textFieldOf(_named(QStringLiteral("editPositionMgrsField"))), QStringLiteral("32T MT 66000 46000"));
    clickItem(_window.get(), _named(QStringLiteral("editPositionSetMgrsButton")));

    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 15000);
    const QGeoCoordinate coordinate = dialog->property("coordinate").value<QGeoCoordinate>();
    // 1e-8 degrees of latitude is about one millimetre on the ground.
    QVERIFY2(qAbs(coordinate.latitude() - expected[0].toDouble()) < 1e-8 && qAbs(coordinate.longitude() - expected[1].toDouble()) < 1e-8,
             qPrintable(QStringLiteral("%1 %2").arg(coordinate.latitude(), 0, 'f', 9).arg(coordinate.longitude(), 0, 'f', 9)));
    // An MGRS reference carries no altitude, so the 488 m the page was opened with must survive.
    QCOMPARE(coordinate.altitude(), 488.0);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), 15000);
}

// A vehicle that has reported its position offers it.
void EditPositionDialogTest::vehicleButtonWithAPosition()
{
    _sink = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free port, which the link then takes as its target.
    QVERIFY(_sink->bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkInterface* link = _screen.fixture->addUdpLink(QStringLiteral("position"), _sink->localPort());
    QVERIFY(link);
    // Emitted straight on the protocol object, so vehicle 7 appears without a heartbeat crossing
    // the socket.
    emit _screen.fixture->protocol.vehicleHeartbeatInfo(link, 7, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QTRY_VERIFY_WITH_TIMEOUT(_screen.fixture->manager.activeVehicle(), 5000);

    _open(QGeoCoordinate(47.3977, 8.5456, 488));
    if (QTest::currentTestFailed()) {
        return;
    }
    QQuickItem* button = _named(QStringLiteral("editPositionSetVehicleButton"));
    QVERIFY(button);
    // An active vehicle alone is not enough: it has not reported a position yet.
    QVERIFY(!button->isVisible());

    mavlink_message_t message;
    // Comes from system 7, component 1, like the heartbeat. Degrees are scaled by 1e7 and heights
    // are in millimetres: 473977420 is 47.397742 degrees, 512300 is 512.3 m above sea level and
    // 24300 is 24.3 m above home.
    mavlink_msg_global_position_int_pack_chan(7, 1, MAVLINK_COMM_0, &message, 0, 473977420, 85455940, 512300, 24300, 0, 0, 0, 0);
    emit _screen.fixture->protocol.messageReceived(link, message);
    // The page is already open, so the button has to follow the vehicle's position as it arrives.
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 5000);
}

QTEST_MAIN(EditPositionDialogTest)
#include "EditPositionDialogTest.moc"
