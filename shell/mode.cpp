/*
 * Keeps the two flag words and the functions that update them. mode_init resets both, so it has to
 * run before any flag is set. Opening a file then updates the splash bits, and opening a store
 * sets its own bit and reports the word. The MMX test stores its answer in word B, so later calls
 * only read it.
 */
#include "shell/mode.h"

#include "platform/sys/proc.h"
#include "shell/ini.h"

uint32_t mode_word_a = 0;
uint32_t mode_word_b = MODE_B_BASE;

namespace {
ModeReportFn g_report = nullptr;
constexpr uint32_t kMmxBit = 1u << 23;
}  // namespace

int mode_init() {
    mode_word_a = 0;
    mode_word_b = MODE_B_BASE;
    return 1;
}

void mode_shutdown() {}

void mode_set_from_piece(const uint8_t* header, int32_t size) {
    // Once the seen bit is set the header is no longer looked at, so a later file without the flag
    // cannot turn the splash off.
    if (!(mode_word_b & MODE_B_SPLASH_SEEN)) {
        bool flag = header && size > 80 && (header[80] & 0x20);
        if (!flag) {
            mode_word_a &= ~MODE_A_EXIT_SPLASH;
            mode_word_b &= ~(MODE_B_SPLASH_SEEN | MODE_B_ALT_ABOUT);
            return;
        }
    }
    mode_word_a |= MODE_A_EXIT_SPLASH;
    mode_word_b |= MODE_B_SPLASH_SEEN | MODE_B_ALT_ABOUT;
}

void mode_set_report_fn(ModeReportFn fn) { g_report = fn; }

void mode_mark_opened() {
    mode_word_b |= MODE_B_STORE_OPENED;
    if (g_report) g_report(mode_word_b);
}

int mode_detect_mmx() {
    if (mode_word_b & MODE_B_MMX_TESTED) return (mode_word_b & MODE_B_MMX) ? 1 : 0;
    // Marked as tested before the work, so each early return below also settles the answer as no.
    mode_word_b |= MODE_B_MMX_TESTED;
    mode_word_b &= ~MODE_B_MMX;
    char value[9];
    ini_read_by_id(value, sizeof value, 1520, 22, 21, "1");
    if (value[0] != '0') value[0] = '1';
    value[1] = 0;
    ini_write_by_id(1520, 22, 21, value);
    if (value[0] == '0') return 0;
    if (pf::sys_processor_type() <= pf::PROCESSOR_INTEL_486) return 0;
    uint32_t regs[4];
    // Leaf 0 reports the highest leaf supported, which must reach 1 before leaf 1 may be asked for
    // the feature bits.
    if (pf::sys_cpuid(0, regs) && regs[0] >= 1 && pf::sys_cpuid(1, regs) && (regs[3] & kMmxBit))
        mode_word_b |= MODE_B_MMX;
    return (mode_word_b & MODE_B_MMX) ? 1 : 0;
}
