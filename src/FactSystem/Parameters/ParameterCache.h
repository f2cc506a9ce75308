#pragma once

#include "Vehicle/ComponentInformation/ComponentInformationCache.h"

// The station's own store of parameter sets it has downloaded: a component information
// cache in a folder of its own, addressed by a tag of the parameter hash and the
// component id. Every vehicle's parameter manager shares the default instance.
class ParameterCache : public ComponentInformationCache
{
public:
    // Sets an earlier version of the program stored in the folder as "<tag>.params",
    // recent by their file times, are taken into the cache as its oldest entries.
    ParameterCache(const QDir& dir, int maxFiles);

    // "ParamCache" beside the settings file.
    static QString parameterCacheDir();
    // The cache every manager shares: parameterCacheDir(), 200 files, made on first use.
    static ParameterCache* defaultInstance();
};
