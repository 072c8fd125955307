// Writes store images of every kind from testkit into a folder, as the
// starting corpus of fuzz_store_open: every version and directory form,
// stores with one damaged entry that still open, and an old store with
// object numbers above 32767.
#include <cstdio>
#include <string>
#include <vector>

#include "testkit/storeimg.h"

namespace {

int g_count = 0;

// One seed per way the target opens the image (the last byte picks it).
void write_seeds(const std::string& folder, std::vector<uint8_t> bytes) {
    for (uint8_t mode : {0, 1, 3, 0x13, 0x2B}) {
        bytes.push_back(mode);
        std::string path = folder + "/seed" + std::to_string(g_count++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        bytes.pop_back();
    }
}

std::vector<tk::StoreObject> six_objects(int version) {
    std::vector<tk::StoreObject> v;
    for (uint32_t i = 1; i <= 6; ++i)
        v.push_back(tk::StoreObject{i, static_cast<uint16_t>(i == 1 ? 0xFFFF : i), tk::tk_filler(40 * i, i, i & 1),
                                    version >= 5 && (i & 1), true});
    return v;
}

// Stores that open with one damaged entry, each refused only at its load.
void write_damaged(const std::string& folder) {
    for (bool compact : {false, true}) {
        for (int kind = 0; kind < 3; ++kind) {
            tk::StoreImage im;
            im.compact = compact;
            im.objects = six_objects(6);
            tk::StoreObject& last = im.objects.back();
            if (kind == 0) last.expanded_claim = 0xFFFFFFF0;           // negative expanded size
            if (kind == 1) last.expanded_claim = 0x40000000;           // empty, claims deflate
            if (kind == 1) last.nothing_stored = last.deflate = true;
            if (kind == 2 && !compact) continue;
            if (kind == 2) im.breakage = tk::StoreBreak::EndRecordFalls;
            write_seeds(folder, tk::tk_store_build(im));
        }
    }
    for (tk::StoreBreak b : {tk::StoreBreak::LastRecordPastEnd, tk::StoreBreak::FallingOffsets}) {
        tk::StoreImage im;
        im.compact = true;
        im.objects = six_objects(6);
        im.breakage = b;
        write_seeds(folder, tk::tk_store_build(im));
    }
}

// Old stores whose numbers reach 65535, listed either way.
void write_high_numbers(const std::string& folder) {
    for (bool signed_order : {false, true}) {
        tk::StoreImage im;
        im.version = 3;
        im.signed_number_order = signed_order;
        for (uint32_t n : {1u, 32767u, 32768u, 65535u})
            im.objects.push_back(tk::StoreObject{n, 0xFFFF, tk::tk_filler(30 + n % 50, n, false), false, true});
        write_seeds(folder, tk::tk_store_build(im));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (int version = 2; version <= 6; ++version)
        for (int kind = 0; kind < 4; ++kind) {
            tk::StoreImage im;
            im.version = version;
            im.compact = version >= 5 && (kind & 1);
            im.other_order = kind & 2;
            im.exe_prefix = kind == 3 ? 128 : 0;
            im.objects = six_objects(version);
            write_seeds(folder, tk::tk_store_build(im));
        }
    write_damaged(folder);
    write_high_numbers(folder);
    std::printf("%d seeds\n", g_count);
    return 0;
}
