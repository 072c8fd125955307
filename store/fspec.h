// File specs: names of files that are not open.  A spec is one of three
// kinds -- a memory file (contents in a block), a disk path (Windows syntax,
// mapped onto the host by platform/sys) or an Internet URL served by the
// host -- and every module reaches them through the flat interface of
// fsp.h.  This header holds the class tree, the text block the path
// parts live in, and the registry that pools disk specs for short use.
#pragma once
#include <cstdint>
#include <string>

#include "shell/mem.h"
#include "shell/wbs.h"

// Error codes of the file-spec layer (shared with the platform's numbers).
constexpr int FSP_OK = 0;
constexpr int FSP_ERR_NOT_FOUND = 2;
constexpr int FSP_ERR_NO_MEMORY = 8;
constexpr int FSP_ERR_NO_TABLE = 8003;
constexpr int FSP_ERR_NULL = 8004;
constexpr int FSP_ERR_FAILED = 8006;

// Paths are at most 260 characters; path buffers hold 261 bytes.
constexpr int FSP_MAX_PATH = 260;
constexpr int FSP_PATH_BUFFER = 261;

// Kind numbers as fsp_get_kind reports them.
constexpr int FSP_KIND_PATH = 1;
constexpr int FSP_KIND_MEMORY = 2;
constexpr int FSP_KIND_DISK = 5;
constexpr int FSP_KIND_URL = 6;

// Which parts a disk path has.
constexpr uint8_t FSP_PART_DRIVE = 1;
constexpr uint8_t FSP_PART_FOLDER = 2;
constexpr uint8_t FSP_PART_NAME = 4;
constexpr uint8_t FSP_PART_DOT = 8;

// ---- text in a movable block --------------------------------------------------

struct SpecText {
    MemHandle block = 0;
    char* locked = nullptr;
    uint32_t size = 0;   // bytes including the NUL; 0 without a block
};

void fsp_str_init(SpecText* s);
int fsp_str_set(SpecText* s, const char* text);              // null empties; 8 out of memory
int fsp_str_copy(SpecText* dest, const SpecText* src);
void fsp_str_clear(SpecText* s);
int fsp_str_is_set(const SpecText* s);                       // a block and size above 1
char* fsp_str_lock(SpecText* s);                             // null only when out of memory
void fsp_str_unlock(SpecText* s);
int fsp_str_length(const SpecText* s);
int fsp_str_grow(SpecText* s, int n);
int fsp_str_append(SpecText* s, const char* text, int n);    // up to n - 1 characters
int fsp_str_replace(SpecText* s, const char* text, int start, int* length, int* delta);
int fsp_str_equal_nocase(const SpecText* a, const SpecText* b);
// The text as a string (empty without a block); for the code that parses it.
std::string fsp_str_get(const SpecText* s);

// ---- the class tree -----------------------------------------------------------

class FileSpec {
public:
    virtual ~FileSpec() = default;
    virtual void reset() = 0;
    virtual int kind() const = 0;
    virtual int display_text(char* buffer, int size, int form) = 0;
};

class MemoryFileSpec : public FileSpec {
public:
    MemHandle contents = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;

    ~MemoryFileSpec() override;
    void reset() override;
    int kind() const override { return FSP_KIND_MEMORY; }
    int display_text(char* buffer, int size, int form) override;
};

class PathFileSpec : public FileSpec {
public:
    int kind() const override { return FSP_KIND_PATH; }
    virtual int make_temp_name() = 0;
    virtual SpecText* path_text() = 0;
    int set_folder_block(MemHandle block);
    virtual int set_folder(const char* text) = 0;
    int get_folder_block(MemHandle* block, int* size);
    virtual int get_folder(char* buffer, int size) = 0;
    virtual int get_volume_root(char* buffer, int size) = 0;
    int get_drive_root(char* buffer);   // 4 bytes at least
    virtual int set_name(const char* text) = 0;
    virtual int get_name(char* buffer, int size) = 0;
    int get_base_name(char* buffer, int size);
    int set_extension(const char* text);
    int get_extension(char* buffer, int size);
    virtual int equals(PathFileSpec* other) = 0;
    virtual int same_folder(PathFileSpec* other) = 0;
    virtual int same_name(PathFileSpec* other) = 0;
    virtual int same_extension(PathFileSpec* other) = 0;
    virtual int resolve_shortcut() { return 0; }
    virtual int make_relative(PathFileSpec* base) = 0;
    virtual int make_absolute(PathFileSpec* base) = 0;
    virtual int get_free_space(uint32_t* clusters, uint32_t* sectors_per_cluster,
                               uint32_t* bytes_per_sector) = 0;

