// Interactions whose responses come from the input: their types, options,
// areas and area flags (the response part), lists 30 and 39, expressions
// (active-if, time, tries, condition and area, some live on a variable),
// titles (key texts and patterns) and the two Interactions' own options.
// The piece runs under the flow kernel with the whole interaction
// subsystem: the Interactions are entered, then scripted operations judge
// actions of every kind and take what matches, type entries, click, drag
// and press keys, change variables that conditionals and areas watch,
// send the codes scripts and clocks send to single responses, pause and
// resume the waiting Interaction, jump about (leaving and calling), let
// the clock run, and save, close and reopen the run state.  Nothing may
// crash or hang, and a state that saved must open again.
//
// The input's layout is in responses.h.
#include "responses.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/winedit.h"
#include "flow/exdisp.h"
#include "flow/exk.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "fuzz/parts.h"
#include "interact/btn.h"
#include "interact/exans.h"
#include "interact/exansi.h"
#include "interact/exclick.h"
#include "interact/exclock.h"
#include "interact/excurs.h"
#include "interact/exjudge.h"
#include "interact/exkey.h"
#include "interact/exmenu.h"
#include "interact/exques.h"
#include "interact/exstart.h"
#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/sys/path.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "present/cmap.h"
#include "present/dml.h"
#include "present/dobj.h"
#include "present/fmap.h"
#include "present/font.h"
#include "present/pigutl.h"
#include "present/scr.h"
#include "present/txtstyle.h"
#include "script/exbr.h"
#include "script/exstate.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "shell/task.h"
#include "shell/wnd.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/quizpiece.h"
#include "testkit/runworld.h"
#include "testkit/storeimg.h"
#include "testkit/textpiece.h"

namespace {

using namespace respfuzz;

constexpr uint8_t kDisplay = 1;
constexpr int kVarN = 1, kVarM = 2;
constexpr int kStepLimit = 400;
constexpr int kMaxOps = 48;

std::vector<uint8_t> g_parts[PART_COUNT];
FileSpec* g_records = nullptr;
pf::HWND g_owner = 0;
const std::vector<tk::PieceVariable> kVars{{"n", 0}, {"m", 0}};

// ---- the piece ------------------------------------------------------------------------------

std::vector<std::string> lines(const std::vector<uint8_t>& part) {
    std::vector<std::string> out(1);
    for (uint8_t b : part) {
        if (b == '\n') out.emplace_back();
        else if (b) out.back() += static_cast<char>(b);
    }
    return out;
}

// Compiled code, kept: the same few texts come back input after input.
const std::vector<uint8_t>& compiled(const std::string& code, int statement_mode) {
    static std::map<std::pair<std::string, int>, std::vector<uint8_t>> cache;
    auto at = cache.find({code, statement_mode});
    if (at == cache.end()) at = cache.emplace(std::make_pair(code, statement_mode), tk::tk_compile(code, kVars, statement_mode)).first;
    return at->second;
}

const char* const kCode[] = {"n := n + 1", "m := m + 1", "n := 0", "m := n", "n := 1", "", "", ""};
const uint16_t kTags[] = {1008, 1009, 1010, 1011, 1040, 1041, 1042, 1043};

std::string expression_text(int form, int value) {
    const std::string v = std::to_string(value);
    switch (form % 10) {
    case 0: return v;
    case 1: return "-" + v + "0";
    case 2: return "n";
    case 3: return "n + " + v;
    case 4: return "n = " + v;
    case 5: return "n > " + v;
    case 6: return "m * " + v;
    case 7: return v + " / n";
    case 8: return "n - 99999";
    default: return "m = n";
    }
}

uint16_t child_number(size_t k) { return static_cast<uint16_t>(kFirstChild + k); }

void add_children(tk::IconTree& t, size_t count, const std::vector<std::string>& titles) {
    const std::vector<uint8_t>& c = g_parts[CHILDREN];
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* p = c.data() + k * kChildSize;
        const uint16_t parent = p[1] & 2 ? kQuiz2 : kQuiz;
        const std::string title = k < titles.size() ? titles[k] : "";
        const std::string code = kCode[(p[1] >> 2) & 7];
        tk::TreeIcon* r;
        if (p[1] & 1 && !code.empty()) r = &tk::tk_add_calc(t, child_number(k), parent, title, compiled(code, 1));
        else r = &t.add(child_number(k), 6, parent, 2, title);
        r->response = p[0] & 15;
        r->response_part.assign(p + 2, p + 34);
    }
}

