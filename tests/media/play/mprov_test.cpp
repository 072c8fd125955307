// The player's media provider: its viewer lists the formats it reads,
// turns readers' media into assets and makes the sound player; its reader
// makes BMP and sound assets from any media object's stream; its
// local-file class opens located files.
#include "plugin/viewer.h"
#include "plugin/xasset.h"
#include "playback/mview.h"
#include "platform/ui/uihook.h"
#include "plugin/veakalloc.h"
#include "testkit/bmp.h"
#include "tests/media/play/mediafix.h"

namespace mprov_test_t {

using namespace mediatest;

// The BMP tests need no file on disk: they build the bytes in memory, pass them through
// embedded(), and call make_reader on the object they get back. MediaWorld sets up what the viewer
// and the readers run in.
class MediaProviderTest : public MediaWorld {
protected:
    // An embedded media object of the bytes with the format name.
    static MediaObject* embedded(const std::vector<uint8_t>& bytes, const std::string& format) {
        // The format name and the bytes are packed into one part, which load() takes as the
        // object's stored form. A failed load is reported but the object is still returned, so the
        // caller has something to free. The caller owns it and must pass it to mobj_free.
        MediaObject* m = made(MOBJ_EMBEDDED);
        const std::vector<uint8_t> form = embedded_part(format, bytes);
        EXPECT_EQ(m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())), 0);
        return m;
    }
};

// viewer_get() hands out an untyped viewer, so it is cast to MviewIface before its table can be
// called. TextServices must refuse with exactly this code, while SoundServices must give a player,
// which the test then owns and releases.
TEST_F(MediaProviderTest, ViewerIsTheMediaServicesObject) {
    ASSERT_NE(viewer_get(), nullptr);
    auto* v = reinterpret_cast<MviewIface*>(viewer_get());
    EXPECT_EQ(v->vt->TextServices(v), static_cast<VeaResult>(0x800407D0u));
    SoundPlayer* player = nullptr;
    ASSERT_EQ(v->vt->SoundServices(v, &player), VEA_OK);
    ASSERT_NE(player, nullptr);
    player->vt->Release(player);
}

// The lookup goes by the last extension and ignores case: "PIC.BMP" and "c:\x\pic.dib" both give
// the BMP format. A shortened extension such as "bm" does not match. An empty name has its own
// error, distinct from that of a name with no known extension.
TEST_F(MediaProviderTest, FormatLookupByExtension) {
    struct Case {
        const char* name;
        int result;
        const char* format;
    };
    const Case cases[] = {
        {"PIC.BMP", 0, "kVeaCfFormat_BMP"}, {"c:\\x\\pic.dib", 0, "kVeaCfFormat_BMP"},
        {"pic.bm", MOBJ_ERR_FAILED, ""},     {"sound.wav", 0, "kVeaCfFormat_WAVE"},
        {"SOUND.WAV", 0, "kVeaCfFormat_WAVE"}, {"sound.aiff", 0, "kVeaCfFormat_AIFF"},
        {"SOUND.AIF", 0, "kVeaCfFormat_AIFF"}, {"song.mp3", 0, "kVeaCfFormat_MP3"},
        {"tune.MID", 0, "kVeaCfFormat_MIDI"},  {"voice.vox", 0, "kVeaCfFormat_VOX"},
        {"sun.au", 0, "kVeaCfFormat_AU"},      {"old.bka", MOBJ_ERR_FAILED, ""},
        {"noext", MOBJ_ERR_FAILED, ""},      {"", MOBJ_ERR_NULL, ""},
    };
    for (const Case& c : cases) {
        // The buffer is zeroed anew for each name, so the refused names, whose expected text is
        // empty, cannot pass or fail on what the previous case left behind.
        char buf[64] = {};
        EXPECT_EQ(mobj_format_for_name(c.name, buf, sizeof buf), c.result) << c.name;
        EXPECT_STREQ(buf, c.format) << c.name;
    }
}

