// The whole program's GUI thread while its vehicle floods it with status texts, 100 a
// second, against the same program while the vehicle is idle (heartbeats only), in one
// run. The figures: the longest time the GUI thread was held up (a 5 ms timer on the GUI
// thread, late by that much), how often it was held up more than 16 ms, the 99th
// percentile of the hold-ups, and the GUI thread's CPU share. The flood comes as
// warnings of a new text each time (each one listed, counted unread and shown in the
// window's message area), as one repeated error (the area counts it), and as new texts
// with the vehicle's message list open. A last case floods it with 720,000 chunks of one
// chunked text, 8,000 a second (as a vehicle whose text never ends would send them), and
// adds the program's resident memory: what it held before, its peak through the flood and
// the seconds after it, and the growth between the two.
//
// The vehicle is the fake vehicle (with parameters, so its connect sequence ends) over
// UDP loopback; the status texts come from a thread of their own, so the sender adds
// nothing to the GUI thread, through the vehicle's own socket (the program takes the
// vehicle's texts only from the vehicle's address). The window is drawn offscreen in software. The program
// refuses root: run it as the test user,
//   scripts/as-test-user.sh build/bench/Screens/MessageFloodBench

#include <QQuickItem>

#include "FakePingProbe.h"
#include "GuiThreadBench.h"
#include "QmlObjectListModel.h"
#include "Utility/PeakResidentMemory.h"
#include "StateMachine.h"
#include "Support/QuickItems.h"
#include "VehicleMessageHandler.h"

namespace {

constexpr int kVehicleId = 1;
constexpr int kTextsPerSecond = 100;
constexpr int kChunksPerSecond = 8000;
constexpr int kFloodChunks = 720000;
constexpr int kPingMsecs = 250;

enum class Flood { None, NewTexts, RepeatedText, NewTextsListOpen, ChunksOfOneId };

int perSecond(Flood flood)
{
    return flood == Flood::ChunksOfOneId ? kChunksPerSecond : kTextsPerSecond;
}

using GuiThreadBench::Station;

Station* g_station = nullptr;

bool openStation(Station& station)
{
    if (!GuiThreadBench::openStation(station, QStringLiteral("Flood vehicle"), kVehicleId)) {
        return false;
    }
    // Steady state: the connect sequence has ended, and the vehicle's texts are listed
    // at once (there is no events metadata to wait for).
    station.vehicle->setEventsMetadata(1, QString(), QString());
    QCoreApplication::processEvents();
    return true;
}

// The flood's datagrams, packed beforehand as the vehicle would send them.
std::vector<QByteArray> floodDatagrams(Flood flood, int count)
{
    std::vector<QByteArray> datagrams;
    datagrams.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        uint8_t severity = MAV_SEVERITY_WARNING;
        uint16_t id = 0;
        uint8_t seq = 0;
        if (flood == Flood::RepeatedText) {
            qstrncpy(text, "motion, retrying..", sizeof(text));
            severity = MAV_SEVERITY_CRITICAL;
        } else if (flood == Flood::ChunksOfOneId) {
            // A full chunk (50 characters, no end), chunk_seq running round.
            memset(text, '.', sizeof(text));
            text[qsnprintf(text, sizeof(text), "Chunk %07d of the text", i)] = '.';
            id = 7;
            seq = static_cast<uint8_t>(i % 256);
        } else {
            qsnprintf(text, sizeof(text), "Flood text %d of the vehicle", i);
        }
        mavlink_message_t message;
        mavlink_msg_statustext_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &message, severity, text, id, seq);
        FakeVehicle::finalize(message, kVehicleId, 1, static_cast<uint8_t>(i), false);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        datagrams.emplace_back(reinterpret_cast<const char*>(buffer), length);
    }
    return datagrams;
}

