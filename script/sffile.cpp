// ReadExtFile, WriteExtFile and AppendExtFile, and the helpers the file
// functions share: trust, IOStatus, paths and text blocks.
#include "script/sffile.h"

#include <cstring>

#include "hostlink/inet.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/exvars.h"
#include "script/sffileint.h"
#include "script/sfpath.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "shell/msg.h"
#include "shell/str.h"
#include "shell/url.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/open.h"

namespace {

// Reading and writing of text files, with the helpers that the other file functions build on.
// ReadExtFile clears IOStatus, resolves the path, checks trust and then reads a URL or a local
// file. WriteExtFile and AppendExtFile share sffile_write_text, which ends in a complete new file
// or in an append in place. Script texts end their lines with CR and files with CR LF, so the
// conversion is made on both paths. sffile_install also enters the folder and URL functions.
constexpr uint8_t kCtrlZ = 26;
constexpr int kBareFolderSize = 262;

// Writes the text at the file's position, every CR as CR LF; 0 or the
// error of the write that fell short.
int write_pieces(FsHandle h, const char* text) {
    static const char kCrLf[2] = {'\r', '\n'};
    for (const char* p = text; *p;) {
        const char* cr = std::strchr(p, '\r');
        int32_t n = static_cast<int32_t>(cr ? cr - p : std::strlen(p));
        // An empty piece is skipped, so "a\r\rb" is written as a, CR LF, CR LF and b. A write that
        // falls short without a stored error counts as no room.
        if (n > 0 && fs_write_at(h, p, n, 1, 0) != n) return sffile_last_error(FS_ERR_NO_ROOM);
        if (!cr) break;
        if (fs_write_at(h, kCrLf, 2, 1, 0) != 2) return sffile_last_error(FS_ERR_NO_ROOM);
        p = cr + 1;
    }
    return 0;
}

// Appending goes on from the file's end, over a final Ctrl-Z.
void seek_append_point(FsHandle h) {
    uint8_t last = 0;
    // Reads the one byte before the end. An empty file yields no byte, and the position is then
    // simply the end.
    bool over = fs_read_at(h, &last, 1, 2, -1) == 1 && last == kCtrlZ;
    // Stepping back one byte lets the first write overwrite the Ctrl-Z, which would otherwise
    // stand in the middle of the text.
    fs_seek(h, over ? -1 : 0, 2);
}

// A new file of the text takes the place of the spec's file only once it
// is complete, so that a failed write leaves the old file as it was.
int write_new_file(FileSpec* spec, const char* text) {
    SfSpecHold temp;
    int err = fs_create_temp_beside(spec, &temp.spec);
    if (err) return err;
    FsHandle h = fs_open(temp.spec, FS_MODE_READ_WRITE);
    if (!h) {
        err = sffile_last_error(FS_ERR_ACCESS);
    } else {
        err = write_pieces(h, text);
        // The temporary file is closed before it takes the place of the old one.
        fs_close(h);
        if (!err) err = fs_replace(temp.spec, spec);
    }
    // This also covers a failed replacement, so no temporary file is left behind on purpose after
    // an error.
    if (err) fs_delete(temp.spec);
    return err;
}

// An append to a file that opens goes on in place; a missing file is
// created as a write would; an existing file that does not open stays.
int append_text(FileSpec* spec, const char* text) {
    FsHandle h = fs_open(spec, FS_MODE_READ_WRITE);
    if (!h) {
        // The error is taken before the existence test, so that it is the one left by the failed
        // open.
        int err = sffile_last_error(FS_ERR_ACCESS);
        return fs_file_exists(spec) ? err : write_new_file(spec, text);
    }
    seek_append_point(h);
    int err = write_pieces(h, text);
    fs_close(h);
    return err;
}

int checked_write(FileSpec* spec, int argc, ScriptValue* argv, int append) {
    if (!fsp_check_name(spec)) return SFFILE_BAD_NAME;
    // A bare name is written in the folder of the user record file.
    FileSpec* drive = spec;
    if (fsp_same_folder(spec, nullptr) && sffile_records_spec()) drive = sffile_records_spec();
    int err = fs_prepare_removable(drive, append ? 0 : 1, 0);
    if (err) return err;
    // Without a second argument the text is empty: a write then makes an empty file and an append
    // adds nothing. The argument stays locked until the writing is done, because text points into
    // it.
    const char* text = argc > 1 ? exvar_lock_text(&argv[1]) : "";
    err = append ? append_text(spec, text) : write_new_file(spec, text);
    if (argc > 1) exvar_unlock_text(&argv[1]);
    return err;
}

// ReadExtFile of a local file: its first 30000 bytes, lines ended by CR.
MemHandle read_local(NodeId icon, const char* path) {
    SfSpecHold s;
    fsp_new_from_path(path, &s.spec);
    if (!s.spec) return sffile_report(icon, SFFILE_NO_MEMORY), 0;
    if (!fsp_check_name(s.spec)) return sffile_report(icon, SFFILE_BAD_NAME), 0;
    int32_t size = fs_get_file_size(s.spec);
    if (size < 0) return sffile_report(icon, sffile_last_error(FS_ERR_NOT_FOUND)), 0;
    if (size > SFFILE_TEXT_LIMIT) size = SFFILE_TEXT_LIMIT;
    // One byte more than the size is allocated for the closing NUL.
    MemHandle block = mem_alloc(size + 1, MEM_MOVEABLE);
    if (!block) return sffile_report(icon, SFFILE_NO_MEMORY), 0;
    FsHandle h = fs_open(s.spec, FS_MODE_READ);
    if (!h) {
        sffile_report(icon, sffile_last_error(FS_ERR_ACCESS));
        mem_free(block);
        return 0;
    }
    char* text = static_cast<char*>(mem_lock(block));
    int32_t got = fs_read_at(h, text, size, 0, 0);
    if (got < 0) sffile_report(icon, sffile_last_error(FS_ERR_ACCESS));
    // The text ends where the read ended, which may be before the size asked for. A failed read
    // leaves it empty, so sffile_finish_text frees the block and the caller gets 0 with the error
    // in IOStatus.
    text[got < 0 ? 0 : got] = 0;
    mem_unlock(block);
    fs_close(h);
    return sffile_finish_text(block);
}

MemHandle sf_read_ext_file(int argc, ScriptValue* argv) {
    const NodeId icon = evsf_calling_icon();
    sffile_report(icon, 0);
    char path[SFFILE_URL_SIZE];
    if (!sffile_local_path(argc, argv, 0, path, sizeof path)) return 0;
    bool url = inet_url_scheme_matches(path, INET_SCHEME_HTTP | INET_SCHEME_FILE | INET_SCHEME_HTTPS);
    // In non-trusting mode only http and https addresses pass; file addresses and local paths are
    // refused.
    if (sffile_untrusted() && (!url || !(url_has_scheme(path, "http") || url_has_scheme(path, "https")))) {
        sffile_refuse(SFR_READ);
        sffile_report(icon, SFFILE_REFUSED);
        return 0;
    }
    return url ? sfurl_read_reply(icon, path, nullptr, 30) : read_local(icon, path);
}

int32_t sf_write_ext_file(int argc, ScriptValue* argv) { return sffile_write_text(argc, argv, 0); }
int32_t sf_append_ext_file(int argc, ScriptValue* argv) { return sffile_write_text(argc, argv, 1); }

}  // namespace

