// Run-time mode flags: the MMX decision and its settings rewrite, the exit
// splash bits across piece opens, and the report of word B.
#include <cstring>
#include <vector>

#include "uifix.h"

namespace ut {
namespace {

using ModeFlags = ShellUiTest;

// CPUID leaf 1 reports MMX in bit 23 of EDX.
constexpr uint32_t kMmx = 1u << 23;

// Each case checks the answer, the two bits kept in word B and the value left in the settings
// file, then changes the processor to show that the first answer sticks.
TEST_F(ModeFlags, MmxDecisionAndSettingsRewrite) {
    struct Case {
        const char* name;
        const char* setting;   // null: no settings file at all
        uint32_t cpu_type, max_leaf, edx;
        int answer;
        const char* written;
    };
    const Case cases[] = {
        {"fresh settings gain the key", nullptr, 586, 1, kMmx, 1, "1"},
        {"switched off: no CPUID asked", "0", 586, 1, kMmx, 0, "0"},
        {"yes is rewritten as 1", "yes", 586, 1, kMmx, 1, "1"},
        {"empty is rewritten as 1", "", 586, 1, kMmx, 1, "1"},
        {"a 486 never has it", "1", 486, 1, kMmx, 0, "1"},
        {"no leaf 1", "1", 586, 0, kMmx, 0, "1"},
        {"feature bit clear", "1", 586, 1, 0, 0, "1"},
        {"only the first character counts", "0x", 586, 1, kMmx, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(appdata + "/L65W.INI");
        if (c.setting) write_file(appdata + "/L65W.INI", std::string("[MMXTechnology]\r\nMMXEnableCheck=") + c.setting + "\r\n");
        ini_init();
        // Clears the tested bit left by the previous case; without this the remembered answer
        // would be returned and the new setting never looked at.
        mode_init();
        pf::sys_fake_processor(c.cpu_type, c.max_leaf, c.edx);
        EXPECT_EQ(mode_detect_mmx(), c.answer);
        EXPECT_EQ(mode_word_b & MODE_B_MMX_TESTED, MODE_B_MMX_TESTED);
        EXPECT_EQ((mode_word_b & MODE_B_MMX) != 0, c.answer == 1);
        EXPECT_NE(read_file(appdata + "/L65W.INI").find(std::string("MMXEnableCheck=") + c.written + "\r\n"),
                  std::string::npos);
        // The test runs once: later answers come from the word.
        pf::sys_fake_processor(586, 1, c.answer ? 0 : kMmx);
        EXPECT_EQ(mode_detect_mmx(), c.answer);
        ini_close();
    }
}

TEST_F(ModeFlags, ExitSplashStaysOnOnceAPieceAskedForIt) {
    std::vector<uint8_t> with(100, 0), without(100, 0);
    with[80] = 0x20;
    // 0xDF is the complement of 0x20, so a test of the wrong bit in byte 80 would show up as a
    // splash.
    without[80] = 0xDF;   // every other bit of the byte set
    struct Step {
        const uint8_t* header;
        int32_t size;
        bool splash;
    };
    // Order matters: the third header lacks the bit, yet the splash stays on because the second
    // one had it.
    const Step forward[] = {{without.data(), 100, false}, {with.data(), 100, true}, {without.data(), 100, true}};
    for (const Step& s : forward) {
        mode_set_from_piece(s.header, s.size);
        EXPECT_EQ((mode_word_a & MODE_A_EXIT_SPLASH) == MODE_A_EXIT_SPLASH, s.splash);
        EXPECT_EQ((mode_word_b & (MODE_B_SPLASH_SEEN | MODE_B_ALT_ABOUT)) != 0, s.splash);
    }
    // Drops the splash bits kept so far, so the short headers start from a clear state.
    mode_init();
    // The size passed decides, not the real buffer: 80 bytes end at index 79, so the set bit in
    // byte 80 must be ignored, and 81 is the smallest size that reaches it.
    const Step short_headers[] = {{nullptr, 0, false}, {with.data(), 80, false}, {with.data(), 81, true}};
    for (const Step& s : short_headers) {
        mode_set_from_piece(s.header, s.size);
        EXPECT_EQ((mode_word_a & MODE_A_EXIT_SPLASH) != 0, s.splash);
    }
}

// Global because the report hook is a plain function, and a lambda turned into one cannot capture.
std::vector<uint32_t> g_reports;

TEST_F(ModeFlags, StoreOpenIsReportedWithWordB) {
    EXPECT_EQ(mode_word_b, MODE_B_BASE);
    EXPECT_EQ(mode_word_a, 0u);
    mode_mark_opened();   // no hook yet: nothing to report to
    g_reports.clear();
    mode_set_report_fn([](uint32_t b) { g_reports.push_back(b); });
    mode_mark_opened();
    // Removed before the checks, so a failing ASSERT cannot leave the hook installed for later
    // tests.
    mode_set_report_fn(nullptr);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], MODE_B_BASE | MODE_B_STORE_OPENED);
}

}  // namespace
}  // namespace ut
