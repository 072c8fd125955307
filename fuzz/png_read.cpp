// Any bytes as a PNG file: reading never fails unsafely, and a picture that
// is read has the size it claims, within the reader's limits.
//
// The chunks' checksums are made right before reading (when the bytes
// start with the PNG signature): a mutation would otherwise stop at the
// first checksum, and the decoder behind it would never be reached.  Seeds
// of every colour type, depth and interlacing come from fuzz_png_read_seeds;
// png_read.dict names the chunks.
//
// The decoder is the system's library, which the fuzzer cannot see into.
// So that it keeps an input for each of the decoder's ways, the form of
// each input counts as coverage of its own (libFuzzer's extra counters):
// colour type, depth and interlacing against whether the picture was read,
// and each kind of chunk it holds.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend/surface.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

constexpr const char* kChunks[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB",
                                   "iCCP", "sBIT", "bKGD", "hIST", "pHYs", "sPLT", "tIME", "tEXt",
                                   "zTXt", "iTXt", "eXIf", "oFFs", "sCAL", "pCAL"};
constexpr size_t kChunkKinds = sizeof kChunks / sizeof kChunks[0] + 1;   // and any other
constexpr uint8_t kColorTypes[] = {0, 2, 3, 4, 6};
constexpr uint8_t kDepths[] = {1, 2, 4, 8, 16};
constexpr size_t kForms = (sizeof kColorTypes + 1) * (sizeof kDepths + 1) * 3 * 2;

__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t g_seen[kForms + kChunkKinds];

// The index of `v` in `list`, or the list's size.
template <size_t N>
size_t index_of(const uint8_t (&list)[N], uint8_t v) {
    size_t i = 0;
    while (i < N && list[i] != v) i++;
    return i;
}

void count_chunk(const uint8_t* type) {
    size_t i = 0;
    while (i < kChunkKinds - 1 && std::memcmp(type, kChunks[i], 4) != 0) i++;
    g_seen[kForms + i]++;
}

// Counts the form of the header (when it comes first) and the result.
void count_form(const std::vector<uint8_t>& b, bool read) {
    if (b.size() < 29 || std::memcmp(&b[12], "IHDR", 4) != 0) return;
    size_t color = index_of(kColorTypes, b[25]), depth = index_of(kDepths, b[24]);
    size_t interlace = b[28] < 2 ? b[28] : 2;
    g_seen[((color * (sizeof kDepths + 1) + depth) * 3 + interlace) * 2 + (read ? 1 : 0)]++;
}

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Rewrites each whole chunk's checksum over its type and data.
void fix_checksums(std::vector<uint8_t>& b) {
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return;
    size_t at = 8;
    while (b.size() - at >= 12) {
        uint32_t len = be32(&b[at]);
        if (len > b.size() - at - 12) return;
        count_chunk(&b[at + 4]);
        uLong crc = crc32(0, &b[at + 4], 4 + len);
        uint8_t* out = &b[at + 8 + len];
        for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + len;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("fuzz_png", 0);
    if (fd < 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    fix_checksums(bytes);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size)) return 0;
    pf::Surface s;
    bool read = pf::surface_load_png(s, "/proc/self/fd/" + std::to_string(fd));
    count_form(bytes, read);
    if (read) {
        if (s.width <= 0 || s.height <= 0) std::abort();
        if (s.pixels.size() != static_cast<size_t>(s.width) * static_cast<size_t>(s.height)) std::abort();
        // Every pixel of the picture can be read.
        volatile uint32_t sum = 0;
        for (int y = 0; y < s.height; y += 1 + s.height / 8)
            for (int x = 0; x < s.width; x += 1 + s.width / 8) sum = sum + s.at(x, y);
    }
    return 0;
}
