// Disk specs: names, comparison, relative and absolute folders, display
// text and shortcuts.
#include <cstring>

#include "platform/sys/file.h"
#include "platform/sys/lasterror.h"
#include "shell/str.h"
#include "store/fspec.h"
#include "store/fspint.h"

// Works on a disk path kept as one text plus the lengths and offsets of its parts. The comparisons
// read those parts, and the folder conversions build a new folder text and hand it to set_folder.
// Setting a name splices the text directly and then updates the part fields, so the two must
// change together. Display text is made from a copy and leaves the path alone.
int fsp_disk_reparse(DiskFileSpec* spec, const std::string& text);

namespace {

std::string folder_of(DiskFileSpec* s) {
    if (!(s->parts & FSP_PART_FOLDER)) return std::string();
    return s->path_string().substr(0, s->folder_length);
}

std::string extension_of(PathFileSpec* s) {
    char buf[FSP_PATH_BUFFER * 2];
    s->get_extension(buf, sizeof buf);
    return buf;
}

bool has_extension(PathFileSpec* s) { return !extension_of(s).empty(); }

std::string double_ampersands(const std::string& t) {
    std::string out;
    for (char c : t) {
        out += c;
        // Windows menus and labels show a doubled ampersand as a single one, so "R&D" goes out as
        // "R&&D".
        if (c == '&') out += '&';
    }
    return out;
}

}  // namespace

// Form 0 gives the shortened name, form 1 the shortened path with ampersands doubled, and forms 2
// to 4 the path as stored, cut only by the buffer. Any other form returns 0 and leaves the buffer
// untouched.
int DiskFileSpec::display_text(char* buffer, int size, int form) {
    if (form < 0 || form > 4) return 0;
    if (!fsp_str_is_set(&path)) {
        fsp_copy_out(form <= 1 ? "Unknown" : "", buffer, size);
        return 0;
    }
    if (form >= 2) {
        fsp_copy_out(path_string(), buffer, size);
        return 0;
    }
    std::string text = form == 0 ? name_string() : path_string();
    // The work copy is as long as the text so shortening never overruns it.
    std::string work = text;
    work.resize(text.size() + 1);
    int err = fsp_shorten_path(work.data(), size > 0 ? size : 1);
    if (err) return err;
    // The shortened text ends at its NUL, but the string still has its old length; without this
    // trim the leftover tail would be processed too.
    work.resize(std::strlen(work.c_str()));
    // Doubling comes after shortening and can make the text too long again; the final copy then
    // cuts it to the buffer.
    if (form == 1) work = double_ampersands(work);
    fsp_copy_out(work, buffer, size);
    return 0;
}

int DiskFileSpec::set_name(const char* text) {
    // The text is parsed in a scratch spec so that only its name part is used: "C:\x\b.txt"
    // supplies just "b.txt". A parse error returns before this spec has changed.
    DiskFileSpec scratch;
    scratch.map_drives = map_drives;
    int err = fsp_disk_set_path(&scratch, text ? text : "");
    if (err) return err;
    std::string name = scratch.name_string();
    std::string p = path_string();
    size_t start, old_len = 0;
    if (parts & FSP_PART_NAME) {
        start = name_offset;
        old_len = name_length;
    } else if (folder_length) {
        // folder_length counts from the start of the path, drive included, so it is also the
        // offset where a first name belongs.
        start = folder_length;
    } else {
        start = drive_length;
    }
    if (start > p.size()) start = p.size();
    if (start + old_len > p.size()) old_len = p.size() - start;
    // With "C:\docs\a.txt" the name starts at 8 and is 5 long, so "b.doc" gives "C:\docs\b.doc".
    // An empty name just removes the old one.
    p.replace(start, old_len, name);
    if (p.size() > 0xFFFF) return FSP_ERR_NO_MEMORY;   // the part fields are 16 bits
    err = fsp_str_set(&path, p.c_str());
    if (err) return err;
    parts &= static_cast<uint8_t>(~(FSP_PART_NAME | FSP_PART_DOT));
    if (!name.empty()) {
        parts |= FSP_PART_NAME;
        if (fsp_last_char(name, '.') >= 0) parts |= FSP_PART_DOT;
        name_offset = static_cast<uint16_t>(start);
        name_length = static_cast<uint16_t>(name.size());
    } else {
        name_offset = name_length = 0;
    }
    return 0;
}

