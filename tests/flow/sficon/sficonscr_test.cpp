// The icon functions that act on the screen, in the display world: which
// executor or hook a redisplay reaches, the auto-erase flag of a display
// made by DisplayIconNoErase, responses through the response-type hook,
// re-entry guards, layers and EraseAll.
#include "sffix.h"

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
    void build() {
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
