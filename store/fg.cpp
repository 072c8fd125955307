// Keyed items of store objects: one TagList item at a time, with the
// object loaded around each call.
#include "store/fg.h"

#include <cstring>

#include "shell/tagl.h"
#include "store/rm.h"
#include "store/rmint.h"

namespace {

// The default hook. Passing null to fg_set_error_hook brings it back, so g_hook can be called at
// all times without a test.
void clear_error(const char*, uint32_t) { rm_error = 0; }

FgErrorHook g_hook = clear_error;

// With no store error set, as may be for an object that is merely empty, the hook is not called.
// The error is cleared again after the hook, so it ends at 0 even if a replacement left it set.
void failed(const char* operation, uint32_t id) {
    if (rm_last_error()) {
        g_hook(operation, id);
        rm_error = 0;
    }
}

// Bytes of data in a loaded object's block: its expanded size, never more
// than the block holds.
uint32_t data_size(uint32_t id, MemHandle block) {
    // Takes the smaller size and turns a negative expanded size into 0: in a block of 16 bytes, an
    // expanded size of 10 gives 10, 20 gives 16 and -1 gives 0.
    int32_t expanded = rm_get_object_size(id, 1), held = mem_get_size(block);
    return static_cast<uint32_t>(expanded < held ? (expanded > 0 ? expanded : 0) : held);
}

// The loaded object, locked for one call.
struct Loaded {
    uint32_t id;
    MemHandle block = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;

    // A failed load or lock leaves data null and size 0, so has_data() is the one test a reader
    // needs.
    explicit Loaded(uint32_t object) : id(object) {
        block = rm_load_object(id);
        if (!block) return;
        data = static_cast<uint8_t*>(mem_lock(block));
        size = data ? data_size(id, block) : 0;
    }
    // Undoes the steps that succeeded, in reverse order. It runs after a return expression has
    // been worked out, so a reader may return a result taken straight from data.
    ~Loaded() {
        if (data) mem_unlock(block);
        if (block) rm_unlock_object(id, 0);
    }
    bool has_data() const { return data && size > 0; }
};

bool exists(uint32_t id) { return rmdir_find(rm_id_slot(id), rm_id_number(id)) >= 0; }

// Rounds up to an even count, the room an item's bytes take in a list: 5 gives 6, and 6 stays 6.
uint32_t padded(uint32_t n) { return (n + 1) & ~1u; }

// The list's size within its block.
int32_t list_size(MemHandle list) {
    uint8_t* p = static_cast<uint8_t*>(mem_lock(list));
    uint32_t size = p ? tagl_get_size(p, static_cast<uint32_t>(mem_get_size(list))) : 0;
    if (p) mem_unlock(list);
    return static_cast<int32_t>(size);
}

}  // namespace

void fg_set_error_hook(FgErrorHook hook) { g_hook = hook ? hook : clear_error; }

uint32_t fg_get_block(uint32_t id, uint16_t tag, void* buffer, uint32_t size) {
    Loaded o(id);
    if (!o.has_data()) {
        // This size is tested first because the buffer is then cleared by mem_clear_msg_block,
        // which takes no length; the value must not reach memset as a byte count.
        if (size == static_cast<uint32_t>(MEM_MSG_BLOCK_SIZE))
            mem_clear_msg_block(buffer);
        else if (buffer && size)
            std::memset(buffer, 0, size);
        failed("fg_get_block", id);
        return 0;
    }
    return tagl_get_item(o.data, o.size, tag, buffer, size);
}

uint16_t fg_get_item_size(uint32_t id, uint16_t tag) {
    Loaded o(id);
    return o.has_data() ? tagl_get_item_size(o.data, o.size, tag) : 0;
}

uint32_t fg_get_str(uint32_t id, uint16_t tag, char* buffer, uint32_t size) {
    Loaded o(id);
    if (!o.has_data()) {
        if (buffer && size) buffer[0] = 0;
        failed("fg_get_str", id);
        return 0;
    }
    return tagl_get_item_text(o.data, o.size, tag, buffer, size);
}

MemHandle fg_get_hand_g(uint32_t id, uint16_t tag) {
    Loaded o(id);
    if (!o.has_data()) {
        failed("fg_get_hand_g", id);
        return 0;
    }
    MemHandle h = tagl_copy_item(o.data, o.size, tag);
    // The out-of-memory marker is not a handle, so it becomes 0 before a caller could lock or free
    // it.
    return h == TAGL_NO_MEMORY ? 0 : h;
}

