// Script values: setters, copy and release, equality and string order.
#include <cstring>

#include "script/ev.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/str.h"

namespace {

// Builds, copies, compares and releases values held in a small byte array: the type in byte 1, and
// numbers and symbols from byte 2. Strings put their storage kind in byte 2, a length at 4 and the
// text or a reference to it at 8. The setters overwrite without releasing, so a value that owns a
// block or a list reference must go through ev_value_free first. Copying and comparing strings
// reach the text through exvar_lock_text, whatever its kind.
char g_list_sep = 0;

void put_u64(uint8_t* p, uint64_t v) {
    mem_put_u32(p, static_cast<uint32_t>(v));
    mem_put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The type byte stays at the 0 left by clearing, which marks a string.
void set_string_header(ScriptValue* v, uint8_t kind, uint32_t length) {
    ev_value_clear(v);
    v->bytes[2] = kind;
    mem_put_u32(v->bytes + 4, length);
}

// A text of at most 7 bytes, held in the value itself after its header.
void set_inline_text(ScriptValue* v, const char* text, size_t length) {
    set_string_header(v, EV_TEXT_INLINE, static_cast<uint32_t>(length + 1));
    // Needs no NUL of its own: 7 characters fill bytes 8 to 14, and byte 15 is still zero from
    // clearing.
    std::memcpy(v->bytes + 8, text, length);
}

}  // namespace

const char* ev_text_pointer(const ScriptValue* v) {
    uint64_t bits = mem_get_u32(v->bytes + 8) | (static_cast<uint64_t>(mem_get_u32(v->bytes + 12)) << 32);
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(bits));
}

void ev_value_clear(ScriptValue* v) { std::memset(v->bytes, 0, sizeof v->bytes); }

// Looks at inline text only; a pointer value to an empty text gives 0.
int ev_value_is_empty(const ScriptValue* v) {
    return ev_type(v) == EV_STRING && ev_text_kind(v) == EV_TEXT_INLINE && v->bytes[8] == 0;
}

void ev_value_set_int(int32_t i, ScriptValue* v) { ev_value_set_typed(EV_INT, static_cast<uint32_t>(i), v); }

void ev_value_set_real(double d, ScriptValue* v) {
    ev_value_clear(v);
    v->bytes[1] = EV_REAL;
    uint64_t bits;
    // Copies the bits, because byte 2 is not aligned for a double.
    std::memcpy(&bits, &d, sizeof bits);
    put_u64(v->bytes + 2, bits);
}

void ev_value_set_symbol(uint32_t symbol, ScriptValue* v) { ev_value_set_typed(EV_SYMBOL, symbol, v); }

void ev_value_set_typed(uint8_t type, uint32_t word, ScriptValue* v) {
    ev_value_clear(v);
    v->bytes[1] = type;
    mem_put_u32(v->bytes + 2, word);
}

int ev_value_set_text(ScriptValue* v, const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length <= 7) {
        set_inline_text(v, text, length);
        return 1;
    }
    // The limit keeps length + 1 within int32_t. Seven characters still fit inline; eight need a
    // block and store length 9.
    MemHandle block = length < 0x7FFFFFF0u ? mem_alloc_copy(text, static_cast<int32_t>(length + 1)) : 0;
    if (!block) {
        // Without memory the value is still valid and holds the first 7 characters; the 0 returned
        // tells the caller it was cut.
        set_inline_text(v, text, 7);
        return 0;
    }
    set_string_header(v, EV_TEXT_BLOCK, static_cast<uint32_t>(length + 1));
    mem_put_u32(v->bytes + 8, block);
    return 1;
}

// Takes over the block: a long text keeps it, a short one is copied inline and the block freed.
// When the block cannot be read, v is left cleared and the block is not freed.
void ev_value_take_text(ScriptValue* v, MemHandle block) {
    ev_value_clear(v);
    // Read without a lock: nothing here can move the block, and a handler's
    // result is nobody else's yet.
    auto* data = static_cast<char*>(mem_peek(block));
    if (!data) return;
    size_t size = static_cast<size_t>(mem_get_size(block));
    if (size == 0) {   // no room even for the NUL: the empty text
        set_inline_text(v, "", 0);
        mem_free(block);
        return;
    }
    const char* nul = static_cast<const char*>(std::memchr(data, 0, size));
    if (!nul) {   // the text ends inside its block
        // The last character gives way to the NUL: a full block of 10 bytes yields 9 characters.
        data[size - 1] = 0;
        nul = data + size - 1;
    }
    size_t length = static_cast<size_t>(nul - data);
    if (length <= 7) {
        set_inline_text(v, data, length);
        mem_free(block);
        return;
    }
    set_string_header(v, EV_TEXT_BLOCK, static_cast<uint32_t>(length + 1));
    mem_put_u32(v->bytes + 8, block);
}

