/*
 * Serves each accepted connection on its own blocking thread: acceptLoop hands the descriptor to
 * serve, which parses a request, streams its body through a small accumulator, records a Received
 * and answers, then loops for the next request on the same connection. Tests set the reply with
 * setAnswer and read results from their own thread. One mutex guards the answer, the records and
 * the lists of descriptors and threads, while the stop flag and the byte counter are atomics.
 * Shutdown runs in a fixed order in the destructor: acceptor first, then open connections, then
 * workers.
 */
#pragma once

// An HTTP/1.1 upload sink on 127.0.0.1 (port chosen by the system) that reads each
// request body as it comes and throws it away, keeping only its size, its first and
// last bytes and, when asked, a SHA-256 of the whole body; every request is answered
// with the status and body given. It runs on threads of its own (one per connection),
// so a client on the caller's event loop never competes with it, and what it holds per
// request is bounded however large the upload (a buffer of 256 KiB per connection).

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>
#include <QtCore/QList>
#include <QtCore/QMap>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

class StreamingHttpSink
{
public:
    struct Received {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        qint64 bodySize = 0;
        // A body of up to 64 KiB is held whole in both head and tail; between 64 and 128 KiB the
        // two overlap.
        QByteArray head; // the first kKeep bytes of the body
        QByteArray tail; // the last kKeep bytes of the body
        // Stays empty without hashing; with it, an empty body still gets the digest of empty
        // input.
        QByteArray sha256; // of the whole body, when hashing is on
        bool complete = false; // the whole announced body arrived
    };

    static constexpr int kKeep = 64 * 1024;

    // If any socket call fails, the port stays 0 and no thread is started, so callers should check
    // isListening() before using url().
    explicit StreamingHttpSink(bool hashBodies = false) : _hash(hashBodies)
    {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(_listener, 16) != 0) {
            return;
        }
        // Binding to port 0 let the system choose, so the real port has to be read back. It is
        // stored before the acceptor starts.
        socklen_t length = sizeof(address);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _acceptor = std::thread([this]() { acceptLoop(); });
    }

    ~StreamingHttpSink()
    {
        // Set before the listener is shut down, so that when accept4 fails because of the
        // shutdown, acceptLoop sees the flag and returns instead of retrying.
        _stopping = true;
        if (_listener >= 0) {
            ::shutdown(_listener, SHUT_RDWR);
        }
        // Once the acceptor is joined, nothing adds to _open or _workers any more, so the steps
        // below see every connection.
        if (_acceptor.joinable()) {
            _acceptor.join();
        }
        {
            // Shutting a connection down wakes a worker blocked in recv or send. The descriptor is
            // left for the worker to close in finish().
            std::lock_guard<std::mutex> lock(_mutex);
            for (int fd : _open) {
                ::shutdown(fd, SHUT_RDWR);
            }
        }
        // Joined without holding _mutex, because each worker needs it in finish() and would
        // otherwise wait forever.
        for (std::thread& worker : _workers) {
            worker.join();
        }
        if (_listener >= 0) {
            ::close(_listener);
        }
    }

    bool isListening() const { return _port != 0; }
    quint16 port() const { return _port; }
    QByteArray url(const QByteArray& path = QByteArray()) const
    {
        return "http://127.0.0.1:" + QByteArray::number(_port) + path;
    }

    // The answer to every request from now on.
    void setAnswer(int status, const QByteArray& body)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _status = status;
        _body = body;
    }

    QList<Received> received() const
    {
        // The returned list is an implicitly shared copy, so the caller can go through it while
        // workers append to the original.
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }
    int receivedCount() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received.size();
    }
    // Body bytes taken in so far, of every request, counted as they arrive.
    qint64 bodyBytesReceived() const { return _bodyBytes; }
    // Drops the records only; the count behind bodyBytesReceived() runs on, so a test that needs a
    // difference must note the value beforehand.
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _received.clear();
    }

