// Rtkfeed against a scripted caster on 127.0.0.1 (plain and TLS) and against
// RTKLIB's str2str acting as a real NTRIP caster.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "CasterFixtures.h"
#include "rtkfeed/rtkfeed.h"
#include "rtkfeed_impl.h"

using namespace rtkfeed_test;
using ntrip::rtkfeed_state_t;
using Step = ScriptedCaster::Step;

namespace {

// The status line, one header line and the empty line that ends the header. Frames appended to
// this string in a script step arrive in the same write as the header, while frames put in a later
// step arrive after it.
const std::string kV2Ok = "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n";

std::string frames(std::initializer_list<std::vector<uint8_t>> list)
{
    std::string out;
    for (const auto& f : list)
        out += asText(f);
    return out;
}

// Writes the body in HTTP chunked form: the size in hex, CRLF, the data, CRLF. The frames f1, f2
// and f3 come to 25 + 306 + 6 = 337 bytes, so a piece of 100 gives chunks headed 64, 64, 64 and
// 25. The piece must be above zero, or the loop would not advance.
std::string chunked(const std::string& body, std::size_t piece)
{
    std::string out;
    char size[16];
    for (std::size_t i = 0; i < body.size(); i += piece) {
        const std::string part = body.substr(i, piece);
        std::snprintf(size, sizeof size, "%zx", part.size());
        out += std::string(size) + "\r\n" + part + "\r\n";
    }
    // The chunk of size zero ends the body.
    return out + "0\r\n\r\n";
}

// The checksum of an NMEA sentence body, computed here.
std::string withChecksum(const std::string& body)
{
    // The checksum is the XOR of all characters between "$" and "*": for "AB" it is 0x41 ^ 0x42 =
    // 0x03, giving "$AB*03". Working it out apart from the library lets an error in the library's
    // checksum show as a mismatch.
    uint8_t sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// The UTC time of day `utc` as a GGA time field.
std::string ggaTime(time_t utc)
{
    struct tm tm {};
    gmtime_r(&utc, &tm);
    char text[16];
    // 47045 seconds after midnight gives "130405.00". The field has nine characters whatever the
    // time, so replacing a field of this form leaves the length of the sentence unchanged.
    std::snprintf(text, sizeof text, "%02d%02d%02d.00", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// `sent` is `stored` (a GGA sentence) with the time of a moment between `before`
// and `after`, and a checksum that fits.
::testing::AssertionResult isStoredWithCurrentTime(const std::string& sent, const std::string& stored, time_t before,
                                                   time_t after)
{
    // In "$GPGGA,000000.00,4723..." the time starts at index 7 and the comma after it is at 16.
    // The head becomes "GPGGA," without the dollar sign, and the rest runs from that second comma
    // up to, but not including, the star.
    const std::size_t storedTime = stored.find(',') + 1;
    const std::size_t storedRest = stored.find(',', storedTime);
    const std::string head = stored.substr(1, storedTime - 1);
    const std::string rest = stored.substr(storedRest, stored.find('*') - storedRest);
    // The sending may fall in any second of the span, so each one is tried, both ends included. A
    // sentence with a right time but an old checksum matches none of them, as the checksum is part
    // of the comparison.
    for (time_t t = before; t <= after; ++t)
        if (sent == withChecksum(head + ggaTime(t) + rest))
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << sent << " is not " << stored << " at the time of its sending";
}

// Polls what a caster has received until `done` holds (the caster tells no one).
bool eventually(const std::function<bool()>& done, int timeoutMs)
{
    // The condition is checked before the clock, so it gets at least one try even with a timeout
    // of zero. The steady clock keeps the wait right when the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The value of the request's "Ntrip-GGA: " line.
std::string ggaLine(const std::string& request)
{
    // The CRLF in front ties the match to the start of a header line, so the same words inside
    // another line's value do not count.
    const std::string name = "\r\nNtrip-GGA: ";
    const std::size_t begin = request.find(name);
    // A request without the line gives an empty text, which no stored sentence can match, so the
    // caller's check fails with the request printed.
    if (begin == std::string::npos)
        return std::string();
    const std::size_t value = begin + name.size();
    return request.substr(value, request.find("\r\n", value) - value);
}

} // namespace

// ---- responses ------------------------------------------------------------

struct ResponseCase {
    // Becomes the last part of the test's name, where GoogleTest allows only letters, digits and
    // underscores; names must also differ within one table.
    const char* name;
    std::vector<Step> script;
    // With true the caster closes after the last step, which is what turns an accepted stream into
    // "RTCM Stream stopped".
    bool closeAfter;
    std::size_t frames;        // whole frames that must arrive
    std::string error;         // last NTRIP_ERROR text, empty for none
    bool returnsByItself;      // the call ends without stop
    bool streamAccepted;       // RECEIVE_RTCM_STREAM reported
};

// Holds no state of its own; it only ties the cases of the table below to the test body.
class ResponseTest : public ::testing::TestWithParam<ResponseCase> {};

// Runs one case in one of two ways. Refusals must end the call without help, while an accepted
// stream must leave it running after the caster has closed, until stop. Both ways then meet in the
// same checks on frames, last error and state history.
TEST_P(ResponseTest, ClassifiesTheCastersAnswer)
{
    const ResponseCase& c = GetParam();
    // Locals are destroyed in reverse order, so run goes before the caster that its lambda refers
    // to. The same order is kept in the other tests.
    ScriptedCaster caster(c.script, c.closeAfter);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MOUNT"); });

    if (c.returnsByItself) {
        ASSERT_TRUE(run.waitFinished(8000)) << "the call should end by itself";
    } else {
        // Give the script time to play out, then the call must still be running.
        run.waitFor([&] { return run.frames().size() >= c.frames && !run.lastErrorText().empty(); }, 3000);
        // Collected before the check so that a call that ended too early shows its whole state
        // history in the failure text.
        std::string trace;
        for (const auto& st : run.states())
            trace += std::to_string(int(st.state)) + " " + st.text + "; ";
        EXPECT_FALSE(run.finished()) << "the call must stay until stop: " << trace;
        ASSERT_TRUE(run.stopAndJoin());
    }
    // An exact count, so a frame made up from corrupt bytes fails the case just as a lost one
    // does.
    EXPECT_EQ(run.frames().size(), c.frames);
    // In the branch above this is read after the stop, so it also shows that stopping put no
    // further error behind the caster's.
    EXPECT_EQ(run.lastErrorText(), c.error);
    // The whole history is searched because the accepted state is followed by the error state once
    // the caster closes.
    bool accepted = false;
    for (const auto& s : run.states())
        accepted |= s.state == rtkfeed_state_t::RECEIVE_RTCM_STREAM;
    EXPECT_EQ(accepted, c.streamAccepted);
    // Must end the test on failure, since front() on an empty vector is undefined.
    ASSERT_FALSE(run.states().empty());
    EXPECT_EQ(run.states().front().state, rtkfeed_state_t::IDLE);
    EXPECT_EQ(run.states().front().text, "Reset");
}

// A frame is its payload plus 6 bytes, 3 of header and 3 of CRC, so these are 25, 306 and 6 bytes
// long. The last one has no payload at all and checks the shortest length the framing allows.
const auto f1 = makeFrame(1005, 19);
const auto f2 = makeFrame(1077, 300);
const auto f3 = makeFrame(1230, 0);

// Accepted streams expect "RTCM Stream stopped" and a call that stays; refused ones expect a call
// that returns with no frame and no accepted state. The cases that split text over several steps
// use pauses of 100 or 150 ms so the parts tend to reach the client in separate reads. For
// example, IcyFramesInLaterReads cuts f1 after 7 bytes, so the client must keep the beginning of a
// frame from one read to the next.
INSTANTIATE_TEST_SUITE_P(
    Rtkfeed, ResponseTest,
    ::testing::Values(
        ResponseCase{"Icy", {{"ICY 200 OK\r\n" + frames({f1, f2})}}, true, 2, "RTCM Stream stopped", false, true},
        ResponseCase{"IcyFramesInLaterReads",
                     {{"ICY 200 OK\r\n"}, {asText(f1).substr(0, 7), 100}, {asText(f1).substr(7) + asText(f3), 100}},
                     true, 2, "RTCM Stream stopped", false, true},
        ResponseCase{"V2DataWithHeader", {{kV2Ok + frames({f1, f2, f3})}}, true, 3, "RTCM Stream stopped", false, true},
        ResponseCase{"V2ContentTypeWithParameters",
                     {{"HTTP/1.1 200 OK\r\nContent-Type: gnss/data;charset=binary\r\n\r\n" + frames({f1})}}, true, 1,
                     "RTCM Stream stopped", false, true},
        ResponseCase{"V2LowerCaseHeaderName", {{"HTTP/1.1 200 OK\r\ncontent-type: gnss/data\r\n\r\n"}}, true, 0,
                     "Protocol error", true, false},
        ResponseCase{"V2HeaderOverTwoReads",
                     {{"HTTP/1.1 200 OK\r\nContent-Type: gn"}, {"ss/data\r\n\r\n" + frames({f1}), 150}}, true, 1,
                     "RTCM Stream stopped", false, true},
        ResponseCase{"V2Unauthorized", {{"HTTP/1.1 401 Unauthorized\r\n\r\n"}}, true, 0, "Authorization failed", true,
                     false},
        ResponseCase{"V2UnauthorizedWithoutEmptyLine", {{"HTTP/1.0 401 Unauthorized\r\n"}}, true, 0,
                     "Authorization failed", true, false},
        ResponseCase{"V2NotFound", {{"HTTP/1.0 404 NOT FOUND\r\n\r\n"}}, true, 0, "Not found", true, false},
        ResponseCase{"V2Forbidden", {{"HTTP/1.1 403 Forbidden\r\n\r\n"}}, true, 0, "Bad request", true, false},
        ResponseCase{"IcyRefusal", {{"ICY 404 Not Found\r\n"}}, true, 0, "Protocol error", true, false},
        ResponseCase{"EmptyThenClose", {}, true, 0, "Protocol error", true, false},
        ResponseCase{"Garbage", {{"FOO BAR\r\n\r\n"}}, true, 0, "Protocol error", true, false},
        // TCP may cut the answer anywhere: the first bytes alone decide nothing.
        ResponseCase{"ShortFirstReadHttp", {{"HT"}, {"TP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n" + frames({f2}), 150}},
                     true, 1, "RTCM Stream stopped", false, true},
        ResponseCase{"ShortFirstReadIcy", {{"ICY 2"}, {"00 OK\r\n" + frames({f1}), 150}}, true, 1,
                     "RTCM Stream stopped", false, true},
        // A chunked body: the chunk lines never reach the frames, even when a
        // chunk boundary falls inside a frame.
        ResponseCase{"V2ChunkedBody",
                     {{"HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n"},
                      {chunked(frames({f1, f2, f3}), 100), 50}},
                     true, 3, "RTCM Stream stopped", false, true},
        // Corrupt bytes (a frame with a broken CRC) are dropped; the frames around
        // them arrive.
        ResponseCase{"BadCrcDropped",
                     {{"ICY 200 OK\r\n" + asText(f1) + [] {
                           auto bad = makeFrame(1074, 40);
                           // Byte 10 lies in the payload, which starts at byte 3. Preamble and
                           // length stay right, so the frame is recognised as one and fails only
                           // on its CRC; f3 behind it must still be found, which gives the two
                           // expected frames.
                           bad[10] ^= 0xFF;
                           return asText(bad);
                       }() + asText(f3)}},
                     true, 2, "RTCM Stream stopped", false, true}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return std::string(info.param.name); });

TEST(Rtkfeed, FramesArriveWholeAndUnchanged)
{
    // The connection stays open after the script, so no close and no error mixes with the frames.
    ScriptedCaster caster({{"ICY 200 OK\r\n" + frames({f1, f2, f3})}}, false);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MOUNT"); });
    // Ends the test when frames are missing, because the lines below index the first three.
    ASSERT_TRUE(run.waitForFrames(3, 5000));
    const auto got = run.frames();
    EXPECT_EQ(got[0], f1);
    EXPECT_EQ(got[1], f2);
    EXPECT_EQ(got[2], f3);
    EXPECT_EQ(got[2].size(), 6u);
    EXPECT_TRUE(run.stopAndJoin());
}

// ---- request --------------------------------------------------------------

TEST(Rtkfeed, RequestWithoutCredentialsOrPosition)
{
    ScriptedCaster caster({{kV2Ok}}, false);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MP1"); });
    const std::string request = caster.request();
    // Compares the whole header, so an Authorization or Ntrip-GGA line sent without being asked
    // for fails, and so does a change in the order of the lines.
    EXPECT_EQ(request, "GET /MP1 HTTP/1.1\r\nHost: 127.0.0.1\r\nNtrip-Version: Ntrip/2.0\r\n"
                       "User-Agent: NTRIP TarvexonClient/0.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(run.stopAndJoin());
}

// Checks the long form of the call: credentials and position both go into the header, and the
// position follows once more as data. The sentence is made with time 0, so a sending that left the
// stored time in place would show up in the time comparison.
TEST(Rtkfeed, RequestCarriesCredentialsAndPositionAndSendsThePositionAgain)
{
    ScriptedCaster caster({{kV2Ok}}, false);
    ClientRun run;
    const std::string gga = ntrip::Rtkfeed::generateNMEAString(0, 47.5, 8.25, 1, 12, 0.9f, 500.f, 48.f);
    // Taken before the call starts, while the other end of the span is taken at the check, so the
    // moment of sending lies between the two.
    const time_t before = std::time(nullptr);
    run.start([&](ntrip::Rtkfeed& f) {
        f.startRTCMDataStream("127.0.0.1", caster.port(), false, false, "MP1", "alice", "s3cret", gga);
    });
    const std::string request = caster.request();
    // HTTP Basic authentication sends user, colon and password joined and Base64 encoded. The CRLF
    // on both sides makes sure the token is the complete value of a line of its own.
    EXPECT_NE(request.find("\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\n"), std::string::npos) << request;
    EXPECT_TRUE(isStoredWithCurrentTime(ggaLine(request), gga, before, std::time(nullptr))) << request;
    // The sentence goes out once more right after the request.
    ASSERT_TRUE(eventually([&] { return caster.receivedAfterRequest().size() >= gga.size(); }, 5000));
    // Everything received after the header is compared, not just its beginning. An added line end
    // or a second sentence already received would make this fail.
    EXPECT_TRUE(isStoredWithCurrentTime(caster.receivedAfterRequest(), gga, before, std::time(nullptr)));
    EXPECT_TRUE(run.stopAndJoin());

    // The stored credentials survive into a later call of another form.
    ScriptedCaster second({{kV2Ok}}, false);
    // This run has an Rtkfeed of its own, so nothing carries over from the first call. The form of
    // startRTCMDataStream used below takes no credentials, so the ones sent can only come from
    // setUserAndPassword.
    ClientRun again;
    again.feed().setUserAndPassword("", "");
    again.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", second.port(), false, "MP2"); });
    EXPECT_NE(second.request().find("\r\nAuthorization: Basic Og==\r\n"), std::string::npos);
    EXPECT_TRUE(again.stopAndJoin());
}

// A sentence made once, long ago, goes out with the time of each sending: in the
// request of every call (the station's reconnect is a new call with the same
// sentence) and in the sentence sent after the request.
TEST(Rtkfeed, EveryCallSendsThePositionWithTheTimeOfSending)
{
    // Half a day old: its time field differs from the time of any sending below.
    const std::string stale =
        ntrip::Rtkfeed::generateNMEAString(std::time(nullptr) - 43200, -33.5, -70.25, 4, 9, 0.5f, 520.f, 30.f);
    // Each pass has its own caster and client and passes the same old text, so the second pass
    // shows that the new time does not depend on the client having been used before.
    for (int call = 0; call < 2; call++) {
        ScriptedCaster caster({{kV2Ok}}, false);
        ClientRun run;
        const time_t before = std::time(nullptr);
        run.start([&](ntrip::Rtkfeed& f) {
            f.startRTCMDataStream("127.0.0.1", caster.port(), false, false, "MP", "u", "p", stale);
        });
        const std::string request = caster.request();
        EXPECT_TRUE(isStoredWithCurrentTime(ggaLine(request), stale, before, std::time(nullptr))) << "call " << call;
        ASSERT_TRUE(eventually([&] { return caster.receivedAfterRequest().size() >= stale.size(); }, 5000));
        EXPECT_TRUE(isStoredWithCurrentTime(caster.receivedAfterRequest(), stale, before, std::time(nullptr)))
            << "call " << call;
        ASSERT_TRUE(run.stopAndJoin());
    }
}

// One input of ggaAtTime with its expected output. Where the sentence is to stay as it is, both
// texts are the same.
struct GgaTimeCase {
    const char* name;
    std::string sentence;
    std::string expected; // at 13:04:05 UTC
};

class GgaTimeTest : public ::testing::TestWithParam<GgaTimeCase> {};

TEST_P(GgaTimeTest, TimeFieldAndChecksumAreMadeAnew)
{
    // 3600 * 13 + 60 * 4 + 5 = 47045 seconds after the epoch is 13:04:05 UTC on its first day. The
    // fixed time makes the expected texts constant, with no need for a span of seconds as in the
    // tests that send.
    EXPECT_EQ(ntrip::ggaAtTime(GetParam().sentence, 3600 * 13 + 60 * 4 + 5), GetParam().expected);
}

// A sentence is rewritten whatever its talker and however its time field is written: "235959" and
// an empty field both become "130405.00", with the other fields untouched. It needs a checksum and
// a comma behind the time field: "$GPGGA,*47" has only the first comma and comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rtkfeed, GgaTimeTest,
    ::testing::Values(
        GgaTimeCase{"Generated", withChecksum("GPGGA,000000.00,4723.8645200,N,00832.7356460,E,1,12,0.90,488.00,M,,M,,"),
                    withChecksum("GPGGA,130405.00,4723.8645200,N,00832.7356460,E,1,12,0.90,488.00,M,,M,,")},
        // Another talker and a time field written without decimals.
        GgaTimeCase{"OtherTalker", withChecksum("GNGGA,235959,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
                    withChecksum("GNGGA,130405.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
        GgaTimeCase{"EmptyTimeField", withChecksum("GPGGA,,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
                    withChecksum("GPGGA,130405.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")},
        // Texts that are no GGA sentence go out as they are.
        GgaTimeCase{"Empty", "", ""},
        GgaTimeCase{"OtherSentence", withChecksum("GPRMC,000000.00,A,4807.038,N"),
                    withChecksum("GPRMC,000000.00,A,4807.038,N")},
        GgaTimeCase{"WithoutChecksum", "$GPGGA,000000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                    "$GPGGA,000000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"},
        GgaTimeCase{"OnlyTheHead", "$GPGGA,*47", "$GPGGA,*47"}),
    [](const ::testing::TestParamInfo<GgaTimeCase>& info) { return std::string(info.param.name); });

// ---- RTCM bound -----------------------------------------------------------

struct FloodCase {
    const char* name;
    // The length without the 6 bytes of framing, so 1023 gives frames of 1029 bytes and 0 gives
    // frames of 6.
    std::size_t payload;   // of every frame
    // A minimum: the body is filled with whole frames until it is reached, so slightly more may be
    // sent.
    std::size_t bytes;     // sent in all
    bool allPass;          // under the bound: every frame arrives
    int pieces = 1;        // sent in this many pieces, 100 ms apart
};

class RtcmBoundTest : public ::testing::TestWithParam<FloodCase> {};

// A caster that sends far more than the bound at once: what reaches the callback
// stays within the bound over the time the stream took, and is whole frames, also
// of the largest size; a stream under the bound passes whole.
TEST_P(RtcmBoundTest, PassesNoMoreThanTheBound)
{
    // The limit in bytes per second given to the client. What may pass over a stream is this rate
    // times its duration plus one burst of RTCM_BURST_BYTES.
    constexpr std::size_t kRate = 16 * 1024;
    const FloodCase& c = GetParam();
    const auto frame = makeFrame(1077, c.payload, 0xA5);
    std::string body;
    // With a payload of 200 a frame has 206 bytes, and 8192 bytes are reached after 40 frames, or
    // 8240 bytes. The body is thus a whole number of frames, and the division below leaves no
    // remainder.
    while (body.size() < c.bytes)
        body += asText(frame);
    const std::size_t sentFrames = body.size() / frame.size();
    std::vector<Step> script{{kV2Ok}};
    // Rounded up, so no more than the wanted number of pieces results. The sustained case has 637
    // frames in 40 pieces: (637 + 39) / 40 = 16 frames each, with 13 left for the last.
    const std::size_t framesPerPiece = (sentFrames + std::size_t(c.pieces) - 1) / std::size_t(c.pieces);
    // Cuts only between frames, and the first piece goes out without a pause. Forty pieces thus
    // take 39 pauses, or about 3.9 seconds.
    for (std::size_t i = 0; i < sentFrames; i += framesPerPiece)
        script.push_back({body.substr(i * frame.size(), framesPerPiece * frame.size()), i ? 100 : 0});
    // Closing after the last piece produces the "RTCM Stream stopped" state, which serves below as
    // the sign that the client has read the whole flood.
    ScriptedCaster caster(script, true);
    ClientRun run;
    // Set before the call starts, so the whole stream runs under this limit.
    run.feed().setRtcmByteRateLimit(kRate);
    const auto start = std::chrono::steady_clock::now();
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MP"); });
    ASSERT_TRUE(run.waitForState("RTCM Stream stopped", 60000));
    // The span includes connecting and the request, so it is no shorter than the stream itself.
    // That can only loosen the upper bound checked below, never make it too strict.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto got = run.frames();
    EXPECT_TRUE(run.stopAndJoin());
    // Every frame sent is the same, so one comparison finds frames that were cut or joined when
    // others were dropped between them.
    for (const auto& f : got)
        ASSERT_EQ(f, frame);
    if (c.allPass) {
        EXPECT_EQ(got.size(), sentFrames);
        return;
    }
    // One frame size holds for all, so the count times that size is the number of bytes passed.
    const double passed = double(got.size() * frame.size());
    // The bound of a bucket that starts full and refills at the rate: the burst plus what the
    // elapsed seconds added.
    EXPECT_LE(passed, double(ntrip::RTCM_BURST_BYTES) + seconds * double(kRate))
        << got.size() << " of " << sentFrames << " frames in " << seconds << " s";
    EXPECT_GE(got.size() * frame.size(), ntrip::RTCM_BURST_BYTES / 4) << "the stream still brings corrections";
    // Only the stream in pieces lasts long enough for the refill to show. After 4 seconds it must
    // have passed more than 0.25 * 3 * 16384 = 12288 bytes beyond the burst; the second taken off
    // and the quarter leave room for a slow machine.
    if (c.pieces > 1) {
        // After the burst the stream goes on bringing corrections, about at the bound.
        EXPECT_GT(passed, double(ntrip::RTCM_BURST_BYTES) + 0.25 * (seconds - 1.0) * double(kRate))
            << got.size() << " frames in " << seconds << " s";
    }
}

// The first case sends about 8 KiB, half of what the rate allows in one second, so nothing may be
// lost. The floods send 4 MiB of the largest frames and 2 MiB of 6-byte ones, the latter some
// 350000 frames. The sustained case has 640 KiB, which is 40 pieces of about 16 KiB, each nearly a
// full second's allowance every 100 ms.
INSTANTIATE_TEST_SUITE_P(
    Rtkfeed, RtcmBoundTest,
    ::testing::Values(FloodCase{"UnderTheBound", 200, 8 * 1024, true},
                      FloodCase{"FloodOfLargestFrames", 1023, 4 << 20, false},
                      FloodCase{"FloodOfSmallestFrames", 0, 2 << 20, false},
                      // Ten times the bound for four seconds.
                      FloodCase{"SustainedFloodOfLargestFrames", 1023, 640 << 10, false, 40}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.name); });

// ---- source tables --------------------------------------------------------

TEST(Rtkfeed, SourceTableOverManyReadsIsDeliveredOnce)
{
    // The script cuts this text at 20, inside the first line, and at 50, just before
    // ENDSOURCETABLE. The client must therefore join partial lines and must not take the end of a
    // read for the end of the table.
    const std::string table = "STR;MP1;Zurich;RTCM 3.2;\r\nSTR;MP2;Bern;RTCM 3.3;\r\nENDSOURCETABLE\r\n";
    ScriptedCaster caster({{"SOURCETABLE 200 OK\r\nServer: x\r\n\r\n"},
                           {table.substr(0, 20), 80},
                           {table.substr(20, 30), 80},
                           {table.substr(50), 80}},
                          true);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.listAvailableMountpoints("127.0.0.1", caster.port(), false); });
    ASSERT_TRUE(run.waitFinished(5000));
    // One entry means that the parts were collected and handed over together, not read by read.
    ASSERT_EQ(run.tables().size(), 1u);
    // The table is delivered without the header, so the Server line is not in it, but with its
    // ENDSOURCETABLE line.
    EXPECT_EQ(run.tables()[0], table);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The path without a mount point is what asks for the table.
    EXPECT_EQ(caster.request().rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

TEST(Rtkfeed, StreamAnsweredWithSourceTableEnds)
{
    // The caster keeps the connection open, so the call's end must come from reading the
    // ENDSOURCETABLE line and not from a close.
    ScriptedCaster caster(
        {{"HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\nSTR;OTHER;\r\nENDSOURCETABLE\r\n"}}, false);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "UNKNOWN"); });
    ASSERT_TRUE(run.waitFinished(5000));
    ASSERT_EQ(run.tables().size(), 1u);
    EXPECT_EQ(run.tables()[0], "STR;OTHER;\r\nENDSOURCETABLE\r\n");
    // No waiting is needed: the call has finished, so its states are already recorded.
    EXPECT_TRUE(run.waitForState("Receive available mountpoints", 0));
}

TEST(Rtkfeed, OversizedHeaderIsRefused)
{
    // 70 KiB without the empty line that would end a header. The caster neither closes nor sends
    // more, so the refusal has to come from the amount already received.
    ScriptedCaster caster({{"HTTP/1.1 200 OK\r\n" + std::string(70 * 1024, 'x')}}, false);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MP"); });
    ASSERT_TRUE(run.waitFinished(5000));
    EXPECT_EQ(run.lastErrorText(), "Protocol error");
}

// ---- network failures and stop --------------------------------------------

TEST(Rtkfeed, RefusedConnectionIsReported)
{
    const unsigned short port = freePort(); // nothing listens there
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", port, false, "MP"); });
    ASSERT_TRUE(run.waitFinished(5000));
    // Only the fixed beginning is compared, because the text behind it is the system's reason and
    // differs between platforms.
    EXPECT_EQ(run.lastErrorText().rfind("Socket connection failed with: ", 0), 0u) << run.lastErrorText();
}

TEST(Rtkfeed, StopEndsARunningStreamAndNothingFollows)
{
    ScriptedCaster caster({{"ICY 200 OK\r\n" + frames({f1})}}, false);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MP"); });
    ASSERT_TRUE(run.waitForFrames(1, 5000));
    // Called directly and not through stopAndJoin, so that the next line measures whether stop
    // alone ends the call.
    run.feed().stop();
    ASSERT_TRUE(run.waitFinished(3000)) << "stop must end the call";
    // Counted once the call has ended; the second stop inside stopAndJoin and the join must not
    // add a state to it.
    const std::size_t states = run.states().size();
    EXPECT_TRUE(run.stopAndJoin());
    EXPECT_EQ(run.states().size(), states);
    EXPECT_TRUE(run.lastErrorText().empty()) << "a stop reports nothing";
}

// A stop acts only on a call in progress. One made beforehand leaves no mark, so the next call
// connects and streams as usual and needs a stop of its own. Code that calls stop just before the
// call has begun cannot count on it.
TEST(Rtkfeed, StopBeforeTheCallIsLost)
{
    ScriptedCaster caster({{kV2Ok}}, false);
    ClientRun run;
    run.feed().stop();
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MP"); });
    ASSERT_TRUE(run.waitForState("Receive RTCM stream", 5000));
    EXPECT_FALSE(run.finished());
    EXPECT_TRUE(run.stopAndJoin());
}

// ---- TLS ------------------------------------------------------------------

class RtkfeedTls : public ::testing::Test {
protected:
    // Made once for all TLS tests, since each set means several runs of the openssl command.
    static void SetUpTestSuite() { certs = new TestCertificates(); }
    static void TearDownTestSuite() { delete certs; }
    void SetUp() override
    {
        if (!certs->ok)
            GTEST_SKIP() << "openssl could not make the test certificates";
        // OpenSSL reads this variable when the default certificate locations are loaded, so the
        // client accepts the test CA without one being installed on the machine. It has to be set
        // before the client sets up its TLS context.
        setenv("SSL_CERT_FILE", certs->ca.c_str(), 1);
    }
    // Runs after a skipped test too, and keeps the test CA from affecting tests that follow in the
    // same process.
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }
    static TestCertificates* certs;
};
TestCertificates* RtkfeedTls::certs = nullptr;

TEST_F(RtkfeedTls, VerifiedCasterStreams)
{
    ScriptedCaster::Tls tls{certs->serverCert, certs->serverKey};
    ScriptedCaster caster({{kV2Ok + frames({f1, f2})}}, false, &tls);
    ClientRun run;
    // The two flags after the port are TLS and insecure. TLS is on and insecure off, so the
    // certificate is verified.
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), true, false, "MP"); });
    ASSERT_TRUE(run.waitForFrames(2, 5000)) << run.lastErrorText();
    EXPECT_TRUE(run.waitForState("Establish secure connection", 0));
    EXPECT_EQ(run.frames()[1], f2);
    EXPECT_TRUE(run.stopAndJoin());
}

