// The icon functions that act on the screen, in the display world: which
// executor or hook a redisplay reaches, the auto-erase flag of a display
// made by DisplayIconNoErase, responses through the response-type hook,
// re-entry guards, layers and EraseAll.
#include "sffix.h"

#include <functional>

#include "script/exeval.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "shell/task.h"
#include "store/swap.h"

namespace kerntest {
namespace sficonscr_t {

enum : int {
    kDisplayIcon = 31110, kDisplayIconNoErase = 31127, kDisplayResponse = 31262, kEraseResponse = 31263,
    kEraseAll = 31113, kEraseIcon = 31116, kLayerDisplay = 31119,
};
constexpr uint32_t kSquareObject = 60;

struct Seen {
    std::vector<int> movies;                // icon numbers shown
    std::vector<std::vector<int>> sent;     // response, code, parent
    int again = 0;                          // the function to call again from inside, 0 none
};
Seen& seen() {
    static Seen s;
    return s;
}

SfServices doubles() {
    SfServices s;
    s.exmovie_show = [](NodeId icon) {
        seen().movies.push_back(static_cast<int>(icon & 0xFFFF));
        if (seen().again) {
            Result r;
            SfWorld::call(seen().again, {static_cast<int32_t>(icon)}, &r);
        }
        return 3;
    };
    s.exans_send_to_response_type = [](NodeId response, int code, NodeId parent) {
        seen().sent.push_back({static_cast<int>(response & 0xFFFF), code, static_cast<int>(parent & 0xFFFF)});
        if (seen().again) {
            Result r;
            SfWorld::call(seen().again, {static_cast<int32_t>(response)}, &r);
        }
        return 0;
    };
    return s;
}

class SfIconScreen : public SfWorld {
protected:
    // Displays 7 and 8 (the square), a Movie 9, Interaction 10 with
    // response 11, a Calc 12, and Display 3 below the screen numbers.
    // `adjust` adds to the tree before the run starts.
    void build(const std::function<void(tk::IconTree&)>& adjust = nullptr) {
        seen() = Seen{};
        tk::IconTree t = tree();
        graphic(t, kSquareObject, square());
        display(t, 7, 1, DisplaySettings(kSquareObject));
        display(t, 8, 1, DisplaySettings(kSquareObject));
        t.add(9, kMovie, 1, 2, "Film");
        t.add(10, kInteraction, 1, 2, "Ask");
        t.add(11, kCalc, 10, 2, "Answer").response = 1;
        calc(t, 12, 1, "n := 1");
        display(t, 3, 1, DisplaySettings(kSquareObject));
        if (adjust) adjust(t);
        start(t);
        SfServices s = doubles();
        evsf_set_services(&s);
    }
    static int32_t i(uint16_t n) { return static_cast<int32_t>(id(n)); }
    static int auto_erase(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return -1;
        int v = static_cast<int>(mem_get_u32(exobj_tail(r) + EXOBJ_T_AUTO_ERASE));
        dml_unlock(list());
        return v;
    }
};

TEST_F(SfIconScreen, DisplayIconReachesTheRightShower) {
    build();
    EXPECT_EQ(num(kDisplayIcon, {i(7)}), 0);
    EXPECT_TRUE(exobj_exists(id(7), 0));
    EXPECT_EQ(num(kDisplayIcon, {i(9)}), 0);
    EXPECT_EQ(seen().movies, std::vector<int>{9});
    num(kDisplayIcon, {i(12)});
    num(kDisplayIcon, {i(3)});     // below the screen numbers
    num(kDisplayIcon, {i(900)});
    EXPECT_FALSE(exobj_exists(id(3), 0));
    EXPECT_EQ(seen().movies, std::vector<int>{9});
    evsf_set_services(nullptr);
    num(kDisplayIcon, {i(9)});     // no movie owner: nothing
    EXPECT_EQ(seen().movies, std::vector<int>{9});
}

TEST_F(SfIconScreen, NoEraseDisplayLeavesRangeAndLayerErases) {
    build();
    num(kDisplayIcon, {i(7)});
    num(kDisplayIconNoErase, {i(8)});
    EXPECT_EQ(auto_erase(7), 1);
    EXPECT_EQ(auto_erase(8), 0);
    exobj_erase_to_layer(0);
    EXPECT_FALSE(exobj_exists(id(7), 0));
    EXPECT_TRUE(exobj_exists(id(8), 0));
    // Already on screen: the flag stays as it was.
    num(kDisplayIcon, {i(7)});
    num(kDisplayIconNoErase, {i(7)});
    EXPECT_EQ(auto_erase(7), 1);
    EXPECT_EQ(num(kEraseAll), 0);
    EXPECT_FALSE(exobj_exists(id(8), 0));
}

TEST_F(SfIconScreen, ResponsesGoThroughTheirTypeHandler) {
    build();
    num(kDisplayResponse, {i(11)});
    num(kEraseResponse, {i(11)});
    num(kDisplayResponse, {i(12)});   // not a response
    EXPECT_EQ(seen().sent, (std::vector<std::vector<int>>{{11, 17, 10}, {11, 18, 10}}));
}

// A call made while the same function still runs returns at once.
TEST_F(SfIconScreen, ReentryGuards) {
    build();
    seen().again = kDisplayResponse;
    num(kDisplayResponse, {i(11)});
    EXPECT_EQ(seen().sent.size(), 1u);
    seen().again = kEraseResponse;   // another function's guard does not hold it
    num(kDisplayResponse, {i(11)});
    EXPECT_EQ(seen().sent.size(), 3u);   // DisplayResponse, EraseResponse, not EraseResponse again
    seen().again = kDisplayIcon;
    num(kDisplayIcon, {i(9)});
    EXPECT_EQ(seen().movies.size(), 1u);
    num(kDisplayIcon, {i(9)});       // the guard was let go
    EXPECT_EQ(seen().movies.size(), 2u);
}

TEST_F(SfIconScreen, LayerDisplayRestacksAndSetsTheMode) {
    build();
    num(kDisplayIcon, {i(7)});
    num(kDisplayIcon, {i(8)});
    EXPECT_EQ(stack(), (std::vector<int>{7, 8}));
    EXPECT_EQ(num(kLayerDisplay, {2, i(7)}), 0);
    EXPECT_EQ(stack(), (std::vector<int>{8, 7}));
    EXPECT_EQ(layer_of(7), 2);
    EXPECT_EQ(mode_of(7), DOBJ_LEVEL4);
    num(kLayerDisplay, {-1, i(7)});
    EXPECT_EQ(stack(), (std::vector<int>{7, 8}));
    EXPECT_EQ(mode_of(7), DOBJ_LEVEL2);
    num(kLayerDisplay, {70000, i(8)});   // clamped as erasing clamps
    EXPECT_EQ(layer_of(8), 32767);
    num(kLayerDisplay, {5, i(12)});      // nothing to move
    num(kLayerDisplay, {5, i(3)});
    EXPECT_EQ(stack(), (std::vector<int>{7, 8}));
}

// With the triggers module: Display 7 has a live property, the system
// variable Layer, re-evaluated only on its own icon's display event (5).
class SfLayerTrigger : public SfIconScreen {
protected:
    static constexpr uint16_t kLive = 1100;
    static inline std::vector<std::pair<NodeId, int32_t>> changes;

