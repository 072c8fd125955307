// VeaValue conversions, the %v text, IVeaValues and IVeaValueConvert.
#include "plugin/veaval.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plugin/veah.h"
#include "plugin/veahandle.h"
#include "plugin/veaiface.h"
#include "script/exvar.h"
#include "script/list.h"
#include "shell/fmtnum.h"
#include "shell/lmpr.h"
#include "shell/str.h"
#include "shell/symd.h"

namespace {

// The ValueType of each list kind of VeaValue (5-8).
uint8_t list_type_of(uint32_t vea_type) {
    // The default arm answers for VEA_VALUE_PROPLIST. checked_list, the caller, has already
    // refused types outside the four list kinds, so no stray type reaches it.
    switch (vea_type) {
        case VEA_VALUE_POINT: return EV_POINT;
        case VEA_VALUE_RECT: return EV_RECT;
        case VEA_VALUE_LIST: return EV_LIST;
        default: return EV_PROPLIST;
    }
}

// The name is thrown away and only the success of the lookup counts. Zero is refused before the
// table is asked.
bool symbol_known(uint32_t symbol) {
    char name[8];
    return symbol != 0 && symd_symbol_to_string(symbol, name, sizeof name) != 0;
}

// The list a list-kind value refers to, checked: the entry is a list of
// the value's own kind and still alive.
const ScriptValue* checked_list(const VeaValue* v) {
    // The range test relies on the four list kinds having consecutive type numbers, from point to
    // property list.
    if (v->type < VEA_VALUE_POINT || v->type > VEA_VALUE_PROPLIST) return nullptr;
    const ScriptValue* list = veah_list(v->payload);
    // The handle may still be in the table after its list has gone, so both the entry and the list
    // behind it are tested.
    if (!list || !list_value_is_current(list)) return nullptr;
    uint8_t t = ev_type(list);
    uint8_t want = list_type_of(v->type);
    // An event list passes as a property list because vea_value_from_runtime hands events out
    // under that type. Without this exception such a value could not be converted back.
    if (t != want && !(want == EV_PROPLIST && t == EV_EVENT)) return nullptr;
    return list;
}

void set_empty(VeaValue* v) {
    v->type = VEA_VALUE_EMPTY;
    v->payload = 0;
}

// Expects the output to be cleared already, as vea_value_to_runtime does; the path for a string
// with no block depends on it. With take the block itself moves into the output and the value is
// emptied here. Without take the text is copied and the value stays as it was.
VeaResult text_to_runtime(VeaValue* v, ScriptValue* out, int take) {
    if (veah_kind(v->payload) != VEAH_STRING) return VEA_E_INVALID_ARG;
    if (take) {
        ev_value_take_text(out, veah_take_string(v->payload));
        set_empty(v);
        return VEA_OK;
    }
    MemHandle block = veah_string(v->payload);
    if (!block) return VEA_OK;   // a string with no block is the empty text
    int ok = ev_value_set_text(out, static_cast<const char*>(mem_lock(block)));
    mem_unlock(block);
    if (ok) return VEA_OK;
    ev_value_clear(out);
    return VEA_E_OUT_OF_MEMORY;
}

// A new string entry holding a copy of the text; 0 when out of memory.
uint32_t new_text(const char* text) {
    // The extra byte is for the NUL, so "abc" takes a block of 4 bytes.
    MemHandle block = mem_alloc_copy(text, static_cast<int32_t>(std::strlen(text) + 1));
    if (!block) return 0;
    uint32_t h = veah_new_string(block);
    // The entry takes over the block only when it was made; on failure the block still belongs to
    // this function.
    if (!h) mem_free(block);
    return h;
}

}  // namespace

// Overwrites the fields without reading them, so it suits fresh storage. A value that already owns
// an entry must go through vea_value_free instead, or its handle is lost.
void vea_value_init(VeaValue* value) { set_empty(value); }

