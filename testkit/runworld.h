// The engine without windows, for tests, benchmarks and fuzz targets: the
// tables start-up makes, a piece opened as the running file, and
// everything taken down again in order so that a leak check sees nothing.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "store/fspec.h"

namespace tk {

using TkModuleStart = int (*)();

// Brings up the file layer, the object store, the node world, the
// function and variable tables, the symbol dictionary and the list store
// in a trusting run, then the module-state table with its built-in
// modules, the variable store, the given flow modules and last the flow
// kernel (which takes the others' hooks).  The memory budget is set to
// `budget` until tk_world_down.
void tk_world_up(std::initializer_list<TkModuleStart> flow_modules = {}, int32_t budget = 64 << 20);
void tk_world_down();

// Opens store bytes held in a memory file in the store slot: 0, or the
// store's error.
int tk_open_store_bytes(const std::vector<uint8_t>& bytes, int slot);

// Opens a piece as the running file (store, node world, variable names):
// 0, or the store's or the node world's error.
int tk_open_running(FileSpec* piece);
// The same for piece bytes held in a memory file.
int tk_open_running_bytes(const std::vector<uint8_t>& bytes);
// Closes the run state and the running piece.
void tk_close_running();

}  // namespace tk
