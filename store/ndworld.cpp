// The node world: one record per open file (the running piece and its
// libraries), entering a file (its header object and empty chunk tables)
// and leaving it (every object the node layer holds is let go).
#include <cstring>

#include "shell/tpool.h"
#include "shell/wndpt.h"
#include "store/ndint.h"
#include "store/rm.h"
#include "store/swap.h"

// Indexed directly by file number; entry 0 stays unused because files count from 1.
NdFile nd_world[ND_FILE_COUNT + 1];

namespace {

NdFileServices g_services;

// The tables stay locked from nd_open_file until here, so they are unlocked before being freed.
void free_tables(NdFile* f) {
    if (f->node_table) mem_unlock(f->node_table);
    if (f->attr_table) mem_unlock(f->attr_table);
    mem_free(f->node_table);
    mem_free(f->attr_table);
    f->node_table = f->attr_table = 0;
}

// Per-file services of other subsystems, in the order of an open.
int open_services(int file) {
    if (g_services.open_libraries) g_services.open_libraries(file);
    if (g_services.open_styles) {
        int rc = g_services.open_styles(file);
        if (rc) return rc;
    }
    if (g_services.load_cursors) g_services.load_cursors(file);
    if (g_services.load_buttons) g_services.load_buttons(file);
    nd_load_titles(file);
    return g_services.open_user_vars ? g_services.open_user_vars(file) : 0;
}

}  // namespace

NdFile* nd_open_record(int file) {
    if (file < 1 || file > ND_FILE_COUNT) return nullptr;
    NdFile* f = &nd_world[file];
    // Non-null header data is what marks a file as open.
    return f->header.data ? f : nullptr;
}

// File 2, number 5 gives 0x00020005.
uint32_t nd_object_id(int file, uint16_t number) { return (static_cast<uint32_t>(file) << 16) | number; }

bool nd_hold(int file, uint16_t number, NdHeld* held) {
    // An object already held is kept without comparing its number; release it first to hold
    // another.
    if (held->data) return true;
    if (!number) return false;
    MemHandle block = rm_load_object(nd_object_id(file, number));
    if (!block) return false;
    uint8_t* data = static_cast<uint8_t*>(mem_lock(block));
    // A null lock is a failure only if the block has contents; an empty object is still held
    // successfully.
    if (!data && mem_get_size(block) > 0) {
        rm_unlock_object(nd_object_id(file, number), 0);
        return false;
    }
    // Gives an empty object a non-null data pointer, since that pointer is what marks it as held;
    // its size stays 0.
    static uint8_t empty[2] = {0, 0};
    held->number = number;
    held->block = block;
    held->data = data ? data : empty;
    held->size = data ? mem_get_size(block) : 0;
    return true;
}

// Undoes nd_hold in reverse order. Clearing the record at the end makes a second release do
// nothing.
void nd_release(int file, NdHeld* held) {
    if (!held->data) return;
    if (held->size > 0) mem_unlock(held->block);
    rm_unlock_object(nd_object_id(file, held->number), 0);
    *held = NdHeld{};
}

uint16_t nd_chunk_number(const NdFile* f, int chunk, int attribute) {
    if (!f->header.data || chunk < 0 || chunk >= ND_CHUNK_COUNT) return 0;
    // Each chunk has 8 bytes of 16-bit words, and the attribute picks one: chunk 3, attribute 1
    // lies 26 bytes after ND_CHUNK_WORDS.
    return mem_get_u16(f->header.data + ND_CHUNK_WORDS + 8 * chunk + 2 * attribute);
}

// Null clears all the services; they are tested one by one before being called.
void nd_set_file_services(const NdFileServices* services) { g_services = services ? *services : NdFileServices{}; }
const NdFileServices* nd_get_file_services() { return &g_services; }

// Clears the records without releasing what they hold, so it belongs before the first open.
int nd_world_create() {
    for (NdFile& f : nd_world) f = NdFile{};
    // Objects of the other byte order are converted as the store loads them.
    rm_set_record_swapper(swap_record_in);
    // The window placement reads the stored places of dialogs from icons.
    wndpt_set_attr_reader(nd_copy_attr);
    return 0;
}

