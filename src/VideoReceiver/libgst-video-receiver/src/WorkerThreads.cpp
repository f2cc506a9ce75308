#include "Reference.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Count
{
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
};

// Made once and never destroyed: a worker that ends after the process began to exit
// still finds it.
Count& count()
{
    static Count* const instance = new Count;
    return *instance;
}

} // namespace

namespace WorkerThreads {

void Started()
{
    Count& c = count();
    std::lock_guard<std::mutex> lock(c.lock);
    c.running++;
}

void Ended()
{
    Count& c = count();
    {
        std::lock_guard<std::mutex> lock(c.lock);
        c.running--;
    }
    c.changed.notify_all();
}

bool WaitForAll(int timeoutMs)
{
    Count& c = count();
    std::unique_lock<std::mutex> lock(c.lock);
    return c.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&c]() { return c.running <= 0; });
}

} // namespace WorkerThreads