private:
    void acceptLoop()
    {
        while (!_stopping) {
            const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (_stopping) {
                    return;
                }
                // A short pause keeps a lasting failure, such as running out of descriptors, from
                // turning the loop into a busy spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Held across both insertions, so a worker that ends at once waits in finish() until
            // its descriptor is in _open and can be removed.
            std::lock_guard<std::mutex> lock(_mutex);
            _open.push_back(fd);
            _workers.emplace_back([this, fd]() { serve(fd); });
        }
    }

    static bool sendAll(int fd, const QByteArray& data)
    {
        qint64 sent = 0;
        while (sent < data.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return instead of a SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        return true;
    }

    void serve(int fd)
    {
        std::vector<char> buffer(256 * 1024);
        // Bytes received but not yet used: a recv for the headers may also bring the start of the
        // body, or even the next request.
        QByteArray pending;
        for (;;) {
            // The request line and headers.
            int end = pending.indexOf("\r\n\r\n");
            while (end < 0) {
                // Checked before each read, so pending can reach 64 KiB plus one full buffer, 320
                // KiB, before a header without an end is dropped.
                if (pending.size() > 64 * 1024) {
                    return finish(fd);
                }
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    return finish(fd);
                }
                pending.append(buffer.data(), int(n));
                end = pending.indexOf("\r\n\r\n");
            }
            Received request;
            const QList<QByteArray> lines = pending.left(end).split('\n');
            // Splitting at the newline leaves a carriage return, which trimmed() removes. value()
            // gives an empty array for a missing part, so a malformed request line doesn't go out
            // of range.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines.at(i).indexOf(':');
                // Only the first colon separates, so a value such as host:8080 stays whole. A
                // repeated header keeps its last value.
                if (colon > 0) {
                    request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
                }
            }
            pending.remove(0, end + 4);
            // Such a client holds its body back until it gets this interim answer, so it must go
            // out before the body is read.
            if (request.headers.value("expect").toLower() == "100-continue" && !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) {
                return finish(fd);
            }

            // The body, by its announced length.
            const qint64 length = request.headers.value("content-length").toLongLong();
            QCryptographicHash hash(QCryptographicHash::Sha256);
            auto take = [&](const char* data, qint64 size) {
                if (request.head.size() < kKeep) {
                    request.head.append(data, int(qMin<qint64>(size, kKeep - request.head.size())));
                }
                // A chunk of at least kKeep bytes replaces the tail; a smaller one is appended and
                // the excess cut from the front. With a full tail of 65536 bytes, a chunk of 1000
                // makes 66536 and the oldest 1000 go.
                if (size >= kKeep) {
                    request.tail = QByteArray(data + size - kKeep, kKeep);
                } else {
                    request.tail.append(data, int(size));
                    if (request.tail.size() > kKeep) {
                        request.tail.remove(0, request.tail.size() - kKeep);
                    }
                }
                if (_hash) {
                    hash.addData(data, int(size));
                }
                request.bodySize += size;
                _bodyBytes += size;
            };
            // Takes no more than the announced length, so bytes of a following request stay in
            // pending for the next round.
            const qint64 already = qMin<qint64>(length, pending.size());
            take(pending.constData(), already);
            pending.remove(0, int(already));
            while (request.bodySize < length) {
                // Capped at what is still missing, so the read can't swallow the start of the next
                // request.
                const ssize_t n = ::recv(fd, buffer.data(), size_t(qMin<qint64>(qint64(buffer.size()), length - request.bodySize)), 0);
                if (n <= 0) {
                    break;
                }
                take(buffer.data(), n);
            }
            request.complete = request.bodySize == length;
            if (_hash) {
                request.sha256 = hash.result();
            }
            int status;
            QByteArray body;
            {
                // Recorded before the answer is sent, so a client that has its answer finds the
                // request in received(). The reply is picked here too, after the body, so
                // setAnswer() during an upload still affects that upload. A request cut short is
                // recorded but gets no answer.
                std::lock_guard<std::mutex> lock(_mutex);
                _received << request;
                status = _status;
                body = _body;
            }
            if (!request.complete) {
                return finish(fd);
            }
            const QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n"
                                      "Content-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            if (!sendAll(fd, answer)) {
                return finish(fd);
            }
        }
    }

    void finish(int fd)
    {
        // Closing and removing under one lock keeps the destructor from shutting down a descriptor
        // number that the system has already given to something else.
        std::lock_guard<std::mutex> lock(_mutex);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        _open.erase(std::remove(_open.begin(), _open.end(), fd), _open.end());
    }

    // Fixed at construction, so workers read it without the lock.
    const bool _hash;
    int _listener = -1;
    quint16 _port = 0;
    std::atomic<bool> _stopping{ false };
    std::atomic<qint64> _bodyBytes{ 0 };
    std::thread _acceptor;
    mutable std::mutex _mutex;
    // Finished threads stay here until the destructor joins them.
    std::vector<std::thread> _workers;
    std::vector<int> _open;
    QList<Received> _received;
    int _status = 201;
    QByteArray _body = "{\"id\":\"log-1\"}";
};
