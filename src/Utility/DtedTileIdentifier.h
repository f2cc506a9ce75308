#pragma once

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace utils::dted {

// "e008", "w122": longitude of a DTED cell, at least three digits.
QString eastingToString(int longitude);
// "n47", "s33": latitude of a DTED cell, at least two digits.
QString northingToString(int latitude);

// One DTED cell of one level, packed as level * 1000000 + (longitude + 180) * 1000
// + (latitude + 90): the form in which the vehicle lists its tiles.
struct TileIdentifier {
    uint32_t code = 0;

    static TileIdentifier fromCell(uint32_t level, int longitude, int latitude)
    {
        return { level * 1000000u + static_cast<uint32_t>(longitude + 180) * 1000u + static_cast<uint32_t>(latitude + 90) };
    }

    uint32_t level() const { return code / 1000000u; }
    int longitude() const { return static_cast<int>((code / 1000u) % 1000u) - 180; }
    int latitude() const { return static_cast<int>(code % 1000u) - 90; }

    // "TileIdentifier(.dt2, e008, n47)"
    QString toString() const;
    // "/2/e008/n47": the tile's place under the vehicle's DTED store.
    QString path() const;

    bool operator==(const TileIdentifier& other) const { return code == other.code; }
    bool operator!=(const TileIdentifier& other) const { return code != other.code; }
};

} // namespace utils::dted

template <>
struct std::hash<utils::dted::TileIdentifier> {
    std::size_t operator()(const utils::dted::TileIdentifier& tile) const noexcept { return tile.code; }
};
