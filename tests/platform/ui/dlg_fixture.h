// Fixture of the dialog tests: a fresh runtime folder, the headless backend,
// a fake clock, and helpers that build templates and type keys.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/vkeys.h"
#include "platform/sys/clock.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"

namespace dt {

using namespace pf;

// Gives each dialog test a clean window system and the means to drive it. Setup makes a temporary
// folder, fixes the clock, resets windows and dialog state, and installs a headless backend with
// no modal hook and an empty record of shown dialogs. Tests describe controls, turn them into
// template bytes, and queue key events on the backend for the dialog's message loop to read.
struct DialogTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/l6dlgXXXXXX";
        char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        setenv("L6_RUNTIME_DIR", (dir + "/rt").c_str(), 1);
        clock_use_fake(1000);
        win_reset();
        ui_reset();
        backend_install(backend_create_headless(640, 480));
        ui_set_modal_hook(nullptr, nullptr);
        ui_clear_shown();
    }
    void TearDown() override {
        // Hooks are given pointers to a test's local variables, which are gone by now, so the hook
        // is cleared before the windows are.
        ui_set_modal_hook(nullptr, nullptr);
        win_reset();
        ui_reset();
        clock_use_real();
        // With an error code, a failed removal does not throw out of teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

inline DlgItemTemplate item(int id, const char* cls, DWORD style, const char* text, int x = 4, int y = 4) {
    return DlgItemTemplate{WS_CHILD | WS_VISIBLE | style, 0, x, y, 40, 12, id, cls, text};
}

inline std::vector<uint8_t> build(const std::vector<DlgItemTemplate>& items, const char* caption = "Test") {
    DlgTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 200;
    t.cy = 120;
    t.points = 8;
    t.face = "Helv";
    t.caption = caption;
    t.items = items;
    return dlg_build_template(t);
}

// Key presses as a person makes them, with Shift held for the ones marked.
// VK_MENU stands for Alt held over the next key.
struct Key {
    int vk;
    bool shift = false;
};
inline void type_keys(const std::vector<Key>& keys) {
    HeadlessBackend* hb = backend_headless();
    bool alt = false;
    for (const Key& k : keys) {
        if (k.vk == VK_MENU) {
            alt = true;
            continue;
        }
        InputEvent down;
        down.kind = InputKind::KeyDown;
        down.vk = k.vk;
        // Alt applies to the next key alone: the flag is cleared as soon as it has been used.
        // Shift also gets events of its own around the key.
        down.mods = (k.shift ? MOD_SHIFT_DOWN : 0) | (alt ? MOD_ALT_DOWN : 0);
        alt = false;
        if (k.shift) {
            InputEvent sd = down;
            sd.vk = VK_SHIFT;
            hb->push_input(sd);
        }
        hb->push_input(down);
        InputEvent up = down;
        up.kind = InputKind::KeyUp;
        hb->push_input(up);
        if (k.shift) {
            InputEvent su = up;
            su.vk = VK_SHIFT;
            // The copied event still carries the key's modifiers; once Shift is up, none are held.
            su.mods = 0;
            hb->push_input(su);
        }
    }
}

}  // namespace dt
