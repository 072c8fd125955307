// DeleteFile, CreateFolder, RenameFile, FileType and Catalog.
#include <cstring>

#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sffileint.h"
#include "shell/str.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

// These handlers change or list files and folders by name, and each one first checks for
// non-trusting mode and refuses with an alert. CreateFolder and RenameFile run through one wrapper
// that returns their code and puts it in IOStatus, while DeleteFile reports for itself. Catalog
// walks a folder search and gathers the names in one growing block, which it trims and returns as
// text. The file specs sit in SfSpecHold objects, so every early return releases them.
constexpr int32_t kCatalogStep = 1024;
constexpr int32_t kCatalogRoom = 261;   // room kept free for the next name

// The refusal of non-trusting mode: the alert and the code.
int refused(NodeId icon, int variant, int code) {
    sffile_refuse(variant);
    sffile_report(icon, code);
    return code;
}

int32_t sf_delete_file(int argc, ScriptValue* argv) {
    const NodeId icon = evsf_calling_icon();
    if (sffile_untrusted()) return refused(icon, SFR_DELETE, SFFILE_REFUSED);
    sffile_report(icon, 0);
    char path[SFFILE_PATH_SIZE];
    if (!sffile_local_path(argc, argv, 0, path, sizeof path)) return SFFILE_NO_MEMORY;
    SfSpecHold s;
    int made = sffile_spec_in_records(path, false, &s.spec);
    if (!s.spec) return made;
    if (!fsp_check_name(s.spec)) return sffile_report(icon, SFFILE_BAD_NAME), SFFILE_BAD_NAME;
    int err = fs_delete(s.spec);
    // IOStatus gets the store's pending error when there is one, while the function's result stays
    // the code of fs_delete.
    if (err) sffile_report(icon, sffile_last_error(err));
    return err;
}

int create_folder(int argc, ScriptValue* argv) {
    char path[SFFILE_PATH_SIZE];
    if (!sffile_local_path(argc, argv, 0, path, sizeof path)) return SFFILE_NO_MEMORY;
    SfSpecHold s;
    // The code returned here is not needed: a spec that could not be made is caught on the next
    // line and reported as a bad name.
    sffile_spec_in_records(path, true, &s.spec);
    if (!s.spec || !fsp_check_name(s.spec)) return SFFILE_BAD_NAME;
    return fs_create_folders(s.spec);
}

// A function whose result is also its IOStatus: refused when non-trusting.
int reported(int argc, ScriptValue* argv, int variant, int (*body)(int, ScriptValue*)) {
    // The calling icon is fetched before the body runs, so the report goes to the icon that made
    // the call.
    const NodeId icon = evsf_calling_icon();
    if (sffile_untrusted()) return refused(icon, variant, SFFILE_REFUSED);
    int err = body(argc, argv);
    sffile_report(icon, err);
    return err;
}

int32_t sf_create_folder(int argc, ScriptValue* argv) { return reported(argc, argv, SFR_CREATE_FOLDER, create_folder); }

// Only the new name counts: the file stays in its folder.
int rename_file(int argc, ScriptValue* argv) {
    char from[SFFILE_PATH_SIZE], to[SFFILE_PATH_SIZE];
    sffile_local_path(argc, argv, 0, from, sizeof from);
    sffile_local_path(argc, argv, 1, to, sizeof to);
    SfSpecHold a, b;
    int err = fsp_new_from_path(from, &a.spec);
    if (!err) err = fsp_new_from_path(to, &b.spec);
    if (err) return err;
    if (!fsp_check_name(a.spec) || !fsp_check_name(b.spec)) return SFFILE_BAD_NAME;
    FileSpec* drive = fsp_same_folder(b.spec, nullptr) && sffile_records_spec() ? sffile_records_spec() : b.spec;
    err = fs_prepare_removable(drive, 0, 0);
    if (err) return err;
    MemHandle folder = 0;
    int size = 0;
    // The old file's folder replaces whatever folder the new path named: renaming C:\A\x.txt to
    // D:\B\y.txt gives C:\A\y.txt. The folder block belongs to this function and is freed whether
    // or not it could be set.
    fsp_get_folder_block(a.spec, &folder, &size);
    if (!folder) return SFFILE_NO_MEMORY;
    err = fsp_set_folder_block(b.spec, folder);
    mem_free(folder);
    if (err) return err;
    return fs_rename(a.spec, b.spec);
}

int32_t sf_rename_file(int argc, ScriptValue* argv) { return reported(argc, argv, SFR_RENAME, rename_file); }

// FileType never touches IOStatus.
int32_t sf_file_type(int argc, ScriptValue* argv) {
    if (sffile_untrusted()) {
        sffile_refuse(SFR_FILE_TYPE);
        return 0;
    }
    char path[SFFILE_PATH_SIZE];
    sffile_local_path(argc, argv, 0, path, sizeof path);
    SfSpecHold s;
    fsp_new_from_path(path, &s.spec);
    // A path that gives no spec answers 0, the same as a refusal.
    return s.spec ? fs_kind_by_extension(s.spec) : 0;
}