    // The whole path as a string (for the algorithms that work on text).
    std::string path_string() { return fsp_str_get(path_text()); }
    std::string name_string();
};

class DiskFileSpec : public PathFileSpec {
public:
    SpecText path;
    uint8_t parts = 0;
    uint16_t drive_length = 0;
    uint16_t folder_length = 0;
    uint16_t name_offset = 0;
    uint16_t name_length = 0;
    uint32_t map_drives = 1;

    DiskFileSpec() { fsp_str_init(&path); }
    ~DiskFileSpec() override { fsp_str_clear(&path); }
    DiskFileSpec(const DiskFileSpec&) = delete;
    DiskFileSpec& operator=(const DiskFileSpec&) = delete;

    void reset() override;
    int kind() const override { return FSP_KIND_DISK; }
    int display_text(char* buffer, int size, int form) override;
    int make_temp_name() override;
    SpecText* path_text() override { return &path; }
    int set_folder(const char* text) override;
    int get_folder(char* buffer, int size) override;
    int get_volume_root(char* buffer, int size) override;
    int set_name(const char* text) override;
    int get_name(char* buffer, int size) override;
    int equals(PathFileSpec* other) override;
    int same_folder(PathFileSpec* other) override;
    int same_name(PathFileSpec* other) override;
    int same_extension(PathFileSpec* other) override;
    int resolve_shortcut() override;
    int make_relative(PathFileSpec* base) override;
    int make_absolute(PathFileSpec* base) override;
    int get_free_space(uint32_t* clusters, uint32_t* sectors_per_cluster,
                       uint32_t* bytes_per_sector) override;
};

// An Internet spec: a URL the host serves.  Its folder is the URL up to
// the last '/' or '\' before any '?', its name what follows.
class UrlFileSpec : public PathFileSpec {
public:
    SpecText url;

    UrlFileSpec() { fsp_str_init(&url); }
    ~UrlFileSpec() override { fsp_str_clear(&url); }
    UrlFileSpec(const UrlFileSpec&) = delete;
    UrlFileSpec& operator=(const UrlFileSpec&) = delete;

    void reset() override { fsp_str_clear(&url); }
    int kind() const override { return FSP_KIND_URL; }
    int display_text(char* buffer, int size, int form) override;
    int make_temp_name() override { return FSP_ERR_FAILED; }
    SpecText* path_text() override { return &url; }
    int set_folder(const char* text) override;
    int get_folder(char* buffer, int size) override;
    int get_volume_root(char* buffer, int size) override;
    int set_name(const char* text) override;
    int get_name(char* buffer, int size) override;
    int equals(PathFileSpec* other) override;
    int same_folder(PathFileSpec* other) override;
    int same_name(PathFileSpec* other) override;
    int same_extension(PathFileSpec* other) override;
    int make_relative(PathFileSpec*) override { return 0; }
    int make_absolute(PathFileSpec*) override { return 0; }
    int get_free_space(uint32_t* clusters, uint32_t* sectors_per_cluster, uint32_t* bytes_per_sector) override;
};

// ---- disk specs (fspdisk.cpp, fspname.cpp, fspnet.cpp, fspvol.cpp) -----------------

