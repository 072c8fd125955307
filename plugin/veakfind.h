// Discovery of candidate Plux files: a walk of a folder tree that hands
// every file, with its last-write time, to a per-file function.  Links are
// followed (the platform's listing does it), so a Plux, or a folder of
// them, may live elsewhere.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

struct VeaRuntime;

constexpr int VEAK_PATH_MAX = 260;   // a path with its NUL

// (path, write time low, write time high, file type (0), data); a non-zero
// answer ends the walk with it.
using VeakPerFileFn = VeaResult (*)(const char* path, uint32_t time_low, uint32_t time_high, int32_t type,
                                    void* data);

// Walks `start` (a folder when it ends in a backslash, else a pattern)
// entering subfolders while depth > 0; 0 or the first non-zero answer.
VeaResult veak_scan_folder_tree(const char* start, int32_t depth, VeakPerFileFn fn, void* data);
// Resolves a link: its target's path, whether it is a folder and its write
// time; a negative result (target emptied) for anything but a live link.
VeaResult veak_resolve_shortcut(const char* link, char* target, int32_t* is_folder, uint32_t time[2]);
// True for a name ending in ".p32" ('p' in either case).
bool plux_is_plux_name(const char* name);
// The number of Plux the file holds: 1 for a Plux name, else 0.
VeaResult plux_count_in_file(VeaRuntime* rt, const char* path, int32_t type, int32_t* count);
// Appends a backslash unless the path ends in one; the buffer holds
// VEAK_PATH_MAX bytes.
void veak_add_backslash(char* path);

// Adds every file of the folder tree to the open scan.  The filter, when
// given, skips the files it answers non-zero for.
VeaResult veak_scan_folder(VeaRuntime* rt, const char* folder, int32_t depth, VeakPerFileFn filter,
                           void* filter_data);
