#pragma once

// Qt Test's message logger is not safe against other threads while the test moves
// from one function to the next: it names the current function and data row, whose
// text may be freed at that moment. A stream worker that logs just then can crash the
// test program. While installed, messages of other threads are handed to the logger
// on the main thread instead (fatal ones at once, as they end the program).

#include <QCoreApplication>
#include <QMessageLogContext>
#include <QString>
#include <QThread>

namespace MainThreadMessages {

inline QtMessageHandler& previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler forward = previous();
    QCoreApplication* app = QCoreApplication::instance();
    if (!forward) {
        return;
    }
    if (type == QtFatalMsg || !app || QThread::currentThread() == app->thread()) {
        forward(type, context, message);
        return;
    }
    // The context's file, function and category are literals of the program's; they
    // outlive the call.
    const char* file = context.file;
    const char* function = context.function;
    const char* category = context.category;
    const int line = context.line;
    QMetaObject::invokeMethod(
        app,
        [type, file, line, function, category, message]() {
            if (QtMessageHandler later = previous()) {
                const QMessageLogContext copy(file, line, function, category);
                later(type, copy, message);
            }
        },
        Qt::QueuedConnection);
}

// From initTestCase (after Qt Test has installed its own handler).
inline void install()
{
    previous() = qInstallMessageHandler(&handler);
}

// From cleanupTestCase: what is still queued goes out, then Qt Test's handler is back.
inline void uninstall()
{
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous());
}

} // namespace MainThreadMessages