    void SetUp() override {
        SfIconScreen::SetUp();
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        changes.clear();
        extrig_set_handler(EXTRIG_KIND_DISPLAY, [](NodeId icon, int, const ScriptValue* v, int32_t) {
            changes.emplace_back(icon, ev_get_int(v));
        });
    }
    void TearDown() override {
        ex_close_state();
        extrig_set_handler(EXTRIG_KIND_DISPLAY, nullptr);
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        exeval_set_trigger_pass(nullptr);
        swap_set_external(SWAP_EXT_TRIGGER, nullptr);
        SfIconScreen::TearDown();
        task_free_all();
    }
    void build_live() {
        build([this](tk::IconTree& t) {
            tk::TreeIcon* d = t.find(7);
            ASSERT_NE(d, nullptr);
            d->attrs.push_back(tk::tk_attr_bytes(kLive, tk::tk_compile("Layer", vars, 0)));
            // {unused, period, event mask, {code 5, icon 7, -}}
            d->attrs.push_back({static_cast<uint16_t>(kLive + EXTRIG_ATTR_OFFSET),
                                [](TkBytes& b) { b.u32(0).u32(0).u32(1u << 5).u16(5).u32(7).u32(0); }});
        });
    }
};

TEST_F(SfLayerTrigger, MovingADisplayToAnotherLayerRunsItsDisplayTrigger) {
    build_live();
    num(kDisplayIcon, {i(7)});
    num(kDisplayIcon, {i(8)});
    ASSERT_EQ(extrig_add(EXTRIG_KIND_DISPLAY, id(7), kLive, 0, 0), 1);
    extrig_fire(EXTRIG_EVENT_DISPLAY, id(7));
    ASSERT_EQ(changes, (std::vector<std::pair<NodeId, int32_t>>{{id(7), 0}})) << "shown at layer 0";
    changes.clear();

    num(kLayerDisplay, {3, i(8)});
    extrig_run_marked();
    EXPECT_TRUE(changes.empty()) << "another icon's layer";
    num(kLayerDisplay, {2, i(7)});
    EXPECT_TRUE(changes.empty()) << "marked for the pass";
    extrig_run_marked();
    EXPECT_EQ(changes, (std::vector<std::pair<NodeId, int32_t>>{{id(7), 2}}));
    changes.clear();
    num(kLayerDisplay, {-4, i(7)});
    extrig_run_marked();
    EXPECT_EQ(changes, (std::vector<std::pair<NodeId, int32_t>>{{id(7), -4}})) << "down, below its neighbour";
}

TEST_F(SfIconScreen, EraseIconByNumber) {
    build();
    num(kDisplayIcon, {i(7)});
    num(kDisplayIcon, {i(8)});
    make(12, 0, 0, 0, {0, 0, 5, 5}, EXOBJ_SUB_PICTURE);
    EXPECT_EQ(num(kEraseIcon, {i(7)}), 0);
    EXPECT_FALSE(exobj_exists(id(7), 0));
    num(kEraseIcon, {i(12)});   // a Calc's picture
    EXPECT_FALSE(exobj_exists(id(12), EXOBJ_SUB_PICTURE));
    num(kEraseIcon, {-1});
    EXPECT_FALSE(exobj_exists(id(8), 0));
}

}  // namespace sficonscr_t
}  // namespace kerntest
