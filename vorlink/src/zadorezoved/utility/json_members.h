#pragma once

#include <string>

#include <json/json.h>

// Members of peer, radio and stored JSON read as the connection manager expects
// them. jsoncpp throws when a member or an element is asked of a value of another
// kind (a radio that answers `5` where an object belongs); these accessors check
// the kind first and give a null value instead, so outside data never throws.
namespace json_members {

inline const Json::Value& null_value() {
    static const Json::Value null;
    return null;
}

// `v`'s member `name`; null when `v` is not an object or has no such member.
inline const Json::Value& member(const Json::Value& v, const std::string& name) {
    if (!v.isObject())
        return null_value();
    const Json::Value* found = v.find(name.data(), name.data() + name.size());
    return found ? *found : null_value();
}

inline bool has_member(const Json::Value& v, const std::string& name) { return v.isObject() && v.isMember(name); }

// `v`'s element `index`; null when `v` is not an array or is shorter.
inline const Json::Value& element(const Json::Value& v, Json::ArrayIndex index) {
    return v.isArray() && index < v.size() ? v[index] : null_value();
}

inline unsigned uint_of(const Json::Value& v) {
    return !v.isNull() && v.isConvertibleTo(Json::uintValue) ? v.asUInt() : 0u;
}

inline std::string text_of(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

} // namespace json_members
