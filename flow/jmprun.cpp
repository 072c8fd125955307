// Starting other programs: JumpOut, JumpOutReturn and JumpPrintReturn.
// A program runs as [program, document], a document alone as [xdg-open,
// document] and printing as [lp, --, file], each an argument vector
// handed to the platform's launcher: a piece can name the program and its
// document, but no text of it ever reaches a shell, so blanks, quotes and
// ";" or "$(...)" in a name stay part of that one argument.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "flow/exidle.h"
#include "flow/exk.h"
#include "flow/jmp.h"
#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "platform/sys/spawn.h"
#include "script/evrun.h"
#include "script/evsf.h"
#include "script/sfpath.h"
#include "shell/msg.h"
#include "store/fsp.h"
#include "store/stdfil.h"

namespace {

constexpr int kAlertRefused = 240;
constexpr int kAlertShellError = 226;
constexpr int kPathSize = 261;
constexpr int kTextSize = 2048;   // a path argument's text at most
constexpr int kTriesLimit = 64;   // dialogs answered in one request at most

// Request flags, the first byte of the posted block.
constexpr uint8_t kHasDocument = 1, kPrint = 2, kKeepRunning = 4;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

size_t last_separator(const std::string& p) { return p.find_last_of("\\/:"); }

std::string extension_of(const std::string& path) {
    const size_t sep = last_separator(path), dot = path.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
    return path.substr(dot + 1);
}

// A Windows path made whole (relative ones against the piece's folder)
// and mapped onto the host; "" when it cannot be.
std::string host_path(const std::string& win, bool* exists) {
    *exists = false;
    FileSpec* spec = nullptr;
    if (win.empty() || fsp_new_from_path(win.c_str(), &spec) != 0 || !spec) return "";
    char full[kPathSize * 4] = "";
    const bool ok = fsp_get_full_path(spec, full, sizeof full) == 0;
    fsp_release(spec);
    pf::HostPath h;
    if (!ok || pf::path_to_host(full, h) != 0) return "";
    *exists = h.exists && !pf::sys_host_is_folder(h.host);
    return h.host;
}

std::string host_folder(const std::string& host) {
    const size_t sep = host.rfind('/');
    return sep == std::string::npos ? "" : host.substr(0, sep == 0 ? 1 : sep);
}

MemHandle pack(const JmpRunRequest& r) {
    std::vector<uint8_t> b;
    b.push_back(static_cast<uint8_t>((r.has_document ? kHasDocument : 0) | (r.print ? kPrint : 0) |
                                     (r.keep_running ? kKeepRunning : 0)));
    b.insert(b.end(), r.program.begin(), r.program.end());
    b.push_back(0);
    b.insert(b.end(), r.document.begin(), r.document.end());
    b.push_back(0);
    return mem_alloc_copy(b.data(), static_cast<int32_t>(b.size()));
}

bool unpack(MemHandle block, JmpRunRequest* r) {
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    if (!p) return false;
    const auto n = static_cast<size_t>(mem_get_size(block));
    const char* text = reinterpret_cast<const char*>(p + 1);
    const char* end = reinterpret_cast<const char*>(p + n);
    const char* nul = n > 1 ? static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(end - text))) : nullptr;
    const char* nul2 = nul ? static_cast<const char*>(std::memchr(nul + 1, 0, static_cast<size_t>(end - nul - 1))) : nullptr;
    if (nul2) {
        r->has_document = (p[0] & kHasDocument) != 0;
        r->print = (p[0] & kPrint) != 0;
        r->keep_running = (p[0] & kKeepRunning) != 0;
        r->program.assign(text, nul);
        r->document.assign(nul + 1, nul2);
    }
    mem_unlock(block);
    return nul2 != nullptr;
}

// The launcher's answer as the shell's numbers.
int launched(const std::vector<std::string>& argv, const std::string& folder, bool helper) {
    const int e = pf::sys_spawn(argv, folder);
    if (e == 0) return JMPRUN_STARTED;
    return e == ENOENT && !helper ? JMPRUN_NOT_FOUND : JMPRUN_NO_ASSOCIATION;
}

void run_callback(int32_t data) {
    auto block = static_cast<MemHandle>(data);
    JmpRunRequest r;
    const bool ok = unpack(block, &r);
    mem_free(block);
    if (ok) jmp_run_request(&r);
}

int32_t run_function(int argc, ScriptValue* argv, int variant, int print, int keep_running) {
    if (inet_get_trust_mode() == 1) {
        msg_alert(kAlertRefused, static_cast<int32_t>(variant));
        return 0;
    }
    char program[kTextSize] = "", document[kTextSize] = "";
    if (argc < 1 || !sfpath_value_to_local(&argv[0], program, sizeof program)) program[0] = 0;
    const bool has_document = argc > 1 && sfpath_value_to_local(&argv[1], document, sizeof document);
    jmp_post_run(program, has_document ? document : nullptr, print, keep_running);
    return 0;
}

int32_t sf_jump_out(int argc, ScriptValue* argv) { return run_function(argc, argv, 6, 0, 0); }
int32_t sf_jump_out_return(int argc, ScriptValue* argv) { return run_function(argc, argv, 7, 0, 1); }
int32_t sf_jump_print_return(int argc, ScriptValue* argv) { return run_function(argc, argv, 8, 1, 1); }

// 1 when the text can name a file on this machine (or is empty).
bool makes_spec(const std::string& text) {
    bool exists = false;
    return text.empty() || !host_path(text, &exists).empty();
}

}  // namespace