// A null value counts as done. Integers, symbols and unknown types own no entry and are merely
// emptied. Since the value ends empty, freeing the same variable twice does nothing the second
// time.
VeaResult vea_value_free(VeaValue* value) {
    if (!value) return VEA_OK;
    switch (value->type) {
        case VEA_VALUE_REAL:
        case VEA_VALUE_STRING:
        case VEA_VALUE_POINT:
        case VEA_VALUE_RECT:
        case VEA_VALUE_LIST:
        case VEA_VALUE_PROPLIST: {
            // The kind recorded in the table is compared with the kind the type calls for. The
            // four list types share VEAH_LIST, so a point and a property list are freed alike.
            VeahKind k = veah_kind(value->payload);
            VeahKind want = value->type == VEA_VALUE_REAL ? VEAH_REAL
                            : value->type == VEA_VALUE_STRING ? VEAH_STRING
                                                              : VEAH_LIST;
            // A handle of another kind is not this value's to free.
            if (k == want) veah_free(value->payload);
            break;
        }
        default: break;
    }
    set_empty(value);
    return VEA_OK;
}

VeaResult vea_value_to_runtime(VeaValue* v, ScriptValue* out, int take) {
    // Clearing comes before any check, so each error return leaves an empty output. It also lets
    // c_convert pass a variable it has only just declared.
    ev_value_clear(out);
    switch (v->type) {
        case VEA_VALUE_EMPTY: break;
        // The payload holds the integer's 32 bits, so 0xFFFFFFFF comes out as -1.
        case VEA_VALUE_INTEGER: ev_value_set_int(static_cast<int32_t>(v->payload), out); break;
        case VEA_VALUE_REAL: {
            double d;
            if (!veah_real(v->payload, &d)) return VEA_E_INVALID_ARG;
            ev_value_set_real(d, out);
            // The number has already been copied into the output, so taking a real only means
            // dropping its entry.
            if (take) veah_free(v->payload);
            break;
        }
        case VEA_VALUE_STRING: return text_to_runtime(v, out, take);
        case VEA_VALUE_SYMBOL:
            // A plug-in can put any number in the payload, so it is looked up before it may become
            // a script symbol.
            if (!symbol_known(v->payload)) return VEA_E_INVALID_ARG;
            ev_value_set_symbol(v->payload, out);
            break;
        case VEA_VALUE_POINT:
        case VEA_VALUE_RECT:
        case VEA_VALUE_LIST:
        case VEA_VALUE_PROPLIST: {
            const ScriptValue* list = checked_list(v);
            if (!list) return VEA_E_INVALID_ARG;
            if (take) {
                // Taking moves the entry's own reference into the output, so the count does not
                // change. The other branch copies the value and must count one more reference,
                // because the entry and the output will each release theirs.
                veah_take_list(v->payload, out);
            } else {
                *out = *list;
                list_value_add_ref(out);
            }
            break;
        }
        default: return VEA_E_INVALID_ARG;
    }
    // Strings return earlier and are emptied by text_to_runtime. Error returns also bypass this
    // line, so a failed take leaves the value with its entry.
    if (take) set_empty(v);
    return VEA_OK;
}

