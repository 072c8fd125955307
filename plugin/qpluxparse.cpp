// The msgTable entry parser and the help texts of entries.  A table is a
// sequence of lines; "--" starts a comment to the end of a line, and blank
// and comment-only lines are skipped between entries.  An entry is an
// optional kind marker ("*" global, "+" plug-in method), an optional "/",
// the method name and up to 32 arguments, each an optional type word and
// a name, separated by commas.
#include <cstring>
#include <string>

#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "shell/str.h"

namespace {

// A position in text owned by the caller. The text ends at `end` or at the first NUL, whichever
// comes first, and c() gives NUL beyond `end`, so looking ahead by one needs no check of its own.
struct Cursor {
    const char* p;
    const char* end;
    bool at_end() const { return p >= end || *p == '\0'; }
    char c(size_t k = 0) const { return p + k < end ? p[k] : '\0'; }
};

// The full-width space of a double-byte code page is a blank too.
int wide_blank(const Cursor& t) {
    // The result is the width to skip, 2 bytes or 0. A lead byte that is last in the text is no
    // blank, since c(1) is then NUL.
    return str_is_dbcs_code_page() && static_cast<uint8_t>(t.c()) == 0x81 && static_cast<uint8_t>(t.c(1)) == 0x40
               ? 2
               : 0;
}

bool line_end(char c) { return c == '\r' || c == '\n'; }
bool at_comment(const Cursor& t) { return t.c() == '-' && t.c(1) == '-'; }

void skip_blanks(Cursor& t) {
    while (!t.at_end()) {
        if (t.c() == ' ' || t.c() == '\t') ++t.p;
        else if (int w = wide_blank(t)) t.p += w;
        else break;
    }
}

// Stops on the line end, not past it; skip_empty_lines takes it from there.
void skip_to_line_end(Cursor& t) {
    while (!t.at_end() && !line_end(t.c())) ++t.p;
}

// Past the line end and every blank or comment-only line after it.
void skip_empty_lines(Cursor& t) {
    for (;;) {
        while (!t.at_end() && line_end(t.c())) ++t.p;
        // The probe looks past the blanks first, so a line that turns out to hold an entry is left
        // with the cursor at its start, indentation included.
        Cursor probe = t;
        skip_blanks(probe);
        if (probe.at_end()) {
            t = probe;
            return;
        }
        if (line_end(probe.c())) {
            t = probe;
            continue;
        }
        // The cursor lands on the comment's line end, which the next turn passes, so each turn
        // moves forward.
        if (at_comment(probe)) {
            skip_to_line_end(probe);
            t = probe;
            continue;
        }
        return;
    }
}

// A single "-" ends a word too: "get-name" reads as the method "get" with an argument "name". A
// "*" does not, which lets read_word return it as the rest type.
bool word_end(const Cursor& t) {
    char c = t.c();
    return t.at_end() || c == '\t' || line_end(c) || c == ' ' || c == ',' || c == '-' || wide_blank(t);
}

// A word, cut to 255 bytes (the rest is passed over).
std::string read_word(Cursor& t) {
    std::string w;
    while (!word_end(t)) {
        if (w.size() < QPLUX_NAME_MAX) w += t.c();
        ++t.p;
    }
    return w;
}

// Returns -1 for a word that is no type, which callers take to be a name.
int16_t type_of(const std::string& w) {
    static const struct {
        const char* word;
        int16_t type;
    } kWords[] = {{"integer", QPLUX_INTEGER}, {"int", QPLUX_INTEGER}, {"float", QPLUX_FLOAT},
                  {"string", QPLUX_STRING},   {"symbol", QPLUX_SYMBOL}, {"object", QPLUX_OBJECT},
                  {"any", QPLUX_ANY},         {"*", QPLUX_REST},        {"boolean", QPLUX_BOOLEAN},
                  {"rect", QPLUX_RECT},       {"point", QPLUX_POINT},   {"list", QPLUX_LIST}};
    for (const auto& k : kWords)
        if (str_compare_nocase(w.c_str(), k.word) == 0) return k.type;
    return -1;
}

// The kind marker: exactly "*" or "+"; any other run is left for the name.
int16_t read_marker(Cursor& t) {
    // Works on a copy, so a run that is no marker costs nothing: "*foo" is the global "foo", but
    // "**foo" stays whole as the name of an instance method. The at_end test also keeps NUL from
    // strchr, which would find it in the string's terminator.
    Cursor run = t;
    while (!run.at_end() && std::strchr("*+,-", run.c())) ++run.p;
    size_t n = static_cast<size_t>(run.p - t.p);
    if (n == 1 && (t.c() == '*' || t.c() == '+')) {
        int16_t kind = t.c() == '*' ? QPLUX_GLOBAL : QPLUX_PLUGIN;
        t = run;
        return kind;
    }
    return QPLUX_INSTANCE;
}

struct Argument {
    int16_t type;
    std::string name;
};

// Reads the arguments up to a comment or the line's end.
void read_arguments(Cursor& t, int16_t kind, Argument* args, int* count) {
    *count = 0;
    while (*count < QPLUX_MAX_ARGS) {
        skip_blanks(t);
        if (t.at_end() || line_end(t.c()) || at_comment(t)) return;
        // Empty arguments are dropped, not counted: "a,,b" gives two. A "-" here is single, as
        // at_comment was tested before.
        if (t.c() == ',' || t.c() == '-') {   // an empty argument
            ++t.p;
            continue;
        }
        // The current character ends no word at this point, so at least one byte is read and the
        // loop cannot stall.
        std::string w = read_word(t);
        Argument a{type_of(w), {}};
        if (a.type >= 0) {
            // The name after a type word is optional: another type word
            // starts the next argument.
            Cursor probe = t;
            skip_blanks(probe);
            std::string next = read_word(probe);
            // "integer x" is one argument named x; "integer string s" is an unnamed integer and
            // then a string s, because the cursor moves to the probe only when the next word is a
            // name. A comma right after the type leaves `next` empty.
            if (!next.empty() && type_of(next) < 0) {
                a.name = next;
                t = probe;
            }
        } else {
            // An untyped first argument of an instance or plug-in method, such as "me", stands for
            // the object itself.
            bool object_first = *count == 0 && (kind == QPLUX_INSTANCE || kind == QPLUX_PLUGIN);
            a.type = object_first ? QPLUX_OBJECT : QPLUX_ANY;
            a.name = w;
        }
        args[(*count)++] = a;
        skip_blanks(t);
        // The comma is optional: "integer a integer b" also gives two arguments.
        if (t.c() == ',') ++t.p;
    }
    while (!t.at_end() && !line_end(t.c()) && !at_comment(t)) ++t.p;
}

// Drops "--" and the blanks after it, and leaves the cursor on the line end. The result is empty
// both for no comment and for a bare "--".
std::string read_comment(Cursor& t) {
    if (!at_comment(t)) return {};
    t.p += 2;
    skip_blanks(t);
    const char* from = t.p;
    skip_to_line_end(t);
    return std::string(from, t.p);
}

std::string load(int id) {
    char b[256] = {};
    str_load(b, sizeof b, id, 0);
    return b;
}

void append_argument(std::string& out, int16_t kind, const char* owner, int i, int16_t type, const std::string& name) {
    // The bracket opens before the comma, so that the comma is optional with the rest: arguments a
    // and * after "foo(" give "foo(a[, *])".
    if (type == QPLUX_REST) out += "[";
    if (i > 0) out += ", ";
    // Indexed by type code, so the order must follow the QPLUX_ type constants up to QPLUX_LIST.
    static const char* const kWords[] = {"integer", "float", "string", "symbol", "object", "any",
                                         "*",       "boolean", "rect", "point",  "list"};
    switch (type) {
        case QPLUX_STRING: out += "\"" + (name.empty() ? std::string("string") : name) + "\""; break;
        case QPLUX_OBJECT:
            // A first object argument adds nothing, since the opening part of the prototype
            // already names the object or plug-in.
            if (i > 0) out += kind == QPLUX_INSTANCE ? load(QPLUX_STR_OBJECT) : std::string(owner);
            break;
        case QPLUX_REST: out += "*]"; break;
        default:
            if (type >= 0 && type <= QPLUX_LIST) out += name.empty() ? std::string(kWords[type]) : name;
            break;
    }
}

}  // namespace

