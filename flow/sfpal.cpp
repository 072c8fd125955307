// SetPalette: a palette read from a RIFF palette file or from the colour
// table of a bitmap file, installed as the presentation palette.  Entry
// counts come from the file, so they are kept to 256 and to the bytes the
// file holds; a colour table that runs past the end of the file is no
// palette.  A bitmap's table follows its header, whatever that header's
// size: the newer 108- and 124-byte headers are common, and reading their
// table at the place of the 40-byte one gave a palette of header bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "flow/sfgen.h"
#include "flow/sfpal.h"
#include "platform/win/win.h"
#include "present/color.h"
#include "present/dib.h"
#include "present/scr.h"
#include "script/evsf.h"
#include "script/sffileint.h"
#include "script/sfstrint.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

constexpr uint32_t kRestorePiecePalette = 0x6006;
constexpr int kMaxEntries = 256;
constexpr size_t kRiffHeader = 20, kLogHeader = 4;
constexpr size_t kFileHeader = 14, kCoreHeader = 12, kMaxInfoHeader = 1024;
// Enough for either form: a RIFF header and a 256-entry LOGPALETTE, or a
// bitmap's headers (of any size the DIB reader takes) and a 256-entry
// colour table.
constexpr int32_t kReadLimit = static_cast<int32_t>(kFileHeader + kMaxInfoHeader + kMaxEntries * 4);

bool tag_at(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

void put_header(std::vector<uint8_t>* out, int count) {
    out->assign(kLogHeader, 0);
    mem_put_u16(out->data(), 0x300);
    mem_put_u16(out->data() + 2, static_cast<uint16_t>(count));
}

int read_riff(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    if (size < kRiffHeader + kLogHeader || !tag_at(data, "RIFF") || !tag_at(data + 8, "PAL ") ||
        !tag_at(data + 12, "data"))
        return SFPAL_NO_PALETTE;
    const uint8_t* log = data + kRiffHeader;
    const int count = std::min<int>(mem_get_u16(log + 2), kMaxEntries);
    if (count == 0 || kRiffHeader + kLogHeader + size_t(count) * 4 > size) return SFPAL_NO_PALETTE;
    put_header(out, count);
    out->insert(out->end(), log + kLogHeader, log + kLogHeader + size_t(count) * 4);
    return 0;
}

int read_bitmap(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    pf::BITMAPINFOHEADER h{};
    if (size < kFileHeader + kCoreHeader || data[0] != 'B' || data[1] != 'M' ||
        !pf::gdi_read_bih(data + kFileHeader, size - kFileHeader, &h))
        return SFPAL_NO_PALETTE;
    const int count = std::min(dib_num_colors(h), kMaxEntries);
    // The 12-byte core header's table holds RGB triples; the others quads.
    const size_t entry = h.biSize == kCoreHeader ? 3 : 4;
    const size_t table = kFileHeader + h.biSize;
    if (count <= 0 || table + size_t(count) * entry > size) return SFPAL_NO_PALETTE;
    put_header(out, count);
    // (blue, green, red[, reserved]) to PALETTEENTRY (red, green, blue, flags).
    for (int i = 0; i < count; ++i) {
        const uint8_t* q = data + table + size_t(i) * entry;
        out->insert(out->end(), {q[2], q[1], q[0], 0});
    }
    return 0;
}

// The file's first bytes; -1 when it cannot be read.
int32_t read_head(FileSpec* spec, std::vector<uint8_t>* out) {
    FsHandle h = fs_open(spec, FS_MODE_READ);
    if (!h) return -1;
    out->assign(static_cast<size_t>(kReadLimit), 0);
    const int32_t got = fs_read_at(h, out->data(), kReadLimit, 0, 0);
    fs_close(h);
    if (got < 0) return -1;
    out->resize(static_cast<size_t>(got));
    return got;
}

int32_t sf_set_palette(int argc, ScriptValue* argv) {
    pf::HWND hwnd = scr_get_window();
    if (!hwnd) return SFPAL_NO_WINDOW;
    char path[SFFILE_PATH_SIZE] = {};
    if (argc < 1 || !sffile_local_path(argc, argv, 0, path, sizeof path) || !path[0]) {
        pf::SendMessage(hwnd, kRestorePiecePalette, 0, 0);
        return 0;
    }
    SfSpecHold spec;
    if (fsp_new_from_path(path, &spec.spec) != 0 || !spec.spec) return SFPAL_BAD;
    if (!fs_file_exists(spec.spec)) return SFPAL_MISSING;
    std::vector<uint8_t> bytes;
    if (read_head(spec.spec, &bytes) < 0) return SFPAL_NO_PALETTE;
    return sfpal_install_bytes(bytes.data(), bytes.size(), sfstr_int_arg(argc, argv, 3, 0));
}

}  // namespace

int sfpal_read_palette(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    out->clear();
    if (!data) return SFPAL_NO_PALETTE;
    if (read_riff(data, size, out) == 0) return 0;
    return read_bitmap(data, size, out);
}

int sfpal_install_bytes(const uint8_t* data, size_t size, int32_t flags) {
    std::vector<uint8_t> log;
    if (sfpal_read_palette(data, size, &log) != 0) return SFPAL_NO_PALETTE;
    pf::HPALETTE palette = pf::CreatePalette(log.data(), log.size());
    if (!palette) return SFPAL_BAD;
    const int adopt = (flags & 2) ? 1 : 0;
    if (!color_set_palette(palette, flags, adopt)) {
        pf::DeleteObject(palette);
        return SFPAL_BAD;
    }
    return 0;
}

void sfpal_install() { evsf_set_handler(31197, {.integer = sf_set_palette}); }
