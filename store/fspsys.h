// The shell's system services given a file spec: the settings module's
// known folders set into a path spec, and a library loaded from a spec.
// They live with the specs so that the shell below needs none of them.
#pragma once

class FileSpec;
class PathFileSpec;
struct DllLibrary;

// The folder of ini_get_appdata_folder (and the others) set into a spec;
// 0, or 8 when the folder is unknown or there is no spec.
int ini_set_appdata_folder(PathFileSpec* spec, int with_subfolder);
int ini_set_program_folder(PathFileSpec* spec);
int ini_set_windows_folder(PathFileSpec* spec);
int ini_set_system_folder(PathFileSpec* spec);

// dll_lib_load with the full path of a file spec (its full-path display form).
int dll_lib_load_from(DllLibrary* lib, FileSpec* spec);
