// Sound icons in the flow: repeat kinds, perpetual sounds, the kernel's
// wait, queued icons, polling, rates, formats, alerts and the mends.
#include <cstring>

#include <sndfile.h>

#include "sndfix.h"
#include "flow/exerase.h"
#include "playback/exsndint.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "script/sysvar.h"
#include "shell/mem.h"
#include "playback/mprov.h"
#include "plugin/veahost.h"
#include "store/chunk.h"
#include "testkit/sndenc.h"
#include "testkit/sound.h"
#include "testkit/movie.h"
#include "media/fm.h"
#include "platform/gdi/gdi.h"
#include "store/fref.h"
#include "store/fsp.h"

namespace soundicon_test_t {

using namespace sndtest;

// Runs Sound icons through the flow kernel and checks which sounds start, when the flow waits, and
// what the queries and alerts report. A test builds an icon tree, starts it, lets the flow run and
// compares the lines logged by the recording device; the fake clock moves only when told, so ends
// and polls come at exact times. Some tests swap that device for the real provider and read the
// headless backend's voices instead. Those must start the plug-in host first and undo everything
// at their end. A second suite covers children timed against a sound.
constexpr int kN = 1, kM = 2;

class SoundIcon : public SoundTest {};

int32_t sysvar_int(int id, NodeId icon) {
    ScriptValue v;
    sysvar_get_value(0, id, icon, &v);
    // The integer is taken out before the value is freed, since the free may release what it
    // holds.
    const int32_t n = ev_get_int(&v);
    ev_value_free(&v);
    return n;
}

// The two numbers after the parent are the repeat kind (0 once, 1 a number of times, 2 until a
// condition) and the concurrency (0 waits, 1 runs beside the flow, 2 perpetual). In the log, rate
// 65536 is normal speed in 16.16 fixed point, and loops 0 means until stopped.
TEST_F(SoundIcon, RepeatKindsByTimesAndUntil) {
    tk::IconTree t = tree();
    sound(t, 2, 1, 0, 0);
    sound(t, 3, 1, 1, 0, {{EXSOUND_EXPR_TIMES, "3"}});
    sound(t, 4, 1, 1, 0, {{EXSOUND_EXPR_TIMES, "0"}});           // plays nothing
    // Only icon 8 sets m, and it comes after this one, so the condition is false on entry and the
    // sound starts.
    sound(t, 5, 1, 2, 0, {{EXSOUND_EXPR_UNTIL, "m > 5"}});       // until stopped
    sound(t, 6, 1, 2, 0, {{EXSOUND_EXPR_UNTIL, "1"}});           // already true: nothing
    sound(t, 7, 1, 2, 2, {{EXSOUND_EXPR_UNTIL, "1"}});           // perpetual plays anyway
    calc(t, 8, 1, "m := 7");
    start(t);
    run();
    // One line only: icon 2 holds the flow, so icon 3 has not been reached.
    EXPECT_EQ(dev().log, (std::vector<std::string>{"start 2 rate 65536 loops 1"}));
    EXPECT_EQ(exk_get_current_icon(), id(2));
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT) << "the flow waits for the sound";
    end_voice();
    run();
    EXPECT_EQ(dev().log.back(), "start 3 rate 65536 loops 3");
    end_voice();
    run();
    EXPECT_EQ(dev().log.back(), "start 5 rate 65536 loops 0") << "icon 4 played nothing";
    end_voice();
    run();
    // When icon 5 ends, a single run passes icon 6, starts icon 7 and goes on to the calculation.
    // Icon 7 has the same true condition as icon 6, but it is perpetual and plays once.
    EXPECT_EQ(dev().log.back(), "start 7 rate 65536 loops 1") << "icon 6 played nothing";
    EXPECT_EQ(var(kM), 7) << "a perpetual sound does not hold the flow";
    EXPECT_EQ(exsound_get_playing_icon(), id(7));
    EXPECT_EQ(exk_flow_ended(), 1);
}

TEST_F(SoundIcon, APerpetualSoundStartsOnceItsStartWhenTurnsTrue) {
    tk::IconTree t = tree();
    tk::TreeIcon& s = sound(t, 2, 1, 0, 2, {{EXSOUND_EXPR_START, "n = 1"}});
    // The condition's trigger is stored beside it, under the expression's tag plus an offset. It
    // names variable n, so a change of n marks the condition to be looked at again.
    s.attrs.push_back(tk::tk_attr_bytes(EXSOUND_EXPR_START + EXTRIG_ATTR_OFFSET, trigger_on_variable(kN)));
    calc(t, 3, 1, "m := 1");
    start(t);
    run();
    // n is not yet 1 on entry, so nothing starts, and the flow still passes on to the calculation.
    EXPECT_TRUE(dev().log.empty());
    EXPECT_EQ(var(kM), 1);
    ASSERT_TRUE(exvar_set_int(0, kN, 0, 1));
    // The assignment only marks the trigger. The marked ones are run here by hand, as the flow is
    // not running at this point.
    extrig_run_marked();
    EXPECT_EQ(dev().log, (std::vector<std::string>{"start 2 rate 65536 loops 1"}));
    EXPECT_EQ(sysvar_int(SVID_SoundPlaying, 0), 1);
    EXPECT_EQ(sysvar_int(SVID_MediaPlaying, id(2)), 1);
}

