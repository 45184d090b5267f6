/*
 * Creates the adapter's own stream and turns its main-thread event setting on by default.
 */
#include "MemoryAccess.h"

namespace orivant::media {

TMemoryAccessAdapter::TMemoryAccessAdapter() : FStream(std::make_unique<TCustomEventStream>()) {
    FStream->SetTriggerEventInMainThread(true);
}

TMemoryAccessAdapter::~TMemoryAccessAdapter() = default;

}  // namespace orivant::media
