// The world of the fuzz targets that open a testkit piece from a memory
// file: the file registry, the store and node worlds and (for the targets
// that run scripts) the function table, made once before the first input
// and taken down at exit, and the opening and closing of each input's
// piece.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hostlink/inet.h"
#include "script/evsf.h"
#include "shell/mem.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/rm.h"
#include "store/ver.h"

// Makes the file registry and the store and node worlds and registers
// their teardown; a target's own parts are made after this call and,
// registered later, are taken down first.
inline void piece_world_store_up() {
    std::atexit([] {
        nd_world_free();
        rm_close_all();
        fsp_registry_free();
    });
    fsp_registry_create();
    inet_test_set_trust_mode(0);
    rm_startup();
    nd_world_create();
}

// The store and node worlds and the function table.
inline void piece_world_up() {
    piece_world_store_up();
    std::atexit(evsf_free_table);
    evsf_init_table();
}

// Opens the piece's bytes as file `slot` with the store open `flags`,
// calls stored() once the store is open and body() when its nodes open,
// and closes everything again.
template <typename Stored, typename Body>
void piece_world_open(const std::vector<uint8_t>& bytes, int slot, int flags, Stored stored, Body body) {
    fs_init();
    FileSpec* spec = fsp_new_memory();
    MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
    fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
    mem_free(contents);
    if (rm_open_store(spec, slot, flags, ver_store_header, ver_code("PCRS"), 0) == 0) {
        stored();
        if (nd_open_file(slot, 0) == 0) {
            body();
            nd_close_file(slot);
        }
        rm_close_store(slot);
    }
    fsp_release(spec);
    fs_free();
}

// Opens the piece's bytes as file 1, calls body() when its nodes open, and
// closes everything again.
template <typename Body>
void piece_world_run(const std::vector<uint8_t>& bytes, Body body) {
    piece_world_open(bytes, 1, 0, [] {}, body);
}
