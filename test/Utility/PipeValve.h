#pragma once

// For tests of readers that must never wait on a named pipe: should the code under test
// open the pipe the usual way, it would wait for a writer for good. After a while (or when
// the test is done first) the valve opens the pipe's writing end from a thread of its own
// and closes it, so that such a reader goes on and the test fails rather than hangs; it
// does so once more when it goes, for a reader that is still waiting.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PipeValve
{
public:
    explicit PipeValve(const QString& pipe, std::chrono::seconds after = std::chrono::seconds(30))
        : _path(QFile::encodeName(pipe))
        , _thread([this, after]() {
            const auto until = std::chrono::steady_clock::now() + after;
            while (!_done && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!_done) {
                _released = letGo();
            }
        })
    {
    }
    ~PipeValve()
    {
        _done = true;
        _thread.join();
        // A reader still waiting goes on, so that the test's end does not wait with it.
        letGo();
    }

    /// A reader waited on the pipe until the valve let it go.
    bool released() const { return _released; }

private:
    // Opens and closes the writing end; true when a reader had the pipe open or waited in
    // open() (otherwise the open fails at once).
    bool letGo() const
    {
        struct stat info {};
        if (::stat(_path.constData(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
            return false;
        }
        const int fd = ::open(_path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        return true;
    }

    const QByteArray _path;
    std::atomic<bool> _done { false };
    std::atomic<bool> _released { false };
    std::thread _thread;
};
