// Embedded expressions: each expression run of a text object replaced by
// the current value of the expression stored under its tag.
#include "script/embed.h"

#include <climits>

#include "script/ev.h"
#include "script/evrun.h"
#include "script/exvar.h"
#include "shell/intl.h"

namespace {

const EmbedEditor* g_editor = nullptr;
NodeId (*g_resolve)(NodeId) = nullptr;

bool ready() { return g_editor && g_editor->get_mark && g_editor->replace_range; }

// Puts a value into the mark's range as text: a value that is not a
// string is formatted with the number format of the style at the run's
// start, lists with the locale's separator.  The value is not released.
void put_value(void* text, const EdMark& mark, ScriptValue* v) {
    if (ev_type(v) != EV_STRING) {
        uint32_t format = g_editor->number_format_at ? g_editor->number_format_at(text, mark.start) : 0;
        char saved = ev_list_sep_get();
        ev_list_sep_set(intl_list_char());
        ev_value_convert_fmt(v, EV_STRING, g_editor->number_format_at ? 0 : 1, format);
        ev_list_sep_set(saved);
    }
    const char* shown = exvar_lock_text(v);
    g_editor->replace_range(text, shown ? shown : "", mark.start, mark.end);
    exvar_unlock_text(v);
}

// The value of the expression under `tag` in the icon's scope, as text;
// a failed run or a missing attribute shows nothing.
void show_value(void* text, const EdMark& mark, NodeId icon) {
    NodeId owner = g_resolve ? g_resolve(icon) : icon;
    ScriptValue v;
    ev_value_clear(&v);
    uint16_t length = 0;
    if (owner) {
        if (const uint8_t* block = nd_lock_attr(owner, static_cast<uint16_t>(mark.data), &length)) {
            ev_run_block(owner, block, length, &v, 1);
            nd_unlock_attr(owner, static_cast<uint16_t>(mark.data), 0, const_cast<uint8_t*>(block));
        }
    }
    put_value(text, mark, &v);
    ev_value_free(&v);
}

}  // namespace

void embed_set_editor(const EmbedEditor* editor) { g_editor = editor; }
void embed_set_icon_resolver(NodeId (*resolve)(NodeId icon)) { g_resolve = resolve; }

// Marks are read again after every replacement, as a replacement moves
// the marks that follow it.
int embed_update_text(void* text, NodeId icon, int mode) {
    if (!ready()) return 0;
    EdMark m;
    for (int n = 1; g_editor->get_mark(text, n, &m); ++n) {
        if (m.kind != ED_MARK_EXPRESSION) continue;
        if (mode == EMBED_CLEAR || (mode == EMBED_SHOW && m.data == 0)) {
            g_editor->replace_range(text, "", m.start, m.end);
        } else if (mode == EMBED_RESTORE_ESCAPES && m.data == 0) {
            g_editor->replace_range(text, "\\", m.start, m.end);
        } else if (mode == EMBED_SHOW) {
            show_value(text, m, icon);
        }
    }
    return 0;
}

int embed_update_one(void* text, uint16_t tag, NodeId icon) {
    if (!ready()) return -1;
    EdMark m;
    for (int n = 1; g_editor->get_mark(text, n, &m); ++n) {
        if (m.kind == ED_MARK_EXPRESSION && m.data != 0 && static_cast<uint16_t>(m.data) == tag) {
            show_value(text, m, icon);
            break;
        }
    }
    return -1;
}

int embed_set_value(void* text, int id, const ScriptValue* value) {
    if (!ready() || !value || id == 0) return -1;
    EdMark m;
    for (int n = 1; g_editor->get_mark(text, n, &m); ++n) {
        if (m.kind != ED_MARK_EXPRESSION || static_cast<uint16_t>(m.data) != static_cast<uint16_t>(id)) continue;
        ScriptValue copy;
        ev_value_clear(&copy);
        if (ev_value_copy(&copy, value) == 0) put_value(text, m, &copy);
        ev_value_free(&copy);
        break;
    }
    return -1;
}

int embed_count(void* text) {
    if (!ready()) return 0;
    EdMark m;
    int count = 0;
    for (int n = 1; g_editor->get_mark(text, n, &m); ++n) count += m.kind == ED_MARK_EXPRESSION;
    return count;
}

int embed_tag_range(void* text, int* lowest, int* highest) {
    *lowest = INT_MAX;
    *highest = INT_MIN;
    if (!ready()) return 0;
    EdMark m;
    int found = 0;
    for (int n = 1; g_editor->get_mark(text, n, &m); ++n) {
        if (m.kind != ED_MARK_EXPRESSION && m.kind != ED_MARK_PROPERTY) continue;
        found = 1;
        if (m.data < *lowest) *lowest = m.data;
        if (m.data > *highest) *highest = m.data;
    }
    if (!found) *lowest = *highest = 0;
    return found;
}
