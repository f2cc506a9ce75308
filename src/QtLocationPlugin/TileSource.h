#pragma once

#include <QtCore/QDebug>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

/// One view type of one provider, for example ("Google", "Satellite"). As one text
/// the two are joined by one blank ("Copernicus Elevation").
class TileSource
{
public:
    TileSource() = default;
    TileSource(const QString& provider, const QString& view)
        : providerName(provider)
        , viewType(view)
    {
    }
    /// Splits the text at its first blank; a text without one gives an empty source.
    explicit TileSource(const QString& text);

    bool isValid() const { return !providerName.isEmpty() && !viewType.isEmpty(); }
    QString toString() const { return providerName + QLatin1Char(' ') + viewType; }

    bool operator==(const TileSource& other) const
    {
        return providerName == other.providerName && viewType == other.viewType;
    }
    bool operator!=(const TileSource& other) const { return !(*this == other); }

    QString providerName;
    QString viewType;
};

QDebug operator<<(QDebug debug, const TileSource& source);

/// The tile range of an area at one zoom and its estimated download size.
struct OrvTileSet
{
    int tileX0 = 0;
    int tileX1 = 0;
    int tileY0 = 0;
    int tileY1 = 0;
    qint64 tileCount = 0;
    quint64 tileSize = 0;

    OrvTileSet& operator+=(const OrvTileSet& other)
    {
        tileCount += other.tileCount;
        tileSize += other.tileSize;
        return *this;
    }
};
