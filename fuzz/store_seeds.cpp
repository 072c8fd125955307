// Writes store images of every kind from testkit into a folder, as the
// starting corpus of fuzz_store_open.
#include <cstdio>
#include <string>

#include "testkit/storeimg.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (int version = 2; version <= 6; ++version)
        for (int kind = 0; kind < 4; ++kind) {
            tk::StoreImage im;
            im.version = version;
            im.compact = version >= 5 && (kind & 1);
            im.other_order = kind & 2;
            im.exe_prefix = kind == 3 ? 128 : 0;
            for (uint32_t i = 1; i <= 6; ++i)
                im.objects.push_back(tk::StoreObject{i, static_cast<uint16_t>(i == 1 ? 0xFFFF : i), tk::tk_filler(40 * i, i, i & 1),
                                                     version >= 5 && (i & 1), true});
            std::vector<uint8_t> bytes = tk::tk_store_build(im);
            for (uint8_t mode : {0, 1, 3, 0x13, 0x2B}) {
                bytes.push_back(mode);   // the last byte picks the way the target opens it
                std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
                if (FILE* f = std::fopen(path.c_str(), "wb")) {
                    std::fwrite(bytes.data(), 1, bytes.size(), f);
                    std::fclose(f);
                }
                bytes.pop_back();
            }
        }
    std::printf("%d seeds\n", n);
    return 0;
}