TEST_F(RtkfeedTls, UntrustedOrWrongHostCertificateFailsTheHandshake)
{
    // Two different reasons to fail: the self-signed certificate does not lead to the test CA,
    // while the other is signed for a different host name. A client that checked only the chain
    // would pass the first and miss the second.
    for (const auto& pair : {std::make_pair(certs->selfSignedCert, certs->selfSignedKey),
                             std::make_pair(certs->otherHostCert, certs->otherHostKey)}) {
        ScriptedCaster::Tls tls{pair.first, pair.second};
        ScriptedCaster caster({{kV2Ok + frames({f1})}}, false, &tls);
        ClientRun run;
        run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), true, false, "MP"); });
        ASSERT_TRUE(run.waitFinished(5000)) << pair.first;
        EXPECT_EQ(run.lastErrorText().rfind("SSL handshake failed with: ", 0), 0u) << run.lastErrorText();
        // The caster has a frame ready in its script; none may arrive when the handshake has
        // failed.
        EXPECT_TRUE(run.frames().empty());
    }
}

// The same self-signed certificate that fails the test above is accepted once the insecure flag is
// set.
TEST_F(RtkfeedTls, InsecureAcceptsSelfSigned)
{
    ScriptedCaster::Tls tls{certs->selfSignedCert, certs->selfSignedKey};
    ScriptedCaster caster({{"ICY 200 OK\r\n" + frames({f1})}}, false, &tls);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), true, true, "MP"); });
    ASSERT_TRUE(run.waitForFrames(1, 5000)) << run.lastErrorText();
    EXPECT_TRUE(run.stopAndJoin());
}

