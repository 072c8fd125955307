// The modal hook: each modal dialog and message box, once set up and shown,
// is recorded (template number, caption, every item's id, class and text)
// and handed to the hook, which answers it as a person would: it may type
// keys through the backend, set item texts, or end it.  In a headless run
// with no hook, a modal run ends at once with IDCANCEL so that nothing
// waits for a person who is not there.
#pragma once
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace pf {

struct UiShownItem {
    int id;
    std::string cls;
    std::string text;
    bool visible;
};
struct UiShown {
    int template_id;      // 0 for a message box or a dialog built from bytes
    bool message_box;
    std::string caption;
    std::vector<UiShownItem> items;
    intptr_t result = 0;  // filled when the run ends
    // The text of the item with that id ("" when none).
    std::string item_text(int id) const;
};

// Called inside the modal loop, once, before the first message is read.
using UiModalHook = void (*)(HWND dlg, const UiShown& shown, void* data);
void ui_set_modal_hook(UiModalHook hook, void* data);
// Every modal run since the last clear, oldest first.
const std::vector<UiShown>& ui_shown();
void ui_clear_shown();

}  // namespace pf
