// The networking layer: JSON helpers, interface lookups, processes and ping,
// the envelope cipher, sockets and the logging facade.
#include <net/if.h>
#include <pthread.h>

#include <memory>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "openssl_facade/openssl_aes.h"
#include "openssl_facade/openssl_rand.h"
#include "utility/concurrent.h"
#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/process.h"
#include "utility/socket.h"

using namespace vorlink_test;

namespace {

Json::Value parse(const std::string& text) { return parse_json(text); }

// Tells by output, not exit status: `command -v` prints something when the shell finds the program
// and nothing otherwise. The name is pasted into shell text, so callers pass a plain program name.
bool have_program(const std::string& name) {
    return !exec({"sh", "-c", "command -v " + name}).empty();
}

} // namespace

// --- JSON helpers ----------------------------------------------------------

struct ObfCase {
    const char* input;
    // Members are expected in alphabetical order because JsonCpp keeps an object's members sorted
    // by name. The first case therefore puts "password" first in the input and last in the output.
    const char* expected;
};

class JsonObfTest : public ::testing::TestWithParam<ObfCase> {};

TEST_P(JsonObfTest, SecretMembersAreMaskedAtAnyDepth) {
    // The comparison is on exact text, so it also fixes the mask as eight asterisks in a JSON
    // string whatever the value was: `true`, `2` and `null` all come out the same, hiding their
    // type too.
    EXPECT_EQ(json_to_string_obf(parse(GetParam().input), false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonObfTest,
    ::testing::Values(
        ObfCase{R"({"password":"p","name":"n"})", R"({"name":"n","password":"********"})"},
        ObfCase{R"({"drivers":[{"pairing":{"encryption_key":"k","channel":7}}]})",
                R"({"drivers":[{"pairing":{"channel":7,"encryption_key":"********"}}]})"},
        ObfCase{R"({"aes_encryption":true,"encryption_method":"psk2"})",
                R"({"aes_encryption":"********","encryption_method":"********"})"},
        // Objects and arrays under a secret name are walked, not replaced.
        ObfCase{R"({"key":{"inner":1,"key2":2},"keys":[1,2]})", R"({"key":{"inner":1,"key2":"********"},"keys":[1,2]})"},
        ObfCase{R"([{"security_key":null}])", R"([{"security_key":"********"}])"}));

TEST(JsonUtilsTest, CompactAndIndentedForms) {
    const Json::Value v = parse(R"({"a":[1,2],"b":{"c":"d"}})");
    EXPECT_EQ(json_to_string(v, false), R"({"a":[1,2],"b":{"c":"d"}})");
    EXPECT_NE(json_to_string(v, true).find('\n'), std::string::npos);
    Json::Value back;
    // The indented form is checked for a newline and for parsing back to an equal value, which
    // leaves its exact spacing free to change.
    ASSERT_TRUE(string_to_json(json_to_string(v, true), &back));
    EXPECT_EQ(back, v);
}

TEST(JsonUtilsTest, CommentsAreAcceptedAndBadTextRefused) {
    LogCapture log;
    Json::Value v;
    ASSERT_TRUE(string_to_json("{ /* c */ \"a\": 1 // d\n }", &v));
    EXPECT_EQ(v, parse(R"({"a":1})"));
    EXPECT_FALSE(string_to_json("{\"a\":", &v));
    // A count of exactly one covers both calls above: the commented text that parsed logged no
    // failure, and the truncated one logged a single failure.
    EXPECT_EQ(log.count("Failed to parse json"), 1);
    // A text that may hold a secret is not written to the log.
    EXPECT_FALSE(string_to_json(R"({"encryption_key":"hunter2")", &v));
    // The text with the key lacks its closing brace, so it takes the failing path, the one that
    // logs. Every captured line is searched, because the secret could surface in any message and
    // not just in the parse error.
    for (const auto& l : log.lines())
        EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;
}

struct SplitCase {
    std::string text;
    std::vector<std::string> pieces;
};
class SplitTest : public ::testing::TestWithParam<SplitCase> {};
// As with std::getline, a separator ends a piece rather than starting one: "a:" gives one piece
// with no empty one after it, and empty text gives none. Leading separators do count, so "::b"
// gives two empty pieces before "b".
TEST_P(SplitTest, GetlineSemantics) { EXPECT_EQ(split(GetParam().text, ':'), GetParam().pieces); }
INSTANTIATE_TEST_SUITE_P(Cases, SplitTest,
                         ::testing::Values(SplitCase{"10.1.0.2:29350", {"10.1.0.2", "29350"}},
                                           SplitCase{"a:", {"a"}}, SplitCase{"", {}},
                                           SplitCase{"::b", {"", "", "b"}}, SplitCase{"plain", {"plain"}}));

// --- interfaces --------------------------------------------------------------

struct SourceCase {
    std::string search_for;
    std::string expected;
};
class PreferredSourceTest : public ::testing::TestWithParam<SourceCase> {};
TEST_P(PreferredSourceTest, LoopbackLookups) {
    EXPECT_EQ(get_preferred_source_address(GetParam().search_for), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, PreferredSourceTest,
                         ::testing::Values(SourceCase{"lo", "127.0.0.1"},          // name prefix
                                           SourceCase{"127.0.0.5", "127.0.0.1"},   // subnet of lo
                                           SourceCase{"127", "127.0.0.1"},         // partial address
                                           SourceCase{"127.66", "127.0.0.1"},
                                           SourceCase{"", ""},
                                           SourceCase{"127.0.0.300", ""},           // not an address
                                           SourceCase{"no-such-if", ""}));

TEST(InterfacesTest, InterfaceOfAnAddress) {
    EXPECT_EQ(get_network_interface_for_ip("127.0.0.9"), "lo");
    EXPECT_EQ(get_network_interface_for_ip(""), "");
}

struct LocalNetworkCase {
    std::string address;
    bool found;
};
class LocalNetworkTest : public ::testing::TestWithParam<LocalNetworkCase> {};
TEST_P(LocalNetworkTest, OnlyAddressesAnInterfaceCarries) {
    const auto n = network_of_local_address(GetParam().address);
    ASSERT_EQ(n.has_value(), GetParam().found);
    // For the cases where nothing is found, the absence was the whole check; going on would
    // dereference an empty optional.
    if (!n)
        return;
    EXPECT_EQ(n->interface, "lo");
    EXPECT_EQ(n->index, if_nametoindex("lo"));
    EXPECT_EQ(n->address, 0x7F000001u);
    EXPECT_EQ(n->mask, 0xFF000000u);
    EXPECT_EQ(n->peer, 0u);
}
INSTANTIATE_TEST_SUITE_P(Cases, LocalNetworkTest,
                         ::testing::Values(LocalNetworkCase{"127.0.0.1", true},
                                           LocalNetworkCase{"127.0.0.5", false}, // inside lo's network, not its address
                                           LocalNetworkCase{"10.99.0.5", false}, LocalNetworkCase{"lo", false},
                                           LocalNetworkCase{"127.0", false}, LocalNetworkCase{"", false}));

TEST(InterfacesTest, FreeUdpPortCanBeBound) {
    const auto port = get_free_udp_port();
    ASSERT_TRUE(port.has_value());
    EXPECT_GT(*port, 0);
    // A reported port is of use only if a socket can then be bound to it, so the test binds one
    // instead of trusting the number.
    net::DatagramSocket s(net::SocketAddress("127.0.0.1", *port));
    EXPECT_TRUE(s.is_open());
}

// Sockets on ports the kernel picks each get a port of their own: two on one port would
// take each other's datagrams.
TEST(InterfacesTest, PickedUdpPortsAreNeverShared) {
    std::vector<std::unique_ptr<net::DatagramSocket>> sockets;
    std::set<std::uint16_t> ports;
    for (int i = 0; i < 800; ++i) {
        // The sockets stay open in the vector until the test ends. If each were closed before the
        // next was made, the kernel could rightly hand out the same port again and a repeat would
        // prove nothing.
        sockets.push_back(std::make_unique<net::DatagramSocket>(net::SocketAddress("127.0.0.1", 0)));
        ASSERT_TRUE(sockets.back()->is_open()) << i;
        EXPECT_TRUE(ports.insert(sockets.back()->local_port()).second)
            << "socket " << i << " was given port " << sockets.back()->local_port() << " again";
    }
}

TEST(InterfacesTest, PartialAddressesAndDeviceNames) {
    // Octets fill from the left and the missing ones are zero: 10 is 0x0A and 16 is 0x10, which
    // gives 0x0A100000, or 10.16.0.0. A trailing dot or a fifth octet makes the text invalid.
    EXPECT_EQ(parse_partial_ipv4("10.16"), std::optional<std::uint32_t>(0x0A100000u));
    EXPECT_FALSE(parse_partial_ipv4("10.16.").has_value());
    EXPECT_FALSE(parse_partial_ipv4("1.2.3.4.5").has_value());
    EXPECT_TRUE(is_valid_device_name("eth0"));
    EXPECT_TRUE(is_valid_device_name("enp0s31f6.100"));
    EXPECT_FALSE(is_valid_device_name("eth0; reboot"));
    // A name with a leading dash could be taken for an option when passed to a command. The next
    // name has 19 characters, while Linux allows an interface name 15 plus the terminating zero.
    EXPECT_FALSE(is_valid_device_name("-oX"));
    EXPECT_FALSE(is_valid_device_name("a-name-far-too-long"));
}

TEST(ThreadNameTest, TooLongNamesLeaveTheOldName) {
    // The renaming happens in a thread of its own, so the thread that runs the tests keeps its
    // name.
    std::thread t([] {
        set_thread_name("WorkerPsMpu5");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "WorkerPsMpu5");
        // Linux allows 16 bytes for a thread name, terminating zero included. These 23 characters
        // do not fit, and the name must then stay as it was rather than be cut short.
        set_thread_name("WorkerAVeryLongInstance");
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "WorkerPsMpu5");
    });
    t.join();
}

// --- processes and ping ----------------------------------------------------------

TEST(ProcessTest, ArgumentsReachTheProgramUninterpreted) {
    TempDir dir;
    const std::string marker = dir.file("marker");
    // The arguments hold a command separator and a command substitution. If exec went through a
    // shell, the marker file would appear and `$(id)` would be replaced; echo printing both back
    // verbatim shows that each argument arrives whole.
    const std::string out = exec({"echo", "a; touch " + marker, "$(id)"});
    EXPECT_EQ(out, "a; touch " + marker + " $(id)\n");
    EXPECT_FALSE(file_exists(marker));
    // A program that cannot be started gives the same empty string as one that prints nothing, so
    // callers cannot tell the two apart by the result.
    EXPECT_EQ(exec({"no-such-program-vorlink"}), "");
}

TEST(PingTimeTest, AverageOfTheLastSummaryLine) {
    PathShim shim;
    TempDir dir;
    shim.add("ping", "echo \"$@\" > " + dir.file("args") +
                         "\necho 'rtt min/avg/max/mdev = 9.0/9.5/10.0/0.1 ms'"
                         "\necho 'rtt min/avg/max/mdev = 1.100/2.345/3.0/0.2 ms'");
    EXPECT_EQ(ping_time("127.0.0.7"), std::chrono::microseconds(2345));
    EXPECT_EQ(read_file(dir.file("args")), "-q -c 1 -s 20000 127.0.0.7\n");
}

TEST(PingTimeTest, NoTimeOrNoAddressGivesTheLargestDuration) {
    PathShim shim;
    TempDir dir;
    shim.add("ping", "touch " + dir.file("ran") + "\necho '1 packets transmitted, 0 received'");
    EXPECT_EQ(ping_time("127.0.0.7"), std::chrono::microseconds::max());
    EXPECT_TRUE(file_exists(dir.file("ran")));
    // The marker from the first call is removed so that its absence at the end shows that neither
    // of the next two calls started ping.
    std::remove(dir.file("ran").c_str());
    // Text that is not an address never reaches the program.
    EXPECT_EQ(ping_time("127.0.0.1; touch " + dir.file("x")), std::chrono::microseconds::max());
    EXPECT_EQ(ping_time("-f"), std::chrono::microseconds::max());
    EXPECT_FALSE(file_exists(dir.file("ran")));
    EXPECT_FALSE(file_exists(dir.file("x")));
}

TEST(CanPingTest, RealPingOfLoopback) {
    if (!have_program("ping"))
        GTEST_SKIP() << "ping is not installed";
    EXPECT_TRUE(can_ping("127.0.0.1", 1000));
    EXPECT_FALSE(can_ping("", 1000));
    EXPECT_FALSE(can_ping("-c9", 1000));
}

TEST(CanPingTest, ArgumentsAndVerdicts) {
    PathShim shim;
    TempDir dir;
    shim.add("ping", "echo \"$@\" > " + dir.file("args") +
                         "\necho '1 packets transmitted, 0 received, 100% packet loss'");
    // The timeout is passed to ping in whole seconds, rounded down but never below one: 2400 ms
    // becomes `-W 2`, and 100 ms becomes `-W 1` rather than 0. The script overwrites the arguments
    // file on each run, so each check sees the latest call.
    EXPECT_FALSE(can_ping("127.0.0.9", 2400));
    EXPECT_EQ(read_file(dir.file("args")), "-c 1 -W 2 -n 127.0.0.9\n");
    EXPECT_FALSE(can_ping("127.0.0.9", 100));
    EXPECT_EQ(read_file(dir.file("args")), "-c 1 -W 1 -n 127.0.0.9\n");
    shim.add("ping", "echo 'ping: connect: Network is unreachable' >&2");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(can_ping("127.0.0.9", 300));
    // This ping fails at once, yet can_ping must still use up the 300 ms it was given. Otherwise a
    // caller that repeats it in a loop would spin while the network is unreachable.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// --- envelope -------------------------------------------------------------

namespace {

// The Python helper gets this salt as hex bytes in little-endian order, "6323f2245d7c34fa", which
// is this number with its bytes reversed. Change the two together.
constexpr unsigned long long kSalt = 0x5b17a9d2c4f08e63ULL;

// Key and IV from an implementation of EVP_BytesToKey (SHA-1, 5 rounds) of its own.
const char* kBytesToKey = R"(
import hashlib, sys
pw = sys.argv[1].encode(); salt = bytes.fromhex(sys.argv[2])
d = b''; prev = b''
while len(d) < 48:
    h = prev + pw + salt
    for _ in range(5):
        h = hashlib.sha1(h).digest()
    prev = h; d += h
print(d[:32].hex(), d[32:48].hex())
)";

// Appends a zero byte to the text before the optional compression, since the envelope's plaintext
// includes the terminator. The result goes to a file because it is binary and openssl reads it
// from there.
const char* kDeflate = R"(
import sys, zlib
data = sys.argv[1].encode() + b'\0'
if sys.argv[3] == '1':
    data = zlib.compress(data, 9)
open(sys.argv[2], 'wb').write(data)
)";

// Strips line ends only, at the end only; the space between key and IV in the helper's output has
// to survive.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

} // namespace