void nd_world_free() {
    for (int file = 1; file <= ND_FILE_COUNT; ++file)
        if (nd_world[file].header.data) nd_close_file(file);
}

int nd_open_file(int file, int /*unused*/) {
    if (file < 1 || file > ND_FILE_COUNT) return ND_ERR_NO_HEADER;
    NdFile* f = &nd_world[file];
    // Opening an open file closes it first, so that its objects are released before the record is
    // cleared.
    if (f->header.data) nd_close_file(file);
    *f = NdFile{};
    uint32_t header_id = nd_object_id(file, 1);
    MemHandle header = rm_load_object(header_id);
    if (!header) return ND_ERR_NO_HEADER;
    int32_t size = mem_get_size(header);
    // A short header is grown and its new tail zeroed, so words beyond the stored part read as 0.
    if (size < ND_HEADER_SIZE) {
        if (!mem_realloc(header, ND_HEADER_SIZE, 0)) {
            rm_unlock_object(header_id, 0);
            return ND_ERR_NO_MEMORY;
        }
        uint8_t* p = static_cast<uint8_t*>(mem_lock(header));
        std::memset(p + size, 0, static_cast<size_t>(ND_HEADER_SIZE - size));
        mem_unlock(header);
        size = ND_HEADER_SIZE;
    }
    f->header.block = header;
    // From here on nd_open_record finds the file, so the header words can be read by the type
    // query below.
    f->header.data = static_cast<uint8_t*>(mem_lock(header));
    f->header.size = size;
    f->node_table = mem_alloc(ND_CHUNK_COUNT * 4, MEM_MOVEABLE | MEM_ZEROINIT);
    f->attr_table = mem_alloc(ND_CHUNK_COUNT * 4, MEM_MOVEABLE | MEM_ZEROINIT);
    if (f->node_table) mem_lock(f->node_table);
    if (f->attr_table) mem_lock(f->attr_table);
    // A file whose node 1 has type 0 is refused with the same code as a failed allocation. The
    // chunk releases do nothing for entries that hold no data.
    if (!f->node_table || !f->attr_table || !f->header.data || nd_get_type(nd_make_id(file, 1)) == 0) {
        for (int c = 0; c < ND_CHUNK_COUNT; ++c) nd_release(file, &f->nodes[c]);
        free_tables(f);
        if (f->header.data) mem_unlock(header);
        rm_unlock_object(header_id, 0);
        *f = NdFile{};
        return ND_ERR_NO_MEMORY;
    }
    return open_services(file);
}

// The header goes last because the numbers of the second and released objects are still read from
// it on the way.
void nd_close_file(int file) {
    NdFile* f = nd_open_record(file);
    if (!f) return;
    for (int c = 0; c < ND_CHUNK_COUNT; ++c) {
        nd_release(file, &f->nodes[c]);
    }
    ndattr_close(file);
    if (g_services.close_libraries) g_services.close_libraries(file);
    if (g_services.close_styles) g_services.close_styles(file);
    if (g_services.free_cursors) g_services.free_cursors(file);
    if (g_services.close_user_vars) g_services.close_user_vars(file);
    ndtitle_close(file);
    if (f->second_block) {
        // The pool is detached before the block it was attached to is given back to the store.
        tpool_detach(&f->second);
        rm_unlock_object(nd_object_id(file, nd_get_header_word(file, ND_WORD_SECOND)), 0);
        f->second_block = 0;
    }
    uint16_t released = nd_get_header_word(file, ND_WORD_RELEASED);
    if (released) rm_unlock_object(nd_object_id(file, released), 0);
    nd_release(file, &f->flag_table);
    nd_release(file, &f->hash_table);
    free_tables(f);
    mem_unlock(f->header.block);
    rm_unlock_object(nd_object_id(file, 1), 0);
    *f = NdFile{};
}

void nd_close_file_and_store(int file) {
    // The node layer gives its objects back through the store, so it has to close before the store
    // does.
    nd_close_file(file);
    rm_close_store(file);
}

