/*
 * Registers each provider name once in a full table and up to four times in filtered ones, and
 * maps numeric ids back to sources. insert fills all the tables in one pass, sharing the same
 * MapProvider pointers; the lookups read only the full table. Unknown names or view types yield a
 * null pointer or an empty list.
 */
#include "Provider.h"

int ProviderTable::mapId(const QString& provider, const QString& viewType)
{
    // Stored in every tile database: the rule must never change. Written out rather
    // than taken from qHash so that no library's seeding can alter it.
    const QString text = provider + QLatin1Char(' ') + viewType;
    // Unsigned, so overflow wraps modulo 2^32, and the final shift keeps the id non-negative. "A"
    // with view "B" hashes 65, 32, 66: 65, 2047, 63523, giving id 31761.
    quint32 h = 0;
    for (const QChar c : text) {
        h = 31 * h + c.unicode();
    }
    return static_cast<int>(h >> 1);
}

void ProviderTable::insert(const QString& name, const SharedProvider& provider)
{
    _all.insert(name, provider);
    SharedProvider imagery = QSharedPointer<Provider>::create(name);
    SharedProvider onlineImagery = QSharedPointer<Provider>::create(name);
    SharedProvider elevation = QSharedPointer<Provider>::create(name);
    SharedProvider onlineElevation = QSharedPointer<Provider>::create(name);

    for (auto it = provider->viewTypes().cbegin(); it != provider->viewTypes().cend(); ++it) {
        const SharedMapProvider& m = it.value();
        if (!m) {
            continue;
        }
        // Indexed before the selectable check, so ids of providers the user cannot pick still
        // resolve.
        _idTable.insert(mapId(name, it.key()), TileSource(name, it.key()));
        if (!m->isSelectableByUser()) {
            continue;
        }
        if (m->isImageryProvider()) {
            imagery->addViewType(it.key(), m);
            if (!m->isOfflineProvider()) {
                onlineImagery->addViewType(it.key(), m);
            }
        }
        if (m->isElevationProvider()) {
            elevation->addViewType(it.key(), m);
            if (!m->isOfflineProvider()) {
                onlineElevation->addViewType(it.key(), m);
            }
        }
    }
    // A name whose filtered list came out empty gets no entry in that table.
    const auto store = [&name](ProviderMap& table, const SharedProvider& p) {
        if (!p->viewTypes().isEmpty()) {
            table.insert(name, p);
        }
    };
    store(_imagery, imagery);
    store(_onlineImagery, onlineImagery);
    store(_elevation, elevation);
    store(_onlineElevation, onlineElevation);
}

SharedMapProvider ProviderTable::getProvider(const TileSource& source) const
{
    const auto provider = _all.constFind(source.providerName);
    if (provider == _all.cend()) {
        return SharedMapProvider();
    }
    return provider.value()->viewTypes().value(source.viewType);
}

QStringList ProviderTable::getTypes(const QString& name) const
{
    const auto provider = _all.constFind(name);
    if (provider == _all.cend()) {
        return QStringList();
    }
    return provider.value()->viewTypes().keys();
}
