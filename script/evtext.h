// Where string values find text that they do not hold themselves: objects
// of the open piece's store (storage kind 2) and records of the user record
// file (storage kind 3).  Each kind is served by a small table of
// operations; the store's is built in, the user record file plugs its own in
// when a piece's record file is open.  Until then records are not available
// and their strings read as empty text.
#pragma once
#include <cstdint>

#include "shell/mem.h"

struct EvTextSource {
    // The block holding the item's text, loaded and counted as one user of
    // the item; 0 when the item is not available.
    MemHandle (*load)(uint32_t key);
    // Gives up the use that load counted.
    void (*release)(uint32_t key);
};

// Storage kinds served: EV_TEXT_OBJECT and EV_TEXT_RECORD.  A null table
// restores the default (store objects: the object store; records: none).
void evtext_set_source(uint8_t storage_kind, const EvTextSource* source);
const EvTextSource* evtext_get_source(uint8_t storage_kind);