// The names of a listing gathered in a growing block.
struct Gathered {
    MemHandle block = 0;
    int32_t used = 0;   // bytes of text, without the NUL
};

// Adds a name and its CR; false (8 reported) when the block cannot hold it.
bool add_name(Gathered& g, const char* name) {
    int32_t size = mem_get_size(g.block);
    // Growth comes before the copy, by 1024 bytes: with 1024 bytes and 764 used, 260 are free, so
    // the block is enlarged. A name of up to 259 characters then fits with its CR and NUL.
    if (size - g.used < kCatalogRoom) {
        if (!mem_realloc16(g.block, size + kCatalogStep, MEM_ZEROINIT)) return false;
        size = mem_get_size(g.block);
    }
    int32_t n = static_cast<int32_t>(std::strlen(name));
    if (n + 2 > size - g.used) return false;   // the name, its CR and the NUL
    char* text = static_cast<char*>(mem_lock(g.block));
    std::memcpy(text + g.used, name, static_cast<size_t>(n));
    text[g.used + n] = '\r';
    text[g.used + n + 1] = 0;
    mem_unlock(g.block);
    // The NUL is left out of the count, so the next name overwrites it and the text stays one
    // string.
    g.used += n + 1;
    return true;
}

// The last CR becomes the end of the text and the block shrinks to it.
MemHandle finish_listing(Gathered& g) {
    // A listing without names is returned as no block at all.
    if (g.used == 0) {
        mem_free(g.block);
        return 0;
    }
    char* text = static_cast<char*>(mem_lock(g.block));
    // For a.txt and b.txt, used is 12 and the CR at index 11 becomes the NUL, so the 12 bytes kept
    // by the shrink hold the text and its end.
    text[g.used - 1] = 0;
    mem_unlock(g.block);
    mem_realloc16(g.block, g.used, MEM_ZEROINIT);
    return g.block;
}

MemHandle list_folder(NodeId icon, FileSpec* folder, bool files, bool folders) {
    int err = fs_find_first_name(folder, 0);
    if (err) return sffile_report(icon, err), 0;
    Gathered g;
    g.block = mem_alloc(kCatalogStep, MEM_MOVEABLE | MEM_ZEROINIT);
    if (!g.block) return sffile_report(icon, SFFILE_NO_MEMORY), 0;
    SfSpecHold entry;
    // One spec serves the whole search and is refilled for each entry.
    entry.spec = fsp_new();
    int is_folder = 0;
    while (entry.spec && fs_find_next(entry.spec, &is_folder) == 1) {
        if (is_folder ? !folders : !files) continue;
        char name[SFFILE_PATH_SIZE] = {};
        fsp_get_name(entry.spec, name, sizeof name);
        // Skips the entries . and .. and with them any other name that begins with a dot.
        if (name[0] == '.') continue;
        if (!add_name(g, name)) {
            // The names gathered so far are still returned, with the error in IOStatus.
            sffile_report(icon, SFFILE_NO_MEMORY);
            break;
        }
    }
    fs_find_end();   // a listing cut short still holds its search
    return finish_listing(g);
}

MemHandle sf_catalog(int argc, ScriptValue* argv) {
    const NodeId icon = evsf_calling_icon();
    if (sffile_untrusted()) return refused(icon, SFR_CATALOG, SFFILE_UNREACHABLE), 0;
    sffile_report(icon, 0);
    bool files = true, folders = true;
    if (argc > 1) {
        const char* options = exvar_lock_text(&argv[1]);
        // Without a second argument both kinds are listed. With one, only the kinds whose letter
        // occurs are: "F" lists files, "fd" lists both, and a text with neither letter lists
        // nothing.
        files = str_find_any(options, "fF") != nullptr;
        folders = str_find_any(options, "dD") != nullptr;
        exvar_unlock_text(&argv[1]);
    }
    char path[SFFILE_PATH_SIZE];
    sffile_local_path(argc, argv, 0, path, sizeof path);
    fs_set_error(0);
    SfSpecHold s;
    int err = fsp_new_from_folder(path, &s.spec);
    if (err) return sffile_report(icon, err), 0;
    // The volume is checked before the search starts, so an unreachable one gets its own code.
    if (!fs_volume_reachable(s.spec)) return sffile_report(icon, SFFILE_UNREACHABLE), 0;
    return list_folder(icon, s.spec, files, folders);
}

}  // namespace

void sffile_install_folders() {
    evsf_set_handler(31096, {.integer = sf_delete_file});
    evsf_set_handler(31100, {.integer = sf_create_folder});
    evsf_set_handler(31129, {.integer = sf_rename_file});
    evsf_set_handler(31097, {.integer = sf_file_type});
    evsf_set_handler(31099, {.text = sf_catalog});
}