class EnvelopeKnownAnswerTest : public ::testing::TestWithParam<bool> {};

TEST_P(EnvelopeKnownAnswerTest, MatchesIndependentTools) {
    if (!have_program("python3") || !have_program("openssl"))
        GTEST_SKIP() << "python3 or openssl missing";
    const bool compress = GetParam();
    const std::string password = "5829361740";
    const std::string message = R"({"machine_name":"GCS","request":"status","seq":12})";
    const std::string key_iv = trim(exec({"python3", "-c", kBytesToKey, password, "6323f2245d7c34fa"}));
    // The helper prints the 32-byte key and the 16-byte IV in hex, parted by one space. Without
    // that space the script failed, and the substr calls below would cut nonsense.
    const auto space = key_iv.find(' ');
    ASSERT_NE(space, std::string::npos) << key_iv;
    TempDir dir;
    exec({"python3", "-c", kDeflate, message, dir.file("plain"), compress ? "1" : "0"});
    // `-K` and `-iv` hand over the raw key and IV, so openssl derives nothing from a password and
    // writes no salt header. `-a -A` gives Base64 on a single line, the form that encrypt must
    // match character for character.
    const std::string expected = trim(exec({"openssl", "enc", "-aes-256-cbc", "-K", key_iv.substr(0, space), "-iv",
                                            key_iv.substr(space + 1), "-a", "-A", "-in", dir.file("plain")}));
    ASSERT_FALSE(expected.empty());

    OpenSSL_AES aes;
    aes.init(password, kSalt, compress);
    EXPECT_EQ(aes.encrypt(message), expected);
    EXPECT_EQ(aes.decrypt(expected), message);
}

