// The open-libraries table and each open file's references: mapping a
// file's library list into the table, opening the libraries, resolving
// the references to library icons, and following a linked icon.
#include "store/clib.h"

#include <strings.h>

#include <cstdio>

#include "hostlink/inet.h"
#include "shell/str.h"
#include "store/clibint.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"
#include "store/stdfil.h"

using namespace clibint;

namespace {

// The Open dialog's title "Find Library" and filter "Packaged libraries".
constexpr int TITLE_FIND_LIBRARY = 5, FILTER_PACKAGED_LIBRARIES = 5;

// Record r belongs to library number r - 1 and, once opened, to node-world file r: record 2 is
// library 1 in file slot 2. `file` stays 0 while the library is closed.
struct LibRecord {
    uint16_t flags = 0;
    uint16_t count = 0;
    uint16_t file = 0;
    std::vector<uint8_t> reference;   // its stored file reference
    std::string path;                 // full path it is matched by
    FileSpec* spec = nullptr;         // of the opened file, owned
};

// A file's reference table. A reference's `library` is read as a place in the file's own list and
// rewritten by clib_open_file to a number in g_libs.
struct FileRefs {
    bool open = false;
    std::vector<RefEntry> refs;
    std::vector<uint8_t> pool;
};

bool g_created = false;
std::vector<LibRecord> g_libs;          // by record number; 0 unused, 1 the header
FileRefs g_files[CLIB_FILE_SLOTS];
// Set by clib_open_libraries and zeroed on closing; while it is 0, by_title answers false.
int g_piece_file = 0;

LibRecord* record_of(int number) {
    // Number 0 would land on the header record, so it is refused with the negatives. The returned
    // pointer goes stale when find_or_add grows the vector or the record is released.
    size_t r = static_cast<size_t>(number) + 1;
    if (number < 1 || r >= g_libs.size() || !(g_libs[r].flags & CLIB_IN_USE)) return nullptr;
    return &g_libs[r];
}

bool by_title() {
    return g_piece_file && nd_get_prop(nd_get_root(g_piece_file), CLIB_PROP_BY_TITLE) != 0;
}

void release_record(int number) {
    LibRecord* rec = record_of(number);
    if (!rec) return;
    fsp_release(rec->spec);
    // The free list is the lowest released record first: a new record
    // always takes the lowest free number.
    *rec = LibRecord{};
}

// Returns the library number for a list entry, sharing one record between files that name the same
// library. Internal entries share a single record; others match on full path without regard to
// case. 0 means no path could be made or the table is full.
int find_or_add(const ListEntry& entry) {
    const bool internal = entry.flags & CLIB_INTERNAL;
    std::string path;
    if (!internal) {
        FileSpec* spec = spec_of_reference(entry.reference);
        path = full_path(spec);
        fsp_release(spec);
        if (path.empty()) return 0;
    }
    for (size_t r = 2; r < g_libs.size(); ++r) {
        const LibRecord& l = g_libs[r];
        if (!(l.flags & CLIB_IN_USE)) continue;
        if (internal ? (l.flags & CLIB_INTERNAL) != 0
                     : !(l.flags & CLIB_INTERNAL) && strcasecmp(l.path.c_str(), path.c_str()) == 0)
            return static_cast<int>(r - 1);
    }
    // Takes the lowest free record from 2 up. The limit of 26 slots leaves records 2 to 25, that
    // is libraries 1 to 24.
    size_t r = 2;
    while (r < g_libs.size() && (g_libs[r].flags & CLIB_IN_USE)) ++r;
    // Library number + 1 is its node-world file index.
    if (r >= static_cast<size_t>(CLIB_FILE_SLOTS)) return 0;
    // Growing the vector may move the records, so the reference `l` is taken only afterwards.
    if (r == g_libs.size()) g_libs.emplace_back();
    LibRecord& l = g_libs[r];
    // Of the entry's stored flags only CLIB_ENTRY_BITS and CLIB_INTERNAL survive; the rest
    // describe a library not yet opened in this run.
    l.flags = CLIB_IN_USE | CLIB_NAME_ONLY | CLIB_NAME_ONLY2 | CLIB_NOT_OPENED |
              (entry.flags & (CLIB_ENTRY_BITS | CLIB_INTERNAL));
    l.reference = entry.reference;
    l.path = path;
    return static_cast<int>(r - 1);
}

// Whether a library icon answers a reference: valid, of the expected
// type, and with the title option on, of the reference's title.
bool icon_matches(NodeId icon, const RefEntry& r, const std::string& title) {
    if (!nd_is_valid(icon) || nd_get_type(icon) != r.type) return false;
    // An empty title, which is also what callers pass with the title option off, leaves number and
    // type as the whole test.
    if (title.empty()) return true;
    char second[512] = "";
    nd_get_second_text(icon, second, sizeof second);
    return strcasecmp(second, title.c_str()) == 0;
}

struct TitleSearch {
    const RefEntry* ref;
    const std::string* title;
};

// Walk callback: 0 stops at the matching icon, nonzero goes on. The second text is compared first,
// and the icon's title stands in only when that text is missing or empty.
int title_visit(NodeId id, void* argument) {
    auto* s = static_cast<TitleSearch*>(argument);
    if (nd_get_type(id) != s->ref->type) return 1;
    char text[512] = "";
    if (!nd_get_second_text(id, text, sizeof text) || !text[0]) nd_get_title(id, text, sizeof text);
    return strcasecmp(text, s->title->c_str()) != 0;
}

// Resolves the references of one file that name one library.
void resolve_file_refs(int file, FileRefs& f, int number, LibRecord& lib) {
    const bool titles = by_title();
    for (RefEntry& r : f.refs) {
        if (!r.used() || r.library != number) continue;
        // Counted before the check for an open file, so a closed library still knows how many
        // references name it.
        ++lib.count;
        if (!lib.file) continue;
        std::string title = titles ? pool_text(f.pool, r.title) : std::string();
        // The file index goes in the high 16 bits and the icon number in the low ones: file 2,
        // icon 7 gives 0x00020007.
        NodeId icon = (static_cast<NodeId>(lib.file) << 16) | r.icon;
        bool ok = r.icon && icon_matches(icon, r, title);
        if (!ok && titles && !title.empty()) {
            // The icon was renumbered in the library: found again by its
            // title among the library's top-level icons.
            TitleSearch search{&r, &title};
            NodeId found = nd_walk(nd_get_root(lib.file), 6, title_visit, &search);
            if (found) {
                r.icon = static_cast<uint16_t>(found & 0xFFFF);
                nd_clear_file_flag0(file);
                ok = true;
            }
        }
        if (ok) {
            r.flags |= CLIB_REF_RESOLVED;
        } else {
            r.flags &= static_cast<uint8_t>(~CLIB_REF_RESOLVED);
            // With the number zeroed, a later pass can find this icon only by its title.
            r.icon = 0;
        }
    }
}

// Recounts a library's references from zero over the open files, so it can be run again after
// references move or a library opens. CLIB_ANY_RESOLVED follows that count, not the outcome of the
// matching.
void resolve_library(int number) {
    LibRecord* lib = record_of(number);
    if (!lib) return;
    lib->count = 0;
    for (int file = 0; file < CLIB_FILE_SLOTS; ++file)
        if (g_files[file].open) resolve_file_refs(file, g_files[file], number, *lib);
    if (lib->count) lib->flags |= CLIB_ANY_RESOLVED;
    else lib->flags &= static_cast<uint16_t>(~CLIB_ANY_RESOLVED);
}

// Every reference to `from` now names `to`.
void move_refs(int from, int to) {
    // Must run before the old record is released: its number is free for reuse, and references
    // left on it would then name another library.
    for (FileRefs& f : g_files)
        for (RefEntry& r : f.refs)
            if (r.used() && r.library == from) r.library = static_cast<uint16_t>(to);
}

// The record of an open library with this path other than `number`; 0.
int open_record_with_path(const std::string& path, int number) {
    // Only records with an open file are compared, so a closed record with the same path is not a
    // match.
    for (size_t r = 2; r < g_libs.size(); ++r) {
        const LibRecord& l = g_libs[r];
        if ((l.flags & CLIB_IN_USE) && l.file && static_cast<int>(r - 1) != number &&
            strcasecmp(l.path.c_str(), path.c_str()) == 0)
            return static_cast<int>(r - 1);
    }
    return 0;
}

// Opens a library (from `chosen` when given, else from its stored
// reference) and resolves its references.  1 when the library is open.
int clib_open_library(int number, FileSpec* chosen, int allow_opening, int show_errors) {
    LibRecord* lib = record_of(number);
    if (!lib) return 0;
    // Skipped for a library that is already open or internal; such a call only resolves the
    // references again.
    if (!lib->file && !(lib->flags & CLIB_INTERNAL) && allow_opening) {
        FileSpec* wanted = chosen ? fsp_dup(chosen) : spec_of_reference(lib->reference);
        FileSpec* found = nullptr;
        if (wanted && !open_locate_file(wanted, &found)) found = nullptr;
        fsp_release(wanted);
        std::string path = full_path(found);
        // The located file may already be open under another number. Its references then move
        // there and this record is released, so `number` and `lib` are switched to the surviving
        // record, and callers must look up their own record again.
        if (int other = found ? open_record_with_path(path, number) : 0) {
            move_refs(number, other);
            release_record(number);
            number = other;
            lib = record_of(number);
        } else if (found) {
            RunningFile file;
            file.spec = fsp_dup(found);
            // Library number + 1 is the slot, which keeps the record index and the file index
            // equal.
            file.slot = static_cast<uint16_t>(number + 1);
            char name[FSP_PATH_BUFFER] = {};
            fsp_get_name(found, name, sizeof name);
            if (file.spec && open_store_file(&file, 1, name, show_errors) == 0) {
                lib->file = file.slot;
                // Ownership of the duplicated spec passes to the record; release_record or
                // clib_free lets it go.
                lib->spec = file.spec;
                // The path actually opened replaces the one from the stored reference, so later
                // path matches see the real location.
                lib->path = path;
                lib->flags &= static_cast<uint16_t>(~CLIB_NOT_OPENED);
                nd_set_file_is_library(lib->file, 1);
                // The piece's own copy of the reference, else none.
                if (lib->reference.empty())
                    lib->reference = keyed_reference(g_piece_file, static_cast<uint16_t>(number));
            } else {
                // A file that is no store leaves the record's slot cleared
                // and its spec still held.
                fsp_release(file.spec);
            }
        }
        fsp_release(found);
    }
    if (!lib || !lib->file) return 0;
    // Resolved marks are dropped in all files first, so none from an earlier pass outlives the new
    // matching.
    for (FileRefs& f : g_files)
        for (RefEntry& r : f.refs)
            if (r.library == number) r.flags &= static_cast<uint8_t>(~CLIB_REF_RESOLVED);
    resolve_library(number);
    lib->flags &= static_cast<uint16_t>(~(CLIB_NAME_ONLY | CLIB_NAME_ONLY2));
    return 1;
}

// The Find Library dialog, while a host runs the player: until a chosen
// file opens or the user cancels.  1 when the library opened.
int locate_library(int number, int allow_opening) {
    char name[FSP_PATH_BUFFER] = {};
    // The library's name is passed to the dialog, so the user can see which file is wanted.
    libs_get_name(number, name, sizeof name);
    for (;;) {
        FileSpec* chosen = nullptr;
        StdFileRequest request;
        request.template_id = STDFIL_TEMPLATE_FIND_LIBRARY;
        request.title_index = TITLE_FIND_LIBRARY;
        request.filter_index = FILTER_PACKAGED_LIBRARIES;
        request.folder_key = STDFIL_FOLDER_LIBRARIES;
        request.result = &chosen;
        // Cancelling is the only way out without a library; a file that fails to open brings the
        // dialog back.
        if (!stdfil_open_file_dialog(&request, static_cast<const char*>(name))) return 0;
        std::string path = full_path(chosen);
        // A chosen file that is already open is not opened twice: its record takes over the
        // references, and they are resolved there.
        if (int other = open_record_with_path(path, number)) {
            move_refs(number, other);
            release_record(number);
            fsp_release(chosen);
            resolve_library(other);
            return 1;
        }
        // Errors are shown here because the user picked this file.
        int opened = clib_open_library(number, chosen, allow_opening, 1);
        fsp_release(chosen);
        if (opened) return 1;
    }
}

}  // namespace

