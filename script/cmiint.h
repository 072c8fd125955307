// Parts shared by the tracking modules: reading an operation's result in
// the forms the variables and lists want, and the seams tests use.
#pragma once
#include <cstdint>

#include "script/cmi.h"
#include "shell/intl.h"

// Text buffers of the tracking variables, and texts inside the cached lists.
constexpr int CMI_VARIABLE_TEXT = 1024;
constexpr int CMI_LIST_TEXT = 200;

// An operation without arguments, or with the one integer argument `index`
// when it is 1 or more, read as: its integer payload as returned (the
// empty result reads 0); its truth, 0 or 1; or its text, at most size - 1
// bytes, always ended.
int32_t cmi_read_int(int operation, int32_t index);
int cmi_read_truth(int operation, int32_t index);
void cmi_read_text(int operation, int32_t index, char* buffer, int size);
// The operation without arguments, or with one integer.
void cmi_send(int operation);
void cmi_send_int(int operation, int32_t value);

// The variables' owner joins the variable getters and setters.
void cmi_install_variables();
// Drops both cached lists.
void cmi_drop_lists();

// The interaction record as of `now` (local date and time).
void cmi_send_record(NodeId interaction, DateTime now);

// The flag that the "not found" alert's second button clears; it is set at
// program start (tests set it again).
void cmi_set_show_errors(int on);
