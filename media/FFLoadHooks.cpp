#include "FFLoadHooks.h"

namespace orivant::media::hooks {

// The logger is not part of the engine yet: nothing takes over the
// libraries' log callback, which keeps FFmpeg's default (standard error).
void AVUtilBound() {}

}  // namespace orivant::media::hooks
