/*
 * Gives tests both ends of an RTK correction feed over loopback: servers to connect to and a
 * runner that records what a client under test reports. One server plays a fixed list of steps
 * from its own thread, plain or over TLS with throwaway certificates; the other is a real str2str
 * process fed through a TCP input. The runner calls the client on a separate thread while its
 * callbacks append to lists under a mutex and signal a condition variable. Tests block on those
 * lists with timeouts, and destructors stop threads and processes before releasing what they use.
 */
#include "CasterFixtures.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

extern char** environ;

namespace rtkfeed_test {

namespace {

// CRC-24Q computed bit by bit, independently of the library's table.
uint32_t crc24qBitwise(const uint8_t* data, std::size_t size)
{
    // The register holds 24 bits. After a shift, bit 24 shows what fell out, and the constant has
    // that bit set too, so the XOR also clears it. The single byte 0x01 becomes 0x010000, reaches
    // 0x1000000 on the eighth shift and ends as 0x864CFB. Empty input gives 0.
    uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            if (crc & 0x1000000)
                crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

// Returns the raw status of std::system, which callers compare with 0 for success.
int run(const std::string& command)
{
    return std::system(command.c_str());
}

// Loops because one call may take only part of the data. A null ssl selects the plain socket,
// where MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
// would end the test process.
bool sendAll(int fd, SSL* ssl, const char* data, std::size_t size)
{
    while (size > 0) {
        const long n = ssl ? SSL_write(ssl, data, int(size)) : ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// The frame is payloadLength + 6 bytes: three of header, the payload and three of CRC. The length
// field has 10 bits, so payloadLength must not exceed 1023; 300 is written as 0x01 0x2C. Payload
// bytes count up from fill and wrap after 255.
std::vector<uint8_t> makeFrame(uint16_t type, std::size_t payloadLength, uint8_t fill)
{
    std::vector<uint8_t> frame;
    frame.push_back(0xD3);
    frame.push_back(uint8_t((payloadLength >> 8) & 0x03));
    frame.push_back(uint8_t(payloadLength & 0xFF));
    for (std::size_t i = 0; i < payloadLength; ++i)
        frame.push_back(uint8_t(fill + i));
    // The type takes the first 12 bits of the payload, overwriting the fill: 1005 (0x3ED) becomes
    // 0x3E 0xD0. A payload shorter than two bytes has no room for it, so type is ignored.
    if (payloadLength >= 2) {
        frame[3] = uint8_t(type >> 4);
        frame[4] = uint8_t((type & 0x0F) << 4);
    }
    // The CRC covers header and payload, so it must be computed before its own bytes are appended,
    // high byte first.
    const uint32_t crc = crc24qBitwise(frame.data(), frame.size());
    frame.push_back(uint8_t(crc >> 16));
    frame.push_back(uint8_t(crc >> 8));
    frame.push_back(uint8_t(crc));
    return frame;
}

std::string asText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// ---- certificates ---------------------------------------------------------

TestCertificates::TestCertificates()
{
    char tmpl[] = "/tmp/rtkfeed-certs-XXXXXX";
    // On failure dir stays empty, which tells the destructor there is nothing to remove.
    if (!mkdtemp(tmpl))
        return;
    dir = tmpl;
    ca = dir + "/ca.pem";
    serverCert = dir + "/server.pem";
    serverKey = dir + "/server.key";
    otherHostCert = dir + "/other.pem";
    otherHostKey = dir + "/other.key";
    selfSignedCert = dir + "/self.pem";
    selfSignedKey = dir + "/self.key";
    const std::string q = " >/dev/null 2>&1";
    const std::string d = dir + "/";
    ok = run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + d + "ca.key -out " + ca +
             q) == 0;
    // Creates a key and request, then signs the request with the test CA. The alternative names go
    // through an extension file given at signing. File names derive from name, so "server" yields
    // the server.pem and server.key set above.
    auto issue = [&](const std::string& name, const std::string& san) {
        return run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + d + name + ".key -out " + d +
                   name + ".csr" + q) == 0 &&
               run("printf 'subjectAltName=" + san + "' > " + d + name + ".ext") == 0 &&
               run("openssl x509 -req -days 2 -in " + d + name + ".csr -CA " + ca + " -CAkey " + d +
                   "ca.key -CAcreateserial -extfile " + d + name + ".ext -out " + d + name + ".pem" + q) == 0;
    };
    // Both certificates chain to the CA, but "other" names a host that does not match the loopback
    // address. The self-signed one below matches the address yet does not chain to the CA. Each
    // step runs only if those before it succeeded.
    ok = ok && issue("server", "IP:127.0.0.1,DNS:localhost") && issue("other", "DNS:caster.invalid");
    ok = ok && run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                   "subjectAltName=IP:127.0.0.1 -keyout " +
                   selfSignedKey + " -out " + selfSignedCert + q) == 0;
}

TestCertificates::~TestCertificates()
{
    if (!dir.empty())
        run("rm -rf '" + dir + "'");
}

// ---- scripted caster ------------------------------------------------------

ScriptedCaster::ScriptedCaster(std::vector<Step> steps, bool closeAfter, const Tls* tls)
    : _steps(std::move(steps)), _closeAfter(closeAfter)
{
    if (tls) {
        _tls = true;
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx, tls->cert.c_str());
        SSL_CTX_use_PrivateKey_file(ctx, tls->key.c_str(), SSL_FILETYPE_PEM);
        _sslCtx = ctx;
    }
    _listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(_listenFd, 4);
    // The bind used port 0, so the system picked a free port; it is read back here for clients to
    // use.
    socklen_t len = sizeof addr;
    getsockname(_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    // Started last, because run() uses the listening socket and TLS context at once. The socket
    // already listens, so a client may connect as soon as the constructor returns.
    _thread = std::thread([this] { run(); });
}

ScriptedCaster::~ScriptedCaster()
{
    // The thread must be joined before the socket is closed and the context freed, since run()
    // uses both until it returns.
    _stop = true;
    if (_thread.joinable())
        _thread.join();
    ::close(_listenFd);
    if (_sslCtx)
        SSL_CTX_free(static_cast<SSL_CTX*>(_sslCtx));
}

// Waits up to five seconds for a first request header, and returns an empty string if none came.
// Later calls return at once with the request of the latest connection.
std::string ScriptedCaster::request()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _cv.wait_for(lock, std::chrono::seconds(5), [this] { return _haveRequest; });
    return _request;
}

std::string ScriptedCaster::receivedAfterRequest()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _after;
}

