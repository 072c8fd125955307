// The test kit's picture encoders (see picture.h).
#include "testkit/picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace tk {
namespace {

// Appends the low 16 bits of v, low byte first, and drops anything above them. The GIF, TGA, PCX
// and TIFF writers build their multi-byte fields from this, whatever the byte order of the
// machine.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Alpha counts as a yes or no only for the indexed formats, with the cut at 128. The SDL and TGA
// paths test for alpha other than 255 instead, so they keep partial alpha.
bool clear(const Rgba& c) { return c.a < 128; }

// Alpha is left out of the key, so two pixels of one colour with alpha 128 and 255 share a palette
// entry.
uint32_t key(const Rgba& c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// The picture's colours (opaque ones) as a palette and each pixel's index;
// a transparent pixel takes an index of its own after them.
struct Indexed {
    std::vector<Rgba> palette;
    std::vector<uint8_t> index;
    int transparent = -1;
};

// Works in two passes, because the transparent index comes after the opaque colours and their
// number is known only at the end of the first. Pixels red, clear, blue give the palette red,
// blue, transparent and the indexes 0, 2, 1.
Indexed indexed(const TestPicture& p) {
    Indexed out;
    std::map<uint32_t, uint8_t> seen;
    for (const Rgba& c : p.px) {
        if (clear(c)) {
            // A placeholder that keeps index in step with px; the second pass overwrites it.
            out.index.push_back(0);
            continue;
        }
        auto it = seen.find(key(c));
        if (it == seen.end()) {
            // The 255th opaque colour gets index 254 and a 256th throws, even in a picture without
            // transparency. That keeps index 255 free for the transparent entry and every index
            // within a byte.
            if (out.palette.size() >= 255) throw std::runtime_error("too many colours for an indexed picture");
            it = seen.emplace(key(c), static_cast<uint8_t>(out.palette.size())).first;
            out.palette.push_back(c);
        }
        out.index.push_back(it->second);
    }
    for (size_t i = 0; i < p.px.size(); ++i)
        if (clear(p.px[i])) {
            // The palette does not grow inside this loop, so every clear pixel gets the same
            // number. The matching entry is added only after the loop.
            out.transparent = static_cast<int>(out.palette.size());
            out.index[i] = static_cast<uint8_t>(out.transparent);
        }
    if (out.transparent >= 0) out.palette.push_back(Rgba{0, 0, 0, 0});
    return out;
}

// SDL writes into a growing byte vector through these.
size_t vector_write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(rw->hidden.unknown.data1);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size * count);
    // SDL expects the number of items written, not bytes; returning count reports full success.
    return count;
}
int vector_close(SDL_RWops* rw) {
    // Frees only the SDL_RWops. The vector belongs to through_sdl and is still read after the
    // close.
    SDL_FreeRW(rw);
    return 0;
}

// Runs an SDL_image writer over the picture and returns what it wrote. The save callable must
// return 0 on success and must close the stream it is given, since nothing here frees rw.
template <typename Save>
std::vector<uint8_t> through_sdl(const TestPicture& p, Save save) {
    std::vector<uint8_t> rgba;
    bool alpha = false;
    for (const Rgba& c : p.px) {
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        alpha |= c.a != 255;
    }
    // The surface borrows the memory of rgba instead of copying it, so the vector must stay
    // unchanged until the surface is freed. On a little-endian machine ABGR8888 means the bytes
    // lie as r, g, b, a.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), p.w, p.h, 32, p.w * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!s) throw std::runtime_error(SDL_GetError());
    // An opaque picture goes to the writer without an alpha channel. When rgb is null, the 32-bit
    // surface is saved instead.
    SDL_Surface* rgb = alpha ? nullptr : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    std::vector<uint8_t> out;
    SDL_RWops* rw = SDL_AllocRW();
    rw->write = vector_write;
    rw->close = vector_close;
    rw->hidden.unknown.data1 = &out;
    const int e = save(rgb ? rgb : s, rw);
    // Both surfaces are released before the result is checked, so the throw below does not leak
    // them.
    if (rgb) SDL_FreeSurface(rgb);
    SDL_FreeSurface(s);
    if (e != 0) throw std::runtime_error(SDL_GetError());
    return out;
}

