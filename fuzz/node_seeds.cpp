// Seed inputs for fuzz_node_open: the fuzzer's tree with every object
// replaced by its own bytes, in both byte orders, and a few with only
// some objects replaced.  Usage: fuzz_node_seeds <folder>
#include <cstdio>
#include <string>

#include "node_tree.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const size_t kinds = sizeof kNodeFuzzObjects / sizeof kNodeFuzzObjects[0];
    int written = 0;
    for (int other = 0; other < 2; ++other) {
        for (unsigned mask : {0xFFu, 0x01u, 0x06u, 0x18u, 0x20u, 0xC0u}) {
            tk::IconTree tree = node_fuzz_tree();
            std::vector<tk::StoreObject> objects = tk::tk_tree_objects(tree, other != 0);
            std::vector<uint8_t> input{static_cast<uint8_t>(other), static_cast<uint8_t>(mask)};
            for (size_t i = 0; i < kinds; ++i) {
                if (!(mask & (1u << i))) continue;
                std::vector<uint8_t> data;
                for (const tk::StoreObject& o : objects)
                    if (o.number == kNodeFuzzObjects[i]) data = o.data;
                input.push_back(static_cast<uint8_t>(data.size()));
                input.push_back(static_cast<uint8_t>(data.size() >> 8));
                input.insert(input.end(), data.begin(), data.end());
            }
            // One more object: a node chunk of the tree again, as type 36.
            for (const tk::StoreObject& o : objects)
                if (o.number == tk::TREE_NODE_CHUNK) input.insert(input.end(), o.data.begin(), o.data.end());
            input[0] = static_cast<uint8_t>(input[0] | (35 << 1));
            std::string name = std::string(argv[1]) + "/node-" + std::to_string(other) + "-" + std::to_string(mask);
            FILE* f = std::fopen(name.c_str(), "wb");
            if (!f) return 1;
            std::fwrite(input.data(), 1, input.size(), f);
            std::fclose(f);
            ++written;
        }
    }
    std::printf("%d seeds\n", written);
    return 0;
}