INSTANTIATE_TEST_SUITE_P(Compression, EnvelopeKnownAnswerTest, ::testing::Bool());

TEST(EnvelopeTest, DeterministicAndKeyBound) {
    OpenSSL_AES a;
    a.init("first", kSalt, true);
    const std::string msg(3000, 'x');
    // Key and IV both follow from the phrase and the salt, with nothing random per message, so
    // equal texts give equal envelopes.
    EXPECT_EQ(a.encrypt(msg), a.encrypt(msg));
    EXPECT_EQ(a.decrypt(a.encrypt(msg)), msg);

    OpenSSL_AES b;
    b.init("second", kSalt, true);
    // Whatever cannot be read, be it a foreign key, text that is not Base64 or plain JSON, gives
    // an empty string and no exception. Callers have to treat empty as "not readable".
    EXPECT_EQ(b.decrypt(a.encrypt(msg)), "");
    EXPECT_EQ(b.decrypt("not base64 !!"), "");
    EXPECT_EQ(b.decrypt(R"({"request":"broadcast"})"), "");
    // Re-initialising with the same phrase keeps the key; a new phrase changes it.
    b.init("second", kSalt, true);
    EXPECT_EQ(b.decrypt(b.encrypt("abc")), "abc");
    b.init("first", kSalt, true);
    EXPECT_EQ(b.decrypt(a.encrypt(msg)), msg);
}

