// Pictures of the common formats: the platform's decoder turns each
// readable kind into the rows of a DIB with its known pixels, transparent
// pixels become white with a mask, damaged files and pictures beyond the
// limits are refused (the latter before anything is decoded); the
// provider's reader makes picture assets of them from any media object.
#include "media/play/mview.h"
#include "platform/backend/imgdec.h"
#include "plugin/viewer.h"
#include "plugin/xasset.h"
#include "testkit/picture.h"
#include "tests/media/play/mediafix.h"

namespace mppic_test_t {

using namespace mediatest;
using pf::ImageKind;
using tk::Rgba;

const Rgba kRed{220, 30, 30}, kGreen{30, 200, 40}, kBlue{20, 40, 210}, kYellow{240, 220, 20};

tk::TestPicture sample(bool hole = false) { return tk::tk_quadrants(16, 12, kRed, kGreen, kBlue, kYellow, hole); }

struct Format {
    const char* name;
    std::vector<uint8_t> (*encode)(const tk::TestPicture&);
    ImageKind kind;
    int bits;        // of the decoded DIB
    int tolerance;   // per channel; JPEG is lossy
    bool keeps_alpha;
};

std::vector<uint8_t> jpeg(const tk::TestPicture& p) { return tk::tk_jpeg(p, 95); }

const Format kFormats[] = {
    {"PNG", tk::tk_png, ImageKind::Png, 24, 0, true},     {"JPEG", jpeg, ImageKind::Jpeg, 24, 24, false},
    {"GIF", tk::tk_gif, ImageKind::Gif, 8, 0, true},      {"TIFF", tk::tk_tiff, ImageKind::Tiff, 24, 0, false},
    {"TGA", tk::tk_tga, ImageKind::Tga, 24, 0, true},     {"PCX", tk::tk_pcx, ImageKind::Pcx, 8, 0, false},
};

// The colour of pixel (x, y), top row first, of a decoded picture.
Rgba pixel(const pf::DecodedImage& d, int x, int y) {
    const size_t row = static_cast<size_t>(d.height - 1 - y) * pf::imgdec_stride(d.width, d.bits);
    const uint8_t* p = d.bits == 8 ? &d.table[size_t{d.rows[row + x]} * 4] : &d.rows[row + size_t(x) * 3];
    return Rgba{p[2], p[1], p[0]};
}

bool opaque(const pf::DecodedImage& d, int x, int y) {
    if (d.mask.empty()) return true;
    const size_t row = static_cast<size_t>(d.height - 1 - y) * pf::imgdec_stride(d.width, 1);
    return (d.mask[row + x / 8] >> (7 - x % 8)) & 1;
}

void expect_near(const Rgba& got, const Rgba& want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

TEST(PictureDecoder, EachKindGivesItsPixels) {
    for (const Format& f : kFormats) {
        const std::vector<uint8_t> bytes = f.encode(sample());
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
        tk::TestPicture p{w, 2, {}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x)
                p.px.push_back(Rgba{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(250 - x * 3),
                                    static_cast<uint8_t>(y * 100 + x), 255});
        for (const Format& f : kFormats) {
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
        ASSERT_FALSE(d.mask.empty()) << f.name;
        EXPECT_FALSE(opaque(d, 7, 5)) << f.name << ": inside the hole";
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
    for (int i : {16, 20}) {   // 60,000 x 60,000
        png[i] = 0;
        png[i + 1] = 0;
        png[i + 2] = 0xEA;
        png[i + 3] = 0x60;
    }
    std::vector<uint8_t> png_many = tk::tk_png(sample());   // 30,000 x 30,000: each side fits, the area does not
    for (int i : {16, 20}) {
        png_many[i + 2] = 0x75;
        png_many[i + 3] = 0x30;
    }
    std::vector<uint8_t> gif = tk::tk_gif(sample());
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;   // the logical screen
    std::vector<uint8_t> tga = tk::tk_tga(sample());
    tga[12] = tga[13] = 0xFF;
    std::vector<uint8_t> pcx = tk::tk_pcx(sample());
    pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xFF;
    std::vector<uint8_t> tiff = tk::tk_tiff(sample());
    tiff[18] = 0xA0;   // the first entry's value: the width
    tiff[19] = 0x86;
    tiff[20] = 0x01;   // 100,000
    std::vector<uint8_t> jpg = tk::tk_jpeg(sample());
    bool patched = false;
    for (size_t i = 2; i + 9 < jpg.size() && !patched; ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 5] = jpg[i + 6] = jpg[i + 7] = jpg[i + 8] = 0xFE;   // 65,278 x 65,278
            patched = true;
        }
    ASSERT_TRUE(patched);
    struct Case {
        const char* what;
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
        for (size_t cut : {size_t{0}, size_t{3}, size_t{12}, good.size() / 3, good.size() / 2})
            bad.emplace_back(good.begin(), good.begin() + static_cast<long>(std::min(cut, good.size())));
        std::vector<uint8_t> scrambled = good;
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
            EXPECT_TRUE(d.pixels.empty()) << f.name << " case " << i;
        }
    }
}

TEST(PictureDecoder, TheBytesTellTheKindButTgaNeedsItsName) {
    const std::vector<uint8_t> png = tk::tk_png(sample());
    EXPECT_EQ(pf::imgdec_kind_of(png.data(), png.size(), ImageKind::Jpeg), ImageKind::Png);
    const std::vector<uint8_t> tga = tk::tk_tga(sample());
    EXPECT_EQ(pf::imgdec_kind_of(tga.data(), tga.size(), ImageKind::Unknown), ImageKind::Unknown);
    EXPECT_EQ(pf::imgdec_kind_of(tga.data(), tga.size(), ImageKind::Tga), ImageKind::Tga);
    pf::DecodedImage d;
    EXPECT_EQ(pf::imgdec_decode(tga.data(), tga.size(), ImageKind::Png, &d), pf::IMGDEC_ERR_KIND);
}

// ---- the provider's reader -----------------------------------------------------------

class PictureReaderTest : public MediaWorld {
protected:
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
        EXPECT_EQ(mobj_format_for_name(file, buf, sizeof buf), *format ? 0 : MOBJ_ERR_FAILED) << file;
        EXPECT_STREQ(buf, format) << file;
    }
}

TEST_F(PictureReaderTest, EachFormatMakesAnAssetOfItsSize) {
    const std::pair<const char*, const char*> names[] = {{"PNG", "kVeaCfFormat_PNG"}, {"JPEG", "kVeaCfFormat_JPEG"},
                                                         {"GIF", "kVeaCfFormat_GIF"}, {"TIFF", "kVeaCfFormat_TIFF"},
                                                         {"TGA", "kVeaCfFormat_TGA"}, {"PCX", "kVeaCfFormat_PCX"}};
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        const Format& f = kFormats[i];
        const std::vector<uint8_t> bytes = f.encode(sample());
        MediaObject* m = embedded(bytes, names[i].second);
        IVeaAsset* asset = nullptr;
        char name[32] = {};
        ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0) << f.name;
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(name, names[i].second);
        int32_t rect[4] = {-1, -1, -1, -1};
        EXPECT_EQ(asset->vt->GetBounds(asset, rect), VEA_OK);
        EXPECT_EQ(rect[2], 12) << f.name;   // top, left, bottom, right
        EXPECT_EQ(rect[3], 16) << f.name;
        AssetWrapper w;
        xasset_init(&w);
        ASSERT_EQ(viewer_attach_asset(&w, asset), VEA_OK);
        ScriptValue v;
        ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("size", 0), &v), VEA_OK);
        EXPECT_EQ(ev_get_int(&v), static_cast<int32_t>(bytes.size())) << f.name;
        ev_value_free(&v);
        ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("format", 0), &v), VEA_OK);
        EXPECT_STREQ(reinterpret_cast<const char*>(v.bytes + 8), names[i].first);
        ev_value_free(&v);
        w.ops->destroy(&w);
        asset->vt->Release(asset);
        mobj_free(m);
    }
}

TEST_F(PictureReaderTest, TheBytesDecideWhatAPictureIs) {
    // A PNG stored under the JPEG name is read as the PNG it is.
    MediaObject* m = embedded(tk::tk_png(sample()), "kVeaCfFormat_JPEG");
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0);
    EXPECT_STREQ(name, "kVeaCfFormat_PNG");
    asset->vt->Release(asset);
    mobj_free(m);
}

TEST_F(PictureReaderTest, DamagedOrHugePicturesAreRefused) {
    for (const Format& f : kFormats) {
        std::vector<uint8_t> cut = f.encode(sample());
        cut.resize(cut.size() / 2);
        const char* format = f.kind == ImageKind::Tga ? "kVeaCfFormat_TGA" : "kVeaCfFormat_PNG";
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
    huge[18] = huge[22] = 0xEA;   // 60,000 x 60,000
    huge[19] = huge[23] = 0x60;
    MediaObject* m = embedded(huge, "kVeaCfFormat_PNG");
    IVeaAsset* asset = nullptr;
    EXPECT_EQ(m->ops->make_reader(m, &asset, nullptr, 0), 8008);
    mobj_free(m);
}

}  // namespace mppic_test_t
