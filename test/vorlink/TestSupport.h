#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

namespace vorlink_test {

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Collects the library's log lines while alive (registers the library logger).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    // Lines that contain `text`.
    int count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

// Puts a folder with executable scripts first on PATH while alive.
class PathShim {
public:
    PathShim();
    ~PathShim();
    void add(const std::string& program, const std::string& script_body);
    const std::string& dir() const { return _dir.path(); }

private:
    TempDir _dir;
    std::string _old_path;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);

// Polls `done` until it holds or `timeout` passes; returns its last value.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A JSON text that the test itself wrote (comments allowed); a failure is a test failure.
Json::Value parse_json(const std::string& text);

// True inside the test's own network namespace (see run_in_netns.sh).
inline bool in_own_netns() { return std::getenv("VORLINK_NETNS") != nullptr; }

} // namespace vorlink_test

#define VORLINK_REQUIRE_NETNS()                                                                          \
    do {                                                                                                 \
        if (!::vorlink_test::in_own_netns())                                                             \
            GTEST_SKIP() << "needs a network namespace of its own (fixed ports): run as root through "   \
                            "run_in_netns.sh (ctest does)";                                              \
    } while (0)