// Two specs are equal when their parts line up and their texts match without regard to case. The
// file system is not asked, so two spellings of one file differ. A null counts as a spec with no
// path.
int DiskFileSpec::equals(PathFileSpec* other) {
    if (!other) return fsp_str_is_set(&path) ? 0 : 1;
    if (other == this) return 1;
    if (other->kind() != FSP_KIND_DISK) return 0;
    auto* o = static_cast<DiskFileSpec*>(other);
    return parts == o->parts && drive_length == o->drive_length && folder_length == o->folder_length &&
           name_offset == o->name_offset && name_length == o->name_length &&
           fsp_str_equal_nocase(&path, &o->path);
}

int DiskFileSpec::same_folder(PathFileSpec* other) {
    if (!other) return (parts & FSP_PART_FOLDER) ? 0 : 1;
    if (other->kind() != FSP_KIND_DISK) return 0;
    auto* o = static_cast<DiskFileSpec*>(other);
    if ((parts & (FSP_PART_FOLDER | FSP_PART_DRIVE)) != (o->parts & (FSP_PART_FOLDER | FSP_PART_DRIVE)) ||
        drive_length != o->drive_length || folder_length != o->folder_length)
        return 0;
    return folder_of(this) == folder_of(o) ? 1 : 0;
}

int DiskFileSpec::same_name(PathFileSpec* other) {
    if (!other) return (parts & FSP_PART_NAME) ? 0 : 1;
    std::string a = name_string(), b = other->name_string();
    if (a.empty() != b.empty() || a.size() != b.size()) return 0;
    return fsp_equal_nocase(a, b) ? 1 : 0;
}

int DiskFileSpec::same_extension(PathFileSpec* other) {
    if (!other) return has_extension(this) ? 0 : 1;
    std::string a = extension_of(this), b = extension_of(other);
    if (a.empty() != b.empty()) return 0;
    return fsp_equal_nocase(a, b) ? 1 : 0;
}

// Turns "C:\docs\sub\" into ".\sub\" when the base folder is "C:\docs\". A folder outside the base
// stays as it is and still returns 0, so success does not prove that the path is now relative.
int DiskFileSpec::make_relative(PathFileSpec* base) {
    if (!base) return FSP_ERR_FAILED;
    std::string mine = folder_of(this);
    if (mine.size() >= 2 && mine[0] == '.' && fsp_is_sep(mine[1])) return 0;
    char buf[FSP_PATH_BUFFER * 2];
    if (base->get_folder(buf, sizeof buf) != 0) return 0;
    std::string theirs = buf;
    if (theirs.empty() || mine.size() < theirs.size()) return 0;
    if (!fsp_equal_nocase(mine.substr(0, theirs.size()), theirs)) return 0;
    return set_folder((".\\" + mine.substr(theirs.size())).c_str());
}

int DiskFileSpec::make_absolute(PathFileSpec* base) {
    if (!(parts & FSP_PART_FOLDER)) return 0;
    std::string mine = folder_of(this);
    // Folders that start with a network root or a drive are already absolute, so they need no base
    // and a null one is accepted here.
    if (mine.size() >= 2 && ((fsp_is_sep(mine[0]) && fsp_is_sep(mine[1])) || mine[1] == ':')) return 0;
    if (!base) return FSP_ERR_NULL;
    if (fsp_is_sep(mine[0])) {
        if (base->kind() != FSP_KIND_DISK || !fsp_disk_has_drive(static_cast<DiskFileSpec*>(base))) return 0;
        // A folder such as "\x\" lacks only a drive, so it takes the first two characters of the
        // base path and becomes "C:\x\".
        std::string drive = base->path_string().substr(0, 2);
        return set_folder((drive + mine).c_str());
    }
    // The leading ".\" is dropped before joining: ".\sub\" on "C:\docs\" gives "C:\docs\sub\".
    if (mine.size() >= 2 && mine[0] == '.' && fsp_is_sep(mine[1])) mine = mine.substr(2);
    char buf[FSP_PATH_BUFFER * 2];
    base->get_folder(buf, sizeof buf);
    return set_folder((std::string(buf) + mine).c_str());
}

int DiskFileSpec::resolve_shortcut() {
    if (extension_of(this) != "lnk") return 0;
    std::string target = pf::sys_resolve_shortcut(path_string().c_str());
    if (target.empty()) return FSP_ERR_FAILED;
    return fsp_disk_set_path(this, target.c_str());
}
