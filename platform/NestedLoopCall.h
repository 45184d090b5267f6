#pragma once
// A call on the main thread that runs the event loop inside it: a modal
// dialog, or a job that handles pending events as it goes (a print job does
// between sheets). While one runs, what arrives from outside (a course handed
// over by a later start) waits, and nothing that may be on the call's stack
// is deleted: Qt carries out a deferred delete posted inside such a call at
// the call's next pass of the loop, not after the call has returned.

namespace orivant::platform {

class TNestedLoopCall {
public:
    TNestedLoopCall();
    ~TNestedLoopCall();
    TNestedLoopCall(const TNestedLoopCall&) = delete;
    TNestedLoopCall& operator=(const TNestedLoopCall&) = delete;

    // True while any such call runs on the main thread.
    static bool Running();
};

}  // namespace orivant::platform
