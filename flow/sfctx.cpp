// Page-context functions: the navigation history, the found pages of the
// page search, keywords, the page that contains an icon and short titles.
// The search itself belongs to the page-search module, reached through its
// hooks; without them nothing has been found.
#include <cstring>
#include <string>

#include "flow/exhist.h"
#include "flow/sficon.h"
#include "script/evsf.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "script/title.h"
#include "shell/mem.h"

namespace {

constexpr size_t kTitleListLimit = 65535;   // a title list is one movable block
// Longest title in bytes; buffers are one larger for the terminating zero.
constexpr int kTitleLimit = 410;
constexpr int32_t kContextLength = 50, kContextMax = 32767;

const SfServices& svc() { return evsf_services(); }

bool one_int(int argc, const ScriptValue* argv) { return argc == 1 && ev_type(&argv[0]) == EV_INT; }

// Appends a non-empty title and a carriage return; false when the list
// would pass its block's limit, which ends it.
bool append_title(std::string* out, NodeId page) {
    char title[kTitleLimit + 1];
    // An icon without a title adds nothing but still answers true, so the caller's loop goes on to
    // the next page.
    if (sficon_short_title(page, title, sizeof title) <= 0) return true;
    size_t n = std::strlen(title);
    // The 1 is the carriage return: a list of 65500 bytes takes a title of 34, reaching exactly
    // 65535, but not one of 35. A title that does not fit is left out whole.
    if (out->size() + n + 1 > kTitleListLimit) return false;
    *out += title;
    *out += '\r';
    return true;
}

int32_t sf_page_history_id(int argc, ScriptValue* argv) {
    // Numbers below 1 are refused before the cast, which would turn -1 into a huge unsigned index.
    if (!one_int(argc, argv) || ev_get_int(&argv[0]) < 1) return 0;
    return static_cast<int32_t>(exhist_get_page(static_cast<uint32_t>(ev_get_int(&argv[0]))));
}

MemHandle sf_page_history_title(int argc, ScriptValue* argv) {
    int32_t first = sfstr_int_arg(argc, argv, 0, 0);
    // With one argument the range is that single entry.
    int32_t last = argc >= 2 ? sfstr_int_arg(argc, argv, 1, 0) : first;
    std::string out;
    // The range is clipped to 1 up to the history's capacity, so a large last number costs no
    // extra turns. An entry without a page is passed over and does not end the list.
    for (int32_t n = first < 1 ? 1 : first; n <= last && n <= static_cast<int32_t>(EXHIST_CAPACITY); ++n) {
        NodeId page = exhist_get_page(static_cast<uint32_t>(n));
        if (page && !append_title(&out, page)) break;
    }
    return out.empty() ? 0 : sfstr_block(out);
}

int32_t sf_purge_page_history(int, ScriptValue*) {
    exhist_purge();
    return 0;
}

// Found entry n: 1 with the entry, 0 when there is none.
int found(int n, SfFoundPage* entry) {
    *entry = SfFoundPage{};
    // The entry is cleared first, so it reads as page 0 when the hook is absent.
    return svc().exhylk_get_found_page && svc().exhylk_get_found_page(entry, n) ? 1 : 0;
}

int32_t sf_page_found_id(int argc, ScriptValue* argv) {
    SfFoundPage entry;
    if (!one_int(argc, argv) || !found(ev_get_int(&argv[0]), &entry)) return 0;
    return entry.page;
}

MemHandle sf_page_found_title(int argc, ScriptValue* argv) {
    int32_t first = sfstr_int_arg(argc, argv, 0, 0);
    int32_t last = argc >= 2 ? sfstr_int_arg(argc, argv, 1, 0) : first;
    std::string out;
    for (int32_t n = first; n <= last; ++n) {
        SfFoundPage entry;
        // The first missing entry ends the list, which also bounds an oversized last number. An
        // entry that exists but has page 0 is only skipped.
        if (!found(n, &entry)) break;
        if (entry.page && !append_title(&out, static_cast<NodeId>(entry.page))) break;
    }
    return out.empty() ? 0 : sfstr_block(out);
}

int32_t match_count() { return svc().exhylk_get_match_count ? svc().exhylk_get_match_count() : 0; }

MemHandle sf_get_text_containing(int argc, ScriptValue* argv) {
    int32_t count = match_count();
    int32_t first = sfstr_int_arg(argc, argv, 0, 0);
    // Left out, the last match is the final one found. The first has no usable default, because 0
    // is refused below.
    int32_t last = sfstr_int_arg(argc, argv, 1, count);
    int32_t length = sfstr_int_arg(argc, argv, 2, kContextLength);
    if (length > kContextMax) length = kContextMax;
    // With 5 matches, 2 to 5 passes, while 0 to 3, 4 to 6 and 4 to 3 answer 0. With no matches the
    // count is 0 and no range can pass.
    if (first <= 0 || last > count || last < first || !svc().exhylk_get_text_containing) return 0;
    return svc().exhylk_get_text_containing(first, last, length);
}

// The icons a search may be scoped to.
bool search_scope(NodeId icon) {
    if (!nd_is_valid(icon)) return false;
    switch (nd_get_type(icon)) {
    case ICON_MAP: case ICON_KNOWLEDGE: case ICON_INTERACTION: case ICON_DECISION: case ICON_MOVIE: case ICON_SOUND:
    case ICON_FRAMEWORK:
        return true;
    default: return false;
    }
}

int32_t sf_find_text(int argc, ScriptValue* argv) {
    auto scope = static_cast<NodeId>(sfstr_int_arg(argc, argv, 1, 0));
    // A zero scope skips the type test and is handed to the search as it is; any other icon must
    // be of a type search_scope accepts.
    if (scope && !search_scope(scope)) return 0;
    if (!svc().exhylk_find_text) return 0;
    std::string text = sfstr_arg(argc, argv, 0);
    int32_t a[5];
    // Script arguments 3 to 7 go through in order, with 0 for those that are missing.
    for (int i = 0; i < 5; ++i) a[i] = sfstr_int_arg(argc, argv, i + 2, 0);
    return svc().exhylk_find_text(text.c_str(), scope, a[0], a[1], a[2], a[3], a[4]);
}

// The keyword list with the separators between its words made spaces.
MemHandle sf_keywords(int argc, ScriptValue* argv) {
    if (argc != 1 || !svc().imidx_get_keywords) return 0;
    auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    if (!nd_is_valid(icon)) return 0;
    int32_t size = 0;
    MemHandle block = svc().imidx_get_keywords(icon, &size);
    if (!block) return 0;
    auto* p = static_cast<const char*>(mem_lock(block));
    int32_t held = mem_get_size(block);
    // Takes the smaller of the reported size and the block's real size, so the read stays inside
    // the block. The words are copied out because the block is unlocked and freed right after.
    std::string words = p && size > 0 ? std::string(p, static_cast<size_t>(size < held ? size : held)) : "";
    if (p) mem_unlock(block);
    mem_free(block);
    while (!words.empty() && words.back() == '\0') words.pop_back();
    // Trailing zeros are removed before this loop so that they do not become spaces: "red", zero,
    // "blue", zero, zero ends as "red blue".
    for (char& c : words)
        if (c == '\0') c = ' ';
    return sfstr_block(words);
}

// The ancestor (or the icon) whose parent is the given Framework, or any
// Framework without one.
int32_t sf_page_containing(int argc, ScriptValue* argv) {
    auto icon = static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0));
    auto framework = static_cast<NodeId>(sfstr_int_arg(argc, argv, 1, 0));
    if (!nd_is_valid(icon)) return 0;
    // A second argument that is given but is not a valid Framework answers 0; it does not widen
    // the search to any Framework.
    if (argc >= 2 && (!nd_is_valid(framework) || nd_get_type(framework) != ICON_FRAMEWORK)) return 0;
    auto is_framework = [](NodeId p, const void* want) {
        NodeId f = *static_cast<const NodeId*>(want);
        return f ? p == f : nd_get_type(p) == ICON_FRAMEWORK;
    };
    // The test function captures nothing and gets this through a pointer, so the variable has to
    // outlive the climb. Zero stands for any Framework.
    const NodeId wanted = argc >= 2 ? framework : 0;
    return static_cast<int32_t>(sficon_climb(icon, is_framework, &wanted));
}

