/*
 * Parses, writes and splits text, and prepares JSON for logging in two ways. json_to_string_obf()
 * masks single members of a parsed value, chosen by is_secret_name(), while loggable_text() judges
 * raw text that could not be parsed and withholds it whole.
 */
#include "utility/json_utils.h"

#include <memory>
#include <sstream>

#include "utility/log.h"

namespace {

constexpr const char* kMask = "********";

// Works in place and recursively: in {"pairing":{"encryption_key":5}} the 5 becomes the mask
// string, whatever type it had.
void obfuscate(Json::Value& value) {
    if (value.isObject()) {
        for (const auto& name : value.getMemberNames()) {
            Json::Value& member = value[name];
            if (member.isObject() || member.isArray())
                obfuscate(member);
            else if (is_secret_name(name))
                member = kMask;
        }
    } else if (value.isArray()) {
        for (auto& element : value)
            obfuscate(element);
    }
}

} // namespace

// A substring match, so pairing_encryption_key and key_count both count. factory_settings::get()
// relies on it too, so a change here alters which builtins are remembered for warnings.
bool is_secret_name(const std::string& name) {
    return name.find("encryption") != std::string::npos || name.find("key") != std::string::npos ||
           name.find("password") != std::string::npos;
}

std::string mask_if_secret(const std::string& name, const std::string& value) {
    return is_secret_name(name) ? std::string(kMask) : value;
}

// One matching word withholds the entire text: {"password":"x"} gives <16 bytes withheld>.
std::string loggable_text(const std::string& text) {
    static const char* words[] = {"encryption", "key", "password", "token", "BEGIN"};
    for (const char* w : words)
        if (text.find(w) != std::string::npos)
            return "<" + std::to_string(text.size()) + " bytes withheld>";
    return text;
}

bool string_to_json(const std::string& text, Json::Value* out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value scratch;
    // A null `out` turns the call into a syntax check.
    Json::Value& target = out ? *out : scratch;
    if (!reader->parse(text.data(), text.data() + text.size(), &target, &errors)) {
        VL_ERROR("Failed to parse json: {}\n{}", errors, loggable_text(text));
        return false;
    }
    return true;
}

bool string_to_json(const std::string& text, Json::Value& out) { return string_to_json(text, &out); }

std::string json_to_string(const Json::Value& value, bool nice) {
    Json::StreamWriterBuilder builder;
    if (!nice) {
        builder["commentStyle"] = "None";
        builder["indentation"] = "";
    }
    return Json::writeString(builder, value);
}

std::string json_to_string_obf(const Json::Value& value, bool nice) {
    // Masking works in place, so a copy keeps the caller's value intact.
    Json::Value copy = value;
    obfuscate(copy);
    return json_to_string(copy, nice);
}

std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    // getline yields empty pieces between delimiters but none after a final one: "a,,b" gives
    // three pieces, "a," gives one and an empty text none.
    while (std::getline(stream, piece, delimiter))
        pieces.push_back(piece);
    return pieces;
}
