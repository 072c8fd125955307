// File-location texts.  A disk path is shown through a scratch copy of
// its spec, rewritten to the drive-letter form unless PathType keeps the
// network form, then to long or short names as FileNameType says; the
// spec itself is never changed.
#include "script/exfsp.h"

#include <new>
#include <string>

#include "hostlink/inet.h"
#include "script/ev.h"
#include "script/exvars.h"
#include "script/svid.h"
#include "script/svown.h"
#include "shell/ini.h"
#include "shell/str.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/fspsys.h"
#include "store/nd.h"
#include "store/open.h"

namespace {

// Answers reads of the path system variables and gives the same texts to other callers. A variable
// read enters at read(), which picks a getter by id; for disk files the getters go through
// run_form(), which asks both options again and rewrites a local copy before any text is taken
// from it. Network pieces branch off earlier or fall back to their own text, because run_form()
// accepts disk specs only. The one piece of lasting state is g_start_folder, which exfsp_start()
// fills before it registers the owner.
constexpr uint32_t kPropPathType = 0x20A0780;
constexpr uint32_t kPropFileNameType = 0x20A0640;
constexpr int kTextSize = 1024;   // the system variables' buffers

DiskFileSpec* g_start_folder = nullptr;

// An assigned value wins over the root icon's property. With no open file and nothing assigned the
// answer is 0.
int option(int id, uint32_t property) {
    ScriptValue stored;
    if (exvar_get_stored_value(0, id, &stored) && !ev_value_is_empty(&stored)) {
        ScriptValue v;
        // The conversion works on a copy, so the variable keeps the type it was assigned. A value
        // that does not become an integer counts as 0, and a failed copy falls through to the root
        // icon.
        if (ev_value_copy(&v, &stored) == 0) {
            ev_value_convert(&v, EV_INT);
            const int n = ev_type(&v) == EV_INT ? ev_get_int(&v) : 0;
            ev_value_free(&v);
            return n;
        }
    }
    const int slot = open_current_slot();
    // Only the low 16 bits of the property count: 0x10001 would read as 1.
    return slot ? static_cast<uint16_t>(nd_get_prop(nd_get_root(slot), property)) : 0;
}

// A copy of a disk spec in the run's form; 0 or the copy's error.
int run_form(FileSpec* spec, DiskFileSpec* out, bool apply_path_type) {
    fsp_disk_init(out);
    // exfsp_get_full_path() recognises a spec that is not on disk by this very code, so keep the
    // two in step.
    if (fsp_get_kind(spec) != FSP_KIND_DISK) return FSP_ERR_NULL;
    if (int e = fsp_disk_copy(out, static_cast<DiskFileSpec*>(spec))) return e;
    if (apply_path_type && exfsp_get_path_type() == 0) fsp_disk_map_to_drive(out);
    if (exfsp_get_file_name_type() == 1) fsp_disk_to_long_path(out);
    else fsp_disk_to_short_path(out);
    return 0;
}

RunningFile* run() { return open_running_file(); }

// The folder text of a pooled spec set by `set`; the empty text when the
// pool has none.
template <class Set>
int pooled_folder(Set set, char* buffer, int size) {
    // The spec is borrowed: it goes back to the pool after its text has been copied out, on
    // failure too. An empty pool still reports success.
    DiskFileSpec* spec = fsp_pool_take();
    if (!spec) {
        str_copy(buffer, "", size);
        return 0;
    }
    set(spec);
    const int e = exfsp_get_folder_text(spec, buffer, size);
    fsp_pool_release(spec);
    return e;
}

// ---- the system variables ----

using Getter = int (*)(char*, int);

Getter getter_of(int id) {
    // Trust mode 1 withholds the four locations on the user's own machine; the network location
    // and the file name stay readable.
    const bool trusting = inet_get_trust_mode() != 1;
    switch (id) {
    // These the non-trusting run refuses (with its alerts) elsewhere.
    case SVID_FileLocation: return trusting ? exfsp_get_file_location : nullptr;
    case SVID_RecordsLocation: return trusting ? exfsp_get_records_location : nullptr;
    case SVID_UserApplicationData: return trusting ? exfsp_get_appdata_location : nullptr;
    case SVID_OrigWorkingDirectory: return trusting ? exfsp_get_start_folder : nullptr;
    case SVID_NetLocation: return exfsp_get_net_location;
    case SVID_FileName: return exfsp_get_file_name;
    default: return nullptr;
    }
}

int read(int id, NodeId, ScriptValue* out) {
    if (id == SVID_PathType || id == SVID_FileNameType) {
        ev_value_set_int(id == SVID_PathType ? exfsp_get_path_type() : exfsp_get_file_name_type(), out);
        return 1;
    }
    Getter get = getter_of(id);
    // A null getter means the id is not answered here, and *out stays untouched.
    if (!get) return 0;
    // The getter's error code is dropped. One that fails before writing leaves the zeroed buffer,
    // so the variable reads as empty text.
    std::string text(kTextSize, '\0');
    get(text.data(), kTextSize);
    text.resize(std::char_traits<char>::length(text.c_str()));
    ev_value_clear(out);
    ev_value_set_text(out, text.c_str());
    return 1;
}

// Static, because exfsp_start() hands out its address.
const SysvarOwner kOwner = [] {
    SysvarOwner o;
    o.read = read;
    return o;
}();

}  // namespace

