// Seed inputs for fuzz_lib_open: the fuzzer's piece with its library
// objects replaced by their own bytes, with the title option off and on,
// and a few with only some objects replaced.  Usage: fuzz_lib_open_seeds
// <folder>
#include <cstdio>
#include <string>

#include "lib_open.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    fsp_registry_create();
    const size_t kinds = sizeof kLibFuzzObjects / sizeof kLibFuzzObjects[0];
    int written = 0;
    for (int by_title = 0; by_title < 2; ++by_title) {
        for (unsigned mask : {0x0Fu, 0x01u, 0x02u, 0x04u, 0x08u, 0x05u}) {
            tk::IconTree tree = lib_fuzz_tree(by_title != 0);
            std::vector<tk::StoreObject> objects = tk::tk_tree_objects(tree, false);
            std::vector<uint8_t> input{static_cast<uint8_t>(by_title), static_cast<uint8_t>(mask)};
            for (size_t i = 0; i < kinds; ++i) {
                if (!(mask & (1u << i))) continue;
                std::vector<uint8_t> data;
                for (const tk::StoreObject& o : objects)
                    if (o.number == kLibFuzzObjects[i]) data = o.data;
                input.push_back(static_cast<uint8_t>(data.size()));
                input.push_back(static_cast<uint8_t>(data.size() >> 8));
                input.insert(input.end(), data.begin(), data.end());
            }
            std::string name = std::string(argv[1]) + "/lib-" + std::to_string(by_title) + "-" + std::to_string(mask);
            FILE* f = std::fopen(name.c_str(), "wb");
            if (!f) return 1;
            std::fwrite(input.data(), 1, input.size(), f);
            std::fclose(f);
            ++written;
        }
    }
    fsp_registry_free();
    std::printf("%d seeds\n", written);
    return 0;
}
