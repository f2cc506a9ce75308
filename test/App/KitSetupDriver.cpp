// Starts the PX4 autopilot kit and then the in-process program (AppInProcessTest,
// KitSetupTest.cpp) as the unprivileged test user, both in one network namespace of their
// own, and lets the operator's side of the program set the kit's vehicle up in normal and
// in advanced mode. While the program holds a motor's slider at rest, PX4 is asked for a
// mode it refuses, so that its refusal comes up as a message; once the slider is let go,
// PX4's own record of the actuator test and its outputs are read. The program's pictures
// of its screens go to the build tree's screenshots folder, whatever the outcome.

#include "InProcessDriver.h"
#include "Px4Kit.h"

#include <QRegularExpression>

namespace {

// The numbers of a listener field ("output: [0.50000, 0.00000, ...]").
QList<double> listenerNumbers(const QString& answer, const QString& field)
{
    QList<double> numbers;
    const QRegularExpressionMatch line = QRegularExpression(QStringLiteral("^\\s*%1: \\[?([^\\]\\n]*)").arg(field),
                                                            QRegularExpression::MultilineOption).match(answer);
    if (line.hasMatch()) {
        for (const QString& number : line.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            numbers << number.trimmed().toDouble();
        }
    }
    return numbers;
}

} // namespace

class KitSetupDriver : public QObject
{
    Q_OBJECT

private slots:
    void setup();

private:
    void _messageWhileHeld(QProcess& program, const Px4Kit& kit, const QDir& shared);
};

// The program's turns: it says when it holds the slider at rest ("motorHeldAtRest") and when
// it has let go ("motorLetGo"), and waits for "outputsRead" before it turns the safety switch
// off. PX4's record of the last actuator test command must be the stop (action 0, release
// control) of motor 1, with nothing after it for a second, and its simulated outputs of the
// four motors at rest (0).
void KitSetupDriver::_messageWhileHeld(QProcess& program, const Px4Kit& kit, const QDir& shared)
{
    auto running = [&program]() { return program.state() == QProcess::Running; };
    if (!QTest::qWaitFor([&]() { return shared.exists(QStringLiteral("motorHeldAtRest")) || !running(); }, 240000) || !running()) {
        return;
    }
    // The refusal is an event PX4 sends at once; asked again while no message came up yet.
    QElapsedTimer asked;
    while (running() && !shared.exists(QStringLiteral("motorLetGo"))) {
        if (!asked.isValid() || asked.elapsed() > 3000) {
            kit.command(QStringLiteral("commander"), { QStringLiteral("mode"), QStringLiteral("offboard") });
            asked.start();
        }
        QTest::qWait(100);
    }
    if (!running()) {
        return;
    }
    // PX4's record of the last test command, read until that command is a second old by
    // PX4's own clock: a slider still driving its motor renews it every 50 ms.
    QString test;
    QElapsedTimer reading;
    reading.start();
    double age = 0;
    while (reading.elapsed() < 20000) {
        test = kit.command(QStringLiteral("listener"), { QStringLiteral("actuator_test"), QStringLiteral("-n"), QStringLiteral("1") });
        age = QRegularExpression(QStringLiteral("timestamp: \\d+ \\(([0-9.]+) seconds ago\\)")).match(test).captured(1).toDouble();
        if (age >= 1.0) {
            break;
        }
        QTest::qWait(100);
    }
    const QString outputs = kit.command(QStringLiteral("listener"), { QStringLiteral("actuator_outputs_sim"), QStringLiteral("-n"), QStringLiteral("1") });
    QFile read(shared.filePath(QStringLiteral("outputsRead")));
    QVERIFY(read.open(QIODevice::WriteOnly));
    read.close();

    QVERIFY2(age >= 1.0, qPrintable(test));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\s*action: 0\\b"), QRegularExpression::MultilineOption).match(test).hasMatch()
                 && QRegularExpression(QStringLiteral("^\\s*function: 101\\b"), QRegularExpression::MultilineOption).match(test).hasMatch(),
             qPrintable(test));
    const QList<double> values = listenerNumbers(outputs, QStringLiteral("output"));
    QVERIFY2(values.size() >= 4 && values.mid(0, 4) == QList<double>({ 0, 0, 0, 0 }), qPrintable(outputs));
}

void KitSetupDriver::setup()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The program's pictures, written as the test user.
    const QString out = InProcessDriver::testUserFolder(work, QStringLiteral("out"));
    QVERIFY(!out.isEmpty());

    Px4Kit kit(work.filePath(QStringLiteral("kit")));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKYLOOM_KIT_SETUP_SYSTEM_ID"), QString::number(kit.systemId()));
    env.insert(QStringLiteral("SKYLOOM_KIT_SETUP_DIR"), out);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env);
    QVERIFY(program.waitForStarted(10000));
    _messageWhileHeld(program, kit, QDir(out));
    // The pictures go to the build tree whatever the outcome.
    const QString failed = InProcessDriver::endOfRun(program, 120000, out, QStringLiteral("kitSetup_*.png"), kit.logPath());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    kit.stop();
}

QTEST_GUILESS_MAIN(KitSetupDriver)
#include "KitSetupDriver.moc"
