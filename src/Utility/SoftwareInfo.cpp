/*
 * Reads and compares versions through QVersionNumber, segment by segment as numbers, so 2.10 ranks
 * above 2.9.
 */
#include "SoftwareInfo.h"

namespace Version {

std::optional<QVersionNumber> SoftwareInfo::parseOemRelease(const QString& release)
{
    if (release.isEmpty()) {
        return std::nullopt;
    }
    // A text without a colon is taken whole, so "v2.3.1" works as well.
    QString section = release.section(QLatin1Char(':'), -1);
    if (section.startsWith(QLatin1Char('v')) || section.startsWith(QLatin1Char('V'))) {
        section.remove(0, 1);
    }
    // Parsing stops at the first part that is not numeric: "2.3.1-rc1" gives 2.3.1.
    const QVersionNumber version = QVersionNumber::fromString(section);
    if (version.segmentCount() == 0) {
        return std::nullopt;
    }
    return version;
}

bool SoftwareInfo::checkVersionGreater(const QString& version, QString minimumVersion)
{
    return QVersionNumber::fromString(version) >= QVersionNumber::fromString(minimumVersion);
}

} // namespace Version
