#pragma once

#include <string>

#include <json/json.h>

// The factory values of the radios' secrets (link keys, management logins, the
// shared network id) come from the installation's own file, never from this
// source alone: VORLINK_FACTORY_SETTINGS names it, /etc/vorlink/factory-settings.json
// otherwise. The file is a JSON object; it is read only when no one but its owner
// can read it (mode 0600). Members that it lacks keep the values every radio ships
// with, and while one of those is in use the drivers warn about it.
namespace factory_settings {

// The value of `name`: the installation's, or `builtin`.
std::string get(const std::string& name, const std::string& builtin);

// Path of the installation's file.
std::string path();

// Logs a warning for every member of `configuration` (top level and its "pairing"
// section) named "encryption_key" or "password" whose value is one of the factory
// values, so that an operator sees the radio runs on a shared secret.
void warn_if_factory_secret(const std::string& owner, const Json::Value& configuration);

// Names of the factory values.
inline const std::string pairing_key = "pairing_encryption_key";           // "5829361740"
inline const std::string mpu5_pairing_key = "psmpu5_encryption_key";       // 130 digits
inline const std::string doodle_labs_password = "doodle_labs_password";
inline const std::string microhard_password = "microhard_password";
inline const std::string network_id = "network_id";                        // "TARVEXON"
inline const std::string radio_network_id = "radio_network_id";            // MPU5 and Silvus; network_id when absent
inline const std::string mpu5_username = "psmpu5_username";
inline const std::string mpu5_password = "psmpu5_password";
inline const std::string mpu5_token = "psmpu5_token";
inline const std::string trellisware_pem = "trellisware_pem_file";

} // namespace factory_settings
