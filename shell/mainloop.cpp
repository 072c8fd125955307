// The dispatch step of every message loop, the keyboard pre-filter and the
// one-message pump of nested waits.
#include <vector>

#include "platform/ui/dlg.h"
#include "shell/mainwnd.h"

using namespace pf;

namespace {

// Dead-key state: bit 0 a sequence is in progress, bit 1 a key other than
// Shift or Ctrl went down during it; 3 means a dead key was just seen.
int g_dead_state = 0;
WPARAM g_dead_char = 0;
MainModelessFn g_modeless = nullptr;
std::vector<MSG> g_held;   // maximise commands held back by the nested pump
MainDispatchHooks g_hooks;

bool is_modifier(WPARAM vk) { return vk == VK_SHIFT || vk == VK_CONTROL; }

int key_down(MSG* msg, int* translate) {
    if (g_dead_state & 1) {
        if (is_modifier(msg->wParam)) g_dead_state &= ~2;
        else g_dead_state |= 2;
        return 1;
    }
    TranslateMessage(msg);
    *translate = 0;
    MSG dead;
    if (PeekMessage(&dead, msg->hwnd, WM_DEADCHAR, WM_DEADCHAR, PM_NOREMOVE) ||
        PeekMessage(&dead, msg->hwnd, WM_SYSDEADCHAR, WM_SYSDEADCHAR, PM_NOREMOVE)) {
        g_dead_state = 3;
        return 1;
    }
    if (g_hooks.run_shortcut && g_hooks.run_shortcut(msg)) return 1;
    MainModeless m = g_modeless ? g_modeless() : MainModeless{0, 0};
    if (m.dialog && IsWindow(m.dialog) && (msg->wParam != VK_TAB || m.wants_tab)) {
        if (IsDialogMessage(m.dialog, msg)) {
            // The character that the translation queued is the dialog's too.
            MSG ch;
            if (!PeekMessage(&ch, msg->hwnd, WM_CHAR, WM_CHAR, PM_REMOVE))
                PeekMessage(&ch, msg->hwnd, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE);
            return 0;
        }
    }
    return 1;
}

}  // namespace

void main_set_modeless_fn(MainModelessFn fn) { g_modeless = fn; }
int main_dead_key_pending() { return g_dead_state == 3; }
void main_reset_key_state() {
    g_dead_state = 0;
    g_dead_char = 0;
}

int main_filter_key_message(MSG* msg, int* translate) {
    *translate = 1;
    if (msg->message == WM_KEYDOWN && is_modifier(msg->wParam) && (msg->lParam & (1 << 30))) return 0;
    if (msg->message < WM_KEYDOWN || msg->message > WM_SYSDEADCHAR) return 1;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        return key_down(msg, translate);
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return !((g_dead_state & 1) && !is_modifier(msg->wParam));
    case WM_CHAR:
    case WM_SYSCHAR:
        if (g_dead_state & 1) {
            if (msg->wParam == g_dead_char) {
                g_dead_state &= ~2;
            } else {
                // The composed character ends the sequence: it is the key.
                g_dead_state = 0;
                if (g_hooks.post_composed_char) g_hooks.post_composed_char(msg);
            }
        }
        return 1;
    default:   // WM_DEADCHAR, WM_SYSDEADCHAR
        g_dead_state = 3;
        g_dead_char = msg->wParam;
        return 1;
    }
}

void main_set_dispatch_hooks(const MainDispatchHooks* hooks) {
    if (!hooks) {
        g_hooks = MainDispatchHooks{};
        return;
    }
    if (hooks->timeout_restart) g_hooks.timeout_restart = hooks->timeout_restart;
    if (hooks->timeout_ensure) g_hooks.timeout_ensure = hooks->timeout_ensure;
    if (hooks->run_shortcut) g_hooks.run_shortcut = hooks->run_shortcut;
    if (hooks->post_composed_char) g_hooks.post_composed_char = hooks->post_composed_char;
    if (hooks->system_item_width) g_hooks.system_item_width = hooks->system_item_width;
}

const MainDispatchHooks& main_dispatch_hooks() { return g_hooks; }

int main_is_learner_input(UINT m) {
    constexpr UINT kImeComposition = 0x10F, kNcMouseFirst = 0xA0, kNcMouseLast = 0xA9;
    return m == WM_MOUSEACTIVATE || (m >= kNcMouseFirst && m <= kNcMouseLast) ||
           (m >= WM_KEYDOWN && m <= WM_SYSDEADCHAR) || m == kImeComposition ||
           (m >= WM_MOUSEMOVE && m <= WM_MOUSEMOVE + 9);
}

void main_dispatch_message(MSG* msg) {
    if (g_hooks.timeout_restart && main_is_learner_input(msg->message)) g_hooks.timeout_restart();
    int translate = 1;
    if (main_filter_key_message(msg, &translate)) {
        if (translate) TranslateMessage(msg);
        DispatchMessage(msg);
    }
    if (g_hooks.timeout_ensure) g_hooks.timeout_ensure();
}

int main_pump_one_message() {
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_NOREMOVE)) return 0;
    if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE) return 2;
    if (!GetMessage(&m, 0, 0, 0)) {
        // WM_QUIT belongs to the outer loop.
        PostQuitMessage(static_cast<int>(m.wParam));
        return 2;
    }
    if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_MAXIMIZE) {
        // Left at the head of the queue it would hide everything behind
        // it from the wait; it is held and put back when the wait ends.
        g_held.push_back(m);
        return 1;
    }
    main_dispatch_message(&m);
    return 1;
}

void main_pump_release_held() {
    std::vector<MSG> held;
    held.swap(g_held);
    for (const MSG& m : held) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
}
