// Transitions: the new picture, composed off screen, reaches the window
// through one of the built-in effects (dissolves, a spiral, wipes, boxes,
// blinds, doors, a pattern dissolve) or a transition plug-in.  This module
// reads an icon's transition settings, paces each effect against its
// duration (Esc or the run's end cut it short), keeps the piece jump's
// transition block and the table of transition plug-ins, and prepares the
// scaled image of the window module's zoom transitions.
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "shell/mem.h"
#include "shell/rect.h"
#include "store/nd.h"

// Transition numbers.  Every other number below 255 is a plain copy; 255
// names a plug-in, and 255 + n is the n-th plug-in of the table.
constexpr int FX_NONE = 0, FX_ZOOM = 1, FX_ZOOM_HEIGHT = 2, FX_SPIRAL = 6, FX_WIPE_UP = 8, FX_WIPE_DOWN = 9,
              FX_WIPE_RIGHT = 10, FX_WIPE_LEFT = 11, FX_BOX_IN = 12, FX_BOX_OUT = 13, FX_BLINDS_H = 14,
              FX_BLINDS_V = 15, FX_DOORS_CLOSE = 16, FX_DOORS_OPEN = 17, FX_DISSOLVE = 18, FX_DISSOLVE2 = 19,
              FX_PATTERN = 20, FX_PLAIN = 21, FX_PLUGIN = 255;

// Attribute groups that name where an icon keeps its transition.
constexpr uint16_t FX_GROUP_DISPLAY = 63, FX_GROUP_ERASE = 67;

// The 20-byte setting handed to effects and plug-ins.
struct FxSetting {
    int32_t chunk = 0;      // 0..128, larger is coarser
    int32_t duration = 0;   // milliseconds, 0..30000
    int32_t set = 1;
    int32_t elapsed = 0;    // written while a plug-in runs
    int32_t reserved = 0;
};
constexpr int FX_SETTING_SIZE = 20;
constexpr int32_t FX_MAX_DURATION = 30000, FX_MAX_CHUNK = 128;

// What the module is handed by the program's start-up (it never calls the
// flow or the scripting engine itself): an icon's real-valued expression
// (the fallback when it has none) and the run's 15-bit random generator.
// The playing sound is polled through the display objects' sound poll.
// Null members keep the current ones.
struct FxServices {
    double (*eval_real)(NodeId icon, uint16_t property, double fallback) = nullptr;
    int (*random)() = nullptr;
};
void fx_set_services(const FxServices* s);
// Back to none (tests).
void fx_reset_services();

// Copies the changed picture from the off-screen dc to the window dc with
// the transition.  With an icon its setting is read (the effect covers the
// changed bounds, or the whole area when the icon asks); without one the
// jump-transition block gives chunk and duration.  An effect that answers 0
// is finished by a plain copy of the area.  The effect's answer (with an
// icon) or the copy's.
int fx_run(pf::HDC window, pf::HDC offscreen, const Rect& changed, const Rect& area, int transition, NodeId icon,
           uint16_t group);

// Fills the setting from the icon's attributes by its type; answers
// whether the effect covers the whole presentation area.
int fx_read_transition(NodeId icon, uint16_t group, FxSetting* out);
// The icon's transition number (by its type and the group); 0 for none.
int fx_icon_transition(NodeId icon, uint16_t group);
// The table's defaults; bit 0 of the answer: whole window by default.
int fx_defaults(int number, FxSetting* out);

// Called before every step: 0 when the transition must stop (an Esc
// key-down waiting, which is taken, or the run ending: a close, the
// session's end or the host's, whose messages stay for the main loop);
// otherwise waits for the step's share of the duration less twice what
// the previous step cost.
int fx_pace(uint32_t start, uint32_t duration, int steps, int step);

// The built-in effect of a number on the area, with the handed chunk n
// (already 128 - chunk for an icon's setting); 1 when it ran to its end,
// 0 when it stopped or is a plain copy.
int fx_effect(int number, pf::HDC window, pf::HDC offscreen, const Rect& area, int n, uint32_t duration);

// ---- plug-ins ----
constexpr int FX_NAME_SIZE = 32, FX_DISPLAY_NAME_SIZE = 64;
// 1-based index of a transition plug-in by its symbol name, 0 when none.
int fx_find_plugin(const char* symbol);
// Adds a plug-in to the table (kept sorted by name; a later duplicate of
// a name, in any letter case, is dropped); 0, or 8 without memory.
int fx_add_plugin(uint32_t vea_class, const char* symbol, uint16_t word);
int fx_plugin_count();
// The class word an entry was added with (1-based index); 0 when none.
uint32_t fx_plugin_class(int index);
// Alert 24 naming the transition, once per name in a run.
void fx_report_missing(const char* name);
// Runs plug-in `index` on the area; 1 when it began.  Without a runner
// (no plug-in host) this answers 0 and the picture is copied plainly.
using FxPluginRunner = int (*)(int index, pf::HDC window, pf::HDC offscreen, const Rect& area,
                               FxSetting* setting, MemHandle parameters);
void fx_set_plugin_runner(FxPluginRunner runner);

// ---- the piece jump's transition (114 bytes) ----
constexpr int FX_PENDING_SIZE = 114;
constexpr int FX_PENDING_FLAG = 0, FX_PENDING_PARAMS = 2, FX_PENDING_PARAMS_SIZE = 6, FX_PENDING_CHUNK = 10,
              FX_PENDING_DURATION = 14, FX_PENDING_SYMBOL = 18, FX_PENDING_DISPLAY = 50;
// 1 with the block locked, 0 when there is none.
int fx_lock_pending(uint8_t** out);
void fx_unlock_pending();
// The piece's own transition (its root icon) into the block, for a jump.
int fx_note_jump_transition(NodeId root);

// The host record: the jump-transition block, the names reported missing
// and the plug-in table.  1, or 0 without memory.
int fx_host_init();
void fx_host_free();

// ---- the zoom image ----
struct FxZoom {
    int mode = 0;                 // 1 a bitmap, 0 drawn directly
    int width = 0, height = 0;
    pf::HDC dc = 0;
    pf::HGDIOBJ old_bitmap = 0;
    pf::HPALETTE old_palette = 0;
    uint32_t object = 0;          // the graphic's store object
    NodeId icon = 0;
    Rect bounds{};                // moved to (0, 0)
};
// 1 when the icon's graphic was prepared.
int fx_zoom_prepare(NodeId icon, FxZoom* zoom, int bitmap_mode);
void fx_zoom_draw(pf::HDC dc, const Rect& dest, const FxZoom* zoom);
void fx_zoom_free(FxZoom* zoom);

// Tests: the copy every effect makes goes through this (BitBlt by default).
using FxBlit = pf::BOOL (*)(pf::HDC dst, int x, int y, int w, int h, pf::HDC src, int sx, int sy, pf::DWORD rop);
void fx_set_blit(FxBlit blit);
