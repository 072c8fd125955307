// The Interaction executor: the icon where the flow waits for the
// learner.  Its children are its responses; it sets them up on entry,
// tears them down when left, keeps the tries and stopwatches of a chosen
// response and, once the response's flow has finished, applies its branch
// (try again, exit, continue judging, return).  exques_take_response is
// the one way every source of learner actions makes a response the next
// icon.
#pragma once
#include <cstdint>

#include "store/nd.h"

struct KernelMessage;

// Response options read here.
constexpr uint32_t EXQUES_PROP_PERPETUAL = 0x1000102;
constexpr uint32_t EXQUES_PROP_STATUS = 0x100020c;
constexpr uint32_t EXQUES_PROP_BRANCH = 0x1000430;
// Interaction options: the erase option (2 bits), pause on exit, the
// transition of its erase.
constexpr uint32_t EXQUES_PROP_ERASE = 7;
constexpr uint32_t EXQUES_PROP_PAUSE_ON_EXIT = 4;
constexpr uint32_t EXQUES_PROP_ERASE_TRANSITION = 0x4060001;
// The per-icon flag word: not yet taken (bit 12), branch kind (bits 13-14);
// second word: tracked for the learning-management reports (bit 11).
constexpr uint16_t EXQUES_NOT_TAKEN = 0x1000;
constexpr uint16_t EXQUES_CMI_TRACKED = 0x0800;

// Branch kinds.
enum : int { EXQUES_TRY_AGAIN = 0, EXQUES_EXIT = 1, EXQUES_CONTINUE = 2, EXQUES_RETURN = 3 };

// The executor of icon kind 4: 1 for a key message, else 0.
int exques_handle_message(KernelMessage* message);

// Makes the response the next icon (by learner: counts a try).  1 when taken.
int exques_take_response(NodeId response, int by_learner);
// A push button or menu item judged as the learner's choice of its response.
void exques_judge_response_directly(NodeId response);
// The default-button key: 1 when a response's default button was pressed.
int exques_judge_pressed_button();
void exques_finish_pending_erase();
// A response taken on entering its area whose display waits to be erased
// until the mouse leaves it.
void exques_note_pending_erase(NodeId response);
// Whether the pause after an icon applies: the author's pause option is
// always honoured, Interactions included (the kernel keeps its own rule
// for the root).
int exques_pause_allowed(NodeId icon);
// 1 when every response of the interaction is perpetual (or it has none).
int exques_all_perpetual(NodeId interaction);
// JudgeString: 1 when its text judged and took a response.
int exques_judge_string(NodeId interaction);
// The branch kind a response takes now (EXQUES_TRY_AGAIN ... EXQUES_RETURN):
// for the running piece the copy made when the flow was reset (BranchPath
// may have changed it since), else the stored setting.
int exques_branch_kind(NodeId response);
// 1 when the piece that holds the icon turns JudgeString off (bit 30 of
// the option word at bytes 80-83 of its file header).
int exques_judge_string_off(NodeId icon);
// The interaction's pending erase, as exques_finish_pending_erase finds it.
NodeId exques_pending_erase();
// Forgets the pending erase without erasing (a new run).
void exques_reset();