// Starts from an empty table holding only record 0 (unused) and record 1 (header), so the first
// library gets record 2.
int clib_create() {
    clib_free();
    g_libs.assign(2, LibRecord{});
    g_libs[1].flags = CLIB_HEADER;
    g_created = true;
    return 1;
}

// Releases the specs and tables but closes no library file; clib_close_libraries does that and has
// to come first while libraries are open.
void clib_free() {
    for (size_t r = 2; r < g_libs.size(); ++r) fsp_release(g_libs[r].spec);
    g_libs.clear();
    for (FileRefs& f : g_files) f = FileRefs{};
    g_created = false;
    g_piece_file = 0;
}

int clib_open_file(int file) {
    if (!g_created || file < 0 || file >= CLIB_FILE_SLOTS) return 0;
    FileRefs& f = g_files[file];
    // Entering a file again discards its earlier mapping before anything is read.
    f = FileRefs{};
    std::vector<uint8_t> bytes;
    // A file without a reference object is accepted with no references. Only one that cannot be
    // read fails, and then `open` stays false.
    if (load_object(file, CLIB_HEADER_WORD_REFS, &bytes) && !read_refs(bytes, &f.refs)) {
        f.refs.clear();
        return 0;
    }
    if (load_object(file, CLIB_HEADER_WORD_TITLES, &bytes)) f.pool = bytes;
    std::vector<ListEntry> list;
    // A damaged list is treated as empty; the references then map to library 0 and lose their used
    // flag below.
    if (load_object(file, CLIB_HEADER_WORD_LIST, &bytes) && !read_list(bytes, &list)) list.clear();
    // List index (element less 1) to library number.
    std::vector<int> numbers(list.size() + 1, 0);
    for (size_t i = 0; i < list.size(); ++i) {
        if (!(list[i].flags & CLIB_IN_USE)) continue;
        const uint16_t number = static_cast<uint16_t>(i + 1);
        if (!(list[i].flags & CLIB_INTERNAL)) {
            std::vector<uint8_t> kept = keyed_reference(file, number);
            if (!kept.empty()) list[i].reference = std::move(kept);
        }
        numbers[number] = find_or_add(list[i]);
    }
    for (RefEntry& r : f.refs) {
        // Swaps the file's own list place for the shared number. If its first library is already
        // library 3 in the table, references with 1 now hold 3; a place beyond the list becomes 0.
        r.library = r.library < numbers.size() ? static_cast<uint16_t>(numbers[r.library]) : 0;
        if (!r.library) r.flags &= static_cast<uint8_t>(~CLIB_REF_USED);
        else if (LibRecord* lib = record_of(r.library); lib && r.used()) ++lib->count;
    }
    f.open = true;
    return 1;
}

