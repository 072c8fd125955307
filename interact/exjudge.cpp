// Judging (see exjudge.h).  Nothing is judged yet: no action matches and
// no hot object is hit.
#include "interact/exjudge.h"

int exjudge_judge_action(const JudgeRecord*, JudgeMatch* out) {
    if (out) *out = JudgeMatch{};
    return 0;
}

int exjudge_judge_in_interaction(NodeId, const JudgeRecord*, JudgeMatch* out) {
    if (out) *out = JudgeMatch{};
    return 0;
}

NodeId exjudge_continue(NodeId, NodeId) { return 0; }
NodeId exjudge_check_tries_limit(NodeId) { return 0; }
int exjudge_judge_entry() { return 0; }
void exjudge_forget(NodeId) {}
void exjudge_forget_words(NodeId) {}
int exjudge_response_active(NodeId) { return 1; }

ExobjKey exjudge_hit_hot_object(NodeId, int, int) { return ExobjKey{}; }

void exjudge_clear_record(JudgeRecord* record) {
    if (record) *record = JudgeRecord{};
}

KeySet exjudge_load_words(NodeId) { return 0; }
void exjudge_store_words(NodeId, KeySet) {}
