// The camera-trigger reader of the older PX4 log format on fuzzed logs.

#include "FuzzDriver.h"

#include "GeoTagFixtures.h"
#include "ULogParser.h"

#include <QCoreApplication>

using namespace GeoTagFixtures;

// Writes two small logs with PX4LogWriter as seeds and passes inputs to a new PX4LogParser in
// memory, without a file. An input is accepted if the parser succeeds and gives at least one
// feedback packet.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    PX4LogWriter triggers;
    for (int i = 0; i < 4; ++i) {
        triggers.other();
        // The ull factor keeps the product in 64 bits. The last round, i = 3, writes 4000000 here
        // and then the position 47.4007, 8.5486, 491.
        triggers.trigger(1000000ull * static_cast<quint64>(i + 1), i);
        triggers.position(47.3977 + i * 0.001, 8.5456 + i * 0.001, 488.0f + i);
    }
    triggers.other();
    // Three triggers share a single position here, and their second arguments jump from 3 to 30.
    PX4LogWriter sparse;
    sparse.trigger(5000000ull, 3);
    sparse.other();
    sparse.trigger(6000000ull, 30);
    sparse.position(-33.9, 151.2, 20.0f);
    sparse.trigger(7000000ull, 31);
    sparse.other();

    Fuzz::Target target;
    target.name = QStringLiteral("PX4LogParser");
    target.seeds = { triggers.data(), sparse.data() };
    // The lengths are given because some entries contain zero bytes, at which a plain C string
    // would end.
    target.dictionary = {
        QByteArray("\xA3\x95", 2), QByteArray("\xA3\x95\x37", 3), QByteArray("\xA3\x95\x10", 3),
        QByteArray("\xA3\x95\x80\x37\x0f", 5), QByteArray("\xA3\x95\x80\x10\x0f", 5), QByteArray("\xA3\x95\x80\x10\x00", 5),
        QByteArray("\xA3\x95\x80\x37\xff", 5), QByteArray("\xA3\x95\x05\x00\x00", 5), QByteArray("\xff\xff\xff\x7f", 4),
        QByteArray("\x00\x00\x00\x80", 4),
    };
    target.run = [](const QByteArray& input) {
        QByteArray log = input;
        QList<GeoTagWorker::cameraFeedbackPacket> feedback;
        PX4LogParser parser;
        return parser.getTagsFromLog(log, feedback) && !feedback.isEmpty();
    };
    return Fuzz::run(target);
}
