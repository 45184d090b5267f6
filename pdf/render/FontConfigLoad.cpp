#include "FontConfigLoad.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct TLoader {
    // FLock guards Started and Thread.
    std::mutex FLock;
    bool Started = false;
    std::thread Thread;

    // At exit the load is waited for: a thread still inside fontconfig
    // while the process ends could touch what is being freed.
    ~TLoader() {
        const std::lock_guard<std::mutex> lock(FLock);
        if (Thread.joinable()) Thread.join();
    }
};

TLoader& Loader() {
    static TLoader loader;
    return loader;
}

}  // namespace

void StartFontConfigLoad() {
    TLoader& loader = Loader();
    const std::lock_guard<std::mutex> lock(loader.FLock);
    if (loader.Started) return;
    loader.Started = true;
    try {
        // FcInit makes the loaded configuration the current one, which is
        // what every later call with a null configuration uses.
        loader.Thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first use loads it, as without this.
    }
}

void WaitForFontConfig() {
    TLoader& loader = Loader();
    const std::lock_guard<std::mutex> lock(loader.FLock);
    if (loader.Thread.joinable()) loader.Thread.join();
}