VeaResult vea_value_from_runtime(ScriptValue* sv, VeaValue* out, int take) {
    uint8_t t = ev_type(sv);
    // The result is built in a local and stored only at the end, which keeps the output untouched
    // on every failure.
    VeaValue made{};
    switch (t) {
        case EV_STRING: {
            const char* text = exvar_lock_text(sv);
            uint32_t h = new_text(text ? text : "");
            // Unlocked before the handle is tested, so the out of memory return does not leave the
            // text locked.
            exvar_unlock_text(sv);
            if (!h) return VEA_E_OUT_OF_MEMORY;
            made = {VEA_VALUE_STRING, h};
            // The entry holds a copy of the text, so a taken string must free its original here.
            // Lists differ: their reference moves into the entry, and the clear at the end only
            // forgets it.
            if (take) ev_value_free(sv);
            break;
        }
        case EV_INT: made = {VEA_VALUE_INTEGER, ev_get_word(sv)}; break;
        case EV_REAL: {
            uint32_t h = veah_new_real(ev_get_real(sv));
            if (!h) return VEA_E_OUT_OF_MEMORY;
            made = {VEA_VALUE_REAL, h};
            break;
        }
        case EV_SYMBOL: made = {VEA_VALUE_SYMBOL, ev_get_word(sv)}; break;
        case EV_RECT:
        case EV_POINT:
        case EV_LIST:
        case EV_PROPLIST:
        case EV_EVENT: {
            // A list that is no longer alive is refused here, before an entry is made for it.
            if (!list_value_is_current(sv)) return VEA_E_INVALID_ARG;
            uint32_t h = veah_new_list(sv);
            if (!h) return VEA_E_OUT_OF_MEMORY;
            // Events have no type of their own among the values and travel as property lists;
            // checked_list accepts them again on the way back.
            uint32_t type = t == EV_RECT    ? VEA_VALUE_RECT
                            : t == EV_POINT ? VEA_VALUE_POINT
                            : t == EV_LIST  ? VEA_VALUE_LIST
                                            : VEA_VALUE_PROPLIST;
            made = {type, h};
            // The entry now holds the value's reference; without take the
            // caller keeps its own, so one more is counted.
            if (!take) list_value_add_ref(sv);
            break;
        }
        // The script value is left as it was here, even with take.
        default: return VEA_E_INVALID_ARG;
    }
    if (take) ev_value_clear(sv);
    *out = made;
    return VEA_OK;
}

// Only the type is read. A value with a stale handle still reports its kind, and an empty value
// gives 0 just as an unknown type does.
int32_t vea_value_kind(const VeaValue* v) {
    switch (v->type) {
        case VEA_VALUE_INTEGER: return 1;
        case VEA_VALUE_SYMBOL: return 2;
        case VEA_VALUE_STRING: return 3;
        case VEA_VALUE_REAL: return 6;
        case VEA_VALUE_LIST: return 7;
        case VEA_VALUE_POINT: return 8;
        case VEA_VALUE_RECT: return 9;
        case VEA_VALUE_PROPLIST: return 10;
        default: return 0;
    }
}

int vea_value_format(char* buffer, int size, const VeaValue* v) {
    if (!buffer || size <= 0) return 0;
    // Ends the buffer at once, so the early return for a list that cannot be shown still leaves a
    // valid empty text.
    buffer[0] = '\0';
    int n = 0;
    switch (vea_value_kind(v)) {
        case 1: n = std::snprintf(buffer, size, "%ld", static_cast<long>(static_cast<int32_t>(v->payload))); break;
        case 2: {
            char name[256];
            // A symbol without a name prints as a lone # sign.
            if (!symd_symbol_to_string(v->payload, name, sizeof name)) name[0] = '\0';
            n = std::snprintf(buffer, size, "#%s", name);
            break;
        }
        case 3: {
            MemHandle block = veah_string(v->payload);
            const char* text = block ? static_cast<const char*>(mem_lock(block)) : "";
            // The text is put between quotes as it is; quotes inside it are not escaped.
            n = std::snprintf(buffer, size, "\"%s\"", text);
            if (block) mem_unlock(block);
            break;
        }
        case 6: {
            double d = 0;
            veah_real(v->payload, &d);
            char text[64];
            fmtnum_format_real(d, 0x80B, text, sizeof text);
            n = std::snprintf(buffer, size, "%s", text);
            break;
        }
        case 7:
        case 8:
        case 9:
        case 10: {
            const ScriptValue* list = checked_list(v);
            // The list's text comes as a new block that belongs to this function, so it is
            // unlocked and freed once copied.
            MemHandle text = list ? list_value_to_text(list, 1, 0, 0, 0) : 0;
            if (!text) return 0;
            n = std::snprintf(buffer, size, "%s", static_cast<const char*>(mem_lock(text)));
            mem_unlock(text);
            mem_free(text);
            break;
        }
        default:
            // Anything without a kind shows its raw fields, the type in decimal and the payload in
            // hexadecimal: type 42 with payload 31 prints as <42, 1f>.
            n = std::snprintf(buffer, size, "<%ld, %lx>", static_cast<long>(v->type),
                              static_cast<unsigned long>(v->payload));
    }
    // snprintf returns the length the whole text would have had. With size 8 and a text of 12
    // characters n is 12, but 7 were written, so 7 is returned. A negative result, an encoding
    // error, becomes 0.
    return n < 0 ? 0 : n >= size ? size - 1 : n;
}

