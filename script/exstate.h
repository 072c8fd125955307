// The module-state table and the saved run state.  Every stateful module
// of a run registers one handler under its fixed number (1..23); the table
// sends it the protocol's messages (store/exmsg.h) and keeps each module's
// state block as an item of record 1 of the user record file (the state
// directory), with a stamp that ties the directory to the piece.
//
// A module joins the table when its subsystem is built.  A directory
// saved by a build with more modules keeps the items of the modules this
// build lacks (they are carried from save to save untouched); one saved
// with fewer gets fresh items for the modules it lacked.
#pragma once
#include <cstdint>

#include "store/exmsg.h"
#include "store/fspec.h"

constexpr int EX_MODULE_COUNT = 23;
constexpr int EX_SCRATCH_SIZE = 400;       // the block a module fills at init
constexpr uint16_t EX_STAMP_TAG = 10000;
constexpr int EX_STAMP_SIZE = 14;
constexpr uint16_t EX_STATE_FORMAT = 670;

// Modules of the table, in its order.
enum ExModule : int {
    EXMOD_KERNEL = 1, EXMOD_SESSION = 2, EXMOD_TASKS = 3, EXMOD_TRIGGERS = 4,
    EXMOD_ANSWERS = 5, EXMOD_JUDGING = 6, EXMOD_ICON_FLAGS = 7, EXMOD_ICON_RECORDS = 8,
    EXMOD_VARIABLES = 9, EXMOD_SEQUENCE = 10, EXMOD_HOT_KEYS = 11, EXMOD_SPRITES = 12,
    EXMOD_WINDOW = 13, EXMOD_MENUS = 14, EXMOD_VIDEO = 15, EXMOD_SOUND = 16,
    EXMOD_SCORE = 17, EXMOD_CURSORS = 18, EXMOD_TIME_LIMITS = 19, EXMOD_DEFERRED = 20,
    EXMOD_HISTORY = 21, EXMOD_NAVIGATE = 22, EXMOD_MISC = 23,
};

// Services of the run that other subsystems provide; each is optional
// until its subsystem installs it.
struct ExRunServices {
    // The Resume system variable (the run's own resume setting).
    int (*resume_variable)() = nullptr;
    // The fatal box of a store error (once per run); answers nonzero when shown.
    int (*show_fatal)(int error) = nullptr;
    // Alert 57 for a failed save.
    void (*show_save_error)(int error) = nullptr;
    // Pending display changes painted before a restart.
    void (*flush_display)() = nullptr;
    // Work of a restart that belongs to the presentation and memory layers.
    void (*restart_extras)() = nullptr;
};
// Installs the services that are set (null ones keep theirs); null clears
// every service.
void ex_set_run_services(const ExRunServices* services);

// Registers (or with null removes) the handler of module 1..23; 0, or
// 5000 for another number.
int ex_register_module(int module, ModuleStateHandler handler);
int ex_module_registered(int module);
// The modules this layer builds itself: session data (2), the per-icon
// flag block (7) and the miscellaneous run flags (23).
void ex_register_builtin_modules();

int ex_send_module_message(int module, ModuleStateMessage* message);
void ex_broadcast_module_message(ModuleStateMessage* message);

int ex_new_state(FileSpec* records);
// Opens the record file and restores (or, for a piece that does not
// resume, carries its session data into a fresh) run state.  5001 or 5002
// when the file holds no usable state of this piece (start afresh); 5000
// when the file is damaged: it is no readable store, a record does not
// read back, its kernel state changed since it was saved, or a module
// refuses its saved state.  Other errors (a busy file, memory, a read
// error) pass and leave the file as it is.
int ex_open_state(FileSpec* records, int force);
int ex_save_state(int force);
void ex_close_state();
void ex_restart_state();
void ex_set_suspended(int resume);
int ex_is_suspended();

int ex_state_is_open();
int ex_is_saving();
void ex_set_fatal_shown(int on);
int ex_fatal_shown();
void ex_set_display_error_shown(int on);
int ex_display_error_shown();

void ex_make_stamp(uint8_t out[EX_STAMP_SIZE]);
// 0 when record 1 carries this piece's stamp; 5002 without record 1, 5001
// without a stamp or with another piece's, 5000 for a record 1 that is no
// whole tagged list, a stamp of the wrong size or one whose only
// difference is the kernel item's checksum (the item changed after it was
// saved: the checksum does not depend on the piece).
int ex_check_stamp();
// The directory's checksum of a block.
uint32_t ex_checksum(const uint8_t* data, uint16_t length);

// Module 7: one flag word and one second word per icon of the running piece.
int exdata_state(ModuleStateMessage* message);
uint16_t exdata_get_flags(uint32_t icon);
void exdata_set_flags(uint32_t icon, uint16_t flags);
uint16_t exdata_get_word2(uint32_t icon);
void exdata_set_word2(uint32_t icon, uint16_t word);

// Module 23: the flag word and the drawing state of the graphics functions.
constexpr int EXMISC_STATE_SIZE = 50;
constexpr int EXMISC_DRAWING_SIZE = 48;
struct ExmiscDrawing {
    void (*fetch)(uint8_t out[EXMISC_DRAWING_SIZE]) = nullptr;
    void (*apply)(const uint8_t in[EXMISC_DRAWING_SIZE]) = nullptr;
    void (*reset)() = nullptr;
    // Ends an interactive drawing before the run is suspended (every save
    // suspends first) or closed, so that no saved kernel state waits in it.
    void (*end)() = nullptr;
};
void exmisc_set_drawing(const ExmiscDrawing* drawing);
int exmisc_state(ModuleStateMessage* message);
int exmisc_get_entry_flag();
void exmisc_set_entry_flag(int flag);
