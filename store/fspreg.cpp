// The file-spec registry: a pool of disk specs for short-lived use, the
// table of network drive connections, and the registry-level operations.
#include <cstring>
#include <new>
#include <vector>

#include "platform/sys/filenet.h"
#include "platform/sys/lasterror.h"
#include "platform/sys/path.h"
#include "shell/str.h"
#include "store/fspec.h"
#include "store/fspint.h"

namespace {

// Keeps one process-wide registry holding a small pool of reusable disk specs and a cached table
// of drive connections. Short-lived specs come from the pool or, once it is full, from the heap,
// and go back through one release call that tells them apart. The connection table is filled when
// first needed and read through a begin, next, end sequence. The rest copies specs between kinds,
// shortens paths for display, reports volume figures and resolves full paths against the running
// piece's folder.
FileSpecRegistry* g_reg = nullptr;
// While this is empty, relative paths resolve against the process's own current folder.
std::string g_piece_folder;
bool g_piece_remote = false;

void free_connection_names(ElementTable* t) {
    // Table positions start at 1, not 0. The names are freed before the table is cleared, because
    // the entries hold the only handles to them.
    for (uint32_t p = 1; p <= wbs_get_count(t); ++p) {
        NetConnection c;
        if (!wbs_get_item(t, p, &c)) continue;
        mem_free(c.local_name);
        mem_free(c.remote_name);
    }
    wbs_clear(t);
}

}  // namespace

FileSpecRegistry* fsp_registry() { return g_reg; }

// Returns 1 on success and also when the registry already exists. The global is set last, so a
// failure on the way leaves no half-built registry visible.
int fsp_registry_create() {
    if (g_reg) return 1;
    auto* r = new (std::nothrow) FileSpecRegistry;
    if (!r) return 0;
    for (FspPoolSlot& s : r->pool) {
        s.spec = new (std::nothrow) DiskFileSpec;
        if (!s.spec) {
            for (FspPoolSlot& t : r->pool) delete t.spec;
            delete r;
            return 0;
        }
    }
    if (!wbs_create(&r->connections, sizeof(NetConnection), nullptr)) {
        for (FspPoolSlot& t : r->pool) delete t.spec;
        delete r;
        return 0;
    }
    // Marks the empty table as out of date, so the first enumeration fills it.
    r->stale = 1;
    g_reg = r;
    return 1;
}

// Deletes the pool specs even if they are marked in use, so every borrowed spec must be released
// first. A later release would find no registry and delete the same spec a second time.
void fsp_registry_free() {
    if (!g_reg) return;
    for (FspPoolSlot& s : g_reg->pool) delete s.spec;
    free_connection_names(&g_reg->connections);
    wbs_free(&g_reg->connections);
    delete g_reg;
    g_reg = nullptr;
}

// Returns null when there is no registry or every slot is taken. Callers that must have a spec use
// fsp_registry_new_disk, which falls back to the heap.
DiskFileSpec* fsp_pool_take() {
    if (!g_reg) return nullptr;
    for (FspPoolSlot& s : g_reg->pool) {
        if (s.in_use) continue;
        s.in_use = 1;
        return s.spec;
    }
    return nullptr;
}

int fsp_pool_in_use() {
    int n = 0;
    if (g_reg)
        for (const FspPoolSlot& s : g_reg->pool) n += s.in_use ? 1 : 0;
    return n;
}

DiskFileSpec* fsp_registry_new_disk() {
    if (DiskFileSpec* s = fsp_pool_take()) return s;
    return new (std::nothrow) DiskFileSpec;
}

UrlFileSpec* fsp_registry_new_url() {
    auto* s = new (std::nothrow) UrlFileSpec;
    if (!s) s = new (std::nothrow) UrlFileSpec;
    inet_urlspec_init(s);
    return s;
}

// A pool spec is recognized by its address, reset and kept for the next user; a spec that matches
// no slot is deleted. Callers therefore need not know where theirs came from, but must not delete
// a pool spec themselves.
void fsp_pool_release(FileSpec* spec) {
    if (!spec) return;
    if (g_reg) {
        for (FspPoolSlot& s : g_reg->pool) {
            if (s.spec != spec) continue;
            s.spec->reset();
            s.in_use = 0;
            return;
        }
    }
    delete spec;
}

