/*
 * Answers QML's questions about a vehicle by looking keys up in its registry. The getters go
 * through lookup, which turns a missing registry or a thrown error into a plain "no value", so
 * that exceptions do not reach QML; only the override mode is asked from the registry directly.
 * Nothing is cached: when the vehicle reports a changed registry, the signal is passed on and
 * bindings read again.
 */
#include "RegistryUiAdapter.h"

#include <exception>
#include <map>

#include "Registry.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(RegistryUiAdapterLog, "RegistryUiAdapterLog")

namespace {

// T must be the type the registry is to deliver for the key. On failure the result is false and
// value keeps what the caller put in, because getValue throws before the assignment takes place.
template<typename T>
bool lookup(const Registry* registry, Registry::Category category, const char* key, T& value)
{
    if (!registry) {
        return false;
    }
    try {
        value = registry->getValue<T>(category, key);
        return true;
    } catch (const std::exception& error) {
        // Logged on each failing read, so a binding that is evaluated again repeats the warning.
        qCWarning(RegistryUiAdapterLog) << "Registry value" << Registry::categoryName(category) << key
                                        << "not available:" << error.what();
    }
    return false;
}

bool flag(const Registry* registry, Registry::Category category, const char* key)
{
    bool value = false;
    // The lookup has to stand on the left: value is filled by it and is tested only if it
    // succeeded.
    return lookup(registry, category, key, value) && value;
}

} // namespace

// The registry's address is taken once, so the vehicle must keep refilling this same object. A
// null vehicle is accepted and leaves both pointers null, which makes the getters return their
// defaults.
RegistryUiAdapter::RegistryUiAdapter(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _registry(vehicle ? &vehicle->registry() : nullptr)
{
    qRegisterMetaType<RegistryUiAdapter*>("RegistryUiAdapter*");
    if (_vehicle) {
        // Connects signal to signal, so a registry change is re-emitted as updateProperties
        // without a slot between.
        connect(_vehicle, &Vehicle::registryChanged, this, &RegistryUiAdapter::updateProperties);
    }
}

bool RegistryUiAdapter::hasOverrideMode() const
{
    return _registry && _registry->isOverrideEnable();
}

bool RegistryUiAdapter::hasTargetLanding() const        { return flag(_registry, Registry::Category::FlightController, "HasTargetLanding"); }
bool RegistryUiAdapter::hasGpsDenied() const            { return flag(_registry, Registry::Category::FlightController, "HasGpsDenied"); }
bool RegistryUiAdapter::hasMobileOperations() const     { return flag(_registry, Registry::Category::FlightController, "HasMobileOperations"); }
bool RegistryUiAdapter::hasCombatControls() const       { return flag(_registry, Registry::Category::FlightController, "HasCombatControls"); }
bool RegistryUiAdapter::hasPrecisionPlotting() const    { return flag(_registry, Registry::Category::Apps, "HasPrecisionPlotting"); }
bool RegistryUiAdapter::enforceSetWindEstimate() const  { return flag(_registry, Registry::Category::FlightController, "EnforceSetWindEstimate"); }
// The key is singular although the property is plural. Keys are spelled as the registry has them,
// so renaming a property must not touch its key.
bool RegistryUiAdapter::hasKeyboardControls() const     { return flag(_registry, Registry::Category::FlightController, "HasKeyboardControl"); }
bool RegistryUiAdapter::hasAtakUI() const               { return flag(_registry, Registry::Category::UI, "HasAtak"); }
bool RegistryUiAdapter::hasTarvexonTopBar() const       { return flag(_registry, Registry::Category::UI, "HasTarvexonTopBar"); }
bool RegistryUiAdapter::hasAnalyzeMenuUI() const        { return flag(_registry, Registry::Category::UI, "HasAnalyzeMenu"); }
bool RegistryUiAdapter::hasHandrailUI() const           { return flag(_registry, Registry::Category::UI, "HasHandrail"); }
bool RegistryUiAdapter::hasDubinsPath() const           { return flag(_registry, Registry::Category::Vehicle, "HasDubinsPath"); }
bool RegistryUiAdapter::storeMediaOnBoard() const       { return flag(_registry, Registry::Category::Vehicle, "StoreMediaOnBoard"); }

// Copies the modes into a QVariantMap, which sorts by name; the order of the unordered source is
// lost. If the lookup fails, the map stays empty.
QVariantMap RegistryUiAdapter::navigationModes() const
{
    QVariantMap modes;
    std::unordered_map<std::string, int32_t> map;
    if (lookup(_registry, Registry::Category::FlightController, "NavigationModes", map)) {
        for (const auto& [name, value] : map) {
            // Stored as a plain int, which QML reads as a number.
            modes.insert(QString::fromStdString(name), QVariant::fromValue<int>(value));
        }
    }
    return modes;
}

QString RegistryUiAdapter::model() const
{
    std::string text;
    if (lookup(_registry, Registry::Category::Vehicle, "Model", text)) {
        return QString::fromStdString(text);
    }
    return QString();
}
