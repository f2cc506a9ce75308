// The whole program's GUI thread while its vehicle floods it with status texts, 100 a
// second, against the same program while the vehicle is idle (heartbeats only), in one
// run. The figures: the longest time the GUI thread was held up (a 5 ms timer on the GUI
// thread, late by that much), how often it was held up more than 16 ms, the 99th
// percentile of the hold-ups, and the GUI thread's CPU share. The flood comes as
// warnings of a new text each time (each one listed, counted unread and shown in the
// window's message area), as one repeated error (the area counts it), and as new texts
// with the vehicle's message list open.
//
// The vehicle is the fake vehicle (with parameters, so its connect sequence ends) over
// UDP loopback; the status texts come from a thread of their own, so the sender adds
// nothing to the GUI thread. The window is drawn offscreen in software. The program
// refuses root: run it as the test user,
//   scripts/as-test-user.sh build/bench/Screens/MessageFloodBench

#include <QQuickItem>

#include "GuiThreadBench.h"
#include "QmlObjectListModel.h"
#include "StateMachine.h"
#include "Support/QuickItems.h"
#include "VehicleMessageHandler.h"

namespace {

constexpr int kVehicleId = 1;
constexpr int kTextsPerSecond = 100;

enum class Flood { None, NewTexts, RepeatedText, NewTextsListOpen };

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
        if (flood == Flood::RepeatedText) {
            qstrncpy(text, "motion, retrying..", sizeof(text));
            severity = MAV_SEVERITY_CRITICAL;
        } else {
            qsnprintf(text, sizeof(text), "Flood text %d of the vehicle", i);
        }
        mavlink_message_t message;
        mavlink_msg_statustext_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &message, severity, text, 0, 0);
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
    if (flood != Flood::None) {
        sent.datagrams = floodDatagrams(flood, kTextsPerSecond * seconds);
    }
    sent.perSecond = kTextsPerSecond;

    for (auto _ : state) {
        handler->clearMessages();
        QCoreApplication::processEvents();
        const int listedBefore = handler->messageCount();
        GuiThreadBench::report(state, GuiThreadBench::measure(seconds, station.linkPort, sent));
        state.counters["texts_listed"] = handler->messageCount() - listedBefore;
        state.counters["area_entries"] = messageArea ? messageArea->property("count").toInt() : -1;
        state.counters["area_repeats"] = messageArea ? messageArea->property("shownRepeats").toInt() : -1;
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
    });
}
