/*
 * Splits stream addresses into parts and keeps their secrets out of the log. secretRanges finds
 * the secret parts of one address; RedactUrl overwrites them there, while UrlSecrets returns them
 * as strings. RememberUrlSecrets stores those strings in a process-wide list guarded by a mutex,
 * and RedactSecrets replaces them in any other text, so an address has to be remembered before
 * messages naming it are redacted.
 */
#include "StreamUrl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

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
        // field_set has one bit for each part found; offset and length are valid just for those.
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
    // Stays 0 when the address names no port.
    result.port = parts.port;
    result.hasPath = field(UF_PATH, result.path) && !result.path.empty();
    return result;
}

namespace {

struct Range
{
    size_t start;
    size_t length;
    bool userInfo;
};

// Where the address's user information, RTMP stream key and query are, in order.
std::vector<Range> secretRanges(const std::string& text)
{
    std::vector<Range> ranges;
    const size_t schemeEnd = text.find("://");
    const size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos) {
        authorityEnd = text.size();
    }
    const size_t at = text.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string::npos && at >= authorityStart && at < authorityEnd) {
        ranges.push_back({authorityStart, at - authorityStart, true});
    }
    const size_t query = text.find('?', authorityEnd);
    // An RTMP target's last path element is the stream key.
    std::string lower = text.substr(0, 5);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Matches rtmps and the other schemes that begin this way too.
    if (lower.rfind("rtmp", 0) == 0) {
        const size_t pathEnd = text.find_first_of("?#", authorityEnd);
        const size_t end = pathEnd == std::string::npos ? text.size() : pathEnd;
        const size_t slash = text.rfind('/', end == 0 ? 0 : end - 1);
        if (slash != std::string::npos && slash >= authorityEnd && slash + 1 < end) {
            const size_t firstSlash = text.find('/', authorityEnd);
            if (firstSlash != slash) {
                ranges.push_back({slash + 1, end - slash - 1, false});
            }
        }
    }
    if (query != std::string::npos) {
        // Runs to the end of the text, a fragment included.
        ranges.push_back({query + 1, text.size() - query - 1, false});
    }
    return ranges;
}

// The secrets of the addresses handed to the library, the newest last.
std::mutex& secretsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& secrets()
{
    static std::vector<std::string> list;
    return list;
}

// Lets RedactSecrets return without the lock until a first secret is stored; it is not reset, as
// the list never becomes empty again.
std::atomic<bool>& anySecret()
{
    static std::atomic<bool> any{false};
    return any;
}

constexpr size_t kMaxSecrets = 64;

}   // namespace

std::string RedactUrl(const std::string& url)
{
    std::string text = url;
    const std::vector<Range> ranges = secretRanges(text);
    // Back to front, because "***" may differ in length from what it replaces and would shift the
    // later ranges.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        text.replace(it->start, it->length, "***");
    }
    return text;
}

std::vector<std::string> UrlSecrets(const std::string& url)
{
    std::vector<std::string> found;
    for (const Range& range : secretRanges(url)) {
        // An empty string would match at every position in RedactSecrets.
        if (range.length == 0) {
            continue;
        }
        const std::string secret = url.substr(range.start, range.length);
        found.push_back(secret);
        // A password may be named on its own, apart from the user.
        const size_t colon = range.userInfo ? secret.find(':') : std::string::npos;
        // "u:p" gives both "u:p" and "p"; "u:" gives just the whole.
        if (colon != std::string::npos && colon + 1 < secret.size()) {
            found.push_back(secret.substr(colon + 1));
        }
    }
    return found;
}

void RememberUrlSecrets(const std::string& url)
{
    const std::vector<std::string> found = UrlSecrets(url);
    if (found.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(secretsLock());
    std::vector<std::string>& list = secrets();
    for (const std::string& secret : found) {
        // A known secret keeps its place, so using it again does not delay its removal.
        if (std::find(list.begin(), list.end(), secret) != list.end()) {
            continue;
        }
        if (list.size() >= kMaxSecrets) {
            list.erase(list.begin());
        }
        list.push_back(secret);
    }
    anySecret() = true;
}

bool RedactSecrets(std::string& text)
{
    if (!anySecret()) {
        return false;
    }
    bool changed = false;
    std::lock_guard<std::mutex> guard(secretsLock());
    for (const std::string& secret : secrets()) {
        // Goes on behind the three inserted characters, so a secret such as "*" cannot match its
        // own replacement forever.
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
            changed = true;
        }
    }
    return changed;
}
