// Disk specs: parsing a path into its drive, folder and name, and the
// operations on the drive-and-folder part.
#include <cstring>

#include "platform/sys/folders.h"
#include "platform/sys/path.h"
#include "shell/str.h"
#include "store/fspec.h"
#include "store/fspint.h"

namespace {

// Splits the text into the spec's parts and stores it as the path.
int parse_into(DiskFileSpec* s, const std::string& text) {
    // fsp_disk_reparse comes here without a reset, so old values must go first. "C:\art\a.bmp"
    // ends with drive_length 2, folder_length 7 (drive and closing separator included),
    // name_offset 7 and name_length 5.
    s->parts = 0;
    s->drive_length = s->folder_length = s->name_offset = s->name_length = 0;
    bool drive = text.size() >= 2 && text[1] == ':' && !fsp_is_sep(text[0]);
    int sep = fsp_last_sep(text);
    size_t name_start = 0;
    if (sep >= 0) {
        s->parts |= FSP_PART_FOLDER;
        s->folder_length = static_cast<uint16_t>(sep + 1);
        name_start = static_cast<size_t>(sep + 1);
    } else if (drive) {
        // "C:a.bmp" has a drive but no folder, so its name starts right after the colon.
        name_start = 2;
    }
    if (drive) {
        s->parts |= FSP_PART_DRIVE;
        s->drive_length = 2;
    }
    std::string name = text.substr(name_start);
    if (!name.empty()) {
        s->parts |= FSP_PART_NAME;
        s->name_offset = static_cast<uint16_t>(name_start);
        s->name_length = static_cast<uint16_t>(name.size());
        if (fsp_last_char(name, '.') >= 0) s->parts |= FSP_PART_DOT;
    }
    // The fields are already set, so on failure they describe text that was not stored;
    // fsp_disk_set_path resets the spec for that reason.
    return fsp_str_set(&s->path, text.c_str());
}

}  // namespace

void fsp_disk_init(DiskFileSpec* spec) { fsp_disk_reset(spec); }

void fsp_disk_reset(DiskFileSpec* spec) {
    fsp_str_clear(&spec->path);
    spec->parts = 0;
    spec->drive_length = spec->folder_length = spec->name_offset = spec->name_length = 0;
    spec->map_drives = 1;
}

void DiskFileSpec::reset() { fsp_disk_reset(this); }

// text must not point into the spec's own path, which is cleared before text is read. map_drives
// is saved around each reset because the reset turns it back on.
int fsp_disk_set_path(DiskFileSpec* spec, const char* text) {
    uint32_t map = spec->map_drives;
    fsp_disk_reset(spec);
    spec->map_drives = map;
    if (!text) return 0;
    // Paths are bounded by the platform's limit; a longer text is no path.
    std::string t(text, strnlen(text, 0x10000));
    // The part fields are 16 bits wide, so 65535 characters is the limit. The read above stops at
    // 65536, just enough to show that a text is too long; the spec is then left empty.
    if (t.size() > 0xFFFF) return FSP_ERR_NO_MEMORY;
    int err = parse_into(spec, t);
    if (err) {
        fsp_disk_reset(spec);
        spec->map_drives = map;
        return err;
    }
    // Needs both drive and folder, so "C:a.bmp" keeps its drive letter. The result of the change
    // is not passed on.
    if (spec->map_drives && (spec->parts & FSP_PART_DRIVE) && (spec->parts & FSP_PART_FOLDER))
        fsp_disk_to_network_form(spec);
    return 0;
}

// Re-parses the spec's own path text (after a rewrite of the text).
int fsp_disk_reparse(DiskFileSpec* spec, const std::string& text) {
    // Unlike fsp_disk_set_path, this neither checks the length nor tries the network form. The
    // caller must keep the text within 65535 characters.
    int err = parse_into(spec, text);
    return err;
}

int fsp_disk_copy(DiskFileSpec* dest, const DiskFileSpec* src) {
    if (dest == src) return 0;
    // The text goes first, so the numbers in dest change only once it holds the text they
    // describe.
    int err = fsp_str_copy(&dest->path, &src->path);
    if (err) return err;
    dest->parts = src->parts;
    dest->drive_length = src->drive_length;
    dest->folder_length = src->folder_length;
    dest->name_offset = src->name_offset;
    dest->name_length = src->name_length;
    dest->map_drives = src->map_drives;
    return 0;
}

int fsp_disk_has_drive(const DiskFileSpec* spec) { return (spec->parts & FSP_PART_DRIVE) ? 1 : 0; }