// Serves one connection at a time and replays the steps from the start for each. The short poll
// timeouts let the loops notice _stop.
void ScriptedCaster::run()
{
    while (!_stop) {
        pollfd p{_listenFd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++_connections;
        SSL* ssl = nullptr;
        if (_tls) {
            ssl = SSL_new(static_cast<SSL_CTX*>(_sslCtx));
            SSL_set_fd(ssl, fd);
            // A failed handshake still counts as a connection, but leaves the recorded request
            // untouched and plays no steps.
            if (SSL_accept(ssl) <= 0) {
                SSL_free(ssl);
                ::close(fd);
                continue;
            }
        }
        // The request header.
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline &&
               !_stop) {
            pollfd q{fd, POLLIN, 0};
            // Polling keeps a silent plain client from blocking the loop past the deadline or a
            // stop. TLS goes straight to SSL_read, as OpenSSL may hold decrypted bytes that poll
            // cannot see.
            if (!ssl && poll(&q, 1, 50) <= 0)
                continue;
            char buf[1024];
            const long n = ssl ? SSL_read(ssl, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            received.append(buf, std::size_t(n));
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // One read can carry bytes beyond the header, so the data is split after the blank
            // line. "GET / HTTP/1.0\r\n\r\nABC" has end 14: the first 18 characters are the
            // request and "ABC" starts _after. Without a blank line, everything received counts as
            // the request.
            const std::size_t end = received.find("\r\n\r\n");
            _request = received.substr(0, end == std::string::npos ? received.size() : end + 4);
            _after = end == std::string::npos ? std::string() : received.substr(end + 4);
            _haveRequest = true;
        }
        _cv.notify_all();

        for (const Step& step : _steps) {
            // A stop ends a long pause (a trickling script) at once.
            const auto sendAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.delayMs);
            while (!_stop && std::chrono::steady_clock::now() < sendAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (_stop)
                break;
            if (!sendAll(fd, ssl, step.bytes.data(), step.bytes.size()))
                break;
        }
        if (!_closeAfter) {
            // Keep the connection, noting what the client sends (GGA updates).
            if (!ssl)
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            while (!_stop) {
                pollfd q{fd, POLLIN, 0};
                if (poll(&q, 1, 50) <= 0)
                    continue;
                char buf[1024];
                const long n = ssl ? SSL_read(ssl, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                // The test thread may be reading _after through receivedAfterRequest() at the same
                // moment.
                std::lock_guard<std::mutex> lock(_mutex);
                _after.append(buf, std::size_t(n));
            }
        }
        // The TLS closing alert needs the socket still open, and SSL_free does not close a
        // descriptor set with SSL_set_fd, so the socket is closed separately afterwards.
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// ---- str2str --------------------------------------------------------------

unsigned short freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Probes with real connections, so the listener sees a client that connects and leaves at once. A
// refused attempt is repeated after 50 ms until the timeout.
bool waitForListen(unsigned short port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

Str2Str::Str2Str(const std::string& user, const std::string& password, const std::string& mount)
{
    if (access("/usr/bin/str2str", X_OK) != 0)
        return;
    char tmpl[] = "/tmp/rtkfeed-str2str-XXXXXX";
    if (!mkdtemp(tmpl))
        return;
    _dir = tmpl;
    _inPort = freePort();
    _casterPort = freePort();
    const std::string in = "tcpsvr://:" + std::to_string(_inPort);
    const std::string out = "ntripc://" + user + ":" + password + "@:" + std::to_string(_casterPort) + "/" + mount;
    std::vector<std::string> args = {"/usr/bin/str2str", "-in", in, "-out", out};
    // The pointers refer into the strings of args, which must stay unchanged until the spawn. The
    // array has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // str2str writes its trace and status next to where it runs; keep it quiet.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = _dir + "/str2str.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added, so descriptor 1 already points to the log when it is
    // duplicated onto 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, _dir.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        _pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // Usable only once both the input and the caster side accept connections.
    _ok = _pid > 0 && waitForListen(_inPort, 5000) && waitForListen(_casterPort, 5000);
}

Str2Str::~Str2Str()
{
    // The process must be gone before its working directory is removed.
    stop();
    if (!_dir.empty())
        run("rm -rf '" + _dir + "'");
}

// May be called repeatedly: each handle is reset to -1 once released, so the destructor can follow
// an explicit stop. waitpid reaps the killed child, which would otherwise remain as a zombie.
void Str2Str::stop()
{
    if (_inFd >= 0) {
        ::close(_inFd);
        _inFd = -1;
    }
    if (_pid > 0) {
        // str2str takes its time over SIGTERM; it keeps no state worth a clean end.
        ::kill(_pid, SIGKILL);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
    }
}

// Must succeed before send(). The socket stays in _inFd even if the connect fails, and stop()
// closes it.
bool Str2Str::connectInput()
{
    _inFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(_inPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(_inFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool Str2Str::send(const std::vector<uint8_t>& bytes)
{
    return sendAll(_inFd, nullptr, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---- client runner --------------------------------------------------------

ClientRun::ClientRun(bool withMountpointCallback)
{
    _feed.registerStatusChangeCallback([this](ntrip::rtkfeed_state_t s, std::string_view text) {
        std::lock_guard<std::mutex> lock(_mutex);
        // The text arrives as a view, so it is copied into a string that outlives the callback.
        _states.push_back({s, std::string(text)});
        _cv.notify_all();
    });
    _feed.registerRTCMMessageCallback([this](ntrip::RTCMMessagePtr frame) {
        std::lock_guard<std::mutex> lock(_mutex);
        _frames.push_back(*frame);
        _cv.notify_all();
    });
    if (withMountpointCallback) {
        _feed.registerAvailableMountpointsCallback([this](const std::string& table) {
            std::lock_guard<std::mutex> lock(_mutex);
            _tables.push_back(table);
            _cv.notify_all();
        });
    }
}

ClientRun::~ClientRun()
{
    stopAndJoin();
}

// Runs call on its own thread and marks the run finished when it returns. Do not start again
// before the thread is joined: assigning over a joinable std::thread terminates the process.
void ClientRun::start(std::function<void(ntrip::Rtkfeed&)> call)
{
    _thread = std::thread([this, call] {
        call(_feed);
        _finished = true;
        _cv.notify_all();
    });
}

bool ClientRun::waitFinished(int timeoutMs)
{
    return waitFor([this] { return _finished.load(); }, timeoutMs);
}

// Returns true if no thread is left to join or the call ended in time, false if it was still
// running at the timeout.
bool ClientRun::stopAndJoin(int timeoutMs)
{
    if (!_thread.joinable())
        return true;
    // A stop before the call cleared its flag would be lost: repeat it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!_finished && std::chrono::steady_clock::now() < deadline) {
        _feed.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read once, so that the choice between join and detach agrees with the returned value.
    const bool ended = _finished;
    if (!ended)
        _thread.detach();
    else
        _thread.join();
    return ended;
}

bool ClientRun::waitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // The predicates call states() or frames(), which take the same non-recursive mutex, so
        // holding it here would deadlock. wait_for expects it locked again when the predicate
        // returns.
        lock.unlock();
        const bool r = predicate();
        lock.lock();
        return r;
    });
}

// Searches the whole history, so a state reported earlier satisfies the wait immediately, even if
// others followed.
bool ClientRun::waitForState(const std::string& text, int timeoutMs)
{
    return waitFor(
        [&] {
            for (const State& s : states())
                if (s.text == text)
                    return true;
            return false;
        },
        timeoutMs);
}

// Counts frames since construction, not since this call.
bool ClientRun::waitForFrames(std::size_t count, int timeoutMs)
{
    return waitFor([&] { return frames().size() >= count; }, timeoutMs);
}

std::vector<ClientRun::State> ClientRun::states()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _states;
}

std::vector<std::vector<uint8_t>> ClientRun::frames()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _frames;
}

std::vector<std::string> ClientRun::tables()
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _tables;
}

// Later errors replace earlier ones; the result is empty if no error state was recorded.
std::string ClientRun::lastErrorText()
{
    std::string last;
    for (const State& s : states())
        if (s.state == ntrip::rtkfeed_state_t::NTRIP_ERROR)
            last = s.text;
    return last;
}

} // namespace rtkfeed_test