void vea_value_install_formatter() {
    // The lambda puts the arguments in the order vea_value_format expects and drops its count.
    lmpr_set_value_formatter([](const void* value, char* out, int size) {
        vea_value_format(out, size, static_cast<const VeaValue*>(value));
    });
}

// ---- IVeaValues ------------------------------------------------------------------

namespace {


VeaResult v_string_to_symbol(IVeaValues*, const char* text, uint32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        *out = text ? symd_string_to_symbol(text, 1) : 0;
        // Zero means no symbol was obtained, so a null text and a failed lookup give the same
        // answer.
        return *out ? VEA_OK : VEA_E_OUT_OF_MEMORY;
    });
}

VeaResult v_symbol_to_string(IVeaValues*, uint32_t symbol, char* buffer, uint32_t size) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!buffer || size == 0) return VEA_E_INVALID_ARG;
        return symd_symbol_to_string(symbol, buffer, size) ? VEA_OK : VEA_E_INVALID_ARG;
    });
}

VeaResult v_kind(IVeaValues*, const VeaValue* value, int32_t* out) {
    if (!value || !out) return VEA_E_INVALID_ARG;
    *out = vea_value_kind(value);
    return VEA_OK;
}

// Gives a value that was copied field by field an entry of its own, replacing the handle in place.
// The old entry is not freed, since the value it was copied from still uses it. The payload
// changes only at the end, so a failure leaves the value as it was.
VeaResult v_own_copy(IVeaValues*, VeaValue* v) {
    return vea_door(VEA_E_NOT_READY, [&]() -> VeaResult {
        if (!v) return VEA_E_INVALID_ARG;
        uint32_t h = 0;
        switch (v->type) {
            case VEA_VALUE_REAL: {
                double d;
                if (!veah_real(v->payload, &d)) return VEA_E_INVALID_ARG;
                if (!(h = veah_new_real(d))) return VEA_E_OUT_OF_MEMORY;
                break;
            }
            case VEA_VALUE_STRING: {
                if (veah_kind(v->payload) != VEAH_STRING) return VEA_E_INVALID_ARG;
                MemHandle block = veah_string(v->payload);
                MemHandle copy = block ? mem_duplicate(block) : 0;
                // A string may have no block at all; only a block that could not be duplicated is
                // a failure.
                if (block && !copy) return VEA_E_OUT_OF_MEMORY;
                if (!(h = veah_new_string(copy))) {
                    mem_free(copy);
                    return VEA_E_OUT_OF_MEMORY;
                }
                break;
            }
            case VEA_VALUE_POINT:
            case VEA_VALUE_RECT:
            case VEA_VALUE_LIST:
            case VEA_VALUE_PROPLIST: {
                const ScriptValue* found = checked_list(v);
                if (!found) return VEA_E_INVALID_ARG;
                // A copy: a new entry may move the table the entry lies in.
                const ScriptValue list = *found;
                if (!(h = veah_new_list(&list))) return VEA_E_OUT_OF_MEMORY;
                // The new entry shares the list with the old one and does not duplicate its items.
                // The reference is counted only once the entry exists, so the failure return has
                // nothing to undo.
                list_value_add_ref(&list);
                break;
            }
            default: return VEA_OK;   // the payload is the value itself
        }
        v->payload = h;
        return VEA_OK;
    });
}

