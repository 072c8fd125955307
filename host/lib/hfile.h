// The served folder of the stand-in host: names from the player (paths,
// file URLs, Windows-style paths) are resolved inside one folder and never
// outside it, and the files opened there are kept in a small handle table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HostFile {
    int fd = -1;
    int64_t size = 0;
    int64_t pos = 0;
};

struct HostFolder {
    std::string root;                 // canonical folder, no trailing '/'
    std::vector<HostFile> files;      // handle n is files[n - 1]
};

// Sets the served folder; 0, or -1 when it is not an existing folder.
int hfile_set_root(HostFolder* f, const char* folder);
// The canonical path of an existing regular file named by `name` (a path
// relative to the folder, an absolute path inside it, a file URL, or an
// http or https URL whose path is taken relative to the folder, whatever
// its host), or an empty text when it does not resolve to a file inside
// the folder.
std::string hfile_resolve(const HostFolder* f, const char* name);
// The file URL of a canonical path.
std::string hfile_url(const std::string& path);

// Opens a file for reading: its handle (1 or more), or -1.
int32_t hfile_open(HostFolder* f, const char* name);
int hfile_close(HostFolder* f, int32_t handle);
HostFile* hfile_get(HostFolder* f, int32_t handle);
// Reads up to `count` bytes at the file's position; the bytes read, -1 on error.
int32_t hfile_read(HostFolder* f, int32_t handle, uint8_t* out, int32_t count);
// Moves the position (method 0 start, 1 current, 2 end); the new position or -1.
int64_t hfile_seek(HostFolder* f, int32_t handle, int64_t offset, int32_t method);
// Size and modification time (seconds since 1970) of a resolved name; false when missing.
bool hfile_stat(const HostFolder* f, const char* name, int64_t* size, int64_t* mtime);
void hfile_close_all(HostFolder* f);
