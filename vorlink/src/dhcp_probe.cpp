/*
 * Runs nmap in a background thread and collects the server identifiers it prints. A query copies
 * the last stored result and, if enough time has passed, starts the next run, whose findings show
 * up in a later query. The mutex guards the result and the start of a run; _running keeps runs
 * from overlapping and tells the thread to stop.
 */
#include "dhcp_probe.h"

#include <regex>

#include "utility/json_utils.h"
#include "utility/log.h"
#include "utility/net_utils.h"
#include "utility/process.h"
#include "utility/thread_guard.h"

// The last check is set 60 s back, so the first query starts a run at once.
DHCPProbe::DHCPProbe(const std::string& ethernet_device)
    : _ethernet_device(ethernet_device), _last_dhcp_check_time(std::chrono::steady_clock::now() - std::chrono::seconds(60)) {
    // The device name becomes an argument of another program: only plain names.
    if (!_ethernet_device.empty() && !is_valid_device_name(_ethernet_device)) {
        VL_ERROR("Invalid ethernet device \"{}\": DHCP probing disabled", _ethernet_device);
        _ethernet_device.clear();
    }
}

DHCPProbe::~DHCPProbe() {
    _running = false;
    if (_radio_candidate_thread.joinable())
        _radio_candidate_thread.join();
}

void DHCPProbe::get_radio_candidate_list(std::set<std::string>& candidate_list) {
    std::lock_guard lock(_radio_candidate_list_mutex);
    candidate_list = _radio_candidate_list;
    const auto now = std::chrono::steady_clock::now();
    if (now - _last_dhcp_check_time > std::chrono::nanoseconds(30999999999LL) && !_ethernet_device.empty() &&
        !_running) {
        _last_dhcp_check_time = now;
        // Can't deadlock with the mutex held here: probe clears _running as its last step under
        // that mutex, so the old thread no longer needs it.
        if (_radio_candidate_thread.joinable())
            _radio_candidate_thread.join();
        _running = true;
        _radio_candidate_thread = std::thread([this] { utility::run_guarded("DHCP probe", [this] { probe(); }); });
    }
}

void DHCPProbe::probe() {
    static const std::regex pattern("Server Identifier: (.+)");
    std::set<std::string> found;
    for (int i = 0; i < 5 && _running; ++i) {
        const std::string output = exec({"nmap", "--script", "broadcast-dhcp-discover", "-e", _ethernet_device});
        for (const auto& line : split(output, '\n')) {
            std::smatch match;
            if (std::regex_search(line, match, pattern))
                found.insert(match[1].str());
        }
    }
    std::lock_guard lock(_radio_candidate_list_mutex);
    _radio_candidate_list = std::move(found);
    _running = false;
}
