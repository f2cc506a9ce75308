/*
 * Keeps one process-wide logger, which writes to stderr until register_logger replaces it with one
 * that hands finished lines to callbacks. The level lives apart from the logger, so a replacement
 * starts at the level last set. Readers take the logger pointer atomically, and g_mutex orders
 * those who create or replace it.
 */
#include "utility/log.h"

#include <atomic>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace utility::logging {
namespace {

// Level, source file and line, function, then the text, as in "[info] [a.cpp:12] [send] text";
// there is no timestamp.
constexpr const char* kPattern = "[%l] [%s:%#] [%!] %v";

class CallbackSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    CallbackSink(std::function<void(const std::string&)> log, std::function<void()> flush)
        : _log(std::move(log)), _flush(std::move(flush)) {}

protected:
    // Runs with the sink's mutex held, so lines reach the callback one at a time; the callback
    // must not log through this logger, as it would wait for that same mutex.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::string line(formatted.data(), formatted.size());
        // The formatter ends each line with the platform's line break; the callback gets the text
        // without it.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (_log)
            _log(line);
    }
    void flush_() override {
        if (_flush)
            _flush();
    }

private:
    std::function<void(const std::string&)> _log;
    std::function<void()> _flush;
};

std::mutex g_mutex;
std::shared_ptr<spdlog::logger> g_logger;
std::atomic<spdlog::level::level_enum> g_level{spdlog::level::info};

std::shared_ptr<spdlog::logger> make_default() {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto log = std::make_shared<spdlog::logger>("vorlink", sink);
    log->set_pattern(kPattern);
    log->set_level(g_level.load());
    return log;
}

void install(std::shared_ptr<spdlog::logger> log) {
    std::lock_guard lock(g_mutex);
    std::atomic_store(&g_logger, std::move(log));
}

} // namespace

std::shared_ptr<spdlog::logger> logger() {
    auto log = std::atomic_load(&g_logger);
    if (log)
        return log;
    // Checked again under the lock: of two threads that both found no logger, the second must keep
    // the one the first created.
    std::lock_guard lock(g_mutex);
    if (!g_logger)
        std::atomic_store(&g_logger, make_default());
    return std::atomic_load(&g_logger);
}

void init_logging() { logger(); }

void register_logger(const std::function<void(const std::string&)>& log, const std::function<void()>& flush) {
    auto sink = std::make_shared<CallbackSink>(log, flush);
    auto l = std::make_shared<spdlog::logger>("vorlink", sink);
    l->set_pattern(kPattern);
    l->set_level(g_level.load());
    install(std::move(l));
}

void set_log_level(const LogLevel& level) {
    static constexpr spdlog::level::level_enum levels[] = {
        spdlog::level::trace, spdlog::level::debug, spdlog::level::info, spdlog::level::warn,
        spdlog::level::err,   spdlog::level::critical, spdlog::level::off};
    // The number indexes the table, so the table's order must follow the enum's values; a number
    // outside 0 to 6 selects info.
    const int i = static_cast<int>(level);
    const auto l = (i >= 0 && i <= 6) ? levels[i] : spdlog::level::info;
    // Stored before logger() is called, so that a logger created by that very call starts at the
    // new level too.
    g_level = l;
    logger()->set_level(l);
}

void set_log_level(const std::string& level) {
    static const std::pair<const char*, LogLevel> names[] = {
        {"trace", LogLevel::trace}, {"debug", LogLevel::debug},     {"info", LogLevel::info},
        {"warning", LogLevel::warning}, {"error", LogLevel::error}, {"critical", LogLevel::critical},
        {"off", LogLevel::off}};
    for (const auto& [name, value] : names) {
        if (level == name) {
            set_log_level(value);
            return;
        }
    }
    // Set before the message is logged: after "off" or "critical" the error would otherwise be
    // dropped. Names match exactly, so "Info" and "warn" both end here.
    set_log_level(LogLevel::info);
    VL_ERROR("Invalid log level: \"{}\". Using \"info\" instead.", level);
}

} // namespace utility::logging
