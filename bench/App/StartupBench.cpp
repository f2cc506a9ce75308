// The GUI thread's stalls while the program starts, against the same program idle.
//
// Each benchmark starts the whole program offscreen (software scene graph, no vehicle)
// and reads what the program's own main-thread watchdog reports: a line "Main thread
// overdue by N ms" whenever a turn of the GUI thread's event loop came more than 100 ms
// late. Arg 1 takes the first start in a fresh home and arg 2 a later start (an earlier
// run has made its caches), each from the process start until 5 s after the root window
// exists; arg 0, the peer, takes 10 s of the same program once it has settled. The
// counters are the longest stall reported (0: none over the watchdog's tolerance), the
// number of reports and the time from the process start until the root window exists.
// Run it in a network namespace of its own (the program listens on UDP 14550), e.g.
//   unshare -n sh -c 'ip link set lo up; build/bench/App/bench_startup'

#include <benchmark/benchmark.h>

#include "ProgramProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kAfterRootWindowMSecs = 5000;   // the start goes on this long after the root window
constexpr int kSettleMSecs = 8000;            // the idle program has settled after this time
constexpr int kIdleWindowMSecs = 10000;       // the idle program's measuring time

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "bench_startup";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// Reads the program's output for the time (the event loop takes it as it comes).
void collect(ProgramProcess::Program& program, int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    program.output();
}

struct Stalls {
    double longestMs = 0;
    int reports = 0;
};

// The watchdog's reports in the text.
Stalls stallsIn(const QString& text)
{
    static const QRegularExpression overdue(QStringLiteral("Main thread overdue by (\\d+) ms"));
    Stalls stalls;
    QRegularExpressionMatchIterator it = overdue.globalMatch(text);
    while (it.hasNext()) {
        const double ms = it.next().captured(1).toDouble();
        stalls.longestMs = std::max(stalls.longestMs, ms);
        stalls.reports++;
    }
    return stalls;
}

} // namespace

// What one run of the program showed.
struct Run {
    bool started = false;
    Stalls stalls;
    double rootWindowMs = 0;
};

// One run of the program in the home folder: its start (from the process start until a
// while after the root window) or, once it has settled, its idle time.
Run runProgram(const QString& executable, const QString& home, bool start)
{
    Run run;
    ProgramProcess::Program program(executable, home, ProgramProcess::uniqueGuardKey(), ProgramProcess::runningAsRoot());
    program.setEnvironmentValue(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    QElapsedTimer clock;
    clock.start();
    program.start();
    if (!program.waitForOutput(QString::fromLatin1(ProgramProcess::kRootWindowLine), 60000)) {
        return run;
    }
    run.started = true;
    run.rootWindowMs = double(clock.elapsed());
    if (start) {
        collect(program, kAfterRootWindowMSecs);
        run.stalls = stallsIn(program.output());
    } else {
        collect(program, kSettleMSecs);
        const int settled = program.output().size();
        collect(program, kIdleWindowMSecs);
        run.stalls = stallsIn(program.output().mid(settled));
    }
    program.signal(SIGTERM);
    program.waitForFinished(10000);
    return run;
}

// arg 0: the idle program (the peer); arg 1: the first start in a fresh home; arg 2: a
// later start, in a home an earlier run has used.
static void BM_GuiThreadStall_Program(benchmark::State& state)
{
    application();
    const int mode = int(state.range(0));
    QTemporaryDir bin;
    const QString executable = ProgramProcess::copyForTestUser(bin, QStringLiteral(SKYLOOM_PROGRAM), QStringLiteral("skyloom"));
    qputenv("SKYLOOM_AS_TEST_USER", SKYLOOM_AS_TEST_USER_SCRIPT);
    if (executable.isEmpty()) {
        state.SkipWithError("cannot copy the program");
        return;
    }
    Run run;
    for (auto _ : state) {
        QTemporaryDir home;
        if (!ProgramProcess::prepareHome(home.path()) || !ProgramProcess::handHomeToTestUser(home.path())) {
            state.SkipWithError("cannot prepare the home folder");
            break;
        }
        if (mode == 2 && !runProgram(executable, home.path(), true).started) {
            state.SkipWithError("the program did not start");
            break;
        }
        run = runProgram(executable, home.path(), mode != 0);
        ProgramProcess::takeHomeBack(home.path());
        if (!run.started) {
            state.SkipWithError("the program did not start");
            break;
        }
    }
    state.counters["longest_stall_ms"] = run.stalls.longestMs;
    state.counters["stall_reports"] = run.stalls.reports;
    state.counters["root_window_ms"] = run.rootWindowMs;
}
BENCHMARK(BM_GuiThreadStall_Program)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1);
