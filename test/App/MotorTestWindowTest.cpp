// The motor tests of the running program's vehicle setup view, worked from its window
// as the operator does: advanced mode on from the General settings page, the setup view
// from the tool bar, then the Motors page (a PX4 vehicle without actuator metadata) or
// the Actuators page (one whose metadata comes over MAVLink FTP), the safety switch, and
// the sliders dragged with the mouse. What counts is what the fake vehicle received.

#include "InProcessTests.h"
#include "Px4FakeVehicle.h"
#include "SliderDrag.h"
#include "WindowNavigation.h"
#include "Support/QuickVehicleMenuNavigation.h"

#include "OrvCorePlugin.h"
#include "FakeFtpServer.h"
#include "Fact.h"
#include "Orv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

QList<FakeVehicle::ReceivedCommand> commands(const FakeVehicle& fake, int command)
{
    QList<FakeVehicle::ReceivedCommand> found;
    for (const FakeVehicle::ReceivedCommand& c : fake.receivedCommands()) {
        if (c.command == command) {
            found << c;
        }
    }
    return found;
}

QString describe(const QList<FakeVehicle::ReceivedCommand>& sent)
{
    QStringList lines;
    for (const FakeVehicle::ReceivedCommand& c : sent) {
        lines << QStringLiteral("%1/%2/%3/%4/%5").arg(c.param1).arg(c.param2).arg(c.param3).arg(c.param4).arg(c.param5);
    }
    return lines.join(QLatin1Char(' '));
}

// The message on screen and those waiting behind it.
QStringList dialogTexts()
{
    QStringList texts;
    QObject* root = rootWindowObject();
    if (root->property("messageDialogOpen").toBool()) {
        texts << root->property("messageDialogText").toString();
    }
    for (const QVariant& pending : root->property("_pendingDialogs").toList()) {
        texts << pending.toMap().value(QStringLiteral("text")).toString();
    }
    return texts;
}

// The commands for that output function that drive it (or stop it).
int countOf(const QList<FakeVehicle::ReceivedCommand>& sent, double function, bool stop)
{
    int n = 0;
    for (const FakeVehicle::ReceivedCommand& c : sent) {
        n += c.param5 == function && std::isnan(c.param1) == stop;
    }
    return n;
}

// Waits until the station's heartbeat has reached the fake that many more times (it
// beats once a second): time enough for a slider's 50 ms sending to show.
bool stationHeartbeatsPass(const FakeVehicle& fake, int beats)
{
    const int start = fake.messageCount(MAVLINK_MSG_ID_HEARTBEAT);
    return QTest::qWaitFor([&]() { return fake.messageCount(MAVLINK_MSG_ID_HEARTBEAT) >= start + beats; }, 15000);
}

// The parameters the program asks a PX4 vehicle for once its list is in; without them
// a notice would open over the page in the middle of a drag.
void addLateParameters(Px4Vehicle& px4)
{
    for (const char* name : { "RTL_DESCEND_ALT", "GF_MAX_VER_DIST", "RTL_RETURN_ALT" }) {
        px4.server.addParameter(1, QString::fromLatin1(name), MAV_PARAM_TYPE_REAL32, 30.0);
    }
}

// What a slider showed, and when (on the test's clock), from the moment it is watched.
class ShownValues : public QObject
{
    Q_OBJECT

public:
    ShownValues(QQuickItem* slider, const QElapsedTimer& clock)
        : _slider(slider)
        , _clock(clock)
    {
        connect(slider, SIGNAL(valueChanged()), this, SLOT(_changed()));
    }

    struct Change {
        qint64 at;
        double value;
    };
    QList<Change> changes;

    // The changes since that time, as text.
    QString since(qint64 from) const
    {
        QStringList text;
        for (const Change& c : changes) {
            if (c.at >= from) {
                text << QStringLiteral("%1 at %2 ms").arg(c.value).arg(c.at - from);
            }
        }
        return text.join(QStringLiteral(", "));
    }

private slots:
    void _changed() { changes << Change { _clock.elapsed(), _slider->property("value").toDouble() }; }

private:
    QQuickItem* _slider;
    const QElapsedTimer& _clock;
};

} // namespace

class MotorTestWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void motorSlidersSendWhatIsSet();
    void actuatorSlidersSendWhatIsSet();
    void actuatorPageShowsWhatItsMetadataGives();
    void messageWhileHeldAtRestSendsOnlyTheStop_data();
    void messageWhileHeldAtRestSendsOnlyTheStop();
    void sliderMovedUnderTheHeldPointerTakesNothing();
    void releasedValueShownWhileTheMotorsRun_data();
    void releasedValueShownWhileTheMotorsRun();
    void safetySwitchOffStopsTheSpin();
    void checklistSweepsTheServos_data();
    void checklistSweepsTheServos();
    void refusedTestRestsAndItsMessageTakesNoClick_data();
    void refusedTestRestsAndItsMessageTakesNoClick();

private:
    QQuickItem* _openPage(const QString& button, const QString& pageName);
    // The vehicle of that id connected with the Motors page (no actuator metadata) or
    // the Actuators page, that page opened and its safety switch turned on; null when
    // any of it fails.
    QQuickItem* _openTestPage(Px4Vehicle& px4, int systemId, bool actuatorPage, std::unique_ptr<FakeFtpServer>& files);
    // The airframe is a multirotor's unless told.
    Vehicle* _connectWithActuators(Px4Vehicle& px4, int systemId, const QByteArray& actuators,
                                   std::unique_ptr<FakeFtpServer>& files, int airframe = 0);

    QQuickWindow* _window = nullptr;
};

void MotorTestWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // Advanced mode, as the operator switches it on: the warning first (made on first use,
    // which takes its time on a busy machine).
    QVERIFY(showGeneralSettings(_window));
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeSwitch"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(windowObject(_window, QStringLiteral("advancedModeConfirm"))
                             && windowObject(_window, QStringLiteral("advancedModeConfirm"))->property("opened").toBool(), 30000);
    QVERIFY(clickWindowItem(_window, QStringLiteral("advancedModeConfirmYes"), 30000));
    QTRY_VERIFY(orvApp()->toolbox()->corePlugin()->showAdvancedUI());
}

void MotorTestWindowTest::cleanup()
{
    acceptAllMessageDialogs();
}

// The setup view's page of that button, once its page object (by name) is on screen.
QQuickItem* MotorTestWindowTest::_openPage(const QString& button, const QString& pageName)
{
    if (!showWindowView(_window, 2) || !clickWindowItem(_window, button, 30000)) {
        return nullptr;
    }
    QQuickItem* view = windowItem(_window, QStringLiteral("setupView"));
    QObject* page = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        page = view->property("currentPage").value<QObject*>();
        return page && page->objectName() == pageName;
    }, 30000);
    return shown ? qobject_cast<QQuickItem*>(page) : nullptr;
}

