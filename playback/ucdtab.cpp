// The piece's user code tables and what the expression compiler asks of
// them: names, ids, prototypes, argument counts and classes.
#include <cstring>

#include "hostlink/inet.h"
#include "playback/ucdint.h"
#include "playback/ucdproto.h"
#include "plugin/qplux.h"
#include "script/evname.h"
#include "store/fg.h"
#include "store/fref.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

constexpr int kSystemFirst = 31000, kSystemLast = 31364;

bool in_range(int id) { return id >= UCD_FIRST_ID && id <= UCD_LAST_ID; }

bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    // The loop ends when either text does; they are equal only if both ended together, so "ab"
    // does not match "abc".
    return *a == *b;
}

struct Search {
    const char* name;
    int id;
};

// Called for each item of the names table, whose tag is the function id. It answers 0 once the
// name is found and 1 otherwise; the id left at 0 tells ucd_find_function that nothing matched.
int match_name(uint16_t tag, uint8_t* data, uint16_t length, void* argument, int*) {
    auto* s = static_cast<Search*>(argument);
    const void* nul = std::memchr(data, 0, length);
    // A stored name may lack its NUL, so the item's length bounds the text.
    std::string text(reinterpret_cast<const char*>(data),
                     nul ? static_cast<const uint8_t*>(nul) - data : length);
    if (in_range(tag) && same_nocase(text.c_str(), s->name)) {
        s->id = tag;
        return 0;
    }
    return 1;
}

std::string stored_prototype(int file, int id) { return ucdint::item_text(file, UCD_WORD_PROTOTYPES, id); }

bool is_plugin_function(int file, int id) {
    // The raw item is passed on, not item_text, which would cut it at the first NUL.
    const std::vector<uint8_t> p = ucdint::item(file, UCD_WORD_PROTOTYPES, id);
    return qplux_is_plux_function(p.data(), static_cast<uint32_t>(p.size()));
}

// The prototype of a user code function: stored, else from its library's
// header when the run trusts the piece enough to load code.
std::string prototype_of(int file, int id) {
    std::string text = stored_prototype(file, id);
    // Only a function the piece names has a library to ask.
    if (!text.empty() || inet_get_trust_mode() == 1 || ucdint::function_name(file, id).empty()) return text;
    // This may load the library and raise an alert, so merely asking for an argument count or
    // class can have that effect when no prototype is stored.
    pf::HMODULE module = ucdint::library_for_function(file, id);
    if (!module) return {};
    // The header is named after the export when one is stored, and after the function's own name
    // otherwise.
    std::string name = ucdint::stored_export(file, id);
    if (name.empty()) name = ucdint::function_name(file, id);
    return ucdint::header_prototype(module, name.c_str());
}

bool parsed(int file, int id, UcdProto* proto) {
    const std::string text = prototype_of(file, id);
    // An absent prototype and one that will not parse look the same to callers: false.
    return !text.empty() && ucd_proto_parse(text.c_str(), text.size(), proto) == 0;
}

// ---- the compiler's table ---------------------------------------------------------------

int find_function(const char* name) {
    int id = 0;
    // The compiler's table has no error codes, so a failed lookup becomes id 0. Like the other
    // entries here, it works on the current piece through file_for(0).
    return ucd_find_function(ucdint::file_for(0), name, &id) == 0 ? id : 0;
}

int function_name(int id, char* buffer, int size) {
    // The length returned is that of the text in the buffer, which may have been cut to fit; 0
    // means no name.
    if (ucd_function_name_by_id(ucdint::file_for(0), buffer, size, id) != 0) return 0;
    return static_cast<int>(std::strlen(buffer));
}

// A stored name alone decides; neither the prototype nor the library is consulted.
int exists(int id) { return in_range(id) && !ucdint::function_name(ucdint::file_for(0), id).empty(); }

void arg_count(int id, int* min, int* max) {
    int count = 0;
    // Minimum and maximum are the same, as a prototype has no optional arguments; without a usable
    // prototype both are 0.
    if (ucd_get_arg_count(0, ucdint::file_for(0), id, &count) != 0) count = 0;
    *min = *max = count;
}

uint8_t arg_kind(int id, int position) {
    const int file = ucdint::file_for(0);
    // Plug-in functions are left unchecked here, although ucd_get_arg_type could name a kind for
    // them.
    if (is_plugin_function(file, id)) return EV_ANY;
    uint8_t c = ucd_get_arg_type(0, file, id, position);
    return c == UCD_CLASS_NONE ? EV_ANY : c;
}

int accepts_any(int id) { return ucd_accepts_any_args(ucdint::file_for(0), id); }

// The entries are matched to the fields of EvUserCode by position, so their order must follow that
// struct.
const EvUserCode kUserCode = {find_function, function_name, exists, arg_count, arg_kind, accepts_any,
                              ucd_call_function};

}  // namespace

namespace ucdint {

int file_for(NodeId icon) { return icon ? nd_file_of(icon) : open_current_slot(); }

// Bad file, id out of range, no table, no item or a failed read all give an empty vector, so
// callers have one case to test.
std::vector<uint8_t> item(int file, int word, int id) {
    std::vector<uint8_t> out;
    if (file <= 0 || !in_range(id)) return out;
    const uint16_t number = nd_get_header_word(file, word);
    if (!number) return out;
    const uint32_t object = rm_make_id(file, number);
    const uint16_t size = fg_get_item_size(object, static_cast<uint16_t>(id));
    if (!size) return out;
    out.resize(size);
    // A short read is dropped whole; half an item could pass for a shorter valid text.
    if (fg_get_block(object, static_cast<uint16_t>(id), out.data(), size) != size) out.clear();
    return out;
}

std::string item_text(int file, int word, int id) {
    const std::vector<uint8_t> bytes = item(file, word, id);
    if (bytes.empty()) return {};
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    return std::string(reinterpret_cast<const char*>(bytes.data()),
                       nul ? static_cast<const uint8_t*>(nul) - bytes.data() : bytes.size());
}

std::string function_name(int file, int id) { return item_text(file, UCD_WORD_NAMES, id); }

std::string stored_export(int file, int id) {
    std::string name = item_text(file, UCD_WORD_EXPORTS, id);
    // "%" and a missing item both come back empty, which sends callers to the function's own name.
    return name == "%" ? std::string() : name;
}

}  // namespace ucdint

