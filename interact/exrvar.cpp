// The response-state variables, through one owner: what the run keeps per
// response and interaction in the per-icon flag block (times matched,
// matched at least once, the branch, CMI tracking), the counts over an
// interaction's responses by their status, and a response's area.
#include <cstring>
#include <string>

#include "interact/exans.h"
#include "interact/exjudge.h"
#include "interact/exques.h"
#include "interact/exrvar.h"
#include "script/exstate.h"
#include "script/svid.h"
#include "script/svown.h"
#include "store/open.h"

namespace {

// Answers script reads and writes of the response variables through one SysvarOwner, whose read
// and write functions select by variable id and icon. A read handles the text variable first, then
// the integers, passing from single-icon state to the response area and last to a walk over the
// interaction's children. Matched state counts only for icons of the file now open, so elsewhere
// it reads as zero. Writes act on BranchPath and CMITrackInteraction alone, changing their own
// bits and keeping the rest of the word.
constexpr uint16_t kFlagMatched = 0x200;
constexpr int kBranchShift = 13;
// Bits 13 and 14, that is 3 << kBranchShift, which hold a code of 0 to 3; mask and shift must
// change together.
constexpr uint16_t kBranchMask = 0x6000;
constexpr uint16_t kWord2Tracked = 0x800;
constexpr uint32_t kPropStatus = 0x100020c;
constexpr uint32_t kPropTracked = 0x2080001;
constexpr int kTitleMax = 410;
// BranchPath's value of each branch code (try again, exit, continue, return).
constexpr int32_t kBranchValue[4] = {2, 1, 0, 3};
constexpr int32_t kNotResponseBranch = 2;

bool in_running_file(NodeId icon) { return icon && nd_file_of(icon) == open_current_slot(); }
bool matched_ever(NodeId icon) { return in_running_file(icon) && (exdata_get_flags(icon) & kFlagMatched); }

struct Counts {
    int32_t matched = 0, correct = 0, wrong = 0, correct_total = 0;
    NodeId first_correct = 0;
};

Counts count_children(NodeId interaction) {
    Counts c;
    nd_walk(
        interaction, 0,
        [](NodeId child, void* data) {
            auto& c = *static_cast<Counts*>(data);
            const uint32_t status = nd_get_prop(child, kPropStatus);
            const bool hit = matched_ever(child);
            // Keeps the earliest child of status 1 in walk order; later ones are only counted.
            if (status == 1 && !c.first_correct) c.first_correct = child;
            c.correct_total += status == 1;
            c.matched += hit;
            c.correct += hit && status == 1;
            c.wrong += hit && status == 2;
            return 1;
        },
        &c);
    return c;
}

// A title up to its first vertical bar.
std::string choice_title(NodeId icon) {
    char title[kTitleMax + 1] = {};
    nd_get_title(icon, title, sizeof title);
    if (char* bar = std::strchr(title, '|')) *bar = 0;
    return title;
}

int32_t branch_path(NodeId icon) {
    // The fixed answer needs both conditions, so an icon of the running file that is no response
    // still goes to exques_branch_kind, whose result must lie in 0 to 3 to index the table.
    if (!in_running_file(icon) && !nd_is_response(icon)) return kNotResponseBranch;
    return kBranchValue[exques_branch_kind(icon)];
}

int32_t tracked(NodeId icon) {
    if (in_running_file(icon)) return exdata_get_word2(icon) & kWord2Tracked ? 1 : 0;
    return nd_get_prop(icon, kPropTracked) ? 1 : 0;
}

bool read_area(int id, NodeId icon, int32_t* v) {
    pf::RECT r{};
    // A failed lookup clears the rectangle again, so all four area variables read 0 and not a
    // partly filled result.
    if (!exjudge_response_rect(icon, &r)) r = pf::RECT{};
    switch (id) {
    case SVID_ResponseTop: *v = r.top; return true;
    case SVID_ResponseLeft: *v = r.left; return true;
    case SVID_ResponseHeight: *v = r.bottom - r.top; return true;
    case SVID_ResponseWidth: *v = r.right - r.left; return true;
    default: return false;
    }
}

bool read_count(int id, NodeId icon, int32_t* v) {
    // Checked before the walk, so an unrelated id costs no pass over the children, and the default
    // case below can only mean SVID_AllCorrectMatched.
    if (id != SVID_CorrectChoice && id != SVID_ChoicesMatched && id != SVID_CorrectChoicesMatched &&
        id != SVID_WrongChoicesMatched && id != SVID_AllCorrectMatched)
        return false;
    const Counts c = count_children(icon);
    switch (id) {
    case SVID_CorrectChoice: *v = c.first_correct ? nd_get_child_index(c.first_correct) : 0; break;
    case SVID_ChoicesMatched: *v = c.matched; break;
    case SVID_CorrectChoicesMatched: *v = c.correct; break;
    case SVID_WrongChoicesMatched: *v = c.wrong; break;
    // With no correct responses 0 equals 0 and the answer is 1; with three of them and two matched
    // it is 0.
    default: *v = c.correct == c.correct_total ? 1 : 0; break;
    }
    return true;
}

bool read_int(int id, NodeId icon, int32_t* v) {
    switch (id) {
    // The low byte holds the count and shares its word with the tracking bit: 0x803 reads as 3
    // matches, tracked.
    case SVID_TimesMatched: *v = in_running_file(icon) ? exdata_get_word2(icon) & 0xFF : 0; return true;
    case SVID_MatchedEver: *v = matched_ever(icon) ? 1 : 0; return true;
    case SVID_BranchPath: *v = branch_path(icon); return true;
    case SVID_CMITrackInteraction: *v = tracked(icon); return true;
    default: return read_area(id, icon, v) || read_count(id, icon, v);
    }
}

int read(int id, NodeId icon, ScriptValue* out) {
    if (!icon) return 0;
    if (id == SVID_Correct) {
        const NodeId first = count_children(icon).first_correct;
        ev_value_set_text(out, first ? choice_title(first).c_str() : "");
        return 1;
    }
    int32_t v = 0;
    if (!read_int(id, icon, &v)) return 0;
    ev_value_set_int(v, out);
    return 1;
}

// Assignments change the run's flags of icons of the running piece only;
// elsewhere they change nothing.
int write(int id, NodeId icon, const ScriptValue* value) {
    if (id != SVID_BranchPath && id != SVID_CMITrackInteraction) return 0;
    if (!in_running_file(icon)) return 1;
    const int32_t v = ev_get_int(value);
    if (id == SVID_CMITrackInteraction) {
        const uint16_t w = exdata_get_word2(icon);
        // Touches only the tracking bit, so the match count in the low byte survives: 0x003
        // becomes 0x803 and back.
        exdata_set_word2(icon, static_cast<uint16_t>(v ? w | kWord2Tracked : w & ~kWord2Tracked));
        return 1;
    }
    // Looks the value up backwards in the table: 3 is code 3 and sets 0x6000, 0 is code 2 and sets
    // 0x4000. A value outside the table, such as 5, leaves the flags as they are.
    for (int code = 0; code < 4; ++code)
        if (kBranchValue[code] == v)
            exdata_set_flags(icon, static_cast<uint16_t>((exdata_get_flags(icon) & ~kBranchMask) | (code << kBranchShift)));
    return 1;
}

const SysvarOwner kOwner{read, write, nullptr, nullptr};

}  // namespace

int exrvar_register() { return sysvar_add_owner(&kOwner) ? 8 : 0; }
void exrvar_unregister() { sysvar_remove_owner(&kOwner); }