VeaResult v_free(IVeaValues*, VeaValue* v) {
    return vea_door(VEA_E_NOT_READY, [&] { return vea_value_free(v); });
}

// Reals are cut, not rounded: 2.9 gives 2, -2.9 gives -2, 3e9 gives INT32_MAX and a NaN gives 0.
// The range tests must come before the cast, which is undefined for a double outside the integer
// range.
VeaResult v_get_int(IVeaValues*, const VeaValue* v, int32_t* out) {
    if (!v || !out) return VEA_E_INVALID_ARG;
    *out = 0;
    double d;
    if (v->type == VEA_VALUE_INTEGER) {
        *out = static_cast<int32_t>(v->payload);
    } else if (v->type == VEA_VALUE_REAL && veah_real(v->payload, &d)) {
        // Toward zero, held inside the integer range.
        double t = std::trunc(d);
        *out = std::isnan(t) ? 0 : t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(t);
    } else {
        // A real whose handle is not valid ends here too, with the output already set to 0.
        return VEA_E_NOT_INTEGER;
    }
    return VEA_OK;
}

VeaResult v_get_symbol(IVeaValues*, const VeaValue* v, uint32_t* out) {
    if (!v || !out) return VEA_E_INVALID_ARG;
    *out = v->type == VEA_VALUE_SYMBOL ? v->payload : 0;
    // The symbol is passed on without a lookup, so success says only that the value has the symbol
    // type.
    return v->type == VEA_VALUE_SYMBOL ? VEA_OK : VEA_E_INVALID_ARG;
}

VeaResult v_get_real(IVeaValues*, const VeaValue* v, double* out) {
    if (!v || !out) return VEA_E_INVALID_ARG;
    *out = 0.0;
    if (v->type == VEA_VALUE_INTEGER) {
        *out = static_cast<int32_t>(v->payload);
        return VEA_OK;
    }
    if (v->type == VEA_VALUE_REAL && veah_real(v->payload, out)) return VEA_OK;
    *out = 0.0;
    // The output was handed to veah_real, so it is set to zero again before the failure is
    // reported.
    return VEA_E_INVALID_ARG;
}

// The block of a string value; false when the value is no string.
bool string_block(const VeaValue* v, MemHandle* block) {
    // True may come with a zero block, which stands for the empty text, so callers must test the
    // block before locking it. On false the block is not written at all.
    if (!v || v->type != VEA_VALUE_STRING || veah_kind(v->payload) != VEAH_STRING) return false;
    *block = veah_string(v->payload);
    return true;
}

// The length is in bytes without the NUL; a double-byte character counts as two.
VeaResult v_length(IVeaValues*, const VeaValue* v, uint32_t* out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = 0;
    MemHandle block;
    if (!string_block(v, &block)) return VEA_E_NOT_STRING;
    if (block) {
        *out = static_cast<uint32_t>(std::strlen(static_cast<const char*>(mem_lock(block))));
        mem_unlock(block);
    }
    return VEA_OK;
}

