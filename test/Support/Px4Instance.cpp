#include "Px4Instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>

namespace {

// The autopilot keeps these in /tmp itself (fixed in its code); ours sit beside them, since
// test programs may each have a temporary folder of their own.
std::string autopilotLockPath(int instance) { return "/tmp/px4_lock-" + std::to_string(instance); }
std::string autopilotSocketPath(int instance) { return "/tmp/px4-sock-" + std::to_string(instance); }
std::string ownLockPath(int instance) { return "/tmp/skyloom-px4kit-" + std::to_string(instance) + ".lock"; }

bool lockHeld(int instance)
{
    const int fd = ::open(autopilotLockPath(instance).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Only asks: taking the lock, even for a moment, could make an autopilot that starts
    // just then refuse its instance.
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool socketAnswers(int instance)
{
    const std::string path = autopilotSocketPath(instance);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

bool udpPortTaken(int port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true;
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0;
    ::close(fd);
    return taken;
}

} // namespace

std::vector<int> Px4InstanceClaim::preferredOrder()
{
    return { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
}

bool Px4InstanceClaim::autopilotHolds(int instance)
{
    return lockHeld(instance) || socketAnswers(instance);
}

std::vector<int> Px4InstanceClaim::udpPorts(int instance)
{
    return { 13030 + instance, 14280 + instance, 14580 + instance, 18570 + instance, 19450 + instance };
}

bool Px4InstanceClaim::portsTaken(int instance)
{
    const std::vector<int> ports = udpPorts(instance);
    return std::any_of(ports.begin(), ports.end(), udpPortTaken);
}

Px4InstanceClaim::~Px4InstanceClaim()
{
    release();
}

Px4InstanceClaim::Px4InstanceClaim(Px4InstanceClaim&& other) noexcept
    : _instance(other._instance)
    , _fd(other._fd)
{
    other._instance = -1;
    other._fd = -1;
}

Px4InstanceClaim& Px4InstanceClaim::operator=(Px4InstanceClaim&& other) noexcept
{
    if (this != &other) {
        release();
        std::swap(_instance, other._instance);
        std::swap(_fd, other._fd);
    }
    return *this;
}

bool Px4InstanceClaim::claim(int instance, std::string* why)
{
    release();
    auto say = [why, instance](const char* what) {
        if (why) {
            *why += "instance " + std::to_string(instance) + ": " + what + "\n";
        }
        return false;
    };
    if (instance < 0 || instance > 9) {
        return say("not an instance number (0-9)");
    }
    // Ours first, so that the checks below and the start that follows are one step for every
    // program of ours.
    const std::string path = ownLockPath(instance);
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return say("our lock file cannot be opened");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return say("another test program holds it");
        }
        // A holder that released it removes the file: a lock on a file no longer at the path
        // holds nothing, so take the one there now.
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino
            || held.st_dev != named.st_dev) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        return say("our lock file keeps changing");
    }
    // The flock is what counts. The text names the holder as a QLockFile does (process id,
    // program, host), for people looking and for test programs built before this chooser,
    // which took these files through QLockFile and so pass over one whose holder runs.
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    char exe[4096] = {};
    const ssize_t exeLength = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::string program = exeLength > 0 ? std::string(exe, static_cast<size_t>(exeLength)) : std::string();
    const std::string holder = std::to_string(::getpid()) + "\n" + program.substr(program.rfind('/') + 1) + "\n" + host + "\n";
    const bool named = ::ftruncate(fd, 0) == 0 && ::write(fd, holder.data(), holder.size()) == static_cast<ssize_t>(holder.size());
    (void)named;
    if (autopilotHolds(instance)) {
        ::unlink(path.c_str());
        ::close(fd);
        return say("an autopilot runs on it (its lock or command socket is held)");
    }
    if (portsTaken(instance)) {
        ::unlink(path.c_str());
        ::close(fd);
        return say("one of its UDP ports is taken here");
    }
    _instance = instance;
    _fd = fd;
    return true;
}

bool Px4InstanceClaim::claimFirstFree(const std::vector<int>& order, const std::vector<int>& skip, std::string* why)
{
    for (int instance : order) {
        if (std::find(skip.begin(), skip.end(), instance) != skip.end()) {
            continue;
        }
        if (claim(instance, why)) {
            return true;
        }
    }
    return false;
}

bool Px4InstanceClaim::claimFirstFreeWaiting(const std::vector<int>& order, const std::vector<int>& skip, std::string* why,
                                              int patienceMs, int* waitedMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begun = Clock::now();
    const Clock::time_point until = begun + std::chrono::milliseconds(patienceMs);
    const bool anyLeft = std::any_of(order.begin(), order.end(),
                                     [&skip](int instance) { return std::find(skip.begin(), skip.end(), instance) == skip.end(); });
    std::string lastLook;
    bool claimed = false;
    while (anyLeft) {
        lastLook.clear();
        claimed = claimFirstFree(order, skip, &lastLook);
        if (claimed || Clock::now() >= until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (why) {
        *why += lastLook;
    }
    if (waitedMs) {
        *waitedMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun).count());
    }
    return claimed;
}

void Px4InstanceClaim::release()
{
    if (_fd >= 0) {
        // Removed while still held, so that nobody takes a lock on a file that is going.
        ::unlink(ownLockPath(_instance).c_str());
        ::close(_fd);
    }
    _fd = -1;
    _instance = -1;
}
