#pragma once

#include <string>
#include <vector>

#include <json/json.h>

// JSON text helpers of the whole library. Every log line that shows a message, a
// configuration or a driver configuration goes through json_to_string_obf.

// Parses `text` (comments accepted and dropped) into *out; false when it is not JSON.
bool string_to_json(const std::string& text, Json::Value* out);
bool string_to_json(const std::string& text, Json::Value& out);

// Compact (one line, no comments, no indentation) when `nice` is false, the
// writer's indented form otherwise.
std::string json_to_string(const Json::Value& value, bool nice);

// json_to_string of a copy in which every scalar member, at any depth, whose name
// contains "encryption", "key" or "password" reads "********".
std::string json_to_string_obf(const Json::Value& value, bool nice);

// True for member names whose values are secrets in logs.
bool is_secret_name(const std::string& name);

// A text safe to log: `value` itself, or "********" when `name` names a secret.
std::string mask_if_secret(const std::string& name, const std::string& value);

// A text that failed to parse, for a log line: the text itself unless it may hold a
// secret, then only its length.
std::string loggable_text(const std::string& text);

// The pieces between delimiters (no empty piece after a final delimiter).
std::vector<std::string> split(const std::string& text, char delimiter);
