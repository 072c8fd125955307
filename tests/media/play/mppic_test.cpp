// Pictures of the common formats: the platform's decoder turns each
// readable kind into the rows of a DIB with its known pixels, transparent
// pixels become white with a mask, damaged files and pictures beyond the
// limits are refused (the latter before anything is decoded); the
// provider's reader makes picture assets of them from any media object.
#include <unistd.h>

#include "playback/mview.h"
#include "platform/gdi/gdi.h"
#include "plugin/vgctx.h"
#include "platform/backend/imgdec.h"
#include "plugin/viewer.h"
#include "plugin/xasset.h"
#include "testkit/picture.h"
#include "tests/media/play/mediafix.h"

namespace mppic_test_t {

using namespace mediatest;
using pf::ImageKind;
using tk::Rgba;

// The four colours differ from one another and none is white, so a swapped quadrant, a flipped row
// order or a pixel turned white by transparency cannot pass for a right one.
const Rgba kRed{220, 30, 30}, kGreen{30, 200, 40}, kBlue{20, 40, 210}, kYellow{240, 220, 20};

// At 16 by 12 each quadrant is 8 by 6. The optional hole lies across the centre: it covers (7, 5)
// but neither (5, 5) nor (10, 6), the points the tests probe.
tk::TestPicture sample(bool hole = false) { return tk::tk_quadrants(16, 12, kRed, kGreen, kBlue, kYellow, hole); }

// One row per file kind, so that a test can run the same checks over all of them and take the
// expected depth, tolerance and transparency from the row.
struct Format {
    const char* name;
    std::vector<uint8_t> (*encode)(const tk::TestPicture&);
    ImageKind kind;
    int bits;        // of the decoded DIB
    int tolerance;   // per channel; JPEG is lossy
    bool keeps_alpha;
};

// Fixes the quality at 95 and gives the encoder the one-argument shape that the encode pointer
// needs.
std::vector<uint8_t> jpeg(const tk::TestPicture& p) { return tk::tk_jpeg(p, 95); }

// The order matters: EachFormatMakesAnAssetOfItsSize walks its own table of names by the same
// index.
const Format kFormats[] = {
    {"PNG", tk::tk_png, ImageKind::Png, 24, 0, true},     {"JPEG", jpeg, ImageKind::Jpeg, 24, 24, false},
    {"GIF", tk::tk_gif, ImageKind::Gif, 8, 0, true},      {"TIFF", tk::tk_tiff, ImageKind::Tiff, 24, 0, false},
    {"TGA", tk::tk_tga, ImageKind::Tga, 24, 0, true},     {"PCX", tk::tk_pcx, ImageKind::Pcx, 8, 0, false},
};

// The colour of pixel (x, y), top row first, of a decoded picture.
Rgba pixel(const pf::DecodedImage& d, int x, int y) {
    // Rows are stored bottom up, so the y of the caller is turned over: in a picture 12 high, y =
    // 2 is stored row 12 - 1 - 2 = 9.
    const size_t row = static_cast<size_t>(d.height - 1 - y) * pf::imgdec_stride(d.width, d.bits);
    // At 8 bits the row byte is an index into a table of four-byte entries; at 24 bits the pixel's
    // three bytes stand in the row. Both put blue first, hence the reversed order when the colour
    // is built.
    const uint8_t* p = d.bits == 8 ? &d.table[size_t{d.rows[row + x]} * 4] : &d.rows[row + size_t(x) * 3];
    return Rgba{p[2], p[1], p[0]};
}

bool opaque(const pf::DecodedImage& d, int x, int y) {
    // An empty mask means that the picture has no transparent pixels.
    if (d.mask.empty()) return true;
    const size_t row = static_cast<size_t>(d.height - 1 - y) * pf::imgdec_stride(d.width, 1);
    // The mask has one bit per pixel, set for opaque, with the leftmost pixel in the high bit. For
    // x = 10 that is byte 1, shifted right by 7 - 2 = 5.
    return (d.mask[row + x / 8] >> (7 - x % 8)) & 1;
}

// With a tolerance of 0 this is an exact comparison, so one helper serves the lossless kinds and
// JPEG alike.
void expect_near(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST(PictureDecoder, EachKindGivesItsPixels) {
    for (const Format& f : kFormats) {
        const std::vector<uint8_t> bytes = f.encode(sample());
        // Tga is passed as the fallback for every kind. Files with a signature must be recognised
        // in spite of it, while the TGA file is recognised because of it.
        ASSERT_EQ(pf::imgdec_kind_of(bytes.data(), bytes.size(), ImageKind::Tga), f.kind) << f.name;
        pf::DecodedImage d;
        std::string why;
        ASSERT_EQ(pf::imgdec_decode(bytes.data(), bytes.size(), f.kind, &d, &why), pf::IMGDEC_OK) << f.name << why;
        EXPECT_EQ(d.width, 16) << f.name;
        EXPECT_EQ(d.height, 12) << f.name;
        EXPECT_EQ(d.bits, f.bits) << f.name;
        EXPECT_TRUE(d.mask.empty()) << f.name << ": an opaque picture has no mask";
        // Away from the quadrants' borders, where JPEG blurs the colours.
        expect_near(pixel(d, 2, 2), kRed, f.tolerance, std::string(f.name) + " top left");
        expect_near(pixel(d, 13, 2), kGreen, f.tolerance, std::string(f.name) + " top right");
        expect_near(pixel(d, 2, 9), kBlue, f.tolerance, std::string(f.name) + " bottom left");
        expect_near(pixel(d, 13, 9), kYellow, f.tolerance, std::string(f.name) + " bottom right");
        // The pixel at (7, 5) touches both borders of its quadrant, so it catches a picture
        // shifted by one. JPEG is left out because its colours blend there.
        if (!f.tolerance) {
            EXPECT_EQ(pixel(d, 7, 5).r, kRed.r) << f.name << ": the last red pixel";
        }
    }
}

// Rows of every width up to past the widths the decoder copies in groups:
// each pixel keeps its own colour, in its place, and the row's padding
// stays zero.
TEST(PictureDecoder, EveryPixelOfRowsOfAnyWidthKeepsItsColour) {
    for (int w : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 15, 16, 17, 37}) {
        // The colours encode the position: red and green change with x, blue with x and y. At the
        // largest x, 36, they reach 180, 142 and 136, so nothing wraps. The widest picture has 37
        // * 2 = 74 colours, few enough for the kinds that decode to an 8-bit table.
        tk::TestPicture p{w, 2, {}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x)
                p.px.push_back(Rgba{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(250 - x * 3),
                                    static_cast<uint8_t>(y * 100 + x), 255});
        for (const Format& f : kFormats) {
            // Colours that change at every pixel cannot survive JPEG closely enough for an exact
            // comparison.
            if (f.tolerance) continue;
            const std::vector<uint8_t> bytes = f.encode(p);
            pf::DecodedImage d;
            ASSERT_EQ(pf::imgdec_decode(bytes.data(), bytes.size(), f.kind, &d), pf::IMGDEC_OK) << f.name << " " << w;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < w; ++x) {
                    const Rgba got = pixel(d, x, y), want = p.at(x, y);
                    ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
                        << f.name << " width " << w << " pixel " << x << "," << y;
                }
            // The bytes after the pixels are the padding: a width of 5 at 24 bits uses 15 bytes of
            // a 16-byte row, so byte 15 is checked. The loop looks at the first stored row, which
            // is the bottom one.
            const size_t stride = pf::imgdec_stride(w, d.bits), used = static_cast<size_t>(w) * d.bits / 8;
            for (size_t i = used; i < stride; ++i) EXPECT_EQ(d.rows[i], 0) << f.name << " width " << w;
        }
    }
}