// A quadrotor whose four motors are on its four PWM outputs, with that actuator
// metadata announced in its general metadata and read over MAVLink FTP; null when it
// does not come up with its parameters.
Vehicle* MotorTestWindowTest::_connectWithActuators(Px4Vehicle& px4, int systemId, const QByteArray& actuators,
                                                    std::unique_ptr<FakeFtpServer>& files, int airframe)
{
    const QList<QPair<const char*, QVariant>> outputs = {
        { "SYS_CTRL_ALLOC", 1 }, { "PWM_EN", 1 }, { "PWM_RATE", 400 }, { "PWM_REV", 0 }, { "CA_AIRFRAME", airframe }, { "CA_ROTOR_COUNT", 4 },
        { "PWM_FUNC1", 101 }, { "PWM_FUNC2", 102 }, { "PWM_FUNC3", 103 }, { "PWM_FUNC4", 104 },
        { "PWM_DIS1", 900 }, { "PWM_DIS2", 900 }, { "PWM_DIS3", 900 }, { "PWM_DIS4", 900 } };
    for (const auto& p : outputs) {
        px4.server.addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_INT32, p.second);
    }
    auto crc = [](const QByteArray& bytes) {
        return Orv::crc32(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned>(bytes.size()), 0);
    };
    const QJsonArray types = { QJsonObject{ { "type", COMP_METADATA_TYPE_ACTUATORS }, { "uri", "mftp:///actuators.json" },
                                            { "fileCrc", double(crc(actuators)) } } };
    const QByteArray general = QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types } }).toJson();
    files = std::make_unique<FakeFtpServer>(&px4.fake);
    files->addFile(QStringLiteral("/general.json"), general);
    files->addFile(QStringLiteral("/actuators.json"), actuators);
    const uint32_t generalCrc = crc(general);
    px4.fake.setRequestableMessage(MAVLINK_MSG_ID_COMPONENT_INFORMATION, [generalCrc, systemId]() {
        mavlink_component_information_t info;
        memset(&info, 0, sizeof(info));
        const QByteArray uri("mftp:///general.json");
        memcpy(info.general_metadata_uri, uri.constData(), size_t(uri.size()));
        info.general_metadata_file_crc = generalCrc;
        mavlink_message_t m;
        mavlink_msg_component_information_encode_chan(uint8_t(systemId), 1, MAVLINK_COMM_0, &m, &info);
        return m;
    });

    Vehicle* vehicle = px4.connect(QStringLiteral("actuator test"));
    if (!vehicle) {
        return nullptr;
    }
    const bool ready = QTest::qWaitFor([vehicle]() {
        return orvApp()->toolbox()->multiVehicleManager()->activeVehicle() == vehicle && vehicle->parameterManager()->parametersReady();
    }, 60000);
    acceptAllMessageDialogs();
    return ready ? vehicle : nullptr;
}

// Each motor slider sends, when let go, the value it was dragged to (with the three
// seconds of spin, none for 0), nothing while it is dragged; a click on the track, or a
// press on the handle let go without a drag, sends nothing; the "All" slider sends its
// value to every motor. A refusal of the vehicle is told once, not once for each motor.
void MotorTestWindowTest::motorSlidersSendWhatIsSet()
{
    Px4Vehicle px4(61);
    addLateParameters(px4);
    Vehicle* vehicle = px4.connect(QStringLiteral("motor test"));
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), vehicle, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    acceptAllMessageDialogs();
    QQuickItem* page = _openPage(QStringLiteral("setupPageButton_Motors"), QStringLiteral("motorPage"));
    QVERIFY(page);
    const int motors = vehicle->motorCount() == -1 ? 8 : vehicle->motorCount();

    // The sliders do nothing until the operator says the propellers are off.
    auto* motor1 = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("motorSlider_1")));
    auto* all = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("allMotorSlider")));
    QVERIFY(motor1 && all);
    px4.fake.clearReceived();
    dragSlider(_window, motor1, 0.5);
    QCOMPARE(motor1->property("value").toDouble(), 0.0);
    clickItem(_window, qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("safetySwitch"))));
    QTRY_VERIFY(motor1->isEnabled());

    // Up to 53 %: one command when let go, with the value shown.
    dragSlider(_window, motor1, 0.53);
    QTRY_COMPARE(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).count(), 1);
    const double up = motor1->property("value").toDouble();
    QVERIFY2(std::abs(up - sliderValueAt(motor1, 0.53)) <= 1, qPrintable(QString::number(up)));
    // Down to 0 before the spin ends: the motor is told to stop at once.
    dragSlider(_window, motor1, 0.0);
    QTRY_COMPARE(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).count(), 2);
    QCOMPARE(motor1->property("value").toDouble(), 0.0);
    // A click on the track at 30 %, and a press on the handle let go where it was
    // pressed: the slider stays at rest and the motor is told nothing; the next command
    // is the next drag's, to 60 %.
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, sliderTrackPoint(motor1, 0.3));
    QCOMPARE(motor1->property("value").toDouble(), 0.0);
    const QPoint handle = sliderTrackPoint(motor1, 0.0);
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, handle);
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, handle, 10);
    QCOMPARE(motor1->property("value").toDouble(), 0.0);
    dragSlider(_window, motor1, 0.6);
    const double dragged = motor1->property("value").toDouble();
    QVERIFY2(std::abs(dragged - sliderValueAt(motor1, 0.6)) <= 1, qPrintable(QString::number(dragged)));
    QTRY_VERIFY(!commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).isEmpty()
                && commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).last().param3 == dragged);
    QList<FakeVehicle::ReceivedCommand> sent = commands(px4.fake, MAV_CMD_DO_MOTOR_TEST);
    const QList<QPair<double, double>> expected = { { up, 3 }, { 0, 0 }, { dragged, 3 } };
    QVERIFY2(sent.count() == expected.count(), qPrintable(describe(sent)));
    for (int i = 0; i < expected.count(); i++) {
        QVERIFY2(sent[i].param1 == 1 && sent[i].param2 == MOTOR_TEST_THROTTLE_PERCENT, qPrintable(describe(sent)));
        QVERIFY2(sent[i].param3 == expected[i].first && sent[i].param4 == expected[i].second, qPrintable(describe(sent)));
    }

    // "All" at 40 %: every motor, once, at the value shown.
    px4.fake.clearReceived();
    dragSlider(_window, all, 0.4);
    QTRY_COMPARE(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).count(), motors);
    const double allValue = all->property("value").toDouble();
    QVERIFY2(std::abs(allValue - sliderValueAt(all, 0.4)) <= 1, qPrintable(QString::number(allValue)));
    sent = commands(px4.fake, MAV_CMD_DO_MOTOR_TEST);
    for (int i = 0; i < motors; i++) {
        QVERIFY2(sent[i].param1 == i + 1 && sent[i].param3 == allValue && sent[i].param4 == 3, qPrintable(describe(sent)));
    }

    // The vehicle refuses: one dialog says so, however many motors were refused.
    FakeVehicle::CommandRule denied;
    denied.result = MAV_RESULT_DENIED;
    px4.fake.setCommandRule(MAV_CMD_DO_MOTOR_TEST, denied);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    acceptAllMessageDialogs();
    px4.fake.clearReceived();
    dragSlider(_window, all, 0.2);
    QTRY_COMPARE(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).count(), motors);
    QTRY_VERIFY(std::count_if(results.cbegin(), results.cend(), [](const QList<QVariant>& r) {
        return r.at(2).value<MAV_CMD>() == MAV_CMD_DO_MOTOR_TEST && r.at(3).value<MAV_RESULT>() == MAV_RESULT_DENIED;
    }) == motors);
    QTRY_VERIFY2(dialogTexts().filter(QStringLiteral("Motor test command denied")).count() == 1, qPrintable(dialogTexts().join('|')));
    acceptAllMessageDialogs();

    px4.disconnect();
}

