// The Vea host: the player's side of the plug-in architecture.  At
// start-up it makes the one runtime object, registers the built-in classes
// beside the Plux found in the Plux folder, keeps the Plux cache manager,
// interrogates the registered classes, and starts the bridges that use
// plug-ins; shut-down undoes it all in reverse and writes the registration
// cache.  It also maps results between plug-in codes and the player's
// error codes, and saves and loads a plug-in object's data.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "shell/mem.h"

struct VeaRuntime;

// ---- start-up and shut-down -------------------------------------------------------

// 0, or the first failing step's result.
VeaResult vea_start_host();
void vea_stop_host();
// The runtime object (null before start-up and after shut-down).
VeaRuntime* vea_get_callback();
// The Plux cache manager (no reference added; null when not started).
VeaPluxManager* vea_get_plux_manager();
// A provider of built-in classes that a later subsystem adds before
// start-up; registered after the host's own table, each with its entries.
VeaResult vea_register_builtin_provider(VeaGetClassObjectFn class_object, VeaGetInterfaceFn get_interface,
                                        VeaGetClassFormFn class_form, VeaCanUnloadNowFn can_unload,
                                        VeaGetClassInfoFn class_info);
void vea_clear_builtin_providers();

// Host folders: 0 the Plux folder, 1 a folder the player never has, 2 the
// registration cache file.  The buffer holds 260 bytes and is left as it
// was on failure (VEA_E_NOT_FOUND).
constexpr int VEA_PATH_PLUX = 0;
constexpr int VEA_PATH_SECOND = 1;
constexpr int VEA_PATH_CACHE = 2;
VeaResult vea_get_host_path(char* buffer, int kind);

// ---- the Plux folders ------------------------------------------------------------------

// Called once per registration of every Plux found: the library, the
// file's path and its walk data (time low, time high, type), the Plux's
// and the registration's records, class and interface ids, the user word.
// Non-zero stops the walk.
using VeaPluxEnumFn = int32_t (*)(PluxLibrary* library, const char* path, const uint32_t file_data[3],
                                  VeaDict* plux, VeaDict* registration, const VeaGuid* class_id,
                                  const VeaGuid* interface_id, void* user);
// Folder flags: bit 0 the Plux folder, bit 1 the second kind.
VeaResult vea_enum_plux_folders(VeaPluxEnumFn fn, void* user, uint32_t flags);
// value 1: the interrogation pass, 0: the termination pass.
VeaResult vea_interrogate_all(uint32_t flags, int value);
VeaResult vea_get_plux_file_name(PluxLibrary* library, char* buffer, int size);
// The Plux file that supplies a class: 0 when known.
int vea_plux_file_of_type(const uint8_t class_id[16], char* buffer, int size);

// Creates an instance with the first interface and asks it for the
// second; on failure both outputs are null and nothing is held.
VeaResult vea_create_and_query(const VeaGuid* class_id, const VeaGuid* iid, void** first, const VeaGuid* second_iid,
                               void** second);

// ---- result codes ------------------------------------------------------------------------

int vea_map_error(VeaResult result);
VeaResult vea_result_from_error(int error);
VeaResult vea_map_script_error(int error);

// ---- object data -------------------------------------------------------------------------

// The object's persistent data in a new block (none, and 0, when it has no
// persistence).
VeaResult vea_save_object_data(VeaUnknown* object, MemHandle* block, uint32_t* size);
// Lets the object read itself from the block; the block is consumed on
// every path.
VeaResult vea_load_object_data(VeaUnknown* object, MemHandle block, uint32_t size);
