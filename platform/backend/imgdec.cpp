// Pictures decoded by SDL_image into DIB rows (see imgdec.h).  The library
// is opened once, on the first picture, and kept for the process's life;
// SDL's own calls come through the same handle, as its dependency.
#include "platform/backend/imgdec.h"

#include <SDL.h>
#include <dlfcn.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace pf {
namespace {

constexpr const char* kImageLibrary = "libSDL2_image-2.0.so.0";
constexpr int kInitJpgPngTif = 0x1 | 0x2 | 0x4;   // SDL_image's IMG_INIT_JPG, _PNG, _TIF

using LoadFn = SDL_Surface* (*)(SDL_RWops*);

struct ImageApi {
    int (*Init)(int) = nullptr;
    LoadFn LoadPNG = nullptr, LoadJPG = nullptr, LoadGIF = nullptr, LoadTIF = nullptr, LoadTGA = nullptr,
           LoadPCX = nullptr;
    SDL_RWops* (*RWFromConstMem)(const void*, int) = nullptr;
    int (*RWclose)(SDL_RWops*) = nullptr;
    void (*FreeSurface)(SDL_Surface*) = nullptr;
    SDL_Surface* (*ConvertSurfaceFormat)(SDL_Surface*, Uint32, Uint32) = nullptr;
    int (*GetColorKey)(SDL_Surface*, Uint32*) = nullptr;
    int (*LockSurface)(SDL_Surface*) = nullptr;
    void (*UnlockSurface)(SDL_Surface*) = nullptr;
    const char* (*GetError)() = nullptr;
    void (*ClearError)() = nullptr;
};

template <typename F>
bool resolve(void* lib, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(::dlsym(lib, name));
    return *slot != nullptr;
}

bool load(ImageApi* a, std::string* why) {
    void* lib = ::dlopen(kImageLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = ::dlerror();
        *why = e ? e : "SDL_image cannot be loaded";
        return false;
    }
    const bool ok = resolve(lib, "IMG_Init", &a->Init) && resolve(lib, "IMG_LoadPNG_RW", &a->LoadPNG) &&
                    resolve(lib, "IMG_LoadJPG_RW", &a->LoadJPG) && resolve(lib, "IMG_LoadGIF_RW", &a->LoadGIF) &&
                    resolve(lib, "IMG_LoadTIF_RW", &a->LoadTIF) && resolve(lib, "IMG_LoadTGA_RW", &a->LoadTGA) &&
                    resolve(lib, "IMG_LoadPCX_RW", &a->LoadPCX) &&
                    resolve(lib, "SDL_RWFromConstMem", &a->RWFromConstMem) && resolve(lib, "SDL_RWclose", &a->RWclose) &&
                    resolve(lib, "SDL_FreeSurface", &a->FreeSurface) &&
                    resolve(lib, "SDL_ConvertSurfaceFormat", &a->ConvertSurfaceFormat) &&
                    resolve(lib, "SDL_GetColorKey", &a->GetColorKey) && resolve(lib, "SDL_LockSurface", &a->LockSurface) &&
                    resolve(lib, "SDL_UnlockSurface", &a->UnlockSurface) && resolve(lib, "SDL_GetError", &a->GetError) &&
                    resolve(lib, "SDL_ClearError", &a->ClearError);
    if (!ok) {
        *why = "SDL_image lacks a function it should have";
        return false;
    }
    a->Init(kInitJpgPngTif);
    return true;
}

const ImageApi* api(std::string* why) {
    static ImageApi a;
    static std::string error;
    static int state = 0;   // 0 untried, 1 loaded, 2 failed
    if (state == 0) state = load(&a, &error) ? 1 : 2;
    if (state == 2) {
        *why = error;
        return nullptr;
    }
    return &a;
}

LoadFn loader(const ImageApi& a, ImageKind kind) {
    switch (kind) {
    case ImageKind::Png: return a.LoadPNG;
    case ImageKind::Jpeg: return a.LoadJPG;
    case ImageKind::Gif: return a.LoadGIF;
    case ImageKind::Tiff: return a.LoadTIF;
    case ImageKind::Tga: return a.LoadTGA;
    case ImageKind::Pcx: return a.LoadPCX;
    default: return nullptr;
    }
}

void set_white(uint8_t* p) { p[0] = p[1] = p[2] = 0xFF; }

// Marks the pixel opaque in the mask row.
void opaque(uint8_t* mask_row, int32_t x) { mask_row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

// The colour index of pixel x of an indexed row of 1, 4 or 8 bits.
uint8_t index_at(const uint8_t* row, int32_t x, int bits, bool msb) {
    if (bits == 8) return row[x];
    const int per = 8 / bits, shift = msb ? (per - 1 - x % per) * bits : (x % per) * bits;
    return static_cast<uint8_t>((row[x / per] >> shift) & ((1 << bits) - 1));
}

// Where the rows go and the mask, with the bytes after each row's pixels
// cleared (a caller's buffer comes uncleared).
struct Rows {
    uint8_t* at;
    size_t stride;
    size_t used;   // bytes of pixels in a row
    uint8_t* row(const DecodedImage& d, int32_t y) const {
        uint8_t* r = at + static_cast<size_t>(d.height - 1 - y) * stride;
        for (size_t i = used; i < stride; ++i) r[i] = 0;
        return r;
    }
};

uint8_t* mask_row(DecodedImage* d, int32_t y) {
    if (d->mask.empty()) return nullptr;
    return &d->mask[static_cast<size_t>(d->height - 1 - y) * imgdec_stride(d->width, 1)];
}

// An indexed surface: its colours as the table (transparent ones white),
// its indices as 8-bit rows.
void from_indexed(SDL_Surface* s, const bool* clear, const Rows& rows, DecodedImage* out, bool* any_clear) {
    const int bits = SDL_BITSPERPIXEL(s->format->format);
    const bool msb = SDL_PIXELORDER(s->format->format) == SDL_BITMAPORDER_1234;
    for (int32_t y = 0; y < out->height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        uint8_t* dst = rows.row(*out, y);
        uint8_t* m = mask_row(out, y);
        for (int32_t x = 0; x < out->width; ++x) {
            uint8_t i = index_at(src, x, bits, msb);
            if (i >= out->colors) i = 0;   // an index beyond the palette reads as its first colour
            dst[x] = i;
            if (!m) continue;
            if (clear[i])
                *any_clear = true;
            else
                opaque(m, x);
        }
    }
}

// Red, green, blue pixels into blue, green, red ones.  A photograph's
// rows are most of the time a picture takes after its decoding, so five
// pixels go at a time through one byte shuffle where the processor has
// one (each store runs a byte into the next pixel, which the next store
// writes again; the last pixels go one by one), else four at a time as
// three little-endian words.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) int32_t swap_red_blue_ssse3(const uint8_t* src, uint8_t* dst, int32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int32_t x = 0;
    for (; x + 6 <= width; x += 5, src += 15, dst += 15) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, order));
    }
    return x;
}
bool has_ssse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void swap_red_blue(const uint8_t* __restrict src, uint8_t* __restrict dst, int32_t width) {
    int32_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (has_ssse3()) {
        x = swap_red_blue_ssse3(src, dst, width);
        src += static_cast<size_t>(x) * 3;
        dst += static_cast<size_t>(x) * 3;
    }
#endif
    for (; x + 4 <= width; x += 4, src += 12, dst += 12) {
        uint32_t w0, w1, w2;
        std::memcpy(&w0, src, 4);
        std::memcpy(&w1, src + 4, 4);
        std::memcpy(&w2, src + 8, 4);
        const uint32_t d0 = ((w0 >> 16) & 0xFF) | (w0 & 0xFF00) | ((w0 & 0xFF) << 16) | (((w1 >> 8) & 0xFF) << 24);
        const uint32_t d1 = (w1 & 0xFF) | ((w0 >> 24) << 8) | ((w2 & 0xFF) << 16) | (w1 & 0xFF000000u);
        const uint32_t d2 = ((w1 >> 16) & 0xFF) | ((w2 >> 24) << 8) | (w2 & 0xFF0000) | (((w2 >> 8) & 0xFF) << 24);
        std::memcpy(dst, &d0, 4);
        std::memcpy(dst + 4, &d1, 4);
        std::memcpy(dst + 8, &d2, 4);
    }
    for (; x < width; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

// A surface of red, green, blue bytes (RGB24), or of blue, green, red,
// alpha bytes (SDL's ARGB8888 on a little-endian machine), into 24-bit
// rows of blue, green, red.
void from_true_colour(SDL_Surface* s, bool rgb24, const Rows& rows, DecodedImage* out, bool* any_clear) {
    for (int32_t y = 0; y < out->height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        uint8_t* dst = rows.row(*out, y);
        if (rgb24) {
            swap_red_blue(src, dst, out->width);
            continue;
        }
        uint8_t* m = mask_row(out, y);
        for (int32_t x = 0; x < out->width; ++x, src += 4, dst += 3) {
            if (src[3] >= 128) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                opaque(m, x);
            } else {
                set_white(dst);
                *any_clear = true;
            }
        }
    }
}

// The colour table of an indexed surface (transparent entries white);
// which entries are transparent in *clear.
void take_palette(const ImageApi& a, SDL_Surface* s, DecodedImage* out, bool* clear, bool* keyed) {
    const SDL_Palette* pal = s->format->palette;
    const int n = std::min(pal->ncolors, 256);
    Uint32 key = 0;
    if (a.GetColorKey(s, &key) == 0 && key < 256) clear[key] = true;
    out->colors = n;
    out->table.assign(static_cast<size_t>(n) * 4, 0);
    for (int i = 0; i < n; ++i) {
        const SDL_Color& c = pal->colors[i];
        if (c.a < 128) clear[i] = true;
        uint8_t* t = &out->table[static_cast<size_t>(i) * 4];
        t[0] = c.b;
        t[1] = c.g;
        t[2] = c.r;
        if (clear[i]) set_white(t);
    }
    for (int i = 0; i < n; ++i) *keyed |= clear[i];
}

// The surface's pixels into the image; a format of neither kind above is
// converted by SDL first.
int take_surface(const ImageApi& a, SDL_Surface* s, DecodedImage* out, const ImgdecRows* place) {
    if (s->w < 1 || s->h < 1 || s->w > IMGDEC_MAX_SIDE || s->h > IMGDEC_MAX_SIDE ||
        int64_t{s->w} * s->h > IMGDEC_MAX_PIXELS)
        return IMGDEC_ERR_DAMAGED;
    const Uint32 f = s->format->format;
    Uint32 key = 0;
    const bool keyed = a.GetColorKey(s, &key) == 0;
    // An indexed picture without colours has nothing to show them by.
    const bool indexed = SDL_ISPIXELFORMAT_INDEXED(f) && SDL_BITSPERPIXEL(f) <= 8;
    if (indexed && (!s->format->palette || s->format->palette->ncolors < 1)) return IMGDEC_ERR_DAMAGED;
    const bool rgb24 = f == SDL_PIXELFORMAT_RGB24 && !keyed;
    if (!indexed && !rgb24 && f != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = a.ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!c) return IMGDEC_ERR_NO_MEMORY;
        const int e = take_surface(a, c, out, place);
        a.FreeSurface(c);
        return e;
    }
    out->width = s->w;
    out->height = s->h;
    out->bits = indexed ? 8 : 24;
    bool clear[256] = {}, may_clear = !indexed && !rgb24;
    if (indexed) take_palette(a, s, out, clear, &may_clear);
    const Rows rows{nullptr, imgdec_stride(s->w, out->bits),
                    static_cast<size_t>(s->w) * static_cast<size_t>(out->bits / 8)};
    const size_t size = rows.stride * static_cast<size_t>(s->h);
    uint8_t* at = nullptr;
    try {
        if (may_clear) out->mask.assign(imgdec_stride(s->w, 1) * static_cast<size_t>(s->h), 0);
        if (!place) {
            out->pixels.resize(size);
            at = out->pixels.data();
        }
    } catch (const std::bad_alloc&) {
        return IMGDEC_ERR_NO_MEMORY;
    }
    if (place) at = place->get(place->context, size, out->bits, out->colors);
    if (!at) return IMGDEC_ERR_NO_MEMORY;
    if (SDL_MUSTLOCK(s) && a.LockSurface(s) != 0) return IMGDEC_ERR_NO_MEMORY;
    out->rows = at;
    out->rows_size = size;
    bool any_clear = false;
    if (indexed)
        from_indexed(s, clear, Rows{at, rows.stride, rows.used}, out, &any_clear);
    else
        from_true_colour(s, rgb24, Rows{at, rows.stride, rows.used}, out, &any_clear);
    if (SDL_MUSTLOCK(s)) a.UnlockSurface(s);
    if (!any_clear) out->mask.clear();
    return IMGDEC_OK;
}

}  // namespace

