// SDL (and Xlib, for the window backend's lost-display handlers) is opened
// when a run first needs it: the window backend, sound, the clipboard's
// mirror.  A headless run never maps SDL and the forty-odd libraries its
// drivers bring, which is most of what the dynamic loader does at start-up.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <string>

namespace pf {

// Every SDL function the platform calls, named without the "SDL_" prefix.
#define L6_SDL_FUNCTIONS(X)                                                                                  \
    X(ConvertPixels) X(CloseAudioDevice) X(CreateColorCursor) X(CreateRGBSurfaceWithFormatFrom)              \
    X(CreateSystemCursor) X(CreateWindow) X(DestroyWindow) X(FlushEvent) X(FreeCursor) X(FreeSurface)        \
    X(GetClipboardText) X(GetError) X(GetModState) X(GetWindowFlags) X(GetWindowSurface) X(GetWindowTitle)    \
    X(GetWindowWMInfo) X(HasClipboardText) X(HideWindow) X(InitSubSystem) X(LockSurface) X(OpenAudioDevice)  \
    X(PauseAudioDevice) X(PollEvent) X(PushEvent) X(Quit) X(QuitSubSystem) X(RegisterEvents) X(SetClipboardText) \
    X(SetCursor) X(SetHint) X(SetWindowTitle) X(ShowCursor) X(ShowWindow) X(StartTextInput) X(StopTextInput) \
    X(UnlockSurface) X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(WaitEventTimeout) X(WasInit) X(free)

struct SdlApi {
#define L6_SDL_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    L6_SDL_FUNCTIONS(L6_SDL_FIELD)
#undef L6_SDL_FIELD
    // Xlib's, set only once a window runs on X11 (sdl_api_xlib).
    decltype(&::XSetIOErrorHandler) XSetIOErrorHandler = nullptr;
    decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler = nullptr;
};

// Loads SDL on the first call; false when it cannot be loaded or lacks a
// function (sdl_api_error says why; later calls answer the same).
bool sdl_api_load();
// The table; only valid after sdl_api_load answered true.
const SdlApi& sdl_api();
// True once SDL is loaded, without loading it.
bool sdl_api_loaded();
const std::string& sdl_api_error();
// Resolves the two Xlib functions; false when Xlib cannot be opened.
bool sdl_api_xlib();

}  // namespace pf
