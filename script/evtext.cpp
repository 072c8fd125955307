// Text sources of the storage kinds kept outside the value.
#include "script/evtext.h"

#include "script/ev.h"
#include "store/rm.h"

namespace {

MemHandle object_load(uint32_t id) { return rm_load_object(id); }
void object_release(uint32_t id) { rm_unlock_object(id, 0); }
const EvTextSource kObjects = {object_load, object_release};

// The user record file is not open: no record is available.
MemHandle record_none(uint32_t) { return 0; }
void record_release_none(uint32_t) {}
const EvTextSource kNoRecords = {record_none, record_release_none};

const EvTextSource* g_objects = &kObjects;
const EvTextSource* g_records = &kNoRecords;

}  // namespace

void evtext_set_source(uint8_t storage_kind, const EvTextSource* source) {
    if (storage_kind == EV_TEXT_OBJECT) g_objects = source ? source : &kObjects;
    if (storage_kind == EV_TEXT_RECORD) g_records = source ? source : &kNoRecords;
}

const EvTextSource* evtext_get_source(uint8_t storage_kind) {
    if (storage_kind == EV_TEXT_OBJECT) return g_objects;
    if (storage_kind == EV_TEXT_RECORD) return g_records;
    return nullptr;
}
