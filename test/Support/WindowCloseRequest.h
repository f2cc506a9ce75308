#pragma once

// The close of the program's window as the operator asks for it on an X server: the
// request a window manager sends for the window's close button, and the program's event
// loop run, as its main runs it, while a test works the window and the answers.

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <functional>

#include <xcb/xcb.h>

namespace WindowCloseRequest {

// What runProgram gives when the drive came back and the program still ran, and when
// nothing ended it in time.
constexpr int kStillRunning = 2;
constexpr int kTimedOut = 3;

inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Asks the window to close as a window manager does for its close button: the
// WM_DELETE_WINDOW message of the ICCCM, sent through the X server from a client of its own.
inline bool requestWindowClose(WId window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = internAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const bool atoms = event.type != XCB_ATOM_NONE && event.data.data32[0] != XCB_ATOM_NONE;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event)));
    const bool sent = atoms && !error;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

// Runs the program's event loop, as its main does, while drive works the window; gives
// what the loop returned: 0 when the program ended, kStillRunning when it still ran
// graceMs after drive came back, kTimedOut when nothing ended it within a minute.
inline int runProgram(const std::function<void()>& drive, int graceMs)
{
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    QObject::connect(&stillRunning, &QTimer::timeout, qApp, []() { QCoreApplication::exit(kStillRunning); });
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, qApp, [&]() {
        drive();
        stillRunning.start(graceMs);
    });
    start.start(0);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, qApp, []() { QCoreApplication::exit(kTimedOut); });
    deadline.start(60000);
    return QApplication::exec();
}

} // namespace WindowCloseRequest