// The actuator page's sliders drive their motors while held, with what they show, every
// 50 ms and not faster; moved back to rest a motor is told to stop, and so it is when its
// slider is let go anywhere: the slider is back at rest and nothing drives the motor any
// more. The all-motors slider drives every motor at its value while held; let go, every
// slider is back at rest and every motor stopped.
void MotorTestWindowTest::actuatorSlidersSendWhatIsSet()
{
    Px4Vehicle px4(62);
    addLateParameters(px4);
    QFile metadata(QStringLiteral(SKYLOOM_ACTUATOR_METADATA));
    QVERIFY(metadata.open(QIODevice::ReadOnly));
    std::unique_ptr<FakeFtpServer> files;
    Vehicle* vehicle = _connectWithActuators(px4, 62, metadata.readAll(), files);
    QVERIFY(vehicle);
    QQuickItem* page = _openPage(QStringLiteral("setupPageButton_Actuators"), QStringLiteral("actuatorPage"));
    QVERIFY(page);
    QQuickItem* safety = nullptr;
    QTRY_VERIFY((safety = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("safetySwitch")))) && safety->isVisible());
    auto sliderOf = [page](const QString& name) {
        QObject* column = findNamed(page, name);
        return column ? qobject_cast<QQuickItem*>(findNamed(column, QStringLiteral("actuatorSlider"))) : nullptr;
    };
    QQuickItem* motor1 = sliderOf(QStringLiteral("actuatorSlider_0"));
    QQuickItem* all = sliderOf(QStringLiteral("allMotorsSlider"));
    QVERIFY(motor1 && all);
    bringItemIntoView(_window, safety);
    clickItem(_window, safety);
    QTRY_VERIFY(motor1->isEnabled());
    bringItemIntoView(_window, motor1);

    // Motor 1 held at about half: the vehicle is told the value shown, again and again,
    // at most once every 50 ms.
    px4.fake.clearReceived();
    QElapsedTimer held;
    held.start();
    dragSliderHeld(_window, motor1, 0.5);
    const float shown = motor1->property("value").toFloat();
    QVERIFY2(std::abs(shown - sliderValueAt(motor1, 0.5)) <= 0.02, qPrintable(QString::number(shown)));
    QTRY_VERIFY_WITH_TIMEOUT(countOf(commands(px4.fake, MAV_CMD_ACTUATOR_TEST), 1101, false) >= 15, 20000);
    QList<FakeVehicle::ReceivedCommand> sent = commands(px4.fake, MAV_CMD_ACTUATOR_TEST);
    const qint64 heldMs = held.elapsed();
    // The last ten that drive it (a refresh late by more than the watchdog's 100 ms, on
    // a busy machine, puts a stop between them).
    QList<FakeVehicle::ReceivedCommand> driving;
    for (const FakeVehicle::ReceivedCommand& c : sent) {
        if (!std::isnan(c.param1)) {
            driving << c;
        }
    }
    for (const FakeVehicle::ReceivedCommand& c : driving.mid(driving.count() - 10)) {
        QVERIFY2(c.param5 == 1101 && c.param1 == shown && c.param2 == 1, qPrintable(describe(sent)));
    }
    QVERIFY2(sent.count() <= heldMs / 50 + 3, qPrintable(QStringLiteral("%1 commands in %2 ms").arg(sent.count()).arg(heldMs)));
    // Pulled back down to rest and let go there: motor 1 is stopped.
    moveHeldSlider(_window, motor1, 0.5, 0.0);
    releaseSlider(_window, motor1, 0.0);
    auto lastOf = [&](double function) {
        const QList<FakeVehicle::ReceivedCommand> all = commands(px4.fake, MAV_CMD_ACTUATOR_TEST);
        for (int i = all.count() - 1; i >= 0; i--) {
            if (all[i].param5 == function) {
                return all[i];
            }
        }
        return FakeVehicle::ReceivedCommand {};
    };
    QTRY_VERIFY(std::isnan(lastOf(1101).param1) && lastOf(1101).param2 == 0);
    QTRY_COMPARE(motor1->property("value").toDouble(), motor1->property("from").toDouble());

    // Held at about half again and let go there: back at rest, motor 1 stopped, and
    // nothing drives it after the stop.
    px4.fake.clearReceived();
    dragSliderHeld(_window, motor1, 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(countOf(commands(px4.fake, MAV_CMD_ACTUATOR_TEST), 1101, false) >= 3, 20000);
    releaseSlider(_window, motor1, 0.5);
    QCOMPARE(motor1->property("value").toDouble(), motor1->property("from").toDouble());
    QTRY_VERIFY(std::isnan(lastOf(1101).param1) && lastOf(1101).param2 == 0);
    const int stoppedAt = int(commands(px4.fake, MAV_CMD_ACTUATOR_TEST).count());
    QVERIFY(stationHeartbeatsPass(px4.fake, 2));
    QVERIFY2(countOf(commands(px4.fake, MAV_CMD_ACTUATOR_TEST).mid(stoppedAt), 1101, false) == 0,
             qPrintable(describe(commands(px4.fake, MAV_CMD_ACTUATOR_TEST).mid(stoppedAt))));

    // The all-motors slider held at about 40 %: every motor is driven at its value.
    px4.fake.clearReceived();
    dragSliderHeld(_window, all, 0.4);
    const float allShown = all->property("value").toFloat();
    QVERIFY2(std::abs(allShown - sliderValueAt(all, 0.4)) <= 0.02, qPrintable(QString::number(allShown)));
    auto drivenAt = [&](double function) {
        int n = 0;
        for (const FakeVehicle::ReceivedCommand& c : commands(px4.fake, MAV_CMD_ACTUATOR_TEST)) {
            n += c.param5 == function && c.param1 == allShown;
        }
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(drivenAt(1101) >= 5 && drivenAt(1102) >= 5 && drivenAt(1103) >= 5 && drivenAt(1104) >= 5, 20000);
    // Let go there: every slider back at rest, each motor stopped, none driven after.
    releaseSlider(_window, all, 0.4);
    QCOMPARE(all->property("value").toDouble(), all->property("from").toDouble());
    for (int i = 0; i < 4; i++) {
        QQuickItem* motor = sliderOf(QStringLiteral("actuatorSlider_%1").arg(i));
        QVERIFY(motor);
        QCOMPARE(motor->property("value").toDouble(), motor->property("from").toDouble());
    }
    QTRY_VERIFY(std::isnan(lastOf(1101).param1) && std::isnan(lastOf(1102).param1) && std::isnan(lastOf(1103).param1)
                && std::isnan(lastOf(1104).param1));
    const int allStoppedAt = int(commands(px4.fake, MAV_CMD_ACTUATOR_TEST).count());
    QVERIFY(stationHeartbeatsPass(px4.fake, 2));
    const QList<FakeVehicle::ReceivedCommand> after = commands(px4.fake, MAV_CMD_ACTUATOR_TEST).mid(allStoppedAt);
    for (double function : { 1101, 1102, 1103, 1104 }) {
        QVERIFY2(countOf(after, function, false) == 0, qPrintable(describe(after)));
    }
    // The switch turned off leaves every slider at rest.
    bringItemIntoView(_window, safety);
    clickItem(_window, safety);
    QTRY_VERIFY(!safety->property("checked").toBool());
    QCOMPARE(all->property("value").toDouble(), all->property("from").toDouble());

    px4.disconnect();
}

// The Actuators page as the vehicle's metadata makes it: the rotor group's count beside
// its name, a header row over the output channels' columns, and a group parameter the
// metadata marks advanced shown only with Advanced ticked.
void MotorTestWindowTest::actuatorPageShowsWhatItsMetadataGives()
{
    Px4Vehicle px4(63);
    addLateParameters(px4);
    QFile metadata(QStringLiteral(SKYLOOM_ACTUATOR_METADATA));
    QVERIFY(metadata.open(QIODevice::ReadOnly));
    QByteArray json = metadata.readAll();
    json.replace(R"("group-label": "Rotors",)",
                 R"("group-label": "Rotors", "parameters": [ { "label": "Output Rate", "name": "PWM_RATE", "advanced": true } ],)");
    // A height the metadata fixes for every rotor.
    json.replace(R"({ "label": "Direction CCW",)", R"({ "label": "Height", "function": "posz", "value": [ 0.25 ] },
                                                       { "label": "Direction CCW",)");
    std::unique_ptr<FakeFtpServer> files;
    Vehicle* vehicle = _connectWithActuators(px4, 63, json, files);
    QVERIFY(vehicle);
    QQuickItem* page = _openPage(QStringLiteral("setupPageButton_Actuators"), QStringLiteral("actuatorPage"));
    QVERIFY(page);

    // Every item of that name below the page.
    auto named = [page](const QString& name) {
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending { page };
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (next->objectName() == name) {
                found << next;
            }
            pending << next->childItems();
        }
        return found;
    };
    QQuickItem* count = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((count = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("mixerCount")))) && count->isVisible(),
                             30000);
    auto* countFact = count->property("fact").value<Fact*>();
    QVERIFY2(countFact, "the rotor count has no control");
    QCOMPARE(countFact->name(), QStringLiteral("CA_ROTOR_COUNT"));
    QCOMPARE(countFact->rawValue().toInt(), 4);

    QStringList header;
    for (QQuickItem* label : named(QStringLiteral("outputColumn"))) {
        if (label->isVisible()) {
            header << label->property("text").toString();
        }
    }
    QVERIFY2(header.contains(QStringLiteral("Function")) && header.contains(QStringLiteral("Disarmed")), qPrintable(header.join(", ")));
    QCOMPARE(named(QStringLiteral("outputChannel")).count(), 4);

    // The fixed height reads as a value of four decimal places in every rotor's row.
    QStringList fixedValues;
    for (QQuickItem* value : named(QStringLiteral("mixerFixedValue"))) {
        fixedValues << value->property("text").toString();
    }
    QCOMPARE(fixedValues, (QStringList { "0.2500", "0.2500", "0.2500", "0.2500" }));

    const QList<QQuickItem*> groupParams = named(QStringLiteral("mixerGroupParam"));
    QCOMPARE(groupParams.count(), 1);
    QVERIFY2(!groupParams.first()->isVisible(), "an advanced group parameter is shown without Advanced");
    auto* advanced = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("advancedCheck")));
    QVERIFY(advanced);
    bringItemIntoView(_window, advanced);
    clickItem(_window, advanced);
    QTRY_VERIFY(groupParams.first()->isVisible());

    // The test sliders' names run upwards below them.
    QObject* slider = findNamed(page, QStringLiteral("actuatorSlider_0"));
    auto* name = slider ? qobject_cast<QQuickItem*>(findNamed(slider, QStringLiteral("actuatorLabel"))) : nullptr;
    QVERIFY(name);
    QVERIFY(!name->property("text").toString().isEmpty());
    const QRectF onScreen = name->mapRectToScene(name->boundingRect());
    QVERIFY2(onScreen.height() > onScreen.width(), qPrintable(QStringLiteral("%1 x %2").arg(onScreen.width()).arg(onScreen.height())));

    px4.disconnect();
}

