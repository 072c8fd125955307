// Pictures decoded by SDL_image into DIB rows (see imgdec.h).  The library
// is opened once, on the first picture, and kept for the process's life;
// SDL's own calls come through the same handle, as its dependency.
#include "platform/backend/imgdec.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <climits>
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

// An indexed surface: its colours as the table (transparent ones white),
// its indices as 8-bit rows.
void from_indexed(const ImageApi& a, SDL_Surface* s, DecodedImage* out, bool* any_clear) {
    const SDL_Palette* pal = s->format->palette;
    const int n = std::min(pal->ncolors, 256);
    bool clear[256] = {};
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
    const int bits = SDL_BITSPERPIXEL(s->format->format);
    const bool msb = SDL_PIXELORDER(s->format->format) == SDL_BITMAPORDER_1234;
    const size_t stride = imgdec_stride(out->width, 8), mstride = imgdec_stride(out->width, 1);
    for (int32_t y = 0; y < out->height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        const size_t row = static_cast<size_t>(out->height - 1 - y);
        uint8_t* dst = &out->pixels[row * stride];
        uint8_t* m = &out->mask[row * mstride];
        for (int32_t x = 0; x < out->width; ++x) {
            uint8_t i = index_at(src, x, bits, msb);
            if (i >= n) i = 0;   // an index beyond the palette reads as its first colour
            dst[x] = i;
            if (clear[i])
                *any_clear = true;
            else
                opaque(m, x);
        }
    }
}

// A 32-bit surface of blue, green, red, alpha bytes (SDL's ARGB8888 on a
// little-endian machine), or red, green, blue bytes (RGB24).
void from_true_colour(SDL_Surface* s, bool rgb24, DecodedImage* out, bool* any_clear) {
    const size_t stride = imgdec_stride(out->width, 32), mstride = imgdec_stride(out->width, 1);
    for (int32_t y = 0; y < out->height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        const size_t row = static_cast<size_t>(out->height - 1 - y);
        uint8_t* dst = &out->pixels[row * stride];
        uint8_t* m = &out->mask[row * mstride];
        if (rgb24) {
            for (int32_t x = 0; x < out->width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = 0;
                opaque(m, x);
            }
            continue;
        }
        for (int32_t x = 0; x < out->width; ++x, src += 4, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 0;
            if (src[3] >= 128) {
                opaque(m, x);
            } else {
                set_white(dst);
                *any_clear = true;
            }
        }
    }
}

// The surface's pixels into the image; a format of neither kind above is
// converted by SDL first.
int take_surface(const ImageApi& a, SDL_Surface* s, DecodedImage* out) {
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
        const int e = take_surface(a, c, out);
        a.FreeSurface(c);
        return e;
    }
    out->width = s->w;
    out->height = s->h;
    out->bits = indexed ? 8 : 32;
    try {
        out->pixels.assign(imgdec_stride(s->w, out->bits) * static_cast<size_t>(s->h), 0);
        out->mask.assign(imgdec_stride(s->w, 1) * static_cast<size_t>(s->h), 0);
    } catch (const std::bad_alloc&) {
        return IMGDEC_ERR_NO_MEMORY;
    }
    if (SDL_MUSTLOCK(s) && a.LockSurface(s) != 0) return IMGDEC_ERR_NO_MEMORY;
    bool any_clear = false;
    if (indexed)
        from_indexed(a, s, out, &any_clear);
    else
        from_true_colour(s, rgb24, out, &any_clear);
    if (SDL_MUSTLOCK(s)) a.UnlockSurface(s);
    if (!any_clear) out->mask.clear();
    return IMGDEC_OK;
}

}  // namespace

int imgdec_decode(const uint8_t* bytes, size_t size, ImageKind kind, DecodedImage* out, std::string* why) {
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
    e = take_surface(*a, s, out);
    a->FreeSurface(s);
    if (e) *out = DecodedImage{};
    return e;
}

}  // namespace pf
