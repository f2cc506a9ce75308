#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVersionNumber>

#include "OrvLoggingCategory.h"
#include "SoftwareType.h"

ORV_DECLARE_LOGGING_CATEGORY(SoftwareUpdaterFileManagerLog)

// Where the update packages of one software kind live and what they are called:
// "<model>_<type>_<version>_<md5>_update.<extension>" in the updates folder, with
// the extension "unconfirmed" while a download is not yet finalised. The folder is
// the cache: a package is found again by its name and checked against the checksum
// in it. Model, version and checksum are escaped in the name (every character but
// letters, digits, '.', '+' and '-', and a leading '.', as %XX), so nothing from a
// reply can leave the folder, add a field or hide the file.
class SoftwareUpdaterFileManager
{
public:
    static constexpr const char* kExtensionTarvexonOs = "tarvexonos";
    static constexpr const char* kExtensionLinux = "AppImage";
    static constexpr const char* kUnconfirmedFileExtension = "unconfirmed";
    static constexpr int kHashBlockSize = 8192;

    explicit SoftwareUpdaterFileManager(SoftwareType::Type type);
    SoftwareUpdaterFileManager(SoftwareType::Type type, const QString& updatesFolder);

    void setVersion(const QString& version);
    void setModel(const QString& model);
    void setCheckSumMd5(const QString& checkSum);
    void setUsingCachedFile(bool usingCachedFile);

    QString version() const { return _version; }
    QString model() const { return _model; }
    QString checkSumMd5() const { return _checkSumMd5; }
    QString updatesFolder() const { return _updatesFolder; }
    bool usingCachedFile() const { return _usingCachedFile; }

    QString fileExtension() const;
    QString fileNameUpdate(bool unconfirmed) const;
    QString fullPathFileUpdate(bool unconfirmed) const;
    QStringList fileTypeList() const;
    QString fullPathDownloaded() const;
    QVersionNumber versionFromCached() const;
    std::optional<QString> getMd5FromFileName(const QString& fileName) const;
    std::optional<QString> calculateMd5(const QString& path) const;
    bool matchCheckSumMd5(const QString& path) const;

    // Whether the exact package of this version is on disk and intact (reads the
    // whole file: call it off the GUI thread for a real package).
    bool updateFileCached(const QString& version, const QString& model, const QString& checkSumMd5);
    // Whether a cached package of this model newer than currentVersion is there;
    // switches to cached mode, in which the newest such package is the one used.
    bool checkIfFileTypeExist(const QString& currentVersion, const QString& model);
    // Renames the finished download to its final name; a stale package of that name
    // is replaced. False when the download is missing or the rename fails.
    bool fileExtensionUpdated();

    // The name field as written and read back.
    static QString escapeField(const QString& field);
    static QString unescapeField(const QString& field);

private:
    QString typeName() const;
    QString cachedPackage() const;

    SoftwareType::Type _type;
    QString _version;
    QString _model;
    QString _checkSumMd5;
    QString _updatesFolder;
    bool _usingCachedFile = false;
    // The newest cached package found by the last checkIfFileTypeExist.
    QString _cachedPackage;
};
