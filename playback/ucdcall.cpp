// Calling a user code function: the prototype, the library and its entry
// point, the arguments converted by their letters, the call through
// libffi, and the result converted back.
#include <algorithm>
#include <cstring>

#include "media/include/l6usercode.h"
#include "hostlink/inet.h"
#include "playback/ucdhost.h"
#include "playback/ucdint.h"
#include "playback/ucdproto.h"
#include "plugin/qplux.h"
#include "script/evname.h"
#include "script/exvar.h"
#include "shell/msg.h"
#include "store/fsp.h"
#include "store/rm.h"

namespace {

constexpr int kTrustAlert = 240, kTrustExternalCode = 10;

// One converted argument. libffi gets the address of the union, which is also the address of
// whichever member the letter filled.
union Slot {
    int32_t i;
    double d;
    float f;
    void* p;
};

// The texts lent to the function: copies in blocks of their own, locked
// during the call.
struct Lent {
    // Holds only blocks that are locked, so the destructor can unlock and free each one. The
    // copies end with the Lent object, on early returns too.
    std::vector<MemHandle> blocks;
    ~Lent() {
        for (MemHandle b : blocks) {
            mem_unlock(b);
            mem_free(b);
        }
    }
    char* copy(const char* text) {
        MemHandle b = mem_alloc_copy(text, static_cast<int32_t>(std::strlen(text) + 1));
        char* p = static_cast<char*>(mem_lock(b));
        if (!p) {
            // A block that could not be locked is not listed, so it is freed at once.
            mem_free(b);
            return nullptr;
        }
        blocks.push_back(b);
        return p;
    }
    // A copy of the value's text.
    char* text_of(const ScriptValue* v) {
        // The conversion works on a copy, which leaves the script's own value with its type.
        ScriptValue c;
        if (ev_value_copy(&c, v) != 0) return nullptr;
        ev_value_convert(&c, EV_STRING);
        const char* t = exvar_lock_text(&c);
        char* out = copy(t ? t : "");
        exvar_unlock_text(&c);
        ev_value_free(&c);
        return out;
    }
};

int32_t as_int(const ScriptValue* v) {
    ScriptValue c;
    if (ev_value_copy(&c, v) != 0) return 0;
    ev_value_convert(&c, EV_INT);
    // A value that does not become an integer counts as 0.
    const int32_t i = ev_type(&c) == EV_INT ? ev_get_int(&c) : 0;
    ev_value_free(&c);
    return i;
}

double as_real(const ScriptValue* v) {
    ScriptValue c;
    if (ev_value_copy(&c, v) != 0) return 0;
    ev_value_convert(&c, EV_REAL);
    const double d = ev_type(&c) == EV_REAL ? ev_get_real(&c) : 0;
    ev_value_free(&c);
    return d;
}

// One argument by its letter; a null value gives the letter's default.
// False when its text could not be lent.
bool convert(char letter, const ScriptValue* v, Slot* slot, Lent* lent) {
    switch (letter) {
        // The two byte letters keep the low 8 bits: 300 goes as 44 for B, and 200 goes as -56 for
        // C.
        case 'B': slot->i = static_cast<int32_t>(static_cast<uint8_t>(v ? as_int(v) : 0)); return true;
        case 'C': slot->i = static_cast<int32_t>(static_cast<int8_t>(v ? as_int(v) : 0)); return true;
        case 'I': case 'L': case 'U': case 'W': slot->i = v ? as_int(v) : 0; return true;
        case 'D': slot->d = v ? as_real(v) : 0.0; return true;
        case 'F': slot->f = static_cast<float>(v ? as_real(v) : 0.0); return true;
        case 'P':
            // A text given for P is lent as a copy, so what the function writes there does not
            // reach the script's value.
            if (v && ev_type(v) == EV_STRING) {
                slot->p = lent->text_of(v);
                return slot->p != nullptr;
            }
            // An integer goes as an address-sized number, sign extended.
            slot->p = reinterpret_cast<void*>(static_cast<intptr_t>(v ? as_int(v) : 0));
            return true;
        case 'S':
            slot->p = v ? lent->text_of(v) : lent->copy("");
            return slot->p != nullptr;
        // The slot is left as it was; call_user_code skips letters without a libffi type before it
        // gets here.
        default: return true;
    }
}

void take_result(char letter, const unsigned char* raw, const char* function, ScriptValue* result) {
    ffi_arg word = 0;
    std::memcpy(&word, raw, sizeof word);
    const auto low = static_cast<uint32_t>(word);
    switch (letter) {
        case 'B': ev_value_set_int(static_cast<uint8_t>(low), result); break;
        case 'C': ev_value_set_int(static_cast<int8_t>(low), result); break;
        case 'I': ev_value_set_int(static_cast<int16_t>(low), result); break;
        case 'W': ev_value_set_int(static_cast<uint16_t>(low), result); break;
        case 'L': case 'U': ev_value_set_int(static_cast<int32_t>(low), result); break;
        case 'P': {
            void* p = nullptr;
            std::memcpy(&p, raw, sizeof p);
            ev_value_set_int(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))), result);
            break;
        }
        case 'D': {
            double d = 0;
            std::memcpy(&d, raw, sizeof d);
            ev_value_set_real(d, result);
            break;
        }
        case 'F': {
            float f = 0;
            std::memcpy(&f, raw, sizeof f);
            ev_value_set_real(f, result);
            break;
        }
        // A text result is a memory handle in the low 32 bits, not a character pointer.
        case 'S': ev_value_take_text(result, ucd_take_string_result(low, function)); break;
        default: ev_value_set_int(0, result); break;
    }
}

