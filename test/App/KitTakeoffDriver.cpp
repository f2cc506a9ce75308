// Starts the PX4 autopilot kit as a tailsitter and then the in-process program
// (AppInProcessTest, KitTakeoffTest.cpp) as the unprivileged test user on an X server of
// its own, all in one network namespace: the program starts the tailsitter's mission from
// its fly view and stops the take-off from the bar while it is under way, by the button of
// the row. The driver answers the program's questions to PX4's shell (PX4's own state is
// the test's reference): the kit's shell belongs to root, the program runs as the test
// user.
//
// The kit's simulated plane is left out: on this machine it loses its attitude estimate
// within seconds of being armed on the ground (PX4: "angular velocity no longer valid"),
// also in Hold without a take-off, and PX4 then terminates its flight; a plane's take-off
// run is shown with the fake vehicle (GuidedActionBarWindowTest.cpp).

#include "InProcessDriver.h"
#include "Px4Kit.h"

#include <QElapsedTimer>
#include <QRegularExpression>

class KitTakeoffDriver : public QObject
{
    Q_OBJECT

private slots:
    void takeoffStopped_data();
    void takeoffStopped();

private:
    // Answers each "ask-N" of the shared folder with "answer-N" until the program ends or
    // the time is up.
    static void _answerQuestions(QProcess& program, const Px4Kit& kit, const QDir& shared, int timeoutMs);
};

void KitTakeoffDriver::takeoffStopped_data()
{
    // The bar's button that stops the take-off.
    QTest::addColumn<QString>("stop");
    QTest::newRow("landed") << "guidedVtolLand";
    QTest::newRow("returned") << "guidedVtolReturn";
    QTest::newRow("held") << "guidedVtolPause";
}

void KitTakeoffDriver::_answerQuestions(QProcess& program, const Px4Kit& kit, const QDir& shared, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    int next = 1;
    while (program.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        const QString asked = shared.filePath(QStringLiteral("ask-%1").arg(next));
        if (!QFile::exists(asked)) {
            QTest::qWait(50);
            continue;
        }
        QFile question(asked);
        QStringList command;
        if (question.open(QIODevice::ReadOnly)) {
            command = QString::fromUtf8(question.readAll()).split(QLatin1Char('\n'));
        }
        const QString said = command.isEmpty() ? QString() : kit.command(command.first(), command.mid(1));
        InProcessDriver::writeForTestUser(shared, QStringLiteral("answer-%1").arg(next), said.toUtf8());
        next++;
    }
}

void KitTakeoffDriver::takeoffStopped()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        QSKIP("xvfb-run is needed (scripts/deps.sh installs it)");
    }
    PX4KIT_IN_OWN_NAMESPACE(420000);
    QFETCH(QString, stop);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString shared = InProcessDriver::testUserFolder(work, QStringLiteral("shared"));
    QVERIFY(!shared.isEmpty());

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error, QStringLiteral("sihsim_xvert")), qPrintable(error));
    const QDir folder(shared);
    QVERIFY(InProcessDriver::writeForTestUser(folder, QStringLiteral("kitSystemId"), QByteArray::number(kit.systemId())));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_TAKEOFF_DIR"), shared);
    env.insert(QStringLiteral("SKYLOOM_PICTURES_DIR"), shared);
    env.insert(QStringLiteral("SKYLOOM_KIT_TAKEOFF_STOP"), stop);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env, QStringLiteral("1920x1080"));
    QVERIFY(program.waitForStarted(10000));
    _answerQuestions(program, kit, folder, 330000);
    const QString failed = InProcessDriver::endOfRun(program, 10000, shared, QStringLiteral("kitTakeoff_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    kit.stop();
}

QTEST_GUILESS_MAIN(KitTakeoffDriver)
#include "KitTakeoffDriver.moc"