MemHandle sf_icon_title_short(int argc, ScriptValue* argv) {
    char title[kTitleLimit + 1];
    int n = sficon_short_title(static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0)), title, sizeof title);
    return n > 0 ? sfstr_block(title) : 0;
}

}  // namespace

// Answers the length without the terminator. With size at least 1 the buffer always ends up
// terminated, and 0 is the answer both for an unusable icon and for an empty title.
int sficon_short_title(NodeId icon, char* buffer, int size) {
    if (size < 1) return 0;
    buffer[0] = 0;
    if (!nd_is_valid(icon) || nd_number_of(icon) < SFICON_FIRST_SCREEN) return 0;
    // The comment cutter keeps at most 410 bytes of its own.
    char title[kTitleLimit + 1];
    title_get_icon_title(icon, title, sizeof title);
    if (svc().match_strip_comment) svc().match_strip_comment(title);
    // Set after the optional hook has edited the buffer, so the conversion to a string below finds
    // an end within it.
    title[kTitleLimit] = 0;
    std::string s = title;
    // One byte is kept for the terminator: a size of 11 leaves at most 10 bytes of title, and the
    // copy below adds the zero.
    sfstr_cut(s, static_cast<size_t>(size - 1));
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size());
}

void sfctx_install() {
    evsf_set_handler(31140, {.integer = sf_page_history_id});
    evsf_set_handler(31141, {.text = sf_page_history_title});
    evsf_set_handler(31142, {.integer = sf_purge_page_history});
    evsf_set_handler(31143, {.integer = sf_page_found_id});
    evsf_set_handler(31144, {.text = sf_page_found_title});
    evsf_set_handler(31145, {.text = sf_get_text_containing});
    evsf_set_handler(31146, {.integer = sf_find_text});
    evsf_set_handler(31147, {.text = sf_keywords});
    evsf_set_handler(31157, {.integer = sf_page_containing});
    evsf_set_handler(31158, {.text = sf_icon_title_short});
}
