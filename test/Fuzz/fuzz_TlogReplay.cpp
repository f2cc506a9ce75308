// Telemetry logs played back by the log replay link on fuzzed files: loaded, played to
// the end at a pace that makes every packet due at once, the playhead moved about as the
// replay bar does, and every packet through the station's receive path.

#include "FuzzDriver.h"

#include "FakeVehicle.h"
#include "LinkManager.h"
#include "LogReplayLink.h"
#include "MAVLinkProtocol.h"
#include "comm/links/TestLinkHost.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// One log entry: eight bytes of timestamp in microseconds, then the frame as it goes over the
// wire. The byte order can be chosen because the second seed stores its stamps low byte first.
QByteArray record(quint64 timestampUs, const mavlink_message_t& message, bool littleEndian = false)
{
    uchar stamp[8];
    if (littleEndian) {
        qToLittleEndian<quint64>(timestampUs, stamp);
    } else {
        qToBigEndian<quint64>(timestampUs, stamp);
    }
    return QByteArray(reinterpret_cast<const char*>(stamp), 8) + FakeVehicle::frame(message);
}

mavlink_message_t heartbeat(uint8_t seq, bool mavlink1 = false)
{
    // The pack call numbers the message from the channel's own counter, so finalize is handed the
    // sequence number the caller wants.
    mavlink_message_t m;
    mavlink_msg_heartbeat_pack_chan(1, 1, MAVLINK_COMM_0, &m, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, seq, MAV_STATE_ACTIVE);
    FakeVehicle::finalize(m, 1, 1, seq, mavlink1);
    return m;
}

mavlink_message_t statusText(uint8_t seq)
{
    mavlink_message_t m;
    mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &m, MAV_SEVERITY_INFO, "Takeoff detected", 0, 0);
    FakeVehicle::finalize(m, 1, 1, seq, false);
    return m;
}

mavlink_message_t paramValue(uint8_t seq)
{
    mavlink_message_t m;
    // Parameter 17 of a set of 900: the log holds one value out of a list that never becomes
    // complete.
    mavlink_msg_param_value_pack_chan(1, 1, MAVLINK_COMM_0, &m, "MPC_XY_VEL_MAX", 12.0f, MAV_PARAM_TYPE_REAL32, 900, 17);
    FakeVehicle::finalize(m, 1, 1, seq, false);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Settings and standard paths are turned away from the user's own before the station objects
    // are made, so the run neither reads nor changes a real configuration.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TlogReplayFuzz"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    // Temporary files made from here on land in the same folder, which is removed with dir when
    // main returns.
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    // Lets signals that carry a LinkInterface pointer be queued from one thread to another.
    qRegisterMetaType<LinkInterface*>("LinkInterface*");

    TestLinkHost host;
    host.unitTestMode = true;
    MAVLinkProtocol protocol(nullptr, nullptr);
    LinkManager manager(nullptr, nullptr);
    manager.setMavlinkProtocol(&protocol);
    manager.setToolbox(nullptr);
    const QString path = dir.filePath(QStringLiteral("flight.tlog"));

    const quint64 t0 = 1700000000000000ull;
    QByteArray flight;
    for (int i = 0; i < 6; ++i) {
        // Rounds are 250000 microseconds apart, so the six of them span 1.25 seconds.
        const quint64 t = t0 + static_cast<quint64>(i) * 250000ull;
        // The numbers 3i, 3i+1 and 3i+2 run from 0 to 17 without a gap, so the intact log shows no
        // lost packets.
        flight += record(t, heartbeat(static_cast<uint8_t>(3 * i)));
        flight += record(t + 1000, statusText(static_cast<uint8_t>(3 * i + 1)));
        flight += record(t + 2000, paramValue(static_cast<uint8_t>(3 * i + 2)));
    }
    QByteArray otherWriter;
    for (int i = 0; i < 4; ++i) {
        // Odd entries are MAVLink 1 frames and even ones MAVLink 2, so both framings occur in one
        // log.
        otherWriter += record(t0 + static_cast<quint64>(i) * 1000000ull, heartbeat(static_cast<uint8_t>(i), i % 2), true);
    }

    // Most of the file a stretch in which no packet lies, between the first and the last
    // seconds of the flight: every move of the playhead meets it.
    QByteArray stretch;
    for (int i = 0; i < 3; ++i) {
        stretch += record(t0 + static_cast<quint64>(i) * 1000000ull, heartbeat(static_cast<uint8_t>(i)));
    }
    // 0xfd is the start byte of a MAVLink 2 frame, so a search for the next packet finds a
    // possible start at each of these 49152 bytes.
    stretch += QByteArray(48 * 1024, '\xfd');
    for (int i = 3; i < 6; ++i) {
        stretch += record(t0 + static_cast<quint64>(i) * 1000000ull, heartbeat(static_cast<uint8_t>(i)));
    }

    Fuzz::Target target;
    target.name = QStringLiteral("TlogReplay");
    target.seeds = { flight, otherWriter, stretch };
    target.dictionary = {
        QByteArray("\xfd", 1), QByteArray("\xfe", 1), QByteArray("\xfd\x09\x00\x00", 4), QByteArray("\xfe\x09", 2),
        QByteArray("\x00\x06\x0b\x0e\x5c\x1a\x40\x00", 8), QByteArray("\x00\x00\x00\x00\x00\x00\x00\x00", 8),
        QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff", 8), QByteArray("\x00\x40\x5c\x1a\x0e\x0b\x06\x00", 8),
        QByteArray("\x01\x01", 2), QByteArray("\x00\x00\x00", 3), QByteArray("\x16\x00\x00", 3), QByteArray("\xfd\xff", 2),
    };
    target.run = [&](const QByteArray& input) {
        if (!Fuzz::writeFile(path, input)) {
            return false;
        }
        // The host outlives the inputs and its messages add up, so only a growth from this count
        // belongs to the present file.
        const int before = host.criticalMessages.size();
        // The pointer turns null if the link is deleted while events are processed, which is why
        // it is tested again after each such stretch.
        QPointer<LogReplayLink> link = manager.startLogReplay(path);
        if (!link) {
            return false;
        }
        int ends = 0;
        QObject::connect(link, &LogReplayLink::playbackAtEnd, &app, [&ends]() { ++ends; });
        // As the replay bar: its controller, the fastest pace, play (again, should the log
        // have ended before the connection above).
        LogReplayLinkController controller;
        controller.setLink(link);
        controller.setPlaybackSpeed(1e15);
        controller.setIsPlaying(true);
        // Ends when the link is gone, has reported the end of the log or has finished without
        // reporting it. Without the last two tests a log that breaks off would hang here.
        while (link && ends == 0 && !link->isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // A log that brought up a critical message counts as refused, even if its end was reached.
        const bool played = ends > 0 && host.criticalMessages.size() == before;
        if (link && played) {
            // Forward and back: the middle, the start, nearly the end, then early again, so
            // seeking is tried in both directions.
            for (double percent : { 50.0, 0.0, 99.5, 12.5 }) {
                controller.setPercentComplete(percent);
            }
        }
        // The controller lets go of the link before the link is taken down.
        controller.setLink(nullptr);
        if (link) {
            manager.disconnectLink(link);
        }
        // Disconnecting finishes through the event loop. The next input writes the same path, so
        // it must not begin while a link is still there.
        while (!manager.links().isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return played;
    };
    // The status is kept so that the links are closed while the manager, the protocol and the host
    // still exist.
    const int status = Fuzz::run(target);
    manager.disconnectAll();
    return status;
}