TEST_F(SoundIcon, RatesInPercentAndTheSeekOfMediaSeek) {
    tk::IconTree t = tree();
    sound(t, 2, 1, 0, 1);
    sound(t, 3, 1, 0, 1, {{EXSOUND_EXPR_RATE, "33"}});
    content(t, sound(t, 4, 1, 0, 1), 60, sound_header(22050, 1, 16, 4, 0, 22050));
    start(t);
    int32_t rate = 0;
    EXPECT_EQ(exsound_get_rate(id(2), &rate), 0);
    EXPECT_EQ(rate, 100) << "normal speed";
    EXPECT_EQ(exsound_get_rate(id(3), &rate), 0);
    // 33 x 655.36 = 21626.88 is stored as 21626, and 21626 / 655.36 = 32.998 comes back as 32.
    EXPECT_EQ(rate, 32) << "33 x 655.36 truncated, back in percent truncated";
    // Icon 1 holds the others and is no Sound icon, so it has no rate to give.
    EXPECT_EQ(exsound_get_rate(id(1), &rate), EXSOUND_ERR_NULL);
    EXPECT_EQ(exsound_play_icon(id(4), 1), 0);
    const SfServices& s = evsf_services();
    // The script functions reach the Sound module through this table, so both entries must be
    // filled before they are called.
    ASSERT_TRUE(s.exsound_ms_to_samples && s.exsound_seek);
    int32_t samples = 0;
    ASSERT_EQ(s.exsound_ms_to_samples(id(4), 500, &samples), 1);
    // 500 ms at 22050 samples a second are 11025 samples.
    EXPECT_EQ(samples, 11025);
    // The two services report success differently: the conversion returns 1, the seek returns 0.
    EXPECT_EQ(s.exsound_seek(samples), 0);
    EXPECT_EQ(dev().log.back(), "seek 11025");
    // The position is the one the recording device kept from the seek, while the length is the
    // sample count in the stored header.
    EXPECT_EQ(sysvar_int(SVID_MediaPosition, id(4)), 11025);
    EXPECT_EQ(sysvar_int(SVID_MediaLength, id(4)), 22050);
}

TEST_F(SoundIcon, RateConversionsAreTruncatedAndClamped) {
    const struct {
        double percent;
        int32_t fixed;
    } cases[] = {{100, 0x10000}, {150, 98304}, {33, 21626}, {0, 1}, {-20, 1}, {1e12, 0x7FFFFFFF}, {0.0001, 1}};
    for (const auto& c : cases) EXPECT_EQ(exsound_rate_from_percent(c.percent), c.fixed) << c.percent;
}

TEST_F(SoundIcon, RateCodesGiveTheirRatesOrTheStoredDouble) {
    const struct {
        int code;
        double rate;
        int known;
    } cases[] = {{1, 5563.6363525390625, 1}, {2, 7418.18180847168, 1}, {3, 11025, 1}, {5, 11025, 1},
                 {4, 22050, 1}, {6, 22050, 1}, {0, 8000.5, 0}, {9, 8000.5, 0}};
    const double stored = 8000.5;
    uint64_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    for (const auto& c : cases) {
        double out = 0;
        // The stored double is passed as two 32-bit halves, low half first, and the last argument
        // scales the result. Code 3 gives 22050 here. Code 9 gives 16001 from the stored 8000.5
        // and returns 0 to say that the code was not known.
        EXPECT_EQ(exsound_rate_from_code(&out, c.code, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), 2.0),
                  c.known);
        EXPECT_DOUBLE_EQ(out, c.rate * 2.0) << c.code;
    }
}

TEST_F(SoundIcon, TheFormatRecordComesFromA48ByteHeader) {
    const std::vector<uint8_t> h = sound_header(44100, 2, 8, 3, 0, 11025);
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    // The record is six 32-bit fields: the samples, a zero, the channels, the bits, and the rate
    // twice. Code 3 and the header's rate field both say 11025.
    ASSERT_EQ(exsound_format_from_header(h.data(), 48, rec), 0);
    EXPECT_EQ(mem_get_u32(rec + 0), 44100u);
    EXPECT_EQ(mem_get_u32(rec + 4), 0u);
    EXPECT_EQ(mem_get_u32(rec + 8), 2u);
    EXPECT_EQ(mem_get_u32(rec + 12), 8u);
    EXPECT_EQ(mem_get_u32(rec + 16), 11025u);
    EXPECT_EQ(mem_get_u32(rec + 20), 11025u);
    // A shorter content gives a zeroed record and 8006.
    std::memset(rec, 0xEE, sizeof rec);
    // One byte short of a header. The record was filled with 0xEE first, so the zeros below show
    // that the refusal clears it and leaves no old values behind.
    EXPECT_EQ(exsound_format_from_header(h.data(), 47, rec), EXSOUND_ERR_REFUSED);
    for (uint8_t b : rec) EXPECT_EQ(b, 0);
}