// ---- deadlines and streams without RTCM ------------------------------------

// The caster: it answers one byte every 8 s, so each read comes well
// within its own 10 s timeout, and the request still ends at the answer deadline.
TEST(Rtkfeed, CasterTricklingItsAnswerEndsAtTheDeadline)
{
    // The answer has 44 characters. With the first sent at once and the others 8 s apart, it would
    // be complete only after 43 * 8 = 344 s.
    const std::string answer = kV2Ok;
    std::vector<Step> trickle;
    for (char c : answer)
        trickle.push_back({std::string(1, c), trickle.empty() ? 0 : 8000});
    ScriptedCaster caster(trickle, false);
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) { f.startRTCMDataStream("127.0.0.1", caster.port(), false, "MOUNT"); });
    // Waits for the library's real deadline plus 30 s of slack, which makes this a slow test.
    ASSERT_TRUE(run.waitFinished(int(std::chrono::milliseconds(ntrip::ANSWER_DEADLINE).count()) + 30000))
        << "the call must end by itself";
    EXPECT_EQ(run.lastErrorText(), "Response timed out");
    const auto states = run.states();
    // Guards the index below, which counts back two from the end.
    ASSERT_GE(states.size(), 2u);
    // The last state is the error, so the one before it shows how far the call had come: the
    // request was sent and no answer accepted.
    EXPECT_EQ(states[states.size() - 2].text, "Request data from server");
    for (const auto& st : states)
        EXPECT_NE(st.state, rtkfeed_state_t::RECEIVE_RTCM_STREAM);
}

