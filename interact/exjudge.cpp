// Judging (see exjudge.h).  No interaction sets up responses yet, so no
// action matches and no hot object is hit.
#include "interact/exjudge.h"

int exjudge_judge_action(const JudgeRecord*, JudgeMatch* out) {
    if (out) *out = JudgeMatch{};
    return 0;
}

ExobjKey exjudge_hit_hot_object(NodeId, int, int) { return ExobjKey{}; }

void exjudge_clear_record(JudgeRecord* record) {
    if (record) *record = JudgeRecord{};
}