QQuickItem* MotorTestWindowTest::_openTestPage(Px4Vehicle& px4, int systemId, bool actuatorPage,
                                               std::unique_ptr<FakeFtpServer>& files)
{
    addLateParameters(px4);
    Vehicle* vehicle = nullptr;
    if (actuatorPage) {
        QFile metadata(QStringLiteral(SKYLOOM_ACTUATOR_METADATA));
        if (!metadata.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        vehicle = _connectWithActuators(px4, systemId, metadata.readAll(), files);
    } else {
        vehicle = px4.connect(QStringLiteral("motor test"));
        const bool ready = vehicle && QTest::qWaitFor([vehicle]() {
            return orvApp()->toolbox()->multiVehicleManager()->activeVehicle() == vehicle
                   && vehicle->parameterManager()->parametersReady();
        }, 60000);
        acceptAllMessageDialogs();
        if (!ready) {
            return nullptr;
        }
    }
    if (!vehicle) {
        return nullptr;
    }
    QQuickItem* page = actuatorPage ? _openPage(QStringLiteral("setupPageButton_Actuators"), QStringLiteral("actuatorPage"))
                                    : _openPage(QStringLiteral("setupPageButton_Motors"), QStringLiteral("motorPage"));
    QQuickItem* safety = nullptr;
    if (!page || !QTest::qWaitFor([&]() {
            safety = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("safetySwitch")));
            return safety && safety->isVisible();
        }, 30000)) {
        return nullptr;
    }
    bringItemIntoView(_window, safety);
    clickItem(_window, safety);
    return QTest::qWaitFor([safety]() { return safety->property("checked").toBool(); }, 10000) ? page : nullptr;
}

