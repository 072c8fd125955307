// The Sound icon's executor: plays the icon's sound, keeps its media-sync
// level while it runs, and waits for the sound or its synchronised
// children as the icon says.
#include "flow/exnodemed.h"
#include "interact/eevt.h"
#include "playback/exsndint.h"
#include "script/exeval.h"

namespace {

void play(NodeId icon) { exsound_play_icon(icon, 1); }

void wait_while_playing(NodeId icon) {
    if (nd_get_prop(icon, EXSOUND_PROP_CONCURRENCY) == 0 && exeval_eval_int(icon, EXSOUND_EXPR_TIMES, 1) >= 1 &&
        exsound_is_playing())
        exsound_wait_for_sound();
}

const ExnodesMediaOps kOps{play, wait_while_playing, nullptr, eevt_suspend_for_response, eevt_resume_for_response};

}  // namespace

int exnodes_sound(KernelMessage* m) { return exnodes_media(m, kOps); }
