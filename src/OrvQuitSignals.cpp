#include "OrvQuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int signalPipe[2] = { -1, -1 };
}

void sigHandler(int sig)
{
    ::signal(sig, SIG_DFL);
    const char byte = static_cast<char>(sig);
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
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
