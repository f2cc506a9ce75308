#include "OrvQuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {
int signalPipe[2] = { -1, -1 };
int deadlinePipe[2] = { -1, -1 };
}

void sigHandler(int sig)
{
    ::signal(sig, SIG_DFL);
    const char byte = static_cast<char>(sig);
    ssize_t written = ::write(signalPipe[1], &byte, 1);
    if (deadlinePipe[1] >= 0) {
        written = ::write(deadlinePipe[1], &byte, 1);
    }
    (void)written;
}

void setQuitDeadline(int msecs)
{
    if (deadlinePipe[0] >= 0 || ::pipe2(deadlinePipe, O_CLOEXEC) != 0) {
        return;
    }
    // The event loop may be busy when the signal comes (a long start-up step, a
    // flood of messages) and see the quit request late or never. This thread
    // waits for the signal and then gives the orderly shut-down its time; a
    // process still there afterwards ends with the signal's default action.
    std::thread([msecs] {
        char byte = 0;
        while (::read(deadlinePipe[0], &byte, 1) != 1) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
        const int sig = static_cast<unsigned char>(byte);
        ::signal(sig, SIG_DFL);
        ::kill(::getpid(), sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::_exit(128 + sig);
    }).detach();
}

void installQuitSignalHandlers()
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    ::signal(SIGINT, sigHandler);
    ::signal(SIGTERM, sigHandler);
}

void connectQuitSignals(QCoreApplication* app)
{
    if (signalPipe[0] < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte = 0;
        while (::read(signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
}
