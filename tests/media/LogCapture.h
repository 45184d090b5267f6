/*
 * Routes the shared logger's messages into a vector for as long as the capturing object lives,
 * then sets the logger to fixed values.
 */
#pragma once
// Collects the engine logger's lines for a test.

#include "FFLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace orivant::media::test {

// Collects the lines the logger writes.
struct LogCapture {
    LogCapture() {
        TFFLogger& l = GetFFLogger();
        l.SetTriggerEventInMainThread(false);
        TFFLogger::SetSynchronous(true);
        l.SetLogLevel(llDebug);
        l.SetOnLog([this](const TFFBaseComponent*, int, TLogLevel, const std::string& msg) {
            // Lets a message arrive on one thread while a test searches on another.
            std::lock_guard guard(lock);
            lines.push_back(msg);
        });
    }
    ~LogCapture() {
        TFFLogger& l = GetFFLogger();
        // The handler captures this object, so it is removed first. The level becomes llInfo
        // whatever it was before.
        l.SetOnLog(nullptr);
        l.SetLogLevel(llInfo);
        l.SetTriggerEventInMainThread(true);
        TFFLogger::SetSynchronous(false);
    }
    bool contains(const std::string& text) {
        std::lock_guard guard(lock);
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::mutex lock;  // guards lines
    std::vector<std::string> lines;
};

}  // namespace orivant::media::test