void clib_close_file(int file) {
    if (file < 0 || file >= CLIB_FILE_SLOTS) return;
    FileRefs& f = g_files[file];
    // Takes back this file's share of the counts, with the test for zero keeping the unsigned
    // count from wrapping. The records themselves stay, even at a count of 0.
    for (const RefEntry& r : f.refs)
        if (LibRecord* lib = record_of(r.library); lib && r.used() && lib->count) --lib->count;
    f = FileRefs{};
}

NodeId clib_map_ref(int file, uint16_t ref) {
    if (file < 0 || file >= CLIB_FILE_SLOTS) return 0;
    const FileRefs& f = g_files[file];
    // Reference numbers are 1-based, so 0 and anything past the table give no icon.
    if (ref < 1 || ref > f.refs.size()) return 0;
    const RefEntry& r = f.refs[ref - 1];
    const LibRecord* lib = record_of(r.library);
    // The resolved mark alone is not enough, since the library may have been closed since it was
    // set.
    if (!r.used() || !(r.flags & CLIB_REF_RESOLVED) || !lib || !lib->file) return 0;
    return (static_cast<NodeId>(lib->file) << 16) | r.icon;
}

NodeId clib_get_linked_icon(NodeId id) {
    uint16_t ref = nd_get_library_ref(id);
    // The reference number counts within the linked icon's own file, whose index is the high half
    // of its id.
    return ref ? clib_map_ref(static_cast<int>(id >> 16), ref) : 0;
}

