// Embedded expressions: values shown in text in place of the expressions
// an author wrote between braces.  The text object marks each expression
// with a range mark of kind 4 whose data is the attribute tag of the
// compiled block (0 for an escape run: the author's backslash before a
// brace).  The text editor is reached through a small table of operations.
#pragma once
#include <cstdint>

#include "store/nd.h"

struct EdMark {
    int16_t start;
    int16_t end;
    int16_t data;
    int16_t data2;
    uint8_t kind;
    uint8_t spare;
};

constexpr uint8_t ED_MARK_EXPRESSION = 4;
constexpr uint8_t ED_MARK_PROPERTY = 5;

struct EmbedEditor {
    // The n-th mark (1-based): 1, or 0 past the last one.
    int (*get_mark)(void* text, int n, EdMark* out);
    // Replaces the characters from start up to end, moving later marks.
    void (*replace_range)(void* text, const char* replacement, int start, int end);
    // The number format word of the style in effect at a position.
    uint32_t (*number_format_at)(void* text, int position);
};
void embed_set_editor(const EmbedEditor* editor);
// The library icon that a linked icon shows; the icon itself otherwise, 0
// when the link is unresolved.
void embed_set_icon_resolver(NodeId (*resolve)(NodeId icon));

constexpr int EMBED_SHOW = 0;
constexpr int EMBED_RESTORE_ESCAPES = 1;
constexpr int EMBED_CLEAR = 2;

int embed_update_text(void* text, NodeId icon, int mode);
int embed_update_one(void* text, uint16_t tag, NodeId icon);
// Puts the value (formatted as embedded values are) into the expression
// run whose tag is `id`; -1.
struct ScriptValue;
int embed_set_value(void* text, int id, const ScriptValue* value);
int embed_count(void* text);
int embed_tag_range(void* text, int* lowest, int* highest);