void guiThread(benchmark::State& state, Flood flood)
{
    Station* opened = GuiThreadBench::openedStation(state, g_station);
    if (!opened) {
        return;
    }
    Station& station = *opened;
    const int seconds = static_cast<int>(state.range(0));
    VehicleMessageHandler* handler = station.vehicle->messageHandler();
    QObject* messageArea = station.window->findChild<QObject*>(QStringLiteral("messageArea"));

    QObject* indicator = findNamed(station.window->contentItem(), QStringLiteral("messageIndicator"));
    if (flood == Flood::NewTextsListOpen && !(indicator && QMetaObject::invokeMethod(indicator, "openList"))) {
        state.SkipWithError("the message list did not open");
        return;
    }

    GuiThreadBench::Flood sent;
    if (flood == Flood::ChunksOfOneId) {
        sent.datagrams = floodDatagrams(flood, kFloodChunks);
    } else if (flood != Flood::None) {
        sent.datagrams = floodDatagrams(flood, perSecond(flood) * seconds);
    }
    sent.perSecond = perSecond(flood);
    sent.perBurst = flood == Flood::ChunksOfOneId ? 8 : 1;
    sent.fromSocket = station.fake->udpSocketDescriptor(station.transport);

    for (auto _ : state) {
        handler->clearMessages();
        QCoreApplication::processEvents();
        int listed = 0;
        const QMetaObject::Connection counting = QObject::connect(handler, &VehicleMessageHandler::messageCountChanged, [&listed]() { listed++; });
        restartPeakResident();
        const qint64 residentBefore = processStatusKb("VmRSS:");
        qint64 residentPeak = residentBefore;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&residentPeak]() { residentPeak = qMax(residentPeak, processStatusKb("VmRSS:")); });
        sampler.start(250);
        // The vehicle's pings through the case; those answered in the seconds after the
        // flood against those sent then (one each kPingMsecs).
        std::unique_ptr<FakePingProbe> probe;
        int answeredAtFloodEnd = 0;
        QTimer floodEnd;
        if (flood == Flood::ChunksOfOneId) {
            probe = std::make_unique<FakePingProbe>(station.fake.get(), kPingMsecs);
            floodEnd.setSingleShot(true);
            QObject::connect(&floodEnd, &QTimer::timeout, [&]() { answeredAtFloodEnd = probe->answers(); });
            floodEnd.start(kFloodChunks / kChunksPerSecond * 1000);
        }
        GuiThreadBench::report(state, GuiThreadBench::measure(seconds, station.linkPort, sent));
        sampler.stop();
        if (probe) {
            state.counters["pings_after_flood"] = (seconds - kFloodChunks / kChunksPerSecond) * 1000 / kPingMsecs;
            state.counters["pings_answered_after_flood"] = probe->answers() - answeredAtFloodEnd;
            state.counters["slowest_ping_ms"] = probe->worst();
            probe.reset();
        }
        QObject::disconnect(counting);
        residentPeak = qMax(residentPeak, processStatusKb("VmRSS:"));
        // Texts that came to the list; the list keeps the newest of them.
        state.counters["texts_listed"] = listed;
        state.counters["list_entries"] = handler->messageCount();
        state.counters["area_entries"] = messageArea ? messageArea->property("count").toInt() : -1;
        state.counters["area_repeats"] = messageArea ? messageArea->property("shownRepeats").toInt() : -1;
        state.counters["resident_before_mb"] = residentBefore / 1024.0;
        state.counters["resident_peak_mb"] = residentPeak / 1024.0;
        state.counters["resident_growth_mb"] = (residentPeak - residentBefore) / 1024.0;
    }
    if (flood == Flood::NewTextsListOpen && indicator) {
        QObject* list = findNamed(station.window->contentItem(), QStringLiteral("messageList"));
        if (list) {
            QMetaObject::invokeMethod(list, "close");
        }
    }
    // The next case starts from an empty area.
    while (messageArea && messageArea->property("count").toInt() > 0) {
        QMetaObject::invokeMethod(messageArea, "dismiss");
    }
    handler->clearMessages();
}

} // namespace

int main(int argc, char** argv)
{
    return GuiThreadBench::runInsideProgram<Station>(argc, argv, g_station, [](Station& station) {
        openStation(station);
        const int seconds = 20;
        for (auto [name, flood] : { std::make_pair("GuiThread/idle", Flood::None),
                                    std::make_pair("GuiThread/new_texts_100_per_s", Flood::NewTexts),
                                    std::make_pair("GuiThread/repeated_text_100_per_s", Flood::RepeatedText),
                                    std::make_pair("GuiThread/new_texts_100_per_s_list_open", Flood::NewTextsListOpen) }) {
            benchmark::RegisterBenchmark(name, guiThread, flood)
                ->Arg(seconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        // The whole flood, and five seconds after it: the last text's time-out and what
        // the program does once the flood has stopped.
        benchmark::RegisterBenchmark("GuiThread/chunks_of_one_id_8000_per_s", guiThread, Flood::ChunksOfOneId)
            ->Arg(kFloodChunks / kChunksPerSecond + 5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    });
}
