#include "SoftwareUpdaterFileManager.h"

#include "Utility/FileUtils.h"
#include "SoftwareUpdateEnvironment.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

ORV_LOGGING_CATEGORY(SoftwareUpdaterFileManagerLog, "SoftwareUpdaterFileManagerLog")

namespace {
const QString kTemplateFileName = QStringLiteral("%1_%2_%3_%4_update.%5");
}

SoftwareUpdaterFileManager::SoftwareUpdaterFileManager(SoftwareType::Type type)
    : SoftwareUpdaterFileManager(type, SoftwareUpdateEnvironment::instance()->updatesFolder())
{
}

SoftwareUpdaterFileManager::SoftwareUpdaterFileManager(SoftwareType::Type type, const QString& updatesFolder)
    : _type(type), _updatesFolder(updatesFolder)
{
}

void SoftwareUpdaterFileManager::setVersion(const QString& version)
{
    qCDebug(SoftwareUpdaterFileManagerLog) << "setVersion" << "Setting version to" << version;
    _version = version;
}

void SoftwareUpdaterFileManager::setModel(const QString& model)
{
    _model = model;
}

void SoftwareUpdaterFileManager::setCheckSumMd5(const QString& checkSum)
{
    _checkSumMd5 = checkSum;
}

void SoftwareUpdaterFileManager::setUsingCachedFile(bool usingCachedFile)
{
    qCDebug(SoftwareUpdaterFileManagerLog) << "setUsingCachedFile" << "Setting using cached file to"
                                           << (usingCachedFile ? "true" : "false");
    _usingCachedFile = usingCachedFile;
}

QString SoftwareUpdaterFileManager::escapeField(const QString& field)
{
    QString escaped;
    for (const char byte : field.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+'
            || c == '-') {
            escaped += QLatin1Char(char(c));
        } else {
            escaped += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    // A name that starts with a dot would be a hidden file.
    if (escaped.startsWith(QLatin1Char('.'))) {
        escaped.replace(0, 1, QStringLiteral("%2E"));
    }
    return escaped;
}

QString SoftwareUpdaterFileManager::unescapeField(const QString& field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toLatin1()));
}

QString SoftwareUpdaterFileManager::typeName() const
{
    switch (_type) {
    case SoftwareType::Type::TarvexonOs:
        return QStringLiteral("firmware");
    case SoftwareType::Type::Skl:
        return QStringLiteral("skyloom");
    case SoftwareType::Type::Other:
        break;
    }
    return QStringLiteral("Other");
}

QString SoftwareUpdaterFileManager::fileExtension() const
{
    switch (_type) {
    case SoftwareType::Type::TarvexonOs:
        return QString::fromLatin1(kExtensionTarvexonOs);
    case SoftwareType::Type::Skl:
        return QString::fromLatin1(kExtensionLinux);
    case SoftwareType::Type::Other:
        break;
    }
    return QString();
}

QString SoftwareUpdaterFileManager::fileNameUpdate(bool unconfirmed) const
{
    return kTemplateFileName.arg(escapeField(_model), typeName(), escapeField(_version), escapeField(_checkSumMd5),
                                 unconfirmed ? QString::fromLatin1(kUnconfirmedFileExtension) : fileExtension());
}

QString SoftwareUpdaterFileManager::fullPathFileUpdate(bool unconfirmed) const
{
    return _updatesFolder + QDir::separator() + fileNameUpdate(unconfirmed);
}

QStringList SoftwareUpdaterFileManager::fileTypeList() const
{
    const QString pattern = _model.isEmpty() ? QStringLiteral("*.") + fileExtension()
                                             : escapeField(_model) + QStringLiteral("_*.") + fileExtension();
    return FileUtils::getListFilesPattern(_updatesFolder, pattern);
}

QString SoftwareUpdaterFileManager::cachedPackage() const
{
    return _cachedPackage;
}

QString SoftwareUpdaterFileManager::fullPathDownloaded() const
{
    if (_usingCachedFile) {
        qCDebug(SoftwareUpdaterFileManagerLog) << "fullPathDownloaded" << "Trying to use cached file";
        return cachedPackage();
    }
    qCDebug(SoftwareUpdaterFileManagerLog) << "fullPathDownloaded" << "Using downloaded file";
    return fullPathFileUpdate(false);
}

QVersionNumber SoftwareUpdaterFileManager::versionFromCached() const
{
    const QStringList parts = QFileInfo(fullPathDownloaded()).fileName().split(QLatin1Char('_'));
    if (parts.size() < 3) {
        return QVersionNumber();
    }
    return QVersionNumber::fromString(unescapeField(parts.at(2)));
}

std::optional<QString> SoftwareUpdaterFileManager::getMd5FromFileName(const QString& fileName) const
{
    const QStringList parts = fileName.split(QLatin1Char('_'));
    if (parts.size() < 4 || parts.at(3).isEmpty()) {
        return std::nullopt;
    }
    return unescapeField(parts.at(3));
}

std::optional<QString> SoftwareUpdaterFileManager::calculateMd5(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(kHashBlockSize, Qt::Uninitialized);
    while (true) {
        const qint64 count = file.read(block.data(), block.size());
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        hash.addData(block.constData(), int(count));
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool SoftwareUpdaterFileManager::matchCheckSumMd5(const QString& path) const
{
    const std::optional<QString> expected = getMd5FromFileName(QFileInfo(path).fileName());
    if (!expected) {
        return true;
    }
    const std::optional<QString> actual = calculateMd5(path);
    return actual && *actual == *expected;
}

bool SoftwareUpdaterFileManager::updateFileCached(const QString& version, const QString& model,
                                                  const QString& checkSumMd5)
{
    setUsingCachedFile(false);
    setVersion(version);
    setModel(model);
    setCheckSumMd5(checkSumMd5);
    const QString path = fullPathFileUpdate(false);
    return QFileInfo::exists(path) && matchCheckSumMd5(path);
}

bool SoftwareUpdaterFileManager::checkIfFileTypeExist(const QString& currentVersion, const QString& model)
{
    setUsingCachedFile(true);
    setVersion(currentVersion);
    setModel(model);
    // Only a package newer than what the vehicle runs: an older one would be a downgrade.
    const QVersionNumber installed = QVersionNumber::fromString(currentVersion);
    _cachedPackage.clear();
    QVersionNumber newest;
    for (const QString& path : fileTypeList()) {
        const QStringList parts = QFileInfo(path).fileName().split(QLatin1Char('_'));
        if (parts.size() < 3) {
            continue;
        }
        const QVersionNumber version = QVersionNumber::fromString(unescapeField(parts.at(2)));
        if (version.isNull() || QVersionNumber::compare(version.normalized(), installed.normalized()) <= 0) {
            continue;
        }
        if (newest.isNull() || QVersionNumber::compare(version, newest) > 0) {
            newest = version;
            _cachedPackage = path;
        }
    }
    return !_cachedPackage.isEmpty();
}

bool SoftwareUpdaterFileManager::fileExtensionUpdated()
{
    const QString unconfirmed = fullPathFileUpdate(true);
    const QString final = fullPathFileUpdate(false);
    if (!QFileInfo::exists(unconfirmed)) {
        return false;
    }
    // A package of the final name is stale or corrupt (the lookup before the download
    // did not accept it); the verified download takes its place.
    if (QFileInfo::exists(final) && !QFile::remove(final)) {
        return false;
    }
    return QFile::rename(unconfirmed, final);
}
