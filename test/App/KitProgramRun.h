#pragma once

// What the drivers that run the in-process program beside the PX4 kit share: the kit
// started for a run of the program, and the program run to its end.

#include "InProcessDriver.h"
#include "Px4Kit.h"

namespace KitProgramRun {

// The run's folders and environment made, the kit started as that model and its vehicle's
// system id named to the program; false, with what went wrong in error, otherwise.
inline bool start(const QTemporaryDir& work, Px4Kit& kit, const QString& model, QString* pictures, QProcessEnvironment* env,
                  QString* error)
{
    if (!InProcessDriver::prepareKitRun(work, pictures, env)) {
        *error = QStringLiteral("The test user's folders for the run could not be made");
        return false;
    }
    if (!kit.start(error, model)) {
        return false;
    }
    if (!InProcessDriver::nameKitSystemId(*pictures, kit.systemId())) {
        *error = QStringLiteral("The kit's system id could not be named to the program");
        return false;
    }
    return true;
}

// A run's temporary folder, the kit inside it, and the program's pictures folder and
// environment, filled by start().
struct Run {
    QTemporaryDir work;
    Px4Kit kit { work.filePath(QStringLiteral("kit")) };
    QString pictures;
    QProcessEnvironment env;

    bool start(const QString& model, QString* error)
    {
        if (!work.isValid()) {
            *error = QStringLiteral("No temporary folder for the run");
            return false;
        }
        return KitProgramRun::start(work, kit, model, &pictures, &env, error);
    }
};

// Starts that function of the in-process program on an X server of its own.
inline bool startProgram(QProcess& program, const QProcessEnvironment& env, const QString& function)
{
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    InProcessDriver::startAsTestUser(program, env, QStringLiteral("1600x900"), { function });
    return program.waitForStarted(10000);
}

// Runs that function of the in-process program to its end (killed after timeoutMs): empty
// when it ended well, else how it ended. Its pictures are kept whatever the outcome.
inline QString runProgram(const QProcessEnvironment& env, const QString& function, const QString& pictures, const Px4Kit& kit,
                          int timeoutMs)
{
    QProcess program;
    if (!startProgram(program, env, function)) {
        return QStringLiteral("the program did not start");
    }
    return InProcessDriver::endOfRun(program, timeoutMs, pictures, QStringLiteral("kitPlan_*.png"), kit.logPath());
}

} // namespace KitProgramRun
