// Writes seed inputs for fuzz_movie_driver into the folder given: small
// movies FFmpeg's encoders make, MPEG-4 and Motion JPEG in AVI with PCM
// sound, and MPEG-4 in a QuickTime file.
//
//   fuzz_movie_driver_seeds seeds/
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seedfile.h"
#include "testkit/movenc/movenc.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    struct Seed {
        const char* ext;
        const char* codec;
        int sound_rate;
    };
    const Seed seeds[] = {{".avi", "mpeg4", 8000}, {".avi", "mjpeg", 0}, {".mov", "mpeg4", 11025}};
    int n = 0;
    for (const Seed& s : seeds) {
        tk::EncodedMovie m;
        m.width = 32;
        m.height = 24;
        m.frames = 14;
        m.codec = s.codec;
        m.sound_rate = s.sound_rate;
        m.left = {0x102030, 0xC08040, 0x40C080};
        m.right = {0xFFFFFF};
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("l6_movie_seed_" + std::to_string(::getpid()) + s.ext)).string();
        if (!tk::tk_encode_movie(path, m).empty()) return 1;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::filesystem::remove(path);
        seed_write(dir, n++, bytes);
    }
    return 0;
}
