#pragma once
// Common base of the engine's components (logger, player, memory-access
// adapter, frame decoder), and the process-wide masking of floating-point
// exceptions that the media libraries expect.

#include <atomic>
#include <string>
#include <string_view>

namespace orivant::media {

class TFFBaseComponent {
public:
    TFFBaseComponent();
    virtual ~TFFBaseComponent();
    TFFBaseComponent(const TFFBaseComponent&) = delete;
    TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;

    // The class name as the engine reports it in log lines ("TFFLogger"...).
    virtual std::string_view ClassName() const { return "TFFBaseComponent"; }
    // The component's name; may be empty.
    const std::string& Name() const { return FName; }
    void SetName(std::string_view name) { FName = std::string(name); }

    const std::string& Version() const { return FVersion; }
    int ReadTimeout() const { return FReadTimeout; }
    int WriteTimeout() const { return FWriteTimeout; }
    virtual void SetReadTimeout(int milliseconds) { FReadTimeout = milliseconds; }
    virtual void SetWriteTimeout(int milliseconds) { FWriteTimeout = milliseconds; }

    // Nested masking of every floating-point exception on the calling thread,
    // with rounding to nearest. Only the outermost Disable changes the
    // floating-point environment, and only the matching outermost Restore
    // puts back the one saved at start-up; surplus Restores do nothing.
    static void DisableFPUExceptions();
    static void RestoreFPUExceptions();
    static bool FPUExceptionsDisabled();

protected:
    std::string FName;
    std::string FVersion = "7.1";
    // Read by the demuxer's interrupt callback on engine threads.
    std::atomic<int> FReadTimeout{30000};  // milliseconds
    int FWriteTimeout = 30000;  // milliseconds
};

}  // namespace orivant::media
