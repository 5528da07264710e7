#pragma once

namespace pictavo {

// Whether translucent windows are blended with what lies below them. On X11
// that takes a running compositing manager; without one a translucent
// window shows black where it should be clear.
bool TranslucentWindowsBlend();

// Whether a program may place its own top-level windows (not on Wayland).
bool CanPlaceOwnWindows();

}  // namespace pictavo