void MotorTestWindowTest::messageWhileHeldAtRestSendsOnlyTheStop_data()
{
    QTest::addColumn<bool>("actuatorPage");
    QTest::addColumn<QString>("sliderName");
    QTest::addColumn<QList<double>>("functions");
    QTest::addColumn<int>("systemId");
    QTest::newRow("Motors page, motor 1") << false << "motorSlider_1" << QList<double>() << 64;
    QTest::newRow("Motors page, All") << false << "allMotorSlider" << QList<double>() << 65;
    QTest::newRow("Actuators page, motor 1") << true << "actuatorSlider_0" << QList<double> { 1101 } << 66;
    QTest::newRow("Actuators page, All Motors") << true << "allMotorsSlider" << QList<double> { 1101, 1102, 1103, 1104 } << 67;
}

// A motor slider dragged up and back down to rest is still held there when a message of
// the vehicle's comes up in the window; the button is let go without the pointer moving.
// Nothing of the page moved under the pointer, every slider stays at rest, and the
// vehicle is told nothing but the stop.
void MotorTestWindowTest::messageWhileHeldAtRestSendsOnlyTheStop()
{
    QFETCH(bool, actuatorPage);
    QFETCH(QString, sliderName);
    QFETCH(QList<double>, functions);
    QFETCH(int, systemId);
    Px4Vehicle px4(systemId);
    std::unique_ptr<FakeFtpServer> files;
    QQuickItem* page = _openTestPage(px4, systemId, actuatorPage, files);
    QVERIFY(page);
    auto sliderOf = [page, actuatorPage](const QString& name) {
        QObject* found = findNamed(page, name);
        if (found && actuatorPage) {
            found = findNamed(found, QStringLiteral("actuatorSlider"));
        }
        return qobject_cast<QQuickItem*>(found);
    };
    QQuickItem* slider = sliderOf(sliderName);
    auto* safety = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("safetySwitch")));
    QVERIFY(slider && safety);
    QTRY_VERIFY(slider->isEnabled());
    bringItemIntoView(_window, slider);
    const double rest = slider->property("from").toDouble();

    // Up to about half and back down to rest, held there: a motor driven on the way is
    // stopped at rest.
    dragSliderHeld(_window, slider, 0.5);
    moveHeldSlider(_window, slider, 0.5, 0.0);
    const QPoint pointer = sliderTrackPoint(slider, 0.0);
    QCOMPARE(slider->property("value").toDouble(), rest);
    auto lastOf = [&](double function) {
        const QList<FakeVehicle::ReceivedCommand> sent = commands(px4.fake, MAV_CMD_ACTUATOR_TEST);
        for (int i = sent.count() - 1; i >= 0; i--) {
            if (sent[i].param5 == function) {
                return sent[i];
            }
        }
        return FakeVehicle::ReceivedCommand {};
    };
    for (double function : functions) {
        QTRY_VERIFY2(std::isnan(lastOf(function).param1), qPrintable(QString::number(function)));
    }
    px4.fake.clearReceived();
    const QRectF sliderAt = slider->mapRectToScene(slider->boundingRect());
    const QRectF safetyAt = safety->mapRectToScene(safety->boundingRect());

    // The vehicle's warning comes up while the button is still down.
    const QByteArray text = QStringLiteral("Preflight Fail: barometer %1 missing").arg(systemId).toLatin1();
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(uint8_t(systemId), MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &message, MAV_SEVERITY_WARNING,
                                     text.constData(), 0, 0);
    px4.fake.sendMessage(message);
    QObject* area = windowObject(_window, QStringLiteral("messageArea"));
    QVERIFY(area);
    QTRY_VERIFY_WITH_TIMEOUT(area->property("showing").toBool()
                             && area->property("shownText").toString().contains(QString::fromLatin1(text)), 15000);
    QVERIFY(waitForNextFrame(_window));
    const QRectF sliderWithMessage = slider->mapRectToScene(slider->boundingRect());
    const QRectF safetyWithMessage = safety->mapRectToScene(safety->boundingRect());

    // Let go where it was held: the vehicle is told nothing but the stop.
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, pointer, 10);
    QVERIFY(stationHeartbeatsPass(px4.fake, 2));
    for (const FakeVehicle::ReceivedCommand& c : px4.fake.receivedCommands()) {
        const bool stop = c.command == MAV_CMD_ACTUATOR_TEST ? std::isnan(c.param1)
                        : c.command == MAV_CMD_DO_MOTOR_TEST ? c.param3 == 0 && c.param4 == 0
                        : true;
        QVERIFY2(stop, qPrintable(QStringLiteral("%1: ").arg(c.command) + describe({ c })));
    }
    QCOMPARE(slider->property("value").toDouble(), rest);
    for (int i = 0; i < 4; i++) {
        QQuickItem* motor = sliderOf(actuatorPage ? QStringLiteral("actuatorSlider_%1").arg(i) : QStringLiteral("motorSlider_%1").arg(i + 1));
        QVERIFY(motor);
        QCOMPARE(motor->property("value").toDouble(), motor->property("from").toDouble());
    }
    // Nothing moved under the pointer while the message was up.
    QCOMPARE(sliderWithMessage, sliderAt);
    QCOMPARE(safetyWithMessage, safetyAt);
    while (area->property("count").toInt() > 0) {
        QMetaObject::invokeMethod(area, "dismiss");
    }
    px4.disconnect();
}

