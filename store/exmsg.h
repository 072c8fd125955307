// The message of the module-state protocol: every stateful module of a
// run has one handler taking this record (the table and its operations
// live in script/exstate).  A handler reads only what its operation needs.
#pragma once
#include <cstdint>

enum ExModuleOp : int32_t {
    EXOP_STARTUP = 0,
    EXOP_INIT = 1,
    EXOP_RESTORE = 2,
    EXOP_SAVE = 3,
    EXOP_CLOSE = 4,
    EXOP_DELETE = 5,
    EXOP_SUSPEND = 6,
    EXOP_RESUME = 7,
    EXOP_ACTIVATED = 10,
    EXOP_DEACTIVATED = 11,
    EXOP_SHOWN_AGAIN = 13,
    EXOP_RUN_ENDS = 14,
    EXOP_WINDOW_MOVED = 15,
};

// A state block that does not have the module's own size.
constexpr int EX_ERR_STATE_SIZE = 5001;

struct ModuleStateMessage {
    int32_t operation = 0;
    int32_t reserved = 0;
    int16_t state_size = 0;      // set by the handler on 1, read by it on 2
    uint8_t* state = nullptr;    // the state block (2 and 3)
    int16_t fresh_start = 0;     // 1: the run state was not open before this init
};

using ModuleStateHandler = int (*)(ModuleStateMessage* message);
