// The page search's world: the search engine's piece with the navigation
// module (module 22, the search hooks and the palettes' procedures), the
// Framework support and the history, the task list, the dialog framework
// over the presentation window, and builders for pages of text.
#pragma once
#include <string>
#include <vector>

#include "flow/exdvar.h"
#include "flow/exhist.h"
#include "flow/exhylk.h"
#include "flow/exseq.h"
#include "flow/sficon.h"
#include "platform/sys/clock.h"
#include "script/exbr.h"
#include "script/svown.h"
#include "searchfix.h"
#include "shell/dlg.h"
#include "shell/task.h"
#include "shell/wnd.h"

namespace kerntest {

class PageWorld : public SearchWorld {
protected:
    void SetUp() override {
        SearchWorld::SetUp();
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(exbr_register(), 0);
        ASSERT_EQ(exseq_register(), 0);
        ASSERT_EQ(exhist_register(), 0);
        ASSERT_EQ(exdvar_register(), 0);
        ASSERT_EQ(exhylk_register(), 0);
        sfctx_install();
        ASSERT_EQ(dlg_register_classes(), 1);
        dlg_set_main_window(window);
    }
    void TearDown() override {
        for (int kind = DLG_KIND_FIRST; kind <= DLG_KIND_LAST; ++kind)
            if (pf::HWND d = wnd_find_by_kind(static_cast<uint16_t>(kind))) dlg_close(d, 2, 0);
        ex_close_state();
        exhylk_unregister();
        exdvar_unregister();
        dlg_reset();
        task_free_all();
        pf::clock_use_fake(0);
        SearchWorld::TearDown();
    }

    // Root Map 1: Display 2 outside any page, Framework 3 with page Map 10
    // (Displays 11 and 12) and page Display 13; each Display says `text`.
    void build_pages(const std::string& text, const std::vector<tk::TreeAttr>& root_attrs = {}) {
        tk::IconTree t = tree();
        for (const auto& a : root_attrs) t.find(1)->attrs.push_back(a);
        texts(t, 2, 1, {text});
        tk::tk_add_framework(t, 3, 1, "Frame");
        t.add(10, kMap, 3, 2, "Page A");
        texts(t, 11, 10, {text});
        texts(t, 12, 10, {"nothing here", text});
        texts(t, 13, 3, {text});
        start(t);
    }

    static int32_t find(const std::string& text, int positions, int pages, NodeId scope = 0, int type = 0) {
        return exhylk_find_text(text.c_str(), scope, type, 0, positions, pages, 0, nullptr, nullptr, 0);
    }

    static std::vector<SfFoundPage> found() {
        std::vector<SfFoundPage> out;
        for (int n = 1; n <= exhylk_found_count(); ++n) {
            SfFoundPage e;
            if (exhylk_get_found_page(&e, n)) out.push_back(e);
        }
        return out;
    }
    static std::vector<uint16_t> pages_of(const std::vector<SfFoundPage>& list) {
        std::vector<uint16_t> out;
        for (const SfFoundPage& e : list) out.push_back(nd_number_of(static_cast<NodeId>(e.page)));
        return out;
    }

    static int32_t sysvar(int id) {
        ScriptValue v;
        ev_value_clear(&v);
        EXPECT_EQ(sysvar_owner_read(id, 0, &v), 1);
        const int32_t n = ev_get_int(&v);
        ev_value_free(&v);
        return n;
    }
};

}  // namespace kerntest