// GIF's variable-length codes, packed low bits first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    // The code must fit in width bits, or its excess would be ORed into the codes that follow.
    // Fewer than eight bits stay pending between calls. From empty, put(256, 9) emits 0x00 and
    // keeps a single 1 bit; put(5, 9) then makes 11 of ten bits, emits 0x0B and keeps two zero
    // bits.
    void put(uint32_t code, int width) {
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    void flush() {
        // The last partial byte is filled with zero bits at its high end; on a byte boundary
        // nothing is added.
        if (bits) bytes.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        bits = 0;
    }
};

}  // namespace

TestPicture tk_quadrants(int w, int h, Rgba tl, Rgba tr, Rgba bl, Rgba br, bool hole) {
    TestPicture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halves give the odd row or column to the bottom and right: at width 5 the
            // left part is 2 pixels and the right 3.
            const bool top = y < h / 2, left = x < w / 2;
            Rgba c = top ? (left ? tl : tr) : (left ? bl : br);
            // At width 16 the hole covers x from 6 to 9, four pixels. At width 1 both bounds round
            // to 0 and there is no hole.
            if (hole && x >= w * 3 / 8 && x < w * 5 / 8 && y >= h * 3 / 8 && y < h * 5 / 8) c = Rgba{0, 0, 0, 0};
            p.px.push_back(c);
        }
    return p;
}

// The same size and seed give the same pixels, as the generator state is local and steps once per
// pixel in row order.
TestPicture tk_photo(int w, int h, uint32_t seed) {
    // A landscape: a sky lightening towards a hilly horizon, a sun, and
    // fields darkening towards the front, all with a little grain.
    TestPicture p{w, h, {}};
    // A zero state would stay zero through the shifts and XORs below, leaving no grain, so seed 0
    // starts from 1.
    uint32_t s = seed ? seed : 1;
    const double sun_x = w * 0.72, sun_y = h * 0.22, sun_r = std::max(2.0, h * 0.09);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // Ranges from -6 to 6. One value serves all three channels of a pixel, so the grain
            // changes brightness more than hue.
            const int noise = static_cast<int>(s % 13) - 6;
            // Clamps before the cast, because a value such as 255 + 6 does not fit in a byte.
            auto ch = [&](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + noise))); };
            // The horizon swings between 0.49 and 0.61 of the height, with about 1.7 waves across
            // the width; the seed shifts the phase.
            const double horizon = h * (0.55 + 0.06 * std::sin(x * 6.283 / std::max(1, w) * 1.7 + seed % 7));
            Rgba c;
            if (y < horizon) {
                const double t = y / horizon;   // 0 at the top, 1 at the horizon
                c = Rgba{ch(70 + 120 * t), ch(130 + 90 * t), ch(220 + 25 * t), 255};
                const double dx = x - sun_x, dy = y - sun_y;
                // Tested only within the sky, so the hills would cover any part of the sun that
                // reached them.
                if (dx * dx + dy * dy < sun_r * sun_r) c = Rgba{ch(255), ch(236), ch(170), 255};
            } else {
                const double t = (y - horizon) / std::max(1.0, h - horizon);   // 0 at the horizon
                c = Rgba{ch(110 - 50 * t), ch(160 - 60 * t), ch(60 - 30 * t), 255};
            }
            p.px.push_back(c);
        }
    return p;
}

std::vector<uint8_t> tk_png(const TestPicture& p) {
    // The last argument makes SDL_image close the stream when done, which runs vector_close and
    // frees it.
    return through_sdl(p, [](SDL_Surface* s, SDL_RWops* rw) { return IMG_SavePNG_RW(s, rw, 1); });
}

std::vector<uint8_t> tk_jpeg(const TestPicture& p, int quality) {
    return through_sdl(p, [quality](SDL_Surface* s, SDL_RWops* rw) { return IMG_SaveJPG_RW(s, rw, 1, quality); });
}