// Motor 1 held at rest while its page scrolls under the still pointer (as a wheel turned
// meanwhile scrolls it), so that the pointer lies higher up its slider: let go, the
// slider takes nothing from that place and the motor is driven by nothing.
void MotorTestWindowTest::sliderMovedUnderTheHeldPointerTakesNothing()
{
    Px4Vehicle px4(68);
    std::unique_ptr<FakeFtpServer> files;
    QQuickItem* page = _openTestPage(px4, 68, true, files);
    QVERIFY(page);
    QObject* column = findNamed(page, QStringLiteral("actuatorSlider_0"));
    auto* motor1 = column ? qobject_cast<QQuickItem*>(findNamed(column, QStringLiteral("actuatorSlider"))) : nullptr;
    QVERIFY(motor1);
    QTRY_VERIFY(motor1->isEnabled());
    QQuickItem* flick = scrolledPanelOf(motor1);
    QVERIFY2(flick, "the actuator page does not scroll at 1280x800");
    // Scrolled down so far that it can go back up by a third of the slider.
    const qreal origin = flick->property("originY").toReal();
    const qreal shift = motor1->height() / 3;
    bringItemIntoView(_window, motor1);
    if (flick->property("contentY").toReal() < origin + shift) {
        flick->setProperty("contentY", origin + shift);
    }
    QTRY_VERIFY(itemInView(_window, motor1));
    const qreal contentY = flick->property("contentY").toReal();
    const double rest = motor1->property("from").toDouble();

    px4.fake.clearReceived();
    const QPoint pointer = sliderTrackPoint(motor1, 0.0);
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, pointer);
    const QPointF before = motor1->mapToScene(QPointF(0, 0));
    flick->setProperty("contentY", contentY - shift);
    QTRY_COMPARE(motor1->mapToScene(QPointF(0, 0)).y(), before.y() + shift);
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, pointer, 10);
    QCOMPARE(motor1->property("value").toDouble(), rest);
    QVERIFY(stationHeartbeatsPass(px4.fake, 2));
    const QList<FakeVehicle::ReceivedCommand> sent = commands(px4.fake, MAV_CMD_ACTUATOR_TEST);
    QVERIFY2(countOf(sent, 1101, false) == 0, qPrintable(describe(sent)));
    px4.disconnect();
}

void MotorTestWindowTest::releasedValueShownWhileTheMotorsRun_data()
{
    QTest::addColumn<QString>("sliderName");
    QTest::addColumn<int>("systemId");
    QTest::newRow("All") << "allMotorSlider" << 69;
    QTest::newRow("motor 2") << "motorSlider_2" << 70;
}

// A slider of the Motors page dragged to about half and let go there: the vehicle is told
// that value for three seconds, for every motor or for that one, and the page goes on
// showing it on the slider, and on each motor's slider, until the spin has run its three
// seconds: then the sliders and "All" are back at 0. Nothing shows rest while a motor runs.
void MotorTestWindowTest::releasedValueShownWhileTheMotorsRun()
{
    QFETCH(QString, sliderName);
    QFETCH(int, systemId);
    Px4Vehicle px4(systemId);
    std::unique_ptr<FakeFtpServer> files;
    QQuickItem* page = _openTestPage(px4, systemId, false, files);
    QVERIFY(page);
    auto sliderOf = [page](const QString& name) { return qobject_cast<QQuickItem*>(findNamed(page, name)); };
    QQuickItem* slider = sliderOf(sliderName);
    QQuickItem* all = sliderOf(QStringLiteral("allMotorSlider"));
    QVERIFY(slider && all);
    QTRY_VERIFY(slider->isEnabled());
    const bool allMotors = slider == all;
    QList<QQuickItem*> motorSliders;
    for (int motor = 1; QQuickItem* found = sliderOf(QStringLiteral("motorSlider_%1").arg(motor)); motor++) {
        motorSliders << found;
    }
    QVERIFY(motorSliders.count() >= 4);
    // The motors the drag drives, numbered from 1.
    QList<int> driven;
    for (int motor = 1; motor <= motorSliders.count(); motor++) {
        if (allMotors || slider == motorSliders[motor - 1]) {
            driven << motor;
        }
    }
    QCOMPARE(driven.isEmpty(), false);

    QElapsedTimer clock;
    clock.start();
    ShownValues shown(slider, clock);
    std::vector<std::unique_ptr<ShownValues>> motorsShown;
    for (int motor : driven) {
        motorsShown.push_back(std::make_unique<ShownValues>(motorSliders[motor - 1], clock));
    }
    ShownValues allShown(all, clock);
    // What the vehicle was told, as it came in.
    QList<QPair<qint64, FakeVehicle::ReceivedCommand>> told;
    QMetaObject::Connection telling = connect(&px4.fake, &FakeVehicle::commandReceived, this,
                                              [&](const FakeVehicle::ReceivedCommand& c) {
        if (c.command == MAV_CMD_DO_MOTOR_TEST) {
            told << qMakePair(clock.elapsed(), c);
        }
    });

    bringItemIntoView(_window, slider);
    dragSliderHeld(_window, slider, 0.5);
    const qint64 beforeRelease = clock.elapsed();
    releaseSlider(_window, slider, 0.5);
    const double released = slider->property("value").toDouble();
    QVERIFY2(released > 0 && std::abs(released - sliderValueAt(slider, 0.5)) <= 1, qPrintable(QString::number(released)));

    // Each driven motor, once: its number, the percentage shown, three seconds.
    QTRY_COMPARE(told.count(), driven.count());
    for (int i = 0; i < driven.count(); i++) {
        const FakeVehicle::ReceivedCommand& c = told[i].second;
        QVERIFY2(c.param1 == driven[i] && c.param2 == MOTOR_TEST_THROTTLE_PERCENT && c.param3 == float(released)
                     && c.param4 == 3 && c.param5 == 0 && c.param6 == MOTOR_TEST_ORDER_BOARD,
                 qPrintable(describe({ c })));
    }

    // The spin's end: back at 0, "All" too.
    QTRY_COMPARE_WITH_TIMEOUT(slider->property("value").toDouble(), 0.0, 15000);
    QTRY_COMPARE(all->property("value").toDouble(), 0.0);
    disconnect(telling);
    // From the release until then, the slider and each driven motor's showed the value
    // let go, and went back to 0 once, no sooner than three seconds after the release.
    auto showedTheSpin = [&](const ShownValues& values, const QString& name) {
        QList<ShownValues::Change> after;
        for (const ShownValues::Change& c : values.changes) {
            if (c.at >= beforeRelease) {
                after << c;
            }
        }
        // Each took the value while dragged, before the release.
        QVERIFY2(!after.isEmpty() && after.last().value == 0 && after.last().at >= beforeRelease + 3000,
                 qPrintable(name + QStringLiteral(": ") + values.since(beforeRelease)));
        for (int i = 0; i + 1 < after.count(); i++) {
            QVERIFY2(after[i].value == released, qPrintable(name + QStringLiteral(": ") + values.since(beforeRelease)));
        }
    };
    showedTheSpin(shown, sliderName);
    for (size_t i = 0; i < motorsShown.size(); i++) {
        showedTheSpin(*motorsShown[i], QStringLiteral("motor %1").arg(driven[int(i)]));
    }
    // Nothing more went out: the spin ran out by itself.
    QCOMPARE(told.count(), driven.count());
    if (!allMotors) {
        QVERIFY2(allShown.since(beforeRelease).isEmpty(), qPrintable(allShown.since(beforeRelease)));
    }
    px4.disconnect();
}

