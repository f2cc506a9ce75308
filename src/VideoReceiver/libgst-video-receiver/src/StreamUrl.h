#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An address split into its parts with http-parser.
struct StreamUrl
{
    bool parsed = false;
    bool hasScheme = false;
    bool hasHost = false;
    bool hasPort = false;
    bool hasPath = false;
    std::string scheme;   // lower case
    std::string host;
    uint16_t port = 0;
    std::string path;

    static StreamUrl Parse(const std::string& url);
    bool complete() const { return parsed && hasScheme && hasHost && hasPort; }
};

// The address with its user information, query and RTMP stream key replaced, fit to be logged.
std::string RedactUrl(const std::string& url);

// What RedactUrl replaces in the address (empty parts left out); of user information
// with a password, the password on its own too.
std::vector<std::string> UrlSecrets(const std::string& url);

// GStreamer's own messages name the addresses handed to its elements as they please
// (a location, a stream's name alone), so the secrets of every address the library is
// given are kept (the newest 64) and replaced in each of those messages before it is
// logged. RedactSecrets returns whether it replaced anything.
void RememberUrlSecrets(const std::string& url);
bool RedactSecrets(std::string& text);