// A text too long for the buffer is shortened and still reported as VEA_OK. A caller that needs
// all of it asks v_length first and passes that length plus one.
VeaResult v_get_string(IVeaValues*, const VeaValue* v, char* buffer, uint32_t size) {
    return vea_door(VEA_E_NOT_READY, [&] {
        MemHandle block;
        if (!string_block(v, &block)) return VEA_E_NOT_STRING;
        if (!buffer || size == 0) return VEA_E_INVALID_ARG;
        const char* text = block ? static_cast<const char*>(mem_lock(block)) : "";
        // size counts the NUL; a double-byte character is never split.
        uint32_t n = static_cast<uint32_t>(std::strlen(text));
        if (n > size - 1) {
            n = size - 1;
            // Walks from the start because a byte in the middle does not show whether it begins a
            // character. With size 4 and two double-byte characters n is 3; the walk reaches 2,
            // the next step would end at 4, so 2 bytes are kept.
            if (str_is_dbcs_code_page()) {
                uint32_t at = 0;
                while (at < n) {
                    uint32_t step = static_cast<uint32_t>(str_next_char(text + at) - (text + at));
                    if (at + step > n) break;
                    at += step;
                }
                n = at;
            }
        }
        std::memcpy(buffer, text, n);
        // n is at most size - 1 here, so the NUL always fits.
        buffer[n] = '\0';
        if (block) mem_unlock(block);
        return VEA_OK;
    });
}

// On success a string with a block stays locked, and the pointer may be used until v_unlock_string
// is called for it. The empty text of a string without a block is a constant and takes no lock.
VeaResult v_lock_string(IVeaValues*, const VeaValue* v, const char** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    MemHandle block;
    if (!string_block(v, &block)) return VEA_E_NOT_STRING;
    *out = block ? static_cast<const char*>(mem_lock(block)) : "";
    return VEA_OK;
}

VeaResult v_unlock_string(IVeaValues*, const VeaValue* v) {
    MemHandle block;
    if (!string_block(v, &block)) return VEA_E_NOT_STRING;
    // The count is tested so that an unlock without a matching lock does nothing.
    if (block && mem_lock_count(block) > 0) mem_unlock(block);
    return VEA_OK;
}

VeaResult get_coords(const VeaValue* v, uint32_t type, int32_t* out, int n, VeaResult wrong) {
    if (!out) return VEA_E_INVALID_ARG;
    // Zeroed before the value is checked, so each later failure leaves zeros. The output must have
    // room for n words, 2 for a point and 4 for a rectangle.
    std::memset(out, 0, n * sizeof(int32_t));
    if (!v || v->type != type) return wrong;
    const ScriptValue* list = checked_list(v);
    int32_t c[4] = {};
    // The number of coordinates must match exactly, so a list that does not yield them all is
    // reported with the caller's own error code.
    if (!list || list_value_coords(list, c) != n) return wrong;
    // The record's words pair up swapped against the runtime's coordinates.
    for (int i = 0; i < n; i += 2) {
        // Runtime coordinates 10, 20, 30, 40 come out as 20, 10, 40, 30. make_coords swaps the
        // same pairs, so a value made there reads back unchanged.
        out[i] = c[i + 1];
        out[i + 1] = c[i];
    }
    return VEA_OK;
}

VeaResult v_get_point(IVeaValues*, const VeaValue* v, int32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&] { return get_coords(v, VEA_VALUE_POINT, out, 2, VEA_E_NOT_POINT); });
}
VeaResult v_get_rect(IVeaValues*, const VeaValue* v, int32_t* out) {
    return vea_door(VEA_E_NOT_READY, [&] { return get_coords(v, VEA_VALUE_RECT, out, 4, VEA_E_NOT_RECT); });
}

// The sign survives as bits: -1 is stored as 0xFFFFFFFF and v_get_int casts it back.
VeaResult v_make_int(IVeaValues*, int32_t number, VeaValue* out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = {VEA_VALUE_INTEGER, static_cast<uint32_t>(number)};
    return VEA_OK;
}

// Any number is accepted here; an unknown symbol is refused only when vea_value_to_runtime
// converts the value.
VeaResult v_make_symbol(IVeaValues*, uint32_t symbol, VeaValue* out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = {VEA_VALUE_SYMBOL, symbol};
    return VEA_OK;
}

