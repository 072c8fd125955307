// The return stack: one tagged list in memory whose item 1 is the depth
// (i16) and whose item 100 + n is return point n, itself a tagged list of
// the piece's and the user record file's stored references (items 1, 2)
// and the variable list text with its NUL (item 3, optional).  The resume
// file is that block as it stands, so it is read back only after every
// return point has been checked: a damaged file is ignored as a whole.
#include <cstring>
#include <vector>

#include "flow/jmp.h"
#include "shell/msg.h"
#include "shell/tagl.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

MemHandle g_stack = 0;

int depth_of(MemHandle stack) {
    if (!stack) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(stack));
    if (!p) return 0;
    uint8_t raw[2] = {0, 0};
    const bool has = tagl_get_item(p, static_cast<uint32_t>(mem_get_size(stack)), JMPSTK_DEPTH, raw, 2) == 2;
    mem_unlock(stack);
    return has ? static_cast<int16_t>(mem_get_u16(raw)) : 0;
}

int set_depth(MemHandle stack, int depth) {
    uint8_t raw[2];
    mem_put_u16(raw, static_cast<uint16_t>(depth));
    return tagl_set_item(stack, JMPSTK_DEPTH, raw, 2);
}

MemHandle new_stack() {
    MemHandle stack = tagl_create();
    if (stack && !set_depth(stack, 0)) {
        tagl_free(stack);
        return 0;
    }
    return stack;
}

// The bytes of a list block up to its end mark.
uint32_t list_bytes(MemHandle list) {
    const auto* p = static_cast<const uint8_t*>(mem_lock(list));
    if (!p) return 0;
    uint32_t n = tagl_get_size(p, static_cast<uint32_t>(mem_get_size(list)));
    mem_unlock(list);
    return n;
}

// A return point as a new list block; 0 when it cannot be made.
MemHandle make_point(FileSpec* piece, FileSpec* records, const char* variables) {
    MemHandle point = tagl_create();
    if (!point) return 0;
    bool ok = jmpfsp_store_refs(point, piece, records) == 0;
    if (ok && variables)
        ok = tagl_set_item(point, JMPSTK_VARIABLES, variables, static_cast<uint32_t>(std::strlen(variables)) + 1) != 0;
    if (!ok) {
        tagl_free(point);
        return 0;
    }
    return point;
}

int put_point(MemHandle stack, MemHandle point) {
    const int depth = depth_of(stack) + 1;
    if (depth <= 0 || depth + JMPSTK_FIRST > 0xFFFF) return 0;
    const uint32_t size = list_bytes(point);
    const auto* p = static_cast<const uint8_t*>(mem_lock(point));
    int ok = p && size ? tagl_set_item(stack, static_cast<uint16_t>(JMPSTK_FIRST + depth), p, size) : 0;
    if (p) mem_unlock(point);
    if (ok && !set_depth(stack, depth)) {
        tagl_delete_item(stack, static_cast<uint16_t>(JMPSTK_FIRST + depth));
        ok = 0;
    }
    return ok;
}

// A return point: a nested list holding both references, and a variable
// text (when present) that ends inside its item.
bool point_ok(const uint8_t* data, uint32_t size) {
    if (!tagl_find_end(data, size)) return false;
    for (uint16_t tag : {JMPSTK_PIECE, JMPSTK_RECORDS}) {
        const uint8_t* item = tagl_find(data, size, tag);
        if (!item || !jmpfsp_check_ref(item + 4, mem_get_u16(item + 2))) return false;
    }
    if (const uint8_t* text = tagl_find(data, size, JMPSTK_VARIABLES)) {
        const uint16_t n = mem_get_u16(text + 2);
        if (!n || !std::memchr(text + 4, 0, n)) return false;
    }
    return true;
}

// The top return point of a stack as a new list block (0 when empty).
MemHandle top_point(MemHandle stack, int depth) {
    if (!stack || depth <= 0) return 0;
    MemHandle point = tagl_copy_item(stack, static_cast<uint16_t>(JMPSTK_FIRST + depth));
    return point == TAGL_NO_MEMORY ? 0 : point;
}

}  // namespace