TEST_F(MediaProviderTest, ReaderMakesAnAssetOfTheBmpsSize) {
    MediaObject* m = embedded(halves(8, 4), "kVeaCfFormat_BMP");
    IVeaAsset* asset = nullptr;
    char name[32] = {};
    ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0);
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(name, "kVeaCfFormat_BMP");
    // The bounds start at -1 so that a GetBounds that returned success without writing would show.
    // For halves(8, 4) the bottom must be 4 and the right 8, height before width.
    int32_t rect[4] = {-1, -1, -1, -1};
    EXPECT_EQ(asset->vt->GetBounds(asset, rect), VEA_OK);
    EXPECT_EQ(rect[2], 4);   // top, left, bottom, right
    EXPECT_EQ(rect[3], 8);
    // Properties are read through a wrapper, as a script would reach them, so the asset has to be
    // attached before xasset_get_prop can answer for it.
    AssetWrapper w;
    xasset_init(&w);
    ASSERT_EQ(viewer_attach_asset(&w, asset), VEA_OK);
    ScriptValue v;
    ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("size", 0), &v), VEA_OK);
    // The size property counts the bytes of the whole BMP file, headers included, and not just its
    // pixels.
    EXPECT_EQ(ev_get_int(&v), static_cast<int32_t>(halves(8, 4).size()));
    ev_value_free(&v);
    ASSERT_EQ(xasset_get_prop(&w, symd_string_to_symbol("format", 0), &v), VEA_OK);
    ASSERT_EQ(ev_type(&v), EV_STRING);
    // The text kind is checked before the bytes are read, because the characters sit at offset 8
    // of the value itself only for inline text. The script sees "BMP", without the prefix that the
    // reader's format name carries.
    ASSERT_EQ(ev_text_kind(&v), EV_TEXT_INLINE);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.bytes + 8), "BMP");
    ev_value_free(&v);
    // The wrapper goes first, while the asset it is attached to still exists. The test then
    // releases the pointer that make_reader gave it.
    w.ops->destroy(&w);
    asset->vt->Release(asset);
    mobj_free(m);
}

TEST_F(MediaProviderTest, ReaderRefusesWhatItCannotRead) {
    std::vector<uint8_t> not_bmp = halves(8, 4);
    // Byte 0 is the 'B' of the "BM" signature, so changing it alone leaves a file that is sound in
    // every other respect.
    not_bmp[0] = 'X';
    std::vector<uint8_t> cut = halves(8, 4);
    cut.resize(cut.size() - 10);   // rows past the end
    std::vector<uint8_t> far_bits = halves(8, 4);
    // Offset 10 holds the distance from the start of the file to the pixels. The value is the
    // largest positive 32-bit integer, so a reader that adds a row size to it in signed arithmetic
    // would overflow instead of seeing that it lies past the end.
    put32(far_bits, 10, 0x7FFFFFFF);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* format;
        int result;
    };
    // The error tells which reader refused. Bytes that the picture reader rejects give 8008, an
    // empty stream included; bytes that a sound reader rejects give 8012; and a format name
    // without a reader gives MOBJ_ERR_FAILED, though the bytes themselves are a good BMP.
    const Case cases[] = {
        {"not a BMP", not_bmp, "kVeaCfFormat_BMP", 8008},
        {"rows cut short", cut, "kVeaCfFormat_BMP", 8008},
        {"bits past the end", far_bits, "kVeaCfFormat_BMP", 8008},
        {"a format nobody reads", halves(8, 4), "kVeaCfFormat_BKA", MOBJ_ERR_FAILED},
        {"a picture read as MIDI", halves(8, 4), "kVeaCfFormat_MIDI", 8012},
        {"a picture read as a sound", halves(8, 4), "kVeaCfFormat_WAVE", 8012},
        {"no bytes", {}, "kVeaCfFormat_BMP", 8008},
    };
    for (const Case& c : cases) {
        MediaObject* m = embedded(c.bytes, c.format);
        IVeaAsset* asset = nullptr;
        char name[32] = {};
        EXPECT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), c.result) << c.what;
        // A refused read must leave the caller's pointer null, so that nobody releases or attaches
        // half an asset.
        EXPECT_EQ(asset, nullptr) << c.what;
        mobj_free(m);
    }
}

// Every form a BMP file takes (header versions, top-down rows, bit fields,
// run-length streams) reads to an asset of the picture's size.
TEST_F(MediaProviderTest, ReaderReadsEveryFormOfBmp) {
    const tk::BmpRaster raster = tk::tk_bmp_sample();
    for (const tk::BmpForm& form : tk::tk_bmp_forms()) {
        MediaObject* m = embedded(tk::tk_bmp_file(raster, form), "kVeaCfFormat_BMP");
        IVeaAsset* asset = nullptr;
        char name[32] = {};
        // The assertion stops the test before a null asset is used; the form's name in the message
        // tells which layout failed.
        ASSERT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 0) << form.name;
        int32_t rect[4] = {-1, -1, -1, -1};
        EXPECT_EQ(asset->vt->GetBounds(asset, rect), VEA_OK) << form.name;
        // The sample raster is 13 wide and 9 high. Both must come out positive for top-down files
        // too, whose headers store the height as a negative number.
        EXPECT_EQ(rect[2], 9) << form.name;
        EXPECT_EQ(rect[3], 13) << form.name;
        asset->vt->Release(asset);
        mobj_free(m);
    }
}

