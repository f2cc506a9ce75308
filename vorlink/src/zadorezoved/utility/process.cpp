/*
 * Runs external programs without a shell and collects their output through a pipe. The two ping
 * functions check the host text, build an argument vector for exec and judge the result from the
 * text that ping prints, because exec drops the exit status. Each call blocks its thread until the
 * child has ended.
 */
#include "utility/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "utility/log.h"
#include "utility/net_utils.h"

extern char** environ;

std::string exec(const std::vector<std::string>& argv, bool with_stderr) {
    if (argv.empty())
        return {};
    int fds[2];
    // Close-on-exec keeps the pipe out of children that other threads start meanwhile; one holding
    // the write end would delay end of file here. The copies made by dup2 do not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    if (with_stderr)
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write end must go before the loop below, or read would wait forever instead
    // of reporting end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        VL_DEBUG("Could not start {}: {}", argv[0], std::strerror(rc));
        return {};
    }
    std::string output;
    char buffer[4096];
    // The pipe is drained before waitpid: a child with more output than the pipe holds would block
    // in its write and not exit.
    while (true) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

std::chrono::microseconds ping_time(const std::string& host) {
    constexpr auto failed = std::chrono::microseconds::max();
    if (!is_ipv4_literal(host))
        return failed;
    const std::string output = exec({"ping", "-q", "-c", "1", "-s", "20000", host});
    // Captures the second of four values: "0.5/1.25/2.0/0.1 ms" gives 1.25, returned as 1250
    // microseconds.
    static const std::regex pattern(R"([\.0-9]+/([\.0-9]+)/[\.0-9]+/[\.0-9]+ ms)");
    std::istringstream lines(output);
    std::string line;
    std::optional<double> average;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, pattern)) {
            try {
                // The pattern also lets through texts like "..", for which stod throws; the
                // average then stays unset.
                average = std::stod(match[1].str());
            } catch (const std::exception&) {
            }
        }
    }
    if (!average)
        return failed;
    return std::chrono::microseconds(static_cast<long long>(*average * 1000.0));
}

bool can_ping(const std::string& address, int timeout_ms) {
    if (address.empty())
        return false;
    // The first character must be a letter or digit, so ping cannot read the host as an option.
    static const std::regex host_name("^[A-Za-z0-9][A-Za-z0-9.-]{0,252}$");
    if (!is_ipv4_literal(address) && !std::regex_match(address, host_name))
        return false;
    // Rounds to the nearest second: 1400 gives 1, 1500 gives 2, and 200 gives 0, which is raised
    // to 1.
    const int seconds = std::max(1, (timeout_ms + 500) / 1000);
    const std::string output = exec({"ping", "-c", "1", "-W", std::to_string(seconds), "-n", address}, true);
    // Ping fails at once in this case, so the sleep spends the timeout and a caller that retries
    // in a loop does not spin.
    if (output.find("Network is unreachable") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return false;
    }
    // Requiring the summary line keeps empty output, as when ping cannot start, from counting as
    // an answer.
    return output.find("packets transmitted") != std::string::npos &&
           output.find("100% packet loss") == std::string::npos;
}