int imgdec_decode(const uint8_t* bytes, size_t size, ImageKind kind, DecodedImage* out, std::string* why,
                  const ImgdecRows* place) {
    std::string ignored;
    if (!why) why = &ignored;
    *out = DecodedImage{};
    int32_t w = 0, h = 0;
    if (size > INT_MAX) return IMGDEC_ERR_TOO_LARGE;
    int e = imgdec_probe(bytes, size, kind, &w, &h);
    if (e && e != IMGDEC_ERR_TOO_LARGE) return e;
    if (e || w > IMGDEC_MAX_SIDE || h > IMGDEC_MAX_SIDE || int64_t{w} * h > IMGDEC_MAX_PIXELS) {
        *why = e ? "the picture's size is beyond the limits"
                 : std::to_string(w) + " x " + std::to_string(h) + " pixels is beyond the limits";
        return IMGDEC_ERR_TOO_LARGE;
    }
    const ImageApi* a = api(why);
    if (!a) return IMGDEC_ERR_NO_LIBRARY;
    SDL_RWops* rw = a->RWFromConstMem(bytes, static_cast<int>(size));
    if (!rw) return IMGDEC_ERR_NO_MEMORY;
    a->ClearError();
    SDL_Surface* s = loader(*a, kind)(rw);
    a->RWclose(rw);
    if (!s) {
        const char* e = a->GetError();
        *why = e && *e ? e : "the picture cannot be decoded";
        return IMGDEC_ERR_DAMAGED;
    }
    e = take_surface(*a, s, out, place);
    a->FreeSurface(s);
    if (e) *out = DecodedImage{};
    return e;
}

}  // namespace pf