NodeId clib_resolve_icon(NodeId id) {
    // An unresolved link gives 0 rather than the icon itself, so callers must be ready for it.
    return nd_get_library_ref(id) ? clib_get_linked_icon(id) : id;
}

uint16_t clib_get_content_id(NodeId id) {
    NodeId r = clib_resolve_icon(id);
    return r ? nd_get_content_id(r) : 0;
}

NodeId clib_resolve_for_property(NodeId id, uint32_t property) {
    // Properties 1600 to 2998, both included, are read from the library icon; others stay with the
    // linking icon.
    return property >= 1600 && property <= 2998 ? clib_resolve_icon(id) : id;
}

int clib_open_libraries(int file, int skip_opening, int allow_opening, int allow_dialogs) {
    // Set before any library is resolved, because by_title and the keyed references depend on it.
    g_piece_file = file;
    int left = 0;
    for (size_t r = 2; r < g_libs.size(); ++r) {
        const int number = static_cast<int>(r - 1);
        LibRecord* lib = record_of(number);
        if (!lib) continue;
        if (lib->flags & CLIB_INTERNAL) {
            // The internal library is the piece's own file, so it needs no opening and does not
            // add to the count of those left.
            lib->file = static_cast<uint16_t>(file);
            resolve_library(number);
            continue;
        }
        if (!skip_opening && clib_open_library(number, nullptr, allow_opening, allow_dialogs)) continue;
        // Looked up again because clib_open_library can release a record when it merges two
        // libraries.
        lib = record_of(number);
        // A library that an earlier pass gave up on is not asked for again; it adds to the result
        // only while closed.
        if (!lib || (lib->flags & CLIB_LOCATED)) {
            left += lib && !lib->file;
            continue;
        }
        // The dialog only where a host runs the player.
        if (allow_dialogs && inet_host_alive() && locate_library(number, allow_opening)) continue;
        if ((lib = record_of(number))) {
            // Remembers that this library was given up on, so the next pass shows no dialog for
            // it.
            lib->flags |= CLIB_LOCATED;
            resolve_library(number);
            ++left;
        }
    }
    return left;
}