int fg_set_item(uint32_t id, uint16_t type, uint16_t tag, const void* data, uint32_t length) {
    // Setting nothing means deleting. The tag and type change places in this call.
    if (length == 0) return fg_delete_item_typed(id, tag, type);
    if (!rm_id_number(id) || !tag) return 0;
    if (length > TAGL_MAX_ITEM) return RM_ERR_NO_MEMORY;
    MemHandle list;
    int32_t size;
    bool had = exists(id);
    if (had) {
        list = rm_load_object(id);
        if (!list) return rm_last_error();
        uint8_t* p = static_cast<uint8_t*>(mem_lock(list));
        uint32_t avail = p ? data_size(id, list) : 0;
        uint32_t old = avail ? tagl_get_size(p, avail) : 0;
        const uint8_t* rec = avail ? tagl_find(p, avail, tag) : nullptr;
        // Works out the size the list will have. An empty list is 2 bytes, and a new item adds a
        // 4-byte head and its padded data: 5 bytes into an empty list give 2 + 6 + 4 = 12. A
        // replaced item keeps its head and gives back its old data: in a list of 20 bytes, 3 bytes
        // replaced by 7 give 20 + 8 - 4 = 24. The signed 64-bit sum lets the subtraction go below
        // zero on the way.
        int64_t grown = static_cast<int64_t>(old ? old : 2) + padded(length);
        grown += rec ? -static_cast<int64_t>(padded(mem_get_u16(rec + 2))) : 4;
        size = static_cast<int32_t>(grown);
        if (p) mem_unlock(list);
        if (avail && !old) {   // not a list: nothing can be put into it
            rm_unlock_object(id, 0);
            return RM_ERR_DAMAGED;
        }
        if (!avail) {   // an empty object: start its list
            // The literal supplies two zero bytes, its own and its terminator, which are the whole
            // of an empty list and the 2 counted in the size above.
            if (!mem_realloc(list, 2, 0) || !mem_write_at(list, "\0", 2, 0)) {
                rm_unlock_object(id, 0);
                return RM_ERR_NO_MEMORY;
            }
        }
    } else {
        list = tagl_create();
        if (!list) return RM_ERR_NO_MEMORY;
        size = static_cast<int32_t>(2 + 4 + padded(length));
    }
    ObjectRef ref;
    // The caller's type counts only for a new object; an existing one is addressed with
    // RM_TYPE_ANY.
    rm_ref_set(&ref, id, had ? RM_TYPE_ANY : type);
    // Room for the final size is reserved before the item is put in, so a refusal leaves the items
    // already in the list as they were.
    if (rm_reserve_object(&ref, size)) {
        MemHandle before = list;
        int put = tagl_set_item_ex(&list, tag, data, length, 1);
        // Setting the item may put a different handle in list. The store still knows the old one,
        // so an object that was loaded needs its block replaced before it is stored.
        bool moved = list != before;
        if (!put || (had && moved && !rm_replace_loaded_block(id, list))) {
            rm_store_object(id, had ? RM_TYPE_ANY : type, list, list_size(list));
            return RM_ERR_NO_MEMORY;
        }
        if (rm_store_object(id, had ? RM_TYPE_ANY : type, list, list_size(list)) == 0) {
            // After a successful store a new list is the store's as well, so both cases end with
            // an unlock and neither frees the block.
            rm_unlock_object(id, 0);
            return 0;
        }
    }
    // The error is read before the cleanup, which could change it. A new list that was not stored
    // still belongs to this function and is freed.
    int rc = rm_last_error();
    if (had)
        rm_unlock_object(id, 0);
    else
        mem_free(list);
    return rc;
}

// On success the object stays loaded and the item locked until fg_unlock_item is called with the
// returned address. On failure nothing is held, and length is 0 if the object could not be loaded.
uint8_t* fg_lock_item(uint32_t id, uint16_t tag, uint16_t* length) {
    if (length) *length = 0;
    MemHandle list = rm_load_object(id);
    if (!list) return nullptr;
    uint8_t* p = tagl_lock_item(list, tag, length);
    if (!p) rm_unlock_object(id, 0);
    return p;
}

void fg_unlock_item(uint32_t id, uint16_t tag, int changed, uint8_t* address) {
    // A null address comes from a lock that failed and has already released the object, so there
    // is nothing to undo.
    if (!address) return;
    MemHandle list = rm_get_loaded_block(id);
    if (list) tagl_unlock_item(list, tag, 0, address);
    // The item was changed in place and cannot have grown, so the object is stored with the size
    // it already had.
    if (changed && list) rm_store_object(id, RM_TYPE_ANY, list, rm_get_object_size(id, 1));
    rm_unlock_object(id, 0);
}

int fg_delete_item(uint32_t id, uint16_t tag) { return fg_delete_item_typed(id, tag, RM_TYPE_ANY); }

int fg_delete_item_typed(uint32_t id, uint16_t tag, uint16_t type) {
    MemHandle list = rm_load_object(id);
    if (!list) return rm_last_error();
    uint8_t* p = static_cast<uint8_t*>(mem_lock(list));
    uint32_t avail = p ? data_size(id, list) : 0;
    if (p) mem_unlock(list);
    if (avail == 0) {
        // An empty untyped object takes the type it is meant to have.
        int32_t index = rmdir_find(rm_id_slot(id), rm_id_number(id));
        StoreDirEntry e;
        if (type != RM_TYPE_ANY && index >= 0 && rmdir_get(rm_id_slot(id), index, &e) == 0 &&
            e.type == RM_TYPE_ANY)
            rm_store_object(id, type, list, 0);
        rm_unlock_object(id, 0);
        return 0;
    }
    if (tagl_find(p = static_cast<uint8_t*>(mem_lock(list)), avail, tag)) {
        // The search needs the bytes locked, while tagl_delete_item works on the handle, so the
        // lock ends first. A tag that is not found causes no store.
        mem_unlock(list);
        tagl_delete_item(list, tag);
        // A list without items is stored as no data at all, not as its 2 bytes; fg_set_item starts
        // a new list when it meets such an object.
        if (tagl_is_empty(list))
            rm_store_object(id, RM_TYPE_ANY, 0, 0);
        else
            rm_store_object(id, RM_TYPE_ANY, list, list_size(list));
    } else if (p) {
        mem_unlock(list);
    }
    int rc = rm_last_error();
    rm_unlock_object(id, 0);
    return rc;
}

int fg_enumerate_items(uint32_t id, FgVisit callback, void* argument) {
    MemHandle list = rm_load_object(id);
    if (!list) return 0;
    int changed = 0;
    int result = tagl_enumerate(list, callback, argument, &changed);
    // The walk is stored once at its end, and the list is measured again because the callbacks may
    // have changed it.
    if (changed) rm_store_object(id, RM_TYPE_ANY, list, list_size(list));
    rm_unlock_object(id, 0);
    return result;
}
