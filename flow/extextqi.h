// Shared by the two modules of text-entry fields.
#pragma once
#include "flow/extextq.h"
#include "shell/rect.h"

// The interaction's field with the presentation list locked until the
// reference is released or goes; r is null without a field.
struct FieldRef {
    explicit FieldRef(NodeId icon);
    ~FieldRef();
    FieldRef(const FieldRef&) = delete;
    FieldRef& operator=(const FieldRef&) = delete;
    void release();
    uint8_t* r;
};

const ExtextqHooks& extextq_hooks();
// The area the field draws on: its rectangle grown by the frame's pixel,
// and by the marker area on the left when the marker shows.
Rect extextq_drawn_area(const uint8_t* r);
// The terminating keys (re)built from the response.
void extextq_load_keys(uint8_t* r, NodeId icon);
// Pastes the clipboard's text into the field, as much as the maximum
// length lets in, in upper case when ForceCaps asks.
void extextq_paste(uint8_t* r);
