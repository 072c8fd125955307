// The program's presentation wiring (see winpres.h).
#include "app/winpres.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/winedit.h"
#include "flow/exidle.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exw.h"
#include "platform/backend/backend.h"
#include "platform/backend/inscript.h"
#include "platform/backend/sdl.h"
#include "platform/sys/clock.h"
#include "platform/ui/dlg.h"
#include "platform/win/win.h"
#include "present/cache.h"
#include "present/color.h"
#include "present/curs.h"
#include "present/curve.h"
#include "present/dobj.h"
#include "present/font.h"
#include "present/kinds.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "script/evname.h"
#include "script/evsf.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/svown.h"
#include "script/sysvar.h"
#include "shell/mainwnd.h"
#include "shell/therm.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/swap.h"

using namespace pf;

namespace {

IconKindHandler g_calc_before = nullptr;
int write_snapshot(const char* name, int flush);

// The main window becomes the presentation window, with the piece's
// palette and background colour.
void presentation_window(HWND main) {
    color_clear_saved_palette();
    color_use_piece_palette();
    scr_set_window(main);
    dobj_set_background_color(color_get_background());
}

// The composed screen as the backend shows it.
bool composed_screen(Surface* out) {
    win_flush_screen();
    if (HeadlessBackend* h = backend_headless()) {
        *out = h->screen();
        return !out->empty();
    }
    return sdl_snapshot(backend(), *out);
}

// A Calculation titled "snap <name>" writes <name>.png as it is entered.
int calc_with_snapshot(KernelMessage* m) {
    if (m->code == EXK_ENTER) {
        char title[256] = {};
        if (nd_get_title(static_cast<NodeId>(m->icon), title, sizeof title) > 0 && std::strncmp(title, "snap ", 5) == 0)
            winpres_snapshot(title + 5);
    }
    return g_calc_before ? g_calc_before(m) : 0;
}

// The presentation's system variables; without a presentation window the
// screen answers of the variable table stand.
int read_sysvar(int id, NodeId, ScriptValue* out) {
    HWND win = scr_get_window();
    if (!win && id != SVID_ScreenDepth) return 0;
    RECT client{};
    if (win) GetClientRect(win, &client);
    // The window's size and points are read in presentation coordinates
    // (the client's shifted by the origin, as a menu bar over the
    // presentation moves them); the window's corner is where the
    // presentation's (0, 0) lies on the screen.
    POINT size{client.right, client.bottom};
    scr_point_to_presentation(&size);
    POINT p{0, 0};
    switch (id) {
    case SVID_WindowWidth: ev_value_set_int(size.x, out); return 1;
    case SVID_WindowHeight: ev_value_set_int(size.y, out); return 1;
    case SVID_WindowLeft:
    case SVID_WindowTop:
        scr_point_to_window(&p);
        ClientToScreen(win, &p);
        ev_value_set_int(id == SVID_WindowLeft ? p.x : p.y, out);
        return 1;
    case SVID_ScreenDepth: ev_value_set_int(pal_screen_depth(), out); return 1;
    case SVID_CursorX:
    case SVID_CursorY: {
        GetCursorPos(&p);
        ScreenToClient(win, &p);
        scr_point_to_presentation(&p);
        ev_value_set_int(id == SVID_CursorX ? p.x : p.y, out);
        return 1;
    }
    default: return 0;
    }
}

const SysvarOwner kPresentationVars{read_sysvar, nullptr, nullptr};

// Preload's charge (flag 1) and preparation (flags 1 and 2) of a graphic:
// a pass without a dc, its budget the run's allowance.
int preload_graphic(uint32_t object, int64_t* allowance, int flags, NodeId) {
    PigGraphicRequest q;
    q.object = object;
    q.flags = static_cast<uint16_t>(allowance ? flags : flags & ~PIG_GRAPHIC_BUDGET);
    int32_t budget = allowance ? static_cast<int32_t>(std::clamp<int64_t>(*allowance, INT32_MIN, INT32_MAX)) : 0;
    const int32_t before = budget;
    q.user = &budget;
    const int r = pig_draw_graphic(q);
    if (allowance) *allowance -= int64_t{before} - budget;
    return r;
}

// The cursor functions of the scripting language.
constexpr int SF_SET_CURSOR = 31016, SF_SHOW_CURSOR = 31070, SF_MOVE_CURSOR = 31363;

int32_t arg(int argc, ScriptValue* argv, int i) { return i < argc ? ev_get_int(&argv[i]) : 0; }

void install_cursor_functions() {
    SfHandler h;
    h.integer = [](int argc, ScriptValue* argv) { return curs_sf_set_cursor(arg(argc, argv, 0)); };
    evsf_set_handler(SF_SET_CURSOR, h);
    h.integer = [](int argc, ScriptValue* argv) { return curs_sf_show_cursor(arg(argc, argv, 0)); };
    evsf_set_handler(SF_SHOW_CURSOR, h);
    h.integer = [](int argc, ScriptValue* argv) { return curs_sf_move_cursor(arg(argc, argv, 0), arg(argc, argv, 1)); };
    evsf_set_handler(SF_MOVE_CURSOR, h);
}

// The presentation's part of the main window's messages: the fonts hear
// of setting changes, then painting and palettes.
int window_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    return font_window_message(hwnd, msg, wp, lp, result) || scr_window_message(hwnd, msg, wp, lp, result);
}

