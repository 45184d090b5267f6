#include "FFLoadHooks.h"

#include "FFLog.h"

namespace orivant::media::hooks {

// The process-wide logger (created when needed) takes over the libraries'
// log callback.
void AVUtilBound() { GetFFLogger().InstallAVLogCallback(); }

}  // namespace orivant::media::hooks