// Reads name and arguments back from the descriptor, so they must be set before. For "+scale me,
// integer n" of plug-in Box the loaded function name is followed by ("Box", "scale", n): argument
// 0 adds nothing and argument 1 adds ", n".
void qplux_build_prototypes(void* desc, const QpluxDescOps* ops, int16_t kind, const char* owner,
                            const char* comment, int markers, uint32_t* new_flag, uint32_t* forget_flag) {
    owner = owner ? owner : "";
    char name[QPLUX_NAME_MAX + 1];
    ops->get_name(desc, name, sizeof name);
    std::string out;
    bool is_new = str_compare_nocase(name, "new") == 0, is_forget = str_compare_nocase(name, "forget") == 0;
    // "new" and "forget" are tested before the kind, so a marker on them does not change their
    // prototype. The flags are only set here, never cleared.
    if (is_new) {
        out = load(QPLUX_STR_NEW_OBJECT) + "(\"" + owner + "\"";
        if (new_flag) *new_flag = 1;
    } else if (is_forget) {
        out = load(QPLUX_STR_DELETE_OBJECT) + "(" + load(QPLUX_STR_OBJECT);
        if (forget_flag) *forget_flag = 1;
    } else if (kind == QPLUX_INSTANCE) {
        out = load(QPLUX_STR_CALL_OBJECT) + "(" + load(QPLUX_STR_OBJECT) + ", \"" + name + "\"";
    } else if (kind == QPLUX_PLUGIN) {
        out = load(QPLUX_STR_CALL_PARENT) + "(\"" + owner + "\", \"" + name + "\"";
    } else {
        out = std::string(name) + "(";
    }
    for (int i = 0; i < QPLUX_MAX_ARGS; ++i) {
        int16_t type = ops->get_arg_type(desc, i);
        if (type < 0) break;
        char arg[QPLUX_NAME_MAX + 1];
        ops->get_arg_name(desc, i, arg, sizeof arg);
        append_argument(out, kind, owner, i, type, arg);
    }
    out += ")";
    // The entry's own comment takes the place of the standard help text, even when it is empty.
    if (comment) {
        out += " -- ";
        out += comment;
    } else if (markers && (is_new || is_forget)) {
        out += load(is_new ? QPLUX_STR_NEW_HELP : QPLUX_STR_FORGET_HELP) + owner;
    }
    // Cut here as well, so that operations of another descriptor kind get no more than
    // QPLUX_HELP_MAX bytes with the NUL.
    if (out.size() > QPLUX_HELP_MAX - 1) out.resize(QPLUX_HELP_MAX - 1);
    ops->set_help(desc, out.c_str());
}

