// The asset type registry: which asset types exist, listed once at Vea
// host start-up from the registrations of every Plux under the asset
// interface, keyed by their names.
#pragma once
#include <cstdint>

#include "plugin/include/vea.h"
#include "script/sfsvc.h"

struct AssetTypeEntry {
    uint32_t symbol = 0;             // the type's name
    VeaDict* registration = nullptr; // a reference held by the registry
    VeaDict* file = nullptr;         // the Plux record, a reference held
    uint32_t reserved = 0;
    int32_t actor_type = 0;
    uint32_t sixth = 0;
};

// Start-up: every registration of both kinds of Plux folder under the
// asset interface with "actorType" 1 adds its "symbolString"; the first of
// a name stays.  0 (a Plux without types is no failure).
VeaResult xasstreg_init();
// One registration of a Plux (its record may be null): added when it is
// under the asset interface with actor type 1 and its name is new.
void xasstreg_add(VeaDict* plux, VeaDict* registration, const VeaGuid* interface_id);
// Shut-down: the references are released, last entry first.
void xasstreg_free();
// Copies of an entry (references not added); true when found.
bool xasstreg_find(uint32_t symbol, AssetTypeEntry* out);
bool xasstreg_find_actor_type(uint32_t symbol, AssetTypeEntry* out);
int xasstreg_count();
// The entry at a 1-based position; 0 past the end.
int xasstreg_entry_at(int n, AssetTypeEntry* out);
// The same for the script functions' listing.
int xasstreg_get_at(int n, SfAssetType* out);
