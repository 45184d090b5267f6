#pragma once
// The wheel acts on the control under the mouse pointer, not on the one
// with the keyboard focus, for every widget of the program: an event
// filter on the application hands a wheel event that went elsewhere to the
// widget under the pointer (and, as Qt does, to its parents while none
// takes it). Installed when the first viewer is made, kept to the end of
// the process. Main thread only.

class QWheelEvent;
class QWidget;

// Replaces the hook installed before, if any, by a new one.
void InstallWheelHook();
// Removes the hook, if one is installed.
void RemoveWheelHook();
bool WheelHookInstalled();
// Hands the wheel to AControl as if it had been turned over it; true when
// it was taken.
bool CallDoMouseWheel(QWidget& AControl, const QWheelEvent& AEvent);

// A member that installs the hook when its owner is made.
class TqzWheelHookUser {
public:
    TqzWheelHookUser() { InstallWheelHook(); }
};