TEST(PictureDecoder, TransparentPixelsReadWhiteWithAMask) {
    for (const Format& f : kFormats) {
        if (!f.keeps_alpha) continue;
        const std::vector<uint8_t> bytes = f.encode(sample(true));
        pf::DecodedImage d;
        ASSERT_EQ(pf::imgdec_decode(bytes.data(), bytes.size(), f.kind, &d), pf::IMGDEC_OK) << f.name;
        // Asserted rather than expected, because opaque() answers true for an empty mask and the
        // checks below would then mislead.
        ASSERT_FALSE(d.mask.empty()) << f.name;
        EXPECT_FALSE(opaque(d, 7, 5)) << f.name << ": inside the hole";
        // The pixel value under the mask is fixed too: a caller that ignores the mask sees white,
        // not whatever colour the file kept there.
        expect_near(pixel(d, 7, 5), Rgba{255, 255, 255}, 0, std::string(f.name) + " hole reads white");
        EXPECT_TRUE(opaque(d, 5, 5)) << f.name << ": left of the hole";
        EXPECT_TRUE(opaque(d, 10, 6)) << f.name << ": right of the hole";
        expect_near(pixel(d, 5, 5), kRed, 0, std::string(f.name) + " beside the hole");
    }
}

// Headers stating a size beyond the limits are refused as they are read;
// the decoder never sees them (none of these files has data to decode).
TEST(PictureDecoder, HugeSizesAreRefusedBeforeDecoding) {
    std::vector<uint8_t> png = tk::tk_png(sample());
    // Offsets 16 and 20 hold the width and the height of a PNG, high byte first, so 00 00 EA 60 is
    // 60,000. The header's checksum is not brought up to date, yet the expected result is still
    // the size error.
    for (int i : {16, 20}) {   // 60,000 x 60,000
        png[i] = 0;
        png[i + 1] = 0;
        png[i + 2] = 0xEA;
        png[i + 3] = 0x60;
    }
    // Only the two low bytes are changed, since the high ones are already zero for a 16 by 12
    // picture. 0x7530 is 30,000, and the area comes to 900 million pixels.
    std::vector<uint8_t> png_many = tk::tk_png(sample());   // 30,000 x 30,000: each side fits, the area does not
    for (int i : {16, 20}) {
        png_many[i + 2] = 0x75;
        png_many[i + 3] = 0x30;
    }
    std::vector<uint8_t> gif = tk::tk_gif(sample());
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;   // the logical screen
    std::vector<uint8_t> tga = tk::tk_tga(sample());
    // Bytes 12 and 13 are the width, low byte first, now 65,535; the height stays at 12, so one
    // side alone is enough for a refusal.
    tga[12] = tga[13] = 0xFF;
    std::vector<uint8_t> pcx = tk::tk_pcx(sample());
    // These four bytes are the right and bottom edges of the picture, from which a PCX reader
    // works out the size.
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xFF;
    std::vector<uint8_t> tiff = tk::tk_tiff(sample());
    // The value is stored low byte first, so A0 86 01 with the zero already in byte 21 gives
    // 0x000186A0.
    tiff[18] = 0xA0;   // the first entry's value: the width
    tiff[19] = 0x86;
    tiff[20] = 0x01;   // 100,000
    std::vector<uint8_t> jpg = tk::tk_jpeg(sample());
    bool patched = false;
    // The size of a JPEG has no fixed place, so the loop looks for the FF C0 frame marker. After
    // it come two bytes of length and one of precision, then height and width at i + 5 to i + 8.
    // The bound on i keeps those writes inside the file.
    for (size_t i = 2; i + 9 < jpg.size() && !patched; ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 5] = jpg[i + 6] = jpg[i + 7] = jpg[i + 8] = 0xFE;   // 65,278 x 65,278
            patched = true;
        }
    // Without this check, a file with no such marker would go on unpatched, and the test would be
    // decoding an ordinary small picture.
    ASSERT_TRUE(patched);
    struct Case {
        const char* what;
        // A reference, so the table copies no file; the vectors above outlive it.
        const std::vector<uint8_t>& bytes;
        ImageKind kind;
    };
    const Case cases[] = {{"PNG", png, ImageKind::Png},       {"PNG area", png_many, ImageKind::Png},
                          {"GIF", gif, ImageKind::Gif},       {"TGA", tga, ImageKind::Tga},
                          {"PCX", pcx, ImageKind::Pcx},       {"TIFF", tiff, ImageKind::Tiff},
                          {"JPEG", jpg, ImageKind::Jpeg}};
    for (const Case& c : cases) {
        pf::DecodedImage d;
        std::string why;
        EXPECT_EQ(pf::imgdec_decode(c.bytes.data(), c.bytes.size(), c.kind, &d, &why), pf::IMGDEC_ERR_TOO_LARGE)
            << c.what;
        // The message is checked as well as the code, so the refusal must name the limits as its
        // reason.
        EXPECT_NE(why.find("beyond the limits"), std::string::npos) << c.what;
        EXPECT_TRUE(d.pixels.empty()) << c.what;
    }
}

