#pragma once
// Running the main thread's queued work while a player plays: events reach
// the application there.

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace orivant::media::test {

// Runs the main thread's queued work until the condition holds, or a
// generous limit passes (which fails the test rather than hanging it).
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the main thread's queued work for a while.
inline void PumpFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace orivant::media::test