TEST_F(SoundIcon, AShortContentHasNoFormatAndConvertsNothing) {
    tk::IconTree t = tree();
    // 20 bytes are too few for the 48-byte header, while icon 3 below has a whole header in which
    // each source of a rate is zero.
    content(t, sound(t, 2, 1, 0, 1), 60, std::vector<uint8_t>(20, 9));
    content(t, sound(t, 3, 1, 0, 1), 61, sound_header(1000, 1, 8, 0, 0, 0));   // no rate at all
    start(t);
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    EXPECT_EQ(exsound_get_format(id(2), rec, sizeof rec, 0), EXSOUND_ERR_REFUSED);
    EXPECT_EQ(exsound_get_format(id(2), nullptr, 0, 0), EXSOUND_ERR_NULL);
    // Starts at -1, so the 0 expected after the conversion must have been written by it.
    int32_t out = -1;
    EXPECT_EQ(exsound_ms_to_samples(id(2), 100, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(exsound_samples_to_ms(id(3), 100, &out), EXSOUND_ERR_REFUSED) << "a rate of 0 divides nothing";
    // The size counts the stored bytes and does not depend on their making a readable header.
    EXPECT_EQ(exsound_get_file_size(id(2)), 20);
    EXPECT_EQ(sysvar_int(SVID_SoundBytes, id(3)), 48);
}

// A stored file reference to a disk path or a URL.
std::vector<uint8_t> stored_reference(const std::string& where) {
    std::vector<uint8_t> out;
    FileSpec* spec = nullptr;
    // Text that begins with "http" makes a URL reference; anything else is taken as a disk path.
    const bool url = where.rfind("http", 0) == 0;
    StoredFileRef* ref = fsp_new_fileref();
    const int made = url ? fsp_new_url_from_text(where.c_str(), &spec) : fsp_new_from_path(where.c_str(), &spec);
    if (ref && made == 0 && fsp_fileref_set_from_spec(ref, spec) == 0) {
        // The stored size is asked for first, so the vector has its full length before the
        // reference is written into it. A failure at any step gives an empty vector, which the
        // callers can test for.
        out.resize(xfsp_fileref_stored_size(ref, 0));
        if (xfsp_fileref_write(ref, out.data(), 0) != 0) out.clear();
    }
    fsp_release(spec);
    if (ref) fsp_free_fileref(ref);
    return out;
}

TEST_F(SoundIcon, SoundBytesCountsTheContentOrTheExternalFile) {
    // Files of different lengths, so the result shows which reference was followed.
    write_file("CHIME.WAV", std::vector<uint8_t>(1234, 7));
    write_file("OTHER.WAV", std::vector<uint8_t>(99, 7));
    const std::vector<uint8_t> chime = stored_reference("C:\\CHIME.WAV");
    const std::vector<uint8_t> other = stored_reference("C:\\OTHER.WAV");
    const std::vector<uint8_t> missing = stored_reference("C:\\GONE.WAV");
    const std::vector<uint8_t> url = stored_reference("http://example.com/sounds/chime.wav");
    ASSERT_FALSE(chime.empty());
    ASSERT_FALSE(url.empty());
    // Five locations, the first running past the end.
    const std::vector<uint8_t> damaged = {1, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    // References are looked for at tags 1700 to 1999, and the lowest one wins; tag 2000 is ignored
    // and the 48 stored bytes count. A file on disk beats the stored record's size, which is used
    // only for a URL. A missing file or a damaged reference gives 0 and does not fall back to the
    // content.
    const struct {
        const char* what;
        std::vector<std::pair<uint16_t, const std::vector<uint8_t>*>> refs;
        int64_t info_bytes;   // the stored record's size (none when negative)
        int32_t bytes;
    } cases[] = {
        {"stored in the piece", {}, -1, 48},
        {"a file at the first reference attribute", {{1700, &chime}}, -1, 1234},
        {"a file at the last reference attribute", {{1999, &chime}}, 5555, 1234},
        {"past the range the content counts", {{2000, &chime}}, -1, 48},
        {"the first reference wins", {{1750, &chime}, {1800, &other}}, -1, 1234},
        {"a file that is not there", {{1700, &missing}}, -1, 0},
        {"a URL: the stored record's size", {{1700, &url}}, 5555, 5555},
        {"a URL without a stored record", {{1700, &url}}, -1, 0},
        {"a damaged reference", {{1700, &damaged}}, -1, 0},
    };
    tk::IconTree t = tree();
    uint16_t number = 2;
    for (const auto& c : cases) {
        tk::TreeIcon& s = sound(t, number, 1, 0, 1);
        // Each case has an icon of its own, numbered from 2, and a store object at 60 plus that
        // number, so no two cases share content.
        content(t, s, 60 + number, sound_header(1000, 1, 8, 3, 0, 11025));
        for (const auto& [tag, bytes] : c.refs)
            s.attrs.push_back(tk::tk_attr_bytes(tag, *bytes));
        ++number;
    }
    start(t);
    const int open_before = fs_open_count();
    // Back to the first icon, so cases and icons pair up again in the same order.
    number = 2;
    for (const auto& c : cases) {
        // The recording device answers with one size at a time, so it is set before each query.
        dev().info_bytes = c.info_bytes;
        EXPECT_EQ(sysvar_int(SVID_SoundBytes, id(number)), c.bytes) << c.what;
        EXPECT_EQ(exsound_get_file_size(id(number)), c.bytes) << c.what;
        ++number;
    }
    EXPECT_EQ(exsound_get_file_size(id(1)), 0) << "not a Sound icon";
    // Each external file is opened to be measured. The count taken before the loop shows that none
    // stays open.
    EXPECT_EQ(fs_open_count(), open_before) << "the external files were closed";
}

TEST_F(SoundIcon, TheFormatRecordReadsTheChunkListItIsGiven) {
    const std::vector<uint8_t> own = sound_header(22050, 1, 16, 4, 0, 22050);
    const std::vector<uint8_t> other = sound_header(44100, 2, 8, 3, 0, 11025);
    tk::IconTree t = tree();
    content(t, sound(t, 2, 1, 0, 1), 60, own);
    content(t, sound(t, 3, 1, 0, 1), 61, other);
    // The same header cut after 20 bytes, the rest in a second object.
    content_in_parts(t, sound(t, 4, 1, 0, 1), 62,
                     {std::vector<uint8_t>(other.begin(), other.begin() + 20),
                      std::vector<uint8_t>(other.begin() + 20, other.end())});
    content(t, sound(t, 5, 1, 0, 1), 64, std::vector<uint8_t>(20, 9));
    start(t);
    const struct {
        const char* what;
        uint16_t lister;   // the icon whose chunk list is passed (0: none)
        int result;
        uint32_t samples, channels, bits, per_second;
    } cases[] = {
        {"no list: the icon's own content", 0, 0, 22050, 1, 16, 22050},
        {"its own list", 2, 0, 22050, 1, 16, 22050},
        {"another content's list", 3, 0, 44100, 2, 8, 11025},
        {"a header over two chunks", 4, 0, 44100, 2, 8, 11025},
        {"a list too short for the header", 5, EXSOUND_ERR_REFUSED, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A list of 0 makes the reader use the icon's own content. Otherwise the list decides,
        // even though icon 2 is asked each time.
        const LongList list = c.lister ? chunk_get_node_list(id(c.lister)) : 0;
        uint8_t rec[EXSOUND_FORMAT_SIZE];
        std::memset(rec, 0xEE, sizeof rec);
        EXPECT_EQ(exsound_get_format(id(2), rec, sizeof rec, list), c.result) << c.what;
        EXPECT_EQ(mem_get_u32(rec + 0), c.samples) << c.what;
        EXPECT_EQ(mem_get_u32(rec + 8), c.channels) << c.what;
        EXPECT_EQ(mem_get_u32(rec + 12), c.bits) << c.what;
        EXPECT_EQ(mem_get_u32(rec + 20), c.per_second) << c.what;
        if (list) {
            // The reader must not free or change a list it was handed. It still has its owner
            // here, and the test frees it.
            EXPECT_EQ(chunk_get_owner(list), id(c.lister)) << c.what << ": the caller's list is kept";
            chunk_free_list(list);
        }
    }
    // A shorter record takes only its first bytes.
    const LongList list = chunk_get_node_list(id(3));
    uint8_t rec[EXSOUND_FORMAT_SIZE];
    std::memset(rec, 0xEE, sizeof rec);
    // With 12 bytes of room the samples, the zero field and the channels fit. Byte 12, where the
    // bits would start, keeps its filling.
    EXPECT_EQ(exsound_get_format(id(2), rec, 12, list), 0);
    EXPECT_EQ(mem_get_u32(rec + 8), 2u);
    EXPECT_EQ(rec[12], 0xEE);
    chunk_free_list(list);
}

TEST_F(SoundIcon, TwoPollsWithin100msServiceOnceAndAnEndInAPollIsDeferred) {
    tk::IconTree t = tree();
    sound(t, 2, 1, 0, 1);
    start(t);
    ASSERT_EQ(exsound_play_icon(id(2), 0), 0);
    // Taken after the start, so that services made while starting do not count.
    const int before = dev().services;
    exsound_poll();
    exsound_poll();
    // The clock has not moved between the two polls, so the second does nothing. After 100 ms the
    // next one services the device again.
    EXPECT_EQ(dev().services, before + 1);
    pf::clock_advance(100);
    exsound_poll();
    EXPECT_EQ(dev().services, before + 2);

    // A trigger run by the poll's step event stops the sound: the finish
    // waits for the next poll.
    extrig_set_handler(EXTRIG_KIND_SOUND, nullptr);
    // Sets by hand the mark a running poll carries, so the stop behaves as if it came from inside
    // one.
    exsound_state().in_poll = 1;
    exsound_stop(1);
    EXPECT_EQ(exsound_is_playing(), 1) << "deferred while polling";
    EXPECT_EQ(exsound_state().end_pending, 1);
    // The mark must be cleared before the poll task runs, since a stop made while it is set is
    // only noted and not carried out.
    exsound_state().in_poll = 0;
    exsound_poll_task();
    EXPECT_EQ(exsound_is_playing(), 0);
}

TEST_F(SoundIcon, TheWaitEndsWithTheSoundAndAQueuedIconEntersWithItsCalculation) {
    tk::IconTree t = tree();
    sound(t, 2, 1, 0, 1);                                // concurrent: the flow goes on
    tk::TreeIcon& q = sound(t, 3, 1, 0, 0, {}, true);    // waits for the previous sound
    // The calculation adds to n and does not just set it, so a second run while the icon is
    // waiting to enter would show as 2.
    q.flag20 = true;   // it has an entry calculation
    q.attrs.push_back(tk::tk_attr_bytes(1001, tk::tk_compile("n := n + 1", vars)));
    calc(t, 4, 1, "m := 4");
    start(t);
    run();
    EXPECT_EQ(dev().log, (std::vector<std::string>{"start 2 rate 65536 loops 1"}));
    // A different state from the wait further down: here icon 3 has not been entered and waits for
    // icon 2's sound. Later it has been entered and waits for its own.
    EXPECT_EQ(exk_get_state(), EXK_ST_SOUND_WAIT);
    EXPECT_EQ(var(kN), 0);
    end_voice();
    run();
    EXPECT_EQ(var(kN), 1) << "entered once, its calculation run once";
    EXPECT_EQ(dev().log.back(), "start 3 rate 65536 loops 1");
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    end_voice();
    run();
    EXPECT_EQ(var(kM), 4);
    EXPECT_EQ(var(kN), 1);
}

TEST_F(SoundIcon, Alert90OnceThenSilencedAndWithoutADevice) {
    ASSERT_TRUE(alerts_up());
    tk::IconTree t = tree();
    sound(t, 12, 1, 0, 1);
    start(t);
    // Esc picks the second button, "Don't Show Further Errors".
    dev().start_error = 8006;
    EXPECT_EQ(exsound_play_icon(id(12), 0), 8006);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_NE(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT).find("in icon \"S12\".  The internal sound driver"),
              std::string::npos)
        << pf::ui_shown()[0].item_text(MSG_ITEM_TEXT);
    EXPECT_EQ(exsound_alerts_off(), 1);
    // Silencing hides the alert but does not change the result: the caller still gets the error.
    EXPECT_EQ(exsound_play_icon(id(12), 0), 8006);
    EXPECT_EQ(pf::ui_shown().size(), 1u) << "silenced for the run";
    EXPECT_EQ(exsound_is_playing(), 0);

    // No device: the player refuses and the alert path runs (silenced here).
    exsound_reset_alerts();
    exsound_set_device(nullptr);
    // Answers each dialog as it opens by pressing and releasing Return, which picks Continue.
    // Without the hook's input the modal loop would have no answer of this kind.
    pf::ui_set_modal_hook(
        [](pf::HWND, const pf::UiShown&, void*) {
            for (pf::InputKind k : {pf::InputKind::KeyDown, pf::InputKind::KeyUp}) {
                pf::InputEvent e;
                e.kind = k;
                e.vk = pf::VK_RETURN;
                pf::backend_headless()->push_input(e);
            }
        },
        nullptr);
    EXPECT_EQ(exsound_play_icon(id(12), 0), EXSOUND_ERR_REFUSED);
    // The list of shown alerts was not cleared, so this is the earlier one and the one just shown.
    EXPECT_EQ(pf::ui_shown().size(), 2u);
    EXPECT_EQ(exsound_alerts_off(), 0) << "Continue keeps the alerts";
    EXPECT_EQ(sysvar_int(SVID_SoundAvailable, 0), 0);
    alerts_down();
}

TEST_F(SoundIcon, ABlockPassedTwiceIsKeptNotFreed) {
    tk::IconTree t = tree();
    start(t);
    const MemHandle block = mem_alloc(64, 0);
    ASSERT_NE(block, 0u);
    ASSERT_EQ(exsound_play(id(1), nullptr, block, 0, 1, 1, 1, 0), 0);
    // Starting a sound ends the one before it, and an ended sound frees its block. As the old and
    // the new block are the same here, that free has to be left out, or the new sound would play
    // from freed memory.
    ASSERT_EQ(exsound_play(id(1), nullptr, block, 0, 1, 1, 1, 0), 0);
    EXPECT_NE(mem_peek(block), nullptr) << "the playing block handed in again is the new sound's";
    // The second play logs a stop for the first sound and then its own start.
    EXPECT_EQ(dev().log.size(), 3u);   // start, stop, start
    EXPECT_EQ(dev().log[2], "start 1 rate 65536 loops 1 data");
    exsound_stop(1);
    EXPECT_EQ(mem_peek(block), nullptr) << "finishing frees the block it owns";
}

// A record group: tagged items ended by tag 0.
std::vector<uint8_t> group_of(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& items) {
    std::vector<uint8_t> g;
    for (const auto& [tag, data] : items) {
        // Each item is a 16-bit tag and a 16-bit size, low byte first, followed by its data. The
        // size gives the true length without the padding.
        g.insert(g.end(), {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(data.size()),
                           static_cast<uint8_t>(data.size() >> 8)});
        g.insert(g.end(), data.begin(), data.end());
        // Pads to an even length so the next tag starts on an even byte: three data bytes take
        // four.
        if (data.size() % 2) g.push_back(0);
    }
    // The closing tag has no size after it.
    g.insert(g.end(), {0, 0});
    return g;
}

TEST_F(SoundIcon, AButtonSoundIsReadAsItsDescriptionSays) {
    const std::vector<uint8_t> wave = tk::tk_wave_tone(100, 11025, 1, 8);
    // The description: an imported-media record of the WAVE format.
    const std::vector<uint8_t> described = tk::tk_embedded_sound_record("kVeaCfFormat_WAVE", wave);
    const std::vector<uint8_t> l3 = tk::tk_l3snd_tone(100, 11025);
    // The two numbers name the tags of the description and the data in the group. Without a
    // readable description the data is played as the system's own sound, which the log shows by
    // the absence of a media part. Without data nothing starts, however good the description.
    const struct {
        const char* what;
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> items;
        int description, data;
        const char* started;   // the device's start line; null: nothing plays
    } cases[] = {
        {"described as WAVE", {{1, described}, {8, wave}}, 1, 8, "start 1 rate 65536 loops 1 data media kVeaCfFormat_WAVE"},
        {"another state's items", {{3, described}, {10, wave}}, 3, 10,
         "start 1 rate 65536 loops 1 data media kVeaCfFormat_WAVE"},
        {"no description: the system's own sound", {{8, l3}}, 1, 8, "start 1 rate 65536 loops 1 data"},
        {"a description that does not read", {{1, {9, 9, 9}}, {8, l3}}, 1, 8, "start 1 rate 65536 loops 1 data"},
        {"a description without data", {{1, described}}, 1, 8, nullptr},
        {"an empty data item", {{1, described}, {8, {}}}, 1, 8, nullptr},
    };
    // Embedded media reads through the plug-in host's memory streams.
    mprov_register();
    // Comes after the provider is registered and before a record is read.
    ASSERT_EQ(vea_start_host(), VEA_OK);
    tk::IconTree t = tree();
    uint16_t group = 70;
    for (const auto& c : cases) {
        tk::StoreObject o;
        o.number = group++;
        o.data = group_of(c.items);
        t.extra.push_back(o);
    }
    start(t);
    // The upper half of a node id is its file number, which the button call takes along with the
    // group's object number.
    const int file = static_cast<int>(id(1) >> 16);
    group = 70;
    for (const auto& c : cases) {
        // Starting a new sound may log a stop first, so only the last line is compared. Where
        // nothing should play, the log must stay empty, which also shows that the sound already
        // playing was left alone.
        dev().log.clear();
        exsound_play_button_sound(file, group++, c.description, c.data);
        if (c.started) {
            ASSERT_FALSE(dev().log.empty()) << c.what;
            EXPECT_EQ(dev().log.back(), c.started) << c.what;
            EXPECT_EQ(exsound_get_playing_icon(), id(1)) << c.what;
        } else {
            EXPECT_TRUE(dev().log.empty()) << c.what;
        }
    }
    exsound_play_button_sound(file, 99, 1, 8);   // no such group
    EXPECT_EQ(exsound_get_playing_icon(), id(1)) << "the last sound plays on";
    // The same button clicked again replaces its sound and its media.
    exsound_play_button_sound(file, 70, 1, 8);
    exsound_play_button_sound(file, 70, 1, 8);
    EXPECT_EQ(dev().log.back(), "start 1 rate 65536 loops 1 data media kVeaCfFormat_WAVE");
    exsound_stop(1);

    // The provider reads the data as the description says: the WAVE file
    // and the system's own sound both open their voice.
    ASSERT_TRUE(alerts_up());   // a sound that cannot start shows alert 90
    // The recording device is taken out first, so the provider's own device is the one that plays
    // from here on.
    exsound_set_device(nullptr);
    exsound_use_provider();
    pf::HeadlessBackend* hb = pf::backend_headless();
    ASSERT_NE(hb, nullptr);
    hb->clear_voices();
    // Group 70 holds a WAVE with its description and group 72 the system's own sound without one.
    // Both tones have 100 frames at 11025 in 8 bits, so one set of checks serves both.
    for (uint16_t g : {70, 72}) {
        exsound_play_button_sound(file, g, 1, 8);
        ASSERT_FALSE(hb->voices().empty()) << g;
        const pf::WaveNote& open = hb->voices().front();
        EXPECT_EQ(open.kind, pf::WaveNoteKind::Open) << g;
        EXPECT_EQ(open.frames, 100u) << g;
        EXPECT_EQ(open.format.rate, 11025u) << g;
        EXPECT_EQ(open.format.bits, 8u) << g;
        exsound_stop(1);
        // Emptied each time, so the first note in the next round is that sound's open.
        hb->clear_voices();
    }
    EXPECT_TRUE(pf::ui_shown().empty()) << "no alert";
    alerts_down();
    // The button's media goes first, then the provider and the host it reads through. The built-in
    // providers are cleared last.
    exsound_drop_button_media();
    exsound_drop_provider();
    vea_stop_host();
    vea_clear_builtin_providers();
}

// Through the player's own provider: on a machine without sound output a
// sound still plays, silently, for its length; a sound whose data cannot
// be decoded shows alert 90, whose text names the data as the cause.
TEST_F(SoundIcon, WithoutSoundOutputSoundsPlaySilentlyAndUndecodableOnesNameTheirCause) {
    std::vector<uint8_t> compressed = tk::tk_wave_tone(100, 11025, 1, 16);
    // Byte 20 is the low byte of the format tag: 12 bytes of RIFF header and 8 of chunk header
    // come before it.
    compressed[20] = 2;   // the format tag: not PCM
    std::vector<uint8_t> cut = tk::tk_l3snd_tone(1000, 11025);
    // 152 bytes remain after the 48-byte header, which still promises 1000 frames.
    cut.resize(200);      // frames past the end
    const struct {
        const char* what;
        std::vector<uint8_t> record;
        bool plays;
    } cases[] = {
        {"PCM WAVE", tk::tk_embedded_sound_record("kVeaCfFormat_WAVE", tk::tk_wave_tone(11025, 11025, 1, 16)), true},
        {"compressed WAVE", tk::tk_embedded_sound_record("kVeaCfFormat_WAVE", compressed), false},
        {"damaged L3Snd", tk::tk_embedded_sound_record("kVeaCfFormat_L3Snd", cut), false},
    };
    mprov_register();
    ASSERT_EQ(vea_start_host(), VEA_OK);
    tk::IconTree t = tree();
    uint16_t number = 20;
    // Tag 54 holds the icon's imported-media record. Icons count up from 20, in the order of the
    // cases.
    for (const auto& c : cases) sound(t, number++, 1, 0, 1).attrs.push_back(tk::tk_attr_bytes(54, c.record));
    start(t);
    ASSERT_TRUE(alerts_up());
    exsound_set_device(nullptr);
    exsound_use_provider();
    pf::HeadlessBackend* hb = pf::backend_headless();
    ASSERT_NE(hb, nullptr);
    // Takes the output away but keeps the backend, which still notes the voices that run silently.
    hb->set_wave_device(false);
    number = 20;
    for (const auto& c : cases) {
        hb->clear_voices();
        pf::ui_clear_shown();
        // An answer to one case's alert could silence those after it. With this reset and the
        // cleared list, each failing case must show exactly one alert.
        exsound_reset_alerts();
        const int r = exsound_play_icon(id(number), 0);
        const std::string title = "S" + std::to_string(number++);
        if (c.plays) {
            EXPECT_EQ(r, 0) << c.what;
            EXPECT_TRUE(pf::ui_shown().empty()) << c.what << ": no alert";
            ASSERT_FALSE(hb->voices().empty()) << c.what;
            EXPECT_EQ(exsound_is_playing(), 1) << c.what;
            // Nine polls of 100 ms reach 900 ms of a sound that lasts 11025 frames at 11025 a
            // second. The tenth, below, reaches its end.
            for (int i = 0; i < 9; ++i) {
                pf::clock_advance(EXSOUND_POLL_MS);
                exsound_poll_task();
            }
            EXPECT_EQ(exsound_is_playing(), 1) << c.what << ": 900 ms into its second";
            pf::clock_advance(EXSOUND_POLL_MS);
            exsound_poll_task();
            EXPECT_EQ(exsound_is_playing(), 0) << c.what << ": ended with its second";
            // The time in the note is the fake clock: it starts at 1000 in SetUp and ten polls
            // have added 1000 ms. The voice ends at its last frame, 11025.
            EXPECT_EQ(pf::wave_note_line(hb->voices().back()), "2000 voice 1 end at 11025") << c.what;
            continue;
        }
        // The error has to come back to the caller as well as being shown in the alert.
        EXPECT_EQ(r, 8012) << c.what;
        ASSERT_EQ(pf::ui_shown().size(), 1u) << c.what;
        const std::string text = pf::ui_shown()[0].item_text(MSG_ITEM_TEXT);
        EXPECT_NE(text.find("in icon \"" + title + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"data format is not supported or is incorrect for this type of icon\""),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Plux"), std::string::npos) << text;
        EXPECT_EQ(exsound_is_playing(), 0) << c.what;
    }
    hb->set_wave_device(true);
    alerts_down();
    exsound_drop_provider();
    vea_stop_host();
    vea_clear_builtin_providers();
}

// Sound icons whose stored record holds a sound file: those that read
// play through the provider for the length their file gives (MediaLength,
// the voice's frames), and each family's damaged file, or a kind no
// reader takes, shows alert 90 with the error that stopped it.
TEST_F(SoundIcon, StoredSoundFilesPlayForTheirLengthOrTellWhyNot) {
    const std::vector<uint8_t> ima = tk::tk_sndfile_tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1, 11187);
    const std::vector<uint8_t> mp3 = tk::tk_sndfile_tone(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, 11025);
    // Two quarter notes of half a second each, which makes the 44100 frames expected below.
    const std::vector<uint8_t> midi = tk::tk_midi_file(2, 96);
    std::vector<uint8_t> cut_midi(midi.begin(), midi.end() - 5);
    struct Case {
        const char* what;
        const char* format;
        std::vector<uint8_t> bytes;
        int result;          // of the play
        uint32_t frames;     // the length it plays for
    };
    // Damaged data gives 8012, while a layout or a kind that is not known gives 8006. The kind
    // named by the record decides, not the bytes: the same ADPCM file plays as WAVE and is refused
    // under the last name.
    const Case cases[] = {
        {"IMA ADPCM", "kVeaCfFormat_WAVE", ima, 0, 11187},
        {"MP3", "kVeaCfFormat_MP3", mp3, 0, 11025},
        {"MIDI", "kVeaCfFormat_MIDI", midi, 0, 44100},
        {"a WAVE cut in its header", "kVeaCfFormat_WAVE", std::vector<uint8_t>(ima.begin(), ima.begin() + 30), 8012, 0},
        {"an AIFF of text: no layout the library knows", "kVeaCfFormat_AIFF", std::vector<uint8_t>(300, 'x'), 8006, 0},
        {"an MP3 of nothing", "kVeaCfFormat_MP3", {}, 8012, 0},
        {"a MIDI file cut in its track", "kVeaCfFormat_MIDI", cut_midi, 8012, 0},
        {"a kind no reader takes", "kVeaCfFormat_BKA", ima, 8006, 0},
    };
    mprov_register();
    ASSERT_EQ(vea_start_host(), VEA_OK);
    tk::IconTree t = tree();
    uint16_t number = 20;
    for (const Case& c : cases)
        sound(t, number++, 1, 0, 1).attrs.push_back(tk::tk_attr_bytes(54, tk::tk_embedded_sound_record(c.format, c.bytes)));
    start(t);
    ASSERT_TRUE(alerts_up());
    pf::ui_set_modal_hook(   // "Continue": every alert shows
        [](pf::HWND, const pf::UiShown&, void*) {
            for (pf::InputKind k : {pf::InputKind::KeyDown, pf::InputKind::KeyUp}) {
                pf::InputEvent e;
                e.kind = k;
                e.vk = pf::VK_RETURN;
                pf::backend_headless()->push_input(e);
            }
        },
        nullptr);
    // Set after the tree is started but before the first play, because the fixture put in the
    // recording device.
    exsound_set_device(nullptr);
    exsound_use_provider();
    pf::HeadlessBackend* hb = pf::backend_headless();
    number = 20;
    size_t alerts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NodeId icon = id(number++);
        hb->clear_voices();
        EXPECT_EQ(exsound_play_icon(icon, 0), c.result);
        if (c.result) {
            // The alerts are never cleared here, so the count runs on over the cases and the last
            // one shown belongs to this case.
            ASSERT_EQ(pf::ui_shown().size(), ++alerts);
            const std::string text = pf::ui_shown().back().item_text(MSG_ITEM_TEXT);
            // The number has already moved on to the next icon, so this one's title uses one less.
            EXPECT_NE(text.find("in icon \"S" + std::to_string(number - 1) + "\""), std::string::npos) << text;
            EXPECT_EQ(exsound_is_playing(), 0);
            continue;
        }
        int32_t length = -1;
        EXPECT_EQ(exsound_get_length(icon, &length), 0);
        // MediaLength must be the decoded length in frames, the same count that the voice was
        // opened with.
        EXPECT_EQ(length, static_cast<int32_t>(c.frames)) << "MediaLength";
        ASSERT_FALSE(hb->voices().empty());
        EXPECT_EQ(hb->voices().front().frames, c.frames);
        pf::clock_advance(100);
        int32_t at = -1;
        EXPECT_EQ(exsound_get_position(&at), 0);
        // Only the clock moved and no poll ran, so the position follows the voice's own progress.
        EXPECT_GT(at, 0);
        exsound_stop(1);
    }
    // Three of the eight cases play and the other five each leave one alert.
    EXPECT_EQ(pf::ui_shown().size(), 5u);
    alerts_down();
    exsound_drop_provider();
    vea_stop_host();
    vea_clear_builtin_providers();
}

TEST_F(SoundIcon, ErasingTheContainerStopsItsSound) {
    tk::IconTree t = tree();
    tk::TreeIcon& map = tk::tk_add_map(t, 2, 1);
    map.type_part = {0};
    sound(t, 3, 2, 0, 1);
    sound(t, 4, 1, 0, 1);
    start(t);
    ASSERT_EQ(exsound_play_icon(id(3), 0), 0);
    // Icon 4 is a sibling of the map that holds the sound, so the playing icon is not below it and
    // must go on.
    exerase_erase_children(id(4), 2);
    EXPECT_EQ(exsound_get_playing_icon(), id(3)) << "not under that icon";
    // The sound sits two levels down, inside map 2, so the check has to look at all ancestors and
    // not just the parent.
    exerase_erase_children(id(1), 2);
    EXPECT_EQ(exsound_get_playing_icon(), 0u);
    EXPECT_EQ(dev().log.back(), "stop");
}

}  // namespace soundicon_test_t

namespace soundsync_test_t {

using namespace sndtest;

// The numbers of the script variables n and m, as in the suite above.
constexpr int kN = 1, kM = 2;

// The clock hooks below capture nothing, so they reach their log through this function's static
// vector.
std::vector<std::string>& clocks() {
    static std::vector<std::string> c;
    return c;
}

class SoundSync : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // The log outlives each test, so it is emptied before the next one starts.
        clocks().clear();
        // These hooks only write down what was asked, with the low half of the node id as the icon
        // number. No time runs, and a child's moment comes only when a test calls expire().
        ExsyncClockHooks h;
        h.start = [](NodeId child, int32_t ms) {
            clocks().push_back("start " + std::to_string(child & 0xFFFF) + " " + std::to_string(ms));
            return 1;
        };
        h.pause = [](NodeId child) { clocks().push_back("pause " + std::to_string(child & 0xFFFF)); };
        h.resume = [](NodeId child) { clocks().push_back("resume " + std::to_string(child & 0xFFFF)); };
        exsync_set_clock_hooks(&h);
    }

    // A child of the Sound icon entered at a time.
    tk::TreeIcon& timed(tk::IconTree& t, uint16_t number, uint16_t parent, const std::string& seconds,
                        const std::string& code) {
        tk::TreeIcon& c = calc(t, number, parent, code);
        c.response = 1;
        c.response_part = {0x10};
        // The time is a compiled expression in seconds; the clock hook receives it in
        // milliseconds, so "2.5" arrives as 2500.
        c.attrs.push_back(tk::tk_attr_bytes(EXSYNC_EXPR_TIME, tk::tk_compile(seconds, vars, 0)));
        return c;
    }

    static void expire(NodeId child) {
        ExsyncMessage m;
        m.code = EXSYNC_CLOCK_EXPIRED;
        // The message has to name the Sound icon the child belongs to, which is its parent in the
        // tree.
        m.parent = nd_get_parent(child);
        exsync_handle(child, &m);
    }
};

