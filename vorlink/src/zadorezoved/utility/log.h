/*
 * Gives the library its log macros, which pass the caller's file, line and function to one shared
 * spdlog logger.
 */
#pragma once

#include <memory>

#include <spdlog/spdlog.h>

#include "connection_manager/logging.h"

namespace utility::logging {
// The logger every part of the library writes to; never null.
std::shared_ptr<spdlog::logger> logger();
} // namespace utility::logging

// Calls below SPDLOG_ACTIVE_LEVEL are compiled out with their arguments unevaluated, so an
// argument must not have side effects.
#define VL_TRACE(...) SPDLOG_LOGGER_TRACE(::utility::logging::logger(), __VA_ARGS__)
#define VL_DEBUG(...) SPDLOG_LOGGER_DEBUG(::utility::logging::logger(), __VA_ARGS__)
#define VL_INFO(...) SPDLOG_LOGGER_INFO(::utility::logging::logger(), __VA_ARGS__)
#define VL_WARN(...) SPDLOG_LOGGER_WARN(::utility::logging::logger(), __VA_ARGS__)
#define VL_ERROR(...) SPDLOG_LOGGER_ERROR(::utility::logging::logger(), __VA_ARGS__)
#define VL_CRITICAL(...) SPDLOG_LOGGER_CRITICAL(::utility::logging::logger(), __VA_ARGS__)
