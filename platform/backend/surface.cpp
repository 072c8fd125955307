#include "platform/backend/surface.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sys/bigbuf.h"

namespace pf {

void Surface::resize(int w, int h, uint32_t fill) {
    width = std::max(0, w);
    height = std::max(0, h);
    const size_t count = static_cast<size_t>(width) * height;
    big_buffer_reserve(pixels, count);
    pixels.assign(count, fill);
}

void surface_reshape(Surface& s, int w, int h, uint32_t fill) {
    w = std::max(0, w);
    h = std::max(0, h);
    const size_t count = static_cast<size_t>(w) * h;
    if (s.empty() || count > s.pixels.capacity()) {
        Surface old = std::move(s);
        s.resize(w, h, fill);
        surface_copy(s, 0, 0, old, 0, 0, old.width, old.height);
        return;
    }
    const int ow = s.width, keep_h = std::min(s.height, h), keep_w = std::min(ow, w);
    if (count > s.pixels.size()) s.pixels.resize(count, fill);
    uint32_t* p = s.pixels.data();
    // Rows moving to higher offsets go bottom-up and rows moving to lower
    // ones top-down, so no row is overwritten before it has moved.
    for (int i = 0; i < keep_h; ++i) {
        const int y = w > ow ? keep_h - 1 - i : i;
        uint32_t* dst = p + static_cast<size_t>(y) * w;
        std::memmove(dst, p + static_cast<size_t>(y) * ow, static_cast<size_t>(keep_w) * 4);
        std::fill(dst + keep_w, dst + w, fill);
    }
    std::fill(p + static_cast<size_t>(keep_h) * w, p + count, fill);
    s.pixels.resize(count);
    s.width = w;
    s.height = h;
}

void surface_fill(Surface& s, const RECT& r, uint32_t pixel) {
    RECT c;
    RECT b = s.bounds();
    if (!IntersectRect(&c, &r, &b)) return;
    for (int y = c.top; y < c.bottom; ++y) std::fill(s.row(y) + c.left, s.row(y) + c.right, pixel);
}

void surface_copy(Surface& dst, int dx, int dy, const Surface& src, int sx, int sy, int w, int h) {
    // Clip against the source, then the destination, in 64 bits so that
    // offsets far outside either surface cannot overflow.
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
    if (x0 < 0) { x1 -= x0; cw += x0; x0 = 0; }
    if (y0 < 0) { y1 -= y0; ch += y0; y0 = 0; }
    if (x1 < 0) { x0 -= x1; cw += x1; x1 = 0; }
    if (y1 < 0) { y0 -= y1; ch += y1; y1 = 0; }
    cw = std::min({cw, src.width - x0, dst.width - x1});
    ch = std::min({ch, src.height - y0, dst.height - y1});
    if (cw <= 0 || ch <= 0) return;
    // Within one surface a copy downwards must go bottom-up, or the rows it
    // reads would already be overwritten (memmove covers overlap in a row).
    bool bottom_up = &dst.pixels == &src.pixels && y1 > y0;
    for (int64_t i = 0; i < ch; ++i) {
        int64_t y = bottom_up ? ch - 1 - i : i;
        std::memmove(dst.row(static_cast<int>(y1 + y)) + x1, src.row(static_cast<int>(y0 + y)) + x0,
                     static_cast<size_t>(cw) * 4);
    }
}

namespace {
struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
}  // namespace

bool surface_save_png(const Surface& s, const std::string& path) {
    if (s.empty()) return false;
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * 4);
    // libpng reports errors by longjmp; nothing with a destructor is created
    // between here and the end of the writes.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < s.height; ++y) {
        const uint32_t* p = s.row(y);
        for (int x = 0; x < s.width; ++x) {
            row[x * 4 + 0] = (p[x] >> 16) & 0xFF;
            row[x * 4 + 1] = (p[x] >> 8) & 0xFF;
            row[x * 4 + 2] = p[x] & 0xFF;
            row[x * 4 + 3] = 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

namespace {

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Bits per pixel of an IHDR chunk's data; 0 for a colour type there is none.
uint64_t header_bits(const uint8_t* ihdr) {
    static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    uint8_t depth = ihdr[8], color = ihdr[9];
    return color < 7 ? static_cast<uint64_t>(kChannels[color]) * depth : 0;
}

// Deflate makes at most 1032 bytes of each byte it reads.
constexpr uint64_t kMaxInflate = 1032;

// Whether the image data could hold the picture the header claims: a file
// of a few bytes that claims a picture of a gigabyte is refused before the
// picture is made.
bool data_can_fill(const uint8_t* ihdr, uint64_t idat_bytes) {
    uint64_t w = be32(ihdr), h = be32(ihdr + 4), bits = header_bits(ihdr);
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    if (bits == 0) return true;   // the decoder refuses the header itself
    return w * h / 8 <= idat_bytes * kMaxInflate / bits;
}

// The whole file, when no chunk of it claims more bytes than follow it.  The
// decoder sets aside the memory a chunk claims (up to 2 GiB) before it finds
// the file too short, so a few bytes could cost that much time and memory.
bool read_png_bytes(const std::string& path, std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.insert(bytes.end(), buf, buf + n);
    if (std::ferror(f.get())) return false;
    // Past the signature, which the decoder checks, every chunk up to IEND
    // must be whole: a file cut short is refused here rather than by the
    // decoder once it has made room for what the cut chunk claims.
    size_t at = 8;
    const uint8_t* ihdr = nullptr;
    uint64_t idat_bytes = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 12) return false;
        uint32_t len = be32(&bytes[at]);
        if (len > bytes.size() - at - 12) return false;
        const uint8_t* type = &bytes[at + 4];
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "IHDR", 4) == 0 && len == 13 && !ihdr) ihdr = &bytes[at + 8];
        if (std::memcmp(type, "IDAT", 4) == 0) idat_bytes += len;
        at += 12 + static_cast<size_t>(len);
    }
    return !ihdr || data_can_fill(ihdr, idat_bytes);
}

}  // namespace

bool surface_load_png(Surface& s, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!read_png_bytes(path, bytes)) return false;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return false;
    img.format = PNG_FORMAT_BGRA;
    if (img.width > 16384 || img.height > 16384) {
        png_image_free(&img);
        return false;
    }
    Surface out(static_cast<int>(img.width), static_cast<int>(img.height));
    if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    s = std::move(out);
    return true;
}

}  // namespace pf