int fsp_disk_unc_root_length(DiskFileSpec* spec) {
    if (spec->parts & FSP_PART_DRIVE) return 0;
    std::string p = spec->path_string();
    if (p.size() < 2 || !fsp_is_sep(p[0]) || !fsp_is_sep(p[1])) return 0;
    int server_end = fsp_next_sep(p, 2);
    if (server_end <= 2) return 0;
    int share_end = fsp_next_sep(p, server_end + 1);
    if (share_end <= server_end + 1) return 0;
    // The count takes in the separator after the share: "\\srv\share\x" gives 12. An empty server
    // or share name gives 0.
    return share_end + 1;
}

int DiskFileSpec::set_folder(const char* text) {
    std::string folder = text ? text : "";
    // Without the closing separator the parser would take the last word as a name. Empty text
    // stays empty and so removes the folder, drive included.
    if (!folder.empty() && fsp_last_sep(folder) != static_cast<int>(folder.size()) - 1) folder += '\\';
    // The new folder is parsed on the side, so a failure leaves this spec as it was. It may come
    // back in network form, so its length is taken from built, not from folder.
    DiskFileSpec scratch;
    scratch.map_drives = map_drives;
    int err = fsp_disk_set_path(&scratch, folder.c_str());
    if (err) return err;
    std::string built = scratch.path_string();
    std::string p = path_string();
    // Takes the longer of the two so that a drive without a folder is replaced too: in "C:a.bmp"
    // folder_length is 0 but the first 2 characters must go.
    size_t range = folder_length > drive_length ? folder_length : drive_length;
    if (range > p.size()) range = p.size();
    std::string name = p.substr(range);
    std::string whole = built + name;
    if (whole.size() > 0xFFFF) return FSP_ERR_NO_MEMORY;   // the part fields are 16 bits
    int old_offset = name_offset;
    bool had_name = (parts & FSP_PART_NAME) != 0;
    uint8_t name_bits = parts & (FSP_PART_NAME | FSP_PART_DOT);
    uint16_t old_name_length = name_length;
    err = fsp_str_set(&path, whole.c_str());
    if (err) return err;
    parts = static_cast<uint8_t>(name_bits | (scratch.parts & FSP_PART_DRIVE));
    drive_length = scratch.drive_length;
    folder_length = static_cast<uint16_t>(built.size());
    if (!built.empty()) parts |= FSP_PART_FOLDER;
    if (had_name) {
        // The name moves by the difference in length. With "C:\art\a.bmp" and a built folder of
        // "D:\x\", the offset is 7 + 5 - 7 = 5.
        name_offset = static_cast<uint16_t>(old_offset + static_cast<int>(built.size()) - static_cast<int>(range));
        name_length = old_name_length;
    } else {
        name_offset = name_length = 0;
    }
    if (map_drives && (parts & FSP_PART_DRIVE) && (parts & FSP_PART_FOLDER)) fsp_disk_to_network_form(this);
    return 0;
}

int DiskFileSpec::get_folder(char* buffer, int size) {
    if (!(parts & FSP_PART_FOLDER)) {
        fsp_copy_out("", buffer, size);
        return FSP_ERR_NOT_FOUND;
    }
    fsp_copy_out(path_string().substr(0, folder_length), buffer, size);
    return 0;
}

int DiskFileSpec::get_volume_root(char* buffer, int size) {
    if (parts & FSP_PART_DRIVE) {
        fsp_copy_out(path_string().substr(0, drive_length) + "\\", buffer, size);
        return 0;
    }
    // A path with neither drive nor network root gives an empty text and still returns 0.
    int n = fsp_disk_unc_root_length(this);
    std::string p = path_string();
    if (n > folder_length) n = folder_length;
    fsp_copy_out(p.substr(0, static_cast<size_t>(n)), buffer, size);
    return 0;
}

int DiskFileSpec::get_name(char* buffer, int size) {
    if (!(parts & FSP_PART_NAME)) {
        fsp_copy_out("", buffer, size);
        return FSP_ERR_NOT_FOUND;
    }
    std::string p = path_string();
    // substr throws when its start lies past the end, so the offset is held to the text's length.
    size_t at = name_offset < p.size() ? name_offset : p.size();
    fsp_copy_out(p.substr(at, name_length), buffer, size);
    return 0;
}

