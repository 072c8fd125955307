#include "platform/backend/surface.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pf {

void Surface::resize(int w, int h, uint32_t fill) {
    width = std::max(0, w);
    height = std::max(0, h);
    pixels.assign(static_cast<size_t>(width) * height, fill);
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

bool surface_load_png(Surface& s, const std::string& path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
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
