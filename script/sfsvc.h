// Hooks of the system functions into modules that are built elsewhere and
// may not be part of the program yet.  Each owner installs its hooks from
// its start-up step; tests install doubles.  A hook that is not set gives
// the answer of a run without its owner, as each comment says.
#pragma once
#include <cstdint>

#include "platform/win/types.h"
#include "script/ev.h"
#include "shell/mem.h"
#include "store/nd.h"

class FileSpec;

// A jump to another piece, as the piece-jumps module takes it: the target
// piece, its user record file, the variable list text (null for none), the
// flags (1 restart first, 2 back to a caller, 4 with return, 8 exactly the
// named file) and a spare spec that receives the running piece's spec.
struct SfJumpRequest {
    FileSpec* piece = nullptr;
    FileSpec* records = nullptr;
    const char* variables = nullptr;
    uint16_t flags = 0;
    FileSpec* spare = nullptr;
};

// A method descriptor of the scripting plug-in bridge: its own record.
struct QpluxMethodDesc;

// A hit of the page search, as the found-pages list keeps it.
struct SfFoundPage {
    int32_t page = 0;       // the page (or icon) where the match was found
    int32_t icon = 0;       // the icon whose text matched
    int16_t ordinal = -1;   // text object within the icon's display, -1 none
    int32_t first = 0, last = 0;   // the match's characters
    int32_t how = 0;        // 2 in the text, 4 in the keywords
};

// The asset node of a Sprite icon and the sprite it shows: the sprite
// owner's own objects, only handed back to it.
struct SfAssetNode;
struct SfSprite;

// A registered asset type, as the asset-type registry hands it out.
struct SfAssetType {
    uint32_t symbol = 0;            // the type's name
    int actor_type = 0;             // 1 sprites
    int local = 0;                  // registered for the piece only
    uint8_t class_id[16] = {};
    char display_name[512] = {};    // the type's "displayNameString", "" when it tells none
};

// The asset's answer when it has no such property.
constexpr int32_t SF_VEA_NO_PROPERTY = static_cast<int32_t>(0x800407D5);

