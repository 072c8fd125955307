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
    // Clip against the source, then the destination.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    w = std::min({w, src.width - sx, dst.width - dx});
    h = std::min({h, src.height - sy, dst.height - dy});
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y)
        std::memmove(dst.row(dy + y) + dx, src.row(sy + y) + sx, static_cast<size_t>(w) * 4);
}

namespace {
struct FileCloser {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
}  // namespace

bool surface_save_png(const Surface& s, const std::string& path) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f || s.empty()) return false;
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
