// What the shell asks of the layers above it through the hooks they
// install: the host link of the main window and the icon attributes of
// the window placement, and the answers of the hooks left unset.
#include <cstring>

#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "shell/wndpt.h"
#include "uifix.h"

namespace ut {
namespace {

using ShellHooks = ShellUiTest;

struct FakeHost {
    static inline int alive = 0, own_window = 0, pending = 0;
    static inline uint32_t told = 0;
    static const MainHostLink* link() {
        static const MainHostLink l = {[] { return alive; }, [] { return own_window; },
                                       [] { return 0x10005u; }, [] { return pending; },
                                       [](uint32_t w) {
                                           told = w;
                                           return 0;
                                       }};
        return &l;
    }
};

void expect_not_hosted() {
    EXPECT_EQ(main_host_alive(), 0);
    EXPECT_EQ(main_host_wants_own_window(), 0);
    EXPECT_EQ(main_host_window(), 0u);
    EXPECT_EQ(main_host_call_pending(), 0);
    main_host_set_player_window(0x77);   // nobody to tell
    EXPECT_EQ(wndpt_title_bar_on(), 1) << "the piece's title-bar option";
}

TEST_F(ShellHooks, TheHostLinkAnswersForTheHostAndNoLinkIsNoHost) {
    main_set_host_link(nullptr);
    expect_not_hosted();

    main_set_host_link(FakeHost::link());
    FakeHost::pending = 1;
    EXPECT_EQ(main_host_window(), 0x10005u);
    EXPECT_EQ(main_host_call_pending(), 1);
    main_host_set_player_window(0x123);
    EXPECT_EQ(FakeHost::told, 0x123u);
    // Only a hosted player without a window of its own loses its title bar.
    struct Case {
        int alive, own_window, title_bar;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 0}, Case{1, 1, 1}, Case{0, 1, 1}}) {
        FakeHost::alive = c.alive;
        FakeHost::own_window = c.own_window;
        EXPECT_EQ(wndpt_title_bar_on(), c.title_bar) << c.alive << c.own_window;
    }

    main_set_host_link(nullptr);
    expect_not_hosted();
}

struct FakeIcons {
    static inline std::vector<uint8_t> attr;   // what icon 7's attribute 50 holds; empty: none
    static MemHandle read(uint32_t icon, uint16_t tag) {
        if (icon != 7 || tag != 50 || attr.empty()) return 0;
        return mem_alloc_copy(attr.data(), static_cast<int32_t>(attr.size()));
    }
};

TEST_F(ShellHooks, IconRectanglesComeThroughTheAttributeReader) {
    pf::RECT r{1, 1, 1, 1};
    wndpt_set_attr_reader(nullptr);
    FakeIcons::attr = {5, 0, 6, 0, 0x2C, 0x01, 0xC8, 0x00};
    EXPECT_EQ(wndpt_get_icon_rect(7, 50, &r, 0, 0), 0) << "no reader: no icon has one";
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);

    wndpt_set_attr_reader(FakeIcons::read);
    struct Case {
        std::vector<uint8_t> attr;
        int found;
        pf::RECT rect;
    };
    const Case cases[] = {
        {{5, 0, 6, 0, 0x2C, 0x01, 0xC8, 0x00}, 1, {5, 6, 300, 200}},
        {{0xFB, 0xFF, 0, 0, 1, 0, 2, 0, 9, 9}, 1, {-5, 0, 1, 2}},   // signed, longer is fine
        {{5, 0, 6, 0, 0x2C, 0x01}, 0, {}},                          // too short
        {{}, 0, {}},                                                // absent
    };
    for (const Case& c : cases) {
        FakeIcons::attr = c.attr;
        r = pf::RECT{1, 1, 1, 1};
        EXPECT_EQ(wndpt_get_icon_rect(7, 50, &r, 0, 0), c.found) << c.attr.size();
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
    }
    wndpt_set_attr_reader(nullptr);
}

}  // namespace
}  // namespace ut
