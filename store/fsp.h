// The flat file-spec interface the whole engine uses.  A spec is passed as
// an opaque FileSpec pointer; these functions pick the pooled disk spec for
// new specs, dispatch by kind, and answer a null spec with 8004 (setters and
// getters), 0 (predicates and counts) or 2 (path getters).
#pragma once
#include <cstdint>

#include "store/fspec.h"

// ---- creating and releasing ---------------------------------------------------------

FileSpec* fsp_new();
FileSpec* fsp_new_url();
FileSpec* fsp_new_memory();
int fsp_new_url_from_text(const char* url, FileSpec** out);
int fsp_new_from_path(const char* path, FileSpec** out);
int fsp_new_from_folder(const char* folder, FileSpec** out);
FileSpec* fsp_dup(FileSpec* spec);
int fsp_copy(FileSpec* dest, FileSpec* src);
void fsp_release(FileSpec* spec);

// ---- parts ------------------------------------------------------------------------------

int fsp_set_path(FileSpec* spec, const char* text);
int fsp_set_folder(FileSpec* spec, const char* text);
int fsp_set_folder_block(FileSpec* spec, MemHandle block);
int fsp_get_folder(FileSpec* spec, char* buffer, int size);
int fsp_get_folder_block(FileSpec* spec, MemHandle* block, int* size);
int fsp_get_volume_root(FileSpec* spec, char* buffer, int size);
int fsp_set_name(FileSpec* spec, const char* text);
int fsp_get_name(FileSpec* spec, char* buffer, int size);
int fsp_get_base_name(FileSpec* spec, char* buffer, int size);
int fsp_set_extension(FileSpec* spec, const char* text);
int fsp_get_extension(FileSpec* spec, char* buffer, int size);
int fsp_set_ext_code(FileSpec* spec, uint32_t code);
int fsp_get_ext_code(FileSpec* spec, char* buffer4);
int fsp_set_type_code(FileSpec* spec, uint32_t code);
uint32_t fsp_make_ext_code(char* buffer4, const char* text);
int fsp_get_path(FileSpec* spec, char* buffer, int size);
int fsp_get_full_path(FileSpec* spec, char* buffer, int size);
int fsp_get_short_path(FileSpec* spec, char* buffer, int size);
int fsp_get_display_name(FileSpec* spec, char* buffer, int size, int form);
int fsp_make_absolute(FileSpec* spec, FileSpec* base);
int fsp_make_relative(FileSpec* spec, FileSpec* base);
int fsp_resolve_to_piece_folder(FileSpec* spec);
int fsp_resolve_shortcut(FileSpec* spec);
int fsp_make_temp_name(FileSpec* spec);
int fsp_has_drive(FileSpec* spec);
int fsp_unc_root_length(FileSpec* spec);
int32_t fsp_get_free_space(FileSpec* spec);
int32_t fsp_get_cluster_size(FileSpec* spec);
int fsp_check_name(FileSpec* spec);
void fsp_normalize(FileSpec* spec);

// ---- kinds and comparison ----------------------------------------------------------------

int fsp_get_kind(FileSpec* spec);   // 2 memory, 5 disk, 6 Internet; 0 for null
int fsp_is_url(FileSpec* spec);
int fsp_is_memory(FileSpec* spec);
int fsp_equal(FileSpec* spec, FileSpec* other);
int fsp_same_folder(FileSpec* spec, FileSpec* other);
int fsp_same_name(FileSpec* spec, FileSpec* other);
int fsp_same_ext(FileSpec* spec, FileSpec* other);
void fsp_invalidate_drive_map();

// The path spec behind a handle, or null for null and memory specs.
PathFileSpec* fsp_path_spec(FileSpec* spec);