struct SfServices {
    // ---- icon, page-context and sprite functions ----
    // Text matching: cuts a title in place at its first comment marker
    // (a backslash takes the next character literally); at most 410 bytes
    // are kept.  Unset: the title stays whole.
    void (*match_strip_comment)(char* title) = nullptr;
    // The response types' handlers: a message (17 show, 18 erase) to the
    // handler of the response's type; 1 when the type has none.  Unset: 1.
    int (*exans_send_to_response_type)(NodeId response, int code, NodeId parent) = nullptr;
    // External events: the diagnostic entry of BackDoor 12, its result in
    // 16 bytes.  Unset: the empty value.
    ScriptValue* (*eevt_catalogue)(ScriptValue* result, int argc, ScriptValue* argv) = nullptr;
    // Sound and movies: stop the playing sound (always when forced); show
    // or restart a Movie icon's movie (3 playing, 4 done at once, else a
    // failure); the layer the icon's next movie object takes.  Unset:
    // nothing.
    void (*exsound_stop)(int force) = nullptr;
    int (*exmovie_show)(NodeId icon) = nullptr;
    void (*exmovie_set_layer_once)(NodeId icon, int32_t layer) = nullptr;
    // Page search: found entry n (1-based; 0 and a cleared entry when out
    // of range); MatchCount; the context texts of entries first..last, each
    // cut to a share of `length`, as a new block (0 when out of range); a
    // search (text, scope, type, partial words, positions, report pages,
    // background) answering the hits found; an icon's keyword list as a
    // new block of NUL-separated words ending in an empty word (0 none).
    // Unset: no found pages, 0, "", 0, no keywords.
    int (*exhylk_get_found_page)(SfFoundPage* out, int n) = nullptr;
    int32_t (*exhylk_get_match_count)() = nullptr;
    MemHandle (*exhylk_get_text_containing)(int32_t first, int32_t last, int32_t length) = nullptr;
    int32_t (*exhylk_find_text)(const char* text, NodeId scope, int type, int partial, int positions,
                                int report_pages, int background) = nullptr;
    MemHandle (*imidx_get_keywords)(NodeId icon, int32_t* size) = nullptr;
    // Sprite assets.  ixasset_get_node finds or makes a Sprite icon's node
    // (a Vea result, 0 on success); ixasset_find_node only finds it;
    // ixasset_get_sprite is the node's sprite (null none).  The asset
    // instance's properties and methods (xasset_*) and the sprite's (slots
    // 3-5 of its interface) take and give runtime values, converted on the
    // owner's side; each answers 0 or a Vea result.  xasset_reload_media
    // loads the instance again.  Unset: no asset node.
    int32_t (*ixasset_get_node)(NodeId icon, int flags, SfAssetNode** out) = nullptr;
    SfAssetNode* (*ixasset_find_node)(NodeId icon) = nullptr;
    SfSprite* (*ixasset_get_sprite)(SfAssetNode* node) = nullptr;
    int32_t (*xasset_get_prop)(SfAssetNode* node, uint32_t symbol, ScriptValue* out) = nullptr;
    int32_t (*xasset_set_prop)(SfAssetNode* node, uint32_t symbol, const ScriptValue* value) = nullptr;
    int32_t (*xasset_call)(SfAssetNode* node, uint32_t method, int argc, const ScriptValue* argv,
                           ScriptValue* out) = nullptr;
    int32_t (*xasset_reload_media)(SfAssetNode* node) = nullptr;
    int32_t (*sprite_get_prop)(SfSprite* sprite, uint32_t symbol, ScriptValue* out) = nullptr;
    int32_t (*sprite_set_prop)(SfSprite* sprite, uint32_t symbol, const ScriptValue* value) = nullptr;
    int32_t (*sprite_call)(SfSprite* sprite, uint32_t method, int argc, const ScriptValue* argv,
                           ScriptValue* out) = nullptr;
    // The asset-type registry: type n (1-based) into *out, 0 past the end.
    int (*xasstreg_get_at)(int n, SfAssetType* out) = nullptr;
    // The plug-in file that supplies a class; nonzero when it cannot be told.
    int (*vea_plux_file_of_type)(const uint8_t class_id[16], char* buffer, int size) = nullptr;

    // Text matching.  match_wildcard: when the pattern matches at the start
    // of [text, end), the address just after the matched part, else null
    // ("?" one character, "*" a run, "\" makes the next character literal;
    // the flags ask for ignoring case and punctuation and for the longest
    // match).  match_next_word: the start of the next word of [text, end)
    // with its length in bytes, null when none is left.  match_count_words:
    // the number of words.  Unset: nothing matches and there are no words.
    const char* (*match_wildcard)(const char* text, const char* end, const char* pattern, int ignore_case,
                                  int ignore_punct, int longest) = nullptr;
    const char* (*match_next_word)(const char* text, const char* end, int* length) = nullptr;
    int (*match_count_words)(const char* text) = nullptr;
    // Word boundaries: match_is_boundary, 1 when the character at p (or
    // the text's end) ends a word; match_is_whole_word, 1 when [start,
    // end) of the text is a whole word (on a single-byte code page only its
    // end is tested).  Unset: every place is a boundary.
    int (*match_is_boundary)(const char* p) = nullptr;
    int (*match_is_whole_word)(const char* text, const char* start, const char* end) = nullptr;

    // The scripting plug-in bridge (tracking functions).  desc_init: a new
    // empty method descriptor (null when memory is short), which desc_done
    // destroys.  find_global_method: fills the descriptor with the global
    // method of that name and, when `plugin` is not null, hands out the
    // publishing plug-in's own object; 0 when found.  call_method: calls a
    // method by name (kind 0 a global method, no plug-in name or object),
    // converting the arguments and the result; the result is the integer 0
    // unless the call succeeds; answers the bridge's code.  Unset: no
    // plug-in publishes any method.
    QpluxMethodDesc* (*qplux_method_desc_init)() = nullptr;
    void (*qplux_method_desc_done)(QpluxMethodDesc* desc) = nullptr;
    int (*qplux_find_global_method)(const char* name, QpluxMethodDesc* desc, void** plugin) = nullptr;
    int (*qplux_call_method)(ScriptValue* result, int argc, int kind, const char* plugin, const char* method,
                             int32_t object, ScriptValue* argv) = nullptr;