// Each kind cut short at several places, with its data scrambled, or its
// header's size fields zeroed: an error, never a crash or a picture.
TEST(PictureDecoder, DamagedFilesOfEachKindGiveErrors) {
    for (const Format& f : kFormats) {
        const std::vector<uint8_t> good = f.encode(sample());
        std::vector<std::vector<uint8_t>> bad;
        // The cuts leave nothing, part of a signature, part of a header, and then a third and a
        // half of the file. The min keeps the end within the file should it be shorter than a
        // fixed cut.
        for (size_t cut : {size_t{0}, size_t{3}, size_t{12}, good.size() / 3, good.size() / 2})
            bad.emplace_back(good.begin(), good.begin() + static_cast<long>(std::min(cut, good.size())));
        std::vector<uint8_t> scrambled = good;
        // Every third byte from offset 40 on is changed, which leaves the first 40 bytes as they
        // were. The scrambled copy is pushed last, and the loop below recognises it by that
        // position.
        for (size_t i = 40; i < scrambled.size(); i += 3) scrambled[i] ^= 0x5A;
        bad.push_back(scrambled);
        for (size_t i = 0; i < bad.size(); ++i) {
            pf::DecodedImage d;
            const int e = pf::imgdec_decode(bad[i].data(), bad[i].size(), f.kind, &d);
            // A scrambled file may still decode to some picture; it must
            // then be one of the stated size.
            if (i + 1 == bad.size() && e == pf::IMGDEC_OK) {
                EXPECT_EQ(d.width, 16) << f.name;
                continue;
            }
            EXPECT_NE(e, pf::IMGDEC_OK) << f.name << " case " << i;
            // A failed decode must leave no pixels behind, even when it broke off halfway through
            // the data.
            EXPECT_TRUE(d.pixels.empty()) << f.name << " case " << i;
        }
    }
}

