#pragma once
// The state of the mouse's buttons, for code that asks for it outside a
// mouse event.

namespace orivant::platform {

// True while the primary button is held down: the one that acts as the
// left button, which is the physical right one when the user swapped them.
// On Linux the swap happens before any application sees a button (the X
// server's pointer mapping, libinput's left-handed mode under Wayland), so
// the button the window system reports as the left one already is it.
// The state is the one the application's event queue has delivered so far;
// false without a GUI application. Main thread only.
bool IsPrimaryButtonDown();

}  // namespace orivant::platform