// One request on a session of its own with shortened deadlines, run on this
// thread until it has a result, until enough frames came, or for at most 20 s.
struct SessionRun {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> tables;
    std::vector<std::string> errors;
    bool accepted = false;
    // The future yields an unsigned 16-bit value, so -1 cannot be mistaken for a result.
    int result = -1; // none
};

// Drives the session's io_context on the calling thread, so the callbacks run inside run_for and
// fill the result without a lock. The loop ends on a result, on enough frames or after 20 s. In
// the last two cases the result stays -1.
SessionRun runSession(unsigned short port, bool table, std::chrono::milliseconds answer,
                      std::chrono::milliseconds sourceTable, std::chrono::milliseconds rtcm, std::size_t stopAtFrames)
{
    SessionRun out;
    // Declared before the session that refers to it, so it is destroyed after it.
    boost::asio::io_context ioc;
    ntrip::RtkfeedSession session(ioc);
    session.setDeadlines(answer, sourceTable, rtcm);
    session.registerRTCMMessageCallback([&](ntrip::RTCMMessagePtr f) { out.frames.push_back(*f); });
    session.registerAvailableMountpointsCallback([&](const std::string& t) { out.tables.push_back(t); });
    session.registerStatusChangeCallback([&](rtkfeed_state_t state, std::string_view text) {
        // The text comes as a view, so it is copied into a string that can outlive the callback.
        if (state == rtkfeed_state_t::NTRIP_ERROR)
            out.errors.emplace_back(text);
        out.accepted |= state == rtkfeed_state_t::RECEIVE_RTCM_STREAM;
    });
    std::future<uint16_t> result = table ? session.listAvailableMountpoints("127.0.0.1", port, false, false)
                                         : session.startRTCMDataStream("127.0.0.1", port, false, false, "MP");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        // A look without waiting. Blocking on the future would hang, because the work that fulfils
        // it runs on this same thread.
        if (result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) {
            out.result = result.get();
            break;
        }
        // Zero turns this exit off, so a case that expects an error runs until the session reports
        // its result.
        if (stopAtFrames > 0 && out.frames.size() >= stopAtFrames)
            break;
        // An io_context that has run out of work is stopped, and a later run_for would return at
        // once without this.
        ioc.restart();
        // Short slices let the loop look at the result and the frame count about every 50 ms.
        ioc.run_for(std::chrono::milliseconds(50));
    }
    return out;
}

