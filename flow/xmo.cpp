// External movies of Movie icons: the movie block in the display object's
// record, the movie file, opening and starting through the driver, the
// queries and options the icon sends, and movies opened ahead of their
// icon (the preload table).
#include "flow/xmo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/xmoint.h"
#include "platform/sys/path.h"
#include "present/color.h"
#include "present/scr.h"
#include "script/sfsvc.h"
#include "shell/mainwnd.h"
#include "shell/quit.h"
#include "shell/str.h"
#include "shell/wnd.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/stdfil.h"

namespace {

// Ties a Movie icon's display record to a driver handle and plays the movie through commands sent
// with xmo_call. The record points to a block holding the handle, options, size and rate. Opening
// fills that block, either from the preload table or by opening the file, and starting, placing
// and querying then find the handle through it. A handle can be in the table and in a record at
// once, so release and unload each check the other side before closing it. Installing adds the
// preload calls to the script services and unloads the table when a piece closes.
constexpr uint32_t kPropDriverWord = 0x2060430;   // the icon's word for command 9
constexpr int kAllFilesString = STDFIL_FILTER_GROUP + 8;

XmoIconFileHook g_icon_file = nullptr;
XmoStoreFileHook g_store_file = nullptr;

// Movies opened ahead of their icon, sorted by icon.
struct Preloaded {
    NodeId icon;
    MemHandle handle;
};
// Holds at most one entry per icon and must stay sorted, because the lookups are binary searches.
std::vector<Preloaded> g_preloaded;

// Answers end() when the icon is absent: with icons 3 and 7, a search for 5 stops at 7, which does
// not match.
std::vector<Preloaded>::iterator preload_entry(NodeId icon) {
    auto it = std::lower_bound(g_preloaded.begin(), g_preloaded.end(), icon,
                               [](const Preloaded& p, NodeId i) { return p.icon < i; });
    return it != g_preloaded.end() && it->icon == icon ? it : g_preloaded.end();
}

// A linear search, since the table is ordered by icon and not by handle. Handle 0 is never in it.
bool in_preload_table(MemHandle handle) {
    return handle && std::any_of(g_preloaded.begin(), g_preloaded.end(),
                                 [handle](const Preloaded& p) { return p.handle == handle; });
}

// Null unless the record has an external movie block of full size, so callers may use the block's
// offsets without further tests. The pointer comes from mem_peek and can go stale when memory
// moves, so fetch it again after driver calls.
uint8_t* block_of(const uint8_t* record) {
    const MemHandle b = mem_get_u32(record + MOVIE_OFF_BLOCK);
    if (!b || mem_get_size(b) < XMO_BLOCK_SIZE) return nullptr;
    auto* p = static_cast<uint8_t*>(mem_peek(b));
    return p && mem_get_u16(p + XMO_B_KIND) == MOVIE_KIND_EXTERNAL ? p : nullptr;
}

MemHandle new_handle() { return mem_alloc(XMO_HANDLE_SIZE, MEM_MOVEABLE | MEM_ZEROINIT); }

// Command 4: the driver opens a movie of this icon.
int send_open(MemHandle h, NodeId icon) {
    XmoOpenRecord open{};
    open.instance = main_get_instance();
    open.window = main_get_window();
    open.icon = icon;
    open.callback = xmo_driver_callback;
    open.one = 1;
    open.zero = 0;
    return xmo_call(h, XMO_CMD_OPEN, reinterpret_cast<intptr_t>(&open));
}

// Command 10: the movie file.  A driver of this build opens host files, so
// the full path is the host's; the second is the player's own form.
int send_file(MemHandle h, DiskFileSpec* spec) {
    char win[FSP_PATH_BUFFER + 1] = {};
    if (spec->display_text(win, sizeof win, 2) != 0) return -1;
    pf::HostPath host;
    if (pf::path_to_host(win, host) != 0) return -1;
    // Both paths point into locals of this function and are valid only until the call returns.
    XmoFileRecord file{host.host.c_str(), win};
    return xmo_call(h, XMO_CMD_FILE, reinterpret_cast<intptr_t>(&file));
}

// Opens the driver for the file into a new handle: find, 4, (41), 10.
MemHandle open_handle(NodeId icon, DiskFileSpec* spec, bool command41) {
    // Each failure below undoes just what was done so far: the memory alone, then the driver too,
    // and after a successful open also the close commands, through xmo_drop_handle.
    MemHandle h = new_handle();
    if (!h) return 0;
    if (!xmo_find_driver(h, spec)) {
        mem_free(h);
        return 0;
    }
    if (send_open(h, icon) != 0) {
        xmo_release_driver(h);
        mem_free(h);
        return 0;
    }
    // Sent after the open and before the file.
    if (command41) xmo_call(h, XMO_CMD_REF_FLAG, 0);
    if (send_file(h, spec) != 0) {
        xmo_drop_handle(h);
        return 0;
    }
    return h;
}

// Stores the low half first, the order get_f64 reads: 1.5 becomes 0 at p and 0x3FF80000 at p + 4.
void put_f64(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    mem_put_u32(p, static_cast<uint32_t>(bits));
    mem_put_u32(p + 4, static_cast<uint32_t>(bits >> 32));
}
double get_f64(const uint8_t* p) {
    const uint64_t bits = mem_get_u32(p) | (static_cast<uint64_t>(mem_get_u32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The options taken at open (step 4 of opening).
void take_open_options(uint8_t* record, uint8_t* b, MemHandle h, NodeId icon, const XmoMovieInfo& info) {
    XmoOptions opt;
    // The result can be ignored, because a failed read leaves usable defaults in opt.
    xmo_read_options(h, &opt);
    mem_put_u32(b + XMO_B_OPT16, opt.word16);
    mem_put_u32(b + XMO_B_OPT28, opt.property);
    if (opt.property) xmo_call(h, XMO_CMD_PROPERTY, static_cast<intptr_t>(nd_get_prop(icon, kPropDriverWord) & 0xFFFF));
    if (opt.key_colour) {
        XmoKeyColour key{-1, static_cast<int32_t>(color_get_key_color())};
        xmo_call(h, XMO_CMD_KEY_COLOUR, reinterpret_cast<intptr_t>(&key));
    }
    // Bits are only added here; flags already in the record are kept.
    uint8_t flags = record[MOVIE_OFF_FLAGS];
    if (info.flags & 1) flags |= XMO_FLAG_DRAWS;
    if (opt.no_show) flags |= XMO_FLAG_SHOWS_ITSELF;
    record[MOVIE_OFF_FLAGS] = flags;
    mem_put_u32(b + XMO_B_SOUND, opt.sound);
    mem_put_u32(b + XMO_B_MOUSE, opt.mouse);
    mem_put_u32(b + XMO_B_KEYS, opt.keys);
}

}  // namespace

// ---- the block ----

MemHandle xmo_new_movie_block(const uint8_t* reference, int32_t length, NodeId icon, int16_t display_variant) {
    // A reference shorter than XMO_REFERENCE_SIZE is refused, so the fixed-size copy stays inside
    // the caller's data. The caller owns the new block.
    if (!reference || length < XMO_REFERENCE_SIZE) return 0;
    MemHandle h = mem_alloc(XMO_BLOCK_SIZE, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!h) return 0;
    auto* p = static_cast<uint8_t*>(mem_lock(h));
    std::memcpy(p, reference, XMO_REFERENCE_SIZE);
    // Written after the copy, so these fields win wherever the reference covers them. Without this
    // kind, block_of would not accept the block.
    mem_put_u16(p + XMO_B_KIND, MOVIE_KIND_EXTERNAL);
    mem_put_u32(p + XMO_B_ICON, icon);
    mem_put_u16(p + XMO_B_VARIANT, static_cast<uint16_t>(display_variant));
    mem_unlock(h);
    return h;
}

// 0 means there is no open movie, whether the record is null, has no block or has not been opened.
// The playing functions use this as their test.
MemHandle xmo_handle_of(const uint8_t* record) {
    const uint8_t* b = record ? block_of(record) : nullptr;
    return b ? mem_get_u32(b + XMO_B_HANDLE) : 0;
}
// The record must not be null here or in the three accessors below. Without a block, reads give 0
// and writes do nothing.
uint32_t xmo_block_u32(const uint8_t* record, int offset) {
    const uint8_t* b = block_of(record);
    return b ? mem_get_u32(b + offset) : 0;
}
void xmo_block_put_u32(uint8_t* record, int offset, uint32_t value) {
    if (uint8_t* b = block_of(record)) mem_put_u32(b + offset, value);
}
int16_t xmo_block_i16(const uint8_t* record, int offset) {
    const uint8_t* b = block_of(record);
    return b ? static_cast<int16_t>(mem_get_u16(b + offset)) : 0;
}
void xmo_block_put_i16(uint8_t* record, int offset, int16_t value) {
    if (uint8_t* b = block_of(record)) mem_put_u16(b + offset, static_cast<uint16_t>(value));
}

uint16_t xmo_rate_word(double rate) {
    // A driver's rate outside what the word holds (NaN among them) would
    // make the conversion undefined: such a rate counts as none.
    if (!(rate >= 0.0 && rate < 65536.0)) return 0;
    // The fraction is cut off: 29.97 becomes 29.
    return static_cast<uint16_t>(rate);
}

// Returns 1 when the driver answered. On failure everything is at its default except word16, which
// is 1.
int xmo_read_options(MemHandle handle, XmoOptions* out) {
    *out = XmoOptions{};
    if (xmo_call(handle, XMO_CMD_OPTIONS, reinterpret_cast<intptr_t>(out)) == 0) return 1;
    // What a failing driver left behind is not used.
    *out = XmoOptions{};
    out->word16 = 1;
    return 0;
}

// ---- the movie file ----

void xmo_set_icon_file_hook(XmoIconFileHook hook) { g_icon_file = hook; }
void xmo_set_store_file_hook(XmoStoreFileHook hook) { g_store_file = hook; }

// 0 is success, as xmo_preload expects; with no hook set the answer is an error code.
int xmo_get_icon_file(NodeId icon, DiskFileSpec* out) {
    if (!g_icon_file || !out) return FSP_ERR_NULL;
    return g_icon_file(icon, 1700, out);
}

// Answers 1 when the file was located, 2 when the user chose it in the dialog and 0 when there is
// none. The difference matters to xmo_preload, which stores the path only for 2.
int xmo_locate_or_ask(DiskFileSpec* spec) {
    if (!spec) return 0;
    FileSpec* found = nullptr;
    if (open_locate_file(spec, &found)) {
        // A find that is null or not a disk file leaves spec unchanged and still counts as
        // located. A failed copy falls through to the dialog.
        int ok = 1;
        if (found && found->kind() == FSP_KIND_DISK)
            ok = fsp_disk_copy(spec, static_cast<DiskFileSpec*>(found)) == 0 ? 1 : 0;
        fsp_release(found);
        if (ok) return 1;
    }
    // The Open dialog offers every driver's types and all files.
    xmo_ensure_drivers();
    char filters[1024];
    xmo_all_filters(filters, sizeof filters);
    char all[128] = {};
    str_load(all, sizeof all, kAllFilesString, 0);
    std::string filter(filters);
    filter.append(all);
    // Keeps the filter text from being empty when neither the drivers nor the string resource
    // supplied one.
    if (filter.empty()) filter.assign(1, '|');
    StdFileRequest request;
    request.filter_text = filter.c_str();
    request.folder_key = STDFIL_FOLDER_MOVIES;
    FileSpec* chosen = nullptr;
    request.result = &chosen;
    if (!stdfil_open_file_dialog(&request) || !chosen) return 0;
    int result = 0;
    if (chosen->kind() == FSP_KIND_DISK && fsp_disk_copy(spec, static_cast<DiskFileSpec*>(chosen)) == 0) result = 2;
    fsp_release(chosen);
    return result;
}

// ---- playing ----

int xmo_open_for_icon(NodeId icon, uint8_t* record, DiskFileSpec* spec) {
    uint8_t* b = record ? block_of(record) : nullptr;
    if (!b) return 0;
    // Cleared first, so a failed open leaves the record without a movie.
    mem_put_u32(b + XMO_B_HANDLE, 0);
    MemHandle h = 0;
    auto pre = preload_entry(icon);
    if (pre != g_preloaded.end()) {
        h = pre->handle;
    } else {
        // The file is needed only when the movie was not preloaded, so spec may be null for a
        // preloaded one.
        if (!spec) return 0;
        h = open_handle(icon, spec, (mem_get_u16(b + XMO_B_REF_FLAGS) & XMO_REF_COMMAND41) != 0);
        if (!h) return 0;
    }
    XmoMovieInfo info{};
    if (xmo_call(h, XMO_CMD_MOVIE_INFO, reinterpret_cast<intptr_t>(&info)) != 0) {
        // The entry goes before its handle is dropped, or the table would keep a freed handle.
        if (pre != g_preloaded.end()) g_preloaded.erase(pre);
        xmo_drop_handle(h);
        return 0;
    }
    b = block_of(record);   // the driver's calls may have moved blocks
    take_open_options(record, b, h, icon, info);
    if (mem_get_u32(b + XMO_B_SOUND) && mem_get_u16(b + XMO_B_VARIANT)) {
        // The driver answers in the same record: on success, height holds the controller's height.
        XmoSoundMode mode{static_cast<int16_t>(mem_get_u16(b + XMO_B_VARIANT) == 5 ? 1 : 2), 0};
        if (xmo_call(h, XMO_CMD_SOUND_MODE, reinterpret_cast<intptr_t>(&mode)) == 0)
            mem_put_u16(b + XMO_B_CONTROLLER, static_cast<uint16_t>(mode.height));
    }
    mem_put_u32(b + XMO_B_FRAMES, info.frames);
    mem_put_u16(b + XMO_B_RATE, xmo_rate_word(info.rate));
    // Frames count from 0, so a movie of 250 frames ends at 249.
    mem_put_u32(record + MOVIE_OFF_LAST, info.frames - 1);
    // A size already in the block is kept; the movie's own is taken only when width and height add
    // up to 0.
    if (static_cast<int16_t>(mem_get_u16(b + XMO_B_WIDTH)) + static_cast<int16_t>(mem_get_u16(b + XMO_B_HEIGHT)) == 0) {
        mem_put_u16(b + XMO_B_WIDTH, static_cast<uint16_t>(info.right - info.left));
        mem_put_u16(b + XMO_B_HEIGHT, static_cast<uint16_t>(info.bottom - info.top));
    }
    // Stored only once the driver has described the movie, so a handle in the block means opening
    // got that far.
    mem_put_u32(b + XMO_B_HANDLE, h);
    mem_put_u32(record + XMO_OFF_NEXT, static_cast<uint32_t>(-1));
    // An object of no size takes the movie's, with the controller below.
    Rect r = dobj_get_rect(record, DOBJ_OFF_BOUNDS);
    if (r.right <= r.left || r.bottom <= r.top) {
        const int16_t variant = static_cast<int16_t>(mem_get_u16(b + XMO_B_VARIANT));
        // At left 10 and top 20, a 320 by 240 movie with a controller of 16 gets right 330 and
        // bottom 276. Variant 0 adds no controller height.
        r.right = r.left + static_cast<int16_t>(mem_get_u16(b + XMO_B_WIDTH));
        r.bottom = r.top + static_cast<int16_t>(mem_get_u16(b + XMO_B_HEIGHT)) +
                   (variant ? static_cast<int16_t>(mem_get_u16(b + XMO_B_CONTROLLER)) : 0);
        dobj_put_rect(record, DOBJ_OFF_BOUNDS, r);
    }
    return 1;
}

// Writes 14 bytes to out, so the caller must supply at least that many. With no open movie or no
// answer from the driver it returns 0 and leaves out untouched.
int xmo_fill_movie_record(uint8_t* record, uint8_t* out) {
    MemHandle h = xmo_handle_of(record);
    XmoMovieInfo info{};
    if (!h || !out || xmo_call(h, XMO_CMD_MOVIE_INFO, reinterpret_cast<intptr_t>(&info)) != 0) return 0;
    mem_put_u16(out, MOVIE_KIND_EXTERNAL);
    mem_put_u32(out + 2, info.frames);
    mem_put_u16(out + 6, xmo_rate_word(info.rate));
    mem_put_u16(out + 8, static_cast<uint16_t>(info.right - info.left));
    mem_put_u16(out + 10, static_cast<uint16_t>(info.bottom - info.top));
    mem_put_u16(out + 12, 0);
    return 1;
}

int32_t xmo_get_frame(uint8_t* record) {
    MemHandle h = xmo_handle_of(record);
    int32_t frame = -1;
    if (!h || xmo_call(h, XMO_CMD_GET_FRAME, reinterpret_cast<intptr_t>(&frame)) != 0) frame = -1;
    // A failed query stores -1 as the current frame, which xmo_start takes as a request for the
    // start frame.
    if (h) mem_put_u32(record + MOVIE_OFF_CURRENT, static_cast<uint32_t>(frame));
    return frame;
}

void xmo_seek_frame(uint8_t* record, int32_t frame) {
    MemHandle h = xmo_handle_of(record);
    if (!h) return;
    xmo_call(h, XMO_CMD_SET_FRAME, frame);
    // Read back instead of trusting the requested number, since the driver may land on another
    // frame. This also updates the record's current frame.
    const int32_t now = xmo_get_frame(record);
    dobj_invalidate_rect(record, dobj_get_rect(record, DOBJ_OFF_BOUNDS));
    if (xmo_block_i16(record, XMO_B_PLAY_MODE) == 2) mem_put_u32(record + XMO_OFF_NEXT, static_cast<uint32_t>(now));
}

int xmo_send_option(uint8_t* record, void* options) {
    MemHandle h = xmo_handle_of(record);
    return h && xmo_call(h, XMO_CMD_OPTION, reinterpret_cast<intptr_t>(options)) == 0 ? 1 : 0;
}

int xmo_send_rate(uint8_t* record, double rate) {
    // Kept in the block even if the driver refuses it or no movie is open, so that xmo_start sends
    // it again.
    if (uint8_t* b = block_of(record)) {
        mem_put_u16(b + XMO_B_RATE_SET, 1);
        put_f64(b + XMO_B_RATE_VALUE, rate);
    }
    XmoOptionList list{XMO_OPTION_RATE, 0, rate};
    return xmo_send_option(record, &list);
}

void xmo_send_pause_state(uint8_t* record) {
    // Reads the suspended state at the time of the call, so it must run after that state has
    // changed.
    if (MemHandle h = xmo_handle_of(record)) xmo_call(h, XMO_CMD_PAUSE, exk_get_suspended() ? 1 : 0);
}

// Order matters: options and size come first, then the place, the rate and the frame, and the run
// state last. Only a missing handle or a refused frame makes it return 0; other driver failures
// are passed over.
int xmo_start(uint8_t* record) {
    MemHandle h = xmo_handle_of(record);
    if (!h) return 0;
    XmoOptions opt;
    xmo_read_options(h, &opt);
    xmo_block_put_u32(record, XMO_B_SOUND, opt.sound);
    const int16_t variant = xmo_block_i16(record, XMO_B_VARIANT);
    if (opt.sound && variant) {
        XmoSoundMode mode{static_cast<int16_t>(variant == 5 ? 1 : 2), 0};
        if (xmo_call(h, XMO_CMD_SOUND_MODE, reinterpret_cast<intptr_t>(&mode)) == 0)
            xmo_block_put_i16(record, XMO_B_CONTROLLER, mode.height);
    }
    XmoMovieInfo info{};
    // The driver is asked only while a resize is pending. If it fails, the mark stays set and the
    // next start tries again.
    if (xmo_block_i16(record, XMO_B_PENDING) &&
        xmo_call(h, XMO_CMD_MOVIE_INFO, reinterpret_cast<intptr_t>(&info)) == 0) {
        // The object takes the movie's own size at its place.
        Rect r = dobj_get_rect(record, DOBJ_OFF_BOUNDS);
        DisplayMessage m;
        m.rect = {r.left, r.top, r.left + (info.right - info.left),
                  r.top + (info.bottom - info.top) + (variant ? xmo_block_i16(record, XMO_B_CONTROLLER) : 0)};
        dobj_send(record, 11, &m);
        DisplayMessage m8;
        dobj_send(record, 8, &m8);
        xmo_block_put_i16(record, XMO_B_PENDING, 0);
    }
    if (xmo_block_u32(record, XMO_B_OPT28)) {
        const NodeId icon = xmo_block_u32(record, XMO_B_ICON);
        xmo_call(h, XMO_CMD_PROPERTY, static_cast<intptr_t>(nd_get_prop(icon, kPropDriverWord) & 0xFFFF));
    }
    xmo_place(record, 1);
    // The palette stays the piece's: no driver of this build asks for it.
    XmoOptionList list{XMO_OPTION_NONE, 0, 0.0};
    // The block is looked up anew, since the driver calls above may have moved it. With no rate
    // set, the empty option is sent.
    if (const uint8_t* b = block_of(record); b && mem_get_u16(b + XMO_B_RATE_SET))
        list = XmoOptionList{XMO_OPTION_RATE, 0, get_f64(b + XMO_B_RATE_VALUE)};
    xmo_call(h, XMO_CMD_OPTION, reinterpret_cast<intptr_t>(&list));
    xmo_call(h, XMO_CMD_PALETTE, 0);
    int32_t frame = static_cast<int32_t>(mem_get_u32(record + MOVIE_OFF_CURRENT));
    // A current frame of -1 with a start frame of 10 begins at 10; a current frame of 40 resumes
    // there.
    if (frame < 0) frame = static_cast<int32_t>(mem_get_u32(record + MOVIE_OFF_START));
    if (xmo_call(h, XMO_CMD_SET_FRAME, frame) != 0) return 0;
    // Sent once the frame is set: 1 holds the movie while the run is suspended, 0 lets it go.
    xmo_call(h, XMO_CMD_STOP, exk_get_suspended() ? 1 : 0);
    return 1;
}

// When shown is 0, the driver gets an all-zero rectangle, no window and no sound.
void xmo_place(uint8_t* record, int shown) {
    MemHandle h = xmo_handle_of(record);
    if (!h) return;
    XmoPlace place{};
    if (shown) {
        int32_t r[4];
        xmo_window_rect(record, r);
        place = XmoPlace{r[0], r[1], r[2], r[3], scr_get_window()};
    }
    const int takes_sound = shown && xmo_block_u32(record, XMO_B_SOUND) ? 3 : 0;
    const auto& sf = evsf_services();
    // Other sound is stopped before the movie is given the sound.
    if (takes_sound && sf.exsound_stop) sf.exsound_stop(0);
    xmo_call(h, XMO_CMD_SOUND, takes_sound);
    xmo_call(h, XMO_CMD_PLACE, reinterpret_cast<intptr_t>(&place));
}

// Moves the bounds into window coordinates: with the origin at x 20, a left edge of 100 becomes
// 80.
void xmo_window_rect(const uint8_t* record, int32_t out[4]) {
    const Rect r = dobj_get_rect(record, DOBJ_OFF_BOUNDS);
    const pf::POINT o = scr_get_origin();
    out[0] = r.left - o.x;
    out[1] = r.top - o.y;
    out[2] = r.right - o.x;
    out[3] = r.bottom - o.y;
}

void xmo_release_movie(uint8_t* record) {
    uint8_t* b = record ? block_of(record) : nullptr;
    if (!b) return;
    const MemHandle h = mem_get_u32(b + XMO_B_HANDLE);
    // Cleared before closing, so the record no longer names a handle that is being freed.
    mem_put_u32(b + XMO_B_HANDLE, 0);
    // A handle in the preload table stays open for later use, and unload_entry closes it.
    if (h && !in_preload_table(h)) xmo_drop_handle(h);
}

int xmo_close_handle(MemHandle handle) {
    const int a = xmo_call(handle, XMO_CMD_CLOSE, 0);
    // Sent even when the first command failed; the result is 1 only if both succeeded.
    const int b = xmo_call(handle, XMO_CMD_CLOSE_END, 0);
    return a == 0 && b == 0;
}

// The close commands need the driver, and both steps need the handle, so its memory is freed last.
void xmo_drop_handle(MemHandle handle) {
    if (!handle) return;
    xmo_close_handle(handle);
    xmo_release_driver(handle);
    mem_free(handle);
}

// ---- preloading ----

int xmo_preload(NodeId icon) {
    if (!icon) return 0;
    // Preloading twice is harmless: the existing entry is kept and no second handle is opened.
    if (preload_entry(icon) != g_preloaded.end()) return 1;
    MemHandle h = 0;
    if (uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN)) {
        // The movie is already open for the icon's object, so the table shares that handle instead
        // of opening another.
        h = xmo_handle_of(r);
        // Pairs with the successful exobj_find, and must come after the last use of r.
        dml_unlock(exobj_display_list());
        if (!h) return 0;
    } else {
        DiskFileSpec spec;
        if (xmo_get_icon_file(icon, &spec) != 0) return 0;
        const int where = xmo_locate_or_ask(&spec);
        if (where == 0) return 0;
        if (where == 2 && g_store_file) g_store_file(icon, 1700, &spec);
        h = open_handle(icon, &spec, false);
        if (!h) return 0;
    }
    // Finds the first entry not below the icon: adding 5 to 3 and 9 inserts before 9, which keeps
    // the order the lookups rely on.
    auto at = std::lower_bound(g_preloaded.begin(), g_preloaded.end(), icon,
                               [](const Preloaded& p, NodeId i) { return p.icon < i; });
    g_preloaded.insert(at, Preloaded{icon, h});
    return 1;
}

namespace {
// Drops one entry: a movie its icon's object still shows stays with the
// object, which closes it when it goes.
void unload_entry(size_t index) {
    // Copied, because the erase below would leave a reference pointing at another entry or past
    // the end.
    const Preloaded p = g_preloaded[index];
    g_preloaded.erase(g_preloaded.begin() + static_cast<std::ptrdiff_t>(index));
    bool shown = false;
    if (uint8_t* r = exobj_find(p.icon, EXOBJ_SUB_MAIN)) {
        shown = xmo_handle_of(r) == p.handle;
        dml_unlock(exobj_display_list());
    }
    if (!shown) xmo_drop_handle(p.handle);
}
}  // namespace

void xmo_unload_icon_movie(NodeId icon) {
    // Runs from the end because unload_entry erases: only entries already visited shift, so none
    // is skipped. An icon of -1 matches every entry.
    for (size_t i = g_preloaded.size(); i-- > 0;)
        if (icon == static_cast<NodeId>(-1) || g_preloaded[i].icon == icon) unload_entry(i);
}

void xmo_unload_all() { xmo_unload_icon_movie(static_cast<NodeId>(-1)); }

int xmo_preload_count() { return static_cast<int>(g_preloaded.size()); }

// Looks in the preload table first and then at the icon's object. 0 stands for no movie or a
// failed query as well as for a driver's own 0.
int32_t xmo_instance_value(NodeId icon) {
    MemHandle h = 0;
    auto pre = preload_entry(icon);
    if (pre != g_preloaded.end()) {
        h = pre->handle;
    } else if (uint8_t* r = exobj_find(icon, EXOBJ_SUB_MAIN)) {
        h = xmo_handle_of(r);
        dml_unlock(exobj_display_list());
    }
    int32_t value = 0;
    if (!h || xmo_call(h, XMO_CMD_INSTANCE, reinterpret_cast<intptr_t>(&value)) != 0) return 0;
    return value;
}

int32_t xmo_driver_callback(XmoContext*, int32_t code, uint32_t value) {
    // A driver may move the keyboard focus, but only to a window of this
    // process: another program's window is never handed the keys.
    if (code != 0) return 0;
    pf::DWORD pid = 0;
    // The tests run in this order: a non-zero handle, a live window, then its owning process. A
    // window that fails one is ignored, and the driver still gets 0.
    if (value && pf::IsWindow(value) && pf::GetWindowThreadProcessId(value, &pid) && pid == pf::GetCurrentProcessId())
        wnd_set_focus(value);
    return 0;
}

void xmo_shutdown() {
    // Comes before the driver list is freed, because closing the remaining handles still calls
    // their drivers.
    xmo_unload_all();
    g_preloaded.clear();
    g_preloaded.shrink_to_fit();
    xmo_free_driver_list();
}

namespace {
// Movies opened ahead for the closing piece's icons go with it; what the
// close did before is kept.
void (*g_piece_closed_before)() = nullptr;
// Movies are unloaded first, then the earlier close handler runs if there was one.
void piece_closed() {
    xmo_unload_all();
    if (g_piece_closed_before) g_piece_closed_before();
}
}  // namespace

void xmo_install() {
    // Works on a copy of the current services, so the other members are handed back unchanged.
    OpenServices o = *open_get_services();
    // On a second install the handler is already in place. Saving it again would make piece_closed
    // its own predecessor, and it would call itself without end.
    if (o.piece_closed != piece_closed) {
        g_piece_closed_before = o.piece_closed;
        o.piece_closed = piece_closed;
        open_set_services(&o);
    }
    // Preload and Unload reach the movie functions only through these members, and pass over those
    // that are not set.
    SfServices s;
    s.xmo_preload = xmo_preload;
    s.xmo_unload_icon_movie = xmo_unload_icon_movie;
    s.xmo_unload_all = xmo_unload_all;
    s.xmo_instance_value = xmo_instance_value;
    evsf_set_services(&s);
}
