// The kinds of picture told from their bytes, and their sizes read from
// their headers, before any decoder sees them (see imgdec.h).
#include <algorithm>
#include <cstring>

#include "platform/backend/imgdec.h"

namespace pf {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t le32(const uint8_t* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }
uint32_t be32(const uint8_t* p) { return (static_cast<uint32_t>(be16(p)) << 16) | be16(p + 2); }

const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool is_tga(const uint8_t* b, size_t n) {
    if (n < 18 || b[1] > 1) return false;
    const uint8_t type = b[2], depth = b[16];
    const bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    return known && (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

bool is_pcx(const uint8_t* b, size_t n) {
    return n >= 128 && b[0] == 0x0A && b[1] <= 5 && b[1] != 1 && b[2] == 1 &&
           (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8);
}

// Whether run-length data from `at` holds `needed` bytes (or pixels of
// `unit` bytes): PCX codes a run as a byte of 0xC0 plus its count before
// the value; TGA as a packet byte whose top bit marks a run of one value,
// with the count (less one) in its other bits.  `at` ends past the data.
bool pcx_runs_hold(const uint8_t* b, size_t n, size_t* at, uint64_t needed) {
    uint64_t made = 0;
    while (made < needed) {
        if (*at >= n) return false;
        const uint8_t c = b[(*at)++];
        if ((c & 0xC0) != 0xC0) {
            ++made;
            continue;
        }
        if (*at >= n) return false;
        ++*at;
        made += c & 0x3F;
    }
    return true;
}

bool tga_packets_hold(const uint8_t* b, size_t n, size_t at, uint64_t pixels, size_t unit) {
    uint64_t made = 0;
    while (made < pixels) {
        if (at >= n) return false;
        const uint8_t c = b[at++];
        const uint64_t count = (c & 0x7Fu) + 1u;
        const uint64_t bytes = c & 0x80 ? unit : count * unit;
        if (n - at < bytes) return false;
        at += static_cast<size_t>(bytes);
        made += count;
    }
    return true;
}

// The TGA file holds its colour map and every pixel its header states
// (SDL_image reads a short file as if the rest were black).
bool tga_complete(const uint8_t* b, size_t n, int32_t w, int32_t h) {
    const size_t unit = (b[16] + 7u) / 8u;
    const uint64_t map = b[1] ? uint64_t{le16(b + 5)} * ((b[7] + 7u) / 8u) : 0;
    const uint64_t at = 18u + b[0] + map;
    if (at > n) return false;
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (b[2] < 8) return (n - at) / unit >= pixels;
    return tga_packets_hold(b, n, static_cast<size_t>(at), pixels, unit);
}

// The PCX file holds every row its header states, and an 8-bit picture of
// one plane its palette after them (SDL_image reads a short file as if the
// rest were black, and takes a palette from wherever it finds its marker).
bool pcx_complete(const uint8_t* b, size_t n, int32_t h) {
    const uint64_t row = uint64_t{b[65]} * le16(b + 66);
    if (row == 0) return false;
    size_t at = 128;
    if (!pcx_runs_hold(b, n, &at, row * uint64_t(h))) return false;
    if (b[3] == 8 && b[65] == 1) return n - at >= 769 && b[n - 769] == 0x0C;
    return true;
}

// The frame header (SOF0..SOF15 less DHT, JPG and DAC) of a JPEG stream.
int probe_jpeg(const uint8_t* b, size_t n, int32_t* w, int32_t* h) {
    size_t at = 2;
    while (at + 4 <= n) {
        if (b[at] != 0xFF) return IMGDEC_ERR_DAMAGED;
        const uint8_t m = b[at + 1];
        if (m == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {   // markers without a length
            at += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA) return IMGDEC_ERR_DAMAGED;   // image data before any frame
        const size_t len = be16(b + at + 2);
        if (len < 2 || at + 2 + len > n) return IMGDEC_ERR_DAMAGED;
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (len < 7) return IMGDEC_ERR_DAMAGED;
            *h = be16(b + at + 5);
            *w = be16(b + at + 7);
            return IMGDEC_OK;
        }
        at += 2 + len;
    }
    return IMGDEC_ERR_DAMAGED;
}

// The logical screen and the first image descriptor of a GIF stream.
int probe_gif(const uint8_t* b, size_t n, int32_t* w, int32_t* h) {
    if (n < 13) return IMGDEC_ERR_DAMAGED;
    int32_t sw = le16(b + 6), sh = le16(b + 8);
    size_t at = 13;
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    while (at < n) {
        const uint8_t block = b[at];
        if (block == 0x2C) {
            if (at + 10 > n) return IMGDEC_ERR_DAMAGED;
            *w = std::max<int32_t>(sw, le16(b + at + 1) + le16(b + at + 5));
            *h = std::max<int32_t>(sh, le16(b + at + 3) + le16(b + at + 7));
            return IMGDEC_OK;
        }
        if (block != 0x21 || at + 2 > n) return IMGDEC_ERR_DAMAGED;
        at += 2;   // the introducer and the label, then sub-blocks to an empty one
        while (at < n && b[at]) at += 1u + b[at];
        ++at;
    }
    return IMGDEC_ERR_DAMAGED;
}

// The width and length tags of a TIFF file's first directory.
int probe_tiff(const uint8_t* b, size_t n, int32_t* w, int32_t* h) {
    const bool big = b[0] == 'M';
    auto u16 = [&](size_t at) { return big ? be16(b + at) : le16(b + at); };
    auto u32 = [&](size_t at) { return big ? be32(b + at) : le32(b + at); };
    const uint32_t ifd = u32(4);
    if (ifd < 8 || ifd > n || n - ifd < 2) return IMGDEC_ERR_DAMAGED;
    const uint32_t count = u16(ifd);
    if ((n - ifd - 2) / 12 < count) return IMGDEC_ERR_DAMAGED;
    int64_t width = -1, length = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + size_t{i} * 12;
        const uint16_t tag = u16(e), type = u16(e + 2);
        if (tag != 256 && tag != 257) continue;
        if (u32(e + 4) != 1 || (type != 3 && type != 4)) return IMGDEC_ERR_DAMAGED;
        const int64_t v = type == 3 ? u16(e + 8) : u32(e + 8);
        (tag == 256 ? width : length) = v;
    }
    if (width < 0 || length < 0) return IMGDEC_ERR_DAMAGED;
    *w = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
    *h = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    return IMGDEC_OK;
}

bool beyond(int64_t w, int64_t h) { return w > IMGDEC_MAX_SIDE || h > IMGDEC_MAX_SIDE || w * h > IMGDEC_MAX_PIXELS; }

}  // namespace

ImageKind imgdec_kind_of(const uint8_t* b, size_t n, ImageKind hint) {
    if (!b) return ImageKind::Unknown;
    if (n >= 24 && std::memcmp(b, kPng, 8) == 0) return ImageKind::Png;
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageKind::Jpeg;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return ImageKind::Gif;
    if (n >= 8 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0)) return ImageKind::Tiff;
    if (is_pcx(b, n)) return ImageKind::Pcx;
    if (hint == ImageKind::Tga && is_tga(b, n)) return ImageKind::Tga;
    return ImageKind::Unknown;
}

