// Run-time mode flags: two process-wide words that many modules test.
//
// Word A: bits 0 and 1 hold the piece's exit-splash flag (the about box is
// shown as the main window closes); the whole word is handed to user code.
// Word B: 0x08 the MMX test was made, 0x10 MMX may be used, 0x400 always
// set, 0x800 the exit splash was set once in this process, 0x1000 the about
// box's alternative look, 0x2000 a piece store was opened.
#pragma once
#include <cstdint>

constexpr uint32_t MODE_A_EXIT_SPLASH = 0x3;
constexpr uint32_t MODE_B_MMX_TESTED = 0x08;
constexpr uint32_t MODE_B_MMX = 0x10;
constexpr uint32_t MODE_B_BASE = 0x400;
constexpr uint32_t MODE_B_SPLASH_SEEN = 0x800;
constexpr uint32_t MODE_B_ALT_ABOUT = 0x1000;
constexpr uint32_t MODE_B_STORE_OPENED = 0x2000;

extern uint32_t mode_word_a;
extern uint32_t mode_word_b;

int mode_init();        // start-up hook: always 1 (sets the initial words)
void mode_shutdown();   // shut-down hook: nothing to release

// After a piece or library file was opened as the current file: `header`
// is its file header object (null when it has none).  Bit 0x20 of byte 80
// turns the exit splash on; once on it stays on for the process.
void mode_set_from_piece(const uint8_t* header, int32_t size);

// After a store open: sets B 0x2000 and reports word B to the host through
// the hook (none: not reported).
using ModeReportFn = void (*)(uint32_t word_b);
void mode_set_report_fn(ModeReportFn fn);
void mode_mark_opened();

// 1 when MMX may be used.  The test runs once per process: the settings
// switch "MMXTechnology"/"MMXEnableCheck" (rewritten as "0" or "1"), then a
// processor above the 486 class, then the CPUID feature bit.
int mode_detect_mmx();
