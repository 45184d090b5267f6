#pragma once
// How the program ends. A termination request lets the event loop finish
// and the windows be destroyed; an immediate end stops the process where it
// stands, with no further teardown. Tests replace the immediate end, since
// it would end the test program too.

#include <functional>

namespace orivant::app {

// Ends the event loop once it runs (now, or as soon as it starts).
void RequestTermination();
bool TerminationRequested();
// Forgets an earlier request (tests that run several windows in turn).
void ClearTerminationRequest();

// Ends the process at once with the exit code (standard streams flushed).
[[noreturn]] void TerminateProcessNow(int exitCode);
// Test switch: what "end at once" does instead. With a handler set,
// EndProcess calls it and returns; without, it ends the process.
void SetProcessEndHandler(std::function<void(int)> handler);
void EndProcess(int exitCode);

}  // namespace orivant::app
