#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection_driver.h"

namespace zadorezoved {

using CreationFunction = std::function<std::unique_ptr<ConnectionDriver>()>;
using SettingsFunction = std::function<std::string()>;

struct DriverFunctions {
    CreationFunction create;
    SettingsFunction static_settings;
    std::string default_settings;
};

using DriverTable = std::unordered_map<std::string, DriverFunctions>;

// The ten driver types the connection manager supports, by type name.
extern const DriverTable factory_functions;

// The front to the registry. A factory may be given a table of further types
// (the driver manager's tests use it for drivers of their own); the built-in
// types are always there.
class DriverFactory {
public:
    DriverFactory() = default;
    explicit DriverFactory(const DriverTable* extra) : _extra(extra) {}

    // Further types that every default-made factory knows from now on; the tests of
    // the connection manager give their own drivers this way.
    static void set_default_extra_types(const DriverTable* extra);

    std::unique_ptr<ConnectionDriver> create(const std::string& type) const;
    std::vector<std::string> supported_types() const;
    std::string get_static_settings(const std::string& type) const;
    std::string get_default_settings(const std::string& type) const;
    std::string get_all_default_settings() const;

private:
    const DriverFunctions& lookup(const std::string& type) const;
    const DriverTable* _extra = default_extra();
    static const DriverTable*& default_extra();
};

template <typename T>
DriverFunctions driver_functions() {
    return DriverFunctions{[] { return std::unique_ptr<ConnectionDriver>(ConnectionDriverBase<T>::create()); },
                           [] { return ConnectionDriverBase<T>::get_static_settings(); }, T::default_settings};
}

} // namespace zadorezoved
