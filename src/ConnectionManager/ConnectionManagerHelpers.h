#pragma once

// Helpers shared by the radio front end's source files.

#include <QtCore/QString>

#include <string>

#include <nlohmann/json.hpp>

namespace connection_manager_front_end {

using json = nlohmann::json;

// JSON text as the library writes it (comments allowed); a discarded value when it
// does not parse.
inline json parseText(const std::string& text)
{
    return json::parse(text, nullptr, false, true);
}

inline std::string toStd(const QString& text)
{
    return text.toStdString();
}

inline QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Members that hold a password or a key: they live in the secret store only.
inline bool isSecretMember(const std::string& name)
{
    const QString lower = QString::fromStdString(name).toLower();
    return lower.contains(QLatin1String("password")) || lower.contains(QLatin1String("passphrase")) ||
           lower.contains(QLatin1String("secret")) || lower.endsWith(QLatin1String("key"));
}


constexpr char kSettingsGroup[] = "ConnectionManager";
constexpr char kTcpStreamingKey[] = "TCPStreaming";
constexpr char kTcpStreamingNamesKey[] = "TCPStreamingNames";

} // namespace connection_manager_front_end