void ev_value_set_pointer(ScriptValue* v, const char* text) {
    if (!text) text = "";
    ev_value_set_pointer_length(v, text, std::strlen(text));
}

// Stores the address only, so the text must outlive the value; ev_value_free does not release it.
void ev_value_set_pointer_length(ScriptValue* v, const char* text, size_t length) {
    set_string_header(v, EV_TEXT_POINTER, static_cast<uint32_t>(length + 1));
    put_u64(v->bytes + 8, reinterpret_cast<uintptr_t>(text));
}

// The length is stored as given, with no 1 added for a NUL.
void ev_value_set_object_text(ScriptValue* v, uint32_t object_id, uint32_t length) {
    set_string_header(v, EV_TEXT_OBJECT, length);
    mem_put_u16(v->bytes + 8, static_cast<uint16_t>(object_id));
    mem_put_u16(v->bytes + 10, static_cast<uint16_t>(object_id >> 16));
}

void ev_value_set_record_text(ScriptValue* v, uint16_t record, uint32_t length) {
    set_string_header(v, EV_TEXT_RECORD, length);
    mem_put_u16(v->bytes + 8, record);
}

int ev_value_copy(ScriptValue* dest, const ScriptValue* src) {
    // Working from a local copy allows dest and src to be the same value.
    ScriptValue from = *src;
    if (ev_type(&from) == EV_STRING) {
        ScriptValue copy;
        const char* text = exvar_lock_text(&from);
        // Whatever kind the source has, the copy becomes inline or block text and so stands on its
        // own.
        int ok = ev_value_set_text(&copy, text);
        exvar_unlock_text(&from);
        // ev_value_set_text cleared this byte, so it is carried over by hand.
        copy.bytes[3] = from.bytes[3];
        *dest = copy;
        return ok ? 0 : EV_ERR_NO_MEMORY;
    }
    *dest = from;
    if (ev_is_list_type(&from)) {
        // dest already holds the list's bits but no reference was counted, so on this error the
        // caller must clear it, not free it.
        if (!list_value_is_current(&from)) return EV_ERR_GONE;
        list_value_add_ref(&from);
    }
    return 0;
}

uint8_t ev_value_free(ScriptValue* v) {
    uint8_t type = ev_type(v);
    if (type == EV_STRING && ev_text_kind(v) == EV_TEXT_BLOCK) {
        mem_free(ev_text_block(v));
        // Forgets the handle, so that a second free cannot name the released block.
        mem_put_u32(v->bytes + 8, 0);
    } else if (ev_type_is_list(type)) {
        list_value_release(v);
    }
    return type;
}

// Types must match first, so integer 1 and real 1.0 differ. Lists come out unequal even to
// themselves.
int ev_values_equal(const ScriptValue* a, const ScriptValue* b) {
    if (ev_type(a) != ev_type(b)) return 0;
    switch (ev_type(a)) {
        case EV_STRING: return ev_string_compare(a, b) == 0;
        case EV_REAL: return ev_get_real(a) == ev_get_real(b);
        case EV_INT:
        case EV_SYMBOL: return ev_get_word(a) == ev_get_word(b);
        default: return 0;
    }
}

int ev_string_compare(const ScriptValue* a, const ScriptValue* b) {
    if (ev_type(a) != EV_STRING || ev_type(b) != EV_STRING) return 0;
    uint8_t ka = ev_text_kind(a), kb = ev_text_kind(b);
    // The same record or object is the same text, so nothing needs loading.
    if (ka == kb && ka == EV_TEXT_RECORD && ev_text_record(a) == ev_text_record(b)) return 0;
    if (ka == kb && ka == EV_TEXT_OBJECT && ev_text_object(a) == ev_text_object(b)) return 0;
    const char* ta = exvar_lock_text(a);
    const char* tb = exvar_lock_text(b);
    int c = str_compare(ta, tb);
    exvar_unlock_text(b);
    exvar_unlock_text(a);
    return c;
}

void ev_list_sep_set(char c) { g_list_sep = c; }
char ev_list_sep_get() { return g_list_sep; }

int ev_error_word = 0;
