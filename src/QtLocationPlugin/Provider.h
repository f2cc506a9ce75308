#pragma once

#include "MapProvider.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSharedPointer>
#include <QtCore/QStringList>

using SharedMapProvider = QSharedPointer<MapProvider>;

/// One provider name with its view types, each served by its own MapProvider.
class Provider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString provider READ name CONSTANT)

public:
    explicit Provider(const QString& name)
        : _name(name)
    {
    }

    QString name() const { return _name; }
    /// Stores the view type; a name already present is replaced.
    void addViewType(const QString& viewType, const SharedMapProvider& mapProvider) { _viewTypes.insert(viewType, mapProvider); }
    const QMap<QString, SharedMapProvider>& viewTypes() const { return _viewTypes; }

private:
    const QString _name;
    QMap<QString, SharedMapProvider> _viewTypes;
};

using SharedProvider = QSharedPointer<Provider>;
using ProviderMap = QMap<QString, SharedProvider>;

/// Every provider, four filtered tables (imagery, online imagery, elevation, online
/// elevation) and the index from map id to source.
class ProviderTable
{
public:
    void insert(const QString& name, const SharedProvider& provider);

    SharedMapProvider operator[](const TileSource& source) const { return getProvider(source); }
    SharedMapProvider getProvider(const TileSource& source) const;
    bool contains(const TileSource& source) const { return !getProvider(source).isNull(); }
    TileSource getTypeFromId(int id) const { return _idTable.value(id); }
    QStringList getProviders() const { return _all.keys(); }
    QStringList getTypes(const QString& name) const;

    ProviderMap getAllProviderTable() const { return _all; }
    ProviderMap getImageryProviderTable() const { return _imagery; }
    ProviderMap getOnlineImageryProviderTable() const { return _onlineImagery; }
    ProviderMap getElevationProviderTable() const { return _elevation; }
    ProviderMap getOnlineElevationProviderTable() const { return _onlineElevation; }

    /// The map id: Qt 5's string hash (seed 0) of "provider view", shifted right by one.
    static int mapId(const QString& provider, const QString& viewType);

private:
    ProviderMap _all;
    ProviderMap _imagery;
    ProviderMap _onlineImagery;
    ProviderMap _elevation;
    ProviderMap _onlineElevation;
    QHash<int, TileSource> _idTable;
};