// The safety switch turned off while the motors spin from "All": every slider is back at
// 0 and every motor is told to stop at once (0 %, no time), not left to run out its
// seconds under sliders at rest. Turned off with nothing spinning, it tells nothing.
void MotorTestWindowTest::safetySwitchOffStopsTheSpin()
{
    Px4Vehicle px4(71);
    std::unique_ptr<FakeFtpServer> files;
    QQuickItem* page = _openTestPage(px4, 71, false, files);
    QVERIFY(page);
    auto* all = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("allMotorSlider")));
    auto* safety = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("safetySwitch")));
    QVERIFY(all && safety);
    QList<QQuickItem*> motors;
    for (int motor = 1; auto* found = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("motorSlider_%1").arg(motor))); motor++) {
        motors << found;
    }
    QVERIFY(motors.count() >= 4);
    QTRY_VERIFY(all->isEnabled());
    bringItemIntoView(_window, all);

    px4.fake.clearReceived();
    dragSlider(_window, all, 0.5);
    QTRY_COMPARE(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).count(), motors.count());
    QVERIFY(all->property("value").toDouble() > 0);
    px4.fake.clearReceived();
    bringItemIntoView(_window, safety);
    clickItem(_window, safety);
    QTRY_VERIFY(!safety->property("checked").toBool());
    QTRY_COMPARE(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).count(), motors.count());
    const QList<FakeVehicle::ReceivedCommand> stops = commands(px4.fake, MAV_CMD_DO_MOTOR_TEST);
    for (int i = 0; i < motors.count(); i++) {
        QVERIFY2(stops[i].param1 == i + 1 && stops[i].param3 == 0 && stops[i].param4 == 0, qPrintable(describe(stops)));
        QCOMPARE(motors[i]->property("value").toDouble(), 0.0);
    }
    QCOMPARE(all->property("value").toDouble(), 0.0);

    // On and off again with nothing spinning: nothing goes out.
    px4.fake.clearReceived();
    clickItem(_window, safety);
    QTRY_VERIFY(safety->property("checked").toBool());
    clickItem(_window, safety);
    QTRY_VERIFY(!safety->property("checked").toBool());
    QVERIFY(stationHeartbeatsPass(px4.fake, 2));
    QVERIFY2(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST).isEmpty(), qPrintable(describe(commands(px4.fake, MAV_CMD_DO_MOTOR_TEST))));
    px4.disconnect();
}

void MotorTestWindowTest::refusedTestRestsAndItsMessageTakesNoClick_data()
{
    QTest::addColumn<QString>("sliderName");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("systemId");
    QTest::newRow("motor 2, not supported") << "motorSlider_2" << int(MAV_RESULT_UNSUPPORTED) << "Motor test command not supported" << 74;
    QTest::newRow("All, denied") << "allMotorSlider" << int(MAV_RESULT_DENIED) << "Motor test command denied" << 75;
}