void install_services() {
    OpenServices o = *open_get_services();
    o.presentation_window = presentation_window;
    o.piece_closed = [] {
        cache_flush();
        color_clear_saved_palette();
    };
    open_set_services(&o);
    ExkServices k;
    k.display_dirty = [] { return scr_repaint_pending(); };
    k.has_presentation = [] { return scr_get_window() ? 1 : 0; };
    exk_set_services(&k);
    ev_set_window_probe([] { return static_cast<uint32_t>(scr_get_window()); });
    main_set_window_handler(window_message);
    NdFileServices f = *nd_get_file_services();
    f.load_cursors = curs_load_file_cursors;
    f.free_cursors = curs_free_file_cursors;
    nd_set_file_services(&f);
    waitcurs_set_restore(curs_restore_requested);
    install_cursor_functions();
    // Preload and Unload charge, drop and flush prepared bitmaps.
    SfServices sf;
    sf.cache_drop_discarded = cache_drop_discarded;
    sf.cache_bytes_in_use = [] { return static_cast<uint32_t>(cache_bytes_in_use()); };
    sf.cache_drop_key = [](uint32_t object) { cache_drop_key(static_cast<int32_t>(object)); };
    sf.cache_flush = cache_flush;
    sf.pig_draw_graphic = preload_graphic;
    sf.pig_prefetch_graphic = pig_prefetch_graphic;
    evsf_set_services(&sf);
}

// The input script's hooks: its snapshots are the run's, and its
// coordinates and close are the main window's.
void install_script_hooks() {
    InscriptHooks h = inscript_get_hooks();
    h.snap = winpres_snapshot;
    h.client_origin = [](POINT* at) {
        HWND main = main_get_window();
        *at = POINT{0, 0};
        return main && ClientToScreen(main, at) ? 1 : 0;
    };
    h.close = [] {
        if (HWND main = main_get_window()) PostMessage(main, WM_CLOSE, 0, 0);
    };
    inscript_set_hooks(h);
}

}  // namespace

int winpres_start() {
    if (!color_init() || !sim_init() || !curs_init() || !cache_init(CACHE_DEFAULT_ENTRIES) ||
        !pig_utl_init(ex_free_memory_callback) || sysvar_add_owner(&kPresentationVars) || !winedit_install())
        return 0;
    dobj_kinds_init();
    install_services();
    // Motion paths stored in pieces of the other byte order are converted as they load.
    swap_set_external(SWAP_EXT_PATH, curve_swap_converter);
    if (std::getenv("L6_SNAPSHOT_DIR")) g_calc_before = exk_set_executor(ICON_CALC, calc_with_snapshot);
    // end.png is the last look at the presentation before the run lets go of its window.
    exw_set_end_run_hook([] { winpres_snapshot("end"); });
    install_script_hooks();
    // An alert, a dialog or a menu holds the run in a loop of its own: the
    // learner sees behind it what the flow has done so far.
    pf::ui_set_before_modal(ex_show_pending_display);
    return 1;
}

void winpres_free() {
    pf::ui_set_before_modal(nullptr);
    inscript_set_hooks(InscriptHooks{});
    swap_set_external(SWAP_EXT_PATH, nullptr);
    winedit_remove();
    exw_set_end_run_hook(nullptr);
    sysvar_remove_owner(&kPresentationVars);
    waitcurs_set_restore(nullptr);
    curs_shutdown();
    pig_utl_exit();
    cache_free();
    scr_shutdown();
    dobj_free_background_brush();
    color_shutdown();
}

