// Writes seed inputs for fuzz_picture_read into the folder given: the
// format byte, then a small picture of each format the provider decodes,
// opaque and with a transparent middle, from the test kit's encoders, a
// few cut short, and an animated GIF.
//
//   fuzz_picture_read_seeds seeds/
#include <string>
#include <vector>

#include "seedfile.h"
#include "testkit/picture.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string dir = argv[1];
    using Encode = std::vector<uint8_t> (*)(const tk::TestPicture&);
    // In the order of the provider's picture formats.
    const Encode encoders[] = {tk::tk_png, [](const tk::TestPicture& p) { return tk::tk_jpeg(p, 80); }, tk::tk_gif,
                               tk::tk_tiff, tk::tk_tga, tk::tk_pcx};
    const tk::Rgba red{200, 20, 20}, green{20, 180, 40}, blue{10, 30, 200}, white{255, 255, 255};
    int n = 0;
    for (int i = 0; i < 6; ++i)
        for (bool hole : {false, true})
            for (int size : {3, 9}) {
                std::vector<uint8_t> b = encoders[i](tk::tk_quadrants(size, size + 2, red, green, blue, white, hole));
                b.insert(b.begin(), static_cast<uint8_t>(i));
                seed_write(dir, n++, b);
                if (hole || size != 9) continue;
                b.resize(b.size() * 2 / 3);
                seed_write(dir, n++, b);
            }
    // An animated GIF of three frames.
    std::vector<uint8_t> gif = tk::tk_gif_frames({tk::tk_quadrants(6, 4, red, green, blue, white, false),
                                                  tk::tk_quadrants(6, 4, blue, red, green, white, true),
                                                  tk::tk_quadrants(6, 4, white, blue, red, green, false)});
    gif.insert(gif.begin(), 2);
    seed_write(dir, n++, gif);
    return 0;
}
