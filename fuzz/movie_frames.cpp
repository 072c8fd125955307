// Bitmap-frame movies as a piece gives them: the movie record, the header
// chunk and the chunks of frame bits and masks come from the input and
// become a Movie icon of a store in memory.  The movie is opened on a
// palette display and on an RGB one in draw modes 0, 1, 3 and 4, and its
// frames are drawn into a 64 x 64 DC forward, backward and across the
// wrap.  Damage must end an open or a decode, never read past a chunk.
//
// Input: an option byte (bit 0 black transparent colour), then four parts
// each as a u32 length and its bytes: record, header, bits, masks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/fm.h"
#include "platform/gdi/gdi.h"
#include "shell/mem.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/movie.h"

using namespace pf;

namespace {

constexpr NodeId kIcon = (1u << 16) | 2;
constexpr uint32_t kPaletteId = 77;
constexpr int32_t kMaxFrames = 24;   // frames visited each way
HPALETTE g_palette = 0;

bool part(const uint8_t*& p, size_t& left, std::vector<uint8_t>* out) {
    if (left < 4) return false;
    const uint32_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    p += 4;
    left -= 4;
    if (n > left) return false;
    out->assign(p, p + n);
    p += n;
    left -= n;
    return true;
}

bool open_piece(const tk::MovieImage& m, bool black_key) {
    tk::IconTree t;
    t.add(1, 6);
    tk::tk_movie_add(t, 2, 1, m, 500, 3, black_key);
    const std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(t, false));
    FileSpec* spec = fsp_new_memory();
    MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
    mem_free(contents);
    const int rc = rm_open_store(spec, 1, 0, ver_store_header, ver_code("PCRS"), 0);
    fsp_release(spec);
    if (rc) return false;
    if (nd_open_file(1, 0)) {
        rm_close_store(1);
        return false;
    }
    return true;
}

void draw(MemHandle movie, int32_t f, HDC dc) {
    Rect r{};
    fm_frame_rect(movie, f, &r);
    if (r.left < 0 || r.top < 0 || r.right > 0x7FFF || r.bottom > 0x7FFF) std::abort();
    const int rc = fm_draw(movie, f, dc, Rect{3, 5, 64, 64});
    if (rc != 0 && rc != FM_ERR_DAMAGED && rc != FM_ERR_MEMORY) std::abort();
}

void play(const std::vector<uint8_t>& record, bool palette, HDC dc) {
    FmOpenArgs a;
    a.icon = kIcon;
    a.record = record.data();
    a.record_size = static_cast<int32_t>(record.size());
    a.dc = dc;
    a.palette = palette ? g_palette : 0;
    a.palette_id = kPaletteId;
    MemHandle movie = 0;
    int error = -1;
    if (!fm_open(a, &movie, &error)) {
        if (movie || (error != 0 && error != FM_ERR_DAMAGED && error != FM_ERR_MEMORY)) std::abort();
        return;
    }
    const int32_t last = static_cast<int32_t>(mem_get_u32(record.data() + FM_REC_FRAMES)) - 1;
    const int32_t top = last < kMaxFrames ? last : kMaxFrames;
    for (int32_t f = 0; f <= top; ++f) draw(movie, f, dc);
    for (int32_t f = top; f >= 0; --f) draw(movie, f, dc);
    // Across the wrap: the last frame, then the first ones again.
    draw(movie, last, dc);
    draw(movie, 0, dc);
    draw(movie, 1 <= last ? 1 : 0, dc);
    fm_touch_next(movie);
    fm_close(movie);
    mem_free(movie);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mem_init_budget();
    mem_budget = 64 << 20;
    fsp_registry_create();
    fs_init();
    rm_startup();
    nd_world_create();
    std::vector<PALETTEENTRY> e(256);
    for (int i = 0; i < 256; ++i)
        e[i] = PALETTEENTRY{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
    e[0] = PALETTEENTRY{0, 0, 0, 0};
    e[255] = PALETTEENTRY{255, 255, 255, 0};
    g_palette = gdi_create_palette(e.data(), 256);
    fm_probe_rle();
    std::atexit([] {
        DeleteObject(g_palette);
        nd_world_free();
        rm_close_all();
        fs_free();
        fsp_registry_free();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const bool black_key = data[0] & 1;
    const uint8_t* p = data + 1;
    size_t left = size - 1;
    tk::MovieImage m;
    if (!part(p, left, &m.record) || !part(p, left, &m.header) || !part(p, left, &m.bits) ||
        !part(p, left, &m.masks))
        return 0;
    // Pictures past 128 x 128 only cost time.
    if (m.record.size() >= FM_RECORD_SIZE &&
        static_cast<uint32_t>(mem_get_u16(m.record.data() + FM_REC_WIDTH)) *
                mem_get_u16(m.record.data() + FM_REC_HEIGHT) > 128 * 128)
        return 0;
    if (!open_piece(m, black_key)) return 0;
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bm = CreateBitmap(64, 64, 1, 32, nullptr);
    const HGDIOBJ old = SelectObject(dc, bm);
    for (const bool palette : {false, true}) {
        gdi_set_display_depth(palette ? 8 : 32);
        for (const uint8_t mode : {0, 1, 3, 4}) {
            nd_set_prop(kIcon, FM_PROP_DRAW_MODE, mode);
            play(m.record, palette, dc);
        }
    }
    gdi_set_display_depth(32);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    nd_close_file(1);
    rm_close_store(1);
    return 0;
}
