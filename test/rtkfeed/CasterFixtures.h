#pragma once

// Stand-ins for an NTRIP caster on 127.0.0.1: a scripted one (plain or TLS)
// and the real str2str from RTKLIB, plus a client runner that collects what
// the library reports.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtkfeed/rtkfeed.h"

namespace rtkfeed_test {

// An RTCM 3 frame with the given message type and payload length, valid CRC.
std::vector<uint8_t> makeFrame(uint16_t type, std::size_t payloadLength, uint8_t fill = 0x5A);
std::string asText(const std::vector<uint8_t>& bytes);

// Certificates made with the openssl command line: a CA, a server certificate
// for 127.0.0.1 signed by it, one for another host name, and a self-signed one.
struct TestCertificates {
    TestCertificates();
    ~TestCertificates();
    bool ok = false;
    std::string dir, ca, serverCert, serverKey, otherHostCert, otherHostKey, selfSignedCert, selfSignedKey;
};

class ScriptedCaster {
public:
    struct Step {
        std::string bytes;
        int delayMs = 0;
    };
    struct Tls {
        std::string cert, key;
    };
    // After the script: close the connection, or keep it open (reading what
    // the client still sends) until destroyed.
    ScriptedCaster(std::vector<Step> steps, bool closeAfter, const Tls* tls = nullptr);
    ~ScriptedCaster();
    unsigned short port() const { return _port; }
    // The request header the client sent (waits up to 5 s for it).
    std::string request();
    // Everything received after the request header.
    std::string receivedAfterRequest();
    int connections() const { return _connections; }

private:
    void run();
    std::vector<Step> _steps;
    bool _closeAfter;
    bool _tls = false;
    void* _sslCtx = nullptr;
    int _listenFd = -1;
    unsigned short _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<int> _connections{0};
    std::mutex _mutex;
    std::condition_variable _cv;
    std::string _request, _after;
    bool _haveRequest = false;
    std::thread _thread;
};

// str2str relaying its TCP-server input to an NTRIP caster output.
class Str2Str {
public:
    Str2Str(const std::string& user, const std::string& password, const std::string& mount);
    ~Str2Str();
    bool ok() const { return _ok; }
    unsigned short inputPort() const { return _inPort; }
    unsigned short casterPort() const { return _casterPort; }
    // Connects to the input and keeps the connection for send().
    bool connectInput();
    bool send(const std::vector<uint8_t>& bytes);
    void stop();

private:
    int _pid = -1;
    int _inFd = -1;
    bool _ok = false;
    unsigned short _inPort = 0, _casterPort = 0;
    std::string _dir;
};

unsigned short freePort();
bool waitForListen(unsigned short port, int timeoutMs);

// Runs one call of an Rtkfeed on a thread and keeps what arrives.
class ClientRun {
public:
    struct State {
        ntrip::rtkfeed_state_t state;
        std::string text;
    };
    explicit ClientRun(bool withMountpointCallback = true);
    ~ClientRun();
    ntrip::Rtkfeed& feed() { return _feed; }
    void start(std::function<void(ntrip::Rtkfeed&)> call);
    // Stops the call and waits for its end; false when it did not end in time.
    bool stopAndJoin(int timeoutMs = 5000);
    bool waitFinished(int timeoutMs);
    bool finished() const { return _finished; }
    bool waitFor(const std::function<bool()>& predicate, int timeoutMs);
    bool waitForState(const std::string& text, int timeoutMs);
    bool waitForFrames(std::size_t count, int timeoutMs);
    std::vector<State> states();
    std::vector<std::vector<uint8_t>> frames();
    std::vector<std::string> tables();
    std::string lastErrorText();

private:
    ntrip::Rtkfeed _feed;
    std::thread _thread;
    std::atomic<bool> _finished{false};
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<State> _states;
    std::vector<std::vector<uint8_t>> _frames;
    std::vector<std::string> _tables;
};

} // namespace rtkfeed_test