    // Path normalisation: a string value's text into the buffer as a
    // Windows path (URLs unchanged, ':'-separated paths converted); the
    // buffer, or null when the value gives no text.  Unset: the text is
    // copied unchanged (cut to size - 1 bytes).
    char* (*xfsp_value_to_local_path)(const ScriptValue* value, char* buffer, int size) = nullptr;

    // Jumps between pieces.  Unset: no jump is posted and ResumeFileName
    // answers "".
    // Items 1 and 2 of a list: the stored references of both specs; 0 or 8.
    int (*jmpfsp_store_refs)(MemHandle list, FileSpec* piece, FileSpec* records) = nullptr;
    // Two new specs from items 1 and 2; 0, or an error with none made.
    int (*jmpfsp_load_refs)(MemHandle list, FileSpec** piece, FileSpec** records) = nullptr;
    // 1 when the target opened.
    int (*jmp_to_piece)(SfJumpRequest* request) = nullptr;
    // Pushes a return point; 1 when pushed.
    int (*jmpstk_push)(FileSpec* piece, FileSpec* records, const char* variables) = nullptr;
    // Pops the top return point into two new specs and at most `size`
    // bytes of its variable list; 1 when popped.
    int (*jmpstk_pop)(FileSpec** piece, FileSpec** records, char* variables, int size) = nullptr;
    // Replaces the return stack by a resume file's content; 1 when read.
    int (*jmpstk_read_file)(FileSpec* spec) = nullptr;
    // The piece of a resume file's top return point as a new spec; 1 when
    // there is one.
    int (*jmpstk_peek_file)(FileSpec* spec, FileSpec** piece) = nullptr;
    // Names a spec as the resume file ("RESUME", type and extension "LM0").
    int (*jmp_make_resume_spec)(FileSpec* spec) = nullptr;

    // The bitmap cache and stored graphics, for Preload and Unload.
    // cache_drop_discarded: drops the entries whose bitmaps the system
    // discarded (bytes freed).  cache_bytes_in_use: bytes the cache holds.
    // cache_drop_key: drops the entries made from one graphic object.
    // cache_flush: empties the cache.  pig_draw_graphic: loads a graphic
    // object charging *allowance (flag 1), and prepares it for display
    // (flag 2); 0 on success, nonzero when it does not fit.
    // pig_prefetch_graphic: hands an icon's graphic to the host to fetch
    // ahead; 0, or 4 out of memory, 15 other store errors.  Unset: success,
    // nothing charged, dropped or fetched; 0 bytes.
    int32_t (*cache_drop_discarded)() = nullptr;
    uint32_t (*cache_bytes_in_use)() = nullptr;
    void (*cache_drop_key)(uint32_t object) = nullptr;
    int (*cache_flush)() = nullptr;
    int (*pig_draw_graphic)(uint32_t object, int64_t* allowance, int flags, NodeId icon) = nullptr;
    int (*pig_prefetch_graphic)(NodeId icon) = nullptr;

    // Sound: exsound_poll services the player during long loops;
    // exsound_get_playing_icon is the icon playing, 0 for none.  Unset:
    // nothing; 0.
    void (*exsound_poll)() = nullptr;
    NodeId (*exsound_get_playing_icon)() = nullptr;

    // External movies of Movie icons with attribute 33: xmo_preload (1 on
    // success), xmo_unload_icon_movie, xmo_unload_all.  Unset: nothing.
    int (*xmo_preload)(NodeId icon) = nullptr;
    void (*xmo_unload_icon_movie)(NodeId icon) = nullptr;
    void (*xmo_unload_all)() = nullptr;

