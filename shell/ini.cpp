/*
 * Finds the settings file and reads and writes its strings by section and key through the Windows
 * profile calls. ini_init looks in the application data, program and Windows folders and remembers
 * the file if it opens. Without one, reads return the caller's default, and the first write tries
 * once to find or create a file. The remembered path is shared by all reads and writes, so the
 * icon flag, which selects the file name, has to be set before ini_init to affect that search.
 */
#include "shell/ini.h"

#include <cstring>
#include <string>

#include "platform/sys/file.h"
#include "platform/sys/folders.h"
#include "platform/sys/profile.h"
#include "shell/str.h"

namespace {

constexpr int kMaxPath = 260;

std::string g_file;          // the settings file in use; "" = none
bool g_write_tried = false;  // a failed first creation is not retried
bool g_target_icon = false;

int out(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    // A text that does not fit gives 0 and an empty buffer, not a shortened path. A size of 10
    // holds at most 9 characters.
    if (text.empty() || static_cast<int>(text.size()) >= size) return 0;
    return str_copy(buffer, text.c_str(), size);
}

// A folder text with exactly one trailing backslash (DBCS aware).
std::string with_backslash(std::string folder) {
    if (folder.empty()) return folder;
    // In double-byte code pages such as Shift-JIS the second byte of a character can equal a
    // backslash, so looking at the last byte alone could miss a needed separator.
    const char* last = str_prev_char(folder.c_str(), folder.c_str() + folder.size(), 0);
    if (*last != '\\') folder += '\\';
    return folder;
}

std::string file_name() {
    char name[64];
    str_load(name, sizeof name, 1504, g_target_icon ? 14 : 0);
    return name;
}

bool exists(const std::string& path) {
    pf::DWORD a = pf::GetFileAttributesA(path.c_str());
    return a != pf::INVALID_FILE_ATTRIBUTES && !(a & pf::FILE_ATTRIBUTE_DIRECTORY);
}

bool opens_for_reading(const std::string& path) {
    pf::HANDLE h = pf::CreateFileA(path.c_str(), pf::GENERIC_READ, pf::FILE_SHARE_READ | pf::FILE_SHARE_WRITE,
                                   nullptr, pf::OPEN_EXISTING, 0, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return false;
    pf::CloseHandle(h);
    return true;
}

// Creates the file's folder chain and the empty file.
bool create_file(const std::string& path) {
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == '\\') pf::CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    // CREATE_NEW fails on an existing file, so one that could not be opened for reading is not
    // emptied here.
    pf::HANDLE h = pf::CreateFileA(path.c_str(), pf::GENERIC_WRITE, 0, nullptr, pf::CREATE_NEW,
                                   pf::FILE_ATTRIBUTE_NORMAL, 0);
    if (h == pf::INVALID_HANDLE_VALUE) return false;
    pf::CloseHandle(h);
    return true;
}

std::string located() {
    char path[kMaxPath + 1];
    return ini_locate_file(path, sizeof path) ? std::string(path) : std::string();
}

}  // namespace

void ini_set_target_icon(int on) { g_target_icon = on != 0; }

int ini_get_appdata_folder(char* buffer, int size, int with_subfolder) {
    std::string folder = pf::sys_appdata_folder();
    if (folder.empty()) return out("", buffer, size);
    folder = with_backslash(folder);
    if (with_subfolder) {
        char sub[200];
        str_load(sub, sizeof sub, 1520, 31);
        // The trailing backslash is cut before sub is joined, so sub has to bring its own leading
        // one.
        folder = with_backslash(folder.substr(0, folder.size() - 1) + sub);
    }
    return out(folder, buffer, size);
}

int ini_get_program_folder(char* buffer, int size, int with_backslash_kept) {
    char path[kMaxPath + 1] = {};
    pf::DWORD n = pf::GetModuleFileNameA(0, path, sizeof path);
    // A count that reaches the buffer size means the path was cut short.
    if (n == 0 || n >= sizeof path) return out("", buffer, size);
    const char* cut = str_find_last_char(path, '\\');
    if (!cut) return out("", buffer, size);
    std::string folder(path, static_cast<size_t>(cut - path) + (with_backslash_kept ? 1 : 0));
    return out(folder, buffer, size);
}

int ini_get_windows_folder(char* buffer, int size) {
    char path[kMaxPath + 1];
    if (pf::GetWindowsDirectoryA(path, sizeof path) == 0) return out("", buffer, size);
    return out(with_backslash(path), buffer, size);
}

int ini_get_system_folder(char* buffer, int size) {
    char path[kMaxPath + 1];
    if (pf::GetSystemDirectoryA(path, sizeof path) == 0) return out("", buffer, size);
    return out(with_backslash(path), buffer, size);
}

// The first folder that holds the file wins. If none does, the result is the path in the
// application data folder, where a new file would go, so success does not mean that the file
// exists.
int ini_locate_file(char* path, int size) {
    std::string name = file_name();
    char folder[kMaxPath + 1];
    std::string places[3];
    if (ini_get_appdata_folder(folder, sizeof folder, 1)) places[0] = folder;
    if (ini_get_program_folder(folder, sizeof folder, 1)) places[1] = folder;
    if (ini_get_windows_folder(folder, sizeof folder)) places[2] = folder;
    for (const std::string& place : places)
        if (!place.empty() && exists(place + name)) return out(place + name, path, size);
    return places[0].empty() ? out("", path, size) : out(places[0] + name, path, size);
}

const char* ini_current_file() { return g_file.c_str(); }

int ini_init() {
    g_write_tried = false;
    std::string path = located();
    // Having no readable file is not an error: g_file stays empty and the result is still 1.
    g_file = (!path.empty() && opens_for_reading(path)) ? path : std::string();
    return 1;
}

void ini_close() {
    g_file.clear();
    g_write_tried = false;
}

int ini_read_string(char* buffer, int size, const char* section, const char* key, const char* def) {
    if (!buffer || size <= 0) return 0;
    if (g_file.empty()) return str_copy(buffer, def ? def : "", size);
    return static_cast<int>(pf::GetPrivateProfileStringA(section, key, def ? def : "", buffer,
                                                         static_cast<uint32_t>(size), g_file.c_str()));
}

int ini_write_string(const char* section, const char* key, const char* value) {
    // Creation waits for the first write, so a run that just reads leaves no new file. After a
    // failure later writes return 0 at once, until ini_init or ini_close resets the flag.
    if (g_file.empty() && !g_write_tried) {
        g_write_tried = true;
        std::string path = located();
        if (!path.empty() && (opens_for_reading(path) || create_file(path))) g_file = path;
    }
    if (g_file.empty()) return 0;
    return pf::WritePrivateProfileStringA(section, key, value, g_file.c_str());
}

int ini_read_by_id(char* buffer, int size, int group, int section_index, int key_index, const char* def) {
    char section[201], key[201];
    // The section and key names are both loaded from the same group, each limited to 200 bytes.
    str_load(section, sizeof section, group, section_index);
    str_load(key, sizeof key, group, key_index);
    return ini_read_string(buffer, size, section, key, def);
}

int ini_write_by_id(int group, int section_index, int key_index, const char* value) {
    char section[201], key[201];
    str_load(section, sizeof section, group, section_index);
    str_load(key, sizeof key, group, key_index);
    return ini_write_string(section, key, value);
}
