// Jumping to another piece and back.  The piece that leaves saves its run
// state and closes completely before the target opens; when the target
// cannot be opened the leaving piece is opened again with its saved state,
// and when even that fails the run ends with the error shown rather than
// going on without a piece.
#include <cstring>
#include <string>

#include "flow/exidle.h"
#include "flow/exk.h"
#include "flow/exksvc.h"
#include "flow/exwind.h"
#include "flow/jmp.h"
#include "hostlink/inet.h"
#include "present/fx.h"
#include "script/evsf.h"
#include "script/exstate.h"
#include "shell/msg.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/stdfil.h"
#include "store/ver.h"

namespace {

constexpr int kNameShown = 40;          // characters of a name in "Where is %s?"
constexpr int kVariablesSize = 30001;   // a return point's variable text at most
constexpr int kOpenJump = OPEN_KEEP_PLACEMENT | OPEN_NO_RESUME_ICON;
constexpr int kOpenBack = kOpenJump | OPEN_FORCE_RESUME;
constexpr int kOpenReopen = OPEN_KEEP_PLACEMENT | OPEN_FORCE_RESUME;

bool untrusted() { return inet_get_trust_mode() == 1; }

// Holds a spec for the length of a step.
struct Held {
    FileSpec* spec = nullptr;
    Held() = default;
    explicit Held(FileSpec* s) : spec(s) {}
    ~Held() { fsp_release(spec); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void reset(FileSpec* s) {
        fsp_release(spec);
        spec = s;
    }
};

std::string folder_of(FileSpec* spec) {
    char folder[FSP_PATH_BUFFER * 4] = "";
    if (fsp_get_folder(spec, folder, sizeof folder) != 0) folder[0] = 0;
    return folder;
}

// A target named without a folder lies beside the running piece.
void take_running_folder(FileSpec* target, FileSpec* running) {
    if (!running || !folder_of(target).empty() || fsp_get_kind(target) != fsp_get_kind(running)) return;
    const std::string folder = folder_of(running);
    if (!folder.empty()) fsp_set_folder(target, folder.c_str());
}

std::string shown_name(FileSpec* spec) {
    char name[FSP_PATH_BUFFER * 4] = "";
    fsp_get_name(spec, name, sizeof name);
    return std::string(name).substr(0, kNameShown);
}

// The user record file of a target: beside the one asked for, named after
// the target piece, extension "rec".
void name_records(FileSpec* records, FileSpec* target) {
    char base[FSP_PATH_BUFFER * 4] = "";
    if (!records || fsp_get_base_name(target, base, sizeof base) != 0 || !base[0]) return;
    fsp_set_name(records, (std::string(base) + ".rec").c_str());
}

// Saves the leaving run; a memory-only user record file of a jump with
// return is flushed into the target's record folder meanwhile.
void save_leaving_run(const SfJumpRequest* r) {
    const bool with_return = (r->flags & JMP_RETURN) != 0;
    const bool redirect = with_return && r->records && exrec_is_memory_only();
    if (redirect) exrec_set_save_folder(r->records);
    close_save_state_of(open_current_slot(), open_running_file()->spec, with_return ? 1 : 0);
    if (redirect) exrec_set_save_folder(nullptr);
}

// Opens the target; a file that is no piece makes the user choose another
// until one opens or the dialog is cancelled.  0 when it opened (the
// target then names the file that did).
int open_target(Held* target, FileSpec* records, int flags) {
    int e = open_piece(target->spec, records, flags, 1);
    while (e == RM_ERR_DAMAGED) {
        FileSpec* chosen = nullptr;
        if (!jmp_ask_for_file(shown_name(target->spec).c_str(), &chosen)) break;
        target->reset(chosen);
        name_records(records, target->spec);
        e = open_piece(target->spec, records, flags, 1);
    }
    return e;
}

// The new piece is shown: the modules hear it, the window is drawn anew
// and the piece's resume calculation runs.
void arrived(JmpVariables* vars) {
    jmp_restore_variables(vars);
    ModuleStateMessage m;
    m.operation = EXOP_SHOWN_AGAIN;
    ex_broadcast_module_message(&m);
    exwind_redraw_all();
    exk_run_resume_icon();
}

// The leaving piece again, as it was saved; a run that cannot have it back
// ends (the open has shown why).
void reopen_previous(FileSpec* piece, FileSpec* records) {
    if (!piece || open_piece(piece, records, kOpenReopen, 1) != 0) ex_post_close();
}

// The resume file beside the running user record file, a new spec.
FileSpec* resume_spec_beside_records() {
    RunningFile* run = open_running_file();
    FileSpec* q = run->records ? fsp_dup(run->records) : nullptr;
    if (q && jmp_make_resume_spec(q) != 0) {
        fsp_release(q);
        q = nullptr;
    }
    return q;
}

int hook_return(int restart) { return jmp_return_to_caller(restart); }
void hook_save_resume() { jmp_save_resume_file(); }

}  // namespace

int jmp_file_exists(FileSpec* spec) {
    if (!spec) return 0;
    if (fsp_is_url(spec)) return fs_file_exists(spec) ? 1 : 0;
    return fs_get_file_size(spec) != -1 ? 1 : 0;
}

int jmp_find_target(FileSpec* spec, FileSpec** out, int exact) {
    *out = nullptr;
    FileSpec* copy = fsp_dup(spec);
    if (!copy) return FSP_ERR_NOT_FOUND;
    if (fsp_is_url(copy)) {
        fsp_set_extension(copy, "lqm");
        *out = copy;
        return 0;
    }
    bool found = jmp_file_exists(copy);
    if (!found && !exact) {
        fsp_set_extension(copy, "L6R");
        found = jmp_file_exists(copy);
        if (!found) {
            fsp_set_extension(copy, "EXE");
            found = jmp_file_exists(copy) && ver_get_exe_piece_offset(copy, 0) != 0;
            if (!found) fsp_set_extension(copy, "L6R");
        }
    }
    if (!found) {
        fsp_release(copy);
        return FSP_ERR_NOT_FOUND;
    }
    *out = copy;
    return 0;
}

int jmp_ask_for_file(const char* name, FileSpec** out) {
    *out = nullptr;
    StdFileRequest r;
    r.title_format = "Where is %s?";
    r.initial_name = name;
    r.result = out;
    return stdfil_open_file_dialog(&r, name) == 1 && *out ? 1 : 0;
}

int jmp_make_resume_spec(FileSpec* spec) {
    int e = fsp_set_name(spec, "RESUME.LM0");
    if (!e) fsp_set_type_code(spec, ('L' | 'M' << 8 | '0' << 16 | ' ' << 24));
    return e;
}

int jmp_to_piece(SfJumpRequest* r) {
    JmpVariables vars;
    if (r->variables && jmp_capture_variables(r->variables, &vars) != 0) {
        msg_alert(JMP_ALERT, static_cast<int32_t>(JMP_VARIANT_VARIABLES));
        return 0;
    }
    if (r->flags & JMP_RESTART) ex_restart_state();
    if (const ExkServices* k = exk_services(); k && k->flush_display) k->flush_display();
    RunningFile* run = open_running_file();
    Held spare_copy(run->spec ? fsp_dup(run->spec) : nullptr);
    if (r->spare && run->spec) fsp_copy(r->spare, run->spec);
    Held old_records(run->records ? fsp_dup(run->records) : nullptr);
    save_leaving_run(r);

    take_running_folder(r->piece, run->spec);
    Held target;
    if (jmp_find_target(r->piece, &target.spec, (r->flags & JMP_EXACT) != 0) != 0 &&
        !jmp_ask_for_file(shown_name(r->piece).c_str(), &target.spec)) {
        jmp_free_variables(&vars);
        return 0;
    }
    name_records(r->records, target.spec);
    close_current_piece(1);
    if (open_target(&target, r->records, (r->flags & JMP_BACK) ? kOpenBack : kOpenJump) != 0) {
        jmp_free_variables(&vars);
        reopen_previous(spare_copy.spec, old_records.spec);
        return 0;
    }
    arrived(&vars);
    if (r->records && old_records.spec) fsp_copy(r->records, old_records.spec);
    return 1;
}

int jmp_return_to_caller(int restart) {
    Held piece, records;
    std::string vars(kVariablesSize, '\0');
    if (!jmpstk_pop(&piece.spec, &records.spec, vars.data(), kVariablesSize)) return 0;
    vars.resize(std::strlen(vars.c_str()));
    Held resume(resume_spec_beside_records());
    fx_note_jump_transition(nd_get_root(open_current_slot()));
    Held spare(fsp_is_url(open_running_file()->spec) ? fsp_new_url() : fsp_new());
    SfJumpRequest r{piece.spec, records.spec, vars.empty() ? nullptr : vars.c_str(),
                    static_cast<uint16_t>(JMP_BACK | JMP_EXACT | (restart ? JMP_RESTART : 0)), spare.spec};
    if (jmp_to_piece(&r)) {
        if (resume.spec && !untrusted()) fs_delete(resume.spec);
    } else {
        jmpstk_push(piece.spec, records.spec, vars.empty() ? nullptr : vars.c_str());
    }
    return 1;
}

void jmp_save_resume_file() {
    // A run that may not write to disk neither writes nor deletes it.
    if (untrusted()) return;
    Held resume(resume_spec_beside_records());
    if (!resume.spec) return;
    RunningFile* run = open_running_file();
    if (!jmpstk_is_empty() || open_piece_resumes()) {
        if (run->spec && run->records && jmpstk_push(run->spec, run->records, nullptr)) jmpstk_write_file(resume.spec);
    } else {
        fs_delete(resume.spec);
    }
}

void jmp_install() {
    SfServices s;
    s.jmpfsp_store_refs = jmpfsp_store_refs;
    s.jmpfsp_load_refs = jmpfsp_load_refs;
    s.jmp_to_piece = jmp_to_piece;
    s.jmpstk_push = jmpstk_push;
    s.jmpstk_pop = jmpstk_pop;
    s.jmpstk_read_file = jmpstk_read_file;
    s.jmpstk_peek_file = jmpstk_peek_file;
    s.jmp_make_resume_spec = jmp_make_resume_spec;
    evsf_set_services(&s);
    jmprun_install();
    ExkServices k;
    k.return_to_caller = hook_return;
    k.save_resume_file = hook_save_resume;
    exk_set_services(&k);
}