// What one call needs to know. argv is borrowed from the caller and must outlive the call.
struct Call {
    NodeId icon;
    int file, id, argc;
    const ScriptValue* argv;
    std::string name, exported;
};

// Steps 4 on: counts, library, export, entry point, the call itself.
void call_user_code(Call& c, const UcdProto& proto, ScriptValue* result) {
    int given = c.argc;
    // On a mismatch the call still goes ahead if the library reference gives a spec. For 3
    // letters, 5 arguments lose the last two, while 2 arguments leave the third letter its default
    // value.
    if (proto.count != c.argc) {
        FileSpec* spec = ucd_resolve_dll_spec(c.file, c.id);
        if (!spec) {
            char title[256] = {};
            if (c.icon) nd_get_title(c.icon, title, sizeof title);
            ucdint::report(6, title);
            return;
        }
        fsp_release(spec);
        given = std::min(c.argc, proto.count);
    }
    pf::HMODULE module = ucdint::library_for_function(c.file, c.id);
    if (!module) return;
    std::string entry = c.exported;
    // The entry name is the stored export, else what the library's header "1" maps the function
    // name to, else the function name itself.
    if (entry.empty()) {
        size_t size = 0;
        const uint8_t* map = ucdint::header_data(module, "1", &size);
        char mapped[UCD_NAME_MAX + 1];
        entry = map && ucd_header_map(map, size, c.name.c_str(), mapped, sizeof mapped) ? mapped : c.name;
    }
    if (entry.empty()) {
        ucdint::report_store_error(rm_last_error());
        return;
    }
    // A header of the function naming another library sends the call there.
    size_t size = 0;
    const uint8_t* own = ucdint::header_data(module, c.name.c_str(), &size);
    UcdHeaderFunction redirect;
    if (own && ucd_header_function(own, size, &redirect) == 0 && redirect.path[0]) {
        // Only the module changes; the entry name found above is looked up in the new library.
        module = ucdint::library_by_path(redirect.path);
        if (!module) {
            ucdint::report(7, entry.c_str());
            return;
        }
    }
    void* address = ucd_entry_address(module, entry.c_str());
    if (!address) {
        ucdint::report(7, entry.c_str());
        return;
    }
    UcdCallShape shape;
    // The shape must live until ffi_call returns, because its cif is used there.
    if (ucd_shape_build(&proto, &shape) != 0) {
        ucdint::report(4);
        return;
    }
    // The extra place is for the runtime record, which can come before the letters' arguments.
    Slot slots[UCD_MAX_LETTERS + 1];
    void* values[UCD_MAX_LETTERS + 1];
    Lent lent;
    // The record lives in this stack frame, so its address is good only during the call.
    L6ucRuntime runtime{sizeof(L6ucRuntime), ev_run_window(), {0, 0, 0}};
    void* runtime_address = &runtime;
    int n = 0;
    // libffi takes the address of each argument; this argument is itself a pointer, hence the
    // address of runtime_address. It uses up index 0, and slots[0] then stays unused.
    if (proto.runtime) values[n++] = &runtime_address;
    for (int i = 0; i < proto.count; ++i) {
        const char letter = proto.letters[i];
        // A letter without a type passes nothing but still uses up its script argument, since i
        // advances and n does not.
        if (!ucd_letter_type(letter)) continue;
        if (!convert(letter, i < given ? &c.argv[i] : nullptr, &slots[n], &lent)) {
            ucdint::report(1, c.name.c_str());
            return;
        }
        values[n] = &slots[n];
        ++n;
    }
    // Zeroed and aligned room for the largest result read here, and never less than the full
    // ffi_arg that libffi may write for a narrow one.
    alignas(16) unsigned char raw[16] = {};
    ffi_call(&shape.cif, FFI_FN(address), raw, values);
    take_result(proto.result, raw, c.name.c_str(), result);
}

}  // namespace

// Tries the scripting plug-ins first and user code only when they do not take the call. Refusals
// and reports made here or in call_user_code leave result untouched, so the caller must give it a
// value beforehand.
void ucd_call_function(NodeId icon, int id, int argc, ScriptValue* argv, ScriptValue* result) {
    // This check has to come first, because asking for the prototype can already load the library.
    if (inet_get_trust_mode() == 1) {
        msg_alert(kTrustAlert, kTrustExternalCode);
        return;
    }
    Call c{icon, ucdint::file_for(icon), id, argc < 0 ? 0 : argc, argv, {}, {}};
    c.name = ucdint::function_name(c.file, id);
    c.exported = ucdint::stored_export(c.file, id);
    const std::vector<uint8_t> stored = ucdint::item(c.file, UCD_WORD_PROTOTYPES, id);
    // The plug-ins know the function by its export name, or by its plain name when it has none.
    const std::string method = c.exported.empty() ? c.name : c.exported;
    if (qplux_call_loaded_function(method.c_str(), stored.data(), static_cast<uint32_t>(stored.size()), result,
                                   c.argc, argv))
        return;
    MemHandle text = ucd_get_prototype(c.file, id);
    const char* p = text ? static_cast<const char*>(mem_lock(text)) : nullptr;
    UcdProto proto;
    // The text is parsed while its block is locked, and proto is used after the block is freed, so
    // proto must not keep pointers into it.
    const bool usable = p && ucd_proto_parse(p, std::strlen(p), &proto) == 0;
    if (text) {
        mem_unlock(text);
        mem_free(text);
    }
    if (!usable) {
        ucdint::report_store_error(0);
        return;
    }
    // A result no call can take: the function is not called.
    if (ucd_result_callable(proto.result)) call_user_code(c, proto, result);
}
