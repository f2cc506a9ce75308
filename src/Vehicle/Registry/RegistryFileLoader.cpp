/*
 * Fills a registry by layering JSON files, where a later layer replaces equal keys of the earlier
 * ones: base, vehicle class, model, cached model file, override file. loadFromBaseType() empties
 * the registry and lays the first two; loadFromVehicleModel() adds to what is there, so it has to
 * run second. Base, class and model files come from compiled-in resources, while cache and
 * override files live under the host's save path. Cache file names are checked before they become
 * paths, and an empty path means "not available" throughout. loadBuiltIn() is the variant that
 * uses resources only.
 */
#include "RegistryFileLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "OrvMAVLink.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(RegistryFileLoaderLog, "RegistryFileLoaderLog")

static void initRegistryResources()
{
    // The macro declares a function of its own, so it must be used outside any namespace; that is
    // why this helper is not in the anonymous one below.
    Q_INIT_RESOURCE(Registry);
}

namespace {

const char* const kBaseFile         = ":/registry/base.json";
const char* const kResourceFolder   = ":/registry/";
const char* const kCacheFolder      = "Config/RegistryCache";
const char* const kOverrideFile     = "Config/Override.json";
const char* const kJsonSuffix       = ".json";

void ensureResources()
{
    // A function-local static is initialised once, even with several threads, so callers may call
    // this as often as they like. The comma expression merely turns the void call into a value.
    static const bool initialized = (initRegistryResources(), true);
    Q_UNUSED(initialized)
}

std::string readAll(QFile& file)
{
    const QByteArray bytes = file.readAll();
    // The length is passed explicitly, so a zero byte in the file does not cut the text short.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace

QString RegistryFileLoader::_savePath()
{
    return vehicleHost()->savePath();
}

QString RegistryFileLoader::_cacheFolderPath()
{
    const QString savePath = _savePath();
    // Without this check an empty save path would yield "/Config/RegistryCache", a folder at the
    // file system root.
    if (savePath.isEmpty()) {
        return QString();
    }
    return savePath + QStringLiteral("/") + QString::fromLatin1(kCacheFolder);
}

QString RegistryFileLoader::_overrideFilePath()
{
    const QString savePath = _savePath();
    if (savePath.isEmpty()) {
        return QString();
    }
    return savePath + QStringLiteral("/") + QString::fromLatin1(kOverrideFile);
}

// Accepts only ASCII letters, digits, space, underscore, hyphen and dot, with no dot or space in
// front. Separators are therefore impossible and ".." is refused, while "X-1.2" passes.
bool RegistryFileLoader::isValidModelName(const QString& modelName)
{
    if (modelName.isEmpty() || modelName.size() > kMaxModelNameLength) {
        return false;
    }
    if (modelName.startsWith(QLatin1Char('.')) || modelName.startsWith(QLatin1Char(' '))) {
        return false;
    }
    for (const QChar c : modelName) {
        // Works on UTF-16 units: both halves of a surrogate pair lie outside the allowed ranges,
        // so such characters are refused as well.
        const ushort u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                             || u == ' ' || u == '_' || u == '-' || u == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool RegistryFileLoader::isValidCacheFileName(const QString& fileName)
{
    const QString suffix = QString::fromLatin1(kJsonSuffix);
    // The comparison is case-sensitive, so "A.JSON" is refused. A bare ".json" leaves an empty
    // model name and fails in the check below.
    if (!fileName.endsWith(suffix)) {
        return false;
    }
    return isValidModelName(fileName.left(fileName.size() - suffix.size()));
}

QString RegistryFileLoader::_cacheFilePath(const QString& fileName)
{
    // Every refusal ends in an empty string, which callers must test before opening anything.
    const QString folder = _cacheFolderPath();
    if (folder.isEmpty()) {
        qCWarning(RegistryFileLoaderLog) << "No save path: registry cache not available";
        return QString();
    }
    if (!isValidCacheFileName(fileName)) {
        qCWarning(RegistryFileLoaderLog) << "Refused registry cache file name:" << fileName;
        return QString();
    }
    const QString path = folder + QStringLiteral("/") + fileName;
    // The name has no separator; the file must still land directly in the folder.
    if (QFileInfo(path).absoluteDir() != QDir(QFileInfo(folder).absoluteFilePath())) {
        qCWarning(RegistryFileLoaderLog) << "Refused registry cache file name:" << fileName;
        return QString();
    }
    return path;
}

QString RegistryFileLoader::getSettingsRegistryCachePath()
{
    return _savePath() + QStringLiteral("/") + QString::fromLatin1(kCacheFolder) + QStringLiteral("/");
}

QString RegistryFileLoader::_classFile(MAV_TYPE vehicleType)
{
    // The first matching class wins. An empty result means that the type has no class file, which
    // is not an error.
    if (OrvMAVLink::isFixedWing(vehicleType)) {
        return QStringLiteral(":/registry/Fixed-Wing.json");
    }
    if (OrvMAVLink::isVTOL(vehicleType)) {
        return QStringLiteral(":/registry/VTOL.json");
    }
    if (OrvMAVLink::isMultiRotor(vehicleType)) {
        return QStringLiteral(":/registry/Multi-Rotor.json");
    }
    if (OrvMAVLink::isBoat(vehicleType)) {
        return QStringLiteral(":/registry/Boat.json");
    }
    return QString();
}

bool RegistryFileLoader::_readResource(const QString& path, std::string& text)
{
    ensureResources();
    QFile file(path);
    // On failure text is left as it was, so callers may use it only after a true result.
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    text = readAll(file);
    return true;
}

void RegistryFileLoader::loadFromBaseType(Registry& registry, MAV_TYPE vehicleType)
{
    std::string base;
    if (!_readResource(QString::fromLatin1(kBaseFile), base)) {
        // The base file is compiled in, so its absence means a broken build, and qFatal() ends the
        // program. A missing class file below throws instead, with the base layer already applied.
        qFatal("Failed to open Base Registry File from resource");
    }
    // Drops values and the override flag of an earlier load, so nothing carries over from the
    // previous vehicle.
    registry.clear();
    qCDebug(RegistryFileLoaderLog) << "Updating registry from base settings file";
    registry.update(base);

    const QString classFile = _classFile(vehicleType);
    if (classFile.isEmpty()) {
        return;
    }
    std::string classText;
    if (!_readResource(classFile, classText)) {
        throw std::runtime_error("Failed to open Vehicle Type Registry File from resource");
    }
    qCDebug(RegistryFileLoaderLog) << "Updating registry from file: " << classFile;
    registry.update(classText);

    loadFromOverrideFile(registry);
}

void RegistryFileLoader::loadFromVehicleModel(Registry& registry, VehicleIdentity::VehicleModel model)
{
    // A generic model has no file of its own; the registry stays as loadFromBaseType() left it.
    if (VehicleIdentity::isGenericModel(model)) {
        return;
    }
    const QString fileName = QString::fromLatin1(VehicleIdentity::modelToString(model)) + QString::fromLatin1(kJsonSuffix);
    const QString path = QString::fromLatin1(kResourceFolder) + fileName;
    std::string text;
    if (_readResource(path, text)) {
        registry.update(text);
        qCDebug(RegistryFileLoaderLog) << "Updating registry from file: " << path;
    } else {
        // Not an error: a model without a built-in file may still have a cached one, which is
        // tried next under the same name.
        qCDebug(RegistryFileLoaderLog) << "Model specific registry file not found: " << path;
    }
    // Comes after the built-in file so that cached values win. Example: a key set to 10 in the
    // base, 15 in the model file, 14 in the cache and 20 in the override ends as 20.
    loadFromCache(registry, fileName);
    // Needed when no cache file was applied. Otherwise loadFromCache() has applied the override
    // already, and a second pass just writes the same entries again.
    loadFromOverrideFile(registry);
}

bool RegistryFileLoader::loadFromCache(Registry& registry, const QString& fileName)
{
    const QString path = _cacheFilePath(fileName);
    // An empty path covers both a missing save path and a refused name. isFile() also rules out a
    // folder that bears the name.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qCDebug(RegistryFileLoaderLog) << "Registry cache file not found: " << (path.isEmpty() ? fileName : path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(RegistryFileLoaderLog) << "Failed to load registry cache file: " << path;
        return false;
    }
    const std::string text = readAll(file);
    file.close();
    qCDebug(RegistryFileLoaderLog) << "Updating registry from cache file: " << path;
    registry.update(text);
    // The cache has just replaced entries that the override may have set, so the override goes on
    // top again.
    loadFromOverrideFile(registry);
    return true;
}

void RegistryFileLoader::loadFromOverrideFile(Registry& registry)
{
    const QString path = _overrideFilePath();
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    // The override file is optional, so failing to open it is passed over without a message.
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    qCDebug(RegistryFileLoaderLog) << "Found registry from override file, updating registry";
    const std::string text = readAll(file);
    file.close();
    registry.update(text);
    // Set after the update, so a file that makes update() throw does not mark the registry as
    // overridden.
    registry.setOverride();
}

bool RegistryFileLoader::isCached(const QString& fileName)
{
    const QString path = _cacheFilePath(fileName);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool RegistryFileLoader::hasRegistryFile(const QString& modelName)
{
    // A text that cannot name a file names none, built in or cached.
    if (!isValidModelName(modelName)) {
        return false;
    }
    // QFile::exists() is called directly here rather than through _readResource(), so the
    // resources must be registered first or built-in files would not be found.
    ensureResources();
    if (QFile::exists(QString::fromLatin1(kResourceFolder) + modelName + QString::fromLatin1(kJsonSuffix))) {
        return true;
    }
    // Without a save path there is no cache.
    if (_cacheFolderPath().isEmpty()) {
        // Returning here also avoids the warning that _cacheFilePath() logs when there is no save
        // path.
        return false;
    }
    const QString cachedFilename = _cacheFilePath(modelName + QString::fromLatin1(kJsonSuffix));
    qCDebug(RegistryFileLoaderLog) << "cachedFilename: " << cachedFilename;
    return !cachedFilename.isEmpty() && QFileInfo(cachedFilename).isFile();
}

void RegistryFileLoader::saveToCache(const QString& fileName, const QString& json)
{
    const QString path = _cacheFilePath(fileName);
    if (path.isEmpty()) {
        qCWarning(RegistryFileLoaderLog) << "Failed to save registry cache file: " << fileName;
        return;
    }
    const QString folder = _cacheFolderPath();
    if (!QDir(folder).exists()) {
        // QFile does not create missing folders, so the first save has to; mkpath() makes the
        // parent folders too.
        QDir().mkpath(folder);
    }
    QFile file(path);
    // Truncate discards the old content, so a shorter text leaves no remains of a longer one
    // behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(RegistryFileLoaderLog) << "Failed to save registry cache file: " << path;
        return;
    }
    // Written as UTF-8, the encoding the JSON parser expects when loadFromCache() hands it the raw
    // bytes. Loaded registries are not touched; the text takes effect at the next load.
    file.write(json.toUtf8());
    file.close();
    qCDebug(RegistryFileLoaderLog) << "Saved registry cache file: " << path;
}

// Gives the values as shipped: cache and override are left out, and since clear() resets the flag,
// isOverrideEnable() is false afterwards. Unlike loadFromBaseType(), a class file that cannot be
// read is skipped without an exception.
void RegistryFileLoader::loadBuiltIn(Registry& registry, MAV_TYPE vehicleType, VehicleIdentity::VehicleModel model)
{
    std::string text;
    if (!_readResource(QString::fromLatin1(kBaseFile), text)) {
        qFatal("Failed to open Base Registry File from resource");
    }
    registry.clear();
    qCDebug(RegistryFileLoaderLog) << "Updating registry from built-in files only";
    registry.update(text);

    const QString classFile = _classFile(vehicleType);
    // One buffer serves all three files. It is applied only after a successful read, so the text
    // of the previous layer is never applied again.
    if (!classFile.isEmpty() && _readResource(classFile, text)) {
        registry.update(text);
    }
    if (!VehicleIdentity::isGenericModel(model)) {
        const QString path = QString::fromLatin1(kResourceFolder) + QString::fromLatin1(VehicleIdentity::modelToString(model))
                             + QString::fromLatin1(kJsonSuffix);
        if (_readResource(path, text)) {
            registry.update(text);
        }
    }
}
