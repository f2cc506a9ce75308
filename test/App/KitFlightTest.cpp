// A flight of the PX4 autopilot kit flown from the program's own window: PX4's modes in
// the mode menu, an early arm refused with PX4's texts, arming and take-off with the
// confirmation slider, the vehicle holding by itself, a landing from the emergency
// actions, and the mode changes spoken through the program's speech output (Qt's
// text-to-speech module), seen in its log lines.
//
// The kit runs as root beside this program (KitFlightDriver.cpp starts it and then this
// program as the test user, in one network namespace); the program finds the vehicle on
// its own UDP port 14550. SKYLOOM_KIT_SYSTEM_ID names the vehicle; SKYLOOM_KIT_EVENTS
// the autopilot's events file, which the vehicle's own file download does not bring yet.

#include "InProcessTests.h"

#include "HealthAndArmingCheckReport.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleMessageHandler.h"
#include "../Support/QuickItems.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

namespace {

QMutex           g_linesMutex;
QStringList      g_speechLines;
QtMessageHandler g_previous = nullptr;

void recordSpeechLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "AudioOutputLog") == 0) {
        QMutexLocker locker(&g_linesMutex);
        g_speechLines << message;
    }
    if (g_previous) {
        g_previous(type, context, message);
    }
}

void clearSpeechLines()
{
    QMutexLocker locker(&g_linesMutex);
    g_speechLines.clear();
}

QString speechLines()
{
    QMutexLocker locker(&g_linesMutex);
    return g_speechLines.join(QLatin1Char('\n'));
}

QStringList messageTexts(Vehicle* vehicle)
{
    QStringList texts;
    QmlObjectListModel* messages = vehicle->messageHandler()->messages();
    for (int i = 0; i < messages->count(); i++) {
        texts << messages->get(i)->property("message").toString();
    }
    return texts;
}

} // namespace

class KitFlightTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flight();

private:
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    void _slide(const QString& name);

    QQuickWindow* _window = nullptr;
};

void KitFlightTest::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("AudioOutputLog.debug=true"));
    g_previous = qInstallMessageHandler(recordSpeechLines);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    // A laptop's screen: the whole tool bar in view.
    _window->resize(1600, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void KitFlightTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QQuickItem* KitFlightTest::_item(const QString& name) const
{
    // Pop-ups put their contents into the window's overlay.
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void KitFlightTest::_click(const QString& name)
{
    // Whatever dialog the program showed meanwhile would take the click.
    acceptMessageDialog();
    QTRY_VERIFY2(_item(name), qPrintable(name));
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 10000);
    clickItem(_window, item);
}

void KitFlightTest::_slide(const QString& name)
{
    QTRY_VERIFY2(_item(name) && _item(name)->isVisible(), qPrintable(name));
    QVERIFY(slideItem(_window, _item(name), 1.0));
}

void KitFlightTest::flight()
{
    const int systemId = qEnvironmentVariableIntValue("SKYLOOM_KIT_SYSTEM_ID");
    QVERIFY(systemId > 0);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == systemId, 60000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle->px4Firmware());
    const QString events = qEnvironmentVariable("SKYLOOM_KIT_EVENTS");
    if (!events.isEmpty()) {
        vehicle->setEventsMetadata(1, events, QString());
    }

    // PX4's modes, by the names it gives them, in the mode menu.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flightModes().contains(QStringLiteral("Position")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("modeIndicator"))->property("value").toString().isEmpty(), 10000);
    _click(QStringLiteral("modeIndicator"));
    for (const QString& mode : vehicle->flightModes()) {
        QTRY_VERIFY2(_item(QStringLiteral("mode_%1").arg(mode)), qPrintable(mode));
    }
    QTest::keyClick(_window, Qt::Key_Escape);
    qInfo() << "modes in the menu:" << vehicle->flightModes();

    // An early arm, before the estimator is ready: refused, with PX4's own texts.
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    QTRY_VERIFY_WITH_TIMEOUT(report->supported(), 15000);
    if (!vehicle->canArm()) {
        QStringList problems;
        for (int i = 0; i < report->problemsForCurrentMode()->count(); i++) {
            problems << report->problemsForCurrentMode()->get(i)->property("message").toString();
        }
        QVERIFY(!problems.isEmpty());
        qInfo() << "PX4's checks before the estimator is ready:" << problems;
        _click(QStringLiteral("armedIndicator"));
        QTRY_VERIFY(_item(QStringLiteral("armButton")) && _item(QStringLiteral("armButton"))->isVisible());
        // The station itself holds the arm back.
        QVERIFY(!_item(QStringLiteral("armButton"))->isEnabled());
        QTest::keyClick(_window, Qt::Key_Escape);
        // Asked all the same, PX4 refuses with a warning of its own, which the message
        // indicator counts as unread.
        const int unread = vehicle->messageHandler()->unreadMessageCount();
        MAVLinkProtocol::CommandPayload arm(vehicle, MAV_CMD_COMPONENT_ARM_DISARM);
        arm.param1 = 1;
        vehicle->sendMavCommand(arm);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->messageHandler()->unreadMessageCount() > unread, 10000);
        QVERIFY(vehicle->messageHandler()->messageTypeWarning() || vehicle->messageHandler()->messageTypeError());
        QTRY_COMPARE(_item(QStringLiteral("messageIndicator"))->property("value").toString(),
                     QString::number(vehicle->messageHandler()->unreadMessageCount()));
        QVERIFY(!vehicle->armed());
    } else {
        qWarning() << "The autopilot was ready before the early arm could be tried";
    }

    // Ready: arm from the arming panel.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 90000);
    QTest::qWait(2000);
    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("armButton"));
    _slide(QStringLiteral("armConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    QTRY_COMPARE(_item(QStringLiteral("armedIndicator"))->property("value").toString(), QStringLiteral("Armed"));

    // Take off from the same panel; PX4 climbs and then holds by itself (the hold it
    // was in before the arming was spoken already).
    clearSpeechLines();
    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("takeoffButton"));
    _slide(QStringLiteral("armConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() > 2.0, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Hold"), 20000);
    QTRY_COMPARE(_item(QStringLiteral("modeIndicator"))->property("value").toString(), QStringLiteral("Hold"));
    QTRY_VERIFY2_WITH_TIMEOUT(speechLines().contains(QStringLiteral("hold mode"), Qt::CaseInsensitive), qPrintable(speechLines()), 15000);

    // Land from the emergency actions; PX4 lands and disarms.
    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("emergencyButton"));
    _click(QStringLiteral("landButton"));
    _slide(QStringLiteral("emergencyConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Land"), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(speechLines().contains(QStringLiteral("land mode"), Qt::CaseInsensitive), qPrintable(speechLines()), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 60000);

    qInfo() << "messages:" << messageTexts(vehicle);
    qInfo().noquote() << "speech output:\n" << speechLines();
}

QObject* createKitFlightTest()
{
    return new KitFlightTest;
}

#include "KitFlightTest.moc"