// Damaged run-length streams and headers are refused as the file is read,
// before anything is drawn: the picture's error comes then, never a blank.
TEST_F(MediaProviderTest, ReaderRefusesDamagedRunLengthStreamsAndHeaders) {
    const tk::BmpRaster raster = tk::tk_bmp_sample();
    // Finds a form by its name. An unknown name records a failure and falls back to the plain
    // form, so the lambda still has a value to return and the test goes on.
    auto form = [](const std::string& name) {
        for (const tk::BmpForm& f : tk::tk_bmp_forms())
            if (f.name == name) return f;
        ADD_FAILURE() << "no form " << name;
        return tk::tk_bmp_plain();
    };
    const tk::BmpForm rle8 = form("RLE8 with escapes");
    const std::vector<uint8_t> good = tk::tk_bmp_file(raster, rle8);
    // Where the run-length stream starts, read from the file's own header. The cases below keep
    // what lies before it and alter what follows, or alter the size fields.
    const uint32_t off = mem_get_u32(good.data() + 10);
    // The stream replaced (its image size with it).
    auto with_stream = [&](std::vector<uint8_t> stream) {
        // Headers and colour table are kept up to the stream, then the file size at offset 2 and
        // the image size at offset 34 are set to match the new stream. A six-byte stream gives off
        // + 6 and 6. With both sizes right, a refusal can come only from the stream's own codes.
        std::vector<uint8_t> b(good.begin(), good.begin() + off);
        put32(b, 2, static_cast<uint32_t>(off + stream.size()));
        put32(b, 34, static_cast<uint32_t>(stream.size()));
        b.insert(b.end(), stream.begin(), stream.end());
        return b;
    };
    std::vector<uint8_t> unknown_header = good;
    // Offset 14 is the info header's own length, which is how a reader tells one header version
    // from another.
    put32(unknown_header, 14, 64);
    // Seven entries written, none counted: 256 announced, past the file's end.
    std::vector<uint8_t> table_past_end = tk::tk_bmp_file(raster, form("52-byte header, 8 bits"));
    // Offset 46 is the count of colours used, and zero at 8 bits stands for the full 256. At four
    // bytes an entry, a table starting at 14 + 52 = 66 would run to byte 1,090.
    put32(table_past_end, 14 + 32, 0);
    std::vector<uint8_t> size_past_bits = good;
    // The stream is good.size() - off bytes long, so the header claims just one byte more than
    // there is.
    put32(size_past_bits, 34, static_cast<uint32_t>(good.size() - off + 1));
    // Two bytes, the length of an end-of-bitmap code, are dropped while the header keeps its old
    // sizes.
    const std::vector<uint8_t> cut(good.begin(), good.end() - 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // In RLE8 a zero byte opens an escape: 0 0 ends a line, 0 1 ends the bitmap, 0 2 is a move
    // followed by its x and y, and a larger second byte counts literal pixels. On the 13 by 9
    // raster, moving 14 right or 10 up leaves the picture, 0 200 wants 200 literals where 3
    // follow, and 0 2 3 lacks its y. The stream 13 2 0 0 13 2 draws two full rows properly but has
    // no 0 1.
    const Case cases[] = {
        {"a delta past the right edge", with_stream({0, 2, 14, 0, 0, 1})},
        {"a delta above the top", with_stream({0, 2, 0, 10, 0, 1})},
        {"rows past the top", with_stream({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1})},
        {"an absolute run past the stream", with_stream({0, 200, 1, 2, 3})},
        {"no end of bitmap", with_stream({13, 2, 0, 0, 13, 2})},
        {"a stream cut inside a delta", with_stream({0, 2, 3})},
        {"the stream cut before its end", cut},
        {"an image size past the bits", size_past_bits},
        {"a header no version has", unknown_header},
        {"a colour table past the end of the file", table_past_end},
    };
    for (const Case& c : cases) {
        MediaObject* m = embedded(c.bytes, "kVeaCfFormat_BMP");
        IVeaAsset* asset = nullptr;
        char name[32] = {};
        EXPECT_EQ(m->ops->make_reader(m, &asset, name, sizeof name), 8008) << c.what;
        EXPECT_EQ(asset, nullptr) << c.what;
        mobj_free(m);
    }
}

}  // namespace mprov_test_t

