#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// Minimum, maximum and default of one limit; nothing ties the default to the range.
template<typename T>
struct RangedValue
{
    T min{};
    T max{};
    T defaultValue{};

    bool operator==(const RangedValue& other) const
    {
        return min == other.min && max == other.max && defaultValue == other.defaultValue;
    }
};

// One registry entry: the type text as the file wrote it and the value it gave.
// The alternatives keep their order: the index is the entry's kind.
struct SettingValue
{
    using Value = std::variant<std::monostate,                              // 0: nothing usable
                               bool,                                        // 1: "Bool"
                               int32_t,                                     // 2: "Int"
                               double,                                      // 3: "Float"
                               std::string,                                 // 4: "String"
                               std::vector<std::string>,                    // 5: "List"
                               std::unordered_map<std::string, int32_t>,    // 6: "Map<String,Int>"
                               RangedValue<double>,                         // 7: "RangedDouble"
                               RangedValue<int32_t>,                        // 8: "RangedSignedInteger"
                               RangedValue<uint32_t>>;                      // 9: "RangedUnsignedInteger"

    std::string type;
    Value       value;
};

// Typed feature flags and limits of one vehicle, in five categories keyed by text.
// Files are applied on top of each other with update(); lookups report failure by
// exceptions: std::out_of_range for a category the registry does not hold, a
// std::runtime_error "Setting not found: <key>" for a missing key and
// std::bad_variant_access for an entry of another kind.
class Registry
{
public:
    enum class Category : int32_t {
        FlightController    = 0,
        UI                  = 1,
        Mission             = 2,
        Vehicle             = 3,
        Apps                = 4,
    };

    using CategorySettings = std::unordered_map<std::string, SettingValue>;

    Registry();
    // An empty registry with the text applied; the text's errors leave the constructor.
    explicit Registry(const std::string& json);
    ~Registry();

    Registry(const Registry&) = default;
    Registry& operator=(const Registry&) = default;
    Registry(Registry&&) = default;
    Registry& operator=(Registry&&) = default;

    // Parses the text and applies it; a syntax error throws std::runtime_error
    // "Failed to parse input JSON: ..." and applies nothing.
    void update(const std::string& json);
    void update(const char* json) { update(std::string(json)); }
    // Applies a parsed document, section by section. Malformed entries raise the
    // JSON library's errors; what was applied before the failing entry stays.
    void update(const nlohmann::json& document);

    template<typename T>
    T getValue(Category category, const std::string& key) const
    {
        const CategorySettings& settings = _settings.at(category);
        const auto it = settings.find(key);
        if (it == settings.end()) {
            throw std::runtime_error("Setting not found: " + key);
        }
        return std::get<T>(it->second.value);
    }

    // The whole entry of a key, or null; for readers that look at the type text.
    const SettingValue* findEntry(Category category, const std::string& key) const;

    void clear();
    void setOverride() { _override = true; }
    bool isOverrideEnable() const { return _override; }

    static const char* categoryName(Category category);

private:
    void _parseCategorySettings(const nlohmann::json& document, const std::string& sectionName, CategorySettings& settings);

    std::unordered_map<Category, CategorySettings> _settings;
    bool _override = false;
};