void clib_close_libraries() {
    for (size_t r = 2; r < g_libs.size(); ++r) {
        const int number = static_cast<int>(r - 1);
        LibRecord* lib = record_of(number);
        if (!lib) continue;
        // The internal record's file is the piece itself, which must not be closed as a library.
        // The file is closed while the record still holds its index, which the release erases.
        if (!(lib->flags & CLIB_INTERNAL) && lib->file) nd_close_file_and_store(lib->file);
        release_record(number);
    }
    g_piece_file = 0;
}

int clib_library_of_file(FileSpec* spec) {
    constexpr int NOT_A_LIBRARY = 2;
    if (!spec) return NOT_A_LIBRARY;
    for (size_t r = 2; r < g_libs.size(); ++r) {
        const LibRecord& l = g_libs[r];
        if (!(l.flags & CLIB_IN_USE) || !l.file) continue;
        // The first record that recognises the file decides, and its answer, 0 or 1, is passed on
        // unchanged.
        int answer = rm_is_store_file(l.file, spec);
        if (answer != NOT_A_LIBRARY) return answer;
    }
    return NOT_A_LIBRARY;
}

int libs_get(int number, ClibLibrary* out) {
    const LibRecord* lib = record_of(number);
    if (!lib || !out) return 0;
    out->flags = lib->flags;
    out->count = lib->count;
    out->file = lib->file;
    return 1;
}

