#include "NestedLoopCall.h"

namespace orivant::platform {

namespace {
// Only the main thread runs the event loop of the windows, so the count is
// the main thread's alone and needs no lock.
int NestedLoopCalls = 0;
}  // namespace

TNestedLoopCall::TNestedLoopCall() { ++NestedLoopCalls; }

TNestedLoopCall::~TNestedLoopCall() { --NestedLoopCalls; }

bool TNestedLoopCall::Running() { return NestedLoopCalls > 0; }

}  // namespace orivant::platform
