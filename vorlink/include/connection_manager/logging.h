#pragma once

#include <functional>
#include <string>

#include "connection_manager/export.h"

namespace utility::logging {

enum class LogLevel { trace = 0, debug = 1, info = 2, warning = 3, error = 4, critical = 5, off = 6 };

// Makes the library log through a sink that hands every formatted line to `log`
// and calls `flush` when the logger flushes. Replaces any earlier logger.
VORLINK_EXPORT void register_logger(const std::function<void(const std::string&)>& log,
                                    const std::function<void()>& flush);

VORLINK_EXPORT void set_log_level(const LogLevel& level);
// "trace", "debug", "info", "warning", "error", "critical" or "off"; anything else is logged
// as an error and sets "info".
VORLINK_EXPORT void set_log_level(const std::string& level);

// Creates the library's own logger (standard error) unless one is registered already.
void init_logging();

} // namespace utility::logging
