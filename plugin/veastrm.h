// The host's stream classes: VeaStream, over one movable block (its own,
// growable or fixed, one handed in, or a loaded store object of the
// piece), and VeaCallbackStream, read-only over a piece's chunk list,
// loading one chunk at a time and reading ahead on request.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"

uint32_t veastrm_stream_size();
VeaResult veastrm_stream_init(VeaClassInstance* instance);
void veastrm_stream_destroy(VeaClassInstance* instance);
const void* veastrm_stream_table();
const void* veastrm_file_table();
const void* veastrm_memory_table();

uint32_t veastrm_cb_size();
VeaResult veastrm_cb_init(VeaClassInstance* instance);
void veastrm_cb_destroy(VeaClassInstance* instance);
const void* veastrm_cb_stream_table();
const void* veastrm_cb_setup_table();
const void* veastrm_cb_status_table();