SfSpecHold::~SfSpecHold() {
    // The pointer stays null when no spec was made, so a holder can be declared before the call
    // that fills it.
    if (spec) fsp_release(spec);
}

int sffile_untrusted() { return inet_get_trust_mode() == 1 ? 1 : 0; }

void sffile_refuse(int variant) { msg_alert(SFFILE_ALERT_REFUSED, static_cast<int32_t>(variant)); }

void sffile_report(NodeId icon, int code) { exvar_set_int(icon, SVID_IOStatus, icon, code); }

int sffile_last_error(int fallback) {
    int err = fs_take_last_error();
    // The fallback gives a failure a code even when the store has recorded none.
    return err ? err : fallback;
}

bool sffile_local_path(int argc, const ScriptValue* argv, int i, char* buffer, int size) {
    // The buffer is emptied first, so callers that ignore the result go on with an empty path when
    // the argument is missing.
    buffer[0] = 0;
    if (i >= argc) return false;
    return sfpath_value_to_local(&argv[i], buffer, size) != nullptr;
}

bool sffile_is_bare_name(const char* path) { return !std::strpbrk(path, "\\/"); }

FileSpec* sffile_records_spec() {
    RunningFile* r = open_running_file();
    return r ? r->records : nullptr;
}

int sffile_spec_in_records(const char* path, bool folder, FileSpec** out) {
    char full[kBareFolderSize];
    const char* text = path;
    // Only a name without a slash or backslash is moved to the records folder, and only while a
    // running file has records; other paths are used unchanged.
    if (sffile_is_bare_name(path) && sffile_records_spec()) {
        fsp_get_folder(sffile_records_spec(), full, sizeof full);
        // The name is added without a separator, so the folder text has to end with one.
        str_append(full, path, sizeof full);
        text = full;
    }
    return folder ? fsp_new_from_folder(text, out) : fsp_new_from_path(text, out);
}

MemHandle sffile_finish_text(MemHandle block) {
    char* text = static_cast<char*>(mem_lock(block));
    if (!text) return 0;
    str_crlf_to_cr(text, 1);
    // The length is measured after the line ends were shortened, and it stops at the first NUL, so
    // the block shrinks to the text that remains.
    int32_t length = static_cast<int32_t>(std::strlen(text));
    mem_unlock(block);
    if (length == 0) {
        mem_free(block);
        return 0;
    }
    mem_realloc16(block, length + 1, MEM_ZEROINIT);
    return block;
}

int sffile_write_text(int argc, ScriptValue* argv, int append) {
    const NodeId icon = evsf_calling_icon();
    if (sffile_untrusted()) {
        sffile_refuse(append ? SFR_APPEND : SFR_WRITE);
        sffile_report(icon, SFFILE_REFUSED);
        return SFFILE_REFUSED;
    }
    char path[SFFILE_PATH_SIZE];
    sffile_local_path(argc, argv, 0, path, sizeof path);
    SfSpecHold s;
    int err = fsp_new_from_path(path, &s.spec);
    // The write is tried only when the path gave a spec; either way the one code becomes both
    // IOStatus and the result.
    if (!err) err = checked_write(s.spec, argc, argv, append);
    sffile_report(icon, err);
    return err;
}

void sffile_install() {
    evsf_set_handler(31061, {.text = sf_read_ext_file});
    evsf_set_handler(31060, {.integer = sf_write_ext_file});
    evsf_set_handler(31084, {.integer = sf_append_ext_file});
    sffile_install_folders();
    sfurl_install();
}