std::vector<uint8_t> garbage(std::size_t size)
{
    // Bytes with false preambles among them, as a wrong mount point's binary data
    // or a stream of another format would bring.
    std::vector<uint8_t> bytes(size);
    // A fixed start value, so every run of the tests sends the same bytes and a shorter sequence
    // is the beginning of a longer one.
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // About one byte in seven becomes 0xD3, the RTCM 3 preamble, so the framer keeps starting
        // on frames that then fail their CRC.
        b = (x >> 16) % 7 == 0 ? 0xD3 : uint8_t(x >> 24);
    }
    return bytes;
}

std::vector<Step> repeated(const std::string& bytes, int count, int delayMs)
{
    return std::vector<Step>(std::size_t(count), Step{bytes, delayMs});
}

// The text one byte at a time, each after the pause.
std::vector<Step> trickled(const std::string& text, int delayMs)
{
    std::vector<Step> steps;
    // The first character waits too, unlike in the test with the 8 s pauses.
    for (char c : text)
        steps.push_back({std::string(1, c), delayMs});
    return steps;
}

// Joins two scripts so that a header step can stand in front of repeated ones within a single
// expression in the table below.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DeadlineCase {
    const char* name;
    std::vector<Step> script;
    bool table;              // a source-table request
    // The deadline under test is about a second or two, while the others are 60 s, beyond the 20 s
    // that runSession allows. Whichever fires is therefore the one the case is about. Only
    // ValidFramesKeepTheStream shortens two of them, and neither may fire.
    int answerMs, tableMs, rtcmMs;
    std::size_t frames;      // frames that must arrive (and, with no error, where the run stops)
    std::string error;       // the one NTRIP_ERROR text, empty for none
    int result;              // -1: no result
};

class DeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(DeadlineTest, EndsOrKeepsTheRequest)
{
    const DeadlineCase& c = GetParam();
    // The caster never closes by itself, so an end of the request can only come from the session's
    // own deadlines and bounds.
    ScriptedCaster caster(c.script, false);
    const SessionRun run = runSession(caster.port(), c.table, std::chrono::milliseconds(c.answerMs),
                                      std::chrono::milliseconds(c.tableMs), std::chrono::milliseconds(c.rtcmMs),
                                      c.error.empty() ? c.frames : 0);
    EXPECT_EQ(run.frames.size(), c.frames);
    // The message after the check is evaluated only when the check fails, and then the vector has
    // a first element.
    if (c.error.empty()) {
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    } else {
        // Reported once: nothing still pending reports after the request was ended.
        ASSERT_EQ(run.errors.size(), 1u) << (run.errors.empty() ? std::string() : run.errors.back());
        EXPECT_EQ(run.errors.front(), c.error);
    }
    EXPECT_EQ(run.result, c.result);
    // Holds for the source-table case as well: a table cut off by its deadline is not delivered in
    // part.
    EXPECT_TRUE(run.tables.empty());
}

const auto good = asText(makeFrame(1077, 120));
const std::string badCrc = [] {
    auto f = makeFrame(1077, 120);
    // The last byte belongs to the CRC, so one flipped bit there spoils the check and leaves
    // header and payload right.
    f.back() ^= 0x01;
    return asText(f);
}();

