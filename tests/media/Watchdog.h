#pragma once
// A guard against hangs: a test still running after the limit ends the
// whole test program with a message, instead of waiting for ctest.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace orivant::media::test {

// Ends the test program when still alive after the limit.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : FThread([this, limit, what = std::move(what)] {
              std::unique_lock lock(FLock);
              if (!FWake.wait_for(lock, limit, [this] { return FDone; })) {
                  std::fprintf(stderr, "Watchdog: %s\n", what.c_str());
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard guard(FLock);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }

private:
    std::mutex FLock;  // guards FDone
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

}  // namespace orivant::media::test