// Returns 1 when the descriptor was filled, and 0 both at the end of the text and for a line
// without a name. The cursor moves in each case.
int qplux_parse_entry(const char** cursor, const char* end, void* desc, const QpluxDescOps* ops, const char* owner,
                      int markers, int16_t* kind) {
    Cursor t{*cursor, end};
    skip_empty_lines(t);
    *cursor = t.p;
    if (t.at_end()) return 0;
    const char* entry = t.p;
    skip_blanks(t);
    // Without markers a leading "*" or "+" is not taken off and becomes part of the name.
    int16_t k = markers ? read_marker(t) : static_cast<int16_t>(QPLUX_UNMARKED);
    skip_blanks(t);
    if (t.c() == '/') ++t.p;
    std::string name = read_word(t);
    if (name.empty()) {
        Cursor line{entry, end};
        skip_to_line_end(line);
        // The alert quotes at most the first 63 bytes of the line.
        std::string text(entry, static_cast<size_t>(line.p - entry) < 63 ? line.p : entry + 63);
        qplux_alert(9, owner ? owner : "", text.c_str());
        // The bad line is passed over, or the next call would stop at it again.
        skip_empty_lines(line);
        *cursor = line.p;
        return 0;
    }
    Argument args[QPLUX_MAX_ARGS];
    int count = 0;
    read_arguments(t, k, args, &count);
    // Noted before the comment is read, because an empty string alone could not tell a bare "--"
    // from no comment.
    bool has_comment = at_comment(t);
    std::string comment = read_comment(t);
    ops->set_name(desc, name.c_str());
    // set_arg_count refuses a full list, so that one starts from 0 and set_arg_type raises the
    // count in the loop below. Setting it first also drops a longer count left in the descriptor.
    ops->set_arg_count(desc, count < QPLUX_MAX_ARGS ? count : 0);
    for (int i = 0; i < count; ++i) {
        ops->set_arg_type(desc, i, args[i].type);
        ops->set_arg_name(desc, i, args[i].name.c_str());
    }
    if (kind) *kind = k;
    uint32_t* flags[2] = {nullptr, nullptr};
    // Only a descriptor with the bridge's own operations is known to be a QpluxMethod; any other
    // stays opaque and gets its kind through the `kind` pointer alone.
    if (ops == qplux_method_ops()) {
        auto* m = static_cast<QpluxMethod*>(desc);
        m->kind = k;
        flags[0] = &m->new_flag;
        flags[1] = &m->forget_flag;
    }
    qplux_build_prototypes(desc, ops, k, owner, has_comment ? comment.c_str() : nullptr, markers, flags[0], flags[1]);
    skip_empty_lines(t);
    *cursor = t.p;
    return 1;
}

int qplux_parse_method_entry(const char** cursor, const char* end, QpluxMethod* desc, VeaDict* registration,
                             const char* owner, int markers) {
    // Only the pointer is stored: no reference is added here, and it is set even when no entry
    // follows.
    desc->registration = registration;
    return qplux_parse_entry(cursor, end, desc, qplux_method_ops(), owner, markers, nullptr);
}

// ---- the header ---------------------------------------------------------------------

// "plux" and the plug-in's name; the cursor moves past the header line.
// Empty when there is no header.
std::string qplux_parse_header(const char** cursor, const char* end) {
    Cursor t{*cursor, end};
    skip_empty_lines(t);
    skip_blanks(t);
    // Without the word "plux" the cursor stays where it was, so the caller can still read the text
    // from there.
    if (str_compare_nocase(read_word(t).c_str(), "plux") != 0) return {};
    skip_blanks(t);
    // The name is a single word: in "plux Box -- note" it is "Box", and the rest of the line is
    // ignored. A "plux" without a name also returns empty, but with the cursor moved on.
    std::string name = read_word(t);
    skip_to_line_end(t);
    skip_empty_lines(t);
    *cursor = t.p;
    return name;
}

// Works on its own copy of the position, so asking does not move the caller's cursor.
bool qplux_text_done(const char* cursor, const char* end) {
    Cursor t{cursor, end};
    skip_empty_lines(t);
    return t.at_end();
}
