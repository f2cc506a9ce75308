#pragma once

#include <optional>
#include <string>

#include <json/json.h>

namespace json {
// Compact, comment-free text when `nice` is false; the writer's indented form otherwise.
std::string to_string(const Json::Value& json, bool nice);
// Comments are accepted and dropped; empty (with one error line) for bad text.
std::optional<Json::Value> parse(const std::string& str);
} // namespace json
