#include "StreamUrl.h"

#include <algorithm>
#include <cctype>

#include <http_parser.h>

StreamUrl StreamUrl::Parse(const std::string& url)
{
    StreamUrl result;
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (http_parser_parse_url(url.data(), url.size(), 0, &parts) != 0) {
        return result;
    }
    result.parsed = true;
    auto field = [&](int f, std::string& out) {
        if (!(parts.field_set & (1 << f))) {
            return false;
        }
        out = url.substr(parts.field_data[f].off, parts.field_data[f].len);
        return true;
    };
    result.hasScheme = field(UF_SCHEMA, result.scheme);
    std::transform(result.scheme.begin(), result.scheme.end(), result.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    result.hasHost = field(UF_HOST, result.host) && !result.host.empty();
    std::string port;
    result.hasPort = field(UF_PORT, port);
    result.port = parts.port;
    result.hasPath = field(UF_PATH, result.path) && !result.path.empty();
    return result;
}

std::string RedactUrl(const std::string& url)
{
    std::string text = url;
    const size_t schemeEnd = text.find("://");
    const size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) {
        authorityEnd = text.size();
    }
    const size_t at = text.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at >= authorityStart && at < authorityEnd) {
        text.replace(authorityStart, at - authorityStart, "***");
        authorityEnd = authorityEnd - (at - authorityStart) + 3;
    }
    const size_t query = text.find('?', authorityEnd);
    if (query != std::string::npos) {
        text.replace(query + 1, std::string::npos, "***");
    }
    // An RTMP target's last path element is the stream key.
    std::string lower = text.substr(0, 5);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("rtmp", 0) == 0) {
        const size_t pathEnd = text.find_first_of("?#", authorityEnd);
        const size_t end = pathEnd == std::string::npos ? text.size() : pathEnd;
        const size_t slash = text.rfind('/', end == 0 ? 0 : end - 1);
        if (slash != std::string::npos && slash >= authorityEnd && slash + 1 < end) {
            const size_t firstSlash = text.find('/', authorityEnd);
            if (firstSlash != slash) {
                text.replace(slash + 1, end - slash - 1, "***");
            }
        }
    }
    return text;
}
