/*
 * Turns JSON documents into typed entries, grouped by category, and lets later documents replace
 * entries of earlier ones. Text is parsed first, then each known section is walked in a fixed
 * order; sections with other names are ignored. The type text and the JSON shape of the value
 * together choose the conversion, and numbers pass through a range check before they are stored.
 * Readers then get a value by category, key and exact C++ type.
 */
#include "Registry.h"

#include <cstdint>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace {

// Sections in the order a document is applied.
constexpr Registry::Category kUpdateOrder[] = {
    Registry::Category::FlightController,
    Registry::Category::Mission,
    Registry::Category::UI,
    Registry::Category::Vehicle,
    Registry::Category::Apps,
};

// The library would also take a boolean for a number; a registry number must be one.
template<typename T>
T numberValue(const nlohmann::json& value)
{
    if (!value.is_number()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    }
    if constexpr (std::is_integral_v<T>) {
        // An integer entry takes a fraction cut towards zero, but a number its type
        // cannot hold is refused: the library would wrap it, or for a fraction leave
        // the conversion undefined.
        using Limits = std::numeric_limits<T>;
        bool fits = false;
        if (value.is_number_float()) {
            const double number = value.get<double>();
            // Strict bounds one beyond the limits allow for the cut. For int32_t, 2147483647.9
            // passes and becomes 2147483647, while 2147483648.0 is refused; for uint32_t, -0.5
            // becomes 0 and -1.0 is refused.
            fits = number > static_cast<double>(Limits::min()) - 1.0 && number < static_cast<double>(Limits::max()) + 1.0;
        } else if (value.is_number_unsigned()) {
            // No lower check is needed, as an unsigned number cannot be below the minimum of an
            // integer type. 4294967295 passes for uint32_t and is refused for int32_t.
            fits = value.get<uint64_t>() <= static_cast<uint64_t>(Limits::max());
        } else {
            // Parsed negative integers arrive here, so -1 is refused for uint32_t. The casts of
            // the limits are exact for the 32-bit types in use; the maximum of uint64_t would turn
            // into -1.
            const int64_t number = value.get<int64_t>();
            fits = number >= static_cast<int64_t>(Limits::min()) && number <= static_cast<int64_t>(Limits::max());
        }
        if (!fits) {
            throw nlohmann::json::out_of_range::create(406, "number out of range: " + value.dump(), &value);
        }
    }
    return value.get<T>();
}

template<typename T>
RangedValue<T> rangedValue(const nlohmann::json& value)
{
    // All three members are required: at() throws if one is missing, so a later file cannot change
    // just the maximum.
    RangedValue<T> ranged;
    ranged.min = numberValue<T>(value.at("min"));
    ranged.max = numberValue<T>(value.at("max"));
    ranged.defaultValue = numberValue<T>(value.at("default"));
    return ranged;
}

std::unordered_map<std::string, int32_t> integerMap(const nlohmann::json& value)
{
    std::unordered_map<std::string, int32_t> map;
    for (const auto& [name, number] : value.items()) {
        map[name] = numberValue<int32_t>(number);
    }
    return map;
}

} // namespace

Registry::Registry()
{
    // Apps is not created here, so on a fresh registry getValue() throws std::out_of_range for it.
    // The first update creates it, even from a document without that section, and a missing key
    // then gives "Setting not found".
    _settings[Category::FlightController];
    _settings[Category::UI];
    _settings[Category::Mission];
    _settings[Category::Vehicle];
}

Registry::Registry(const std::string& json)
    : Registry()
{
    update(json);
}

Registry::~Registry()
{
    clear();
}

const char* Registry::categoryName(Category category)
{
    switch (category) {
    case Category::FlightController:    return "FlightController";
    case Category::UI:                  return "UI";
    case Category::Mission:             return "Mission";
    case Category::Vehicle:             return "Vehicle";
    case Category::Apps:                return "Apps";
    }
    return "";
}

void Registry::update(const std::string& json)
{
    nlohmann::json document;
    // Only the parsing is guarded: errors from applying the document keep the JSON library's own
    // types.
    try {
        document = nlohmann::json::parse(json);
    } catch (const nlohmann::json::parse_error& error) {
        throw std::runtime_error(std::string("Failed to parse input JSON: ") + error.what());
    }
    update(document);
}

void Registry::update(const nlohmann::json& document)
{
    for (Category category : kUpdateOrder) {
        CategorySettings& settings = _settings[category];
        _parseCategorySettings(document, categoryName(category), settings);
    }
}

void Registry::_parseCategorySettings(const nlohmann::json& document, const std::string& sectionName, CategorySettings& settings)
{
    if (!document.is_object()) {
        return;
    }
    const auto section = document.find(sectionName);
    if (section == document.end()) {
        return;
    }

    // Object members come in ascending byte order of their names.
    for (const auto& [key, entry] : section->items()) {
        // Built completely before it is stored, so an entry that throws half way leaves the
        // previous value of its key in place.
        SettingValue setting;
        setting.type = entry.at("type").get<std::string>();
        const nlohmann::json value = entry.at("value");
        // Refers into setting and must not be used after setting is moved from below.
        const std::string& type = setting.type;

        // Shape is tested before type. An "Int" whose value is an object, or an unknown type,
        // matches no branch and is stored as monostate, so getValue() throws
        // std::bad_variant_access. A "Bool" holding a number reaches get<bool>() and throws at
        // once.
        if (value.is_object()) {
            if (type == "RangedDouble") {
                setting.value = rangedValue<double>(value);
            } else if (type == "RangedSignedInteger") {
                setting.value = rangedValue<int32_t>(value);
            } else if (type == "RangedUnsignedInteger") {
                setting.value = rangedValue<uint32_t>(value);
            } else if (type == "Map<String,Int>") {
                setting.value = integerMap(value);
            }
        } else {
            if (type == "Bool") {
                setting.value = value.get<bool>();
            } else if (type == "Int") {
                setting.value = numberValue<int32_t>(value);
            } else if (type == "Float") {
                setting.value = numberValue<double>(value);
            } else if (type == "String") {
                setting.value = value.get<std::string>();
            } else if (type == "List") {
                setting.value = value.get<std::vector<std::string>>();
            }
        }

        settings[key] = std::move(setting);
    }
}

const SettingValue* Registry::findEntry(Category category, const std::string& key) const
{
    const auto categoryIt = _settings.find(category);
    if (categoryIt == _settings.end()) {
        return nullptr;
    }
    const auto it = categoryIt->second.find(key);
    // The pointer survives the adding of other keys, since the map does not move its elements. A
    // later update of the same key changes the entry behind it, and clear() makes it dangle.
    return it == categoryIt->second.end() ? nullptr : &it->second;
}

void Registry::clear()
{
    // Removes the categories as well as their entries, so getValue() throws std::out_of_range
    // until the next update.
    _settings.clear();
    _override = false;
}