TEST(EnvelopeTest, TextEndsAtTheFirstZeroByte) {
    OpenSSL_AES a;
    a.init("k", kSalt, false);
    // The explicit length 5 keeps the zero byte and "cd" in the input; built from the literal
    // alone, the string would already end at "ab" and the test would show nothing.
    EXPECT_EQ(a.decrypt(a.encrypt(std::string("ab\0cd", 5))), "ab");
}

TEST(RandomStringTest, LengthAndAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string s = OpenSSL_Rand::random_string(16);
        EXPECT_TRUE(std::regex_match(s, std::regex("^[0-9A-Za-z]{16}$"))) << s;
        seen.insert(s);
    }
    // With 62 symbols in 16 places, a repeat among 20 strings is practically impossible by chance,
    // so a smaller set means the generator repeats itself.
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(OpenSSL_Rand::random_string(0), "");
}

// --- sockets -------------------------------------------------------------------

TEST(DatagramSocketTest, SendAndReceiveOnLoopback) {
    net::DatagramSocket a(net::SocketAddress("127.0.0.1", 0));
    net::BroadcastSocket b(net::SocketAddress("127.0.0.1", 0));
    ASSERT_TRUE(a.is_open() && b.is_open());
    net::Datagram out;
    // Both sockets were bound to port 0, so the destination can be filled in only after the bind,
    // from the port the kernel picked.
    out.destination = net::SocketAddress("127.0.0.1", b.local_port());
    out.payload = {1, 2, 3};
    ASSERT_TRUE(a.send(out));
    net::Datagram in;
    ASSERT_TRUE(b.receive(in, std::chrono::milliseconds(500)));
    EXPECT_EQ(in.payload, out.payload);
    EXPECT_EQ(in.source, net::SocketAddress("127.0.0.1", a.local_port()));
    net::Datagram none;
    // The one datagram has been taken, so this receive must give up after its 20 ms and report
    // false instead of blocking.
    EXPECT_FALSE(b.receive(none, std::chrono::milliseconds(20)));
}

