// Choosing a PX4 instance the autopilot itself sees as free, beside autopilots that are
// not ours.
#include "Px4Instance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string kitLocation()
{
    for (const std::string& candidate : { std::string(SKYLOOM_SOURCE_DIR) + "/../shared/px4-sitl",
                                          std::string(SKYLOOM_SOURCE_DIR) + "/../../shared/px4-sitl",
                                          std::string("/work/shared/px4-sitl") }) {
        if (fs::exists(candidate + "/start.sh")) {
            return fs::canonical(candidate).string();
        }
    }
    return {};
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A working folder with a copy of the kit whose bin/px4-* are real links (the kit's may be
// small files naming "px4"), from which autopilots are started as a person would.
class KitCopy
{
public:
    explicit KitCopy(const std::string& original)
    {
        char name[] = "/tmp/Px4InstanceTest-XXXXXX";
        _work = ::mkdtemp(name);
        const fs::path kit = fs::path(_work) / "kit";
        fs::create_directories(kit / "bin");
        fs::create_directory_symlink(fs::path(original) / "etc", kit / "etc");
        fs::copy_file(fs::path(original) / "start.sh", kit / "start.sh");
        fs::copy_file(fs::path(original) / "stop.sh", kit / "stop.sh");
        for (const auto& entry : fs::directory_iterator(fs::path(original) / "bin")) {
            const auto file = entry.path().filename();
            if (file == "px4") {
                fs::create_symlink(entry.path(), kit / "bin" / file);
            } else if (fs::file_size(entry.path()) <= 4 && readFile(entry.path().string()).rfind("px4", 0) == 0) {
                fs::create_symlink("px4", kit / "bin" / file);
            } else {
                fs::copy(entry.path(), kit / "bin" / file);
            }
        }
    }
    ~KitCopy()
    {
        for (const std::string& run : _runs) {
            stop(run);
        }
        std::error_code ignored;
        fs::remove_all(_work, ignored);
    }

    // Starts an autopilot on instance in its own run folder; true once it is up.
    bool start(const std::string& run, int instance)
    {
        _runs.push_back(run);
        const std::string folder = _work + "/" + run;
        const std::string command = "sh '" + _work + "/kit/start.sh' '" + folder + "' " + std::to_string(instance);
        return std::system(command.c_str()) == 0
            && readFile(folder + "/px4.log").find("Startup script returned successfully") != std::string::npos;
    }
    void stop(const std::string& run)
    {
        const std::string command = "sh '" + _work + "/kit/stop.sh' '" + _work + "/" + run + "'";
        const int ignored = std::system(command.c_str());
        (void)ignored;
    }

private:
    std::string _work;
    std::vector<std::string> _runs;
};

} // namespace

// An autopilot started by hand on the instance we would take first (no lock of ours, as
// someone else's) is passed over, and ours starts beside it on another instance.
TEST(Px4InstanceTest, AutopilotStartedByHandIsPassedOver)
{
    const std::string original = kitLocation();
    if (original.empty()) {
        GTEST_SKIP() << "The PX4 autopilot kit (../shared/px4-sitl) is not here";
    }
    KitCopy kit(original);
    // Held while the autopilot starts only so that no other test program of ours takes the
    // number meanwhile; the autopilot itself knows nothing of it.
    Px4InstanceClaim probe;
    ASSERT_TRUE(probe.claimFirstFree(Px4InstanceClaim::preferredOrder())) << "no free instance on this machine";
    const int first = probe.instance();
    ASSERT_TRUE(kit.start("by-hand", first)) << "the autopilot started by hand did not start on " << first;
    probe.release();
    EXPECT_TRUE(Px4InstanceClaim::autopilotHolds(first));

    // Asked from that instance on: an instance before it that another test program let go
    // of meanwhile would be taken without looking at the autopilot's.
    std::vector<int> order { first };
    for (int instance : Px4InstanceClaim::preferredOrder()) {
        if (instance != first) {
            order.push_back(instance);
        }
    }
    Px4InstanceClaim claim;
    std::string why;
    ASSERT_TRUE(claim.claimFirstFree(order, {}, &why)) << why;
    EXPECT_NE(claim.instance(), first);
    // Refused for its autopilot (or, for a moment, for another of our programs that asked).
    EXPECT_NE(why.find("instance " + std::to_string(first) + ": "), std::string::npos) << why;
    EXPECT_TRUE(kit.start("ours", claim.instance())) << "ours did not start on " << claim.instance();
    EXPECT_TRUE(Px4InstanceClaim::autopilotHolds(claim.instance()));

    kit.stop("by-hand");
    EXPECT_FALSE(Px4InstanceClaim::autopilotHolds(first)) << "a stopped autopilot still counts";
}

// Two claims of ours never share an instance; a released one can be taken again.
TEST(Px4InstanceTest, ClaimsOfOursExcludeEachOther)
{
    Px4InstanceClaim first;
    ASSERT_TRUE(first.claimFirstFree(Px4InstanceClaim::preferredOrder()));
    const int taken = first.instance();

    Px4InstanceClaim second;
    std::string why;
    EXPECT_FALSE(second.claim(taken, &why));
    EXPECT_NE(why.find("another test program holds it"), std::string::npos) << why;
    ASSERT_TRUE(second.claimFirstFree(Px4InstanceClaim::preferredOrder()));
    EXPECT_NE(second.instance(), taken);

    first.release();
    EXPECT_FALSE(first.held());
    Px4InstanceClaim third;
    EXPECT_TRUE(third.claim(taken));

    // Moving hands the claim on; the instance stays held.
    Px4InstanceClaim moved(std::move(third));
    EXPECT_EQ(moved.instance(), taken);
    EXPECT_FALSE(Px4InstanceClaim().claim(taken));
}

// A command socket left by a killed autopilot (nothing listens, no lock held) leaves the
// instance free; one that answers does not.
TEST(Px4InstanceTest, CommandSocketCountsOnlyWhenItAnswers)
{
    Px4InstanceClaim claim;
    ASSERT_TRUE(claim.claimFirstFree(Px4InstanceClaim::preferredOrder()));
    const int instance = claim.instance();
    const std::string path = "/tmp/px4-sock-" + std::to_string(instance);
    ASSERT_FALSE(fs::exists(path));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_FALSE(Px4InstanceClaim::autopilotHolds(instance)) << "bound, not listening: what a killed one leaves";
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_TRUE(Px4InstanceClaim::autopilotHolds(instance));
    ::close(fd);
    EXPECT_FALSE(Px4InstanceClaim::autopilotHolds(instance));
    ::unlink(path.c_str());
}

// Any of the autopilot's UDP ports taken in this network namespace makes the instance
// refused, and our lock on it is let go.
TEST(Px4InstanceTest, TakenUdpPortRefusesTheInstance)
{
    Px4InstanceClaim probe;
    ASSERT_TRUE(probe.claimFirstFree(Px4InstanceClaim::preferredOrder()));
    const int instance = probe.instance();
    probe.release();
    for (int port : Px4InstanceClaim::udpPorts(instance)) {
        SCOPED_TRACE("port " + std::to_string(port));
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_TRUE(Px4InstanceClaim::portsTaken(instance));
        Px4InstanceClaim claim;
        std::string why;
        EXPECT_FALSE(claim.claim(instance, &why));
        EXPECT_NE(why.find("UDP ports is taken"), std::string::npos) << why;
        ::close(fd);
        EXPECT_TRUE(claim.claim(instance)) << "the refused claim kept our lock";
    }
}

// Waiting for an instance: it is taken once its holder lets go, the wait ends empty-handed
// after the patience given, and at once when every number has been ruled out.
TEST(Px4InstanceTest, WaitingClaimTakesTheInstanceWhenItComesFree)
{
    Px4InstanceClaim holder;
    ASSERT_TRUE(holder.claimFirstFree(Px4InstanceClaim::preferredOrder()));
    const std::vector<int> only { holder.instance() };

    Px4InstanceClaim waiter;
    std::string why;
    int waited = -1;
    EXPECT_FALSE(waiter.claimFirstFreeWaiting(only, {}, &why, 600, &waited));
    EXPECT_GE(waited, 600);
    EXPECT_NE(why.find("another test program holds it"), std::string::npos) << why;

    std::thread letGo([&holder]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        holder.release();
    });
    EXPECT_TRUE(waiter.claimFirstFreeWaiting(only, {}, nullptr, 30000, &waited));
    letGo.join();
    EXPECT_EQ(waiter.instance(), only.front());
    EXPECT_GE(waited, 500);

    Px4InstanceClaim ruledOut;
    EXPECT_FALSE(ruledOut.claimFirstFreeWaiting(only, only, nullptr, 30000, &waited));
    EXPECT_LT(waited, 1000);
}
