#pragma once

#include <string>

#include <json/json.h>

// Members of peer and stored JSON read as the connection manager expects them:
// a missing or mistyped member counts as 0 or as an empty text.
namespace json_members {

inline unsigned uint_of(const Json::Value& v) {
    return !v.isNull() && v.isConvertibleTo(Json::uintValue) ? v.asUInt() : 0u;
}

inline std::string text_of(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

} // namespace json_members
