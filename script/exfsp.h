// The places of the running piece as texts: its file name and folder, its
// user record file's folder, the user's application-data folder, the
// folder that was current when the player started and, for a piece from
// the network, its network location.  All take the run's form of paths:
// PathType (drive-letter or network form) and FileNameType (short 8.3 or
// long names), each read afresh at every call.
#pragma once

class FileSpec;

// The options: the value assigned to the system variable in the current
// file's scope when there is one, else the root icon's setting.
int exfsp_get_path_type();
int exfsp_get_file_name_type();

// Each fills a caller's buffer: 0, or the error of the copy or of the
// folder (the buffer then keeps what it had).
int exfsp_get_folder_text(FileSpec* spec, char* buffer, int size);
int exfsp_get_file_location(char* buffer, int size);
int exfsp_get_records_location(char* buffer, int size);
int exfsp_get_appdata_location(char* buffer, int size);
int exfsp_get_start_folder(char* buffer, int size);
int exfsp_get_net_location(char* buffer, int size);
int exfsp_get_file_name(char* buffer, int size);
int exfsp_get_spec_name(FileSpec* spec, char* buffer, int size);
int exfsp_get_full_path(FileSpec* spec, char* buffer, int size);

// Start-up: the current folder becomes the start folder (once), and the
// system variables of these texts get their owner.
void exfsp_set_start_folder();
void exfsp_start();
// Shut-down: the start folder is forgotten.
void exfsp_free();