void add_lists(tk::IconTree& t, size_t count) {
    const std::vector<uint8_t>& l = g_parts[LISTS];
    std::map<std::pair<size_t, uint16_t>, std::vector<std::pair<uint16_t, uint16_t>>> lists;
    for (size_t at = 0; count && at + kPairSize <= l.size() && at < 64 * kPairSize; at += kPairSize) {
        const size_t k = l[at] % count;
        const uint16_t list = l[at + 1] & 1 ? EXANS_LIST_TARGET : EXANS_LIST_HOT;
        const auto icon = static_cast<uint16_t>((l[at + 2] | (l[at + 3] << 8)) % 20);
        const auto sub = static_cast<uint16_t>(l[at + 4] | (l[at + 5] << 8));
        lists[{k, list}].emplace_back(icon, sub);
    }
    for (const auto& e : lists) tk::tk_set_response_objects(*t.find(child_number(e.first.first)), e.first.second, e.second);
}

void add_expressions(tk::IconTree& t, size_t count) {
    const std::vector<uint8_t>& x = g_parts[EXPRS];
    std::map<std::pair<size_t, uint16_t>, bool> done;   // one attribute a tag
    for (size_t at = 0; count && at + kExprSize <= x.size() && at < 32 * kExprSize; at += kExprSize) {
        const size_t k = x[at] % count;
        const uint16_t tag = kTags[x[at + 1] & 7];
        if (done[{k, tag}]) continue;
        const std::vector<uint8_t>& block = compiled(expression_text(x[at + 2], x[at + 3]), 0);
        if (block.empty()) continue;
        done[{k, tag}] = true;
        tk::TreeIcon& r = *t.find(child_number(k));
        if (x[at + 1] & 0x80) tk::tk_add_live_value(r, tag, block, kVarN);
        else r.attrs.push_back(tk::tk_attr_bytes(tag, block));
    }
}

tk::IconTree piece(size_t count) {
    tk::IconTree t;
    tk::tk_add_map(t, kRoot, 0).type_part = {0x08, 0x00};   // the root resumes its run
    tk::tk_add_variables(t, kVars);
    tk::StoreObject square;
    square.number = 900;
    square.data = tk::PigBuilder({10, 10, 30, 30}).fill_on().fill_color(0xFF0000).rect({10, 10, 30, 30}).bytes();
    t.extra.push_back(square);
    t.add(kPicture, kDisplay, kRoot, 2, "Picture").type_part = {0, 0, 0, 0, 900 & 0xFF, 900 >> 8, 0, 0};
    for (uint16_t n : {kQuiz, kQuiz2}) {
        tk::TreeIcon& q = tk::tk_add_interaction(t, n, kRoot, n == kQuiz ? "Quiz" : "Menu");
        q.type_part = g_parts[n == kQuiz ? QUIZ : QUIZ2];
        if (q.type_part.size() > 16) q.type_part.resize(16);
    }
    tk::tk_add_calc(t, kLast, kRoot, "Last", compiled("m := 7", 1));
    add_children(t, count, lines(g_parts[TITLES]));
    add_lists(t, count);
    add_expressions(t, count);
    return t;
}

// ---- the run --------------------------------------------------------------------------------

NodeId id(uint16_t number) { return nd_make_id(OPEN_PIECE_SLOT, number); }

// An icon of the piece by an input byte (some numbers name none).
NodeId icon_of(uint8_t b, size_t count) { return id(static_cast<uint16_t>(b % (kFirstChild + count + 2))); }

void run_steps(int limit) {
    for (int n = 0; n < limit && !exk_step(); ++n) {
    }
}

void idle(uint32_t ms) {
    pf::clock_virtual_advance(ms);
    task_poll(EXTASK_EVENT_MASK);
    run_steps(kStepLimit);
}

NodeId current_interaction() {
    const NodeId i = exk_get_current_interaction();
    return i && nd_is_valid(i) ? i : id(kQuiz);
}

void take_if_matched(const JudgeMatch& m, bool by_learner) {
    if (!m.response) return;
    exques_take_response(m.response, by_learner);
    run_steps(kStepLimit);
}

void judge(const uint8_t* o, uint32_t argument, size_t count, const std::vector<std::string>& entries) {
    static const int32_t kKinds[] = {JUDGE_TEXT, JUDGE_CLICK, JUDGE_DROP,  JUDGE_MENU, JUDGE_KEY,
                                     JUDGE_BUTTON, JUDGE_TRIES, JUDGE_EVENT, 8,          11};
    JudgeRecord r;
    r.kind = kKinds[o[1] % 10];
    r.response = icon_of(o[2], count);
    r.x = static_cast<int16_t>(argument & 0xFFFF) % 700;
    r.y = static_cast<int16_t>(argument >> 16) % 500;
    r.double_click = o[3] & 1;
    r.key = static_cast<int32_t>(argument);
    r.drop_x = r.x;
    r.drop_y = r.y;
    r.object = icon_of(o[3] >> 1, count);
    r.sub = static_cast<int16_t>(o[3] >> 4);
    const std::string& text = entries[o[2] % entries.size()];
    r.text = text.c_str();
    JudgeMatch m;
    if (o[1] & 0x80) exjudge_judge_in_interaction(current_interaction(), &r, &m);
    else exjudge_judge_action(&r, &m);
    take_if_matched(m, o[1] & 0x40 ? false : true);
}

