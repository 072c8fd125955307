// The host callback's general services under test: the Vea host of the
// host tests with a headless window system beside it, so that the
// progress window and alert boxes can be made and answered.
#pragma once
#include "../host/hostfix.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "platform/win/win.h"
#include "shell/wnd.h"

namespace hostutil_fix {

class UtilEnv : public hosttest::HostEnv {
protected:
    void SetUp() override {
        pf::win_reset();
        pf::ui_reset();
        pf::gdi_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        ASSERT_EQ(wnd_registry_init(), 1);
        pf::ui_clear_shown();
        // Every modal box is answered with its first button.
        pf::ui_set_modal_hook([](pf::HWND dlg, const pf::UiShown&, void*) { pf::EndDialog(dlg, 1); }, nullptr);
        HostEnv::SetUp();
    }
    void TearDown() override {
        HostEnv::TearDown();
        pf::ui_set_modal_hook(nullptr, nullptr);
        wnd_registry_free();
        pf::win_reset();
        pf::ui_reset();
        pf::gdi_reset();
    }
};

}  // namespace hostutil_fix
