/*
 * Drives a MAVLink shell console against a fake shell on a fake vehicle: commands go out as
 * serial-control messages and the shell's output comes back as rows of text. Tests that need the
 * link build a Shell, start it, act on the console, then poll with the QTRY macros until the other
 * side has caught up. The two history tests need no link and make the controller with null
 * pointers.
 */
#include "AnalyzeTestSupport.h"
#include "FakeLogServer.h"
#include "MavlinkConsoleController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

class MavlinkConsoleTest : public QObject
{
    Q_OBJECT

private slots:
    void commandInChunks();
    void multiLineCommand();
    void history();
    void historyLimit();
    // Not a test itself: Qt Test pairs it with receive() by name and runs that once for each row
    // added here.
    void receive_data();
    void receive();
    void rowLimit();
    void richText();
    void pasteWaitsForConfirmation();
    void otherDevicesIgnored();
    void noVehicleSendsNothing();
    void closingMessage();

private:
    // Shell and console hold pointers into the fixture, so the fixture is declared first and
    // destroyed last.
    struct Shell {
        AnalyzeFixture fixture;
        std::unique_ptr<FakeShell> shell;
        std::unique_ptr<MavlinkConsoleController> console;
        // On false, shell and console are still null, so a test must check the result before using
        // them.
        bool start()
        {
            if (!fixture.start()) {
                return false;
            }
            shell = std::make_unique<FakeShell>(&fixture.fake);
            console = std::make_unique<MavlinkConsoleController>(&fixture.station.manager, &fixture.station.protocol);
            return true;
        }
        // The console sends a closing message as it is destroyed, so it has to go while the
        // fixture's manager and protocol still exist.
        ~Shell() { console.reset(); }
    };
};

void MavlinkConsoleTest::commandInChunks()
{
    Shell s;
    QVERIFY(s.start());
    // With the newline added on sending, 149 characters make 150 bytes: two messages of 70 and one
    // of 10.
    const QString command = QString(149, QLatin1Char('x'));
    s.console->sendCommand(command);
    QTRY_COMPARE(s.shell->received().count(), 3);
    const QList<int> counts = { 70, 70, 10 };
    QByteArray joined;
    for (int i = 0; i < 3; i++) {
        const FakeShell::Received& r = s.shell->received()[i];
        // QCOMPARE wants the same type on both sides, hence the int casts.
        QCOMPARE(int(r.count), counts[i]);
        QCOMPARE(int(r.flags), 22);
        QCOMPARE(int(r.device), 10);
        QCOMPARE(int(r.targetSystem), s.fixture.fake.systemId());
        QCOMPARE(int(r.targetComponent), s.fixture.fake.componentId());
        QCOMPARE(int(r.senderComponent), 190);
        joined += r.data;
    }
    QCOMPARE(joined, command.toLatin1() + "\n");
    // The shell's answer shows in the console.
    QTRY_VERIFY(s.console->stringList().join(QLatin1Char('\n')).contains(QStringLiteral("command not found")));
}

void MavlinkConsoleTest::multiLineCommand()
{
    Shell s;
    QVERIFY(s.start());
    // Set before the command goes out, so that the answer is ready when "free" arrives.
    s.shell->setOutput("free", "total used\n");
    s.console->sendCommand(QStringLiteral("ls\n\nfree"));
    QTRY_COMPARE(s.shell->commands(), (QList<QByteArray>{ "ls", "", "free" }));
    // The empty line was sent as a command of its own, but history skips it: up from "free" leads
    // straight to "ls".
    QCOMPARE(s.console->historyUp(QString()), QStringLiteral("free"));
    QCOMPARE(s.console->historyUp(QString()), QStringLiteral("ls"));
    // Two prompts share the row with the output: a row ends only at a newline, and the empty
    // command brings none.
    QTRY_VERIFY(s.console->stringList().contains(QStringLiteral("nsh> nsh> total used")));
}

void MavlinkConsoleTest::history()
{
    MavlinkConsoleController console(nullptr, nullptr);
    // Covers one message and must precede the call that logs it. It also checks the warning, since
    // Qt Test fails a test whose expected message never comes.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    console.sendCommand(QStringLiteral("a"));
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    console.sendCommand(QStringLiteral("b"));
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    console.sendCommand(QStringLiteral("b"));     // kept once
    // With a and b held, going up gives b, then a, and stays at a. Going down gives b, then an
    // empty line; past that point the caller's own text comes back unchanged.
    QCOMPARE(console.historyUp(QStringLiteral("x")), QStringLiteral("b"));
    QCOMPARE(console.historyUp(QStringLiteral("b")), QStringLiteral("a"));
    QCOMPARE(console.historyUp(QStringLiteral("a")), QStringLiteral("a"));
    QCOMPARE(console.historyDown(QStringLiteral("a")), QStringLiteral("b"));
    QCOMPARE(console.historyDown(QStringLiteral("b")), QString());
    QCOMPARE(console.historyDown(QString()), QString());
    QCOMPARE(console.historyDown(QStringLiteral("typed")), QStringLiteral("typed"));
}