// The trickles outlast their deadlines: 44 header characters at 150 ms take 6.6 s and 40 table
// lines take 6 s, both against 1.5 s. ValidFrameThenGarbage shows that one good frame does not
// exempt a stream from the time bound. ValidFramesKeepTheStream runs 16 * 250 ms = 4 s, past both
// its 1 s answer deadline and its 1.5 s bound, but a valid frame comes every 250 ms, so it goes on
// without an error or result.
INSTANTIATE_TEST_SUITE_P(
    Rtkfeed, DeadlineTest,
    ::testing::Values(
        // Every read restarts the step's own timeout; the answer's deadline still ends it.
        DeadlineCase{"HeaderTrickle", trickled(kV2Ok, 150), false, 1500, 60000, 60000, 0, "Response timed out", 404},
        DeadlineCase{"SourceTableTrickle",
                     std::vector<Step>{{"SOURCETABLE 200 OK\r\n\r\n"}} + repeated("STR;MP;x;RTCM 3.2;\r\n", 40, 150),
                     true, 60000, 1500, 60000, 0, "Source table timed out", 404},
        // A stream that never ends in a frame with a valid CRC: the byte bound ends
        // it at once, long before the time bound.
        DeadlineCase{"GarbageAfterIcy", {{"ICY 200 OK\r\n" + asText(garbage(40000))}}, false, 60000, 60000, 60000, 0,
                     "No valid RTCM data", 400},
        DeadlineCase{"GarbageAfterV2Ok", {{kV2Ok}, {asText(garbage(40000)), 100}}, false, 60000, 60000, 60000, 0,
                     "No valid RTCM data", 400},
        // Few bytes, or frames whose CRC is wrong, keep coming: the time bound ends it.
        DeadlineCase{"GarbageTrickle",
                     std::vector<Step>{{"ICY 200 OK\r\n"}} + repeated(asText(garbage(64)), 40, 150), false, 60000,
                     60000, 1500, 0, "No valid RTCM data", 400},
        DeadlineCase{"WrongCrcFramesOnly", std::vector<Step>{{"ICY 200 OK\r\n"}} + repeated(badCrc, 40, 150), false,
                     60000, 60000, 1500, 0, "No valid RTCM data", 400},
        DeadlineCase{"ValidFrameThenGarbage",
                     std::vector<Step>{{"ICY 200 OK\r\n" + good}} + repeated(asText(garbage(64)), 40, 150), false,
                     60000, 60000, 1500, 1, "No valid RTCM data", 400},
        // Valid frames keep the stream, for longer than the time bound, and the answer's
        // deadline no longer applies once the stream was accepted.
        DeadlineCase{"ValidFramesKeepTheStream",
                     std::vector<Step>{{"ICY 200 OK\r\n"}} + repeated(badCrc + good, 16, 250), false, 1000, 60000,
                     1500, 16, "", -1}),
    [](const ::testing::TestParamInfo<DeadlineCase>& info) { return std::string(info.param.name); });

// ---- str2str, a real caster ------------------------------------------------

TEST(RtkfeedStr2Str, CorrectionsFromARealCaster)
{
    Str2Str caster("base", "pa55", "ZURICH");
    if (!caster.ok())
        GTEST_SKIP() << "str2str (Debian package rtklib) is not installed or did not start";
    ASSERT_TRUE(caster.connectInput());

    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) {
        f.startRTCMDataStream("127.0.0.1", caster.casterPort(), false, false, "ZURICH", "base", "pa55", "");
    });
    // Sending starts only when the stream is accepted, because the comparison below wants every
    // frame from the first one on.
    ASSERT_TRUE(run.waitForState("Receive RTCM stream", 5000)) << run.lastErrorText();
    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 20; ++i) {
        // Types run through 1074 to 1077, payloads grow from 20 to 20 + 47 * 19 = 913 bytes, and
        // the fill byte is the index. No two frames are alike, so a lost, repeated or swapped one
        // fails the comparison.
        sent.push_back(makeFrame(uint16_t(1074 + i % 4), std::size_t(20 + 47 * i), uint8_t(i)));
        ASSERT_TRUE(caster.send(sent.back()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(run.waitForFrames(sent.size(), 5000)) << run.frames().size();
    EXPECT_EQ(run.frames(), sent);

    // The caster goes away: the stream has stopped, and the call waits for stop.
    caster.stop();
    // Any error text will do, since the exact one depends on how the connection ended.
    EXPECT_TRUE(run.waitFor([&] { return !run.lastErrorText().empty(); }, 12000));
    EXPECT_TRUE(run.stopAndJoin());
}

TEST(RtkfeedStr2Str, WrongPasswordIsReported)
{
    Str2Str caster("base", "pa55", "ZURICH");
    if (!caster.ok())
        GTEST_SKIP() << "str2str (Debian package rtklib) is not installed or did not start";
    ClientRun run;
    run.start([&](ntrip::Rtkfeed& f) {
        f.startRTCMDataStream("127.0.0.1", caster.casterPort(), false, false, "ZURICH", "base", "wrong", "");
    });
    // A refused login ends the call by itself, so no stop is needed before the error is read.
    ASSERT_TRUE(run.waitFinished(8000));
    EXPECT_EQ(run.lastErrorText(), "Authorization failed");
}

// ---- framing, directly ----------------------------------------------------

TEST(RtkfeedFramer, FrameSizesSplitsAndJunk)
{
    // The io_context is never run: appendRTCMData is called directly, and the frames are in the
    // list as soon as it returns.
    boost::asio::io_context ioc;
    ntrip::RtkfeedSession session(ioc);
    std::vector<std::vector<uint8_t>> got;
    session.registerRTCMMessageCallback([&](ntrip::RTCMMessagePtr f) { got.push_back(*f); });

    const auto empty = makeFrame(0, 0);
    const auto largest = makeFrame(1230, 1023);
    // Junk without a preamble; its last byte, 0xD2, is one below 0xD3. The framer has to pass over
    // it to reach the first frame.
    std::vector<uint8_t> stream = {'$', 'G', 'P', 0x00, 0xD2};
    stream.insert(stream.end(), empty.begin(), empty.end());
    stream.insert(stream.end(), largest.begin(), largest.end());
    // Split the stream in odd places.
    for (std::size_t i = 0; i < stream.size(); i += 37) {
        // The stream has 5 + 6 + 1029 = 1040 bytes, so it goes in as 28 pieces of 37 and a last
        // one of 4. The first piece holds the junk, the whole empty frame and the first 26 bytes
        // of the largest.
        const auto end = std::min(stream.size(), i + 37);
        session.appendRTCMData(stream.begin() + long(i), stream.begin() + long(end));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 6u);
    // 3 bytes of header, 1023 of payload and 3 of CRC; 1023 is the most that the 10-bit length
    // field can announce.
    EXPECT_EQ(got[1].size(), 1029u);
    EXPECT_EQ(got[1], largest);
}

TEST(RtkfeedFramer, FrameHiddenBehindAFalsePreambleIsFound)
{
    boost::asio::io_context ioc;
    ntrip::RtkfeedSession session(ioc);
    std::vector<std::vector<uint8_t>> got;
    session.registerRTCMMessageCallback([&](ntrip::RTCMMessagePtr f) { got.push_back(*f); });
    // 0xD3 0x00 0x10 announces 16 bytes that are not there: a real frame follows.
    std::vector<uint8_t> stream = {0xD3, 0x00, 0x10};
    // The false header claims 3 + 16 + 3 = 22 bytes, which reach into this 25-byte frame. When
    // that CRC fails, the search has to go on right behind the false preamble; skipping all 22
    // bytes would lose the real frame.
    const auto real = makeFrame(1005, 19);
    stream.insert(stream.end(), real.begin(), real.end());
    // The zeros hold no preamble, so they add bytes behind the real frame without offering
    // another.
    stream.resize(stream.size() + 30, 0x00);
    session.appendRTCMData(stream.begin(), stream.end());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], real);
}

