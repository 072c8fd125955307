// Seed inputs for fuzz_lib_open: the fuzzer's piece with its library
// objects replaced by their own bytes, with the title option off and on,
// and a few with only some objects replaced; then the piece as it is,
// followed by a stored file reference holding an item of every kind, or by
// an icon external-file form.  Usage: fuzz_lib_open_seeds <folder>
#include <cstdio>
#include <string>

#include "lib_open.h"

namespace {

void put32(std::vector<uint8_t>& v, uint32_t w) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void put_text(std::vector<uint8_t>& v, const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
}

// Location items 0 to 4: a path, a path pair, a colon path, a URL and
// bytes of a kind this program does not know.
std::vector<uint8_t> every_kind() {
    std::vector<std::vector<uint8_t>> items(5);
    put_text(items[0], "C:\\OLD\\A.L6R");
    put32(items[1], 9);
    put_text(items[1], "C:\\A.L6R");
    put32(items[1], 9);
    put_text(items[1], "C:\\B.L6R");
    items[2] = {0, 0, 0, 0, 0, 1};
    put_text(items[2], "Disk:F:A.L6R");
    put_text(items[3], "http://a.example/a.l6r");
    items[4] = {1, 2, 3};
    std::vector<uint8_t> v;
    put32(v, 1);
    put32(v, 5);
    for (const auto& item : items) {
        put32(v, static_cast<uint32_t>(item.size()));
        v.insert(v.end(), item.begin(), item.end());
    }
    return v;
}

bool write_seed(const std::string& name, const std::vector<uint8_t>& input) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    return true;
}

}  // namespace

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
    const std::vector<std::vector<uint8_t>> tails = {
        every_kind(), {2, 0, 0, 0, 0xA4, 0x06}, {3, 0, 0, 0, 10, 0, 0, 0, 0, 0}};
    for (size_t i = 0; i < tails.size(); ++i) {
        std::vector<uint8_t> input{0, 0};
        input.insert(input.end(), tails[i].begin(), tails[i].end());
        if (!write_seed(std::string(argv[1]) + "/tail-" + std::to_string(i), input)) return 1;
        ++written;
    }
    fsp_registry_free();
    std::printf("%d seeds\n", written);
    return 0;
}
