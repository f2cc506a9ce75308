/*
 * Picks one of three sets of service addresses from the stored settings and keeps it for the
 * process. getCurrentConfig joins the other two methods: kelvraEnvironment reduces the stored
 * value to 0, 1 or 2, and configFor turns that into a record. QSettings is opened without
 * arguments, so the application's organization and application names must be set before the first
 * call.
 */
#include "KelvraEndPoint.h"

#include <QtCore/QSettings>

namespace {

const QString kProductionClientId = QStringLiteral("Qw7nRt2ZpLm9YvXc4HbN8sKd3JfGa6Ue");
const QString kDevelopmentClientId = QStringLiteral("Tb5MxC9qWe2RyUo7IpAs4DfGh1JkLz8N");

} // namespace

int KelvraEndPoint::kelvraEnvironment()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    if (!settings.contains(QLatin1String(kSettingValueEnviroment))) {
        settings.setValue(QLatin1String(kSettingValueEnviroment), int(Production));
        return Production;
    }
    bool ok = false;
    const int value = settings.value(QLatin1String(kSettingValueEnviroment)).toInt(&ok);
    // A stored 0 fails this test too and reaches the same final return as 7 or "abc".
    if (ok && (value == Development || value == Local)) {
        return value;
    }
    return Production;
}

KelvraEndPoint::Config KelvraEndPoint::configFor(int environment)
{
    switch (environment) {
    case Production:
        return { QStringLiteral("https://app.kelvra.invalid"), QStringLiteral("https://api.kelvra.invalid"),
                 kProductionClientId, QStringLiteral("login.kelvra.invalid") };
    case Development:
        return { QStringLiteral("https://app.dev.kelvra.invalid"), QStringLiteral("https://api.dev.kelvra.invalid"),
                 kDevelopmentClientId, QStringLiteral("login.dev.kelvra.invalid") };
    default: {
        // Signs in against the development service, talks to an API server
        // on this machine. Each address can be set in the settings (an API
        // server, web front end or sign-in service of one's own).
        Config config { QStringLiteral("https://app.dev.kelvra.invalid"), QStringLiteral("http://localhost:3000/cloud"),
                        kDevelopmentClientId, QStringLiteral("login.dev.kelvra.invalid") };
        QSettings settings;
        settings.beginGroup(QLatin1String(kSettingsGroup));
        const auto read = [&settings](const char* key, QString& value) {
            // A value of blanks only counts as empty here, so the default already in the record
            // stays.
            const QString set = settings.value(QLatin1String(key)).toString().trimmed();
            if (!set.isEmpty()) {
                value = set;
            }
        };
        read(kSettingLocalWebUrl, config.webUrl);
        read(kSettingLocalApiBaseUrl, config.apiBaseUrl);
        read(kSettingLocalLoginDomain, config.loginDomain);
        while (config.webUrl.endsWith(QLatin1Char('/'))) {
            config.webUrl.chop(1);
        }
        while (config.apiBaseUrl.endsWith(QLatin1Char('/'))) {
            config.apiBaseUrl.chop(1);
        }
        return config;
    }
    }
}

// A setting changed after the first call has no effect here until a restart, although
// kelvraEnvironment already returns the new value.
const KelvraEndPoint::Config& KelvraEndPoint::getCurrentConfig()
{
    // Built once, on whichever thread asks first; read-only afterwards.
    static const Config config = configFor(kelvraEnvironment());
    return config;
}
