#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Finds radios that serve DHCP on an Ethernet device with nmap's
// "broadcast-dhcp-discover" script, at most one run of five probes every 31 s,
// in the background. Queries return the result of the last completed run.
class DHCPProbe {
public:
    explicit DHCPProbe(const std::string& ethernet_device);
    ~DHCPProbe();

    void get_radio_candidate_list(std::set<std::string>& candidate_list);

private:
    void probe();

    std::atomic<bool> _running{false};
    std::string _ethernet_device;
    std::mutex _radio_candidate_list_mutex;
    std::thread _radio_candidate_thread;
    std::set<std::string> _radio_candidate_list;
    std::chrono::steady_clock::time_point _last_dhcp_check_time;
};
