// File kinds by extension.
#include <cstring>
#include <string>

#include "platform/sys/file.h"
#include "shell/str.h"
#include "store/fs.h"
#include "store/fsint.h"
#include "store/fspint.h"

namespace {

// Sorts files into kind numbers by their extension. fs_kind_by_extension first settles what needs
// no extension: null and memory specs, URLs, bad names, drive roots, missing files and folders.
// What is left goes to fs_kind_from_extension_text, which searches kKinds from the top. table_form
// gives the asked extension and the string-table entries one shape; the literals in kKinds are
// compared as they stand, so they must already have it.
struct KindRow {
    int kind;
    int string_id;   // an extension from the string table, 0 for none
    const char* extensions[20];
};

// In the order they are tried; the first row that holds the extension wins.
const KindRow kKinds[] = {
    {2, 1472, {"LMW", "LSW", "L3W", "L4W", "L5W", "L6W", "L3M", "LMM", "L4P", "L5P", "L6P"}},
    {3, 1473, {"LMP", "L4R", "L5R", "L6R"}},
    {4, 0, {"MOD", "L4D", "L5D", "L6D"}},
    {5, 0, {"AIF", "MID", "PCM", "WAV", "BKA", "VOX", "MP3"}},
    {6, 0, {"AVI", "CEL", "STG", "FLC", "FLI", "QMV", "MOV", "MPG", "MVE"}},
    {8, 0, {"UCD", "U32", "DLL"}},
    {9, 0, {"TXT", "RTF"}},
    {10, 0, {"BAT", "COM", "EXE", "PIF"}},
    {12, 0, {"LML", "L3L", "L4L", "L5L", "L6L"}},
    {13, 0, {"LMR", "L4E", "L5E", "L6E"}},
    {14, 0, {"BMP", "DIB", "EMF", "EPS", "GIF", "JPE", "JPG", "LRG", "PCT", "PCX",
             "PIC", "PNG", "PNT", "PS3", "PSD", "RLE", "TGA", "TIF", "WMF"}},
    {15, 0, {"P16", "P32"}},
};

// The answer for an empty or unlisted extension and for a URL, while 0 means that no kind was
// worked out.
constexpr int kOther = 11;

// The extension as the table compares it: a leading '.' skipped, at most
// three characters, in capitals.
std::string table_form(const std::string& ext) {
    std::string e = (!ext.empty() && ext[0] == '.') ? ext.substr(1) : ext;
    // The cut comes after the dot is dropped, so ".jpeg" becomes "JPE" and finds row 14.
    if (e.size() > 3) e.resize(3);
    return fsp_upper(e);
}

}  // namespace

int fs_kind_from_extension_text(const char* extension) {
    std::string ext = table_form(extension ? extension : "");
    if (ext.empty()) return kOther;
    for (const KindRow& row : kKinds) {
        if (row.string_id) {
            char from_table[16] = {};
            str_load(from_table, sizeof from_table, row.string_id, 0);
            if (from_table[0] && table_form(from_table) == ext) return row.kind;
        }
        for (const char* e : row.extensions)
            if (e && ext == e) return row.kind;
    }
    return kOther;
}

int fs_kind_by_extension(FileSpec* spec) {
    if (!spec) return 0;
    if (spec->kind() == FSP_KIND_URL) return kOther;
    if (spec->kind() != FSP_KIND_DISK) return 0;
    auto* d = static_cast<DiskFileSpec*>(spec);
    if (!fsp_disk_check_name(d)) {
        fs_set_error(FS_ERR_BAD_NAME);
        return 0;
    }
    std::string path = fs_absolute_path(d);
    // A drive root such as "C:\" gets 0 here; the attributes below would make it a folder, 1.
    if (path.size() == 3 && fsp_is_sep(path[2])) return 0;
    pf::DWORD attrs = pf::GetFileAttributesA(path.c_str());
    if (attrs == pf::INVALID_FILE_ATTRIBUTES) return 0;
    if (attrs & pf::FILE_ATTRIBUTE_DIRECTORY) return 1;
    char ext[FSP_PATH_BUFFER] = {};
    d->get_extension(ext, sizeof ext);
    return fs_kind_from_extension_text(ext);
}
