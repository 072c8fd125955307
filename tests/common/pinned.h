// The pinned test font: LiberationSans-Regular.ttf of the Debian package
// fonts-liberation 1:1.07.4-11 (installed by tools/dev.sh), which "Arial"
// resolves to.  It is checked by size and FNV-1a hash so that recorded
// widths, metrics and masks skip or fail with a clear message, not a
// puzzling mismatch, on a machine with another version.
// sha256 f8ace1f892b2bd9dc1792ba7f097fa7588f84fed48321480e04de5390828221f
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace l6test {

constexpr const char* kPinnedFontPath = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Empty when the pinned font is present at its version, else why not.
inline std::string pinned_problem() {
    constexpr size_t kSize = 139512;
    constexpr uint64_t kFnv = 0x9e79bc56ef9d700bull;
    std::ifstream in(kPinnedFontPath, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty())
        return std::string("the pinned test font ") + kPinnedFontPath +
               " is missing: install fonts-liberation 1:1.07.4-11 (tools/dev.sh test installs it)";
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    if (bytes.size() != kSize || h != kFnv)
        return std::string(kPinnedFontPath) +
               " is not the pinned version from fonts-liberation 1:1.07.4-11: the recorded metrics and masks "
               "of these tests belong to that file";
    return {};
}

}  // namespace l6test