void MavlinkConsoleTest::historyLimit()
{
    MavlinkConsoleController console(nullptr, nullptr);
    for (int i = 0; i < 101; i++) {
        QTest::ignoreMessage(QtWarningMsg, "Internal error");
        console.sendCommand(QStringLiteral("c%1").arg(i));
    }
    QString oldest;
    // c0 to c100 are 101 commands and 100 are kept. The 100th step up reaches c1; the 101st would
    // reach c0 if it were still held.
    for (int i = 0; i < 101; i++) {
        oldest = console.historyUp(oldest);
    }
    QCOMPARE(oldest, QStringLiteral("c1"));
}

void MavlinkConsoleTest::receive_data()
{
    // Each chunk is sent by its own call. A trailing empty string in the rows is the row opened by
    // the last newline.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("line continued in the next message") << QList<QByteArray>{ "abc", "def\n" } << QStringList{ "abcdef", "" };
    QTest::newRow("partial line shown at once") << QList<QByteArray>{ "nsh> " } << QStringList{ "nsh> " };
    // The second cursor-home goes back to the row the first one marked.
    QTest::newRow("erase to end of line") << QList<QByteArray>{ "\x1b[H0123456789", "\x1b[H", "abcde", "\x1b[K" }
                                          << QStringList{ "abcde" };
    // The cursor stands after the 9, so nothing lies to its right to erase.
    QTest::newRow("erase at the start of a fragment") << QList<QByteArray>{ "0123456789", "\x1b[K" } << QStringList{ "0123456789" };
    // The erase empties the three rows but does not remove them, so two empty ones remain below
    // the new text.
    QTest::newRow("home then erase display") << QList<QByteArray>{ "\x1b[Htop\n", "cpu 10%\n", "\x1b[H\x1b[2J", "cpu 12%\n" }
                                             << QStringList{ "cpu 12%", "", "" };
    // In C++ a \x escape takes in every hex digit after it, so the character following \x1b in
    // these literals must not be one.
    QTest::newRow("sequence cut after ESC") << QList<QByteArray>{ "ab\x1b", "[Kc\n" } << QStringList{ "abc", "" };
    QTest::newRow("sequence cut after ESC [") << QList<QByteArray>{ "ab\x1b[", "Kc\n" } << QStringList{ "abc", "" };
    // The x stays, as it lies before the cursor.
    QTest::newRow("sequence cut after ESC [ 2") << QList<QByteArray>{ "x\x1b[2", "Jy\n" } << QStringList{ "xy", "" };
    // An escape this console does not handle is shown, and what follows is not held back.
    QTest::newRow("ESC without [") << QList<QByteArray>{ "a\x1b(Bb\n", "next\n" } << QStringList{ "a\x1b(Bb", "next", "" };
    QTest::newRow("ESC and one byte at the end") << QList<QByteArray>{ "a\x1bq" } << QStringList{ "a\x1bq" };
    QTest::newRow("unknown CSI shown") << QList<QByteArray>{ "\x1b[1mbold\n" } << QStringList{ "\x1b[1mbold", "" };
}

void MavlinkConsoleTest::receive()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, rows);
    Shell s;
    QVERIFY(s.start());
    for (const QByteArray& chunk : chunks) {
        s.shell->sendOutput(chunk);
    }
    QTRY_COMPARE(s.console->stringList(), rows);
}

void MavlinkConsoleTest::rowLimit()
{
    Shell s;
    QVERIFY(s.start());
    QByteArray output;
    for (int i = 0; i < 600; i++) {
        output += "line " + QByteArray::number(i) + "\n";
    }
    s.shell->sendOutput(output);
    // Waits for the last line, so that the copy of the rows below is not taken halfway through the
    // output.
    QTRY_VERIFY(s.console->stringList().contains(QStringLiteral("line 599")));
    const QStringList rows = s.console->stringList();
    QCOMPARE(rows.count(), 501);
    QCOMPARE(rows.first(), QStringLiteral("line 100"));
    QCOMPARE(rows.last(), QString());
}

