// Seed writers: one input file in the seed folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline void seed_write(const std::string& dir, int n, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/seed" + std::to_string(n);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