int ucd_function_kind(int id) {
    // Tested first, so an id in the user code range is always kind 1; the second range includes
    // both of its ends.
    if (in_range(id)) return 1;
    return id >= kSystemFirst && id <= kSystemLast ? 2 : 0;
}

int ucd_find_function(int file, const char* name, int* id) {
    // Cleared before any check, so the caller never keeps an old id after a failure. `id` may be
    // null when only existence matters.
    if (id) *id = 0;
    if (!name || !*name || file <= 0) return UCD_ERR_NO_FUNCTION;
    const uint16_t number = nd_get_header_word(file, UCD_WORD_NAMES);
    if (!number) return UCD_ERR_NO_FUNCTION;
    Search s{name, 0};
    fg_enumerate_items(rm_make_id(file, number), match_name, &s);
    if (!s.id) return UCD_ERR_NO_FUNCTION;
    if (id) *id = s.id;
    return 0;
}

int ucd_function_name_by_id(int file, char* name, int size, int id) {
    if (!name || size <= 0) return UCD_ERR_NO_FUNCTION;
    name[0] = 0;
    const std::string text = ucdint::function_name(file, id);
    if (text.empty()) return UCD_ERR_NO_FUNCTION;
    // Longer names are cut: with size 8, seven characters and the NUL are stored.
    const size_t n = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
    std::memcpy(name, text.data(), n);
    name[n] = 0;
    return 0;
}

void ucd_get_function_name(int file, int id, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // Unlike ucd_function_name_by_id this reports no error; a function without a stored export
    // leaves an empty string.
    const std::string text = ucdint::stored_export(file, id);
    const size_t n = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// Gives only what the piece stores and never loads a library, unlike ucd_get_prototype.
MemHandle ucd_get_stored_prototype(int file, int id) {
    const std::vector<uint8_t> bytes = ucdint::item(file, UCD_WORD_PROTOTYPES, id);
    if (bytes.empty()) return 0;
    // One byte more than the item, so the text always ends inside.
    MemHandle block = mem_alloc(static_cast<int32_t>(bytes.size() + 1), MEM_MOVEABLE | MEM_ZEROINIT);
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    // The block is freed here because its handle goes to no one else.
    if (!p) return mem_free(block);
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    // The copy leaves out the NUL; the zeroed block supplies it.
    std::memcpy(p, bytes.data(), nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes.data()) : bytes.size());
    mem_unlock(block);
    return block;
}

MemHandle ucd_get_prototype(int file, int id) {
    if (ucd_function_kind(id) != 1) return 0;
    const std::string text = prototype_of(file, id);
    // The +1 copies the NUL along with the text.
    return text.empty() ? 0 : mem_alloc_copy(text.c_str(), static_cast<int32_t>(text.size() + 1));
}

int ucd_get_arg_count(NodeId, int file, int id, int* count) {
    *count = 0;
    // Plug-in functions come first in this and the next two queries: their stored item is not a
    // letter prototype, so the plug-in side answers by function name.
    if (is_plugin_function(file, id)) {
        *count = qplux_global_arg_count(ucdint::function_name(file, id).c_str());
        return 0;
    }
    UcdProto proto;
    if (!parsed(file, id, &proto)) return UCD_ERR_NO_PROTOTYPE;
    *count = proto.count;
    return 0;
}

uint8_t ucd_get_arg_type(NodeId, int file, int id, int position) {
    if (is_plugin_function(file, id))
        return static_cast<uint8_t>(qplux_global_arg_kind(ucdint::function_name(file, id).c_str(), position));
    UcdProto proto;
    // Positions start at 0. For "IPS" the count is 2: position 1 is 'S' and gives class 0,
    // position 2 gives UCD_CLASS_NONE. The upper bound can be tested only once the prototype is
    // parsed.
    if (position < 0 || !parsed(file, id, &proto) || position >= proto.count) return UCD_CLASS_NONE;
    return ucd_letter_class(proto.letters[position]);
}

int ucd_accepts_any_args(int file, int id) {
    if (!is_plugin_function(file, id)) return 0;
    QpluxMethod desc;
    qplux_method_desc_init(&desc);
    int any = 0;
    // A method that is not found leaves `any` at 0, and the description is released on both paths.
    if (qplux_find_global_method(ucdint::function_name(file, id).c_str(), &desc, nullptr) == VEA_OK)
        any = qplux_desc_has_rest(&desc, desc.ops);
    qplux_method_desc_done(&desc);
    return any;
}

FileSpec* ucd_resolve_dll_spec(int file, int id) {
    // With no stored reference this passes on zero bytes. library_for_function takes a null result
    // as a missing library and releases any other.
    const std::vector<uint8_t> bytes = ucdint::item(file, UCD_WORD_LIBRARIES, id);
    return fsp_spec_of_stored_reference(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The table is static, so the pointer handed over stays valid for the whole run.
void ucd_install() { ev_set_user_code(&kUserCode); }