    // Imported media of Movie and Sound icons: preload the data stored
    // with the icon (attribute 54; flag 1 prepares it fully), or release
    // it.  Unset: the icon is counted, nothing loaded.
    int (*media_imported_preload_icon)(NodeId icon, int flag) = nullptr;
    void (*media_imported_unload_icon)(NodeId icon) = nullptr;

    // Sprite assets.  ixasset_preload_icon: loads an icon's asset unless
    // loaded, charging *allowance; 8 only when memory runs out.
    // ixasset_unload_icon: releases an idle asset's instance and its unused
    // content object.  ixasset_total_size: bytes of the loaded asset media.
    // ixasset_drop_idle: releases every idle asset.  Unset: Sprite icons
    // are only counted; 0 bytes.
    int (*ixasset_preload_icon)(NodeId icon, int64_t* allowance) = nullptr;
    void (*ixasset_unload_icon)(NodeId icon) = nullptr;
    int64_t (*ixasset_total_size)() = nullptr;
    void (*ixasset_drop_idle)() = nullptr;

    // ---- general and graphics functions ----
    // The menu bar (keys and menus): whether it shows, and whether it lies
    // over the presentation as an overlay.  Unset: no menu bar.
    int (*exmenu_bar_shown)() = nullptr;
    int (*exmenu_bar_overlay)() = nullptr;
    // Click tracking.  exclick_get_last_click: the last click's position
    // in the presentation window and its tick (0 when none); answers 1 for
    // a double click.  exclick_start_custom: captures the mouse and hands
    // each pointer move and the release to the callbacks (with `data`);
    // 1 when captured.  Unset: there is no click, so the interactive
    // drawing functions do nothing.
    int (*exclick_get_last_click)(pf::POINT* point, uint32_t* tick) = nullptr;
    int (*exclick_start_custom)(void (*move)(int x, int y, void* data), void (*release)(int x, int y, void* data),
                                void* data) = nullptr;
    // Sound icons: play (waiting as the icon says), pause or resume the
    // playing sound, seek it to a position in samples, and the samples of
    // an icon's sound in a number of milliseconds (1 when known).  Unset:
    // nothing happens.
    int (*exsound_play_icon)(NodeId icon, int wait) = nullptr;
    int (*exsound_pause)(int pause) = nullptr;
    int (*exsound_seek)(int32_t samples) = nullptr;
    int (*exsound_ms_to_samples)(NodeId icon, int32_t ms, int32_t* samples) = nullptr;
    // Movie icons: restart, freeze or unfreeze, go to a 1-based frame, and
    // the instance value of an external movie driver (0 for none).  Unset:
    // nothing happens; 0.
    int (*exmovie_restart)(NodeId icon) = nullptr;
    int (*exmovie_freeze)(NodeId icon, int freeze) = nullptr;
    int (*exmovie_seek)(NodeId icon, int32_t frame) = nullptr;
    int32_t (*xmo_instance_value)(NodeId icon) = nullptr;
    // Video icons: start, stop, seek the driver to a frame (at least 1),
    // open the video control palette.  Unset: nothing happens.
    int (*vdo_play_icon)(NodeId icon, int flags) = nullptr;
    void (*vdo_stop)() = nullptr;
    int (*vdo_search_frame)(int32_t frame) = nullptr;
    void (*vdo_open_control_window)(NodeId icon) = nullptr;
    // Media readers: the class name of the reader that takes an embedded
    // media payload of the icon (null data: the icon's own media), whose
    // part after the first "_" is the format; 1 when a reader took it.
    // Unset: no reader, the format is "UNK".
    int (*media_reader_class_name)(NodeId icon, const uint8_t* data, uint32_t size, char* out, int out_size) = nullptr;
    // External files: the path text of the external file an embedded media
    // payload of the icon (null data: the icon's own media) refers to; 1
    // when its media lives in an external file.  Unset: "" and internal.
    int (*xfsp_extfile_get_text)(NodeId icon, const uint8_t* data, uint32_t size, char* out, int out_size) = nullptr;
};

// Hooks that are set in `s` replace the current ones, null ones keep them;
// a null `s` clears them all.
void evsf_set_services(const SfServices* s);
const SfServices& evsf_services();