int jmpstk_check(const uint8_t* data, uint32_t size) {
    if (!data || !tagl_find_end(data, size)) return 0;
    const uint8_t* d = tagl_find(data, size, JMPSTK_DEPTH);
    if (!d || mem_get_u16(d + 2) != 2) return 0;
    const int depth = static_cast<int16_t>(mem_get_u16(d + 4));
    if (depth < 0 || depth + JMPSTK_FIRST > 0xFFFF) return 0;
    for (int n = 1; n <= depth; ++n) {
        const uint8_t* item = tagl_find(data, size, static_cast<uint16_t>(JMPSTK_FIRST + n));
        if (!item || !point_ok(item + 4, mem_get_u16(item + 2))) return 0;
    }
    return 1;
}

int jmpstk_push(FileSpec* piece, FileSpec* records, const char* variables) {
    if (!g_stack) g_stack = new_stack();
    MemHandle point = g_stack ? make_point(piece, records, variables) : 0;
    const int ok = point ? put_point(g_stack, point) : 0;
    if (point) tagl_free(point);
    if (!ok) msg_alert(JMP_ALERT, static_cast<int32_t>(JMP_VARIANT_STACK));
    return ok;
}

int jmpstk_pop(FileSpec** piece, FileSpec** records, char* variables, int size) {
    *piece = *records = nullptr;
    const int depth = depth_of(g_stack);
    MemHandle point = top_point(g_stack, depth);
    if (!point) return 0;
    int ok = jmpfsp_load_refs(point, piece, records) == 0;
    if (ok && variables && size > 0) {
        variables[0] = 0;
        if (const auto* p = static_cast<const uint8_t*>(mem_lock(point))) {
            tagl_get_item_text(p, static_cast<uint32_t>(mem_get_size(point)), JMPSTK_VARIABLES, variables,
                               static_cast<uint32_t>(size));
            variables[size - 1] = 0;
            mem_unlock(point);
        }
    }
    if (ok) {
        tagl_delete_item(g_stack, static_cast<uint16_t>(JMPSTK_FIRST + depth));
        set_depth(g_stack, depth - 1);
    }
    tagl_free(point);
    return ok;
}

int jmpstk_is_empty() { return depth_of(g_stack) <= 0 ? 1 : 0; }
int jmpstk_depth() { return depth_of(g_stack); }

int jmpstk_write_file(FileSpec* spec) {
    fs_delete(spec);
    if (!g_stack) return 1;
    const uint32_t size = list_bytes(g_stack);
    FsHandle h = size && fs_create_file(spec) == 0 ? fs_open(spec, FS_MODE_WRITE) : 0;
    if (!h) return 0;
    const auto* p = static_cast<const uint8_t*>(mem_lock(g_stack));
    const int32_t wrote = p ? fs_write_at(h, p, static_cast<int32_t>(size), 0, 0) : -1;
    if (p) mem_unlock(g_stack);
    fs_close(h);
    if (wrote != static_cast<int32_t>(size)) {
        fs_delete(spec);
        return 0;
    }
    return 1;
}

MemHandle jmpstk_load_file(FileSpec* spec) {
    const int32_t size = fs_get_file_size(spec);
    if (size <= 0 || size > JMPSTK_FILE_LIMIT) return 0;
    FsHandle h = fs_open(spec, FS_MODE_READ);
    if (!h) return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const int32_t got = fs_read_at(h, bytes.data(), size, 0, 0);
    fs_close(h);
    if (got != size || !jmpstk_check(bytes.data(), static_cast<uint32_t>(size))) return 0;
    return mem_alloc_copy(bytes.data(), size);
}

int jmpstk_read_file(FileSpec* spec) {
    MemHandle stack = jmpstk_load_file(spec);
    if (!stack) return 0;
    jmpstk_free();
    g_stack = stack;
    return 1;
}

int jmpstk_peek_file(FileSpec* spec, FileSpec** piece) {
    *piece = nullptr;
    MemHandle stack = jmpstk_load_file(spec);
    MemHandle point = top_point(stack, depth_of(stack));
    FileSpec* records = nullptr;
    const int ok = point && jmpfsp_load_refs(point, piece, &records) == 0;
    fsp_release(records);
    if (point) tagl_free(point);
    if (stack) mem_free(stack);
    return ok;
}

void jmpstk_free() {
    if (g_stack) tagl_free(g_stack);
    g_stack = 0;
}
