/*
 * Turns a packed tile code into a readable text and a store path, both built from the same padded
 * cell names.
 */
#include "DtedTileIdentifier.h"

#include <cstdlib>

namespace utils::dted {

QString eastingToString(int longitude)
{
    // The letter carries the sign, so the number is absolute: -5 gives w005, and 0 counts as east.
    return QStringLiteral("%1%2").arg(longitude < 0 ? QLatin1Char('w') : QLatin1Char('e'))
        .arg(std::abs(longitude), 3, 10, QLatin1Char('0'));
}

QString northingToString(int latitude)
{
    return QStringLiteral("%1%2").arg(latitude < 0 ? QLatin1Char('s') : QLatin1Char('n'))
        .arg(std::abs(latitude), 2, 10, QLatin1Char('0'));
}

QString TileIdentifier::toString() const
{
    return QStringLiteral("TileIdentifier(%1, %2, %3)")
        .arg(QStringLiteral(".dt%1").arg(level()), eastingToString(longitude()), northingToString(latitude()));
}

QString TileIdentifier::path() const
{
    // Code 2188137 gives level 2, longitude 188 - 180 = 8 and latitude 137 - 90 = 47.
    return QStringLiteral("/%1/%2/%3").arg(level()).arg(eastingToString(longitude()), northingToString(latitude()));
}

} // namespace utils::dted