// The kernel's messages to the waiting Interaction when a call leaves it
// and comes back, or a jump passes through.
void kernel_pair(int which) {
    const NodeId i = exk_get_current_icon();
    if (exk_get_current_type() != ICON_INTERACTION) return;
    KernelMessage m;
    m.icon = static_cast<int32_t>(i);
    m.code = which & 1 ? EXK_SCOPE_LEAVE : EXK_PAUSE;
    exques_handle_message(&m);
    m.code = which & 1 ? EXK_SCOPE_ENTER : EXK_RESUME;
    exques_handle_message(&m);
    if (which & 2 && exk_get_state() == EXK_ST_WAIT) exans_dispatch(i, RMSG_WAIT_AGAIN);
}

// Saves, closes and opens the run state again: a state that saved must
// open (the file is this run's own).  Once a fatal error has been shown
// the run is ending and saving writes nothing, so then nothing is owed.
void save_and_reopen() {
    const bool open = ex_state_is_open();
    if (!open) return;
    const bool ending = ex_fatal_shown() != 0;
    const int saved = ex_save_state(1);
    ex_close_state();
    const int reopened = ex_open_state(g_records, 1);
    if (saved == 0 && !ending && reopened != 0) __builtin_trap();
    if (reopened) ex_new_state(g_records);
    run_steps(kStepLimit);
}

void run_op(const uint8_t* o, size_t count, const std::vector<std::string>& entries) {
    const uint32_t argument = o[4] | (o[5] << 8) | (o[6] << 16) | (static_cast<uint32_t>(o[7]) << 24);
    const auto x = static_cast<int>((argument & 0xFFFF) % 700), y = static_cast<int>((argument >> 16) % 500);
    switch (o[0] % OP_COUNT) {
    case OP_JUDGE: judge(o, argument, count, entries); break;
    case OP_STEP: idle(argument % 5000); break;
    case OP_VARIABLE:
        exvar_set_int(id(kRoot), o[1] & 1 ? kVarM : kVarN, 0, static_cast<int8_t>(o[2]));
        idle(0);
        break;
    case OP_SEND: {
        static const int kCodes[] = {RMSG_MATCHED, RMSG_DISPLAY, RMSG_ERASE};
        const NodeId r = icon_of(o[2], count);
        if (nd_is_valid(r)) exans_send_code(r, kCodes[o[1] % 3], nd_get_parent(r));
        run_steps(kStepLimit);
        break;
    }
    case OP_GOTO: {
        KernelRequest q;
        q.type = EXK_REQ_GOTO;
        q.icon = static_cast<int32_t>(icon_of(o[2], count));
        if (nd_is_valid(static_cast<NodeId>(q.icon))) exk_post_request(&q);
        run_steps(kStepLimit);
        break;
    }
    case OP_ENTRY: {
        const NodeId i = current_interaction();
        const std::string& text = entries[o[2] % entries.size()];
        if (o[1] & 1) {
            exvar_set_text(i, SVID_JudgeString, 0, text.c_str());
            exques_judge_string(i);
        } else {
            exvar_set_entry_text(i, text.c_str());
            exjudge_judge_entry();
        }
        run_steps(kStepLimit);
        break;
    }
    case OP_MOUSE: {
        const pf::POINT p{x, y};
        excurs_update(&p, o[1] & 1, (o[1] >> 1) & 1);
        exclick_press(x, y, o[1] & 4 ? 1 : 0);
        const int x2 = o[2] & 1 ? x : (x + o[2] * 3) % 700, y2 = o[3] & 1 ? y : (y + o[3] * 2) % 500;
        exclick_move(x2, y2);
        exclick_release(x2, y2);
        run_steps(kStepLimit);
        break;
    }
    case OP_KEY:
        // Without modifiers: Ctrl+Q would quit.
        exkey_press_key(argument & EXKEY_BARE);
        for (int n = 0; n < 8 && exkey_handle_next(); ++n) {
        }
        run_steps(kStepLimit);
        break;
    case OP_KERNEL: kernel_pair(o[1]); break;
    default: save_and_reopen(); break;
    }
}