namespace mprov_replace_t {

using namespace mediatest;

// A viewer as an installed Plux would supply it: the same class, with a
// class and interface precedence of its own.
int g_started = 0;

// Counts its calls, which lets the test tell this viewer's start from that of the provider's own
// viewer.
VeaResult started(MviewIface*) {
    ++g_started;
    return VEA_OK;
}
VeaResult fine(MviewIface*) { return VEA_OK; }

// Builds a table with five working entries; the rest stay null from the zero initialisation, so
// nothing in these tests may call them. The shared interface functions take a different interface
// type, hence the casts.
MviewVtbl make_table() {
    MviewVtbl t{};
    t.QueryInterface = reinterpret_cast<VeaResult (*)(MviewIface*, const VeaGuid*, void**)>(vea_iface_query);
    t.AddRef = reinterpret_cast<uint32_t (*)(MviewIface*)>(vea_iface_add_ref);
    t.Release = reinterpret_cast<uint32_t (*)(MviewIface*)>(vea_iface_release);
    t.Start = started;
    t.Stop = fine;
    return t;
}
// Its address identifies the replacement viewer: the test compares the vt pointer with it.
// Interfaces keep pointing at it, so it has to outlive them.
const MviewVtbl kTable = make_table();

VeaResult class_object(const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_CLASS;
}
// Answers for the viewer interface alone, comparing the whole identifier byte by byte. The output
// is cleared first, so a refusal leaves null behind.
VeaResult get_interface(VeaClassInstance* instance, const VeaGuid*, const VeaGuid* iid, void** out) {
    const VeaGuid viewer = VEA_IID_VIEWER;
    *out = nullptr;
    if (std::memcmp(iid, &viewer, sizeof viewer) != 0) return VEA_E_NO_INTERFACE;
    return vea_iface_create(instance, &kTable, out);
}
VeaResult init(VeaClassInstance*) { return VEA_OK; }
void destroy(VeaClassInstance*) {}
VeaResult class_form(const VeaGuid*, uint32_t* size, VeaInitFn* i, VeaDestroyFn* d) {
    *size = mprov_size(0);
    *i = init;
    *d = destroy;
    return VEA_OK;
}
VeaResult can_unload() { return VEA_OK; }
// Returns the class table in memory from the host's allocator and hands it over through out. Two
// entries name the same viewer class, one for each interface, and the zeroed third marks the end,
// since no count is returned.
VeaResult class_info(VeaAllocator* a, VeaClassInfo** out) {
    auto* t = static_cast<VeaClassInfo*>(veak_alloc(a, 3 * sizeof(VeaClassInfo)));
    if (!t) return VEA_E_OUT_OF_MEMORY;
    t[0] = VeaClassInfo{VEA_CLSID_VIEWER, 1, VEA_IID_CLASS_FACTORY, 1};
    t[1] = VeaClassInfo{VEA_CLSID_VIEWER, 1, VEA_IID_VIEWER, 1};
    std::memset(&t[2], 0, sizeof t[2]);
    *out = t;
    return VEA_OK;
}

class MediaProviderReplaced : public MediaWorld {
protected:
    // Registration has to come before the host starts, since that is when the viewer is chosen and
    // started. The counter and the list of shown alerts are cleared first because both outlive a
    // single test.
    void before_host() override {
        g_started = 0;
        pf::ui_clear_shown();
        ASSERT_EQ(vea_register_builtin_provider(class_object, get_interface, class_form, can_unload, class_info),
                  VEA_OK);
    }
};

TEST_F(MediaProviderReplaced, AnInstalledViewerTakesThePlaceOfTheProvidersWithoutAlert) {
    EXPECT_EQ(g_started, 1) << "the installed viewer started, not the provider's";
    ASSERT_NE(viewer_get(), nullptr);
    // The same table address shows that viewer_get() gives the replacement itself, not merely a
    // viewer that behaves like it.
    EXPECT_EQ(reinterpret_cast<MviewIface*>(viewer_get())->vt, &kTable);
    EXPECT_TRUE(pf::ui_shown().empty()) << "no duplicate-class alert";
    // The provider's other classes still serve.
    MediaObject* m = made(MOBJ_EMBEDDED);
    const std::vector<uint8_t> form = embedded_part("kVeaCfFormat_BMP", halves(4, 2));
    ASSERT_EQ(m->ops->load(m, form.data(), static_cast<uint32_t>(form.size())), 0);
    uint32_t n = 0;
    EXPECT_EQ(m->ops->data_size(m, &n, 0), 0);
    // The size is that of the BMP alone; the format name packed around it by embedded_part does
    // not count.
    EXPECT_EQ(n, halves(4, 2).size());
    mobj_free(m);
}

}  // namespace mprov_replace_t
