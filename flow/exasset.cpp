// Sprite icon properties and methods, and the listing of the sprite asset
// types.  The asset nodes, their instances and the sprites belong to the
// sprite owner; every call goes through its hooks, and without them a
// Sprite icon has no asset node.
#include "flow/exasset.h"

#include <cctype>
#include <string>

#include "flow/sficon.h"
#include "script/evsf.h"
#include "script/exeval.h"
#include "script/exvars.h"
#include "script/sfstrint.h"
#include "script/sfsvc.h"
#include "shell/symd.h"

namespace {

// Routes reads, writes and calls on a Sprite icon to the hooks of the services table, testing that
// each hook is present before calling it. The icon-property functions make the asset node when it
// is missing, while the script functions work only on a node that already exists. The property and
// call hooks answer 0 for success, and a failed read or call leaves the empty value. Where the
// node has no filename property of its own, the icon's external file name stands in for it.
// Scripts reach the four sprite functions only after exasset_install has run.
constexpr int kMaxMethodArgs = 10;

const SfServices& svc() { return evsf_services(); }

bool is_sprite(NodeId icon) { return nd_is_valid(icon) && nd_get_type(icon) == ICON_SPRITE; }

// Symbols are names of any letter case.
bool symbol_named(uint32_t symbol, const char* name) {
    char text[64];
    // Symbol 0, or one without text, matches no name.
    if (!symbol || symd_symbol_to_string(symbol, text, sizeof text) <= 0) return false;
    size_t i = 0;
    // Only the symbol's text is lowered, so the name must be given in lower case: the symbol
    // FileName matches "filename".
    for (; text[i] && name[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != name[i]) return false;
    // Both texts must end together: the symbol "file" ends at index 4, where "filename" still has
    // an n, so they differ.
    return text[i] == name[i];
}

// The node of a Sprite icon, made when missing.
SfAssetNode* node_made(NodeId icon) {
    // The making hook is preferred, and its failure gives null without trying the other one. Only
    // when it is not installed does the lookup of an existing node serve instead.
    if (svc().ixasset_get_node) {
        SfAssetNode* node = nullptr;
        if (svc().ixasset_get_node(icon, 0, &node) == 0) return node;
        return nullptr;
    }
    return svc().ixasset_find_node ? svc().ixasset_find_node(icon) : nullptr;
}

// The node only when it exists already.
SfAssetNode* node_found(NodeId icon) {
    // The type test comes first, so the hook is asked about valid Sprite icons only.
    return is_sprite(icon) && svc().ixasset_find_node ? svc().ixasset_find_node(icon) : nullptr;
}

// Null when the icon is no Sprite, has no node yet or a hook is absent, so callers need a single
// test.
SfSprite* sprite_of(NodeId icon) {
    SfAssetNode* node = node_found(icon);
    return node && svc().ixasset_get_sprite ? svc().ixasset_get_sprite(node) : nullptr;
}

void reload(SfAssetNode* node) {
    if (svc().xasset_reload_media) svc().xasset_reload_media(node);
}

// The value's text as the icon's external file name.
void store_file_name(NodeId icon, const ScriptValue* value) {
    ScriptValue text;
    ev_value_clear(&text);
    // The conversion to text works on a copy, which leaves the caller's value as it was.
    ev_value_copy(&text, value);
    ev_value_convert(&text, EV_STRING);
    std::string name = sfstr_arg(1, &text, 0);
    ev_value_free(&text);
    // The name is cut before it is stored, so the variable receives at most EXASSET_FILE_NAME_MAX
    // characters.
    sfstr_cut(name, EXASSET_FILE_NAME_MAX);
    ScriptValue stored;
    ev_value_clear(&stored);
    ev_value_set_text(&stored, name.c_str());
    exvar_store_value(icon, EXASSET_FILE_VARIABLE, &stored);
    ev_value_free(&stored);
}

// The symbol argument i, 0 when it is not a symbol.
uint32_t symbol_arg(int argc, const ScriptValue* argv, int i) {
    return i < argc && ev_type(&argv[i]) == EV_SYMBOL ? ev_get_word(&argv[i]) : 0;
}

NodeId icon_arg(int argc, const ScriptValue* argv) { return static_cast<NodeId>(sfstr_int_arg(argc, argv, 0, 0)); }

int32_t sf_set_sprite_property(int argc, ScriptValue* argv) {
    // The value is read from argv[2], so fewer than three arguments count as no sprite.
    SfSprite* sprite = argc >= 3 ? sprite_of(icon_arg(argc, argv)) : nullptr;
    if (!sprite || !svc().sprite_set_prop) return 0;
    // The hook's 0 for success becomes the script's 1.
    return svc().sprite_set_prop(sprite, symbol_arg(argc, argv, 1), &argv[2]) == 0 ? 1 : 0;
}

ScriptValue* sf_get_sprite_property(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    SfSprite* sprite = sprite_of(icon_arg(argc, argv));
    // A failing hook may have written part of a result, so the result is emptied again.
    if (sprite && svc().sprite_get_prop && svc().sprite_get_prop(sprite, symbol_arg(argc, argv, 1), result) != 0)
        ev_value_clear(result);
    return result;
}

// The first two arguments are the icon and the method, and the rest go to the method, held between
// 0 and kMaxMethodArgs: 5 arguments pass 3, 14 pass 10, and 1 passes 0.
int method_argc(int argc) {
    int n = argc - 2;
    return n < 0 ? 0 : n > kMaxMethodArgs ? kMaxMethodArgs : n;
}

ScriptValue* sf_call_icon(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    SfAssetNode* node = node_found(icon_arg(argc, argv));
    if (node && svc().xasset_call &&
        svc().xasset_call(node, symbol_arg(argc, argv, 1), method_argc(argc), argv + 2, result) != 0)
        ev_value_clear(result);
    return result;
}

ScriptValue* sf_call_sprite(ScriptValue* result, int argc, ScriptValue* argv) {
    ev_value_clear(result);
    SfSprite* sprite = sprite_of(icon_arg(argc, argv));
    if (sprite && svc().sprite_call &&
        svc().sprite_call(sprite, symbol_arg(argc, argv, 1), method_argc(argc), argv + 2, result) != 0)
        ev_value_clear(result);
    return result;
}

// The indent is added after the line break, so it belongs to whatever is appended next. The last
// line of a type ends in a bare return instead, which puts the next type's name back at the
// margin.
void append_line(std::string* out, const char* text) {
    *out += text;
    *out += "\r    ";
}

}  // namespace

int exasset_set_icon_property(NodeId icon, uint32_t symbol, const ScriptValue* value) {
    if (!is_sprite(icon)) return 0;
    SfAssetNode* node = node_made(icon);
    // From here on the answer is 1 even when nothing could be set; 0 is kept for an icon that is
    // not a Sprite.
    if (!node || !svc().xasset_set_prop) return 1;
    int32_t rc = svc().xasset_set_prop(node, symbol, value);
    bool file_name = symbol_named(symbol, "filename");
    // Only the answer "no such property" leads to the icon's own file name; other errors change
    // nothing.
    if (rc == SF_VEA_NO_PROPERTY) {
        if (file_name && nd_has_external_media(icon)) {
            store_file_name(icon, value);
            reload(node);
        }
    } else if (rc == 0 && (file_name || symbol_named(symbol, "pathname"))) {
        // A new file or path takes effect only when the media is loaded again.
        reload(node);
    }
    return 1;
}

int exasset_get_icon_property(NodeId icon, uint32_t symbol, ScriptValue* out) {
    ev_value_clear(out);
    if (!is_sprite(icon)) return 0;
    SfAssetNode* node = node_made(icon);
    if (!node || !svc().xasset_get_prop) return 1;
    int32_t rc = svc().xasset_get_prop(node, symbol, out);
    if (rc == 0) return 1;
    ev_value_clear(out);
    // Other failures, and properties other than filename, end with the empty value set just above.
    if (rc != SF_VEA_NO_PROPERTY || !nd_has_external_media(icon) || !symbol_named(symbol, "filename")) return 1;
    ScriptValue stored;
    // A stored name, as written by store_file_name, wins over the icon's file-name expression.
    if (exvar_get_stored_value(icon, EXASSET_FILE_VARIABLE, &stored) && !ev_value_is_empty(&stored)) {
        ev_value_copy(out, &stored);
    } else {
        exeval_eval_property(icon, EXASSET_ATTR_FILE_EXPRESSION, out, icon);
    }
    ev_value_convert(out, EV_STRING);
    return 1;
}

// Each sprite type: its name, then its display name, its plug-in file and
// where it is registered, indented below it.
MemHandle exasset_type_list() {
    if (!svc().xasstreg_get_at) return 0;
    std::string out;
    // Types are numbered from 1, and the first number the hook refuses ends the list.
    for (int n = 1;; ++n) {
        SfAssetType type;
        if (!svc().xasstreg_get_at(n, &type)) break;
        if (type.actor_type != 1) continue;
        char name[256];
        if (symd_symbol_to_string(type.symbol, name, sizeof name) <= 0) name[0] = 0;
        append_line(&out, name);
        // The name comes from a fixed-size field, so it is terminated here before it is read as
        // text.
        type.display_name[sizeof type.display_name - 1] = 0;
        append_line(&out, type.display_name[0] ? type.display_name : "???");
        char file[260] = {};
        bool known = svc().vea_plux_file_of_type && svc().vea_plux_file_of_type(type.class_id, file, sizeof file) == 0;
        file[sizeof file - 1] = 0;
        append_line(&out, known && file[0] ? file : "???");
        out += type.local ? "local" : "global";
        out += '\r';
    }
    return out.empty() ? 0 : sfstr_block(out);
}

void exasset_install() {
    evsf_set_handler(31205, {.integer = sf_set_sprite_property});
    evsf_set_handler(31206, {.value = sf_get_sprite_property});
    evsf_set_handler(31207, {.value = sf_call_icon});
    evsf_set_handler(31208, {.value = sf_call_sprite});
}