TEST_F(SoundSync, ChildrenAtTheirTimesThenTheSoundsEnd) {
    tk::IconTree t = tree();
    sound(t, 12, 1, 0, 0);
    timed(t, 13, 12, "1", "n := n + 1");
    timed(t, 14, 12, "2.5", "m := m + 1");
    calc(t, 15, 1, "m := m + 10");
    start(t);
    run();
    // Both clocks start as soon as the sound does, before any child has run.
    EXPECT_EQ(clocks(), (std::vector<std::string>{"start 13 1000", "start 14 2500"}));
    EXPECT_EQ(exk_get_current_icon(), id(12));
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT);
    EXPECT_EQ(exsync_depth(), 1);

    // Cleared so the next comparison holds only what the first child's branch causes.
    clocks().clear();
    expire(id(13));
    run();
    EXPECT_EQ(var(kN), 1);
    // The branch paused both clocks; back from it they go on.
    EXPECT_EQ(clocks(), (std::vector<std::string>{"pause 13", "pause 14", "resume 13", "resume 14"}));
    EXPECT_EQ(exk_get_current_icon(), id(12));
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT) << "one child is still to come";

    expire(id(14));
    run();
    // Still 1: the calculation after the Sound icon has not added its 10, because the sound is
    // playing although no child is left.
    EXPECT_EQ(var(kM), 1);
    EXPECT_EQ(exk_get_state(), EXK_ST_WAIT) << "now only the sound holds the flow";
    end_voice();
    run();
    // The child's 1 and the following icon's 10, which shows that the flow went on once and in
    // that order.
    EXPECT_EQ(var(kM), 11);
    EXPECT_EQ(exsync_depth(), 0) << "leaving closed the level";
}

}  // namespace soundsync_test_t

