// Seed replay: a fuzz target linked as a plain program, without libFuzzer.
// It runs the target once on a few small built-in inputs (the empty one
// among them) and then on every file named on the command line or found
// in a folder named there, so that CI compiles every target and sees it
// take its seeds without a crash.  No mutation: the long runs stay with
// the libFuzzer build.
//
//   fuzz_<name>_replay [file-or-folder ...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Targets that set up a world once define this; libFuzzer calls it first.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool replay_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

// Every regular file under a folder, in name order so that runs repeat.
std::vector<std::filesystem::path> replay_folder_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    // Inputs that every reader must refuse or take: nothing, one byte of
    // each extreme, a short run of both.
    const std::vector<std::vector<uint8_t>> small{
        {}, {0x00}, {0xFF}, std::vector<uint8_t>(16, 0x00), std::vector<uint8_t>(16, 0xFF), {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const auto& in : small) LLVMFuzzerTestOneInput(in.data(), in.size());
    size_t runs = small.size();
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            const auto files = replay_folder_files(arg);
            if (files.empty()) {
                std::fprintf(stderr, "no seeds in %s\n", argv[i]);
                return 1;
            }
            for (const auto& f : files) {
                if (!replay_file(f)) return 1;
                ++runs;
            }
        } else {
            if (!replay_file(arg)) return 1;
            ++runs;
        }
    }
    std::printf("%zu inputs replayed\n", runs);
    return 0;
}