int libs_get_name(int number, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    // Emptied first, so an unknown number leaves an empty string rather than old text.
    buffer[0] = 0;
    const LibRecord* lib = record_of(number);
    if (!lib) return 0;
    if (lib->flags & CLIB_INTERNAL) {
        // The bracketed text is the fallback when the string resource cannot be loaded.
        if (str_load(buffer, size, 1514, 0) <= 0) snprintf(buffer, static_cast<size_t>(size), "%s", "[Internal]");
        return 1;
    }
    // The opened file's spec is preferred, as the user may have chosen a file other than the
    // stored reference. Either way it is a temporary spec, released below.
    FileSpec* spec = lib->spec ? fsp_dup(lib->spec) : spec_of_reference(lib->reference);
    int ok = spec && fsp_get_name(spec, buffer, size) == 0;
    fsp_release(spec);
    return ok;
}

int libs_get_file(int number, FileSpec** out) {
    // On success the caller owns the spec in `out` and releases it; the record keeps its own.
    if (!out) return 0;
    *out = nullptr;
    const LibRecord* lib = record_of(number);
    if (!lib) return 0;
    if (lib->flags & CLIB_INTERNAL) {
        FileSpec* piece = open_running_file()->spec;
        *out = piece ? fsp_dup(piece) : nullptr;
    } else {
        *out = lib->spec ? fsp_dup(lib->spec) : spec_of_reference(lib->reference);
    }
    return *out != nullptr;
}

void libs_enumerate(ClibVisit visit, void* argument) {
    // A visitor that returns 0 ends the walk. Free records are skipped, so the numbers passed can
    // have gaps.
    for (size_t r = 2; r < g_libs.size(); ++r)
        if ((g_libs[r].flags & CLIB_IN_USE) && !visit(static_cast<int>(r - 1), argument)) return;
}

int libs_count() {
    int n = 0;
    // Counted afresh, as the vector's size also includes the two leading records and released
    // ones.
    for (size_t r = 2; r < g_libs.size(); ++r) n += (g_libs[r].flags & CLIB_IN_USE) != 0;
    return n;
}

void clib_install_services() {
    // Only the library fields: the other subsystems' services stay.
    NdFileServices files = *nd_get_file_services();
    // The wrapper drops clib_open_file's result, so a damaged reference table does not stop the
    // file; its links simply stay unresolved.
    files.open_libraries = [](int file) { clib_open_file(file); };
    files.close_libraries = clib_close_file;
    nd_set_file_services(&files);
    // Lets the node world follow links through the same function the rest of the code uses.
    nd_set_link_resolver(clib_resolve_icon);
    OpenServices open = *open_get_services();
    // A piece's opening goes through with skipping off and opening allowed; only the use of
    // dialogs is left to the caller.
    open.open_libraries = [](int file, int allow_dialogs) { return clib_open_libraries(file, 0, 1, allow_dialogs); };
    open.close_libraries = clib_close_libraries;
    open_set_services(&open);
}