// Every display object of the run closed (their members free their
// records), the piece closed, and what the interaction modules keep
// between runs forgotten.
void close_run() {
    ex_close_state();
    if (DisplayList* list = exobj_display_list(); dml_lock(list)) {
        for (uint8_t* r = dml_first(list); r; r = dml_next(r)) dobj_send(r, 12, nullptr);
        dml_unlock(list);
    }
    dml_free(exobj_display_list());
    exclick_release_capture();
    exmenu_destroy_bar();
    exclock_stop_timeout();
    exkey_flush_queue();
    excurs_reset();
    exques_reset();
    task_free_all();
    task_init();
    tk::tk_close_running();
    pf::ui_clear_shown();
}

// The world made once, taken down at exit so that the leak check at the
// end sees nothing of it.
void world_down() {
    fsp_release(g_records);
    exmenu_destroy_bar();
    exkey_shutdown();
    font_slots_free();
    btn_shutdown();
    task_free_all();
    scr_clear_window();
    winedit_remove();
    txt_styles_shutdown();
    cmap_shutdown();
    fmap_shutdown();
    exdisp_unregister();
    pig_utl_exit();
    exobj_unregister();
    tk::tk_world_down();
    wnd_registry_free();
    pf::win_reset();
}

// A folder of this process's own, in memory where the machine has one:
// every run saves its state, and a disk would make the saves' syncs the
// target's pace.
std::string make_folder() {
    static char shm[] = "/dev/shm/l6-responses-fuzz-XXXXXX";
    static char tmp[] = "/tmp/l6-responses-fuzz-XXXXXX";
    if (mkdtemp(shm)) return shm;
    if (mkdtemp(tmp)) return tmp;
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Drive C, the records file and this process's windows live in a
    // folder of its own.
    const std::string root = make_folder();
    const char* folder = root.c_str();
    setenv("L6_DATA_DIR", (root + "/data").c_str(), 1);
    setenv("L6_RUNTIME_DIR", folder, 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    pf::sys_path_reset();
    pf::sys_drive_root('C');
    pf::clock_use_virtual(100000);
    pf::backend_install(pf::backend_create_headless(640, 480));
    wnd_registry_init();
    // No modal hook: headless, an alert is cancelled at once.
    pf::ui_set_modal_hook(nullptr, nullptr);
    tk::tk_world_up({extrig_register, extask_register, exbr_register, exseq_register}, 256 << 20);
    exobj_register();
    pig_utl_init(nullptr);
    exdisp_register();
    fmap_init();
    cmap_init();
    txt_styles_init();
    winedit_install();
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "FuzzOwner";
    pf::RegisterClass(&wc);
    g_owner = pf::CreateWindowEx(0, "FuzzOwner", "fuzz", pf::WS_POPUP, 0, 0, 640, 480, 0, 0, 0, nullptr);
    scr_set_window(g_owner);
    task_init();
    btn_init();
    font_slots_create();
    if (!exstart_init()) std::abort();
    if (fsp_new_from_path("C:\\USER.REC", &g_records)) std::abort();
    // The graphics layer's table of DCs comes to life with the first DC
    // and goes at exit before what was registered earlier: made now, it
    // outlives world_down, which frees the work DCs graphics were drawn
    // with (the first input would make it, after this registration).
    pf::DeleteDC(pf::CreateCompatibleDC(0));
    std::atexit(world_down);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t flags = 0;
    fuzz_split_parts(data, size, &flags, g_parts, PART_COUNT);
    size_t count = g_parts[CHILDREN].size() / kChildSize;
    if (count > kMaxChildren) count = kMaxChildren;
    tk::IconTree tree = piece(count);
    if (tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, flags & 1)))) return 0;
    nd_load_titles(OPEN_PIECE_SLOT);
    btn_fill_standard_set(OPEN_PIECE_SLOT, 1);
    // The records file only for a run that saves: the saves and the
    // reopening are the costly part of a run.
    const std::vector<uint8_t>& ops = g_parts[OPS];
    bool saves = flags & 2;
    for (size_t at = 0; at + kOpSize <= ops.size() && at < kMaxOps * kOpSize; at += kOpSize)
        saves = saves || ops[at] % OP_COUNT == OP_SAVE;
    if (ex_new_state(saves ? g_records : nullptr) == 0) {
        run_steps(kStepLimit);
        const std::vector<std::string> entries = lines(g_parts[ENTRIES]);
        for (size_t at = 0; at + kOpSize <= ops.size() && at < kMaxOps * kOpSize; at += kOpSize)
            run_op(ops.data() + at, count, entries);
        // Left for the last icon, then the state saved and opened again.
        KernelRequest last;
        last.type = EXK_REQ_GOTO;
        last.icon = static_cast<int32_t>(id(kLast));
        exk_post_request(&last);
        run_steps(kStepLimit);
        if (flags & 2) save_and_reopen();
    }
    close_run();
    return 0;
}
