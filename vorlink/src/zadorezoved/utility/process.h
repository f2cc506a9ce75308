#pragma once

#include <chrono>
#include <string>
#include <vector>

// Runs a program (found on PATH) with the given argument vector, no shell involved,
// and returns what it wrote to its standard output (with `with_stderr`, its standard
// error too). Blocks until the program ends; empty when it cannot be started.
std::string exec(const std::vector<std::string>& argv, bool with_stderr = false);

// One ping with a 20000-byte payload to an IPv4 address; the average round trip in
// microseconds, or the largest duration when no time was read (or the host is not an
// IPv4 literal).
std::chrono::microseconds ping_time(const std::string& host);

// Whether `address` (an IPv4 literal or a host name) answers one ping within
// `timeout_ms` (rounded to whole seconds, at least 1).
bool can_ping(const std::string& address, int timeout_ms);
