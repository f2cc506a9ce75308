#include "ps_mpu5/radio_database.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ps_mpu5 {
namespace {

struct Run {
    RadioDatabase::Frequency first, last;
    int with5_from, with5_to; // positions (from 1) that allow 5 MHz; 0 for all
    std::vector<int> without5;
    int with10_from, with10_to, with20_from, with20_to;
};

void add_run(RadioDatabase::Table& table, const Run& r) {
    int position = 0;
    for (auto f = r.first; f <= r.last; f += 5) {
        ++position;
        auto& list = table[f];
        if (std::find(r.without5.begin(), r.without5.end(), position) == r.without5.end())
            list.push_back(5);
        if (position >= r.with10_from && position <= r.with10_to)
            list.push_back(10);
        if (position >= r.with20_from && position <= r.with20_to)
            list.push_back(20);
    }
}

RadioDatabase::Table generate_l_band_table() {
    RadioDatabase::Table t;
    add_run(t, {1357, 1387, 0, 0, {}, 1, 6, 2, 5});
    return t;
}

RadioDatabase::Table generate_s_band_table() {
    RadioDatabase::Table t;
    add_run(t, {2212, 2297, 0, 0, {2}, 1, 17, 2, 16});
    add_run(t, {2302, 2387, 0, 0, {}, 2, 17, 3, 16});
    add_run(t, {2402, 2472, 0, 0, {}, 2, 14, 3, 13});
    return t;
}

RadioDatabase::Table generate_c_band_table() {
    RadioDatabase::Table t;
    add_run(t, {4435, 4995, 0, 0, {}, 1, 113, 2, 112});
    return t;
}

} // namespace

RadioDatabase::RadioDatabase()
    : _l_band_database(generate_l_band_table()), _s_band_database(generate_s_band_table()),
      _c_band_database(generate_c_band_table()) {}

const RadioDatabase::Table& RadioDatabase::select_table(Frequency f) const {
    if (f >= 1357 && f <= 1387)
        return _l_band_database;
    if (f >= 2212 && f <= 2472)
        return _s_band_database;
    if (f >= 4435 && f <= 4995)
        return _c_band_database;
    throw std::invalid_argument("Invalid frequency \"" + std::to_string(f) + "\"");
}

std::vector<RadioDatabase::Frequency> RadioDatabase::select_frequencies(Frequency current, Bandwidth bandwidth) const {
    return get_frequencies(select_table(current), bandwidth);
}

std::vector<RadioDatabase::Bandwidth> RadioDatabase::select_bandwidths(Frequency current, Bandwidth) const {
    return get_bandwidths(select_table(current), current);
}

std::vector<RadioDatabase::Frequency> RadioDatabase::get_frequencies(const Table& table, Bandwidth bandwidth) {
    std::vector<Frequency> out;
    for (const auto& [f, list] : table)
        if (std::find(list.begin(), list.end(), bandwidth) != list.end())
            out.push_back(f);
    return out;
}

std::vector<RadioDatabase::Bandwidth> RadioDatabase::get_bandwidths(const Table& table, Frequency frequency) {
    return table.at(frequency);
}

} // namespace ps_mpu5
