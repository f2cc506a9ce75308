#pragma once

#include <cstdint>
#include <string>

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
