// Opening and closing the running piece: its store in slot 1 and the node
// world, its libraries, its user record file and run state, the main
// window's title and placement; and the running-file record that the rest
// of the program reads.
#pragma once
#include <cstdint>

#include "store/fspec.h"

constexpr int OPEN_PIECE_SLOT = 1;
constexpr int OPEN_ERR_LIBRARIES = 8019;
constexpr int OPEN_ERR_CANCELLED = 1223;

// open_piece flags.
constexpr int OPEN_FORCE_RESUME = 1;
constexpr int OPEN_KEEP_PLACEMENT = 2;
constexpr int OPEN_NO_RESUME_ICON = 4;

// Root icon options.
constexpr uint32_t OPEN_PROP_RESUME = 0x2000308;
constexpr uint32_t OPEN_PROP_TITLE_BAR = 0x2000102;

struct RunningFile {
    FileSpec* spec = nullptr;          // owned
    FileSpec* records = nullptr;       // the user record file's spec, owned
    uint16_t slot = 0;                 // 1 while a piece runs
    uint32_t font_map[2] = {0, 0};
    uint32_t run_flag = 0;
    uint16_t more = 0;
    int as_library = 0;
};

// The running piece's slot (store slot and node-world file), 0 when none.
int open_current_slot();
RunningFile* open_running_file();
int open_is_running();
void open_set_run_flag(uint32_t value);
// 1 when the running piece's root asks to resume its run state.
int open_piece_resumes();