void MavlinkConsoleTest::richText()
{
    Shell s;
    QVERIFY(s.start());
    s.shell->sendOutput("WARN low <battery>\nwarn lower\nERROR\tbad\n");
    QTRY_COMPARE(s.console->stringList().count(), 4);
    const OrvPalette palette;
    const QStringList lines = s.console->getText().split(QStringLiteral("<br>"));
    QCOMPARE(lines[0], QStringLiteral("<font color=\"%1\">WARN</font>&nbsp;low&nbsp;&lt;battery&gt;").arg(palette.colorOrange().name()));
    // Only the capital form is coloured.
    QCOMPARE(lines[1], QStringLiteral("warn&nbsp;lower"));
    // The tab becomes four non-breaking spaces.
    QCOMPARE(lines[2], QStringLiteral("<font color=\"%1\">ERROR</font>&nbsp;&nbsp;&nbsp;&nbsp;bad").arg(palette.colorRed().name()));
    QCOMPARE(lines[3], QString());
}

void MavlinkConsoleTest::pasteWaitsForConfirmation()
{
    Shell s;
    QVERIFY(s.start());
    QGuiApplication::clipboard()->setText(QStringLiteral("a\nb\nc"));
    QSignalSpy pending(s.console.get(), &MavlinkConsoleController::pendingPasteChanged);
    // The typed x joins the front of the clipboard text, giving xa, b and c. The lines before the
    // last newline wait; c has no line end and returns to the command line.
    QCOMPARE(s.console->handleClipboard(QStringLiteral("x")), QStringLiteral("c"));
    QCOMPARE(s.console->pendingPaste(), QStringLiteral("xa\nb"));
    QCOMPARE(pending.count(), 1);
    // That nothing is sent cannot be polled for, so a wrongly sent message gets time to arrive
    // before the count.
    QTest::qWait(300);
    QCOMPARE(s.shell->received().count(), 0);

    s.console->confirmPaste();
    QTRY_COMPARE(s.shell->commands(), (QList<QByteArray>{ "xa", "b" }));
    QVERIFY(s.console->pendingPaste().isEmpty());

    // Discarded lines never go.
    QGuiApplication::clipboard()->setText(QStringLiteral("reboot\n"));
    // The text ends in a newline, so nothing is left over for the command line.
    QCOMPARE(s.console->handleClipboard(QString()), QString());
    s.console->discardPaste();
    s.console->confirmPaste();
    QTest::qWait(300);
    QCOMPARE(s.shell->commands().count(), 2);

    // Text without a line end only goes back into the command line.
    QGuiApplication::clipboard()->setText(QStringLiteral("param show"));
    QCOMPARE(s.console->handleClipboard(QStringLiteral("> ")), QStringLiteral("> param show"));
    // Stricter than isEmpty(): an empty but non-null string would fail.
    QVERIFY(s.console->pendingPaste().isNull());
}

void MavlinkConsoleTest::otherDevicesIgnored()
{
    Shell s;
    QVERIFY(s.start());
    s.shell->sendOutput("gps data\n", 70, SERIAL_CONTROL_DEV_GPS1);
    // Sent second as a marker: once it shows, the GPS output before it has had its turn.
    s.shell->sendOutput("shell\n");
    QTRY_COMPARE(s.console->stringList(), (QStringList{ "shell", "" }));
}

void MavlinkConsoleTest::noVehicleSendsNothing()
{
    Shell s;
    QVERIFY(s.start());
    // The vehicle goes away: the console keeps its rows and sends nothing.
    s.shell->sendOutput("kept\n");
    QTRY_COMPARE(s.console->stringList().count(), 2);
    // Emitted by hand, so the console is told of the loss while the fake vehicle stays there to
    // count what arrives.
    emit s.fixture.station.manager.activeVehicleChanged(nullptr);
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    s.console->sendCommand(QStringLiteral("ls"));
    QTest::qWait(300);
    QCOMPARE(s.shell->received().count(), 0);
    QCOMPARE(s.console->stringList().first(), QStringLiteral("kept"));
}

void MavlinkConsoleTest::closingMessage()
{
    Shell s;
    QVERIFY(s.start());
    // No command was sent, so the single message counted next comes from the console's
    // destruction. The later reset in ~Shell then finds a null pointer and does nothing.
    s.console.reset();
    QTRY_COMPARE(s.shell->received().count(), 1);
    const FakeShell::Received& r = s.shell->received().first();
    QCOMPARE(int(r.flags), 0);
    QCOMPARE(int(r.count), 0);
    QCOMPARE(int(r.device), 10);
}

// Creates the application object that the clipboard test relies on. The moc include has to follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(MavlinkConsoleTest)
#include "MavlinkConsoleTest.moc"
