// GetIconContents of a Display icon whose graphic embeds an imported BMP
// picture: the provider's reader takes it, so its format is "BMP".
#include "../../flow/sfgen/sffix.h"
#include "playback/mimpsvc.h"
#include "tests/media/play/mediafix.h"

namespace contents_test_t {

using namespace mediatest;

// The number under which the script function GetIconContents is called here.
constexpr int kGetIconContents = 31331;

// Builds on SfWorld rather than MediaWorld, so it registers the provider and starts and stops the
// host itself. Each test calls build with its own picture record.
class ImportedMediaContents : public SfWorld {
protected:
    void build(const std::vector<uint8_t>& picture) {
        ASSERT_EQ(mprov_register(), VEA_OK);
        inet_test_set_trust_mode(1);
        ASSERT_EQ(vea_start_host(), VEA_OK);
        inet_test_set_trust_mode(0);
        mimpsvc_install();
        tk::IconTree t = tree();
        graphic(t, 60, tk::PigBuilder({0, 0, 200, 100}).picture({10, 20, 50, 40}, 0, {}, picture).bytes());
        display(t, 12, 1, DisplaySettings{60});
        start(t);
        // Set last, so TearDown stops the host only after a build that ran to its end.
        host_up_ = true;
    }
    void TearDown() override {
        if (host_up_) {
            vea_stop_host();
            vea_clear_builtin_providers();
        }
        SfWorld::TearDown();
    }
    // Calls the function on the icon's id and turns the returned list into text. The text is
    // copied out of its locked block before the block is unlocked and freed; a zero handle gives
    // an empty string.
    static std::string contents(uint16_t icon) {
        ScriptValue r = call(kGetIconContents, {int_value(static_cast<int32_t>(id(icon)))});
        MemHandle h = list_value_to_text(&r, 1, 0, 0, 0);
        std::string s = h ? static_cast<const char*>(mem_lock(h)) : "";
        if (h) {
            mem_unlock(h);
            mem_free(h);
        }
        ev_value_free(&r);
        return s;
    }
    bool host_up_ = false;
};

TEST_F(ImportedMediaContents, AnEmbeddedBmpIsAnInternalBmpImage) {
    build(record(6, embedded_part("kVeaCfFormat_BMP", halves(8, 4))));
    EXPECT_EQ(contents(12), "[[#rect:rect(10, 20, 50, 40), #type:#image, #filename:\"\", #storage:#internal, "
                            "\"Format\":\"BMP\"]]");
}

// The picture bytes are the same BMP as in the test above and only the format name differs, so the
// stored name decides the reader and the bytes do not.
TEST_F(ImportedMediaContents, APictureNoReaderTakesIsUnknown) {
    build(record(6, embedded_part("kVeaCfFormat_WAVE", halves(8, 4))));
    EXPECT_EQ(contents(12), "[[#rect:rect(10, 20, 50, 40), #type:#image, #filename:\"\", #storage:#internal, "
                            "\"Format\":\"UNK\"]]");
}

}  // namespace contents_test_t