// An animated GIF shows its first frame.
TEST(PictureDecoder, AnAnimatedGifShowsItsFirstFrame) {
    // The later frames have their colours in other corners, so a decoder that showed the last
    // frame or drew one over the other would miss the red and yellow checked below.
    const tk::TestPicture second = tk::tk_quadrants(16, 12, kYellow, kBlue, kGreen, kRed);
    const std::vector<uint8_t> gif = tk::tk_gif_frames({sample(), second, second});
    pf::DecodedImage d;
    ASSERT_EQ(pf::imgdec_decode(gif.data(), gif.size(), ImageKind::Gif, &d), pf::IMGDEC_OK);
    EXPECT_EQ(d.width, 16);
    expect_near(pixel(d, 2, 2), kRed, 0, "top left");
    expect_near(pixel(d, 13, 9), kYellow, 0, "bottom right");
}

TEST(PictureDecoder, TheBytesTellTheKindButTgaNeedsItsName) {
    const std::vector<uint8_t> png = tk::tk_png(sample());
    // The hint is wrong on purpose: the PNG signature has to win over it.
    EXPECT_EQ(pf::imgdec_kind_of(png.data(), png.size(), ImageKind::Jpeg), ImageKind::Png);
    const std::vector<uint8_t> tga = tk::tk_tga(sample());
    // A TGA file starts with no signature, so with no hint its kind stays unknown; the same bytes
    // are accepted once the hint says Tga.
    EXPECT_EQ(pf::imgdec_kind_of(tga.data(), tga.size(), ImageKind::Unknown), ImageKind::Unknown);
    EXPECT_EQ(pf::imgdec_kind_of(tga.data(), tga.size(), ImageKind::Tga), ImageKind::Tga);
    pf::DecodedImage d;
    // The kind passed to the decoder is checked against the bytes, so a wrong one gives its own
    // error and not a damaged file.
    EXPECT_EQ(pf::imgdec_decode(tga.data(), tga.size(), ImageKind::Png, &d), pf::IMGDEC_ERR_KIND);
}

// ---- the provider's reader -----------------------------------------------------------

class PictureReaderTest : public MediaWorld {
protected:
    // Wraps the file's bytes in the stored form of a type 6 object and loads it, so the reader
    // meets them as it would in a stored piece. The caller has to free the object.
    static MediaObject* embedded(const std::vector<uint8_t>& bytes, const std::string& format) {
        MediaObject* m = made(MOBJ_EMBEDDED);
        const std::vector<uint8_t> form = embedded_part(format, bytes);
        EXPECT_EQ(m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())), 0);
        return m;
    }
};

TEST_F(PictureReaderTest, FormatLookupByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"PIC.JPG", "kVeaCfFormat_JPEG"}, {"pic.jpe", "kVeaCfFormat_JPEG"}, {"c:\\a\\pic.png", "kVeaCfFormat_PNG"},
        {"pic.GIF", "kVeaCfFormat_GIF"},  {"pic.tif", "kVeaCfFormat_TIFF"}, {"pic.tga", "kVeaCfFormat_TGA"},
        {"pic.pcx", "kVeaCfFormat_PCX"},  {"pic.psd", ""},                  {"pic.wmf", ""},
    };
    for (const auto& [file, format] : cases) {
        char buf[64] = {};
        // An empty expected format marks an extension with no picture format: the call must fail
        // and leave the buffer empty. The other rows also show that case and a leading path do not
        // matter.
        EXPECT_EQ(mobj_format_for_name(file, buf, sizeof buf), *format ? 0 : MOBJ_ERR_FAILED) << file;
        EXPECT_STREQ(buf, format) << file;
    }
}

