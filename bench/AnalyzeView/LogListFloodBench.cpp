// The whole program's GUI thread while a vehicle floods its log list with LOG_ENTRY,
// against the same program with the vehicle idle (heartbeats only), in one run. The log
// download page is open and listing (as after a click on Refresh) when the flood comes:
// 65,535 logs announced with every id in order, the same ids shuffled and each sent
// twice, and a list of 1,000 logs buried in 64,535 entries past its end. The entries
// come at 20,000 a second from a thread of their own, so the sender adds nothing to
// the GUI thread. An honest list of 50 logs is the peer for the page's own cost of
// filling its table (its first rows' delegates), which every listing pays once.
//
// The figures: the longest time the GUI thread was held up (a 5 ms timer on the GUI
// thread, late by that much), how often it was held up more than 16 ms, the 99th
// percentile of the hold-ups, the GUI thread's CPU share, and the rows the table got
// and received. The window is drawn offscreen in software. The program refuses root:
// run it as the test user,
//   scripts/as-test-user.sh build/bench/AnalyzeView/LogListFloodBench

#include <algorithm>
#include <random>
#include <vector>

#include "GuiThreadBench.h"
#include "LogDownloadController.h"
#include "Support/QuickItems.h"

namespace {

constexpr int kVehicleId = 1;
constexpr int kEntriesPerSecond = 20000;
constexpr int kEntriesPerBurst = 20;        // one burst a millisecond

enum class Flood { None, HonestList, InOrder, ShuffledTwice, PastTheEnd };

struct Station : GuiThreadBench::Station
{
    LogDownloadController* logs = nullptr;
};

Station* g_station = nullptr;

using GuiThreadBench::waitFor;

bool openStation(Station& station)
{
    if (!GuiThreadBench::openStation(station, QStringLiteral("Log flood vehicle"), kVehicleId)) {
        return false;
    }

    // The analyze view, whose first page is the log download, and its controller.
    station.window->setProperty("currentViewIndex", station.window->property("analyzeViewIndex"));
    QObject* view = nullptr;
    waitFor([&]() { return (view = findNamed(station.window->contentItem(), QStringLiteral("analyzeView"))) != nullptr; }, 10000);
    waitFor([&]() { return findNamed(station.window->contentItem(), QStringLiteral("logTable")) != nullptr; }, 10000);
    station.logs = view ? qobject_cast<LogDownloadController*>(view->property("logDownloadController").value<QObject*>()) : nullptr;
    if (!station.logs || !findNamed(station.window->contentItem(), QStringLiteral("logTable"))) {
        station.error = QStringLiteral("the log download page did not open");
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

QByteArray entryDatagram(int id, int numLogs, uint8_t sequence)
{
    mavlink_message_t message;
    mavlink_msg_log_entry_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &message, static_cast<uint16_t>(id), static_cast<uint16_t>(numLogs),
                                    static_cast<uint16_t>(numLogs - 1), 1700000000u + static_cast<uint32_t>(id), 4096u + static_cast<uint32_t>(id));
    FakeVehicle::finalize(message, kVehicleId, 1, sequence, false);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

// The flood's datagrams, packed beforehand as the vehicle would send them.
std::vector<QByteArray> floodDatagrams(Flood flood)
{
    std::vector<int> ids;
    int numLogs = 65535;
    switch (flood) {
    case Flood::None:
        return {};
    case Flood::HonestList:
        numLogs = 50;
        for (int id = 0; id < numLogs; id++) {
            ids.push_back(id);
        }
        break;
    case Flood::InOrder:
        for (int id = 0; id < 65535; id++) {
            ids.push_back(id);
        }
        break;
    case Flood::ShuffledTwice:
        for (int id = 0; id < 65535; id++) {
            ids.push_back(id);
            ids.push_back(id);
        }
        std::shuffle(ids.begin(), ids.end(), std::mt19937(33));
        break;
    case Flood::PastTheEnd:
        numLogs = 1000;
        for (int id = numLogs; id < 65535; id++) {
            ids.push_back(id);
        }
        for (int id = 0; id < numLogs; id++) {
            ids.push_back(id);
        }
        break;
    }
    std::vector<QByteArray> datagrams;
    datagrams.reserve(ids.size());
    uint8_t sequence = 0;
    for (int id : ids) {
        datagrams.push_back(entryDatagram(id, numLogs, sequence++));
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
    GuiThreadBench::Flood sent;
    sent.datagrams = floodDatagrams(flood);
    sent.perSecond = kEntriesPerSecond;
    sent.perBurst = kEntriesPerBurst;
    // As a click on Refresh does: the old table goes, the list is asked for.
    sent.beforeSending = [&station]() { station.logs->refresh(); };

    for (auto _ : state) {
        GuiThreadBench::report(state, GuiThreadBench::measure(seconds, station.linkPort, sent));
        OrvLogModel* model = station.logs->model();
        int received = 0;
        for (int row = 0; row < model->count(); row++) {
            received += model->get(row)->received() ? 1 : 0;
        }
        state.counters["rows"] = model->count();
        state.counters["rows_received"] = received;
        state.counters["still_listing"] = station.logs->requestingList() ? 1 : 0;
        station.logs->cancel();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return GuiThreadBench::runInsideProgram<Station>(argc, argv, g_station, [](Station& station) {
        openStation(station);
        const int seconds = 10;
        for (auto [name, flood] : { std::make_pair("GuiThread/idle", Flood::None),
                                    std::make_pair("GuiThread/list_of_50", Flood::HonestList),
                                    std::make_pair("GuiThread/entries_65535_in_order", Flood::InOrder),
                                    std::make_pair("GuiThread/entries_65535_shuffled_twice", Flood::ShuffledTwice),
                                    std::make_pair("GuiThread/list_of_1000_past_the_end", Flood::PastTheEnd) }) {
            benchmark::RegisterBenchmark(name, guiThread, flood)
                ->Arg(seconds)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    });
}
