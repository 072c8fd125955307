// A display world with text: the pinned font (skipped without it), the font
// and character maps, the text styles, the edit-window services, triggers,
// and an owner window of the presentation.  TearDown closes every display
// object first, so their members free their edit records.
#pragma once
#include <string>
#include <vector>

#include "dispfix.h"
#include "app/winedit.h"
#include "present/cmap.h"
#include "present/fmap.h"
#include "present/txtstyle.h"
#include "script/extrig.h"
#include "testkit/styletab.h"
#include "tests/common/pinned.h"

namespace kerntest {

class TextWorld : public DisplayWorld {
protected:
    pf::HWND window = 0;

    // What a fixture resets once its objects are closed.
    virtual void after_close() {}

    void SetUp() override {
        const std::string problem = l6test::pinned_problem();
        if (!problem.empty()) GTEST_SKIP() << problem;
        DisplayWorld::SetUp();
        ASSERT_EQ(fmap_init(), 0);
        ASSERT_EQ(cmap_init(), 0);
        ASSERT_EQ(txt_styles_init(), 1);
        ASSERT_EQ(winedit_install(), 1);
        ASSERT_EQ(extrig_register(), 0);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "TextOwner";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "TextOwner", "t", pf::WS_POPUP, 0, 0, 400, 300, 0, 0, 0, nullptr);
        scr_set_window(window);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        if (dml_lock(list())) {
            for (uint8_t* r = dml_first(list()); r; r = dml_next(r)) dobj_send(r, 12, nullptr);
            dml_unlock(list());
        }
        after_close();
        winedit_remove();
        txt_styles_shutdown();
        cmap_shutdown();
        fmap_shutdown();
        scr_clear_window();
        DisplayWorld::TearDown();
    }
};

}  // namespace kerntest
