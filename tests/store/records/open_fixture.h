// Opening pieces as the player does, with alerts recorded: the records
// fixture with a headless window system and dialog framework, a kernel
// module that counts its initialisations and restores, and helpers that
// write and open testkit pieces.
#pragma once
#include "records_fixture.h"

#include "platform/backend/backend.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/dlg.h"
#include "shell/ini.h"
#include "shell/wnd.h"
#include "testkit/piece.h"

namespace l6test {

inline int g_restores = 0;
inline int g_inits = 0;
inline int counting_module(ModuleStateMessage* m) {
    if (m->operation == EXOP_INIT) {
        ++g_inits;
        m->state_size = 4;
    }
    if (m->operation == EXOP_RESTORE) ++g_restores;
    return 0;
}
class OpenTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("L6_RUNTIME_DIR", (root + "/rt").c_str(), 1);
        pf::win_reset();
        pf::ui_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::ui_set_modal_hook(nullptr, nullptr);
        pf::ui_clear_shown();
        // Alerts run in the dialog framework over the window registry.
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        ex_register_module(EXMOD_KERNEL, counting_module);
        g_restores = g_inits = 0;
        // The record files go to drive C's root, beside the pieces.
        ASSERT_EQ(ini_init(), 1);
        ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, "C:\\"), 0);
    }
    void TearDown() override {
        close_current_piece(0);
        ini_close();
        wnd_registry_free();
        pf::ui_clear_shown();
        pf::win_reset();
        pf::ui_reset();
        ::unsetenv("L6_RUNTIME_DIR");
        ::unsetenv("XDG_CONFIG_HOME");
        RecordsTest::TearDown();
    }

    void put_piece(const std::string& name, const tk::PieceOptions& options) {
        write_file(name, tk::tk_piece_file(options));
    }

    int open(const std::string& path, int flags = 0) {
        FileSpec* s = spec(path);
        int rc = open_piece(s, nullptr, flags, 1);
        fsp_release(s);
        return rc;
    }

    // The run as the player ends it: state saved, piece closed.
    void end_run() {
        ASSERT_EQ(ex_save_state(0), 0);
        close_current_piece(0);
    }

    static bool alert_shown(const std::string& words) {
        for (const pf::UiShown& s : pf::ui_shown())
            for (const pf::UiShownItem& item : s.items)
                if (item.text.find(words) != std::string::npos) return true;
        return false;
    }
};

}  // namespace l6test