void fsp_disk_init(DiskFileSpec* spec);
void fsp_disk_reset(DiskFileSpec* spec);
int fsp_disk_set_path(DiskFileSpec* spec, const char* text);
int fsp_disk_copy(DiskFileSpec* dest, const DiskFileSpec* src);
int fsp_disk_has_drive(const DiskFileSpec* spec);
int fsp_disk_unc_root_length(DiskFileSpec* spec);
int fsp_disk_map_to_drive(DiskFileSpec* spec);
int fsp_disk_to_network_form(DiskFileSpec* spec);
int fsp_disk_to_short_path(DiskFileSpec* spec);
int fsp_disk_to_long_path(DiskFileSpec* spec);
int fsp_normalize_path(DiskFileSpec* spec);
int fsp_disk_check_name(DiskFileSpec* spec);

// ---- memory specs (fspmem.cpp) --------------------------------------------------

int fsp_memory_set(FileSpec* spec, MemHandle block, uint32_t size, uint32_t capacity);
int fsp_memory_get(FileSpec* spec, MemHandle* block, uint32_t* size, uint32_t* capacity);
int fsp_memory_copy(MemoryFileSpec* dest, const MemoryFileSpec* src);
MemoryFileSpec* fsp_memory_dup(const MemoryFileSpec* spec);

// ---- Internet specs (fspurl.cpp) ----------------------------------------------------

// An empty URL spec.
void inet_urlspec_init(UrlFileSpec* spec);
// Sets the URL text (a copy; null empties it); 8 out of memory.
int inet_urlspec_set_url(UrlFileSpec* spec, const char* url);
// Copies another spec's URL text; 8 out of memory.
int inet_urlspec_copy(UrlFileSpec* dest, const UrlFileSpec* src);
// A path fitted to a buffer of n bytes (display form 1): components split
// at '\' picked alternately from the end and the start, the ones left out
// replaced by the gap mark 0xC9 '\'; the last component alone when fewer
// than two fit.  The text as it is when shorter than n.
std::string inet_urlspec_shorten(const std::string& text, int n);

// ---- the registry (fspreg.cpp) ----------------------------------------------------

constexpr int FSP_POOL_SIZE = 50;

struct FspPoolSlot {
    uint32_t in_use = 0;
    DiskFileSpec* spec = nullptr;
};

struct NetConnection {
    MemHandle local_name = 0;
    MemHandle remote_name = 0;
};

struct FileSpecRegistry {
    FspPoolSlot pool[FSP_POOL_SIZE];
    uint32_t stale = 1;
    uint32_t enum_position = 0;
    ElementTable connections;
};

int fsp_registry_create();   // 1, or 0 when out of memory
void fsp_registry_free();
FileSpecRegistry* fsp_registry();   // null before create
DiskFileSpec* fsp_pool_take();
DiskFileSpec* fsp_registry_new_disk();
UrlFileSpec* fsp_registry_new_url();
void fsp_pool_release(FileSpec* spec);
PathFileSpec* fsp_registry_dup(PathFileSpec* spec);
int fsp_registry_copy(PathFileSpec* dest, PathFileSpec* src);
// Number of pool slots in use (for leak checks).
int fsp_pool_in_use();

int fsp_shorten_path(char* text, int size);
int32_t fsp_free_bytes(PathFileSpec* spec);
int32_t fsp_cluster_size(PathFileSpec* spec);
int fsp_copy_path_text(PathFileSpec* spec, char* buffer, int size);
int fsp_full_path(PathFileSpec* spec, char* buffer, int size);

// Network connections: a table of {local name, remote name} read from the
// system when stale.  begin/next/end walk it with the table locked.
int fsp_connections_refresh();
int fsp_connections_begin();
const NetConnection* fsp_connections_next();
void fsp_connections_end();

// The folder of the running piece: relative paths of the engine are taken
// against it.  The piece-opening code sets it; "" (the default) means no
// piece is open and the process's current folder is used, unless the
// running piece is remote (served from a location with no local folder):
// then a relative path has no folder to be taken against.
void fsp_set_piece_folder(const char* folder);
const std::string& fsp_piece_folder();
void fsp_set_piece_remote(int remote);
int fsp_piece_is_remote();