VeaResult v_make_real(IVeaValues*, uint32_t low, uint32_t high, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        // The high word is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. The halves carry the bits of the double: high 0x3FF00000 with low 0 is 1.0.
        uint64_t bits = low | (static_cast<uint64_t>(high) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        uint32_t h = veah_new_real(d);
        if (!h) return VEA_E_OUT_OF_MEMORY;
        *out = {VEA_VALUE_REAL, h};
        return VEA_OK;
    });
}

VeaResult v_make_string(IVeaValues*, const char* text, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out || !text) return VEA_E_INVALID_ARG;
        // The text is copied, so the caller keeps its own buffer and may change or free it
        // afterwards.
        uint32_t h = new_text(text);
        if (!h) return VEA_E_OUT_OF_MEMORY;
        *out = {VEA_VALUE_STRING, h};
        return VEA_OK;
    });
}

VeaResult v_make_string_from_handle(IVeaValues* self, uint32_t number, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!out) return VEA_E_INVALID_ARG;
        // Detaching makes this function the block's owner, so each failure below has to free it. A
        // zero block skips the scan and becomes a string entry without a block.
        MemHandle block = veahnd_detach(vea_iface_owner(self), number);
        // The block's text must end inside it, or it is no string.
        if (block) {
            int32_t size = mem_get_size(block);
            auto* p = static_cast<const char*>(mem_lock(block));
            // The search stops at the block's size because the contents come from the plug-in and
            // may have no NUL. An empty block counts as not ended and grows to one byte.
            bool ended = size > 0 && std::memchr(p, 0, static_cast<size_t>(size)) != nullptr;
            mem_unlock(block);
            // The lock is released first because resizing may move the block; p must not be used
            // after this. Five bytes "hello" without a NUL grow to 6, and byte 5 becomes the NUL.
            if (!ended && !mem_realloc(block, size + 1, MEM_MOVEABLE)) {
                mem_free(block);
                return VEA_E_OUT_OF_MEMORY;
            }
            // Locked afresh to get the address after the resize. The comma makes the store and the
            // unlock one statement, so both depend on the test.
            if (!ended) static_cast<char*>(mem_lock(block))[size] = '\0', mem_unlock(block);
        }
        uint32_t h = veah_new_string(block);
        if (!h) {
            mem_free(block);
            return VEA_E_OUT_OF_MEMORY;
        }
        *out = {VEA_VALUE_STRING, h};
        return VEA_OK;
    });
}

// The reverse of get_coords: n words from the plug-in become a new runtime point or rectangle,
// held by a new entry. The output is written only on success.
VeaResult make_coords(const int32_t* in, uint8_t ev_kind, uint32_t type, int n, VeaValue* out) {
    if (!in || !out) return VEA_E_INVALID_ARG;
    ScriptValue list;
    if (!list_value_new(ev_kind, 0, &list)) return VEA_E_OUT_OF_MEMORY;
    int32_t c[4] = {};
    for (int i = 0; i < n; i += 2) {
        // The words 20, 10 become the coordinates 10, 20. For a point the last two coordinates
        // stay zero.
        c[i + 1] = in[i];
        c[i] = in[i + 1];
    }
    list_value_set_coords(&list, c);
    uint32_t h = veah_new_list(&list);
    if (!h) {
        // Without an entry nothing else holds the new list, so its one reference is released. On
        // success that reference belongs to the entry and none is added.
        list_value_release(&list);
        return VEA_E_OUT_OF_MEMORY;
    }
    *out = {type, h};
    return VEA_OK;
}

VeaResult v_make_point(IVeaValues*, const int32_t* point, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] { return make_coords(point, EV_POINT, VEA_VALUE_POINT, 2, out); });
}
VeaResult v_make_rect(IVeaValues*, const int32_t* rect, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] { return make_coords(rect, EV_RECT, VEA_VALUE_RECT, 4, out); });
}

