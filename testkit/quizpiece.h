// Interactions and their responses in test pieces: an Interaction icon,
// responses of every type with the first byte of their part (perpetual,
// status, branch kind), and the type-specific options packed where the
// response types read them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit/icontree.h"

namespace tk {

// Response types.
enum : uint8_t {
    TK_RESP_TEXT = 2, TK_RESP_CLICK = 3, TK_RESP_TARGET = 4, TK_RESP_MENU = 5, TK_RESP_KEY = 6,
    TK_RESP_BUTTON = 7, TK_RESP_CONDITIONAL = 8, TK_RESP_TIME = 9, TK_RESP_TRIES = 10, TK_RESP_HOT = 11,
    TK_RESP_EVENT = 12,
};
// Branch kinds.
enum : int { TK_TRY_AGAIN = 0, TK_EXIT = 1, TK_CONTINUE = 2, TK_RETURN = 3 };

struct ResponseSettings {
    bool perpetual = false;
    int branch = TK_TRY_AGAIN;
    int status = 0;   // 0 not judged, 1 correct, 2 wrong
    // Its erase option: 0 erases what it showed as its flow ends, 3 leaves
    // that to its container and Erase icons.
    int erase = 0;
};

// The first byte of a response part.
uint8_t tk_response_byte(const ResponseSettings& s);

// An Interaction icon as the last member of the parent's list.
TreeIcon& tk_add_interaction(IconTree& tree, uint16_t number, uint16_t parent, const std::string& title = "",
                             int list = 2);
// An Interaction's erase option (0-3): when its own display and check marks
// go (0 and 1: as a response is taken, 2: as it is left, 3: never here).
void tk_set_interaction_erase(TreeIcon& interaction, int option);
// A response (a Map icon; its title is its key text, pattern or label)
// as the last child of the interaction.
TreeIcon& tk_add_response(IconTree& tree, uint16_t number, uint16_t interaction, uint8_t type,
                          const ResponseSettings& settings, const std::string& title = "");
// Makes an icon of any kind a response of the type.
void tk_make_response(TreeIcon& icon, uint8_t type, const ResponseSettings& settings);

// The stored area (click areas, target areas, push buttons, hot objects),
// and whether expressions 1040-1043 compute it.
void tk_set_response_area(TreeIcon& response, int16_t left, int16_t top, int16_t right, int16_t bottom,
                          bool computed = false);
// A hot object's (list 30) or target area's (list 39) {icon, sub-index} pairs.
void tk_set_response_objects(TreeIcon& response, uint16_t list, const std::vector<std::pair<uint16_t, uint16_t>>& pairs);
// Click areas and hot objects: double click only, match on entering, the
// pressed look, a check mark (click areas).
void tk_set_click_options(TreeIcon& response, bool double_click, bool on_enter, bool pressed_look, bool marked);
// Target areas: any object, and what becomes of the matched object (0
// stays, 1 put back, 2 snapped to the centre).
void tk_set_target_options(TreeIcon& response, bool any_object, int move);
// Conditionals: 0 off, 1 while true, 2 on a change to true.
void tk_set_conditional_mode(TreeIcon& response, int mode);
// Time limits: what a pause does (0-3), restart when waiting again, the
// countdown shown.
void tk_set_time_options(TreeIcon& response, int pause, bool restart, bool shown);
// Text entry: any text matches; incremental matching.
void tk_set_text_options(TreeIcon& response, bool any_text, bool incremental);
// Text entry: how the typed words are compared with the pattern.
struct TextMatching {
    bool ignore_case = false;
    bool ignore_punct = false;
    bool additional_words = false;
    bool any_order = false;
    bool ignore_spaces = false;
};
void tk_set_text_matching(TreeIcon& response, const TextMatching& matching);
// A push button's button definition (0x30c0002).
void tk_set_button_definition(TreeIcon& response, uint16_t definition);
// Event responses: the events of a sprite sender (the Sprite icon of that
// number in the piece's file) that the response takes.
void tk_set_sprite_events(TreeIcon& response, uint16_t sprite, const std::vector<std::string>& events);

}  // namespace tk
