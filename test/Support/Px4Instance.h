#pragma once

#include <string>
#include <vector>

// Choosing a PX4 SITL instance number (0-9) no autopilot on this machine uses, for tests
// and benchmarks that start the kit. Plain C++, so that the Qt test programs (through
// Px4Kit) and the Vorlink suites choose the same way.
//
// What a running autopilot holds, per instance N: a POSIX write lock on /tmp/px4_lock-N
// and a listening command socket /tmp/px4-sock-N, both machine-wide (a network namespace
// shares /tmp), and UDP ports on 127.0.0.1 (13030, 14280, 14580, 18570 and 19450, each + N)
// that only its own network namespace sees. An instance is free when none of these is in
// use here. That alone doesn't stop two of our own programs from picking the same free
// number at once, so the claim also holds a lock of ours (/tmp/skyloom-px4kit-N.lock, an
// flock on a file naming this process) until it is released.
class Px4InstanceClaim
{
public:
    // Highest first: an autopilot started by hand takes instance 0 unless told otherwise.
    static std::vector<int> preferredOrder();

    // True when an autopilot holds instance's lock or answers on its command socket.
    static bool autopilotHolds(int instance);
    // The UDP ports the autopilot binds for instance, and whether one is taken in this
    // network namespace.
    static std::vector<int> udpPorts(int instance);
    static bool portsTaken(int instance);

    Px4InstanceClaim() = default;
    ~Px4InstanceClaim();
    Px4InstanceClaim(const Px4InstanceClaim&) = delete;
    Px4InstanceClaim& operator=(const Px4InstanceClaim&) = delete;
    Px4InstanceClaim(Px4InstanceClaim&& other) noexcept;
    Px4InstanceClaim& operator=(Px4InstanceClaim&& other) noexcept;

    // Claims the first instance of order that is free and not held by another program of
    // ours; skip lists numbers already tried. False (why says what each one held) when
    // none is.
    bool claimFirstFree(const std::vector<int>& order, const std::vector<int>& skip = {}, std::string* why = nullptr);
    // As claimFirstFree, but waits up to patienceMs for one to come free (the tests and
    // autopilots of others end in their time): with other autopilots on the machine all ten
    // can be in use for a while. why says what each held at the last look; waitedMs gets
    // how long it waited. Returns at once when every number of order is in skip.
    bool claimFirstFreeWaiting(const std::vector<int>& order, const std::vector<int>& skip, std::string* why, int patienceMs,
                               int* waitedMs = nullptr);
    // Claims this one instance when it is free.
    bool claim(int instance, std::string* why = nullptr);
    void release();

    int instance() const { return _instance; }
    bool held() const { return _instance >= 0; }

private:
    int _instance = -1;
    int _fd = -1;
};
