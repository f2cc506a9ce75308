#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtCore/QVersionNumber>

namespace Version {

// Version helpers for release texts reported by the vehicle.
class SoftwareInfo
{
public:
    SoftwareInfo() = delete;

    // The version in the last ":"-section of a release text ("stable:v2.3.1"
    // gives 2.3.1); nothing when no numeric segment is there.
    static std::optional<QVersionNumber> parseOemRelease(const QString& release);

    // True when `version` is the same as or newer than `minimumVersion`.
    static bool checkVersionGreater(const QString& version, QString minimumVersion);
};

} // namespace Version
