/*
 * Looks up factory values in the installation's file, falls back on the caller's builtin, and
 * remembers the secret builtins it handed out so that configurations can be checked against them.
 * get() fills the remembered set and warn_if_factory_secret() reads it, both under g_mutex, so a
 * builtin is recognised only once a get() call has returned it. The file is read once, at the
 * first lookup, so later edits need a restart of the process.
 */
#include "utility/factory_settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "utility/json_utils.h"
#include "utility/json_members.h"
#include "utility/log.h"

namespace factory_settings {
namespace {

std::mutex g_mutex; // constant-initialised: safe during static initialisation

// Built on first use, so get() also works while other static objects are being initialised.
// Callers hold g_mutex.
std::set<std::string>& builtin_secrets() {
    static std::set<std::string> values;
    return values;
}

const Json::Value& installation() {
    static const Json::Value values = [] {
        Json::Value v(Json::objectValue);
        const std::string file = path();
        struct stat st {};
        if (stat(file.c_str(), &st) != 0)
            return v;
        // Any group or other permission bit rejects the file: 0640 & 077 is 040, while 0600 & 077
        // is 0.
        if ((st.st_mode & 077) != 0) {
            VL_WARN("Ignoring {}: it must be readable by its owner only (mode 0600)", file);
            return v;
        }
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        Json::Value parsed;
        if (string_to_json(text.str(), &parsed) && parsed.isObject())
            v = parsed;
        else
            VL_WARN("Ignoring {}: not a JSON object", file);
        return v;
    }();
    return values;
}

} // namespace

std::string path() {
    const char* env = std::getenv("VORLINK_FACTORY_SETTINGS");
    return env && *env ? env : "/etc/vorlink/factory-settings.json";
}

std::string get(const std::string& name, const std::string& builtin) {
    const Json::Value& v = installation()[name];
    // An absent, non-string or empty member counts as not set.
    if (v.isString() && !v.asString().empty())
        return v.asString();
    if (is_secret_name(name)) {
        std::lock_guard lock(g_mutex);
        builtin_secrets().insert(builtin);
    }
    return builtin;
}

void warn_if_factory_secret(const std::string& owner, const Json::Value& configuration) {
    static const char* names[] = {"encryption_key", "password"};
    auto check = [&](const Json::Value& section) {
        if (!section.isObject())
            return;
        for (const char* n : names) {
            const Json::Value& v = section[n];
            if (!v.isString())
                continue;
            std::lock_guard lock(g_mutex);
            if (builtin_secrets().count(v.asString()))
                VL_WARN("{} uses the factory {}: every installation shares it; set one of your own "
                        "(or the installation's value in {})",
                        owner, n, path());
        }
    };
    check(configuration);
    check(json_members::member(configuration, "pairing"));
}

} // namespace factory_settings
