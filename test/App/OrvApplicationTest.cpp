/*
 * Runs the application in process and checks it through orvApp(), reading results back from the
 * root window's properties, the settings, the log and the files on disk. Two Qt Test classes do
 * the work, one for the application's services and one for the merging of queued signals, and a
 * factory function hands out each of them. The first test boots the application and so makes the
 * root window that later tests read, which is why it has to come first. The dialog queue, the save
 * path and the other settings belong to one shared application, so tests empty the queue and put
 * back what they changed. Much of what is checked arrives through the event loop or from another
 * thread, hence the timed waits between an action and its check.
 */
#include "InProcessTests.h"

#include "ADSBVehicleManager.h"
#include "AISVehicleManager.h"
#include "AirspaceManager.h"
#include "AppSettings.h"
#include "AudioOutput.h"
#include "ConnectionManager/QConnectionManager.h"
#include "FactSystem.h"
#include "FirmwarePluginManager.h"
#include "GPS/FollowMe.h"
#include "GPS/GPSManager.h"
#include "GPS/OrvPositionManager.h"
#include "Joystick/JoystickManager.h"
#include "Joystick/KeyboardInputManager.h"
#include "LinkManager.h"
#include "MAVLinkLogManager.h"
#include "MAVLinkProtocol.h"
#include "MapIconManager.h"
#include "MediaManager.h"
#include "MissionCommandTree.h"
#include "MultiGCSManager.h"
#include "MultiVehicleManager.h"
#include "OnlineServiceTool.h"
#include "OrvImageProvider.h"
#include "QuickVehicleMenu/QuickVehicleMenu.h"
#include "UdpApi.h"
#include "VideoManager.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QtLocationPlugin/QMLControl/OrvMapEngineManager.h"
#include "OrvCachedTileSet.h"
#include "QmlObjectListModel.h"
#include "SafDocumentCreator.h"
#include "SettingsManager.h"

#include <QMetaMethod>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QSignalSpy>
#include <QtTest>
#include <QtCore/private/qmetaobjectbuilder_p.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Sits outside LogCapture because a Qt message handler is a plain function without a context
// argument and can reach its data only through a global.
struct CapturedMessages {
    QStringList lines;
    QtMessageHandler previous = nullptr;
};
// Null while no LogCapture lives. The constructor overwrites it and the destructor clears it, so
// captures must not be nested: the end of an inner one would leave the outer one recording
// nothing.
CapturedMessages* captured = nullptr;

// Stores the bare message, without its type or category, then passes it on to the handler that was
// there before, so the normal log output goes on during a capture.
void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (captured) {
        captured->lines.append(message);
        if (captured->previous) {
            captured->previous(type, context, message);
        }
    }
}

/// Collects every log line while it lives.
class LogCapture
{
public:
    // The pointer is set before the handler goes in, so the first message to arrive already has a
    // list to go to. Until the install call returns, previous is still null, which the handler
    // checks for.
    LogCapture()
    {
        captured = &_messages;
        _messages.previous = qInstallMessageHandler(captureHandler);
    }
    // Undoes the constructor in reverse: the old handler is back in place before the pointer is
    // cleared.
    ~LogCapture()
    {
        qInstallMessageHandler(_messages.previous);
        captured = nullptr;
    }
    // Returns a copy, so lines logged later do not show up in a list taken earlier.
    QStringList lines() const { return _messages.lines; }
    // Matches by case-sensitive substring, so a caller can give just the fixed part of a message
    // that also holds numbers or names.
    QStringList linesContaining(const QString& text) const { return _messages.lines.filter(text); }
    // Forgets the lines so far while the handler stays installed, so that a test can let earlier
    // noise pass and count from here.
    void clear() { _messages.lines.clear(); }

private:
    CapturedMessages _messages;
};

// Needs the root window, which is not checked for here; call it once dialogOpen() has been true or
// after the boot.
QString dialogTitle()
{
    return rootWindowObject()->property("messageDialogTitle").toString();
}

QString dialogText()
{
    return rootWindowObject()->property("messageDialogText").toString();
}

// Answers false while there is no root window, which lets it be polled at any time, the boot
// included.
bool dialogOpen()
{
    return rootWindowObject() && rootWindowObject()->property("messageDialogOpen").toBool();
}

// Counts the dialogs that wait behind the one on screen, not that one itself: three messages sent
// in a row read as 2 once the first is open.
int pendingDialogs()
{
    return rootWindowObject()->property("pendingDialogCount").toInt();
}

/// Reads every dialog on screen and behind it, closing each: what the user sees, in order.
QStringList drainDialogs()
{
    QStringList seen;
    // The bound makes a dialog that keeps coming back end the loop after 50 rounds, about five
    // seconds of waiting, instead of hanging the run.
    for (int i = 0; i < 50 && dialogOpen(); i++) {
        // Title and text are joined as "One|first", so that a single string comparison covers both
        // and the order in the list is the order of appearance.
        seen.append(dialogTitle() + QLatin1Char('|') + dialogText());
        acceptMessageDialog();
        QTest::qWait(100); // the next queued dialog opens as this one closes
    }
    return seen;
}

} // namespace

// Qt Test calls the private slots in the order declared here and repeats a test for each row made
// by the slot of the same name ending in _data. A dialog left open or a setting left changed would
// carry over into the next test, so new tests should clean up before they end.
class ApplicationTest : public QObject
{
    Q_OBJECT
private slots:
    // Before the root window exists; these run first, in this order.
    void messagesBeforeRootWindowAppearOnceItExists();

    // With the root window.
    void burstOfDialogsIsQueued();
    void repeatedDialogIsShownOnce();
    void withdrawnDialogLeaves();
    void shortMessageReachesMessageArea();
    void missingParametersReportedOnce();
    void telemetryLogSaving_data();
    void telemetryLogSaving();
    void telemetryLogsSavedInOneSecondAllKept();
    void recoveredLogsKeepSavedFlights();
    void setupViewSwitch();
    void settingsViewShowsPluginPages();
    void watchdogWarnsAboutStalledLoop();
    void settingsKeys();
    void imageProviders();
    void qmlRegistration_data();
    void qmlRegistration();
    void telemetryEnumerationsInQml();
    void fileDialogTakesTheDocumentPickersAnswers_data();
    void fileDialogTakesTheDocumentPickersAnswers();
    void qmlGlobalSystemIdIsTheProtocols();
    void qmlGlobalVersionCheckAndFirmwareCounts();
    void offlineTileSetsListedAtStart();
    void internetStateIsTheMapEngines();
    void toolboxMakesItsManagersInOrder();

    // Pure rules.
    void permissionProblem_data();
    void permissionProblem();
    void utcOffset_data();
    void utcOffset();
    void versionText_data();
    void versionText();
};

void ApplicationTest::messagesBeforeRootWindowAppearOnceItExists()
{
    // Fails if anything has made the root window earlier, since the rest of the test would then
    // prove nothing about early messages.
    QVERIFY(!orvApp()->mainRootWindow());
    {
        // A short message sent this early leaves one "Internal error" line in the log, and it is
        // not among the dialogs read below. The inner scope ends the capture before the boot
        // starts logging.
        LogCapture log;
        orvApp()->showMessage(QStringLiteral("dropped short message"));
        QCOMPARE(log.linesContaining(QStringLiteral("Internal error")).size(), 1);
    }
    orvApp()->showAppMessage(QStringLiteral("first"), QStringLiteral("One"));
    orvApp()->showAppMessage(QStringLiteral("second"), QStringLiteral("Two"));
    orvApp()->showAppMessage(QStringLiteral("third"));
    QTest::qWait(500); // the queue polls while no root window exists

    // Makes the root window on which the later tests of this class depend; if this fails, they
    // fail with it.
    QVERIFY(orvApp()->initForNormalAppBoot());
    QVERIFY(orvApp()->mainRootWindow());

    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 1000);
    // Three messages were sent and the first is on screen, so two wait.
    QCOMPARE(pendingDialogs(), 2);
    const QStringList seen = drainDialogs();
    // The third message was given no title and appears under the program's name.
    QCOMPARE(seen, (QStringList{ "One|first", "Two|second", QStringLiteral("Skyloom|third") }));
    QCOMPARE(pendingDialogs(), 0);
}

