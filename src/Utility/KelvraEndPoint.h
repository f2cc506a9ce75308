#pragma once

#include <QtCore/QString>

// The maker's cloud environments: where the web front end, the REST API and
// the sign-in service of the selected one are. The environment is chosen in
// the application's settings ("Kelvra"/"KelvraEnviroment": 0 production,
// 1 development, 2 a local API server) and fixed for the life of the process
// at the first use.
class KelvraEndPoint
{
public:
    struct Config {
        QString webUrl;        // scheme and host, no trailing slash
        QString apiBaseUrl;    // REST paths are appended ("/..."), no trailing slash
        QString oauthClientId; // public client identifier of the sign-in
        QString loginDomain;   // host of the authorisation server, no scheme
    };

    enum Environment { Production = 0, Development = 1, Local = 2 };

    static constexpr const char* kSettingsGroup = "Kelvra";
    static constexpr const char* kSettingValueEnviroment = "KelvraEnviroment";
    // Addresses of the local environment, each optional (the defaults below when
    // missing or empty): web front end and API base URL with scheme, sign-in host
    // (with a port where needed) without.
    static constexpr const char* kSettingLocalWebUrl = "LocalWebUrl";
    static constexpr const char* kSettingLocalApiBaseUrl = "LocalApiBaseUrl";
    static constexpr const char* kSettingLocalLoginDomain = "LocalLoginDomain";

    // The stored environment, read on every call; a missing key is stored as
    // production, an unreadable or unknown value reads as production and is
    // left as it is.
    static int kelvraEnvironment();

    // The record of the environment selected when this was first called.
    static const Config& getCurrentConfig();

    // The record of one environment (any value but 0 and 1 is the local one,
    // read with its address settings).
    static Config configFor(int environment);

    KelvraEndPoint() = delete;
};
