// Pictures of the common file formats (PNG, JPEG, GIF, TIFF, TGA, PCX)
// decoded into the rows of a device-independent bitmap.  The decoding is
// SDL_image's, opened when a picture is first decoded (as SDL itself is,
// see sdlapi.h), so a run without such pictures never maps it.
//
// The bytes come from pieces and downloads: the kind is told from the
// bytes, and the picture's size is read from its header and checked
// against the limits before anything is decoded or allocated for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

enum class ImageKind : uint8_t { Unknown, Png, Jpeg, Gif, Tiff, Tga, Pcx };

// Results of the calls below.
constexpr int IMGDEC_OK = 0;
constexpr int IMGDEC_ERR_KIND = 1;        // not a picture of a kind read here
constexpr int IMGDEC_ERR_DAMAGED = 2;     // the header or the data do not hold together
constexpr int IMGDEC_ERR_TOO_LARGE = 3;   // beyond the limits below
constexpr int IMGDEC_ERR_NO_LIBRARY = 4;  // SDL_image cannot be loaded
constexpr int IMGDEC_ERR_NO_MEMORY = 5;

// A picture is at most this many pixels a side (the bitmap records'
// own limit) and this many pixels in all.
constexpr int32_t IMGDEC_MAX_SIDE = 32767;
constexpr int64_t IMGDEC_MAX_PIXELS = int64_t{1} << 25;

// The kind the bytes are: told by their signature; TGA has none, so it is
// taken only when `hint` says TGA (from the file's name or format).
ImageKind imgdec_kind_of(const uint8_t* bytes, size_t size, ImageKind hint);

// The picture's width and height as its header states them (for GIF the
// larger of the screen and the first image; for TIFF the first image):
// IMGDEC_OK; IMGDEC_ERR_DAMAGED for a header cut short or of a zero side,
// and for a TGA or PCX file whose data end before the pixels the header
// states (their decoders would read the rest as black);
// IMGDEC_ERR_TOO_LARGE may come first for a TGA or PCX beyond the limits.
int imgdec_probe(const uint8_t* bytes, size_t size, ImageKind kind, int32_t* width, int32_t* height);

// A decoded picture as the parts of a packed DIB: rows bottom-up, each
// padded to 4 bytes.  8 bits a pixel with a colour table of `colors`
// entries (blue, green, red, 0), or 24 bits (blue, green, red).
// Transparent pixels (alpha below one half, a colour key, a transparent
// index) read as white, and `mask` then holds a one-bit mask of them
// (rows bottom-up, padded to 4 bytes, bit set where opaque); otherwise
// `mask` is empty.  The rows are in `pixels`, or where the caller's
// ImgdecRows put them; `rows` points at them either way.
struct DecodedImage {
    int32_t width = 0, height = 0;
    int bits = 0;                    // 8 or 24
    int colors = 0;                  // entries of `table` (8 bits only)
    std::vector<uint8_t> table;      // 4 bytes an entry
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> mask;
    uint8_t* rows = nullptr;
    size_t rows_size = 0;
};

// A caller's place for the rows, so that they are written once, where
// they are kept: `get` is asked once, for `size` bytes of rows of the
// depth and colour count, and answers null when it has no room.
struct ImgdecRows {
    uint8_t* (*get)(void* context, size_t size, int bits, int colors);
    void* context;
};

// Decodes the first picture (a GIF's first frame) of the bytes, of the
// kind: IMGDEC_OK, or an error, with SDL_image's reason in *why when given.
// The rows go where `place` says when given, else into `pixels`.
int imgdec_decode(const uint8_t* bytes, size_t size, ImageKind kind, DecodedImage* out, std::string* why = nullptr,
                  const ImgdecRows* place = nullptr);

// The row size of a DIB of the width and depth (4-byte aligned).
inline size_t imgdec_stride(int32_t width, int bits) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
}

}  // namespace pf
