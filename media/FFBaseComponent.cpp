/*
 * Counts nested requests to mask floating-point exceptions in one process-wide counter under a
 * mutex. The first request changes the calling thread's environment, and the restore that brings
 * the count back to zero reloads the start-up copy.
 */
#include "FFBaseComponent.h"

#include <cfenv>
#include <fenv.h>  // fedisableexcept (glibc)
#include <mutex>

namespace orivant::media {

namespace {

// The environment as the process started, put back by the outermost restore.
std::fenv_t saveStartupEnvironment() {
    std::fenv_t env;
    std::fegetenv(&env);
    return env;
}
// Initialised during static initialisation, in the normal case before main runs and can alter the
// environment.
const std::fenv_t gStartupEnvironment = saveStartupEnvironment();

std::mutex gFPULock;  // guards gFPUCounter
int gFPUCounter = 0;

}  // namespace

TFFBaseComponent::TFFBaseComponent() = default;
TFFBaseComponent::~TFFBaseComponent() = default;

void TFFBaseComponent::DisableFPUExceptions() {
    std::lock_guard guard(gFPULock);
    if (++gFPUCounter == 1) {
        fedisableexcept(FE_ALL_EXCEPT);
        std::fesetround(FE_TONEAREST);
    }
}

void TFFBaseComponent::RestoreFPUExceptions() {
    std::lock_guard guard(gFPULock);
    // The test for a positive count keeps a surplus restore from driving it below zero, which
    // would make the next disable miss the step to 1.
    if (gFPUCounter > 0 && --gFPUCounter == 0) std::fesetenv(&gStartupEnvironment);
}

bool TFFBaseComponent::FPUExceptionsDisabled() {
    std::lock_guard guard(gFPULock);
    return gFPUCounter > 0;
}

}  // namespace orivant::media