namespace {

uint32_t g_clock_start = 0;
std::vector<uint32_t> g_snapshot_times;   // since the start, in order; written ones are gone

std::vector<uint32_t> parse_times(const char* text) {
    std::vector<uint32_t> out;
    for (const char* p = text; p && *p;) {
        char* end = nullptr;
        unsigned long v = std::strtoul(p, &end, 10);
        if (end == p) break;
        out.push_back(static_cast<uint32_t>(v));
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') break;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

uint32_t g_close_at = 0;   // since the start; 0 for none or already posted

// The test switch L6_CLOSE_AT: at that time the program closes its own
// window, as the learner's close box would, wherever the run then is.
void close_if_due() {
    if (!g_close_at || GetTickCount() - g_clock_start < g_close_at || !main_get_window()) return;
    g_close_at = 0;
    exk_trace_line("close");
    PostMessage(main_get_window(), WM_CLOSE, 0, 0);
}

void write_due_snapshots(int flush) {
    uint32_t elapsed = GetTickCount() - g_clock_start;
    while (!g_snapshot_times.empty() && g_snapshot_times.front() <= elapsed) {
        write_snapshot(("t" + std::to_string(g_snapshot_times.front())).c_str(), flush);
        g_snapshot_times.erase(g_snapshot_times.begin());
    }
    close_if_due();
}

}  // namespace

void winpres_start_clock() {
    if (const char* fake = std::getenv("L6_FAKE_CLOCK"); fake && *fake)
        clock_use_virtual(static_cast<uint32_t>(std::strtoul(fake, nullptr, 10)));
    g_clock_start = GetTickCount();
    g_snapshot_times = parse_times(std::getenv("L6_SNAPSHOT_TIMES"));
    const std::vector<uint32_t> close = parse_times(std::getenv("L6_CLOSE_AT"));
    g_close_at = close.empty() ? 0 : std::max<uint32_t>(close.front(), 1);
    std::vector<uint32_t> stops;
    for (uint32_t t : g_snapshot_times) stops.push_back(g_clock_start + t);
    if (g_close_at) stops.push_back(g_clock_start + g_close_at);
    // The virtual clock stops at each time, wherever the program waits:
    // the screen is taken as it is then (a transition half done stays so).
    clock_set_stops(stops, [] { write_due_snapshots(0); });
}

void winpres_snapshot_times() { write_due_snapshots(1); }

int winpres_snapshot(const char* name) { return write_snapshot(name, 1); }

namespace {

int write_snapshot(const char* name, int flush) {
    const char* dir = std::getenv("L6_SNAPSHOT_DIR");
    HWND win = scr_get_window();
    if (!dir || !*dir || !win || !name || !*name || std::strchr(name, '/')) return 0;
    // The flush of the run, so that a pending transition plays first.  A
    // window still waiting for its paint holds what it showed before (a
    // hidden one is never sent WM_PAINT, as at the end of a hosted run whose
    // page went away first), and the run's flush paints only what the
    // presentation has pending: the window is painted after it, so that the
    // snapshot is the presentation and not the window's stale pixels.  A
    // snapshot at a clock stop takes the screen as it is.
    if (flush) {
        const ExkServices* k = exk_services();
        if (k && k->flush_display) k->flush_display();
        else scr_update_now();
        if (GetUpdateRect(win, nullptr, FALSE)) SendMessage(win, WM_PAINT, 0, 0);
    }
    RECT client{};
    GetClientRect(win, &client);
    Surface shot(client.right, client.bottom);
    if (IsWindowVisible(win)) {
        Surface screen;
        if (!composed_screen(&screen)) return 0;
        POINT at{0, 0};
        ClientToScreen(win, &at);
        surface_copy(shot, 0, 0, screen, at.x, at.y, client.right, client.bottom);
    } else {
        // Not shown yet (a hosted window waits for its host): what the
        // window holds is what it would show.
        HDC dc = GetDC(win);
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x) shot.set(x, y, pixel_from_colorref(GetPixel(dc, x, y)));
        ReleaseDC(win, dc);
    }
    if (!surface_save_png(shot, std::string(dir) + "/" + name + ".png")) return 0;
    exk_trace_line((std::string("snap ") + name).c_str());
    return 1;
}

}  // namespace
