// Writes seed records for fuzz_media_record into the folder given: one
// imported-media record of each source type (the record word's low byte
// is the type's index, as the target reads it), with and without data,
// and placements of each mode.
//
//   fuzz_media_record_seeds seeds/
#include <string>
#include <vector>

#include "seedfile.h"

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_text(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    if (b.size() < at + s.size()) b.resize(at + s.size());
    for (size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

std::vector<uint8_t> source(int type) {
    std::vector<uint8_t> b(6, 0);
    put32(b, 0, 2);
    b[4] = 0xA4;   // the file-name property 1700
    b[5] = 0x06;
    if (type == 2) {
        put_text(b, 6, "kVeaCfFormat_BMP");
        put32(b, 262, 40);
    } else if (type == 3) {
        b.resize(6 + 256, 0);
        put_text(b, 6, "VOX");
    } else if (type == 6) {
        put_text(b, 10, "kVeaCfFormat_BMP");
        put32(b, 266, 5);
        b.insert(b.end(), {'B', 'M', 1, 2, 3});
    }
    return b;
}

std::vector<uint8_t> record(int index, int type, const std::vector<uint8_t>& data, uint8_t mode, uint8_t align) {
    const std::vector<uint8_t> src = type ? source(type) : std::vector<uint8_t>{};
    std::vector<uint8_t> b(56, 0);
    put32(b, 0, static_cast<uint32_t>(index));
    put_text(b, 4, "seed");
    b[36] = static_cast<uint8_t>(type);
    put32(b, 38, static_cast<uint32_t>(src.size()));
    put32(b, 42, 56);
    put32(b, 46, static_cast<uint32_t>(data.size()));
    put32(b, 50, static_cast<uint32_t>(src.size() + 56));
    b[54] = mode;
    b[55] = align;
    b.insert(b.end(), src.begin(), src.end());
    b.insert(b.end(), data.begin(), data.end());
    if (b.size() & 1) b.push_back(0);
    // The placement the target reads from the tail: N and D.
    for (int16_t v : {0, 0, 100, 50, 10, 20, 210, 120}) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    int n = 0;
    // Index i of the target's type table gives type i for 0-6.
    for (int type : {0, 1, 2, 3, 4, 6}) {
        seed_write(dir, n++, record(type, type, {}, 0, 0));
        seed_write(dir, n++, record(type, type, {7, 8, 9}, static_cast<uint8_t>(type % 3), 4));
    }
    return 0;
}