int jmp_is_program(const JmpRunRequest* r) {
    const std::string ext = upper(extension_of(r->program));
    return ext.empty() || ext == "COM" || ext == "EXE" || ext == "BAT" || ext == "PIF" ? 1 : 0;
}

int jmp_post_run(const char* program, const char* document, int print, int keep_running) {
    JmpRunRequest r;
    r.program = program ? program : "";
    r.has_document = document && document[0];
    r.document = r.has_document ? document : "";
    r.print = print != 0;
    r.keep_running = keep_running != 0;
    // A path that cannot be a file drops the request without a word.
    ev_set_error(EVR_ERR_ABANDONED);
    if (!makes_spec(r.program) || !makes_spec(r.document)) return 0;
    MemHandle block = pack(r);
    if (!block) return 0;
    KernelRequest k;
    k.type = EXK_REQ_CALLBACK;
    k.callback = run_callback;
    k.data = static_cast<int32_t>(block);
    const int posted = exk_post_request(&k);
    if (!posted) mem_free(block);
    return posted;
}

int jmp_winexec_fallback(const JmpRunRequest* r) {
    if (r->program.empty()) return 0;
    bool exists = false;
    std::string p = host_path(r->program, &exists);
    if (!exists && extension_of(r->program).empty()) p = host_path(r->program + ".EXE", &exists);
    if (!exists) return 0;
    return pf::sys_spawn({p}, "") == 0 ? 1 : 0;
}

namespace {

// One launch of the request as it stands; the shell's numbers.
int attempt(const JmpRunRequest* r) {
    bool p_exists = false, d_exists = false;
    std::string p, d;
    if (!r->program.empty()) {
        p = host_path(r->program, &p_exists);
        // A program named without extension is its ".EXE" only when no
        // file of the bare name exists, so a Linux program runs as named.
        if (!p_exists && extension_of(r->program).empty()) p = host_path(r->program + ".EXE", &p_exists);
    }
    if (!r->document.empty()) d = host_path(r->document, &d_exists);
    const std::string folder = !r->document.empty() && last_separator(r->document) != std::string::npos
                                   ? host_folder(d)
                               : !r->program.empty() && last_separator(r->program) != std::string::npos
                                   ? host_folder(p)
                                   : "";
    int result;
    if (r->print) {
        const bool doc = !r->document.empty();
        result = (doc ? d_exists : p_exists) ? launched({"lp", "--", doc ? d : p}, folder, true) : JMPRUN_NOT_FOUND;
    } else if (!r->program.empty()) {
        std::vector<std::string> argv{p};
        if (!r->document.empty()) argv.push_back(d);
        result = p_exists ? launched(argv, folder, false) : JMPRUN_NOT_FOUND;
    } else {
        result = d_exists ? launched({"xdg-open", d}, folder, true) : JMPRUN_NOT_FOUND;
    }
    return result;
}

// The request again from the folder the document names (else the one the
// program names), as a shell would after making that folder current: a
// name without a folder of its own is looked for there.  False when no
// name would be looked for anywhere new.
bool from_named_folder(const JmpRunRequest* r, JmpRunRequest* again) {
    const std::string& naming = !r->document.empty() && last_separator(r->document) != std::string::npos
                                    ? r->document
                                    : r->program;
    const size_t sep = last_separator(naming);
    if (sep == std::string::npos) return false;
    const std::string folder = naming.substr(0, sep + 1);
    *again = *r;
    bool moved = false;
    for (std::string* name : {&again->program, &again->document}) {
        if (name->empty() || last_separator(*name) != std::string::npos) continue;
        *name = folder + *name;
        moved = true;
    }
    return moved;
}

}  // namespace

int jmp_run_external(const JmpRunRequest* r) {
    if (r->program.empty() && r->document.empty()) return JMPRUN_NOT_FOUND;
    int result = attempt(r);
    JmpRunRequest again;
    if (result == JMPRUN_NOT_FOUND && from_named_folder(r, &again)) result = attempt(&again);
    if (result <= 32 && jmp_winexec_fallback(r)) return JMPRUN_FALLBACK;
    return result;
}

int jmp_locate_program(const char* name, std::string* path) {
    FileSpec* chosen = nullptr;
    if (!jmp_ask_for_file(name, &chosen)) return 0;
    char full[kPathSize * 4] = "";
    const int ok = fsp_get_path(chosen, full, sizeof full) == 0 && full[0];
    fsp_release(chosen);
    if (ok) *path = full;
    return ok;
}

void jmp_run_request(JmpRunRequest* r) {
    for (int tries = 0; tries < kTriesLimit; ++tries) {
        if (jmp_is_program(r)) {
            const int result = jmp_run_external(r);
            if (result > 32) {
                if (!r->keep_running) ex_post_close();
                return;
            }
            if (result != JMPRUN_NOT_FOUND) {
                msg_alert(kAlertShellError, static_cast<int32_t>(result));
                return;
            }
        }
        // Not a program, or not found: the learner says where it is.  A
        // chosen document replaces the document, so that it can open.
        const bool for_program = !r->program.empty();
        std::string* target = for_program ? &r->program : &r->document;
        const size_t sep = last_separator(*target);
        const std::string name = sep == std::string::npos ? *target : target->substr(sep + 1);
        if (!jmp_locate_program(name.c_str(), target)) return;
    }
}

void jmprun_install() {
    evsf_set_handler(31089, {.integer = sf_jump_out});
    evsf_set_handler(31018, {.integer = sf_jump_out_return});
    evsf_set_handler(31117, {.integer = sf_jump_print_return});
}
