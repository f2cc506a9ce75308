// Stands in for a program whose GUI thread is busy when SIGTERM comes: the quit
// signals are set up as the program's entry sets them up, then the main thread
// spins and never returns to its event loop.
#include "OrvQuitSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    installQuitSignalHandlers();
    setQuitDeadline(argc > 1 ? std::atoi(argv[1]) : 2000);
    QCoreApplication app(argc, argv);
    connectQuitSignals(&app);
    std::printf("busy\n");
    std::fflush(stdout);
    volatile unsigned long spins = 0;
    for (;;) {
        spins = spins + 1;
    }
}