TEST_F(PictureReaderTest, EachFormatMakesAnAssetOfItsSize) {
    const std::pair<const char*, const char*> names[] = {{"PNG", "kVeaCfFormat_PNG"}, {"JPEG", "kVeaCfFormat_JPEG"},
                                                         {"GIF", "kVeaCfFormat_GIF"}, {"TIFF", "kVeaCfFormat_TIFF"},
                                                         {"TGA", "kVeaCfFormat_TGA"}, {"PCX", "kVeaCfFormat_PCX"}};
    // The loop index picks from kFormats and names together, so a kind added to one table needs a
    // row at the same place in the other.
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        const Format& f = kFormats[i];
        const std::vector<uint8_t> bytes = f.encode(sample());
        MediaObject* m = embedded(bytes, names[i].second);
        IVeaAsset* asset = nullptr;
        char name[32] = {};
        ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0) << f.name;
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(name, names[i].second);
        // Filled with -1 so that bounds which GetBounds did not write cannot pass for real ones.
        int32_t rect[4] = {-1, -1, -1, -1};
        EXPECT_EQ(asset->vt->GetBounds(asset, rect), VEA_OK);
        EXPECT_EQ(rect[2], 12) << f.name;   // top, left, bottom, right
        EXPECT_EQ(rect[3], 16) << f.name;
        AssetWrapper w;
        xasset_init(&w);
        ASSERT_EQ(viewer_attach_asset(&w, asset), VEA_OK);
        ScriptValue v;
        ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("size", 0), &v), VEA_OK);
        // The size property is the length of the encoded file, not of the decoded rows.
        EXPECT_EQ(ev_get_int(&v), static_cast<int32_t>(bytes.size())) << f.name;
        ev_value_free(&v);
        ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("format", 0), &v), VEA_OK);
        // The text of a string value starts at byte 8 of its bytes. The property gives the short
        // name such as "PNG", while make_reader gave the longer format name.
        EXPECT_STREQ(reinterpret_cast<const char*>(v.bytes + 8), names[i].first);
        ev_value_free(&v);
        // The wrapper is destroyed before the test lets go of its own reference, so the asset is
        // still alive while the wrapper detaches from it.
        w.ops->destroy(&w);
        asset->vt->Release(asset);
        mobj_free(m);
    }
}

// A picture file the piece names (a located file, read by the viewer)
// is read by its extension's format; one that is no picture is refused.
TEST_F(PictureReaderTest, LocatedFilesAreReadByTheirExtension) {
    // The process number in the name keeps test runs going on at the same time out of each other's
    // directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mppic_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Writes one file and returns its full path. The table below calls it while it is being built,
    // so the directory has to exist by then.
    auto write = [&](const std::string& name, const std::vector<uint8_t>& b) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                          static_cast<std::streamsize>(b.size()));
        return (dir / name).string();
    };
    auto* v = reinterpret_cast<MviewIface*>(viewer_get());
    ASSERT_NE(v, nullptr);
    const struct {
        std::string path;
        VeaResult result;
        const char* format;
    } cases[] = {{write("photo.JPG", tk::tk_jpeg(sample())), VEA_OK, "kVeaCfFormat_JPEG"},
                 {write("scan.tif", tk::tk_tiff(sample())), VEA_OK, "kVeaCfFormat_TIFF"},
                 {write("art.tga", tk::tk_tga(sample())), VEA_OK, "kVeaCfFormat_TGA"},
                 {write("broken.png", {0x89, 'P', 'N', 'G'}), VEA_E_DAMAGED, ""},
                 {write("layers.psd", {'8', 'B', 'P', 'S'}), VEA_E_TYPE_UNKNOWN, ""}};
    for (const auto& c : cases) {
        VeaUnknown* media = nullptr;
        EXPECT_EQ(v->vt->MediaFromPath(v, c.path.c_str(), &media), c.result) << c.path;
        // A refused path yields no media object, so there is nothing to make an asset from or to
        // release. The two refusals differ: broken.png has a known extension but only four bytes,
        // and .psd is not a known type.
        if (!media) continue;
        IVeaAsset* asset = nullptr;
        char name[32] = {};
        ASSERT_EQ(v->vt->MakeAsset(v, media, name, sizeof name, &asset), VEA_OK);
        EXPECT_STREQ(name, c.format) << c.path;
        int32_t rect[4] = {};
        EXPECT_EQ(asset->vt->GetBounds(asset, rect), VEA_OK);
        EXPECT_EQ(rect[3], 16) << c.path;
        asset->vt->Release(asset);
        media->vt->Release(media);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(PictureReaderTest, TheBytesDecideWhatAPictureIs) {
    // A PNG stored under the JPEG name is read as the PNG it is.
    MediaObject* m = embedded(tk::tk_png(sample()), "kVeaCfFormat_JPEG");
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    // The name handed back follows the bytes too, so a caller learns the real format and not the
    // one stored with the object.
    ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0);
    EXPECT_STREQ(name, "kVeaCfFormat_PNG");
    asset->vt->Release(asset);
    mobj_free(m);
}

