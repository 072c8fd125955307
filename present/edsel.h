// The interactive side of an edit record: the selection with its anchors,
// typed characters, the movement and editing keys, mouse selection by
// character or by word, the selection highlight, the caret, activation
// and the attributes in effect at the selection.
//
// Every call takes the DC the record draws through for its duration (0:
// one of the owner window).  The record's anchor pair is the fixed end of
// a selection being extended: a Shift key or a drag moves the other end.
#pragma once
#include <cstdint>
#include <vector>

#include "present/ed.h"

// Key words: bits 0-15 the character, or the virtual key with bit 16;
// bit 17 Shift (extend the selection), bit 18 Ctrl (move by words).
constexpr uint32_t ED_KEY_VIRTUAL = 0x10000, ED_KEY_SHIFT = 0x20000, ED_KEY_CTRL = 0x40000;
constexpr uint32_t ED_VK_PRIOR = 0x21, ED_VK_NEXT = 0x22, ED_VK_END = 0x23, ED_VK_HOME = 0x24, ED_VK_LEFT = 0x25,
                   ED_VK_UP = 0x26, ED_VK_RIGHT = 0x27, ED_VK_DOWN = 0x28, ED_VK_DELETE = 0x2E;
constexpr int ED_BACKSPACE = 8;

// The attribute bits that can agree over a selection.
constexpr uint32_t ED_ATTRS_ALL = 0x4003FF7F;

// ---- words ----------------------------------------------------------------------------------
// 1 when the character at `text` is punctuation: the C library's class of
// the byte, or on a double-byte code page of the character's half-width
// form (0 for a character without one).
int match_is_punct(const char* text);
// 1 when the character at `text` may stand in a word of letters and
// digits: always off a double-byte code page, and for single-byte
// characters below 0x80; on the Japanese code page for the double-byte
// letters, digits and kana (classes 129, 131, 135 and 193); else 0.  The
// line breaker keeps two such double-byte characters together.
int match_is_wide_alnum(const char* text);
// Kind 1: every byte above 32 is a word byte; kind 0 also leaves out
// punctuation.
constexpr int ED_WORD_SPACES = 1, ED_WORD_PUNCT = 0;
// The word boundary from p backwards (the start of the word holding p) or
// forwards (its end).
int ed_word_boundary(const EditRecord* r, int p, int forward, int kind);

// ---- typing and keys --------------------------------------------------------------------------
// One typed byte: 1 when taken (a double-byte lead byte is held until its
// trail byte comes), 0 for a control byte other than TAB and CR, or 127.
int ed_type_char(EdHandle handle, pf::HDC dc, int byte);
// 1 when the key deleted text; 0 for movement keys and keys not handled.
int ed_handle_edit_key(EdHandle handle, pf::HDC dc, uint32_t key);
// Forgets a held lead byte (a field losing the keyboard, tests).
void ed_reset_typing();

// ---- mouse ------------------------------------------------------------------------------------
void ed_mouse_down(EdHandle handle, pf::HDC dc, int x, int y, int extend, int word_mode);
void ed_mouse_drag(EdHandle handle, pf::HDC dc, int x, int y);

// ---- selection, caret, activation -------------------------------------------------------------
// Clamped; an inactive record asked for (0, the length or more) simply
// selects the whole text.  An active one inverts only what changed and
// redraws the caret.
void ed_set_selection(EdHandle handle, pf::HDC dc, int start, int end);
// A one-pixel caret as high as its line, only while the record is active
// with an empty selection whose point lies in the view (extended by the
// scroll record's added height); placed in the DC's window origin.
void ed_update_caret(EdHandle handle, pf::HDC dc);
// Takes the record's caret away (the record going from the screen).
void ed_hide_caret(EdHandle handle);
// The window of the caret shown last (0 none) and its client position.
pf::HWND ed_caret_window();
pf::POINT ed_caret_position();
// Shows or hides the selection and caret; an activated record laid out
// on another platform is marked for a complete layout.  On a double-byte
// code page the text input follows.
void ed_activate(EdHandle handle, pf::HDC dc, int active);

// ---- attributes at the selection -------------------------------------------------------------
struct EdCharAttrs {
    uint32_t number_format = 0;
    char font[32] = {};
    int16_t size = 0;
    int16_t face = 0;
    uint32_t color = 0;
};
struct EdParaAttrs {
    int16_t alignment = 0;
    int32_t indent = 0, left = 0, right = 0;
    std::vector<int32_t> tabs;   // the caller's own copy
};
struct EdFieldAttrs {
    uint32_t background = 0;
    int16_t draw_mode = 0;
    int16_t line_spacing = 0;
};
// The attributes in effect at the selection (each output may be null);
// the mask of attribute bits that agree over the whole selection.
uint32_t ed_get_selection_attrs(EdHandle handle, EdCharAttrs* chars, EdParaAttrs* para, EdFieldAttrs* field);

// The pointer hides while the learner types; the input layer installs the
// hider (null: none).
void ed_set_hide_pointer(void (*hide)());
