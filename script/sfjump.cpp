// JumpFile, JumpFileReturn, ResumeFile, ResumeFileName, Quit and
// QuitRestart.  Each only posts a deferred kernel request and ends the
// running expression; the jump itself happens at the end of the kernel
// step, in the piece-jumps module reached through the SfServices hooks.
#include <cstring>
#include <string>

#include "hostlink/inet.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sffile.h"
#include "script/sffileint.h"
#include "script/sfkern.h"
#include "script/sfsvc.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/tagl.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/open.h"

namespace {

// Alert 28 ("JumpFile function cancelled.  %m") and its variants.
constexpr int kAlertJump = 28;
constexpr int kNoFileName = 1;
constexpr int kRecordsOffLine = 2;
constexpr int kRecordsFolders = 3;
constexpr int kJumpNoMemory = 6;

// Items of the jump's tagged list.
constexpr uint16_t kItemVariables = 3;
constexpr uint16_t kItemReturn = 4;

constexpr int kJumpReturning = 4;
constexpr int kJumpExact = 8;
constexpr int kVariablesSize = 30001;

bool jumps_built() {
    const SfServices& s = evsf_services();
    return s.jmpfsp_store_refs && s.jmpfsp_load_refs && s.jmp_to_piece;
}

bool resumes_built() {
    const SfServices& s = evsf_services();
    return s.jmp_make_resume_spec && s.jmpstk_read_file && s.jmpstk_pop && s.jmp_to_piece;
}

// Posts a call-back and ends the running expression: the work happens
// after the kernel step.  A second request in one step is dropped.
void post_callback(SfKernelCallback callback, MemHandle data) {
    if (!sfkern_post_callback(callback, static_cast<int32_t>(data)) && data) mem_free(data);
    ev_set_error(EVR_ERR_ABANDONED);
}

FileSpec* running_piece() {
    RunningFile* r = open_running_file();
    return r ? r->spec : nullptr;
}

// The target: a URL as an Internet spec; a bare name, too, when the
// running piece came from the web host; any other text a disk spec.
FileSpec* piece_spec(const char* path) {
    FileSpec* spec = nullptr;
    if (inet_url_scheme_matches(path, INET_SCHEME_HTTP | INET_SCHEME_FILE | INET_SCHEME_HTTPS)) {
        fsp_new_url_from_text(path, &spec);
    } else if (sffile_is_bare_name(path) && fsp_is_url(running_piece())) {
        // A URL that is a name alone: the jump puts it in the running
        // piece's folder.
        fsp_new_url_from_text(path, &spec);
    } else {
        fsp_new_from_path(path, &spec);
    }
    return spec;
}

// The records folder of the third argument, made when missing -- but not
// in non-trusting mode, which writes nothing to disk.  Without one, the
// running user record file's.  0, or the variant of alert 28 to show.
int records_spec(int argc, ScriptValue* argv, FileSpec** out) {
    std::string folder = argc > 2 ? exvar_lock_text(&argv[2]) : "";
    if (argc > 2) exvar_unlock_text(&argv[2]);
    if (folder.empty()) {
        *out = fsp_dup(sffile_records_spec());
        return 0;
    }
    fsp_new_from_folder(folder.c_str(), out);
    if (!*out) return kJumpNoMemory;
    if (sffile_untrusted()) return 0;
    if (!fs_volume_reachable(*out)) return kRecordsOffLine;
    return fs_create_folders(*out) ? kRecordsFolders : 0;
}

// The request's list: the stored references, the return flag and the
// variable list text; 0 when it cannot be made.
MemHandle jump_list(FileSpec* piece, FileSpec* records, int argc, ScriptValue* argv, int returning) {
    MemHandle list = tagl_create();
    if (!list) return 0;
    uint8_t flag[4];
    mem_put_u32(flag, returning ? 1u : 0u);
    bool ok = evsf_services().jmpfsp_store_refs(list, piece, records) == 0 &&
              tagl_set_item(list, kItemReturn, flag, sizeof flag) != 0;
    if (ok && argc > 1) {
        const char* vars = exvar_lock_text(&argv[1]);
        ok = tagl_set_item(list, kItemVariables, vars, static_cast<uint32_t>(std::strlen(vars)) + 1) != 0;
        exvar_unlock_text(&argv[1]);
    }
    if (!ok) tagl_free(list);
    return ok ? list : 0;
}

// A spare spec of the running piece's kind, for the jump to fill.
FileSpec* spare_spec() { return fsp_is_url(running_piece()) ? fsp_new_url() : fsp_new(); }

void jump_callback(int32_t data) {
    MemHandle list = static_cast<MemHandle>(data);
    const SfServices& s = evsf_services();
    SfSpecHold piece, records, spare;
    if (!s.jmp_to_piece || s.jmpfsp_load_refs(list, &piece.spec, &records.spec) != 0) {
        msg_alert(kAlertJump, static_cast<int32_t>(kJumpNoMemory));
        tagl_free(list);
        return;
    }
    uint8_t flag[4] = {};
    std::string vars;
    if (auto* p = static_cast<const uint8_t*>(mem_lock(list))) {
        uint32_t avail = static_cast<uint32_t>(mem_get_size(list));
        tagl_get_item(p, avail, kItemReturn, flag, sizeof flag);
        if (uint16_t n = tagl_get_item_size(p, avail, kItemVariables)) {
            vars.resize(n);
            tagl_get_item_text(p, avail, kItemVariables, vars.data(), n);
            vars.resize(std::strlen(vars.c_str()));
        }
        mem_unlock(list);
    }
    tagl_free(list);
    const bool returning = mem_get_u32(flag) != 0;
    const bool has_vars = !vars.empty();
    spare.spec = spare_spec();
    SfJumpRequest r{piece.spec, records.spec, has_vars ? vars.c_str() : nullptr,
                    static_cast<uint16_t>(returning ? kJumpReturning : 0), spare.spec};
    if (s.jmp_to_piece(&r) && returning && s.jmpstk_push)
        s.jmpstk_push(spare.spec, records.spec, has_vars ? vars.c_str() : nullptr);
}

int32_t jump_file(int argc, ScriptValue* argv, int returning) {
    if (returning && sffile_untrusted()) {
        sffile_refuse(SFR_JUMP_RETURN);
        return 0;
    }
    char path[SFFILE_PATH_SIZE] = "";
    sffile_local_path(argc, argv, 0, path, sizeof path);
    SfSpecHold piece, records;
    if (path[0]) piece.spec = piece_spec(path);
    char name[SFFILE_PATH_SIZE] = "";
    fsp_get_name(piece.spec, name, sizeof name);
    if (!name[0]) {
        msg_alert(kAlertJump, static_cast<int32_t>(kNoFileName));
        return 0;
    }
    if (!jumps_built()) return 0;
    if (int variant = records_spec(argc, argv, &records.spec)) {
        msg_alert(kAlertJump, static_cast<int32_t>(variant));
        return 0;
    }
    MemHandle list = jump_list(piece.spec, records.spec, argc, argv, returning);
    if (!list) {
        msg_alert(kAlertJump, static_cast<int32_t>(kJumpNoMemory));
        return 0;
    }
    post_callback(jump_callback, list);
    return 0;
}

int32_t sf_jump_file(int argc, ScriptValue* argv) { return jump_file(argc, argv, 0); }
int32_t sf_jump_file_return(int argc, ScriptValue* argv) { return jump_file(argc, argv, 1); }

// The resume file in a folder ("": the user record file's folder); null
// when it cannot be named.
FileSpec* resume_spec(const char* folder) {
    FileSpec* spec = nullptr;
    if (folder[0]) fsp_new_from_folder(folder, &spec);
    else spec = fsp_dup(sffile_records_spec());
    if (spec && evsf_services().jmp_make_resume_spec(spec) != 0) {
        fsp_release(spec);
        spec = nullptr;
    }
    return spec;
}

std::string folder_arg(int argc, ScriptValue* argv) {
    std::string folder = argc > 0 ? exvar_lock_text(&argv[0]) : "";
    if (argc > 0) exvar_unlock_text(&argv[0]);
    return folder;
}

MemHandle sf_resume_file_name(int argc, ScriptValue* argv) {
    const SfServices& s = evsf_services();
    if (!s.jmp_make_resume_spec || !s.jmpstk_peek_file) return 0;
    SfSpecHold resume, piece;
    resume.spec = resume_spec(folder_arg(argc, argv).c_str());
    if (!resume.spec || !s.jmpstk_peek_file(resume.spec, &piece.spec) || !piece.spec) return 0;
    char name[SFFILE_PATH_SIZE] = "";
    fsp_get_name(piece.spec, name, sizeof name);
    return name[0] ? str_dup_block_n(name, static_cast<int>(std::strlen(name))) : 0;
}

// The resume file is read as the return stack, its top return point
// opened, and the file deleted whatever happened.
void resume_callback(int32_t data) {
    MemHandle block = static_cast<MemHandle>(data);
    const char* text = static_cast<const char*>(mem_lock(block));
    std::string folder = text ? text : "";
    if (text) mem_unlock(block);
    mem_free(block);
    const SfServices& s = evsf_services();
    SfSpecHold resume, piece, records, spare;
    resume.spec = resume_spec(folder.c_str());
    if (!resume.spec) return;
    std::string vars(kVariablesSize, '\0');
    if (s.jmpstk_read_file(resume.spec) && s.jmpstk_pop(&piece.spec, &records.spec, vars.data(), kVariablesSize)) {
        vars.resize(std::strlen(vars.c_str()));
        spare.spec = spare_spec();
        SfJumpRequest r{piece.spec, records.spec, vars.empty() ? nullptr : vars.c_str(), kJumpExact, spare.spec};
        s.jmp_to_piece(&r);
    }
    fs_delete(resume.spec);
}

int32_t sf_resume_file(int argc, ScriptValue* argv) {
    if (!resumes_built()) return 0;
    std::string folder = folder_arg(argc, argv);
    MemHandle block = mem_alloc_copy(folder.c_str(), static_cast<int32_t>(folder.size()) + 1);
    if (!block) return 0;
    post_callback(resume_callback, block);
    return 0;
}

// Options 2 and 3 end the piece as 1 does.
int32_t quit(int argc, ScriptValue* argv, int restart) {
    int32_t option = argc > 0 && ev_type(&argv[0]) == EV_INT ? ev_get_int(&argv[0]) : 0;
    if (option == 2 || option == 3) option = 1;
    sfkern_quit(option, restart);
    ev_set_error(EVR_ERR_ABANDONED);
    return 0;
}

int32_t sf_quit(int argc, ScriptValue* argv) { return quit(argc, argv, 0); }
int32_t sf_quit_restart(int argc, ScriptValue* argv) { return quit(argc, argv, 1); }

}  // namespace

void sfjump_install() {
    evsf_set_handler(31052, {.integer = sf_jump_file});
    evsf_set_handler(31088, {.integer = sf_jump_file_return});
    evsf_set_handler(31106, {.integer = sf_resume_file});
    evsf_set_handler(31107, {.text = sf_resume_file_name});
    evsf_set_handler(31043, {.integer = sf_quit});
    evsf_set_handler(31057, {.integer = sf_quit_restart});
}
