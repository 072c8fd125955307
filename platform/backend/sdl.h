// What the SDL backend offers beyond the Backend interface.
#pragma once
#include <cstdint>
#include <string>

#include "platform/backend/backend.h"

namespace pf {

// Read back what the SDL backend's window shows (the whole screen) into
// `out`; false when `b` is not the SDL backend or the read fails.
bool sdl_snapshot(Backend& b, Surface& out);

// Whether the SDL backend's window is on show, and its title; false when
// `b` is not the SDL backend or the window is hidden.
bool sdl_window_shown(Backend& b, std::string* title);

// How many times the SDL backend has put pixels on the screen (a present
// of the window or of some of its rectangles); 0 for any other backend.
int64_t sdl_upload_count(Backend& b);

// SDL's reason for the last failed backend_create_sdl().
const std::string& sdl_failure_reason();

}  // namespace pf
