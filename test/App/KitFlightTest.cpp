// A flight of the PX4 autopilot kit flown from the program's own window: PX4's modes in
// the mode menu, "VTOL Takeoff" refused on the ground and Position mode refused in the
// air, each told once (PX4's text and reasons in the window's message area, no dialog of
// the station's beside it), an early arm refused with PX4's texts listed in the arming panel, then the fly
// view's guided-action bar only, each step held on its confirmation panel: the take-off
// (one confirmation, the arming follows by itself; never left disarmed in the take-off
// mode), the plain pause offered while climbing, the vehicle holding by itself, an
// altitude change, the return and the landing; and the mode changes spoken through the program's speech output
// (Qt's text-to-speech module), seen in its log lines.
//
// The kit runs as root beside this program (KitFlightDriver.cpp starts it and then this
// program as the test user, in one network namespace); the program finds the vehicle on
// its own UDP port 14550. SKYLOOM_KIT_SYSTEM_ID names the vehicle; SKYLOOM_KIT_EVENTS
// the autopilot's events file, which the vehicle's own file download does not bring yet;
// SKYLOOM_KIT_PICTURE_DIR the folder for the window's pictures.

#include "InProcessTests.h"
#include "OpenedDialogs.h"

#include "CustomPlugin.h"
#include "OrvPositionManager.h"

#include "HealthAndArmingCheckReport.h"
#include "ModeChangeNotice.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleMessageHandler.h"
#include "../Support/QuickItems.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <algorithm>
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

// The first listed message of the vehicle that contains part, or an empty text.
QString listedMessage(Vehicle* vehicle, const QString& part)
{
    QmlObjectListModel* messages = vehicle->messageHandler()->messages();
    for (int i = messages->count() - 1; i >= 0; i--) {
        const QString text = messages->get(i)->property("message").toString();
        if (text.contains(part)) {
            return text;
        }
    }
    return QString();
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
    // Holds the item (the confirmation panel's button) down until it reports its hold complete.
    void _hold(const QString& name);
    // The title of the guided actions' confirmation panel, empty while it is hidden.
    QString _confirmTitle() const;
    // The window as it is, into the picture folder.
    void _picture(const QString& name);
    // Waits until the window's message area shows a message that contains part,
    // closing the others as the operator does; false when it did not come.
    bool _shownInMessageArea(const QString& part, int msecs);
    // The texts of the arming panel's list of the vehicle's problems.
    QStringList _armingProblemTexts() const;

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

void KitFlightTest::_hold(const QString& name)
{
    acceptMessageDialog();
    QTRY_VERIFY2(_item(name), qPrintable(name));
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 15000);
    QVERIFY2(holdUntilAccepted(_window, item), qPrintable(QStringLiteral("%1: the hold did not complete").arg(name)));
}

QString KitFlightTest::_confirmTitle() const
{
    QQuickItem* panel = _item(QStringLiteral("guidedConfirmPanel"));
    QQuickItem* title = _item(QStringLiteral("guidedConfirmTitle"));
    return panel && title && panel->isVisible() ? title->property("text").toString() : QString();
}

void KitFlightTest::_picture(const QString& name)
{
    const QString dir = qEnvironmentVariable("SKYLOOM_KIT_PICTURE_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QTest::qWait(200);
    // The window's root item: the contents with the pop-ups and dialogs above them.
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QSharedPointer<QQuickItemGrabResult> grab = root->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    QVERIFY2(!grab->image().isNull(), qPrintable(name));
    QVERIFY2(grab->image().save(file), qPrintable(file));
}

bool KitFlightTest::_shownInMessageArea(const QString& part, int msecs)
{
    QQuickItem* area = _item(QStringLiteral("messageArea"));
    if (!area) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs) {
        const QString shown = area->property("shownText").toString();
        if (shown.contains(part)) {
            return true;
        }
        QQuickItem* close = _item(QStringLiteral("dismissMessage"));
        if (!shown.isEmpty() && close && close->isVisible() && area->property("waitingCount").toInt() > 0) {
            clickItem(_window, close);
        }
        QTest::qWait(100);
    }
    return false;
}