int imgdec_probe(const uint8_t* b, size_t n, ImageKind kind, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    int e = IMGDEC_OK;
    if (imgdec_kind_of(b, n, kind) != kind) return IMGDEC_ERR_KIND;
    switch (kind) {
    case ImageKind::Png:
        if (std::memcmp(b + 12, "IHDR", 4) != 0) return IMGDEC_ERR_DAMAGED;
        w = static_cast<int32_t>(std::min<uint32_t>(be32(b + 16), INT32_MAX));
        h = static_cast<int32_t>(std::min<uint32_t>(be32(b + 20), INT32_MAX));
        break;
    case ImageKind::Jpeg: e = probe_jpeg(b, n, &w, &h); break;
    case ImageKind::Gif: e = probe_gif(b, n, &w, &h); break;
    case ImageKind::Tiff: e = probe_tiff(b, n, &w, &h); break;
    case ImageKind::Tga:
        w = le16(b + 12);
        h = le16(b + 14);
        if (beyond(w, h)) return IMGDEC_ERR_TOO_LARGE;
        if (w > 0 && h > 0 && !tga_complete(b, n, w, h)) return IMGDEC_ERR_DAMAGED;
        break;
    case ImageKind::Pcx:
        if (le16(b + 8) < le16(b + 4) || le16(b + 10) < le16(b + 6)) return IMGDEC_ERR_DAMAGED;
        w = le16(b + 8) - le16(b + 4) + 1;
        h = le16(b + 10) - le16(b + 6) + 1;
        if (beyond(w, h)) return IMGDEC_ERR_TOO_LARGE;
        if (!pcx_complete(b, n, h)) return IMGDEC_ERR_DAMAGED;
        break;
    default: return IMGDEC_ERR_KIND;
    }
    if (e) return e;
    if (w < 1 || h < 1) return IMGDEC_ERR_DAMAGED;
    *width = w;
    *height = h;
    return IMGDEC_OK;
}

}  // namespace pf
