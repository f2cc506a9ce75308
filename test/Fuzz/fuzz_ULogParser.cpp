// The camera_capture reader of ULog flight logs on fuzzed logs, as geotagging runs it.

#include "FuzzDriver.h"

#include "GeoTagFixtures.h"
#include "ULogParser.h"

#include <QCoreApplication>

using namespace GeoTagFixtures;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    ULogWriter reordered;
    // The subscription to id 7 comes before the format it refers to, so a reader meets the id
    // while the layout is still unknown.
    reordered.subscribe(7);
    reordered.format();
    reordered.message('P', QByteArray("\x0b" "int32_t SYS_AUTOSTART" "\x10\x27\x00\x00", 27));
    for (const Capture& c : capturesWithSequences(5, 3)) {
        reordered.capture(7, c);
    }
    ULogWriter otherOrder;
    // The places of the fields follow only from this text: result takes byte 0, the padding 1 to
    // 7, lat begins at 8, seq at 32 and timestamp at 36.
    otherOrder.format("camera_capture:int8_t result;uint8_t[7] _padding0;double lat;double lon;float alt;"
                      "float ground_distance;uint32_t seq;uint64_t timestamp;uint64_t timestamp_utc;bool[2] x;char[6] y;");
    otherOrder.subscribe(2);
    // The first two bytes are the id subscribed above, low byte first.
    otherOrder.message('D', QByteArray("\x02\x00", 2) + QByteArray(56, '\x11'));

    Fuzz::Target target;
    target.name = QStringLiteral("ULogParser");
    target.seeds = {
        ULogWriter::withCaptures(capturesWithSequences(0, 3)),
        reordered.data(),
        otherOrder.data(),
    };
    // The array lengths sit at the edges of integer types: 65535 and 65536, 2147483647, and
    // 4294967296, which no longer fits in 32 bits.
    target.dictionary = {
        QByteArray("ULog\x01\x12\x35", 7), "camera_capture:", "camera_capture", "uint64_t timestamp;",
        "uint64_t timestamp_utc;", "uint32_t seq;", "double lat;", "double lon;", "float alt;", "float ground_distance;",
        "int8_t result;", "uint8_t[3] _padding0;", "float[4] q;", "[", "]", "[0]", "[-5]", "[65535]", "[65536]",
        "[2147483647]", "[4294967296]", "char", "bool", "int16_t", "unknown_t", ";", ":", " ", "_padding",
        QByteArray("\x00", 1), QByteArray("\x03\x00", 2), QByteArray("\xff\xff", 2), "F", "A", "D", "I", "P",
    };
    target.run = [](const QByteArray& input) {
        // A copy, a new list and a new parser for each input, so no result depends on the log
        // before.
        QByteArray log = input;
        QList<GeoTagWorker::cameraFeedbackPacket> feedback;
        QString error;
        ULogParser parser;
        return parser.getTagsFromLog(log, feedback, error);
    };
    return Fuzz::run(target);
}
