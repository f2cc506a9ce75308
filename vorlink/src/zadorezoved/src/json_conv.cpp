#include "json_conv.h"

#include <sstream>

#include "utility/json_utils.h"
#include "utility/log.h"

namespace json {

std::string to_string(const Json::Value& json, bool nice) { return json_to_string(json, nice); }

std::optional<Json::Value> parse(const std::string& str) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::istringstream in(str);
    Json::Value value;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &value, &errors)) {
        VL_ERROR("Failed to parse json: {}\n{}", errors, loggable_text(str));
        return std::nullopt;
    }
    return value;
}

} // namespace json
