// symart ART_DIR OUT_DIR NAME...: turns the pixel art of the program's own
// bitmaps (ART_DIR/NAME.txt) into packed DIBs (OUT_DIR/bmNAME.dib) for
// binary.txt.  The outputs are kept in the source tree; run this after
// changing a picture.
//
// An art file holds comment lines ("// ..."), one "bits N" line (1, 4 or
// 8), "colour C RRGGBB" lines that give each pixel character its colour
// (in colour-table order), then the rows, top first, all of one width.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Art {
    int bits = 0;
    std::vector<uint32_t> colours;   // 0xRRGGBB
    std::map<char, int> index;
    std::vector<std::string> rows;
};

bool read_art(const std::string& path, Art& art) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.rfind("bits ", 0) == 0) {
            art.bits = std::stoi(line.substr(5));
        } else if (line.rfind("colour ", 0) == 0 && line.size() >= 15) {
            art.index[line[7]] = static_cast<int>(art.colours.size());
            art.colours.push_back(static_cast<uint32_t>(std::stoul(line.substr(9, 6), nullptr, 16)));
        } else {
            art.rows.push_back(line);
        }
    }
    if (art.bits != 1 && art.bits != 4 && art.bits != 8) return false;
    if (art.rows.empty() || art.colours.size() > (1u << art.bits)) return false;
    for (const std::string& r : art.rows) {
        if (r.size() != art.rows[0].size()) return false;
        for (char c : r)
            if (!art.index.count(c)) return false;
    }
    return true;
}

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Header, colour table (blue, green, red, 0) and bottom-up rows padded to
// four bytes.
std::vector<uint8_t> pack(const Art& art) {
    const uint32_t w = static_cast<uint32_t>(art.rows[0].size()), h = static_cast<uint32_t>(art.rows.size());
    const uint32_t row_bytes = (w * static_cast<uint32_t>(art.bits) + 31) / 32 * 4;
    std::vector<uint8_t> b;
    put32(b, 40);
    put32(b, w);
    put32(b, h);
    put16(b, 1);
    put16(b, static_cast<uint32_t>(art.bits));
    put32(b, 0);
    put32(b, row_bytes * h);
    put32(b, 0);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(art.colours.size()));
    put32(b, 0);
    for (uint32_t c : art.colours) put32(b, c & 0xFFFFFF);
    for (uint32_t y = h; y-- > 0;) {
        std::vector<uint8_t> row(row_bytes, 0);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = static_cast<uint32_t>(art.index.at(art.rows[y][x]));
            const uint32_t bit = x * static_cast<uint32_t>(art.bits);
            row[bit / 8] |= static_cast<uint8_t>(v << (8 - art.bits - bit % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: symart ART_DIR OUT_DIR NAME...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        Art art;
        const std::string src = std::string(argv[1]) + "/" + argv[i] + ".txt";
        if (!read_art(src, art)) {
            std::fprintf(stderr, "symart: %s: not a valid picture\n", src.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes = pack(art);
        const std::string dst = std::string(argv[2]) + "/bm" + argv[i] + ".dib";
        std::FILE* f = std::fopen(dst.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "symart: cannot write %s\n", dst.c_str());
            return 1;
        }
    }
    return 0;
}