// The vehicle refuses the test of a slider let go at half: no motor spins, so the slider
// (and each motor's under "All") is back at rest at the refusal, not three seconds later.
// The refusal's message lies over the page; the safety switch beside its box still takes
// the operator's click, and the message stays up until OK, Enter or Escape closes it.
void MotorTestWindowTest::refusedTestRestsAndItsMessageTakesNoClick()
{
    QFETCH(QString, sliderName);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(int, systemId);
    // A window where the page's switch lies beside the message, not under it.
    _window->resize(1920, 1080);
    QTRY_COMPARE(_window->size(), QSize(1920, 1080));
    struct Restore {
        QQuickWindow* window;
        ~Restore() { window->resize(1280, 800); }
    } restore { _window };
    Px4Vehicle px4(systemId);
    std::unique_ptr<FakeFtpServer> files;
    QQuickItem* page = _openTestPage(px4, systemId, false, files);
    QVERIFY(page);
    auto sliderOf = [page](const QString& name) { return qobject_cast<QQuickItem*>(findNamed(page, name)); };
    QQuickItem* slider = sliderOf(sliderName);
    QQuickItem* safety = sliderOf(QStringLiteral("safetySwitch"));
    QVERIFY(slider && safety);
    QTRY_VERIFY(slider->isEnabled());
    QList<QQuickItem*> motors;
    for (int motor = 1; QQuickItem* found = sliderOf(QStringLiteral("motorSlider_%1").arg(motor)); motor++) {
        motors << found;
    }
    QVERIFY(motors.count() >= 4);
    const bool allMotors = sliderName == QLatin1String("allMotorSlider");

    FakeVehicle::CommandRule refusal;
    refusal.result = MAV_RESULT(result);
    px4.fake.setCommandRule(MAV_CMD_DO_MOTOR_TEST, refusal);
    QElapsedTimer clock;
    clock.start();
    // When the vehicle was told (and refused at once).
    qint64 refusedAt = -1;
    QMetaObject::Connection telling = connect(&px4.fake, &FakeVehicle::commandReceived, this,
                                              [&](const FakeVehicle::ReceivedCommand& c) {
        if (c.command == MAV_CMD_DO_MOTOR_TEST && refusedAt < 0) {
            refusedAt = clock.elapsed();
        }
    });
    ShownValues shown(slider, clock);
    bringItemIntoView(_window, slider);
    dragSlider(_window, slider, 0.5);
    QTRY_VERIFY(refusedAt >= 0);
    disconnect(telling);

    // Back at rest well before the three seconds of a spin.
    QTRY_COMPARE_WITH_TIMEOUT(slider->property("value").toDouble(), 0.0, 10000);
    QVERIFY2(!shown.changes.isEmpty() && shown.changes.last().at - refusedAt < 2000, qPrintable(shown.since(refusedAt)));
    for (QQuickItem* motor : qAsConst(motors)) {
        QTRY_COMPARE(motor->property("value").toDouble(), 0.0);
    }
    if (allMotors) {
        QCOMPARE(sliderOf(QStringLiteral("allMotorSlider"))->property("value").toDouble(), 0.0);
    }

    // The refusal is on screen; Enter closes it.
    QObject* root = rootWindowObject();
    auto messageShown = [root, &message]() {
        return root->property("messageDialogOpen").toBool() && root->property("messageDialogText").toString().contains(message);
    };
    QTRY_VERIFY_WITH_TIMEOUT(messageShown(), 10000);
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY(!root->property("messageDialogOpen").toBool());

    // Refused again: the message lies over the page, the switch beside its box still
    // takes the operator's click and turns the sliders off; the message stays up.
    bringItemIntoView(_window, slider);
    dragSlider(_window, slider, 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(messageShown(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(slider->property("value").toDouble(), 0.0, 10000);
    bringItemIntoView(_window, safety);
    {
        // The message's box in the window (it lies in the window's overlay, at its origin).
        QObject* dialog = messageDialogObject();
        const QRectF box(dialog->property("x").toReal(), dialog->property("y").toReal(), dialog->property("width").toReal(),
                         dialog->property("height").toReal());
        const QPointF switchAt = safety->mapToScene(QPointF(safety->width() / 2, safety->height() / 2));
        QVERIFY2(!box.contains(switchAt), qPrintable(QStringLiteral("the switch at %1,%2 lies under the message at this window size")
                                                         .arg(switchAt.x()).arg(switchAt.y())));
    }
    QVERIFY(safety->property("checked").toBool());
    clickItem(_window, safety);
    QTRY_VERIFY(!safety->property("checked").toBool());
    QVERIFY(!slider->isEnabled());
    QVERIFY(messageShown());
    acceptAllMessageDialogs();
    px4.disconnect();
}

QObject* createMotorTestWindowTest()
{
    return new MotorTestWindowTest;
}

#include "MotorTestWindowTest.moc"
// The servo sweeps of the vehicle's own preflight checklist, reached from the quick
// vehicle menu: a fixed wing offers its control surfaces, a VTOL its tilt servos too.
// Each sweep drives only its own servos, to both ends and back to rest, through the
// vehicle's actuator test; what counts is what the fake vehicle received.
void MotorTestWindowTest::checklistSweepsTheServos_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("sweeps");
    QTest::newRow("fixed wing") << 72 << int(MAV_TYPE_FIXED_WING) << QStringList { "controlSurfaces" };
    QTest::newRow("vtol") << 73 << int(MAV_TYPE_VTOL_TILTROTOR) << QStringList { "tilt", "controlSurfaces" };
}

void MotorTestWindowTest::checklistSweepsTheServos()
{
    QFETCH(int, systemId);
    QFETCH(int, type);
    QFETCH(QStringList, sweeps);
    using namespace quick_menu_navigation;
    Px4Vehicle px4(systemId, MAV_TYPE(type));
    addLateParameters(px4);
    // The pusher on output 1, a tilt servo on output 5 and a control surface on output 6.
    QFile metadata(QStringLiteral(SKYLOOM_ACTUATOR_METADATA));
    QVERIFY(metadata.open(QIODevice::ReadOnly));
    QByteArray json = metadata.readAll();
    const QByteArray surfaces = R"({ "actuator-type": "servo", "count": 2, "required": true, "item-label-prefix": "Surface ${i}",)";
    QVERIFY(json.contains(surfaces));
    json.replace(surfaces, R"({ "actuator-type": "servo", "count": "CA_SV_TL_COUNT", "item-label-prefix": "Tilt ${i}" },
                              { "actuator-type": "servo", "count": "CA_SV_CS_COUNT", "item-label-prefix": "Surface ${i}",)");
    json.replace(R"("201": { "label": "Servo 1",)", R"("202": { "label": "Servo 2" }, "201": { "label": "Servo 1",)");
    const QByteArray lastOutput = R"({ "label": "Output 4", "param-index": 4 })";
    QVERIFY(json.contains(lastOutput));
    json.replace(lastOutput, lastOutput + R"(, { "label": "Output 5", "param-index": 5 }, { "label": "Output 6", "param-index": 6 })");
    for (const auto& p : QList<QPair<const char*, int>> { { "CA_SV_CS_COUNT", 1 }, { "CA_SV_TL_COUNT", 1 },
                                                          { "PWM_FUNC5", 201 }, { "PWM_FUNC6", 202 },
                                                          { "PWM_DIS5", 1500 }, { "PWM_DIS6", 1500 } }) {
        px4.server.addParameter(1, QString::fromLatin1(p.first), MAV_PARAM_TYPE_INT32, p.second);
    }
    std::unique_ptr<FakeFtpServer> files;
    Vehicle* vehicle = _connectWithActuators(px4, systemId, json, files, 1);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->vtol(), type == MAV_TYPE_VTOL_TILTROTOR);

    acceptAllMessageDialogs();
    QQuickItem* page = openMenuPage(_window, QStringLiteral("Preflight checklist"));
    QVERIFY(loadedPage(page));
    auto* checklist = qobject_cast<QQuickItem*>(object(_window, QStringLiteral("preFlightCheckList")));
    QVERIFY(checklist);
    QStringList offered;
    for (const QVariant& check : checklist->property("manualChecks").toList()) {
        const QString sweep = check.toMap().value(QStringLiteral("sweep")).toString();
        if (!sweep.isEmpty()) {
            offered << sweep;
        }
    }
    QCOMPARE(offered, sweeps);

    // The servos each sweep drives (the others stay still), as the test command names
    // them: 1000 and the output function.
    const QMap<QString, double> servoOf { { "tilt", 1201 }, { "controlSurfaces", 1202 } };
    for (const QString& sweep : sweeps) {
        px4.fake.clearReceived();
        acceptAllMessageDialogs();
        QQuickItem* button = shownItem(_window, QStringLiteral("sweep_") + sweep, 10000);
        QVERIFY2(button, qPrintable(sweep));
        clickItemInView(_window, button);
        const double own = servoOf.value(sweep);
        const double other = servoOf.value(sweep == QLatin1String("tilt") ? QStringLiteral("controlSurfaces") : QStringLiteral("tilt"));
        // Both ends, then the stop at the end of the sweep.
        auto reached = [&](double value) {
            for (const FakeVehicle::ReceivedCommand& c : commands(px4.fake, MAV_CMD_ACTUATOR_TEST)) {
                if (c.param5 == own && c.param1 == value) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reached(1.0) && reached(-1.0), qPrintable(describe(commands(px4.fake, MAV_CMD_ACTUATOR_TEST))), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(countOf(commands(px4.fake, MAV_CMD_ACTUATOR_TEST), own, true) > 0,
                                  qPrintable(describe(commands(px4.fake, MAV_CMD_ACTUATOR_TEST))), 15000);
        QCOMPARE(countOf(commands(px4.fake, MAV_CMD_ACTUATOR_TEST), other, false), 0);
        QCOMPARE(countOf(commands(px4.fake, MAV_CMD_ACTUATOR_TEST), 1101, false), 0);
    }

    QQuickItem* close = shownItem(_window, QStringLiteral("quickVehicleMenuClose"), 5000);
    if (close) {
        clickItem(_window, close);
    }
    px4.disconnect();
}