TEST_F(PictureReaderTest, DamagedOrHugePicturesAreRefused) {
    for (const Format& f : kFormats) {
        std::vector<uint8_t> cut = f.encode(sample());
        cut.resize(cut.size() / 2);
        // TGA has to be named because its bytes do not identify it. The other kinds all go under
        // the PNG name, since their own bytes decide when they can be read at all.
        const char* format = f.kind == ImageKind::Tga ? "kVeaCfFormat_TGA" : "kVeaCfFormat_PNG";
        // Half a file, three bytes that match no format and no bytes at all must give the same
        // error and leave the asset null.
        for (const std::vector<uint8_t>& bytes : {cut, std::vector<uint8_t>{1, 2, 3}, std::vector<uint8_t>{}}) {
            MediaObject* m = embedded(bytes, format);
            IVeaAsset* asset = nullptr;
            char name[32] = {};
            EXPECT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 8008) << f.name << " " << bytes.size();
            EXPECT_EQ(asset, nullptr);
            mobj_free(m);
        }
    }
    std::vector<uint8_t> huge = tk::tk_png(sample());
    // Bytes 18, 19 and 22, 23 are the low halves of width and height; the high halves are already
    // zero in the small picture.
    huge[18] = huge[22] = 0xEA;   // 60,000 x 60,000
    huge[19] = huge[23] = 0x60;
    MediaObject* m = embedded(huge, "kVeaCfFormat_PNG");
    IVeaAsset* asset = nullptr;
    // A caller that does not want the format name may pass a null buffer with size 0.
    EXPECT_EQ(m->ops->make_reader(m, &asset, nullptr, 0), 8008);
    mobj_free(m);
}

// ---- the actor ---------------------------------------------------------------------------

// A picture's asset drawn by its actor, whole and unstretched, into a
// window first filled with a background colour.
class PictureActorTest : public PictureReaderTest {
protected:
    // The value differs from white and from the four sample colours, so a pixel that shows it was
    // left undrawn.
    static constexpr pf::COLORREF kBack = 0x00A06020;   // red 0x20, green 0x60, blue 0xA0
    pf::HWND window = 0;

    void SetUp() override {
        PictureReaderTest::SetUp();
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "PictureLike";
        pf::RegisterClass(&wc);
        // The window is visible and 64 by 64, larger than the 16 by 12 pictures, so every pixel
        // read back lies inside it.
        window = pf::CreateWindowEx(0, "PictureLike", "p", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 64, 64, 0, 0, 0,
                                    nullptr);
        ASSERT_NE(window, 0u);
    }
    void TearDown() override {
        pf::DestroyWindow(window);
        // The palette test lowers the depth for the whole process, so it is set back to 32 here,
        // even when that test ends early.
        pf::gdi_set_display_depth(32);
        PictureReaderTest::TearDown();
    }

    // The drawn pixels (COLORREF), top row first; empty when the picture
    // was not read or not drawn.
    std::vector<pf::COLORREF> drawn(const std::vector<uint8_t>& bytes, const char* format, int32_t ink, int w,
                                    int h) {
        std::vector<pf::COLORREF> out;
        MediaObject* m = embedded(bytes, format);
        IVeaAsset* asset = nullptr;
        IVeaActor* actor = nullptr;
        // The second call runs only when the first succeeded, so asset is valid when NewActor is
        // called. On failure the function falls through to the releases and returns an empty list,
        // which is why callers check the size first.
        if (m->ops->make_reader(m, &asset, nullptr, 0) == 0 && asset->vt->NewActor(asset, &actor) == VEA_OK) {
            pf::HDC dc = pf::GetDC(window);
            pf::HBRUSH brush = pf::CreateSolidBrush(kBack);
            const pf::RECT all{0, 0, w, h};
            // The area is filled before drawing, so a pixel the ink leaves out reads back as
            // kBack.
            pf::FillRect(dc, &all, brush);
            pf::DeleteObject(brush);
            IVeaGraphicsContext* ctx = nullptr;
            if (vea_new_graphics_context(dc, 0, &ctx) == VEA_OK) {
                VeaSpriteInfo info{};
                // Index 2 is the bottom and 3 the right; the top and left stay 0 from the
                // initialiser. The same numbers go into both rectangles so that the picture is not
                // stretched.
                info.rect[2] = info.reserved[2] = h;
                info.rect[3] = info.reserved[3] = w;
                info.ink = ink;
                if (actor->vt->Draw(actor, &info, ctx) == VEA_OK)
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) out.push_back(pf::GetPixel(dc, x, y) & 0xFFFFFF);
                ctx->vt->Release(ctx);
            }
            pf::ReleaseDC(window, dc);
            actor->vt->Release(actor);
        }
        if (asset) asset->vt->Release(asset);
        // The releases run in reverse order of creation: context, device context, actor, asset and
        // last the media object.
        mobj_free(m);
        return out;
    }
};