// Two specs of one kind are copied directly. Between a disk and a URL spec only the path text
// crosses over, and the destination parses it anew.
int fsp_registry_copy(PathFileSpec* dest, PathFileSpec* src) {
    if (!dest || !src) return FSP_ERR_NULL;
    if (dest->kind() == FSP_KIND_DISK) {
        auto* d = static_cast<DiskFileSpec*>(dest);
        if (src->kind() == FSP_KIND_DISK) return fsp_disk_copy(d, static_cast<DiskFileSpec*>(src));
        return fsp_disk_set_path(d, src->path_string().c_str());
    }
    if (dest->kind() == FSP_KIND_URL) {
        auto* d = static_cast<UrlFileSpec*>(dest);
        if (src->kind() == FSP_KIND_URL) return inet_urlspec_copy(d, static_cast<UrlFileSpec*>(src));
        return inet_urlspec_set_url(d, src->path_string().c_str());
    }
    return FSP_ERR_NULL;
}

// Only disk and URL specs can be duplicated; other kinds give null. A disk copy may occupy a pool
// slot, so the caller must hand the result to fsp_pool_release.
PathFileSpec* fsp_registry_dup(PathFileSpec* spec) {
    if (!spec) return nullptr;
    PathFileSpec* copy = nullptr;
    if (spec->kind() == FSP_KIND_DISK) copy = fsp_registry_new_disk();
    else if (spec->kind() == FSP_KIND_URL) copy = fsp_registry_new_url();
    if (!copy) return nullptr;
    if (fsp_registry_copy(copy, spec) != 0) {
        fsp_pool_release(copy);
        return nullptr;
    }
    return copy;
}

// ---- shortening a path for display -------------------------------------------------

namespace {

// Components of a path: a network root or a drive first, then each folder,
// then the name.  Separators are dropped.
std::vector<std::string> split_components(const std::string& t) {
    std::vector<std::string> parts;
    size_t at = 0;
    if (t.size() >= 2 && fsp_is_sep(t[0]) && fsp_is_sep(t[1])) {
        int server_end = fsp_next_sep(t, 2);
        int share_end = server_end >= 0 ? fsp_next_sep(t, server_end + 1) : -1;
        size_t end = share_end >= 0 ? static_cast<size_t>(share_end) : t.size();
        // A network root stays in one piece: "\\srv\share\docs\a.txt" splits into "\\srv\share",
        // "docs" and "a.txt".
        parts.push_back(t.substr(0, end));
        at = end + 1;
        if (end >= t.size()) return parts;
    }
    // The bound includes the end of the text, so a trailing separator yields an empty last
    // component and an empty text yields one empty component. The result is thus never empty, and
    // fsp_shorten_path can read its last element.
    while (at <= t.size()) {
        int sep = fsp_next_sep(t, static_cast<int>(at));
        size_t end = sep >= 0 ? static_cast<size_t>(sep) : t.size();
        parts.push_back(t.substr(at, end - at));
        if (sep < 0) break;
        at = end + 1;
    }
    return parts;
}

}  // namespace

// Shortens the text in place, keeping whole components from both ends and putting "..." between
// them. Components are taken in turn, starting with the last, until the next one no longer fits.
// The buffer must hold at least size bytes whenever the text is too long.
int fsp_shorten_path(char* text, int size) {
    if (!text || size < 1) return FSP_ERR_NULL;
    std::string t = text;
    int limit = size - 1;
    if (static_cast<int>(t.size()) <= limit) return 0;
    std::vector<std::string> parts = split_components(t);
    int n = static_cast<int>(parts.size());
    int front = 0, back = n - 1;   // next candidates from each end
    int kept_front = 0, kept_back = 0, kept = 0, cost = 0;
    bool from_end = true;
    while (front <= back) {
        const std::string& c = from_end ? parts[static_cast<size_t>(back)] : parts[static_cast<size_t>(front)];
        // The second component also pays for its separator and for "\...", five characters in all;
        // later ones add one separator each. For "C:\projects\reports\summary.txt" and size 24 the
        // limit is 23: "summary.txt" costs 11, "C:" brings it to 18, and "reports" would make 26.
        // The result is "C:\...\summary.txt".
        int add = static_cast<int>(c.size()) + (kept == 0 ? 0 : (kept == 1 ? 1 + 4 : 1));
        if (cost + add > limit) break;
        cost += add;
        ++kept;
        if (from_end) {
            --back;
            ++kept_back;
        } else {
            ++front;
            ++kept_front;
        }
        from_end = !from_end;
    }
    std::string out;
    if (kept >= 2) {
        for (int i = 0; i < kept_front; ++i) out += parts[static_cast<size_t>(i)] + "\\";
        out += "...";
        for (int i = n - kept_back; i < n; ++i) out += "\\" + parts[static_cast<size_t>(i)];
    } else {
        // With fewer than two components kept there is nothing to put around the dots, so the last
        // component stands alone and is cut if it is still too long.
        out = parts.back();
    }
    fsp_copy_out(out, text, size);
    return 0;
}