// Expands to the first three members of an interface table, in the order query, add reference,
// release. One set of shared functions serves each interface, cast to that interface's pointer
// type.
#define GENERIC(T)                                                                     \
    reinterpret_cast<VeaResult (*)(T*, const VeaGuid*, void**)>(vea_iface_query),     \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_add_ref),                         \
        reinterpret_cast<uint32_t (*)(T*)>(vea_iface_release)

// Plug-ins call by position, so the order of the members is part of the interface. Utilities also
// copies them by index; a method added or moved here shifts its slots as well.
const IVeaValuesVtbl kValues = {GENERIC(IVeaValues), v_string_to_symbol, v_symbol_to_string, v_kind, v_own_copy,
                                v_free, v_get_int, v_get_symbol, v_get_real, v_length, v_get_string,
                                v_lock_string, v_unlock_string, v_get_point, v_get_rect, v_make_int,
                                v_make_symbol, v_make_real, v_make_string, v_make_string_from_handle,
                                v_make_point, v_make_rect};

// IVeaUtilities: reserved slots 3-7, the 21 value methods at 8-28, and the
// other services (not offered here) up to slot 47.
using Slot = void (*)();
// Builds the larger table from kValues at start-up. Each slot first gets vea_not_offered, so a
// call to a missing service still reaches a function; then the shared three and the value methods
// are laid over it.
struct Utilities {
    Slot slots[48];
    Utilities() {
        // Reads the table as a plain array, which works only while it holds nothing but function
        // pointers of one size: 3 shared and 21 value methods.
        const Slot* values = reinterpret_cast<const Slot*>(&kValues);
        for (int i = 0; i < 48; ++i) slots[i] = reinterpret_cast<Slot>(vea_not_offered);
        for (int i = 0; i < 3; ++i) slots[i] = values[i];
        // values[3], v_string_to_symbol, lands in slot 8 and values[23], v_make_rect, in slot 28.
        // Slots 3-7 and 29-47 keep the filler.
        for (int i = 0; i < 21; ++i) slots[8 + i] = values[3 + i];
    }
};
// Must stay below kValues: objects in one source file are initialized in order of definition, and
// the constructor reads that table.
const Utilities g_utilities;

// Converts by way of a script value: a copy of the source goes in, the runtime converts it in
// place, and the result moves into a new value. The source keeps its entry. Whatever the output
// held before is overwritten without being freed.
VeaResult c_convert(IVeaValueConvert*, const VeaValue* value, int32_t kind, VeaValue* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!value || !out) return VEA_E_INVALID_ARG;
        // Only integer, string and real can be asked for; 0xFF marks any other kind, which is
        // refused before anything is made.
        uint8_t target = kind == 1 ? EV_INT : kind == 3 ? EV_STRING : kind == 6 ? EV_REAL : 0xFF;
        if (target == 0xFF) return VEA_E_INVALID_ARG;
        // vea_value_to_runtime wants a value it may change, so it gets a local copy. Without take
        // the shared handle stays valid for the caller.
        VeaValue source = *value;
        ScriptValue sv;
        if (VeaResult r = vea_value_to_runtime(&source, &sv, 0)) return r;
        uint8_t got = ev_value_convert(&sv, target);
        VeaResult r = VEA_OK;
        if (got != target) {
            // The conversion failed: an empty answer and a plain failure.
            ev_value_free(&sv);
            set_empty(out);
            return VEA_E_INVALID_ARG;
        }
        r = vea_value_from_runtime(&sv, out, 1);
        // A failed vea_value_from_runtime leaves the script value as it was, so its contents still
        // have to be freed here.
        if (r != VEA_OK) ev_value_free(&sv);
        return r;
    });
}

const IVeaValueConvertVtbl kConvert = {GENERIC(IVeaValueConvert), c_convert};

}  // namespace

const void* veaval_values_table() { return &kValues; }
// The slots are the struct's only member, so its address serves directly as that of the table.
const void* veaval_utilities_table() { return &g_utilities; }
const void* veaval_convert_table() { return &kConvert; }