int nd_file_is_open(int file) { return nd_open_record(file) ? 1 : 0; }

int nd_file_is_library(int file) {
    NdFile* f = nd_open_record(file);
    return f && (f->flags & ND_FILE_LIBRARY) ? 1 : 0;
}

void nd_set_file_is_library(int file, int flag) {
    NdFile* f = nd_open_record(file);
    if (!f) return;
    // Opening and closing both clear the record, so the flag has to be set after nd_open_file; on
    // a closed file the call does nothing. It also moves the root from node 1 to node 2.
    f->flags = static_cast<uint8_t>(flag ? (f->flags | ND_FILE_LIBRARY) : (f->flags & ~ND_FILE_LIBRARY));
}

// Bits 0-2 of the file flags are never set by this program; the untitled
// answer can only be asked for by a test.
namespace {
int g_untitled_for_test = 0;
}  // namespace
int nd_file_is_untitled(int file) { return file && file == g_untitled_for_test ? 1 : 0; }
void nd_test_set_untitled(int file) { g_untitled_for_test = file; }
int nd_file_flag1(int /*file*/) { return 0; }
void nd_clear_file_flag0(int file) {
    NdFile* f = nd_open_record(file);
    if (f) f->flags &= static_cast<uint8_t>(~1u);
}

int nd_get_node_count(int file) { return nd_get_header_word(file, ND_WORD_COUNT); }

uint16_t nd_get_header_word(int file, int word) {
    NdFile* f = nd_open_record(file);
    // The whole word must fit: a size of 10 admits words 0 to 4. A closed file or a word out of
    // range reads as 0, just like a stored 0.
    if (!f || word < 0 || 2 * word + 2 > f->header.size) return 0;
    return mem_get_u16(f->header.data + 2 * word);
}

void nd_set_header_word(int file, int word, uint16_t value) {
    NdFile* f = nd_open_record(file);
    // Changes the header in memory; a word outside it is ignored.
    if (f && word >= 0 && 2 * word + 2 <= f->header.size) mem_put_u16(f->header.data + 2 * word, value);
}

NodeId nd_get_root(int file) { return nd_make_id(file, nd_file_is_library(file) ? 2 : 1); }

int nd_load_flag_table(int file) {
    NdFile* f = nd_open_record(file);
    if (!f) return 0;
    // Loaded at first use and kept until the file closes. A failed load is not remembered, so the
    // next call tries again.
    if (!f->flag_table.data) nd_hold(file, nd_get_header_word(file, ND_WORD_FLAGS), &f->flag_table);
    return f->flag_table.data ? 1 : 0;
}

int nd_get_second_text(NodeId id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied before the checks, so the failures below leave an empty string.
    buffer[0] = 0;
    int file = nd_file_of(id);
    NdFile* f = nd_open_record(file);
    uint16_t number = nd_number_of(id);
    if (!f || number < ND_FIRST_TITLED) return 0;
    if (!f->second_block && !f->second_tried) {
        // Set before loading, so a failed load is not repeated while the file stays open.
        f->second_tried = true;
        MemHandle block = rm_load_object(nd_object_id(file, nd_get_header_word(file, ND_WORD_SECOND)));
        if (block) {
            f->second_block = block;
            tpool_attach(&f->second, block);
        }
    }
    if (!f->second_block || !tpool_is_valid(&f->second) || !nd_load_flag_table(file)) return 0;
    // Entries are 4 bytes, indexed by node number: node 20 uses bytes 80 to 83 and needs a table
    // of at least 84 bytes.
    if (4 * static_cast<int32_t>(number) + 4 > f->flag_table.size) return 0;
    uint32_t entry = mem_get_u32(f->flag_table.data + 4 * number);
    // The upper 24 bits are what the pool is asked for, so an entry below 256 has no text;
    // 0x00012345 asks for 0x123.
    if (entry < 256) return 0;
    tpool_get_text(&f->second, entry >> 8, buffer, static_cast<uint32_t>(size));
    return static_cast<int>(std::strlen(buffer));
}