namespace soundicon_test_t {

// A bitmap-frame movie decoding its frames keeps the playing sound
// serviced: each applied frame polls it.
TEST_F(SoundIcon, AMovieFrameDecodedWhileASoundPlaysPollsIt) {
    tk::IconTree t = tree();
    sound(t, 2, 1, 0, 1);
    tk::MovieSpec spec;
    // A palette of two colours and a single key frame of 8 by 8 pixels, all using entry 1, so one
    // draw decodes the whole movie.
    spec.tables = {{0xFFFFFF, 0xFF0000}};
    tk::MovieFrameSpec frame;
    frame.flags = FM_FRAME_KEY;
    frame.bits = tk::tk_movie_rows(std::vector<uint8_t>(64, 1), 8, 8);
    spec.frames = {frame};
    const tk::MovieImage movie = tk::tk_movie_build(spec);
    tk::tk_movie_add(t, 3, 1, movie, 600);
    start(t);
    ASSERT_EQ(exsound_play_icon(id(2), 0), 0);

    pf::HDC dc = pf::CreateCompatibleDC(0);
    pf::HBITMAP target = pf::CreateCompatibleBitmap(dc, 16, 16);
    pf::HGDIOBJ old = pf::SelectObject(dc, target);
    FmOpenArgs args;
    args.icon = id(3);
    args.record = movie.record.data();
    args.record_size = static_cast<int32_t>(movie.record.size());
    args.dc = dc;
    MemHandle m = 0;
    int error = -1;
    ASSERT_EQ(fm_open(args, &m, &error), 1) << error;
    // Past the 100 ms limit, so a poll from the draw is not dropped for coming too soon after the
    // start. The clock then stands still, and further polls in the same draw add no service.
    pf::clock_advance(EXSOUND_POLL_MS);
    const int before = dev().services;
    EXPECT_EQ(fm_draw(m, 0, dc, Rect{0, 0, 8, 8}), 0);
    EXPECT_EQ(dev().services, before + 1) << "the frame's decode polled the sound once (within 100 ms)";
    // Closed while its block is still there; the block itself is freed by the caller afterwards.
    fm_close(m);
    mem_free(m);
    // The old bitmap goes back in before the target is deleted, because GDI does not delete a
    // bitmap that is still selected into a device context.
    pf::SelectObject(dc, old);
    pf::DeleteObject(target);
    pf::DeleteDC(dc);
}

}  // namespace soundicon_test_t
