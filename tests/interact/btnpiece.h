// The piece fixture of the button tests: the engine without windows, text
// styles and cursors installed before the buttons (as start-up does),
// alerts answered with their first button and recorded, and pieces built
// with a button group in either byte order.
#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "interact/btn.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "present/curs.h"
#include "present/txtstyle.h"
#include "shell/dlg.h"
#include "shell/msg.h"
#include "shell/wnd.h"
#include "store/nd.h"
#include "testkit/cursors.h"
#include "testkit/piece.h"
#include "testkit/runworld.h"
#include "testkit/styletab.h"
#include "tests/interact/btnfix.h"

namespace btnfix {

constexpr uint32_t kGroupObject = 45, kStyleObject = 46;
inline std::vector<std::pair<int, int>> g_alerts;   // number, variant

class PieceFixture : public ButtonTest {
protected:
    NdFileServices saved;
    void SetUp() override {
        ButtonTest::SetUp();
        tk::tk_world_up();
        ASSERT_EQ(txt_styles_init(), 1);
        ASSERT_EQ(curs_init(), 1);
        // Every alert is answered with its first button.
        pf::ui_set_modal_hook([](pf::HWND dlg, const pf::UiShown&, void*) { pf::EndDialog(dlg, 1); }, nullptr);
        pf::ui_clear_shown();
        ASSERT_EQ(wnd_registry_init(), 1);
        ASSERT_EQ(dlg_register_classes(), 1);
        g_alerts.clear();
        msg_set_shown_fn([](int number, int variant) { g_alerts.push_back({number, variant}); });
        saved = *nd_get_file_services();
        // The text styles and cursors are installed first, as the program's
        // start-up does; the buttons then add their own field.
        NdFileServices f = saved;
        f.open_styles = txt_load_styles;
        f.close_styles = txt_free_styles;
        f.load_cursors = curs_load_file_cursors;
        f.free_cursors = curs_free_file_cursors;
        nd_set_file_services(&f);
        btn_install();
    }
    void TearDown() override {
        tk::tk_close_running();
        btn_remove();
        nd_set_file_services(&saved);
        msg_set_shown_fn(nullptr);
        pf::ui_set_modal_hook(nullptr, nullptr);
        wnd_registry_free();
        pf::ui_clear_shown();
        curs_shutdown();
        txt_styles_shutdown();
        tk::tk_world_down();
        ButtonTest::TearDown();
    }

    struct Build {
        bool other = false;
        bool group = true;
        std::vector<uint8_t> header = header_bytes(6, false);
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> defs;
        bool styles = false, cursors = false;
        std::vector<tk::TkStyle> style_list = {tk::tk_font_style(3, 1)};   // the table when `styles`
        int wait_definition = -1;   // root attribute 59
        std::vector<tk::TreeGraphic> graphics;
    };

    int open(const Build& b) {
        tk::PieceOptions o;
        o.title = "Buttons";
        tk::IconTree tree = tk::tk_piece_tree(o);
        if (b.group) {
            tree.header_words.push_back({BTN_GROUP_HEADER_WORD, static_cast<uint16_t>(kGroupObject)});
            tk::StoreObject g{kGroupObject, 31, group_bytes(b.header, b.defs, b.other)};
            g.native_order = !b.other;
            tree.extra.push_back(g);
        }
        if (b.styles) {
            tree.header_words.push_back({25, static_cast<uint16_t>(kStyleObject)});
            tree.extra.push_back(
                tk::StoreObject{kStyleObject, 25, tk::tk_style_table(tk::tk_arial_table({{12, 16}}, b.style_list), false)});
        }
        for (const tk::TreeGraphic& g : b.graphics) tree.graphics.push_back(g);
        if (b.cursors) tk::tk_add_cursor_group(tree, 47, {{1, tk::tk_cursor_resource(3, 4)}});
        if (b.wait_definition >= 0) {
            tk::TreeAttr a;
            a.tag = 59;
            const uint16_t number = static_cast<uint16_t>(b.wait_definition);
            a.data = [number](TkBytes& t) { t.u16(number).u16(0); };
            tree.find(1)->attrs.push_back(a);
        }
        return tk::tk_open_running_bytes(tk::tk_store_build(tk::tk_tree_image(tree, b.other)));
    }
};

}  // namespace btnfix