pf::COLORREF colorref(const Rgba& c) { return pf::RGB(c.r, c.g, c.b); }

// The transparent middle of a PNG, GIF and TGA: the background under the
// matte ink (which alone would keep only white reaching the edges) and the
// transparent inks, white under a copy; the opaque pixels are the
// picture's under every ink.
TEST_F(PictureActorTest, TransparentPixelsFollowTheInk) {
    const struct {
        int32_t ink;
        pf::COLORREF hole;
    } inks[] = {{VEA_INK_MATTE, kBack}, {VEA_INK_TRANSPARENT, kBack}, {VEA_INK_BACKGROUND_TRANSPARENT, kBack},
                {VEA_INK_COPY, 0xFFFFFF}};
    const std::pair<const char*, std::vector<uint8_t>> pictures[] = {{"kVeaCfFormat_PNG", tk::tk_png(sample(true))},
                                                                     {"kVeaCfFormat_GIF", tk::tk_gif(sample(true))},
                                                                     {"kVeaCfFormat_TGA", tk::tk_tga(sample(true))}};
    for (const auto& [format, bytes] : pictures)
        for (const auto& k : inks) {
            const std::vector<pf::COLORREF> px = drawn(bytes, format, k.ink, 16, 12);
            ASSERT_EQ(px.size(), 16u * 12u) << format << " ink " << k.ink;
            // The list is row by row, so 5 * 16 + 7 is the pixel (7, 5) inside the hole. Further
            // down, 5 * 16 + 5 is the red pixel beside it and 9 * 16 + 13 a yellow one.
            EXPECT_EQ(px[5 * 16 + 7], k.hole) << format << " ink " << k.ink << ": the hole";
            EXPECT_EQ(px[5 * 16 + 5], colorref(kRed)) << format << " ink " << k.ink;
            EXPECT_EQ(px[9 * 16 + 13], colorref(kYellow)) << format << " ink " << k.ink;
        }
}

// The matte ink keeps the white that reaches a picture's edges, and its
// enclosed white, as it does for a BMP.
TEST_F(PictureActorTest, MatteInkKeepsWhiteReachingTheEdges) {
    const Rgba white{255, 255, 255};
    // The top right quadrant is opaque white in the file, so the background can show there only
    // through the ink, whereas the hole is transparent in the file itself.
    const tk::TestPicture p = tk::tk_quadrants(16, 12, kRed, white, kBlue, kGreen, true);
    const std::vector<pf::COLORREF> px = drawn(tk::tk_png(p), "kVeaCfFormat_PNG", VEA_INK_MATTE, 16, 12);
    ASSERT_EQ(px.size(), 16u * 12u);
    EXPECT_EQ(px[1 * 16 + 13], kBack) << "the white quadrant, at the edge";
    EXPECT_EQ(px[5 * 16 + 7], kBack) << "the hole";
    // Blue touches the left and bottom edges and must still be drawn, so reaching an edge does not
    // remove a colour other than white.
    EXPECT_EQ(px[9 * 16 + 2], colorref(kBlue));
}

