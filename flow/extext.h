// Text members of Display icons' graphics: built from the graphic's
// stored text records, their embedded values kept up to date by display
// triggers, and hot text: styles that act as links on a click, a double
// click or the pointer's entry, highlighted while pressed; clicks also
// set the clicked word, line and paragraph variables.
//
// Text member (140 bytes): the text object's record (see present/tobj.h)
// and then 58 i16 member index (its place among the graphic's text
// records), 60 u32 icon, 64 i32 tracking flag, 68 i32 highlighted flag,
// 72 i16 first and 74 i16 end of the pressed hot range, 76 16 bytes of
// the press's mouse data, 92 i32 search-highlight flag, 96 reserved.
#pragma once
#include <cstdint>

#include "present/dobj.h"
#include "present/tobj.h"
#include "store/nd.h"

constexpr uint16_t EXTEXT_RECORD_SIZE = 140;
constexpr int EXTEXT_OFF_INDEX = 58, EXTEXT_OFF_ICON = 60, EXTEXT_OFF_TRACKING = 64, EXTEXT_OFF_HIGHLIGHTED = 68,
              EXTEXT_OFF_FIRST = 72, EXTEXT_OFF_END = 74, EXTEXT_OFF_PRESS = 76, EXTEXT_OFF_SEARCH = 92;
// The longest clicked word kept.
constexpr int EXTEXT_WORD_SIZE = 410;
// Embedded-value tags within this distance register every tag between
// the lowest and the highest; wider spreads register the tags present.
constexpr int EXTEXT_TAG_SPAN = 16;

// Builds a member from a stored text (a block holding the record) and
// appends it to the list: its display-list id, 0 when no edit record can
// be made; *out gets its bounds.  With `register_triggers` the embedded
// values' display triggers are registered on the icon.
uint32_t extext_create_text_object(MemHandle stored, NodeId icon, int file, uint16_t member_flags,
                                   int register_triggers, DisplayList* list, Rect* out, int index);
// The tags whose display triggers a text with embedded values registers:
// every tag from the lowest to the highest when they lie close, else
// those present.  The count written (at most `size`).
int extext_trigger_tags(EditRecord* text, uint16_t* tags, int size);

// Marks the found words of the page search in a member's text in the
// colour (flag 1), or removes the marks (flag 0); 1 when a word was marked.
// A change is followed by message 8.
int extext_mark_search_hits(uint8_t* record, int flag, uint32_t colour);

// The kind handler of text members (handler id DOBJ_HANDLER_TEXT).
int32_t extext_proc(uint8_t* record, int code, DisplayMessage* msg);

// Hover state, reset by the pointer routines: the pointer left hot text;
// a cursor-within hot range may fire again once the pointer is outside.
void extext_clear_inside();
void extext_end_hover();

void extext_register();
