// The Movie icon's executor: plays the icon's movie, keeps its media-sync
// level while it runs, and waits for the movie or its synchronised
// children as the icon says.
#include "flow/exmovint.h"
#include "flow/exnodemed.h"
#include "script/exeval.h"

namespace {

ExmovieInputHooks g_input;

void play(NodeId icon) { exmovie_play(icon); }

void wait_while_playing(NodeId icon) {
    if (nd_get_prop(icon, EXMOVIE_PROP_CONCURRENCY) == 0 && exeval_eval_int(icon, EXMOVIE_EXPR_TIMES, 1) >= 1 &&
        exmovie_is_playing(icon))
        exk_set_state(EXK_ST_WAIT);
}

// The input hooks are read when called: they are filled after the
// executor is installed.
void finish_response_erase() {
    if (g_input.finish_response_erase) g_input.finish_response_erase();
}

void suspend_events(NodeId response) {
    if (g_input.suspend_events) g_input.suspend_events(response);
}

void resume_events(NodeId response, int force) {
    if (g_input.resume_events) g_input.resume_events(response, force);
}

const ExnodesMediaOps kOps{play, wait_while_playing, finish_response_erase, suspend_events, resume_events};

}  // namespace

void exmovie_set_input_hooks(const ExmovieInputHooks* hooks) { g_input = hooks ? *hooks : ExmovieInputHooks{}; }

int exnodes_movie(KernelMessage* m) { return exnodes_media(m, kOps); }