// Three different calls feed one queue, and the dialogs come out in the order of the calls,
// whichever call made them.
void ApplicationTest::burstOfDialogsIsQueued()
{
    orvApp()->showAppMessage(QStringLiteral("a"), QStringLiteral("A"));
    // The argument order differs from showAppMessage(): here the title comes first and the text
    // second.
    orvApp()->showAppDialog(QStringLiteral("B"), QStringLiteral("b"), DialogType::ErrorDialog);
    orvApp()->criticalMessageBoxOnMainThread(QStringLiteral("ignored title"), QStringLiteral("c"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 1000);
    const QStringList seen = drainDialogs();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0), QStringLiteral("A|a"));
    // Only the start and the end are compared, so a dialog of the error type may carry more text
    // between its title and the message.
    QVERIFY2(seen.at(1).startsWith(QStringLiteral("B|")) && seen.at(1).endsWith(QStringLiteral("b")), qPrintable(seen.at(1)));
    // The title handed to criticalMessageBoxOnMainThread() is not used; the dialog carries the
    // program's name instead.
    QCOMPARE(seen.at(2), QStringLiteral("Skyloom|c"));
}

// A refusal repeated command after command opens one dialog, not one per command;
// another text, or the same text under another title, still waits its turn, and once
// the dialog is closed the same text opens again.
void ApplicationTest::repeatedDialogIsShownOnce()
{
    // A dialog left over from an earlier test would be counted or drained here, so the test
    // refuses to start with one open.
    QVERIFY(!dialogOpen());
    for (int i = 0; i < 8; i++) {
        orvApp()->showAppMessage(QStringLiteral("refused"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 1000);
    // Eight equal calls gave one open dialog and nothing behind it: the seven repeats were
    // dropped, not queued.
    QCOMPARE(pendingDialogs(), 0);
    orvApp()->showAppMessage(QStringLiteral("other"));
    orvApp()->showAppMessage(QStringLiteral("refused"), QStringLiteral("Elsewhere"));
    orvApp()->showAppMessage(QStringLiteral("other"));
    orvApp()->showAppMessage(QStringLiteral("refused"));
    // Of the four calls, the first "other" and the "refused" under another title are queued. The
    // second "other" equals a waiting dialog and the last "refused" equals the one on screen, so
    // both are dropped and 2 remain. Repeats are thus compared by title and text, against the
    // shown dialog as well as the queue.
    QCOMPARE(pendingDialogs(), 2);
    QCOMPARE(drainDialogs(), (QStringList{ "Skyloom|refused", "Skyloom|other", "Elsewhere|refused" }));
    // The comparison covers only dialogs still shown or waiting. With all of them closed, the same
    // text opens a dialog again.
    orvApp()->showAppMessage(QStringLiteral("refused"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 1000);
    QCOMPARE(drainDialogs(), QStringList{ "Skyloom|refused" });
}

// A dialog whose text no longer holds leaves: from the queue while it waits, from the
// screen while shown (the next one then opens); the others stay, in their order.
void ApplicationTest::withdrawnDialogLeaves()
{
    QVERIFY(!dialogOpen());
    orvApp()->showAppMessage(QStringLiteral("kept one"));
    orvApp()->showAppMessage(QStringLiteral("no longer holds"));
    orvApp()->showAppMessage(QStringLiteral("kept two"));
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 1000);
    QCOMPARE(pendingDialogs(), 2);
    // "kept one" is on screen, so this text is taken out of the middle of the queue: the waiting
    // count falls from 2 to 1 and the shown dialog is left alone.
    orvApp()->withdrawAppMessage(QStringLiteral("no longer holds"));
    QCOMPARE(pendingDialogs(), 1);
    QCOMPARE(drainDialogs(), (QStringList{ "Skyloom|kept one", "Skyloom|kept two" }));

    orvApp()->showAppMessage(QStringLiteral("no longer holds"));
    orvApp()->showAppMessage(QStringLiteral("kept three"));
    // Waits for the text itself and not just for an open dialog, because the withdrawal below must
    // hit the dialog on screen and not a queued one.
    QTRY_COMPARE_WITH_TIMEOUT(dialogText(), QStringLiteral("no longer holds"), 1000);
    orvApp()->withdrawAppMessage(QStringLiteral("no longer holds"));
    // Withdrawing the shown dialog brings up the next one without the user accepting anything.
    // Text and open state are waited for separately, so the test does not depend on which of them
    // changes first.
    QTRY_COMPARE_WITH_TIMEOUT(dialogText(), QStringLiteral("kept three"), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 1000);
    QCOMPARE(pendingDialogs(), 0);
    // With an empty queue behind it, withdrawing the shown dialog simply closes it.
    orvApp()->withdrawAppMessage(QStringLiteral("kept three"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialogOpen(), 1000);
    // Withdrawing what is not there changes nothing.
    orvApp()->withdrawAppMessage(QStringLiteral("never shown"));
    QVERIFY(!dialogOpen());
    QCOMPARE(pendingDialogs(), 0);
}

void ApplicationTest::shortMessageReachesMessageArea()
{
    // Looked up by its QML objectName, so renaming the object in the QML breaks this test.
    QObject* area = rootWindowObject()->findChild<QObject*>(QStringLiteral("messageArea"));
    QVERIFY(area);
    // Clears messages that earlier tests may have left, as the counts below start from zero. The
    // loop relies on each dismissal lowering the count.
    while (area->property("count").toInt() > 0) {
        QVERIFY(QMetaObject::invokeMethod(area, "dismiss"));
    }
    orvApp()->showMessage(QStringLiteral("short one"), OrvApplication::MessageError);
    QCOMPARE(area->property("count").toInt(), 1);
    // The same again counts on it; its type and category reach the area.
    orvApp()->showMessage(QStringLiteral("short one"), OrvApplication::MessageError);
    orvApp()->showMessage(QStringLiteral("zone file loaded"), OrvApplication::MessageWarning, OrvApplication::MessageCategoryGeoJson);
    // Three calls make two entries: the repeated text raises the repeat number of its entry, and
    // only the new text adds one.
    QCOMPARE(area->property("count").toInt(), 2);
    // The oldest entry stays on show until it is dismissed; the newer one waits behind it.
    QCOMPARE(area->property("shownText").toString(), QStringLiteral("short one"));
    QCOMPARE(area->property("shownType").toInt(), int(OrvApplication::MessageError));
    QCOMPARE(area->property("shownRepeats").toInt(), 2);
    // Dismissing removes the whole entry, both repeats at once, and the next message moves up.
    QVERIFY(QMetaObject::invokeMethod(area, "dismiss"));
    QCOMPARE(area->property("shownText").toString(), QStringLiteral("zone file loaded"));
    QCOMPARE(area->property("shownCategory").toInt(), int(OrvApplication::MessageCategoryGeoJson));
    // Leaves the area empty for whatever runs next.
    QVERIFY(QMetaObject::invokeMethod(area, "dismiss"));
}

void ApplicationTest::missingParametersReportedOnce()
{
    QVERIFY(!dialogOpen());
    orvApp()->reportMissingParameter(1, QStringLiteral("A"));
    // Half a second is less than the reporting delay, so the first report is still pending when
    // the next calls come in.
    QTest::qWait(500);
    orvApp()->reportMissingParameter(1, QStringLiteral("A"));
    orvApp()->reportMissingParameter(2, QStringLiteral("A"));
    orvApp()->reportMissingParameter(1, QStringLiteral("B"));
    // The report waits one second after the last call.
    QTest::qWait(700);
    // By now 1200 ms have passed since the first call but only 700 ms since the last. A delay
    // counted from the first call would have opened the dialog already, so this shows that each
    // call starts the wait anew.
    QVERIFY(!dialogOpen());
    QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(), 1500);
    // The four calls give three entries: 1:A was reported twice and is listed once, and the same
    // name on component 2 counts as another parameter. The entries keep the order in which they
    // were first reported.
    QVERIFY2(dialogText().endsWith(QStringLiteral("Missing params: 1:A, 2:A, 1:B")), qPrintable(dialogText()));
    QCOMPARE(drainDialogs().size(), 1);
}

// Each row names the state of the save folder, whether the log gets saved there or in the
// fallback, and a part of the message the user must see; an empty part means no message at all.
void ApplicationTest::telemetryLogSaving_data()
{
    QTest::addColumn<QString>("folderState"); // "ok", "no save path", "read-only"
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("saved, older logs rotated") << "ok" << true << "";
    // Without a save folder the log goes to the private fallback folder, and the
    // user is told so.
    QTest::newRow("no save folder: saved in the fallback") << "no save path" << true << "cannot be used (no save folder is set)";
    QTest::newRow("copy fails") << "read-only" << false << "Error copying telemetry to";
}

void ApplicationTest::telemetryLogSaving()
{
    QFETCH(QString, folderState);
    QFETCH(bool, saved);
    QFETCH(QString, messagePart);

    AppSettings* appSettings = orvApp()->toolbox()->settingsManager()->appSettings();
    // Kept so that the user's or the test run's own save folder can be put back once the copy is
    // over.
    const QVariant oldSavePath = appSettings->savePath()->rawValue();
    QTemporaryDir saveRoot;
    const bool noSavePath = folderState == QLatin1String("no save path");
    const QString telemetryDir = noSavePath ? QDir(AppSettings::fallbackSavePath()).filePath(QStringLiteral("Telemetry"))
                                            : saveRoot.filePath(QStringLiteral("Telemetry"));
    // The temporary folder is new, but the fallback folder lasts from run to run; logs left there
    // would upset the exact counts below.
    QDir(telemetryDir).removeRecursively();
    appSettings->savePath()->setRawValue(noSavePath ? QString() : saveRoot.path());
    QStringList oldLogs;
    {
        QVERIFY(QDir().mkpath(telemetryDir));
        for (int i = 0; i < 12; i++) {
            // The number is padded to two digits, "00" to "11", so that sorting by name is also
            // sorting by age. The slice of oldLogs below depends on that.
            const QString name = QStringLiteral("2020-01-01_00-00-%1.tlog").arg(i, 2, 10, QLatin1Char('0'));
            QFile file(QDir(telemetryDir).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            oldLogs.append(name);
        }
    }
    if (folderState == QLatin1String("read-only")) {
        // Reading and entering stay allowed while writing does not, so the folder exists but the
        // copy into it fails. This needs a user bound by permission bits; root could write all the
        // same.
        QVERIFY(QFile::setPermissions(telemetryDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    QTemporaryDir dir;
    // The recording lies in a folder of its own, outside the save folder, and the file is closed
    // by the end of the block below, so its bytes are on disk before the copy starts.
    const QString log = dir.filePath(QStringLiteral("running.tlog"));
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("packets");
    }
    orvApp()->saveTelemetryLogOnMainThread(log);
    // The copy runs on a thread of its own: done when the log is gone or a message came.
    QVERIFY(QTest::qWaitFor([&]() { return !QFile::exists(log) || !saved; }, 10000));
    // In the failing row the wait above ends at once, so this pause is what gives the copying
    // thread time to fail and its message time to open. In the other rows it lets a late message
    // show itself.
    QTest::qWait(300);
    const QString messages = drainDialogs().join(QLatin1Char('\n'));
    // Permissions and save path are put back before the checks, since a failing check returns from
    // the function at once. Without the write permission the temporary folder could not be cleaned
    // up either.
    QFile::setPermissions(telemetryDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    appSettings->savePath()->setRawValue(oldSavePath);

    if (saved) {
        if (messagePart.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages));
        } else {
            // The dialogs were joined with line breaks, so no line break means no second dialog,
            // and the check after it makes sure there was one.
            QCOMPARE(messages.count(QLatin1Char('\n')), 0);
            QVERIFY2(messages.contains(messagePart) && messages.contains(AppSettings::fallbackSavePath()), qPrintable(messages));
        }
        QVERIFY(!QFile::exists(log));
        const QStringList logs = QDir(telemetryDir).entryList({ QStringLiteral("*.tlog") }, QDir::Files, QDir::Name);
        // Twelve old logs and the new one make 13; saving trims the folder to ten, so the three
        // oldest, "00" to "02", are gone.
        QCOMPARE(logs.size(), 10);
        QCOMPARE(logs.mid(0, 9), oldLogs.mid(3)); // the nine newest older logs stay
        // The new log is named after the time of saving and therefore sorts behind the names from
        // 2020.
        QFile savedLog(QDir(telemetryDir).filePath(logs.last()));
        QVERIFY(savedLog.open(QIODevice::ReadOnly));
        QCOMPARE(savedLog.readAll(), QByteArray("packets"));
    } else {
        // The recording is kept and the user is told where it is, in one message.
        QVERIFY(QFile::exists(log));
        // One message has to carry both facts, that the copy failed and where the recording still
        // lies.
        QCOMPARE(messages.count(QLatin1Char('\n')), 0);
        QVERIFY2(messages.contains(messagePart), qPrintable(messages));
        QVERIFY2(messages.contains(log), qPrintable(messages));
    }
}

void ApplicationTest::telemetryLogsSavedInOneSecondAllKept()
{
    // Several logs saved at once (lost logs recovered at start-up) share the
    // second of their name; none may be refused or lost.
    AppSettings* appSettings = orvApp()->toolbox()->settingsManager()->appSettings();
    const QVariant oldSavePath = appSettings->savePath()->rawValue();
    QTemporaryDir saveRoot;
    appSettings->savePath()->setRawValue(saveRoot.path());
    const QString telemetryDir = saveRoot.filePath(QStringLiteral("Telemetry"));
    // Made up front, so that the listing below does not depend on a save having created it.
    QVERIFY(QDir().mkpath(telemetryDir));

    QTemporaryDir dir;
    QStringList contents;
    // The saves are started back to back without a return to the event loop, which makes it likely
    // that they fall into the same second.
    for (int i = 0; i < 3; i++) {
        const QString log = dir.filePath(QStringLiteral("lost%1.tlog").arg(i));
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        contents.append(QStringLiteral("packets %1").arg(i));
        file.write(contents.last().toUtf8());
        // Closed by hand because the file object is still alive when the save starts; unwritten
        // bytes would be missing from the copy.
        file.close();
        orvApp()->saveTelemetryLogOnMainThread(log);
    }
    // A recording is removed once it has been copied, so an empty source folder means that all
    // three saves are through.
    QVERIFY(QTest::qWaitFor([&]() { return QDir(dir.path()).entryList(QDir::Files).isEmpty(); }, 10000));
    QTest::qWait(100);
    const QString messages = drainDialogs().join(QLatin1Char('\n'));
    appSettings->savePath()->setRawValue(oldSavePath);

    QVERIFY2(messages.isEmpty(), qPrintable(messages));
    const QStringList logs = QDir(telemetryDir).entryList({ QStringLiteral("*.tlog") }, QDir::Files, QDir::Name);
    // One file per recording: a save that meets a name already taken has to choose another, not
    // overwrite it or give up.
    QCOMPARE(logs.size(), 3);
    QStringList saved;
    for (const QString& name : logs) {
        QFile file(QDir(telemetryDir).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        saved.append(QString::fromUtf8(file.readAll()));
    }
    // The names do not tell which recording is which, so the contents are compared. Sorting
    // removes the order in which the copies finished; contents was filled in sorted order already.
    saved.sort();
    QCOMPARE(saved, contents);
}

void ApplicationTest::recoveredLogsKeepSavedFlights()
{
    // Nine saved flights, and in the temporary folder three logs of an earlier run
    // plus a dozen one-byte files of the same name pattern.
    AppSettings* appSettings = orvApp()->toolbox()->settingsManager()->appSettings();
    const QVariant oldSavePath = appSettings->savePath()->rawValue();
    QTemporaryDir saveRoot;
    appSettings->savePath()->setRawValue(saveRoot.path());
    const QString telemetryDir = saveRoot.filePath(QStringLiteral("Telemetry"));
    QVERIFY(QDir().mkpath(telemetryDir));
    QStringList flights;
    // Nine flights are one short of the ten that a normal save keeps, so three more logs would
    // push some out if the recovery trimmed the folder as a save does.
    for (int i = 0; i < 9; i++) {
        flights.append(QStringLiteral("2020-01-01_00-00-%1.tlog").arg(i, 2, 10, QLatin1Char('0')));
        QFile file(QDir(telemetryDir).filePath(flights.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("flight");
    }
    QTemporaryDir temp;
    // 26 bytes for each file that is to be recovered, against the single byte of the dozen below.
    // The counts at the end show that only the longer files become logs.
    const QByteArray record = QByteArray(8, '\0') + QByteArray::fromHex("fe0900010100000000000000020300000000");
    for (int i = 0; i < 3; i++) {
        QFile file(QDir(temp.path()).filePath(QStringLiteral("FlightData00000%1.mavlink").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(record);
    }
    // Two-digit numbers after a prefix shorter by one zero keep the names equally long: 0 above
    // gives FlightData000000 and 10 here gives FlightData000010.
    for (int i = 10; i < 22; i++) {
        QFile file(QDir(temp.path()).filePath(QStringLiteral("FlightData0000%1.mavlink").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Qt takes the temporary folder from TMPDIR on Unix, so the search sees only the files made
    // here and not those of a program running beside the test. Our own temporary folders were
    // created before the change.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    orvApp()->recoverLostTelemetryLogs();
    // Put back straight after the call, so the recovery has to look up the folder before it
    // returns, even though the copying may go on later.
    qputenv("TMPDIR", oldTemp);

    // All fifteen files must go: the one-byte files are removed as well, though nothing is saved
    // from them.
    QVERIFY(QTest::qWaitFor([&]() { return QDir(temp.path()).entryList(QDir::Files).isEmpty(); }, 10000));
    QTest::qWait(100);
    const QString messages = drainDialogs().join(QLatin1Char('\n'));
    appSettings->savePath()->setRawValue(oldSavePath);
    QVERIFY2(messages.isEmpty(), qPrintable(messages));
    const QStringList logs = QDir(telemetryDir).entryList({ QStringLiteral("*.tlog") }, QDir::Files, QDir::Name);
    // Every saved flight is still there, next to the three recovered logs.
    QCOMPARE(logs.size(), 12);
    // Twelve logs are more than the ten left by a normal save, so the recovery trims nothing. The
    // flights' names from 2020 sort first, which leaves the three recovered logs at the end.
    QCOMPARE(logs.mid(0, 9), flights);
}

void ApplicationTest::setupViewSwitch()
{
    QObject* root = rootWindowObject();
    // The test starts from the fly view, so an earlier test that left another view open is noticed
    // here and not mistaken for the switch.
    QCOMPARE(root->property("currentViewIndex").toInt(), root->property("flyViewIndex").toInt());
    orvApp()->showSetupView();
    QCOMPARE(root->property("currentViewIndex").toInt(), root->property("setupViewIndex").toInt());
    // There is no check after this; it only returns the window to the view that other tests
    // expect.
    root->setProperty("currentViewIndex", root->property("flyViewIndex"));
}

void ApplicationTest::settingsViewShowsPluginPages()
{
    QObject* root = rootWindowObject();
    QObject* list = root->findChild<QObject*>(QStringLiteral("settingsPageList"));
    QObject* loader = root->findChild<QObject*>(QStringLiteral("settingsPageLoader"));
    QVERIFY(list);
    QVERIFY(loader);
    OrvCorePlugin* plugin = orvApp()->toolbox()->corePlugin();
    // The count is compared with the plugin's own list, so this line holds however many pages the
    // plugin offers; the fixed numbers follow below.
    QTRY_COMPARE(list->property("count").toInt(), plugin->settingsPages().size());
    QTRY_COMPARE(loader->property("status").toInt(), 1); // Loader.Ready
    // The page loaded at first, without any choice made in the list, is the general one.
    QCOMPARE(loader->property("source").toUrl(), QUrl(QStringLiteral("qrc:/qml/GeneralSettings.qml")));

    plugin->setShowAdvancedUI(true);
    // The advanced interface adds two pages to the usual six, and the list follows the switch
    // while the window is up.
    QTRY_COMPARE(list->property("count").toInt(), 8);
    plugin->setShowAdvancedUI(false);
    QTRY_COMPARE(list->property("count").toInt(), 6);
}

void ApplicationTest::watchdogWarnsAboutStalledLoop()
{
    LogCapture log;
    // Lets a delay caused by the previous test be reported now, so that the following clear()
    // removes it from the count.
    QTest::qWait(200);
    log.clear();
    QTest::qWait(300); // ticks on time
    QCOMPARE(log.linesContaining(QStringLiteral("Main thread overdue by")).size(), 0);

    // Blocks the main thread itself, so no timer can run; qWait() would keep the event loop
    // turning and cause no delay.
    QThread::msleep(200);
    QTest::qWait(150);
    const QStringList warnings = log.linesContaining(QStringLiteral("Main thread overdue by"));
    // One stall gives one warning, written when the loop turns again and the late tick is noticed.
    QCOMPARE(warnings.size(), 1);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("overdue by (\\d+) ms")).match(warnings.first());
    QVERIFY2(match.hasMatch(), qPrintable(warnings.first()));
    // The bound lies below the 200 ms slept, because the tick need not have been due at the moment
    // the sleep began.
    QVERIFY2(match.captured(1).toInt() >= 167, qPrintable(warnings.first()));
}

void ApplicationTest::settingsKeys()
{
    // Built without arguments, it opens the store named by the application's organisation and
    // name, so the application's own keys can be read here.
    QSettings settings;
    QCOMPARE(settings.value(OrvApplication::_settingsVersionKey).toInt(), 9);
    const QString id = orvApp()->machineUniqueId();
    // The identifier is 32 lower-case hexadecimal digits, and the stored value must equal the one
    // handed out, so that it stays the same from run to run.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch(), qPrintable(id));
    QCOMPARE(settings.value(OrvApplication::_kMachineUniqueIdKey).toString(), id);

    orvApp()->deleteAllSettingsNextBoot();
    // Exchanges changes with the store, so this object sees what the application wrote through
    // another one.
    settings.sync();
    QVERIFY(settings.contains(OrvApplication::_deleteAllSettingsKey));
    // Checks the way back and also takes the request out of the store, where it would otherwise
    // remain after the test.
    orvApp()->clearDeleteAllSettingsNextBoot();
    settings.sync();
    QVERIFY(!settings.contains(OrvApplication::_deleteAllSettingsKey));
}

// The engine returns null for a name with no provider. These names are the host part of the image
// URLs used in QML, so a renamed provider would leave pictures blank without an error in C++.
void ApplicationTest::imageProviders()
{
    QVERIFY(orvApp()->qmlEngine()->imageProvider(QStringLiteral("OrvImages")));
    QVERIFY(orvApp()->qmlEngine()->imageProvider(QStringLiteral("QZXing")));
}

void ApplicationTest::qmlRegistration_data()
{
    QTest::addColumn<QString>("qml");
    QTest::addColumn<bool>("creatable");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("core plugin is reference only") << "import Orvane 1.0\nOrvCorePlugin {}" << false << "Reference only";
    QTest::newRow("options are reference only") << "import Orvane 1.0\nOrvOptions {}" << false << "Reference only";
    QTest::newRow("dialog type is reference only") << "import Orvane.DialogType 1.0\nDialogType {}" << false << "Reference only";
    QTest::newRow("vehicle is reference only") << "import Orvane.Vehicle 1.0\nVehicle {}" << false << "Reference only";
    QTest::newRow("link is reference only") << "import Orvane.Vehicle 1.0\nLinkInterface {}" << false << "Reference only";
    QTest::newRow("mission manager is reference only") << "import Orvane.Vehicle 1.0\nMissionManager {}" << false << "Reference only";
    QTest::newRow("mission item is reference only") << "import Orvane 1.0\nMissionItem {}" << false << "Reference only";
    QTest::newRow("visual mission item is reference only") << "import Orvane 1.0\nVisualMissionItem {}" << false << "Reference only";
    QTest::newRow("mission settings item is reference only") << "import Orvane 1.0\nMissionSettingsItem {}" << false << "Reference only";
    QTest::newRow("take-off item is reference only") << "import Orvane 1.0\nTakeoffMissionItem {}" << false << "Reference only";
    QTest::newRow("command tree is reference only") << "import Orvane 1.0\nMissionCommandTree {}" << false << "Reference only";
    QTest::newRow("map circle is creatable") << "import Orvane.FlightMap 1.0\nOrvMapCircle {}" << true << "";
    QTest::newRow("map polyline is creatable") << "import Orvane.FlightMap 1.0\nOrvMapPolyline {}" << true << "";
    QTest::newRow("map multi-shape is creatable") << "import Orvane.FlightMap 1.0\nOrvMapMultiShape {}" << true << "";
    QTest::newRow("map figure eight is creatable") << "import Orvane.FlightMap 1.0\nOrvMapFigureEight {}" << true << "";
    QTest::newRow("measuring tools are reference only") << "import Orvane 1.0\nMapMeasurementTools {}" << false << "Reference only";
    QTest::newRow("palette is creatable") << "import Orvane.Palette 1.0\nOrvPalette {}" << true << "";
    QTest::newRow("tool strip action is creatable") << "import Orvane.Controls 1.0\nToolStripAction {}" << true << "";
    QTest::newRow("QR-code kit types") << "import QZXing 3.3\nQZXing {}" << true << "";
    QTest::newRow("document creator is creatable") << "import Orvane.Controllers 1.0\nSafDocumentCreator {}" << true << "";
    QTest::newRow("parameter editor controller is creatable") << "import Orvane.Controllers 1.0\nParameterEditorController {}" << true << "";
    QTest::newRow("terrain profile is creatable") << "import Orvane.Controls 1.0\nTerrainProfile {}" << true << "";
    QTest::newRow("edit position controller is creatable") << "import Orvane.Controllers 1.0\nEditPositionDialogController {}" << true << "";
    QTest::newRow("edit position page") << "import Orvane.Controls 1.0\nEditPositionDialog {}" << true << "";
    QTest::newRow("fact panel controller is creatable") << "import Orvane.FactSystem 1.0\nFactPanelController {}" << true << "";
    QTest::newRow("gimbal handler is reference only") << "import Orvane.Vehicle 1.0\nGimbalHandler {}" << false << "Reference only";
    QTest::newRow("autotune is reference only") << "import Orvane.Vehicle 1.0\nAutotune {}" << false << "Reference only";
    QTest::newRow("MAVLink monitor is reference only") << "import Orvane.Vehicle 1.0\nVehicleMavlinkMonitor {}" << false << "Reference only";
    QTest::newRow("vehicle message is reference only") << "import Orvane.Vehicle 1.0\nVehicleMessage {}" << false << "Reference only";
    QTest::newRow("vehicle message handler is reference only") << "import Orvane.Vehicle 1.0\nVehicleMessageHandler {}" << false << "Reference only";
    QTest::newRow("object avoidance is reference only") << "import Orvane.Vehicle 1.0\nVehicleObjectAvoidance {}" << false << "Reference only";
    QTest::newRow("vehicle sensors is reference only") << "import Orvane.Vehicle 1.0\nVehicleSensors {}" << false << "Reference only";
    QTest::newRow("vehicle radio is reference only") << "import Orvane.Vehicle 1.0\nVehicleRadio {}" << false << "Reference only";
    QTest::newRow("safe point land approaches is reference only") << "import Orvane.Vehicle 1.0\nSafePointLandApproaches {}" << false << "Reference only";
    QTest::newRow("MAVLink chart is reference only") << "import Orvane 1.0\nMAVLinkChart {}" << false << "Reference only";
    QTest::newRow("trajectory points is reference only") << "import Orvane.FlightMap 1.0\nTrajectoryPoints {}" << false << "Reference only";
    QTest::newRow("generator status is reference only") << "import Orvane.GeneratorStatus 1.0\nGeneratorStatus {}" << false << "Reference only";
    QTest::newRow("offline tile set is reference only") << "import Orvane.OfflineTileSet 1.0\nOfflineTileSet {}" << false << "Reference only";
    QTest::newRow("extended parameter is reference only") << "import Orvane.ParameterExt 1.0\nParameterExt {}" << false << "Reference only";
    // Reads an enumerator through its QML name, which works although the type itself cannot be
    // created.
    QTest::newRow("dialog type enumeration") << "import QtQml 2.15\nimport Orvane.DialogType 1.0\nQtObject { property int t: DialogType.ErrorDialog; Component.onCompleted: if (t !== 2) throw new Error('wrong value') }"
                                             << true << "";
}

void ApplicationTest::qmlRegistration()
{
    QFETCH(QString, qml);
    QFETCH(bool, creatable);
    QFETCH(QString, errorText);
    QQmlComponent component(orvApp()->qmlEngine());
    // The text is compiled at once from memory, without a file or network step, so create() can
    // follow directly.
    component.setData(qml.toUtf8(), QUrl());
    // The caller owns what create() returns. Declared after the component, the object is destroyed
    // before it.
    std::unique_ptr<QObject> object(component.create());
    QCOMPARE(object != nullptr, creatable);
    if (!creatable) {
        // Checks the reason too, as a mere failure could come from a typing error in the row.
        QVERIFY2(component.errorString().contains(errorText), qPrintable(component.errorString()));
    }
}

// The enumerations of the vehicle's telemetry objects are known to QML by name, with
// their values (the views compare a status with them).
void ApplicationTest::telemetryEnumerationsInQml()
{
    // The names are evaluated by the QML engine and returned as a list. A name that QML does not
    // know would give an undefined value and spoil the comparison with the plain numbers.
    QQmlComponent component(orvApp()->qmlEngine());
    component.setData("import QtQml 2.15\nimport Orvane.Vehicle 1.0\nimport Orvane.GeneratorStatus 1.0\n"
                      "QtObject {\n"
                      "    property var colours: [ VehicleObjectAvoidance.OA_COLOR_TRANSPARENT, VehicleObjectAvoidance.OA_COLOR_RED,\n"
                      "                            VehicleObjectAvoidance.OA_COLOR_ORANGE, VehicleObjectAvoidance.OA_COLOR_GREEN,\n"
                      "                            VehicleObjectAvoidance.OA_COLOR_GREY ]\n"
                      "    property var generator: [ GeneratorStatus.STATUS_NONE, GeneratorStatus.STATUS_OFF,\n"
                      "                              GeneratorStatus.STATUS_POWERSOURCE_FAULT, GeneratorStatus.STATUS_TIMEDOUT,\n"
                      "                              GeneratorStatus.STATUS_OTHER, GeneratorStatus.STATUS_CHARGING ]\n"
                      "}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("colours").toList(), (QVariantList{ 0, 1, 2, 3, 4 }));
    // The names are listed above in the order of their values, so the result has to count up from
    // 0; inserting an enumerator in C++ would shift the rest and show up here.
    QCOMPARE(object->property("generator").toList(), (QVariantList{ 0, 1, 2, 3, 4, 5 }));
}

// Only the two signals that hand over a document carry a URL and lead to acceptance; cancelling
// and failing both count as a refusal.
void ApplicationTest::fileDialogTakesTheDocumentPickersAnswers_data()
{
    QTest::addColumn<QByteArray>("signal");   // the document picker's signal
    QTest::addColumn<bool>("withUrl");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("document created") << QByteArray("documentCreated") << true << true;
    QTest::newRow("document opened") << QByteArray("documentOpened") << true << true;
    QTest::newRow("creation cancelled") << QByteArray("documentCreationCancelled") << false << false;
    QTest::newRow("creation error") << QByteArray("documentCreationError") << false << false;
    QTest::newRow("open cancelled") << QByteArray("documentOpenCancelled") << false << false;
    QTest::newRow("open error") << QByteArray("documentOpenError") << false << false;
}

// The program's file dialog holds a document picker: a document it hands over is the
// dialog's choice, a cancel or an error is a refusal. The picker stays silent on its own.
void ApplicationTest::fileDialogTakesTheDocumentPickersAnswers()
{
    QFETCH(QByteArray, signal);
    QFETCH(bool, withUrl);
    QFETCH(bool, accepted);
    QQmlComponent component(orvApp()->qmlEngine());
    component.setData("import Orvane.Controls 1.0\nSKLFileDialog {}", QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    QVERIFY2(dialog, qPrintable(component.errorString()));
    auto* picker = dialog->findChild<QObject*>(QStringLiteral("documentCreator"));
    QVERIFY(picker);
    // Finding an object by that name is not enough; it has to be the C++ picker, whose signals are
    // raised below.
    QVERIFY(qobject_cast<SafDocumentCreator*>(picker));
    // The dialog is a QML type without a C++ class to point to, so its signals are spied on by
    // their text signature.
    QSignalSpy accepts(dialog.get(), SIGNAL(accepted()));
    QSignalSpy rejects(dialog.get(), SIGNAL(rejected()));
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/chosen.plan"));
    // Raises the picker's signal by name, as if the system's picker had answered. The arguments
    // must fit the signal: a URL for a document, a text for an error, none for a cancel. A name or
    // argument that does not fit makes the call return false, which the next line catches.
    const bool sent = withUrl ? QMetaObject::invokeMethod(picker, signal.constData(), Q_ARG(QUrl, url))
                      : signal.endsWith("Error") ? QMetaObject::invokeMethod(picker, signal.constData(), Q_ARG(QString, QStringLiteral("no")))
                                                 : QMetaObject::invokeMethod(picker, signal.constData());
    QVERIFY(sent);
    QCOMPARE(accepts.count(), accepted ? 1 : 0);
    // Exactly one of the two signals comes, and once; accepting must not be followed by a
    // rejection when the dialog closes.
    QCOMPARE(rejects.count(), accepted ? 0 : 1);
    if (accepted) {
        QCOMPARE(dialog->property("fileUrl").toUrl(), url);
        // The single and the list property have to agree. value(0) gives an empty value for an
        // empty list, so a missing entry fails the comparison without stopping the program.
        QCOMPARE(dialog->property("fileUrls").toList().value(0).toUrl(), url);
    }
}

// The QML global hands the station's MAVLink system id through to the protocol service.
void ApplicationTest::qmlGlobalSystemIdIsTheProtocols()
{
    MAVLinkProtocol* protocol = orvApp()->toolbox()->mavlinkProtocol();
    QVERIFY(protocol);
    const int before = protocol->getSystemId();
    QQmlComponent component(orvApp()->qmlEngine());
    component.setData("import QtQml 2.15\nimport Orvane 1.0\n"
                      "QtObject { readonly property int shown: Orvane.mavlinkSystemID\n"
                      "           function set(id) { Orvane.mavlinkSystemID = id } }\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // The binding shows the protocol's current id before anything is written.
    QCOMPARE(object->property("shown").toInt(), before);

    // Picks a value that surely differs from the current one, since writing the same id could
    // leave the change signal silent: 42 becomes 43, any other id becomes 42.
    const int other = before == 42 ? 43 : 42;
    QSignalSpy changed(protocol, &MAVLinkProtocol::systemIdChanged);
    // Functions written in QML take their arguments as QVariant, whatever the value holds.
    QVERIFY(QMetaObject::invokeMethod(object.get(), "set", Q_ARG(QVariant, other)));
    QCOMPARE(protocol->getSystemId(), other);
    QCOMPARE(changed.count(), 1);
    // The binding is read again without any help, which proves that the global passes the
    // protocol's change on to QML.
    QCOMPARE(object->property("shown").toInt(), other);
    // Gives the station its old id back, as later tests share the same protocol object.
    protocol->setSystemId(before);
}

// The QML global hands the protocol's version check through, and tells what firmware the
// build flies: PX4 and the generic autopilot, no ArduPilot.
void ApplicationTest::qmlGlobalVersionCheckAndFirmwareCounts()
{
    MAVLinkProtocol* protocol = orvApp()->toolbox()->mavlinkProtocol();
    QVERIFY(protocol);
    const bool before = protocol->versionCheckEnabled();
    QQmlComponent component(orvApp()->qmlEngine());
    component.setData("import QtQml 2.15\nimport Orvane 1.0\n"
                      "QtObject { readonly property bool check: Orvane.isVersionCheckEnabled\n"
                      "           readonly property int firmware: Orvane.supportedFirmwareCount\n"
                      "           readonly property int vehicles: Orvane.supportedVehicleCount\n"
                      "           readonly property bool px4: Orvane.px4ProFirmwareSupported\n"
                      "           readonly property int apm: Orvane.apmFirmwareSupported\n"
                      "           function setCheck(on) { Orvane.isVersionCheckEnabled = on } }\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("check").toBool(), before);

    // Writes the opposite of the present state, so the change is visible whatever the setting was.
    QVERIFY(QMetaObject::invokeMethod(object.get(), "setCheck", Q_ARG(QVariant, !before)));
    QCOMPARE(protocol->versionCheckEnabled(), !before);
    QCOMPARE(object->property("check").toBool(), !before);
    // Writing the value it already has is announced again.
    QObject* global = orvApp()->qmlEngine()->singletonInstance<QObject*>(
        qmlTypeId("Orvane", 1, 0, "Orvane"));
    QVERIFY(global);
    // Created after the first write, so it counts only the repeated one below.
    QSignalSpy announced(global, SIGNAL(isVersionCheckEnabledChanged(bool)));
    QVERIFY(QMetaObject::invokeMethod(object.get(), "setCheck", Q_ARG(QVariant, !before)));
    QCOMPARE(announced.count(), 1);
    // Restored through the protocol and not through QML, so it does not depend on the path under
    // test.
    protocol->enableVersionCheck(before);

    QCOMPARE(object->property("px4").toBool(), true);
    // This property is read as an integer, unlike the one for PX4, so "not supported" is 0.
    QCOMPARE(object->property("apm").toInt(), 0);
    // PX4 and the generic autopilot.
    QCOMPARE(object->property("firmware").toInt(), 2);
    // The vehicle types count over PX4 alone: the generic autopilot is left out.
    FirmwarePluginManager* plugins = orvApp()->toolbox()->firmwarePluginManager();
    QCOMPARE(object->property("vehicles").toInt(), plugins->supportedVehicleTypes(MAV_AUTOPILOT_PX4).count());
    // Rules out that the comparison above passed because both sides were 0.
    QVERIFY(object->property("vehicles").toInt() > 0);
}

// The toolbox makes its managers in one fixed order, each its own child (its children
// keep the order they were made in), the firmware plugin factory aside; after the second
// phase every tool has the toolbox, the mission command tree's included.
void ApplicationTest::toolboxMakesItsManagersInOrder()
{
    OrvToolbox* toolbox = orvApp()->toolbox();
    QVERIFY(toolbox->onlineService());
    // Lists the managers in the order in which they are expected to be made. A manager added to
    // the toolbox is noticed by this test only once it is entered here, at its place in that
    // order.
    const QList<QObject*> managers {
        toolbox->settingsManager(), toolbox->corePlugin(), toolbox->audioOutput(), toolbox->factSystem(),
        toolbox->firmwarePluginManager(), toolbox->gpsManager(), toolbox->imageProvider(), toolbox->joystickManager(),
        toolbox->keyboardInputManager(), toolbox->linkManager(), toolbox->mavlinkProtocol(), toolbox->missionCommandTree(),
        toolbox->multiVehicleManager(), toolbox->mapEngineManager(), toolbox->positionManager(), toolbox->mapIconManager(),
        toolbox->followMe(), toolbox->videoManager(), toolbox->mediaManager(), toolbox->mavlinkLogManager(),
        toolbox->adsbVehicleManager(), toolbox->aisVehicleManager(), toolbox->multiGCSManager(), toolbox->udpApi(),
        toolbox->connectionManager(), toolbox->airspaceManager(), toolbox->quickVehicleMenu(), toolbox->onlineService(),
    };
    // Class names are compared in place of pointers so that a failure tells which manager is out
    // of place; a null entry reads "(none)".
    const auto names = [](const QList<QObject*>& objects) {
        QStringList list;
        for (QObject* object : objects) {
            list << QString::fromLatin1(object ? object->metaObject()->className() : "(none)");
        }
        return list;
    };
    QList<QObject*> made;
    // Qt keeps children in the order in which they were added. Children that are not in the list
    // are passed over, while a manager with another parent is missing from the result and fails
    // the comparison.
    for (QObject* child : toolbox->children()) {
        if (managers.contains(child)) {
            made << child;
        }
    }
    QCOMPARE(names(made), names(managers));
    QVERIFY(toolbox->customFirmwarePluginFactory());

    for (QObject* manager : managers) {
        // Not every manager has to be a tool; those that are not give null here and are skipped.
        if (auto* tool = qobject_cast<OrvTool*>(manager)) {
            QVERIFY2(tool->toolbox() == toolbox, manager->metaObject()->className());
        }
    }
}

void ApplicationTest::permissionProblem_data()
{
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("groupFile");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("expected");
    const int none = int(OrvApplication::PermissionProblem::None);
    const int root = int(OrvApplication::PermissionProblem::RootUser);
    const int serial = int(OrvApplication::PermissionProblem::SerialGroup);
    // In the format of the system's group file, name, password, number and members are parted by
    // colons. Here alice and bob are the members of dialout, the group whose line is searched.
    const QString groups = QStringLiteral("root:x:0:\ndialout:x:20:alice,bob\nusers:x:100:\n");
    // The user id 0 decides before the group file matters: alice is a member, yet the root problem
    // is reported.
    QTest::newRow("root") << 0u << groups << "alice" << root;
    QTest::newRow("member") << 1000u << groups << "bob" << none;
    QTest::newRow("not a member") << 1000u << groups << "carol" << serial;
    // The name is searched as plain text in the dialout line: "ali" is found inside "alice" and
    // counts as a member.
    QTest::newRow("name inside a longer name passes") << 1000u << groups << "ali" << none;
    // Systems without such a group have nothing to join, so no problem is reported.
    QTest::newRow("no dialout line") << 1000u << QStringLiteral("root:x:0:\n") << "carol" << none;
    // An empty name is contained in any text, so it passes like a member.
    QTest::newRow("unset user is contained") << 1000u << groups << "" << none;
    // A null text, as opposed to an empty one, tells the test below to make no file at all. A file
    // that cannot be read gives no problem.
    QTest::newRow("no group file") << 1000u << QString() << "carol" << none;
}

void ApplicationTest::permissionProblem()
{
    QFETCH(uint, uid);
    QFETCH(QString, groupFile);
    QFETCH(QString, user);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("group"));
    // Otherwise the path stays that of a file that does not exist. The block also closes the file
    // before it is read back.
    if (!groupFile.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(groupFile.toUtf8());
    }
    QCOMPARE(int(OrvApplication::permissionProblem(uid, path, user)), expected);
}

// Offsets are cut to whole hours toward zero: 19800 / 3600 is 5.5 and gives "+5", while -1800 /
// 3600 gives 0. Zero is written with a plus sign, so half an hour west of UTC reads "+0".
void ApplicationTest::utcOffset_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("minus two hours") << -7200 << "-2";
    QTest::newRow("minus half an hour") << -1800 << "+0";
    QTest::newRow("utc") << 0 << "+0";
    QTest::newRow("plus five and a half") << 19800 << "+5";
    QTest::newRow("minus one hour") << -3600 << "-1";
}

void ApplicationTest::utcOffset()
{
    QFETCH(int, seconds);
    QTEST(OrvApplication::formatUtcOffset(seconds), "expected");
}

// The offline-maps manager is made with the toolbox, before the map engine's database is
// set up; its list of tile sets still comes, with the default set, and no error.
void ApplicationTest::offlineTileSetsListedAtStart()
{
    OrvMapEngineManager* maps = orvApp()->toolbox()->mapEngineManager();
    QVERIFY(maps);
    // The list arrives through the event loop some time after the start, so it is waited for and
    // not read once.
    QTRY_VERIFY_WITH_TIMEOUT(maps->tileSets()->count() >= 1, 10000);
    // The default set has to be the first entry, not just somewhere in the list.
    QVERIFY(maps->tileSets()->value<OrvCachedTileSet*>(0)->defaultSet());
    QCOMPARE(maps->errorMessage(), QString());
}

// The application's internet state, and the QML global's with its change signal, are
// the map engine's last internet test while the setting asks for tests, and "available"
// while it does not.
void ApplicationTest::internetStateIsTheMapEngines()
{
    OrvMapEngine* engine = getOrvMapEngine();
    AppSettings* settings = orvApp()->toolbox()->settingsManager()->appSettings();
    // With the setting off, the state would read as available whatever the engine says, and the
    // loop below would fail on its first value.
    QVERIFY(settings->checkInternet()->rawValue().toBool());
    const bool before = engine->isInternetActive();
    QQmlComponent component(orvApp()->qmlEngine());
    component.setData("import QtQml 2.15\nimport Orvane 1.0\n"
                      "QtObject { readonly property bool shown: Orvane.isInternetAvailable }\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Runs on every way out from here on, a failed check included, because later tests would
    // otherwise see a false internet state or a setting switched off.
    const auto restore = qScopeGuard([&]() {
        settings->checkInternet()->setRawValue(true);
        QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, before));
    });

    // Going through false, true and false covers both directions of change, whatever the state was
    // before. It also ends on false, which the last check needs.
    for (const bool active : { false, true, false }) {
        // Calls the engine's slot by name with a chosen result, so no real network test takes
        // part.
        QVERIFY(QMetaObject::invokeMethod(engine, "_internetStatus", Q_ARG(bool, active)));
        QCOMPARE(orvApp()->isInternetAvailable(), active);
        QCOMPARE(object->property("shown").toBool(), active);
    }
    settings->checkInternet()->setRawValue(false);
    // The engine's last result was false, so the answer "available" can come only from the setting
    // being off.
    QVERIFY(orvApp()->isInternetAvailable());
}

void ApplicationTest::versionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("build");
    // The three numbers right after the "v" count. The prefix before it and the later "2.1.0" and
    // date are ignored, which gives 1, 37 and 25.
    QTest::newRow("program version") << "skl-v1.37.25-quillon-sabrel-2.1.0 2026-08-24T14:27:53-07:00" << true << 1 << 37 << 25;
    QTest::newRow("plain") << "v2.0.1" << true << 2 << 0 << 1;
    // The "v" is required; the same numbers without it are refused.
    QTest::newRow("no v") << "1.37.25" << false << 0 << 0 << 0;
    // All three numbers are required, and a refused text leaves no part of them behind: the
    // outputs are 0, not 1 and 2.
    QTest::newRow("two numbers") << "v1.2" << false << 0 << 0 << 0;
}

void ApplicationTest::versionText()
{
    QFETCH(QString, text);
    // Set to 0 beforehand, so that in the refused rows the comparison does not read indeterminate
    // values.
    int major = 0, minor = 0, build = 0;
    QTEST(OrvApplication::_parseVersionTextStatic(text, major, minor, build), "parses");
    QTEST(major, "major");
    QTEST(minor, "minor");
    QTEST(build, "build");
}

// The class is defined in this source alone, so others get it as a QObject. It has no parent;
// deleting it is up to the caller.
QObject* createApplicationTest()
{
    return new ApplicationTest;
}

// ---------------------------------------------------------------------------

class Emitter : public QObject
{
    Q_OBJECT
signals:
    // Registered for merging in initTestCase(), unlike the next one, which serves as the
    // comparison.
    void valueChanged(int value);
    void otherChanged(int value);
};

// Inherits the registered signal but has a class description of its own, which is what the lookup
// of the sender's class sees.
class SubEmitter : public Emitter
{
    Q_OBJECT
};

// Records what arrives and in which order. Two slots with separate lists show whether merging
// keeps the slots of one receiver apart.
class Receiver : public QObject
{
    Q_OBJECT
public slots:
    void onValue(int value) { valuesA.append(value); }
    void onValueB(int value) { valuesB.append(value); }
    void onCall() { calls++; }

public:
    QList<int> valuesA;
    QList<int> valuesB;
    int calls = 0;
};

// Checks the rule that of several pending queued deliveries of a registered signal, from the same
// sender to the same slot, only the last one is run. The tests emit first and process events
// afterwards, since a delivery already run can no longer be merged.
class CompressedSignalsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deliveries_data();
    void deliveries();
    void twoSlotsOfOneReceiverBothRun();
    void queuedCallsWithoutSenderAllRun();
    void emissionsFromAnotherThread();
    void registeringWhileAnotherThreadPosts();
};

// Runs once before the other tests of the class, and the registration is not taken back, so it
// holds for all of them.
void CompressedSignalsTest::initTestCase()
{
    orvApp()->registerCompressedSignal(QMetaMethod::fromSignal(&Emitter::valueChanged));
}

void CompressedSignalsTest::deliveries_data()
{
    QTest::addColumn<bool>("subclass");
    QTest::addColumn<bool>("registeredSignal");
    QTest::addColumn<bool>("stringConnection");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("registered signal merges") << false << true << false << QList<int>{ 2 };
    QTest::newRow("string connection merges") << false << true << true << QList<int>{ 2 };
    QTest::newRow("other signal is delivered each time") << false << false << false << QList<int>{ 1, 2 };
    // The registration is for Emitter itself. A SubEmitter sends the very same signal, yet both
    // values arrive because its class is not the registered one.
    QTest::newRow("subclass sender is not merged") << true << true << false << QList<int>{ 1, 2 };
}

void CompressedSignalsTest::deliveries()
{
    QFETCH(bool, subclass);
    QFETCH(bool, registeredSignal);
    QFETCH(bool, stringConnection);
    std::unique_ptr<Emitter> emitter(subclass ? new SubEmitter : new Emitter);
    Receiver receiver;
    // Qt stores the two connection styles differently, a slot looked up by its signature against a
    // function pointer, so merging is checked for both.
    if (stringConnection) {
        connect(emitter.get(), registeredSignal ? SIGNAL(valueChanged(int)) : SIGNAL(otherChanged(int)), &receiver, SLOT(onValue(int)),
                Qt::QueuedConnection);
    } else {
        connect(emitter.get(), registeredSignal ? &Emitter::valueChanged : &Emitter::otherChanged, &receiver, &Receiver::onValue,
                Qt::QueuedConnection);
    }
    if (registeredSignal) {
        emit emitter->valueChanged(1);
        emit emitter->valueChanged(2);
    } else {
        emit emitter->otherChanged(1);
        emit emitter->otherChanged(2);
    }
    // Both emissions are waiting at this point. If the signal is merged, the second has replaced
    // the first and only the value 2 is delivered.
    QCoreApplication::processEvents();
    QTEST(receiver.valuesA, "expected");
}

void CompressedSignalsTest::twoSlotsOfOneReceiverBothRun()
{
    Emitter emitter;
    Receiver receiver;
    connect(&emitter, &Emitter::valueChanged, &receiver, &Receiver::onValue, Qt::QueuedConnection);
    connect(&emitter, &Emitter::valueChanged, &receiver, &Receiver::onValueB, Qt::QueuedConnection);
    emit emitter.valueChanged(1);
    emit emitter.valueChanged(2);
    QCoreApplication::processEvents();
    // Four deliveries were posted, two for each slot. If merging looked at the receiver alone, one
    // of the lists would be empty.
    QCOMPARE(receiver.valuesA, QList<int>{ 2 });
    QCOMPARE(receiver.valuesB, QList<int>{ 2 });
}

// Calls queued by invokeMethod() come from no signal, so there is nothing to match them by;
// dropping one would lose work that was asked for.
void CompressedSignalsTest::queuedCallsWithoutSenderAllRun()
{
    Receiver receiver;
    QMetaObject::invokeMethod(&receiver, "onCall", Qt::QueuedConnection);
    QMetaObject::invokeMethod(&receiver, "onCall", Qt::QueuedConnection);
    int lambdaRuns = 0;
    QMetaObject::invokeMethod(&receiver, [&lambdaRuns] { lambdaRuns += 1; }, Qt::QueuedConnection);
    // Adds 10 where the other adds 1, so the sum tells which of them ran: 11 needs both.
    QMetaObject::invokeMethod(&receiver, [&lambdaRuns] { lambdaRuns += 10; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCOMPARE(receiver.calls, 2);
    QCOMPARE(lambdaRuns, 11);
}

void CompressedSignalsTest::emissionsFromAnotherThread()
{
    Emitter emitter;
    Receiver receiver;
    connect(&emitter, &Emitter::valueChanged, &receiver, &Receiver::onValue, Qt::QueuedConnection);
    // The emitter belongs to the test's thread while the emission happens in the new one, so
    // posting and merging take place away from the receiver's thread.
    std::unique_ptr<QThread> thread(QThread::create([&emitter] {
        for (int i = 1; i <= 100; i++) {
            emit emitter.valueChanged(i);
        }
    }));
    thread->start();
    // Waiting blocks this thread without processing events, so all hundred deliveries are still
    // pending when the thread is done and end up as one.
    QVERIFY(thread->wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(receiver.valuesA, QList<int>{ 100 });
}

// Every new plan registers its signals on the main thread while other threads keep posting
// queued deliveries, which look the list up. Thousands of classes not seen before make the
// list grow (and rehash) again and again under the posting thread.
void CompressedSignalsTest::registeringWhileAnotherThreadPosts()
{
    Emitter emitter;
    Receiver receiver;
    connect(&emitter, &Emitter::valueChanged, &receiver, &Receiver::onValue, Qt::QueuedConnection);
    std::atomic<bool> stop { false };
    std::atomic<int> last { 0 };
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Counts from 1, which leaves 0 in the shared counter to mean that nothing has been posted
        // yet.
        for (int i = 1; !stop; i++) {
            emit emitter.valueChanged(i);
            // Set after the emission, so once the thread has ended it holds the value posted last,
            // the one expected at the end.
            last = i;
        }
    }));
    thread->start();
    // The registrations below must overlap the posting: wait until the thread posts. No
    // events are processed meanwhile, so every delivery stays pending and mergeable.
    QElapsedTimer waited;
    waited.start();
    while (last.load() == 0 && waited.elapsed() < 30000)
        QThread::yieldCurrentThread();
    QVERIFY(last.load() > 0);
    // The list keeps the classes' addresses for the process's life: so do they.
    static std::vector<QMetaObject*> classes;
    for (int i = 0; i < 3000; i++) {
        QMetaObjectBuilder builder;
        // A name of its own for each class, so that none passes for one registered before.
        builder.setClassName(QByteArray("RegisteredWhilePosting") + QByteArray::number(i));
        builder.setSuperClass(&QObject::staticMetaObject);
        builder.addSignal("changed()");
        QMetaObject* metaObject = builder.toMetaObject();
        classes.push_back(metaObject);
        // methodOffset() is the index of the first method the class adds to those of QObject, here
        // its only signal, changed().
        orvApp()->registerCompressedSignal(metaObject->method(metaObject->methodOffset()));
    }
    // Must come before the wait, as the thread's loop has no other end.
    stop = true;
    QVERIFY(thread->wait(5000));
    QCoreApplication::processEvents();
    // Still merged: only the last of the thread's values arrives.
    QCOMPARE(receiver.valuesA, QList<int>{ last.load() });
}

// Like the factory above, it gives out an object without a parent, and the caller has to delete
// it.
QObject* createCompressedSignalsTest()
{
    return new CompressedSignalsTest;
}

#include "OrvApplicationTest.moc"
