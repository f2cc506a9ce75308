#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

class OfflineTileSetSeam;
class QObject;

/// The map engine's answers to the settings layer (FactEnvironment's map calls).
namespace MapEnvironment {

bool isElevationProvider(const QString& tileSource);
bool isOfflineProvider(const QString& tileSource);
QStringList onlineElevationProviderList();
/// A scanner of a local tile folder; datasetType 0 imagery, 1 terrain.
OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent);

} // namespace MapEnvironment
