/*
 * Implements the helpers that the tests share: temporary folders, log capture, replacement
 * programs on PATH, file access, JSON parsing and polling. The classes undo their effect in the
 * destructor, so their lifetime is the span in which it holds; PathShim builds on TempDir for its
 * folder.
 */
#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

#include "connection_manager/logging.h"

namespace vorlink_test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vorlink-test-XXXXXX").string();
    // mkdtemp() replaces the XXXXXX in place, so it needs the string's own writable buffer.
    char* p = mkdtemp(templ.data());
    _path = p ? p : templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(_path, ec);
}

LogCapture::LogCapture() {
    utility::logging::register_logger(
        [this](const std::string& line) {
            std::lock_guard lock(_mutex);
            _lines.push_back(line);
        },
        [] {});
    utility::logging::set_log_level(utility::logging::LogLevel::trace);
}

LogCapture::~LogCapture() {
    // The registered callback holds this, so it is replaced by an empty one before the object goes
    // away.
    utility::logging::register_logger([](const std::string&) {}, [] {});
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

int LogCapture::count(const std::string& text) const {
    std::lock_guard lock(_mutex);
    int n = 0;
    for (const auto& l : _lines)
        if (l.find(text) != std::string::npos)
            ++n;
    return n;
}

void LogCapture::clear() {
    std::lock_guard lock(_mutex);
    _lines.clear();
}

PathShim::PathShim() {
    const char* p = std::getenv("PATH");
    _old_path = p ? p : "";
    // The folder comes first, so a script added there hides a system program of the same name.
    setenv("PATH", (_dir.path() + ":" + _old_path).c_str(), 1);
}

PathShim::~PathShim() { setenv("PATH", _old_path.c_str(), 1); }

void PathShim::add(const std::string& program, const std::string& script_body) {
    const std::string path = _dir.file(program);
    write_file(path, "#!/bin/sh\n" + script_body + "\n");
    chmod(path.c_str(), 0755);
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

Json::Value parse_json(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errors;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void; after an error the
    // caller still gets v.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << text << ": " << errors;
    return v;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more check after the deadline counts a condition that came true during the last sleep,
    // and makes a zero timeout test it once.
    return done();
}

} // namespace vorlink_test