TEST(RtkfeedFramer, WithoutCallbackFramesAreDropped)
{
    boost::asio::io_context ioc;
    ntrip::RtkfeedSession session(ioc);
    const auto f = makeFrame(1005, 19);
    session.appendRTCMData(f.begin(), f.end());
    // There is no result to compare; the test passes when the call returns without a callback
    // registered.
    SUCCEED();
}

// ---- GGA ------------------------------------------------------------------

struct GgaCase {
    const char* name;
    time_t utc;
    double lat, lon;
    uint8_t fix, sats;
    float eph, alt, msl;
    std::string body; // between "$" and "*", empty when no sentence
};

class GgaTest : public ::testing::TestWithParam<GgaCase> {};

TEST_P(GgaTest, Sentence)
{
    const GgaCase& c = GetParam();
    const std::string s = ntrip::Rtkfeed::generateNMEAString(c.utc, c.lat, c.lon, c.fix, c.sats, c.eph, c.alt, c.msl);
    // An empty expected body means that no sentence at all is made, not one with empty fields.
    if (c.body.empty()) {
        EXPECT_EQ(s, "");
        return;
    }
    char tail[8];
    // Uses the library's own checksum function, which is checked against a known sentence in the
    // last test.
    std::snprintf(tail, sizeof tail, "*%02X", ntrip::Rtkfeed::calculateNMEAChecksum(c.body));
    EXPECT_EQ(s, "$" + c.body + tail);
}

// Coordinates are written as degrees and minutes: 47.397742 is 47 degrees and 0.397742 * 60 =
// 23.86452 minutes, so "4723.8645200", and longitudes get three degree digits. In MinuteCarry
// 59.999999994 minutes would round to 60.0000000, so the degree goes up to 48. An altitude that is
// not a number leaves only its field empty, while a latitude or longitude that is not a number or
// out of range gives no sentence.
INSTANTIATE_TEST_SUITE_P(
    Rtkfeed, GgaTest,
    ::testing::Values(
        GgaCase{"Zurich", 3600 * 13 + 60 * 4 + 5, 47.397742, 8.5455941, 1, 12, 0.9f, 488.f, 48.5f,
                "GPGGA,130405.00,4723.8645200,N,00832.7356460,E,1,12,0.90,488.00,M,48.50,M,,"},
        GgaCase{"ZeroIsSouthWest", 0, 0.0, 0.0, 0, 3, 1.f, 0.f, 0.f,
                "GPGGA,000000.00,0000.0000000,S,00000.0000000,W,0,03,1.00,0.00,M,0.00,M,,"},
        GgaCase{"SouthernWestern", 86399, -33.5, -70.25, 4, 9, 0.5f, 520.f, 30.f,
                "GPGGA,235959.00,3330.0000000,S,07015.0000000,W,4,09,0.50,520.00,M,30.00,M,,"},
        // Minutes that round to 60 carry into the degree.
        GgaCase{"MinuteCarry", 0, 47.9999999999, 8.9999999999, 1, 10, 1.f, 1.f, 1.f,
                "GPGGA,000000.00,4800.0000000,N,00900.0000000,E,1,10,1.00,1.00,M,1.00,M,,"},
        GgaCase{"NotANumberAltitudeLeavesFieldEmpty", 0, 1.0, 1.0, 1, 10, 1.f, std::nanf(""), std::nanf(""),
                "GPGGA,000000.00,0100.0000000,N,00100.0000000,E,1,10,1.00,,M,,M,,"},
        GgaCase{"NotANumberLatitude", 0, std::nan(""), 1.0, 1, 10, 1.f, 1.f, 1.f, ""},
        GgaCase{"OutOfRange", 0, 91.0, 1.0, 1, 10, 1.f, 1.f, 1.f, ""},
        GgaCase{"HugeLongitude", 0, 1.0, 1e300, 1, 10, 1.f, 1.f, 1.f, ""}),
    [](const ::testing::TestParamInfo<GgaCase>& info) { return std::string(info.param.name); });

TEST(Rtkfeed, ChecksumOfKnownSentence)
{
    // With no characters to combine, the XOR stays at its start value of 0.
    EXPECT_EQ(ntrip::Rtkfeed::calculateNMEAChecksum(""), 0);
    // A sentence whose checksum receivers agree on.
    EXPECT_EQ(ntrip::Rtkfeed::calculateNMEAChecksum(
                  "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
              0x47);
}
