#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace ps_mpu5 {

// The centre frequencies of the MPU5's L, S and C bands with the channel
// bandwidths each allows.
class RadioDatabase {
public:
    using Frequency = std::uint32_t;
    using Bandwidth = std::uint32_t;
    using Table = std::map<Frequency, std::vector<Bandwidth>>;

    RadioDatabase();

    // std::invalid_argument "Invalid frequency \"N\"" outside the three bands.
    const Table& select_table(Frequency frequency) const;
    std::vector<Frequency> select_frequencies(Frequency current, Bandwidth bandwidth) const;
    // std::out_of_range for a frequency of a band that is not in its table.
    std::vector<Bandwidth> select_bandwidths(Frequency current, Bandwidth bandwidth) const;

    static std::vector<Frequency> get_frequencies(const Table& table, Bandwidth bandwidth);
    static std::vector<Bandwidth> get_bandwidths(const Table& table, Frequency frequency);

private:
    const Table _l_band_database;
    const Table _s_band_database;
    const Table _c_band_database;
};

} // namespace ps_mpu5
