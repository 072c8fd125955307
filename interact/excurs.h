// Cursors over responses: the mouse cursor chosen for the point under it
// (a display object's own cursor first, then a tracked response area's),
// the cursor-enter responses that match as soon as the mouse enters them,
// and the cache of response areas computed from expressions.
//
// Tracked areas: 10-byte elements, u16 flags, i32 response, i32 its
// interaction; found by the response.  Area cache: 20-byte elements sorted
// by response, i32 response then left, top, right, bottom.  Module 18
// keeps both as user records (24-byte block: 16 reserved bytes, then u16
// record and u16 count of each table).
#pragma once
#include <cstdint>

#include "platform/gdi/gdi.h"
#include "present/curs.h"
#include "store/exmsg.h"
#include "store/nd.h"

constexpr uint16_t EXCURS_SHOW_CURSOR = 0x01, EXCURS_ENTER = 0x02, EXCURS_TRACKING = 0x04, EXCURS_ENABLED = 0x08;
constexpr int EXCURS_AREA_SIZE = 10, EXCURS_CACHE_SIZE = 20;
constexpr int EXCURS_STATE_SIZE = 24, EXCURS_VERSION = 24;
// A click area or hot object matches on entering when the first option is
// set and the second clear.
constexpr uint32_t EXCURS_PROP_ENTER = 0x10b0520, EXCURS_PROP_NOT_ENTER = 0x10b0780;
constexpr uint16_t EXCURS_EXPR_ACTIVE = 1008;
// Cursor kinds besides built-in (0) and custom (1): none asked (the
// default), and hidden.
constexpr int32_t EXCURS_KIND_DEFAULT = -1, EXCURS_KIND_HIDDEN = -2;
// The display-object message that asks for an object's cursor.
constexpr int EXCURS_MSG_MOUSE_OVER = 47;
// The ObjectMatched triggers marked when a hot object is entered.
constexpr int EXCURS_TRIGGER_OBJECT_MATCHED = 8328, EXCURS_TRIGGER_OBJECT_MATCHED_ID = 8443;

void excurs_track_area(NodeId response, int position, uint16_t flags);
int excurs_is_tracked(NodeId response);
void excurs_set_tracking(NodeId response, int on);
void excurs_set_enabled(NodeId response, int on);
void excurs_untrack_area(NodeId response);
// The cursor for the point (null: the mouse), then the cursor-enter test:
// 1 when a cursor-enter response was found.
int excurs_update(const pf::POINT* point, int check, int fire);
void excurs_reset();
void excurs_hide_cursor();
int excurs_cursor_hidden();
void excurs_note_reset();
int excurs_is_cursor_enter(NodeId response);
void excurs_cache_area(NodeId response, const pf::RECT& area);
int excurs_cached_area(NodeId response, pf::RECT* out);
void excurs_forget_area(NodeId response);
void excurs_mouse_position(pf::POINT* out);

// The cursor chosen for a point (kind EXCURS_KIND_DEFAULT: none asked),
// and the first tracked response at the point with every bit of the mask.
CursRef excurs_cursor_at(int x, int y);
NodeId excurs_search(uint16_t mask, int x, int y);
// The cursor shown for responses now.
CursRef excurs_shown_cursor();
// The tracked elements in order, as (flags, response) pairs; tests and the
// fuzz target.
int excurs_area_count();
uint16_t excurs_area_flags(int position, NodeId* response);

int excurs_state(ModuleStateMessage* message);
// Joins the run: module 18, the entry field's pointer hook and the
// kernel's response-cursor hooks.  0, or -1 when the table is taken.
int excurs_register();
void excurs_unregister();