std::vector<uint8_t> tk_gif(const TestPicture& p) { return tk_gif_frames({p}); }

std::vector<uint8_t> tk_gif_frames(const std::vector<TestPicture>& frames) {
    // An empty list throws std::out_of_range here. The first frame alone sets the screen size.
    const TestPicture& first = frames.at(0);
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    put16(b, first.w);
    put16(b, first.h);
    b.push_back(0);   // no global table: each frame has its own
    b.push_back(0);
    b.push_back(0);
    for (const TestPicture& p : frames) {
        const Indexed ix = indexed(p);
        // The graphic control: a tenth of a second, and the transparent index.
        b.insert(b.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(ix.transparent >= 0 ? 1 : 0), 10, 0,
                           static_cast<uint8_t>(ix.transparent >= 0 ? ix.transparent : 0), 0});
        b.push_back(0x2C);
        put16(b, 0);
        put16(b, 0);
        put16(b, p.w);
        put16(b, p.h);
        b.push_back(0x87);   // a local table of 256 entries
        for (int i = 0; i < 256; ++i) {
            // Unused entries are written as black, because the table must hold all 256 entries its
            // flag byte announces.
            const Rgba c = i < static_cast<int>(ix.palette.size()) ? ix.palette[i] : Rgba{};
            b.insert(b.end(), {c.r, c.g, c.b});
        }
        // Eight-bit codes, nine bits wide: a clear code every 200 pixels
        // keeps the table from growing past nine bits, so no code needs
        // compressing.
        b.push_back(8);
        BitWriter bw;
        for (size_t i = 0; i < ix.index.size(); ++i) {
            // 256 is the clear code, and i = 0 puts one at the very start. After a clear, a
            // decoder adds an entry for each pixel but the first, so 200 pixels fill 258 to 456,
            // below the 512 at which codes would widen to ten bits.
            if (i % 200 == 0) bw.put(256, 9);
            bw.put(ix.index[i], 9);
        }
        bw.put(257, 9);
        bw.flush();
        // GIF data goes out in blocks of at most 255 bytes, each behind its length. 300 pixels
        // need 303 codes with two clears and the end code, which is 341 bytes: a block of 255 and
        // one of 86.
        for (size_t at = 0; at < bw.bytes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, bw.bytes.size() - at);
            b.push_back(static_cast<uint8_t>(n));
            b.insert(b.end(), bw.bytes.begin() + static_cast<long>(at), bw.bytes.begin() + static_cast<long>(at + n));
        }
        // A block of length zero ends this frame's data.
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

std::vector<uint8_t> tk_tga(const TestPicture& p) {
    bool alpha = false;
    for (const Rgba& c : p.px) alpha |= c.a != 255;
    // Image type 2 is uncompressed true colour, with no identifier and no colour map. The size,
    // depth and descriptor bytes below complete the 18-byte header.
    std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, p.w);
    put16(b, p.h);
    b.push_back(alpha ? 32 : 24);
    b.push_back(alpha ? 0x28 : 0x20);   // rows top first; eight alpha bits
    for (const Rgba& c : p.px) {
        b.insert(b.end(), {c.b, c.g, c.r});
        if (alpha) b.push_back(c.a);
    }
    return b;
}

std::vector<uint8_t> tk_pcx(const TestPicture& p) {
    const Indexed ix = indexed(p);
    // Width 5 gives 6 and width 6 stays 6.
    const int line = (p.w + 1) & ~1;   // bytes per line, even
    std::vector<uint8_t> b = {0x0A, 5, 1, 8};
    put16(b, 0);
    put16(b, 0);
    // The window's corners are inclusive, hence one less than the size.
    put16(b, p.w - 1);
    put16(b, p.h - 1);
    put16(b, 72);
    put16(b, 72);
    b.resize(65, 0);   // the 16-colour table and the reserved byte
    b.push_back(1);    // planes
    put16(b, line);
    put16(b, 1);
    b.resize(128, 0);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < line; ++x) {
            // The padding column of an odd width takes index 0.
            const uint8_t v = x < p.w ? ix.index[static_cast<size_t>(y) * p.w + x] : 0;
            // The top two bits mark a run and the low six hold its length. Without the prefix, an
            // index of 0xC0 or more would itself be read as a run marker.
            b.push_back(0xC1);   // every byte a run of one
            b.push_back(v);
        }
    // Readers look for this marker 769 bytes before the end of the file, so nothing may follow the
    // 768 palette bytes.
    b.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
        const Rgba c = i < static_cast<int>(ix.palette.size()) ? ix.palette[i] : Rgba{};
        b.insert(b.end(), {c.r, c.g, c.b});
    }
    return b;
}

