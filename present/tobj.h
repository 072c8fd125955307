// Text display objects: display-list records whose kind data holds an
// edit record.  The handler draws the text (with a frame and scroll bar
// when it scrolls), hit-tests it, tracks the scroll bar, keeps the
// object's bounds in step with the layout (a text that does not scroll
// grows and shrinks with its text) and marks what changed for repainting.
//
// Kind data: 50 u32 edit record handle (0 once freed), 54 u32 auto-height
// flag (set for a text that does not scroll).  The bounds are the text's
// outer rectangle: the view widened by the frame and the scroll bar, with
// the scroll record's added height.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "present/ed.h"
#include "shell/mem.h"

constexpr int TOBJ_OFF_EDIT = DOBJ_HEADER_SIZE;
constexpr int TOBJ_OFF_AUTO_HEIGHT = DOBJ_HEADER_SIZE + 4;
constexpr int TOBJ_DATA_END = DOBJ_HEADER_SIZE + 8;

inline EdHandle tobj_edit(const uint8_t* r) { return mem_get_u32(r + TOBJ_OFF_EDIT); }

// Embedded values live with the scripting engine, which the presentation
// does not call: the program hands in the two operations.
struct TobjEmbedOps {
    // Brings every embedded value of the text up to date for the icon
    // (mode: show, restore escapes, clear).
    void (*update_text)(EditRecord* text, uint32_t icon, int mode) = nullptr;
    // Puts a value (a ScriptValue) into the expression run with the id.
    void (*set_value)(EditRecord* text, int id, const void* value) = nullptr;
};
void tobj_set_embed_ops(const TobjEmbedOps* ops);
const TobjEmbedOps* tobj_embed_ops();

int32_t tobj_handle_message(uint8_t* record, int code, DisplayMessage* msg);
// 1 when the object got an edit record unpacked from the stored text
// with the owner window; the auto-height flag follows the scrolling.
int tobj_load_text(MemHandle stored, int file, pf::HWND owner, uint8_t* record);
// A new block holding the whole text in its stored form, 0 when none.
MemHandle tobj_pack_text(const uint8_t* record, int32_t* size);
int tobj_word_at_point(const uint8_t* record, int x, int y, int* line, int* paragraph, char* word, int size);
// Lays the text out again and marks what changed (a text that got shorter
// has the area below it erased); 0 or the layout error.
int tobj_relayout(uint8_t* record, pf::HDC dc);
// New bounds: at least 20 pixels of text width, the layout's offsets from
// the view kept, the text laid out again; 0 or the layout error (the
// caller then restores the old bounds).
int tobj_set_bounds(uint8_t* record, const Rect& rect);
void tobj_set_added_height(uint8_t* record, int height);