// ---- volume figures and path texts --------------------------------------------------

int32_t fsp_free_bytes(PathFileSpec* spec) {
    uint32_t c = 0, s = 0, b = 0;
    if (!spec || spec->get_free_space(&c, &s, &b) != 0) return -1;
    // A product of three 32-bit figures can overflow even 64 bits, so it is computed as a double.
    // For example, 1000000 clusters of 8 sectors of 512 bytes make 4096000000, which is returned
    // as the cap below. A failed query gives -1, which keeps it apart from a full volume.
    double bytes = static_cast<double>(c) * static_cast<double>(s) * static_cast<double>(b);
    if (bytes > 2147483645.0) return 2147483645;
    return static_cast<int32_t>(bytes);
}

int32_t fsp_cluster_size(PathFileSpec* spec) {
    uint32_t c = 0, s = 0, b = 0;
    if (!spec || spec->get_free_space(&c, &s, &b) != 0) return 0;
    // With 8 sectors of 512 bytes this is 4096. Here 0 stands for a failed query.
    uint64_t size = static_cast<uint64_t>(s) * b;
    return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

int fsp_copy_path_text(PathFileSpec* spec, char* buffer, int size) {
    if (!spec || !fsp_str_is_set(spec->path_text())) {
        fsp_copy_out("", buffer, size);
        return FSP_ERR_NOT_FOUND;
    }
    fsp_copy_out(spec->path_string(), buffer, size);
    return 0;
}

namespace {

// Runs `work` with the running piece's folder as the current folder and puts
// the previous current folder back afterwards.
template <typename Fn>
auto with_piece_folder(Fn work) {
    char saved[FSP_PATH_BUFFER] = {};
    bool switched = false;
    if (!g_piece_folder.empty()) {
        pf::DWORD n = pf::GetCurrentDirectoryA(sizeof saved, saved);
        // The folder is switched only if the old one was read in full; GetCurrentDirectoryA
        // returns the needed size when the buffer is too small, and then there would be nothing to
        // go back to. The current folder belongs to the whole process, so other threads see the
        // change while the work runs.
        switched = n > 0 && n < sizeof saved && pf::SetCurrentDirectoryA(g_piece_folder.c_str());
    }
    auto result = work();
    if (switched) pf::SetCurrentDirectoryA(saved);
    return result;
}

}  // namespace

int fsp_full_path(PathFileSpec* spec, char* buffer, int size) {
    if (!spec || !fsp_str_is_set(spec->path_text())) {
        fsp_copy_out("", buffer, size);
        return FSP_ERR_NOT_FOUND;
    }
    if (spec->kind() != FSP_KIND_DISK) {
        fsp_copy_out(spec->path_string(), buffer, size);
        return 0;
    }
    std::string path = spec->path_string();
    std::string full = with_piece_folder([&] {
        char out[FSP_PATH_BUFFER * 2] = {};
        pf::DWORD n = pf::GetFullPathNameA(path.c_str(), sizeof out, out, nullptr);
        // A result that is empty or does not fit falls back to the path as given. The call only
        // combines texts, so the file need not exist.
        return (n > 0 && n < sizeof out) ? std::string(out) : path;
    });
    fsp_copy_out(full, buffer, size);
    return 0;
}

// ---- network connections ------------------------------------------------------------

int fsp_connections_refresh() {
    if (!g_reg) return FSP_ERR_NO_TABLE;
    if (!g_reg->stale) return 0;
    ElementTable* t = &g_reg->connections;
    if (!t->block) return FSP_ERR_NO_TABLE;
    // The table is emptied before the system is asked. If the enumeration then fails, the stale
    // mark stays set and the next call discards any partial entries and starts over.
    free_connection_names(t);
    pf::HANDLE e = 0;
    if (pf::WNetOpenEnumA(pf::RESOURCE_CONNECTED, pf::RESOURCETYPE_DISK, 0, nullptr, &e) != pf::NO_ERROR)
        return static_cast<int>(pf::GetLastError());
    int result = 0;
    std::vector<uint8_t> buffer(1600);
    for (;;) {
        // A count of 0xFFFFFFFF asks for as many entries as fit. The call overwrites both count
        // and size, so they are set again on each round.
        pf::DWORD count = 0xFFFFFFFFu;
        pf::DWORD size = static_cast<pf::DWORD>(buffer.size());
        pf::DWORD r = pf::WNetEnumResourceA(e, &count, buffer.data(), &size);
        if (r == pf::ERROR_NO_MORE_ITEMS) break;
        if (r == 234 /* more data */) {
            // On "more data" the call has put the needed size here. The buffer grows to it and the
            // request is repeated, unless it exceeds the largest block allowed.
            if (size > static_cast<pf::DWORD>(MEM_MAX_BOUNDED)) {
                result = FSP_ERR_NO_MEMORY;
                break;
            }
            buffer.resize(size);
            continue;
        }
        if (r != pf::NO_ERROR) {
            result = static_cast<int>(r);
            break;
        }
        const auto* res = reinterpret_cast<const pf::NETRESOURCEA*>(buffer.data());
        for (pf::DWORD i = 0; i < count && (i + 1) * sizeof(pf::NETRESOURCEA) <= buffer.size(); ++i) {
            // Connections without a local name have no drive letter to map to or from, so they are
            // left out.
            if (!res[i].lpLocalName || !res[i].lpRemoteName) continue;
            NetConnection c;
            // The names point into the enumeration buffer, which the next round overwrites, so
            // each is copied with its NUL into a block of its own.
            c.local_name = mem_alloc_copy(res[i].lpLocalName, static_cast<int32_t>(std::strlen(res[i].lpLocalName) + 1));
            c.remote_name = mem_alloc_copy(res[i].lpRemoteName, static_cast<int32_t>(std::strlen(res[i].lpRemoteName) + 1));
            if (!c.local_name || !c.remote_name || !wbs_append(t, &c)) {
                mem_free(c.local_name);
                mem_free(c.remote_name);
                result = FSP_ERR_NO_MEMORY;
                // This leaves only the inner loop; the check of result after it ends the
                // enumeration, so the handle is still closed.
                break;
            }
        }
        if (result) break;
    }
    pf::WNetCloseEnum(e);
    if (result == 0) g_reg->stale = 0;
    return result;
}

// Locks the table so that pointers from fsp_connections_next stay usable until
// fsp_connections_end. There is one shared position, so enumerations can't be nested. After an
// error nothing is locked and no end call is due.
int fsp_connections_begin() {
    int err = fsp_connections_refresh();
    if (err) return err;
    wbs_lock(&g_reg->connections);
    g_reg->enum_position = 1;
    return 0;
}

const NetConnection* fsp_connections_next() {
    if (!g_reg || g_reg->enum_position == 0 || g_reg->enum_position > wbs_get_count(&g_reg->connections))
        return nullptr;
    // The position moves past the last entry but does not return to 0, so the end call still knows
    // it has a lock to release.
    return static_cast<const NetConnection*>(wbs_get_ptr(&g_reg->connections, g_reg->enum_position++));
}

void fsp_connections_end() {
    // Position 0 means that no enumeration is open, so a repeated end call does not unlock twice.
    if (!g_reg || g_reg->enum_position == 0) return;
    wbs_unlock(&g_reg->connections);
    g_reg->enum_position = 0;
}

// A null folder clears the setting, and fsp_full_path then uses the current folder.
void fsp_set_piece_folder(const char* folder) { g_piece_folder = folder ? folder : ""; }
// Returns the stored string itself, so a reference kept by the caller shows later changes.
const std::string& fsp_piece_folder() { return g_piece_folder; }
void fsp_set_piece_remote(int remote) { g_piece_remote = remote != 0; }
int fsp_piece_is_remote() { return g_piece_remote; }
