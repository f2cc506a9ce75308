/*
 * Runs a fake connection peer on one worker thread that both receives datagrams and sends the
 * periodic messages. Each datagram is decrypted if a key is set, parsed, recorded and, for a
 * connect request, answered in handle(), which then lets run() start sending status requests.
 * Tests steer it through atomic flags and read the recorded messages and the endpoint under
 * _mutex. The constructor starts the thread and the destructor stops and joins it.
 */
#include "FakePeer.h"

#include "utility/json_utils.h"

namespace vorlink_test {

namespace {
constexpr unsigned long long kSalt = 0x5b17a9d2c4f08e63ULL;
}

// The socket and the flags are set from _o because options has already been moved from. This
// relies on _o being declared before them.
FakePeer::FakePeer(Options options)
    : _o(std::move(options)), _socket(net::SocketAddress(_o.ip, _o.port)), _broadcast(_o.broadcast),
      _answer(_o.answer_connect) {
    if (!_o.aes_key.empty())
        _aes.init(_o.aes_key, kSalt, true);
    // Started last, because run() uses the socket and the cipher at once.
    _thread = std::thread(&FakePeer::run, this);
}

FakePeer::~FakePeer() {
    // run() waits at most 10 ms for a datagram before it looks at the flag again, so the join is
    // short.
    _stop = true;
    _thread.join();
}

Json::Value FakePeer::drivers_entry() const {
    Json::Value entry;
    entry["type"] = _o.type;
    entry["remote_id"] = _o.driver_id;
    entry["remote_ip"] = _o.ip;
    Json::Value drivers(Json::arrayValue);
    drivers.append(entry);
    return drivers;
}

void FakePeer::send_raw(const std::string& text) {
    net::Datagram d;
    d.destination = net::SocketAddress(_o.ground_ip, _o.ground_port);
    d.payload.assign(text.begin(), text.end());
    // The text goes out with a terminating zero; run() strips the same byte from what it receives.
    d.payload.push_back(0);
    _socket.send(d);
}

void FakePeer::send(const Json::Value& message) {
    const std::string text = json_to_string(message, false);
    send_raw(_o.aes_key.empty() ? text : _aes.encrypt(text));
}

std::string FakePeer::mavlink_endpoint() const {
    std::lock_guard lock(_mutex);
    return _endpoint;
}

void FakePeer::run() {
    auto next = std::chrono::steady_clock::now();
    while (!_stop) {
        net::Datagram in;
        if (_socket.receive(in, std::chrono::milliseconds(10))) {
            std::string text(in.payload.begin(), in.payload.end());
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
            if (!_o.aes_key.empty())
                text = _aes.decrypt(text);
            Json::Value message;
            // Text that is not a JSON object is dropped here, so it never shows up in received().
            if (string_to_json(text, &message) && message.isObject())
                handle(message);
        }
        if (std::chrono::steady_clock::now() < next)
            continue;
        // Counted from now, not from the missed deadline, so a late pass causes no burst of
        // catch-up messages. The first pass sends at once.
        next = std::chrono::steady_clock::now() + _o.period;
        if (_broadcast) {
            Json::Value b;
            b["request"] = "broadcast";
            b["machine_name"] = _o.machine_name;
            b["drivers"] = drivers_entry();
            send(b);
        }
        if (_connected && _status) {
            Json::Value s;
            s["request"] = "status";
            s["machine_name"] = _o.machine_name;
            s["remote_id"] = _o.driver_id;
            // Only the worker thread touches _seq, so it needs no lock; the first status carries
            // 1.
            s["seq"] = ++_seq;
            s["timestamp"] = static_cast<Json::Int64>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count());
            s["drivers"] = drivers_entry();
            send(s);
        }
    }
}

void FakePeer::handle(const Json::Value& message) {
    {
        // Recorded before it is answered, so a test that sees the connect request may still find
        // connected() false. The lock ends before the reply is built because _mutex is taken again
        // below.
        std::lock_guard lock(_mutex);
        _received.emplace_back(message, std::chrono::steady_clock::now());
    }
    _cv.notify_all();
    const std::string kind = message.isMember("request") ? message["request"].asString() : "";
    if (kind == "disconnect") {
        _connected = false;
        return;
    }
    if (kind != "connect" || !_answer)
        return;
    Json::Value response;
    response["response"] = "connect";
    response["machine_name"] = _o.machine_name;
    if (_o.randomize_key)
        response["randomize_encryption_key"] = true;
    Json::Value drivers(Json::arrayValue);
    for (const auto& e : message["drivers"]) {
        Json::Value d = e; // the ground's connect entry, turned to the ground's side
        d["type"] = _o.type;
        d["local_id"] = e["remote_id"];
        d["local_ip"] = e["remote_ip"];
        d["remote_ip"] = _o.ip;
        d["remote_id"] = _o.driver_id;
        if (e.isMember("mavlink_endpoint")) {
            d["mavlink_endpoint"] = _o.ip + e["mavlink_endpoint"].asString();
            std::lock_guard lock(_mutex);
            _endpoint = d["mavlink_endpoint"].asString();
        }
        // Applied last, so an extra replaces a member of the same name set above; _endpoint keeps
        // the value from before that.
        for (const auto& name : _o.response_extras.getMemberNames())
            d[name] = _o.response_extras[name];
        drivers.append(d);
    }
    response["drivers"] = drivers;
    send(response);
    _connected = true;
}

std::vector<Json::Value> FakePeer::received(const std::string& kind) const {
    std::lock_guard lock(_mutex);
    std::vector<Json::Value> out;
    for (const auto& [m, t] : _received)
        if ((m.isMember("request") && m["request"].asString() == kind) ||
            (m.isMember("response") && m["response"].asString() == kind))
            out.push_back(m);
    return out;
}

std::vector<std::chrono::steady_clock::time_point> FakePeer::received_times(const std::string& kind) const {
    std::lock_guard lock(_mutex);
    std::vector<std::chrono::steady_clock::time_point> out;
    for (const auto& [m, t] : _received)
        if ((m.isMember("request") && m["request"].asString() == kind) ||
            (m.isMember("response") && m["response"].asString() == kind))
            out.push_back(t);
    return out;
}

// Polls every 10 ms and looks once more after the deadline, so a zero timeout is a single check.
bool FakePeer::wait_for(const std::string& kind, std::size_t count, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (received(kind).size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return received(kind).size() >= count;
}

} // namespace vorlink_test
