#include <map>

#include "datalink/src/discovery.h"
#include "utility/process.h"

namespace datalink::discovery {

std::optional<Info> LowestPingSelector::select(const std::vector<Info>& candidates) {
    if (candidates.empty())
        return std::nullopt;
    // Compared in microseconds: a failed ping is the largest microsecond duration,
    // which no nanosecond conversion may wrap into a small one.
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(max_ping_time_);
    std::size_t best = 0;
    auto best_time = std::chrono::microseconds::max();
    std::map<std::string, std::chrono::microseconds> measured;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& host = candidates[i].address.host_;
        auto known = measured.find(host);
        if (known == measured.end())
            known = measured.emplace(host, ping_time(host)).first;
        const auto t = known->second;
        if (t < best_time) {
            best_time = t;
            best = i;
        }
    }
    if (best_time == std::chrono::microseconds::max() || best_time > limit)
        return std::nullopt;
    return candidates[best];
}

} // namespace datalink::discovery
