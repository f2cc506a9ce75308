#pragma once

#include <QString>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "Registry.h"
#include "VehicleIdentity.h"

ORV_DECLARE_LOGGING_CATEGORY(RegistryFileLoaderLog)

// Fills a registry from its files, in a fixed order: the built-in base file, the
// built-in file of the vehicle class, the built-in file of a known model, the file the
// vehicle delivered (kept in the cache folder under the save path) and the user's
// override file beside it. Each operation reads the save path anew and works
// synchronously; errors of a file are not caught here.
class RegistryFileLoader
{
public:
    RegistryFileLoader() = delete;

    static void loadFromBaseType(Registry& registry, MAV_TYPE vehicleType);
    static void loadFromVehicleModel(Registry& registry, VehicleIdentity::VehicleModel model);
    static bool loadFromCache(Registry& registry, const QString& fileName);
    static void loadFromOverrideFile(Registry& registry);
    static bool isCached(const QString& fileName);
    static void saveToCache(const QString& fileName, const QString& json);
    // The cache folder followed by "/", ready for a file name to be appended.
    static QString getSettingsRegistryCachePath();

    // Only the built-in files: base, class and (for a specific model) the model's file,
    // without cache or override. What a vehicle falls back to when a file it was given
    // cannot be used.
    static void loadBuiltIn(Registry& registry, MAV_TYPE vehicleType, VehicleIdentity::VehicleModel model);

    // Whether a cache file name is model text + ".json" with a model text that can only
    // name a file inside the cache folder: 1 to 64 characters of ASCII letters, digits,
    // space, "_", "-" and ".", not starting with "." or a space.
    static bool isValidCacheFileName(const QString& fileName);
    // Whether a model text can name a cache file (see isValidCacheFileName).
    static bool isValidModelName(const QString& modelName);
    // Whether a registry file exists for the model: built into the program, or the
    // model's file in the cache folder.
    static bool hasRegistryFile(const QString& modelName);

    static constexpr int kMaxModelNameLength = 64;

private:
    static QString _savePath();
    static QString _cacheFolderPath();
    static QString _overrideFilePath();
    // The cache file's path, or an empty text when the name is refused.
    static QString _cacheFilePath(const QString& fileName);
    static QString _classFile(MAV_TYPE vehicleType);
    static bool    _readResource(const QString& path, std::string& text);
};
