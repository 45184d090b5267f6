/*
 * Serialises SDL video calls through one lock made on first use; when none is needed, FLock stays
 * empty and Release and Retake do nothing.
 */
#include "FFVideoCalls.h"

namespace orivant::media {

std::mutex& SDLVideoLock() {
    static std::mutex lock;
    return lock;
}

TSDLVideoCalls::TSDLVideoCalls(bool ANeeded) {
    if (ANeeded) FLock = std::unique_lock(SDLVideoLock());
}

void TSDLVideoCalls::Release() {
    if (FLock.owns_lock()) FLock.unlock();
}

void TSDLVideoCalls::Retake() {
    if (FLock.mutex() && !FLock.owns_lock()) FLock.lock();
}

}  // namespace orivant::media
