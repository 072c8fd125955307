// What the response modules share: the dispatcher's walk, the options
// they read, the flag bits they keep and the type handlers.
#pragma once
#include <cstdint>

#include "interact/exans.h"

// Options of responses and interactions.
constexpr uint32_t EXANS_PROP_PERPETUAL = 0x1000102;
constexpr uint32_t EXANS_PROP_ANY_TEXT = 0x1010102;
constexpr uint32_t EXANS_PROP_INCREMENTAL = 0x1010204;
constexpr uint32_t EXANS_PROP_CLOCK_PAUSE = 0x1010430;
constexpr uint32_t EXANS_PROP_CLOCK_RESTART = 0x1010640;
constexpr uint32_t EXANS_PROP_CLOCK_SHOWN = 0x1010780;
constexpr uint32_t EXANS_PROP_COND_MODE = 0x10106c0;
constexpr uint32_t EXANS_PROP_ANY_OBJECT = 0x1090520;
constexpr uint32_t EXANS_PROP_TARGET_MOVE = 0x10906c0;
constexpr uint32_t EXANS_PROP_MARKED = 0x10b0308;
constexpr uint32_t EXANS_PROP_ENTER = 0x10b0520;
constexpr uint32_t EXANS_PROP_DOUBLE = 0x10b0780;
constexpr uint32_t EXANS_PROP_CURSOR = 0x3090002;
constexpr uint32_t EXANS_PROP_NO_EMPTY = 0x2070102;      // interaction: empty text never matches
constexpr uint32_t EXANS_PROP_ERASE_FIELD = 0x2070204;   // interaction: the field goes when left
// Expressions.
constexpr uint16_t EXANS_EXPR_ACTIVE = 1008, EXANS_EXPR_TIME = 1009, EXANS_EXPR_TRIES = 1010;
constexpr uint16_t EXANS_EXPR_CONDITION = 1011, EXANS_EXPR_LEFT = 1040, EXANS_EXPR_HEIGHT = 1043;
constexpr uint16_t EXANS_EXPR_LABEL = 1011;
// Lists of {i16 icon number, i16 sub-index} pairs.
constexpr int EXANS_LIST_HOT = 30, EXANS_LIST_TARGET = 39;
// Trigger flags: the truth of the value is what counts.
constexpr uint16_t EXANS_TRIG_TRUTH = 0x80;
// The conditional's bits of the second flag word.
constexpr uint16_t EXANS_COND_SUSPENDED = 0x1000, EXANS_COND_PAUSED = 0x2000;

// The dispatcher's walk over an interaction's responses.
struct ExansWalk {
    NodeId interaction = 0;
    int code = 0;
    int has_entry = 0;
    int menu_items = 0, perpetual_menu_items = 0;
    int all_perpetual = 1;
    int perpetual_position = 0;   // perpetual responses listed so far
    int track_position = 0;       // cursor areas registered so far
    int cursor_asked = 0;
};

int exans_perpetual(NodeId response);
// The active-if condition (expression 1008, true without one).
int exans_active_if(NodeId response);
void exans_set_active(NodeId response, int on);
uint16_t exans_word2_bits(NodeId response, uint16_t mask);
void exans_set_word2_bits(NodeId response, uint16_t mask, int on);
// The icon of the running piece's file that an icon number names.
NodeId exans_icon_of_number(int number);

// The perpetual list: insert at a 1-based position (moving a listed one).
void exans_list_insert(NodeId response, int position);
void exans_list_remove(NodeId response);

// Area expressions: kind-2 triggers on 1040-1043 and their removal.
void exans_add_area_triggers(NodeId response);
void exans_remove_area_triggers(NodeId response);
// Recomputes the area when the response has area expressions.
void exans_refresh_area(NodeId response);
// Moves a target area's matched object (put back or snapped).
void exans_move_matched(NodeId response);
// A target area's noted matched object (any-object areas): 1 with it.
int exans_matched_object(NodeId response, NodeId* icon, uint16_t* sub);
void exans_forget_matched();
// Forgets the re-entry guard and the matched object (a new run).
void exans_reset_areas();

// The type handlers.
int exans_text(NodeId response, ResponseMessage* msg);
int exans_click_area(NodeId response, ResponseMessage* msg);
int exans_target_area(NodeId response, ResponseMessage* msg);
int exans_menu(NodeId response, ResponseMessage* msg);
int exans_key(NodeId response, ResponseMessage* msg);
int exans_button(NodeId response, ResponseMessage* msg);
int exans_conditional(NodeId response, ResponseMessage* msg);
int exans_time_limit(NodeId response, ResponseMessage* msg);
int exans_tries(NodeId response, ResponseMessage* msg);
int exans_hot_object(NodeId response, ResponseMessage* msg);
int exans_event(NodeId response, ResponseMessage* msg);
