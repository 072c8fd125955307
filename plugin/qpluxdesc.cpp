// Method descriptors of the scripting plug-in bridge: the twelve
// operations over the shared text pool and type array, and the msgTable
// entry parser that fills any descriptor through such operations.
#include <cstring>
#include <string>
#include <vector>

#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "shell/str.h"

namespace {

// Tags of a descriptor's texts, from its base tag.
constexpr int TAG_NAME = 1;
// Offset 0 of a share is never used: texts start at 1, and the name of argument i is at TAG_ARGS +
// i.
constexpr int TAG_HELP = 2;
constexpr int TAG_ARGS = 3;
constexpr int TAGS_PER_DESC = TAG_ARGS + QPLUX_MAX_ARGS;
// Base tags and base slots are stored as int16_t, so neither pool may grow past what that type can
// index.
constexpr int POOL_MOST = 0x7FFF;

// The pool only grows while the bridge lives: a copy of a descriptor
// shares its texts.
std::vector<std::string> g_texts;
// The argument types, in runs of QPLUX_MAX_ARGS per descriptor, found through base_slot as the
// texts are through base_tag.
std::vector<int16_t> g_types;

QpluxMethod* m_of(void* d) { return static_cast<QpluxMethod*>(d); }
const QpluxMethod* m_of(const void* d) { return static_cast<const QpluxMethod*>(d); }

// The descriptor's share of the pool, taken on first use.
bool ensure_base(QpluxMethod* m) {
    if (m->base_tag >= 0) return true;
    // Both pools are checked before either grows, so a refused descriptor keeps its -1 bases and
    // no half share is left behind.
    if (g_texts.size() + TAGS_PER_DESC >= POOL_MOST || g_types.size() + QPLUX_MAX_ARGS >= POOL_MOST) return false;
    m->base_tag = static_cast<int16_t>(g_texts.size());
    m->base_slot = static_cast<int16_t>(g_types.size());
    g_texts.resize(g_texts.size() + TAGS_PER_DESC);
    // Slots start as "any", so an argument that was counted but never given a type still reads as
    // a valid one.
    g_types.resize(g_types.size() + QPLUX_MAX_ARGS, QPLUX_ANY);
    return true;
}

// Cuts the text to fit and always ends it with a NUL: "object" into a buffer of 4 gives "obj". A
// null or empty buffer is left alone.
void copy_out(const std::string& s, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    size_t n = s.size() < static_cast<size_t>(size - 1) ? s.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

// Returns 0 for an offset outside the share or when the pool is full. A copied descriptor has the
// same base tag, so a text set through the copy also changes for the original.
int m_set_string(void* d, int32_t offset, const char* text) {
    QpluxMethod* m = m_of(d);
    // ensure_base comes last, so a bad offset does not use up a share.
    if (offset < TAG_NAME || offset >= TAGS_PER_DESC || !ensure_base(m)) return 0;
    std::string s = text ? text : "";
    size_t most = offset == TAG_HELP ? QPLUX_HELP_MAX - 1 : QPLUX_NAME_MAX;
    if (s.size() > most) s.resize(most);
    g_texts[static_cast<size_t>(m->base_tag + offset)] = s;
    return 1;
}

void m_get_string(const void* d, int32_t offset, char* buffer, int32_t size) {
    const QpluxMethod* m = m_of(d);
    static const std::string empty;
    // A descriptor without a share, or one whose tag lies beyond the pool, reads as empty text.
    bool ok = m->base_tag >= 0 && offset >= TAG_NAME && offset < TAGS_PER_DESC &&
              static_cast<size_t>(m->base_tag + offset) < g_texts.size();
    copy_out(ok ? g_texts[static_cast<size_t>(m->base_tag + offset)] : empty, buffer, size);
}

void m_set_name(void* d, const char* name) { m_set_string(d, TAG_NAME, name); }
void m_get_name(const void* d, char* b, int32_t n) { m_get_string(d, TAG_NAME, b, n); }
void m_set_help(void* d, const char* text) { m_set_string(d, TAG_HELP, text); }
void m_get_help(const void* d, char* b, int32_t n) { m_get_string(d, TAG_HELP, b, n); }

// "new" and "forget" read as the system functions that stand for them.
void m_get_display_name(const void* d, char* b, int32_t n) {
    char name[QPLUX_NAME_MAX + 1];
    m_get_name(d, name, sizeof name);
    int id = str_compare_nocase(name, "new") == 0 ? QPLUX_STR_NEW_OBJECT
             : str_compare_nocase(name, "forget") == 0 ? QPLUX_STR_DELETE_OBJECT : 0;
    // When the string cannot be loaded, the plain name is given instead.
    if (id && b && n > 0 && str_load(b, n, id, 0) > 0) return;
    copy_out(name, b, n);
}

int m_set_arg_count(void* d, int32_t count) {
    QpluxMethod* m = m_of(d);
    // A count of QPLUX_MAX_ARGS itself is refused and leaves 0; a full list is reached only by
    // setting its arguments one by one, through raise_count.
    if (count < 0 || count >= QPLUX_MAX_ARGS) {
        m->arg_count = 0;
        return 0;
    }
    m->arg_count = static_cast<int16_t>(count);
    return 1;
}

// The count only grows here: setting index 4 on a descriptor with 2 arguments makes it 5, and the
// skipped ones keep whatever their slots hold.
bool raise_count(QpluxMethod* m, int32_t index) {
    if (index < 0 || index >= QPLUX_MAX_ARGS || !ensure_base(m)) return false;
    if (m->arg_count < index + 1) m->arg_count = static_cast<int16_t>(index + 1);
    return true;
}

int m_set_arg_name(void* d, int32_t index, const char* name) {
    if (!raise_count(m_of(d), index)) return 0;
    return m_set_string(d, TAG_ARGS + index, name);
}

void m_get_arg_name(const void* d, int32_t index, char* b, int32_t n) {
    // A name may still be in the pool from a longer list, so the count decides what can be read.
    if (index < 0 || index >= m_of(d)->arg_count) return copy_out("", b, n);
    m_get_string(d, TAG_ARGS + index, b, n);
}

int m_set_arg_type(void* d, int32_t index, int16_t type) {
    QpluxMethod* m = m_of(d);
    if (!raise_count(m, index)) return 0;
    g_types[static_cast<size_t>(m->base_slot + index)] = type;
    return 1;
}

// The -1 past the last argument is what ends the walk in qplux_desc_arg_count and in
// qplux_build_prototypes.
int16_t m_get_arg_type(const void* d, int32_t index) {
    const QpluxMethod* m = m_of(d);
    if (index < 0 || index >= m->arg_count || m->base_slot < 0) return -1;
    size_t at = static_cast<size_t>(m->base_slot + index);
    return at < g_types.size() ? g_types[at] : -1;
}

// The entries are matched by position, so their order must be that of the members of QpluxDescOps.
const QpluxDescOps kMethodOps = {m_set_name,      m_get_name,     m_get_display_name, m_set_help,
                                 m_get_help,      m_set_arg_count, m_set_arg_name,    m_get_arg_name,
                                 m_set_arg_type,  m_get_arg_type, m_set_string,       m_get_string};

}  // namespace

const QpluxDescOps* qplux_method_ops() { return &kMethodOps; }

// The bases go back to -1, so the next text or type set takes a new share; the old one is not
// reused.
void qplux_method_desc_init(QpluxMethod* d) {
    if (!d) return;
    *d = QpluxMethod{&kMethodOps, QPLUX_GLOBAL, -1, nullptr, 0, -1, -1, 0, 0};
}

void qplux_method_desc_done(QpluxMethod* d) {
    // The texts stay in the pool, which only grows; the descriptor is empty.
    if (d) qplux_method_desc_init(d);
}

void qplux_desc_pool_free() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::string>().swap(g_texts);
    std::vector<int16_t>().swap(g_types);
}

