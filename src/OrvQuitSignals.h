#pragma once

class QCoreApplication;

/// SIGINT and SIGTERM end the event loop so that the orderly shut-down runs. The
/// handler restores the default action first, so a second signal of the same kind
/// ends the process at once.
void sigHandler(int sig);
/// Installs sigHandler for SIGINT and SIGTERM (before the application object exists).
void installQuitSignalHandlers();
/// Lets the event loop of @p app see the signals: the handler only writes a byte to
/// a pipe, which the loop reads before it quits.
void connectQuitSignals(QCoreApplication* app);
/// After SIGINT or SIGTERM the process ends within @p msecs even if the event
/// loop never gets to quit (a busy GUI thread): the orderly shut-down gets that
/// long, then the signal's default action ends the process.
void setQuitDeadline(int msecs);