std::vector<uint8_t> tk_tiff(const TestPicture& p) {
    const uint32_t pixels = static_cast<uint32_t>(p.w * p.h * 3);
    const uint16_t entries = 10;
    // The directory takes 2 + 120 + 4 bytes from offset 8, which puts the bit depths at 134 and
    // the pixels at 140. A change in the number of entry calls must go into entries too, or these
    // offsets point wrong.
    const uint32_t ifd = 8, extra = ifd + 2 + entries * 12u + 4, data = extra + 6;
    std::vector<uint8_t> b = {'I', 'I', 42, 0};
    put32(b, ifd);
    put16(b, entries);
    // Tags must be written in ascending order. A 16-bit value can go through put32, because in
    // little-endian order it lands in the first two bytes of the field, where TIFF wants it.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(b, tag);
        put16(b, type);
        put32(b, count);
        put32(b, value);
    };
    entry(256, 4, 1, static_cast<uint32_t>(p.w));
    entry(257, 4, 1, static_cast<uint32_t>(p.h));
    // Three 16-bit values do not fit in the four-byte field, so it holds their offset instead.
    entry(258, 3, 3, extra);   // 8, 8, 8 bits a sample
    entry(259, 3, 1, 1);       // no compression
    entry(262, 3, 1, 2);       // RGB
    entry(273, 4, 1, data);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, static_cast<uint32_t>(p.h));
    entry(279, 4, 1, pixels);
    entry(284, 3, 1, 1);       // chunky
    // Zero ends the chain of directories.
    put32(b, 0);
    put16(b, 8);
    put16(b, 8);
    put16(b, 8);
    for (const Rgba& c : p.px) b.insert(b.end(), {c.r, c.g, c.b});
    return b;
}

std::vector<uint8_t> tk_embedded_picture(const std::vector<uint8_t>& bytes, const std::string& format,
                                         const std::string& name) {
    // The embedded source: the file reference's stored word, u32 0, the
    // format name in 256 bytes, the length and the bytes.
    std::vector<uint8_t> source(6 + 264, 0);
    source[0] = 2;
    // The name starts at 10 and is cut to 255 bytes, so a zero byte always remains before the
    // length at 266. The picture's bytes follow from 270.
    std::copy(format.begin(), format.begin() + static_cast<long>(std::min<size_t>(format.size(), 255)),
              source.begin() + 10);
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) source[266 + i] = static_cast<uint8_t>(n >> (8 * i));
    source.insert(source.end(), bytes.begin(), bytes.end());
    // The imported-media record: its word, the name, source kind 6, the
    // source's size, where it starts and where it ends.
    std::vector<uint8_t> r(56, 0);
    r[0] = 2;
    // Cut to 31 bytes, which leaves a zero before the source kind at 36.
    std::copy(name.begin(), name.begin() + static_cast<long>(std::min<size_t>(name.size(), 31)), r.begin() + 4);
    r[36] = 6;
    const uint32_t s = static_cast<uint32_t>(source.size());
    // For a picture of 100 bytes the source is 370 bytes long, starts at 56 and ends at 426.
    for (int i = 0; i < 4; ++i) {
        r[38 + i] = static_cast<uint8_t>(s >> (8 * i));
        r[50 + i] = static_cast<uint8_t>((s + 56) >> (8 * i));
    }
    r[42] = 56;
    r.insert(r.end(), source.begin(), source.end());
    // The padding to an even size comes after the stored end and is not counted in it.
    if (r.size() & 1) r.push_back(0);
    return r;
}

}  // namespace tk
