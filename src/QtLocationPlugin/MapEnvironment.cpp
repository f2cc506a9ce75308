/*
 * Passes questions about tile sources to the map engine's URL factory and provider list, and
 * builds the tile scanner and the GeoPDF importer for the caller. The functions keep no state of
 * their own here.
 */
#include "MapEnvironment.h"

#include "ImportGeoPDF.h"
#include "OfflineTileSet.h"
#include "OrvMapEngine.h"

namespace MapEnvironment {

bool isElevationProvider(const QString& tileSource)
{
    // The order of the tests matters: the factory is asked for the source's kind only once the
    // source is valid and has a provider, so an unknown name gives false.
    const TileSource source(tileSource);
    return source.isValid() && getOrvMapEngine()->urlFactory()->providerExists(source)
           && getOrvMapEngine()->urlFactory()->isElevation(source);
}

bool isOfflineProvider(const QString& tileSource)
{
    const TileSource source(tileSource);
    return source.isValid() && getOrvMapEngine()->urlFactory()->providerExists(source)
           && getOrvMapEngine()->urlFactory()->isOffline(source);
}

QStringList onlineElevationProviderList()
{
    QStringList list;
    const ProviderMap table = getOrvMapEngine()->getElevationProviderList(true);
    for (const SharedProvider& provider : table) {
        // A provider adds one entry per view type, its name and the view joined by a space.
        for (const QString& view : provider->viewTypes().keys()) {
            list.append(provider->name() + QLatin1Char(' ') + view);
        }
    }
    return list;
}

OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent)
{
    // A value other than Terrain, even one outside the enum, gives an imagery set.
    return new OfflineTileSet(datasetType == OfflineTileSetSeam::Terrain ? OfflineTileSetSeam::Terrain
                                                                         : OfflineTileSetSeam::Imagery,
                              parent);
}

QObject* startGeoPdfImport(const QString& inputFile, const QString& outputFolder, int minZoom, int maxZoom,
                           std::function<void(double)> progress)
{
    auto* importer = new ImportGeoPDF(inputFile, outputFolder, minZoom, maxZoom, std::move(progress));
    if (!importer->start()) {
        // It belongs to its own thread, which never started: a deferred delete would
        // never be carried out there. Nothing else holds it yet.
        delete importer;
        return nullptr;
    }
    return importer;
}

} // namespace MapEnvironment