// Counts through the operations alone, so it works for any descriptor kind; it stops at the first
// negative type.
int32_t qplux_desc_arg_count(const void* d, const QpluxDescOps* ops) {
    int32_t n = 0;
    while (n < QPLUX_MAX_ARGS && ops->get_arg_type(d, n) >= 0) ++n;
    return n;
}

// Only a "*" in last position counts as the rest marker.
int qplux_desc_has_rest(const void* d, const QpluxDescOps* ops) {
    int32_t n = qplux_desc_arg_count(d, ops);
    return n > 0 && ops->get_arg_type(d, n - 1) == QPLUX_REST;
}

void qplux_desc_name(const QpluxMethod* d, char* buffer, int32_t size) { m_get_name(d, buffer, size); }
void qplux_desc_help(const QpluxMethod* d, char* buffer, int32_t size) { m_get_help(d, buffer, size); }

// Compares in the pool without a copy. A descriptor that has no share matches no name, not even an
// empty one.
int qplux_desc_name_is(const QpluxMethod* d, const char* name) {
    if (!d || d->base_tag < 0 || !name) return 0;
    size_t at = static_cast<size_t>(d->base_tag + TAG_NAME);
    return at < g_texts.size() && str_compare_nocase(g_texts[at].c_str(), name) == 0;
}