QStringList KitFlightTest::_armingProblemTexts() const
{
    QStringList texts;
    QList<QQuickItem*> pending { _item(QStringLiteral("armingProblems")) };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (!next) {
            continue;
        }
        if (next->objectName() == QLatin1String("armingProblem")) {
            texts << next->property("text").toString();
        }
        pending << next->childItems();
    }
    return texts;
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
    OpenedDialogs dialogs(orvApp()->mainRootWindow());

    // Disarmed on the ground PX4 takes every mode a multirotor flies; the one it announces
    // but refuses is "VTOL Takeoff" (an advanced mode), and it says why in a text of its
    // own. The refusal is told once: by PX4's text, without a dialog of the station's.
    {
        QSignalSpy told(vehicle->modeChangeNotice(), &ModeChangeNotice::refusalTold);
        QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
        vehicle->setFlightMode(QStringLiteral("VTOL Takeoff"));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(results.cbegin(), results.cend(), [](const QList<QVariant>& r) {
                                     return r.at(2).toInt() == MAV_CMD_DO_SET_MODE;
                                 }), 15000);
        for (const QList<QVariant>& r : results) {
            if (r.at(2).toInt() == MAV_CMD_DO_SET_MODE) {
                qInfo() << "PX4 answered VTOL Takeoff with result" << r.at(3).toInt();
                QCOMPARE(r.at(3).toInt(), int(MAV_RESULT_TEMPORARILY_REJECTED));
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 15000);
        qInfo() << "the refusal was told by" << (told.first().at(1).toBool() ? "PX4's text" : "the station") << "; PX4 said:" << messageTexts(vehicle);
        QVERIFY(told.first().at(1).toBool());
        QVERIFY(!vehicle->modeChangeNotice()->waiting());
        QVERIFY2(dialogs.texts.filter(QStringLiteral("Set flight mode")).isEmpty(), qPrintable(dialogs.texts.join('|')));
        QVERIFY(vehicle->flightMode() != QLatin1String("VTOL Takeoff"));
    }

    // Follow Target, one of PX4's advanced modes, chosen from the mode menu of an operator
    // in advanced mode at 1280x800 while this station has no position of its own: PX4
    // takes the mode, and the operator is told that the vehicle has no target to follow.
    {
        auto* plugin = qobject_cast<CustomPlugin*>(orvApp()->toolbox()->corePlugin());
        QVERIFY(plugin);
        QVERIFY(!orvApp()->toolbox()->positionManager()->lastPositionInfo().isValid());
        const QSize size = _window->size();
        _window->resize(1280, 800);
        plugin->setShowAdvancedUI(true);
        auto restore = qScopeGuard([&]() {
            plugin->setShowAdvancedUI(false);
            _window->resize(size);
        });
        QTRY_VERIFY(vehicle->flightModes().contains(QStringLiteral("Follow Target")));
        // The mode it is in (Hold, in which it will take off later).
        const QString before = vehicle->flightMode();
        QVERIFY(vehicle->flightModes().contains(before));
        _click(QStringLiteral("modeIndicator"));
        _click(QStringLiteral("mode_Follow Target"));
        QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Follow Target"), 15000);
        // Opened, or waiting behind another dialog.
        QObject* root = orvApp()->mainRootWindow();
        const auto toldTexts = [&]() {
            QStringList texts = dialogs.texts;
            if (root->property("messageDialogOpen").toBool()) {
                texts << root->property("messageDialogText").toString();
            }
            for (const QVariant& pending : root->property("_pendingDialogs").toList()) {
                texts << pending.toMap().value(QStringLiteral("text")).toString();
            }
            return texts.filter(QStringLiteral("no position of its own"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(!toldTexts().isEmpty(), 10000);
        const QString told = toldTexts().first();
        qInfo() << "told:" << told;
        QVERIFY2(told.contains(QLatin1String("Follow Target")), qPrintable(told));
        _picture(QStringLiteral("kitFlight_followWithoutStationPosition"));
        _click(QStringLiteral("modeIndicator"));
        _click(QStringLiteral("mode_") + before);
        QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), before, 15000);
    }

    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    QTRY_VERIFY_WITH_TIMEOUT(report->supported(), 15000);

    // An early arm, before the estimator is ready: refused, with PX4's own texts, which
    // the arming panel lists.
    if (!vehicle->canArm()) {
        QStringList problems;
        for (int i = 0; i < report->problemsForCurrentMode()->count(); i++) {
            problems << report->problemsForCurrentMode()->get(i)->property("message").toString();
        }
        QVERIFY(!problems.isEmpty());
        qInfo() << "PX4's checks before the estimator is ready:" << problems;
        _click(QStringLiteral("armedIndicator"));
        QTRY_VERIFY(_item(QStringLiteral("armButton")) && _item(QStringLiteral("armButton"))->isVisible());
        // The station itself holds the arm back, and shows it.
        QVERIFY(!_item(QStringLiteral("armButton"))->isEnabled());
        QVERIFY(_item(QStringLiteral("armButton"))->opacity() < 1.0);
        QTRY_VERIFY(_item(QStringLiteral("armingProblems")) && _item(QStringLiteral("armingProblems"))->isVisible());
        // The panel lists what PX4 reports, also as its checks move on.
        auto reported = [report]() {
            QStringList messages;
            for (int i = 0; i < report->problemsForCurrentMode()->count(); i++) {
                messages << report->problemsForCurrentMode()->get(i)->property("message").toString();
            }
            return messages;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!_armingProblemTexts().isEmpty() && _armingProblemTexts() == reported(),
                                  qPrintable(_armingProblemTexts().join(QStringLiteral(", "))), 10000);
        qInfo() << "the arming panel lists:" << _armingProblemTexts();
        _picture(QStringLiteral("kitFlight_armRefused"));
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

    // Ready: take off from the fly view's action bar, held once. The take-off goes first
    // (PX4 takes it while disarmed and switches to its take-off mode), the arming follows
    // by itself once PX4 accepted it; no second panel. PX4 climbs and then holds by
    // itself (the hold it was in before the arming was spoken already).
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 90000);
    QTest::qWait(2000);
    clearSpeechLines();
    // Every (mode, armed) state the vehicle shows from here on, in order.
    QStringList states;
    auto noteState = [&states, vehicle]() {
        const QString state = vehicle->flightMode() + (vehicle->armed() ? QStringLiteral("/armed") : QStringLiteral("/disarmed"));
        if (states.isEmpty() || states.last() != state) {
            states << state;
        }
    };
    noteState();
    const QMetaObject::Connection modeWatch = connect(vehicle, &Vehicle::flightModeChanged, this, noteState);
    const QMetaObject::Connection armedWatch = connect(vehicle, &Vehicle::armedChanged, this, noteState);
    bool armStepShown = false;
    QTimer panelWatch;
    connect(&panelWatch, &QTimer::timeout, this, [&]() { armStepShown = armStepShown || _confirmTitle() == QLatin1String("Arm"); });
    panelWatch.start(20);
    _click(QStringLiteral("guidedTakeoff"));
    QTRY_COMPARE(_confirmTitle(), QStringLiteral("Takeoff"));
    _picture(QStringLiteral("kitFlight_takeoff"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    QTRY_COMPARE(_item(QStringLiteral("armedIndicator"))->property("value").toString(), QStringLiteral("Armed"));
    // Climbing in the take-off mode, with no mission: the bar offers the plain pause.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying(), 15000);
    if (vehicle->flightMode() == vehicle->takeoffFlightMode()) {
        QTRY_VERIFY(_item(QStringLiteral("guidedPause")) && _item(QStringLiteral("guidedPause"))->isVisible());
        QVERIFY(!_item(QStringLiteral("guidedPauseMission")) || !_item(QStringLiteral("guidedPauseMission"))->isVisible());
        _picture(QStringLiteral("kitFlight_climbing"));
    } else {
        qWarning() << "The climb was over before the bar could be seen in the take-off mode";
    }
    // The kit's simulated climb runs slower when the machine is busy.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() > 2.0, 90000);
    panelWatch.stop();
    QVERIFY2(!armStepShown, "a second confirmation was asked for the arming");
    disconnect(modeWatch);
    disconnect(armedWatch);
    qInfo() << "states of the take-off:" << states;
    // Disarmed in the take-off mode only on the way to arming in it.
    const QString disarmedInTakeoff = vehicle->takeoffFlightMode() + QStringLiteral("/disarmed");
    for (int i = 0; i < states.size(); i++) {
        if (states.at(i) == disarmedInTakeoff) {
            QVERIFY2(i + 1 < states.size() && states.at(i + 1) == vehicle->takeoffFlightMode() + QStringLiteral("/armed"),
                     qPrintable(states.join(QStringLiteral(", "))));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Hold"), 20000);
    QTRY_COMPARE(_item(QStringLiteral("modeIndicator"))->property("value").toString(), QStringLiteral("Hold"));
    QTRY_VERIFY2_WITH_TIMEOUT(speechLines().contains(QStringLiteral("hold mode"), Qt::CaseInsensitive), qPrintable(speechLines()), 15000);

    // Flying, PX4 refuses Position mode: this kit has no manual control input. Its own
    // text with its reasons shows in the window's message area, and that is the one
    // notice of the refusal: the station's own text (the command named as the program's
    // command metadata names it, not by its MAVLink name) is not shown beside it.
    // (Disarmed, PX4 takes any mode, also before its estimator has a position.)
    QSignalSpy positionTold(vehicle->modeChangeNotice(), &ModeChangeNotice::refusalTold);
    _click(QStringLiteral("modeIndicator"));
    _click(QStringLiteral("mode_Position"));
    const QString refusedText = QStringLiteral("Switching to mode 'Position control' is currently not possible");
    QString refusal;
    QTRY_VERIFY_WITH_TIMEOUT(!(refusal = listedMessage(vehicle, refusedText)).isEmpty(), 15000);
    qInfo() << "PX4's refusal:" << refusal;
    // PX4's reasons follow its text.
    QVERIFY2(refusal.length() > refusedText.length() + 5, qPrintable(refusal));
    QVERIFY(_shownInMessageArea(refusedText, 30000));
    _picture(QStringLiteral("kitFlight_positionRefused"));
    QTRY_COMPARE_WITH_TIMEOUT(positionTold.count(), 1, 15000);
    QVERIFY(positionTold.first().at(1).toBool());
    const QString ownText = positionTold.first().at(0).toString();
    qInfo() << "the station's text, not shown:" << ownText;
    QVERIFY2(ownText.startsWith(QStringLiteral("Set flight mode command ")), qPrintable(ownText));
    QVERIFY2(!ownText.contains(QStringLiteral("MAV_CMD")), qPrintable(ownText));
    QVERIFY(!vehicle->modeChangeNotice()->waiting());
    QVERIFY2(dialogs.texts.filter(QStringLiteral("Set flight mode")).isEmpty(), qPrintable(dialogs.texts.join('|')));
    QVERIFY(!messageDialogObject() || !messageDialogObject()->property("visible").toBool());
    QCOMPARE(vehicle->flightMode(), QStringLiteral("Hold"));

    // Climb 10 m from the bar's altitude change: the altitude slider, then the hold.
    const double before = vehicle->altitudeRelative()->rawValue().toDouble();
    _click(QStringLiteral("guidedChangeAltitude"));
    QTRY_COMPARE(_confirmTitle(), QStringLiteral("Change Altitude"));
    QQuickItem* slider = _item(QStringLiteral("altitudeSlider"));
    QTRY_VERIFY(slider && slider->isVisible());
    QObject* adapter = slider->property("adapter").value<QObject*>();
    QVERIFY(adapter);
    QVERIFY(adapter->setProperty("value", before + 10.0));
    _picture(QStringLiteral("kitFlight_changeAltitude"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY2_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() > before + 7.0,
                              qPrintable(QString::number(vehicle->altitudeRelative()->rawValue().toDouble())), 30000);

    // Return from the bar; PX4 switches to its return mode.
    _click(QStringLiteral("guidedReturn"));
    QTRY_COMPARE(_confirmTitle(), QStringLiteral("Return"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), vehicle->rtlFlightMode(), 10000);

    // Land from the bar; PX4 lands and disarms.
    _click(QStringLiteral("guidedLand"));
    QTRY_COMPARE(_confirmTitle(), QStringLiteral("Land"));
    _picture(QStringLiteral("kitFlight_land"));
    _hold(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Land"), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(speechLines().contains(QStringLiteral("land mode"), Qt::CaseInsensitive), qPrintable(speechLines()), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 90000);

    qInfo() << "messages:" << messageTexts(vehicle);
    qInfo().noquote() << "speech output:\n" << speechLines();
}

QObject* createKitFlightTest()
{
    return new KitFlightTest;
}

#include "KitFlightTest.moc"
