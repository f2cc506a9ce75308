/*
 * Splits a one-text source name into its two parts, so "Google Street Map" gives provider "Google"
 * and view "Street Map".
 */
#include "TileSource.h"

TileSource::TileSource(const QString& text)
{
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        return;
    }
    providerName = text.left(blank);
    viewType = text.mid(blank + 1);
}

QDebug operator<<(QDebug debug, const TileSource& source)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Provider(" << source.providerName << "-" << source.viewType << ") ";
    return debug;
}