// An 8-bit BMP file of the picture: its colours in a table, in the order
// they first come.
std::vector<uint8_t> bmp8(const tk::TestPicture& p) {
    std::vector<Rgba> table;
    std::vector<uint8_t> index;
    for (const Rgba& c : p.px) {
        // A linear search for the colour; when it is not there yet, i equals the table size and is
        // also the index the new entry gets. Indexes are single bytes, so a picture may have at
        // most 256 colours.
        size_t i = 0;
        while (i < table.size() && (table[i].r != c.r || table[i].g != c.g || table[i].b != c.b)) ++i;
        if (i == table.size()) table.push_back(c);
        index.push_back(static_cast<uint8_t>(i));
    }
    // BMP rows are padded to a multiple of four bytes: a width of 16 stays 16, and 17 becomes 20.
    const int row = (p.w + 3) & ~3;
    // The 14-byte file header and the 40-byte info header make 54, and each table entry takes four
    // bytes. With 192 colours the rows start at 54 + 768 = 822.
    const uint32_t bits_at = 54 + 4 * static_cast<uint32_t>(table.size());
    std::vector<uint8_t> b(bits_at + static_cast<size_t>(row) * p.h, 0);
    // BMP fields are stored low byte first. Inside this function the lambda put32 hides the
    // fixture's helper of the same name.
    auto put16 = [&](size_t at, uint32_t v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, bits_at);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(p.w));
    // A positive height means that the rows are stored bottom up, which the copy loop at the end
    // follows by writing row y at p.h - 1 - y.
    put32(22, static_cast<uint32_t>(p.h));
    put16(26, 1);
    put16(28, 8);
    // The number of table entries has to be stated, because 0 here would mean a full table of 256
    // and the rows would no longer start where it ends.
    put32(46, static_cast<uint32_t>(table.size()));
    for (size_t i = 0; i < table.size(); ++i) {
        // An entry is blue, green, red and an unused byte, which stays zero from the vector's
        // fill.
        b[54 + 4 * i] = table[i].b;
        b[55 + 4 * i] = table[i].g;
        b[56 + 4 * i] = table[i].r;
    }
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            b[bits_at + static_cast<size_t>(p.h - 1 - y) * row + x] = index[static_cast<size_t>(y) * p.w + x];
    return b;
}

// On a 256-colour screen a decoded picture shows as a BMP file of the
// same pixels and depth does: the graphics layer's palette rules map both
// (a true-colour picture as a 24-bit BMP, an indexed one as an 8-bit BMP).
TEST_F(PictureActorTest, OnAPaletteScreenPicturesShowAsTheirBmp) {
    // Set before anything is drawn, so the BMP pictures and the decoded ones go through the same
    // palette.
    pf::gdi_set_display_depth(8);
    // Red depends on x and green on y, which makes all 16 * 12 = 192 pixels different colours.
    // That is far more than a few palette entries could match, yet still within the 256 an 8-bit
    // file can hold.
    tk::TestPicture p{16, 12, {}};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            p.px.push_back(Rgba{static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 21), static_cast<uint8_t>(128 + x * 4)});
    const std::vector<uint8_t> bmp24 =
        bmp_file(16, 12, [&](int x, int y) { const Rgba c = p.at(x, y); return (uint32_t{c.r} << 16) | (c.g << 8) | c.b; });
    const std::vector<pf::COLORREF> true_colour = drawn(bmp24, "kVeaCfFormat_BMP", VEA_INK_COPY, 16, 12);
    const std::vector<pf::COLORREF> indexed = drawn(bmp8(p), "kVeaCfFormat_BMP", VEA_INK_COPY, 16, 12);
    ASSERT_EQ(true_colour.size(), 16u * 12u);
    ASSERT_EQ(indexed.size(), 16u * 12u);
    // Counts the pixels whose colour changed on the way to the screen. If none did, the
    // comparisons below would say nothing about palette mapping.
    int mapped = 0;
    for (size_t i = 0; i < true_colour.size(); ++i) mapped += true_colour[i] != colorref(p.px[i]);
    EXPECT_GT(mapped, 0) << "the screen's palette changed some colours";
    const struct {
        const char* format;
        std::vector<uint8_t> bytes;
        // Refers to one of the two BMP results above. The kinds that decode to 24 bits are held
        // against the 24-bit file, and GIF and PCX against the indexed one.
        const std::vector<pf::COLORREF>& want;
    } pictures[] = {{"kVeaCfFormat_PNG", tk::tk_png(p), true_colour},   {"kVeaCfFormat_TIFF", tk::tk_tiff(p), true_colour},
                    {"kVeaCfFormat_TGA", tk::tk_tga(p), true_colour},   {"kVeaCfFormat_GIF", tk::tk_gif(p), indexed},
                    {"kVeaCfFormat_PCX", tk::tk_pcx(p), indexed}};
    for (const auto& c : pictures) EXPECT_EQ(drawn(c.bytes, c.format, VEA_INK_COPY, 16, 12), c.want) << c.format;
}

}  // namespace mppic_test_t
