#pragma once

// Shared pieces of the registry tests: a host whose save path is a temporary folder
// and whose registry-related settings are plain members, and helpers to write the
// registry files of that save path.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "Registry.h"
#include "VehicleHost.h"

class RegistryTestHost : public VehicleHost
{
public:
    RegistryTestHost() { setVehicleHost(this); }
    ~RegistryTestHost() override { setVehicleHost(nullptr); }

    QString savePath() override { return savePathValue; }
    bool    vavCustomAction() override { return vavCustomActionValue; }
    void    setVavCustomAction(bool enabled) override { vavCustomActionValue = enabled; vavCustomActionWrites++; }
    void    setOfflineEditingVehicleType(int vehicleType) override { offlineVehicleTypes << vehicleType; }

    QString     savePathValue;
    bool        vavCustomActionValue = false;
    int         vavCustomActionWrites = 0;
    QList<int>  offlineVehicleTypes;
};

// A save path in a temporary folder, with the registry's places under it.
class RegistrySavePath
{
public:
    explicit RegistrySavePath(RegistryTestHost& host)
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(_root.path()).mkpath(QStringLiteral("save"));
        host.savePathValue = savePath();
    }

    QString root() const        { return _root.path(); }
    QString savePath() const    { return _root.filePath(QStringLiteral("save")); }
    QString cacheFolder() const { return savePath() + QStringLiteral("/Config/RegistryCache"); }
    QString overrideFile() const { return savePath() + QStringLiteral("/Config/Override.json"); }

    static bool write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        return file.write(content) == content.size();
    }

    bool writeOverride(const QByteArray& content) const { return write(overrideFile(), content); }
    bool writeCache(const QString& fileName, const QByteArray& content) const
    {
        return write(cacheFolder() + QStringLiteral("/") + fileName, content);
    }

    // Every file below the temporary root, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        QDirIterator it(_root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(_root.path()).relativeFilePath(it.next());
        }
        files.sort();
        return files;
    }

private:
    QTemporaryDir _root;
};

// One registry entry as a file writes it.
inline QByteArray registryEntry(const char* section, const char* key, const char* type, const nlohmann::json& value)
{
    nlohmann::json document;
    document[section][key] = { { "type", type }, { "value", value } };
    return QByteArray::fromStdString(document.dump());
}

inline bool registryBool(const Registry& registry, Registry::Category category, const char* key)
{
    return registry.getValue<bool>(category, key);
}

inline QString registryText(const Registry& registry, Registry::Category category, const char* key)
{
    return QString::fromStdString(registry.getValue<std::string>(category, key));
}