int DiskFileSpec::make_temp_name() {
    reset();
    char folder[FSP_PATH_BUFFER] = {};
    pf::DWORD n = pf::GetTempPathA(FSP_PATH_BUFFER, folder);
    // GetTempPathA returns the size it needs when the buffer is too small, so a large count is a
    // failure as well. The spec has been reset by then and stays empty.
    if (n == 0 || n >= FSP_PATH_BUFFER) return FSP_ERR_NOT_FOUND;
    char name[FSP_PATH_BUFFER] = {};
    // With 0 as the number, Windows picks a free name and creates an empty file to hold it, so
    // success leaves a file on disk. It uses just the first three letters of the prefix.
    if (pf::GetTempFileNameA(folder, "untit", 0, name) == 0) return FSP_ERR_NOT_FOUND;
    return fsp_disk_set_path(this, name);
}

// ---- generic path-spec operations --------------------------------------------------

// The whole name, however long (a hosted piece's is its URL's, escapes and
// all): a name that fills the buffer is read again into a larger one, so
// that names differing only past any fixed length stay apart.
std::string PathFileSpec::name_string() {
    std::string buf(FSP_PATH_BUFFER * 2, '\0');
    for (;;) {
        // An error ends as an empty string, so callers cannot tell it from a spec without a name.
        if (get_name(buf.data(), static_cast<int>(buf.size())) != 0) return std::string();
        size_t n = std::strlen(buf.c_str());
        // A cut falls before a double-byte character's lead byte at worst.
        if (n + 2 < buf.size()) return buf.substr(0, n);
        buf.assign(buf.size() * 2, '\0');
    }
}

int PathFileSpec::set_folder_block(MemHandle block) {
    if (!block) return set_folder(nullptr);
    int32_t n = mem_get_size(block);
    const char* p = static_cast<const char*>(mem_lock(block));
    if (!p) return FSP_ERR_NULL;
    // The block need not end in a NUL, so its size bounds the read. The text is copied because p
    // is good only while the block is locked.
    std::string t(p, strnlen(p, static_cast<size_t>(n)));
    mem_unlock(block);
    return set_folder(t.c_str());
}

int PathFileSpec::get_folder_block(MemHandle* block, int* size) {
    if (block) *block = 0;
    if (size) *size = 0;
    MemHandle h = mem_alloc(FSP_PATH_BUFFER, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!h) return FSP_ERR_NO_MEMORY;
    char* p = static_cast<char*>(mem_lock(h));
    int err = get_folder(p, FSP_PATH_BUFFER);
    int len = static_cast<int>(std::strlen(p));
    mem_unlock(h);
    // The block passes to the caller even when get_folder failed, and the caller must free it.
    if (block) *block = h;
    else mem_free(h);
    if (size) *size = len;
    return err;
}

int PathFileSpec::get_drive_root(char* buffer) {
    std::string p = path_string();
    fsp_copy_out(p.substr(0, 3), buffer, 4);
    return p.empty() ? FSP_ERR_NOT_FOUND : 0;
}

int PathFileSpec::get_base_name(char* buffer, int size) {
    int err = get_name(buffer, size);
    if (err || !buffer || size < 1) return err;
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".bmp" gives an empty text.
    int dot = fsp_last_char(buffer, '.');
    if (dot >= 0) buffer[dot] = 0;
    return 0;
}

int PathFileSpec::get_extension(char* buffer, int size) {
    char name[FSP_PATH_BUFFER * 2];
    int err = get_name(name, sizeof name);
    if (err) {
        fsp_copy_out("", buffer, size);
        return err;
    }
    std::string n = name;
    int dot = fsp_last_char(n, '.');
    fsp_copy_out(dot >= 0 ? n.substr(static_cast<size_t>(dot + 1)) : std::string(), buffer, size);
    return 0;
}

int PathFileSpec::set_extension(const char* text) {
    std::string ext = text ? text : "";
    std::string name = name_string();
    if (name.empty()) {
        if (ext.empty()) return 0;
        // Without a name the extension becomes the whole name, as in ".bmp".
        return set_name(("." + ext).c_str());
    }
    int dot = fsp_last_char(name, '.');
    if (dot >= 0) name.resize(static_cast<size_t>(dot));
    if (!ext.empty()) {
        if (ext.size() >= 259) {
            // No room for any extension: the name stays without one.
        } else {
            // Name, dot and extension together stay within 260 characters: "bmp" leaves room for
            // 256, and 256 + 1 + 3 = 260. The name is cut, never the extension.
            size_t room = 259 - ext.size();
            if (name.size() > room) name.resize(static_cast<size_t>(str_fit_length(name.c_str(), static_cast<int>(room))));
            name += "." + ext;
        }
    }
    return set_name(name.c_str());
}