// --- logging -------------------------------------------------------------------

TEST(LoggingTest, RegisteredSinkAndLevels) {
    LogCapture log;
    VL_DEBUG("debug line {}", 1);
    utility::logging::set_log_level("warning");
    VL_INFO("hidden info");
    VL_WARN("shown warning");
    // An unknown level does not leave "warning" in force; it falls back to "info", which is why
    // the next info line must appear although the earlier one was dropped.
    utility::logging::set_log_level("bogus");
    VL_INFO("info again");
    EXPECT_TRUE(log.contains("debug line 1"));
    EXPECT_FALSE(log.contains("hidden info"));
    EXPECT_TRUE(log.contains("shown warning"));
    EXPECT_TRUE(log.contains("Invalid log level: \"bogus\". Using \"info\" instead."));
    EXPECT_TRUE(log.contains("info again"));
    // Every line carries its source location.
    EXPECT_TRUE(log.contains("NetworkingTest.cpp:"));
}

TEST(ConcurrentTest, ReadersShareWritersExclude) {
    utility::Concurrent<std::vector<int>> v;
    // The write access is a temporary, so its lock is released at the end of this statement. Held
    // in a variable, it would block the readers below.
    v.write()->push_back(1);
    {
        auto r1 = v.read();
        auto r2 = v.read(); // two readers at once
        EXPECT_EQ(r1->size(), r2->size());
        EXPECT_FALSE(v.mutex_.try_lock());
    }
    // Succeeds only once both readers have gone out of scope. A successful try_lock takes the
    // mutex, so it has to be unlocked before `v` is destroyed.
    EXPECT_TRUE(v.mutex_.try_lock());
    v.mutex_.unlock();
}
