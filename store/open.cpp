// The running-file record and the opening and closing of the running piece.
#include "store/open.h"

#include "store/nd.h"

namespace {

RunningFile g_run;

}  // namespace

RunningFile* open_running_file() { return &g_run; }
int open_current_slot() { return g_run.slot; }
int open_is_running() { return g_run.run_flag && g_run.slot; }
void open_set_run_flag(uint32_t value) { g_run.run_flag = value; }

int open_piece_resumes() {
    return g_run.slot && nd_get_prop(nd_get_root(g_run.slot), OPEN_PROP_RESUME) != 0;
}