int exfsp_get_path_type() { return option(SVID_PathType, kPropPathType); }
int exfsp_get_file_name_type() { return option(SVID_FileNameType, kPropFileNameType); }

int exfsp_get_folder_text(FileSpec* spec, char* buffer, int size) {
    DiskFileSpec copy;
    int e = run_form(spec, &copy, true);
    if (!e) e = copy.get_folder(buffer, size);
    return e;
}

int exfsp_get_full_path(FileSpec* spec, char* buffer, int size) {
    DiskFileSpec copy;
    if (int e = run_form(spec, &copy, true)) {
        // Not a disk spec (a URL): its own text.
        PathFileSpec* p = fsp_path_spec(spec);
        return p && e == FSP_ERR_NULL ? fsp_copy_path_text(p, buffer, size) : e;
    }
    // When the copy holds no path string, the text comes from the caller's spec instead, in its
    // unconverted form.
    if (fsp_str_is_set(&copy.path)) {
        str_copy(buffer, copy.path_string().c_str(), size);
        return 0;
    }
    return fsp_copy_path_text(fsp_path_spec(spec), buffer, size);
}

int exfsp_get_file_location(char* buffer, int size) {
    FileSpec* piece = run()->spec;
    // A piece run from a URL has no disk folder, so the program's folder stands in for it.
    if (fsp_is_url(piece)) return pooled_folder([](DiskFileSpec* s) { ini_set_program_folder(s); }, buffer, size);
    return exfsp_get_folder_text(piece, buffer, size);
}

int exfsp_get_records_location(char* buffer, int size) { return exfsp_get_folder_text(run()->records, buffer, size); }

int exfsp_get_appdata_location(char* buffer, int size) {
    return pooled_folder([](DiskFileSpec* s) { ini_set_appdata_folder(s, 0); }, buffer, size);
}

int exfsp_get_start_folder(char* buffer, int size) { return exfsp_get_folder_text(g_start_folder, buffer, size); }

int exfsp_get_net_location(char* buffer, int size) {
    str_copy(buffer, "", size);
    FileSpec* piece = run()->spec;
    // For a disk piece the result is success with the empty text set above.
    if (!fsp_is_url(piece)) return 0;
    return fsp_get_folder(piece, buffer, size);
}

int exfsp_get_file_name(char* buffer, int size) {
    str_copy(buffer, "", size);
    const int slot = open_current_slot();
    // An untitled file takes its name from the string resources, before the running piece's spec
    // is looked at.
    if (slot && nd_file_is_untitled(slot)) return str_load(buffer, size, 1504, 4) ? 0 : FSP_ERR_NOT_FOUND;
    FileSpec* piece = run()->spec;
    if (fsp_is_url(piece)) return fsp_get_name(piece, buffer, size);
    DiskFileSpec copy;
    // The drive-letter step is skipped since only the name is wanted; the long or short form still
    // applies.
    if (int e = run_form(piece, &copy, false)) return e;
    return copy.get_name(buffer, size);
}

int exfsp_get_spec_name(FileSpec* spec, char* buffer, int size) {
    // Only FileNameType 0 on a disk spec needs a converted copy; otherwise the name is read
    // straight from the spec.
    if (fsp_get_kind(spec) != FSP_KIND_DISK || exfsp_get_file_name_type() != 0) return fsp_get_name(spec, buffer, size);
    DiskFileSpec copy;
    fsp_disk_init(&copy);
    if (int e = fsp_disk_copy(&copy, static_cast<DiskFileSpec*>(spec))) return e;
    fsp_disk_to_short_path(&copy);
    return copy.get_name(buffer, size);
}

void exfsp_set_start_folder() {
    // The first folder caught stays, even if the current folder changes later. A failed lookup
    // leaves a reset spec that is not tried again, while a failed allocation is.
    if (g_start_folder) return;
    g_start_folder = new (std::nothrow) DiskFileSpec;
    if (g_start_folder && fs_get_current_folder(0, g_start_folder) != 0) g_start_folder->reset();
}

void exfsp_start() {
    exfsp_set_start_folder();
    sysvar_add_owner(&kOwner);
}

void exfsp_free() {
    delete g_start_folder;
    // Null lets a later exfsp_set_start_folder() catch the folder anew.
    g_start_folder = nullptr;
}
