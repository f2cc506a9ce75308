#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class OfflineTileSetSeam;
class QObject;

/// The map engine's answers to the settings layer (FactEnvironment's map calls).
namespace MapEnvironment {

bool isElevationProvider(const QString& tileSource);
bool isOfflineProvider(const QString& tileSource);
QStringList onlineElevationProviderList();
/// A scanner of a local tile folder; datasetType 0 imagery, 1 terrain.
OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent);
/// Starts a GeoPDF import on its own thread; the caller releases the importer with
/// deleteLater. Null when another import is running.
QObject* startGeoPdfImport(const QString& inputFile, const QString& outputFolder, int minZoom, int maxZoom,
                           std::function<void(double)> progress);

} // namespace MapEnvironment
