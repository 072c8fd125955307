// The page-context and sprite-property functions: the history, found
// pages and searches through page-search doubles, keywords, the page
// containing an icon, short titles through a comment cutter, and Sprite
// icons through a fake asset, sprite and type registry.
#include "sffix.h"

#include <cstring>

#include "flow/exasset.h"
#include "flow/exhist.h"

// The sprite owner's objects, as the doubles below make them.
struct SfAssetNode {
    // Copied into the sprite by ixasset_get_sprite, so a sprite carries the number of the node it
    // was fetched from.
    int icon = 0;
};
struct SfSprite {
    int icon = 0;
};

namespace kerntest {
namespace sfctx_t {

// Function ids, in the form num, text and call hand on to evsf_call.
enum : int {
    kHistoryId = 31140, kHistoryTitle = 31141, kPurge = 31142, kFoundId = 31143, kFoundTitle = 31144,
    kTextContaining = 31145, kFindText = 31146, kKeywords = 31147, kPageContaining = 31157,
    kTitleShort = 31158, kSetIconProperty = 31203, kGetIconProperty = 31204, kSetSpriteProperty = 31205,
    kGetSpriteProperty = 31206, kCallIcon = 31207, kCallSprite = 31208, kBackDoor = 31126,
};

// What the doubles hold and saw.
struct Owners {
    std::vector<int32_t> found;          // pages of found entries 1..n
    // Upper end of the range kTextContaining accepts, and the last match it uses when the call
    // names none.
    int32_t matches = 0;
    // Argument rows of the calls that reached the doubles: {first, last, length} in contexts,
    // {scope, type, partial, positions, pages, background} in searches. A call refused earlier
    // leaves no row, which is how the tests prove the refusal.
    std::vector<std::vector<int32_t>> contexts, searches;
    std::string searched;
    std::string keywords;
    // While false, ixasset_find_node answers null, as for a sprite never shown. ixasset_get_node
    // turns it on.
    bool node_exists = false;
    // Answers of the asset property doubles. Setting records the property first and then returns
    // set_answer; getting returns a nonzero get_answer before any value is written.
    int32_t set_answer = 0, get_answer = 0;
    std::vector<std::string> set_props;   // "name=value"
    int reloads = 0;
    // Asset and sprite calls share this list, in the order they were made.
    std::vector<int> call_argc;
    std::vector<SfAssetType> types;
    std::map<std::string, std::string> files;   // class id's first byte as text -> file
};
// The doubles are lambdas without captures, so they reach their state through this one static
// object. It outlives a single test, which is why build() assigns it a fresh value.
Owners& own() {
    static Owners o;
    return o;
}
// One node and one sprite serve all icons. A later successful lookup overwrites the number, so a
// pointer kept from an earlier one then shows the newer icon.
SfAssetNode g_node;
SfSprite g_sprite;

std::string name_of(uint32_t symbol) {
    char text[64] = {};
    symd_symbol_to_string(symbol, text, sizeof text);
    return text;
}

// Conversion changes a value in place, so a copy is converted and the caller's value keeps its
// type. The text moves into a std::string before the unlock, because the copy is freed before
// returning.
std::string text_of(const ScriptValue* v) {
    ScriptValue copy;
    ev_value_clear(&copy);
    ev_value_copy(&copy, v);
    ev_value_convert(&copy, EV_STRING);
    std::string s = exvar_lock_text(&copy);
    exvar_unlock_text(&copy);
    ev_value_free(&copy);
    return s;
}

SfServices doubles() {
    SfServices s;
    // Entries count from 1. An entry holding page 0 still returns 1, which lets the caller tell a
    // gap to be skipped from the end of the list, where the answer is 0.
    s.exhylk_get_found_page = [](SfFoundPage* out, int n) {
        if (n < 1 || n > static_cast<int>(own().found.size())) return 0;
        out->page = own().found[static_cast<size_t>(n - 1)];
        return 1;
    };
    s.exhylk_get_match_count = [] { return own().matches; };
    s.exhylk_get_text_containing = [](int32_t first, int32_t last, int32_t length) {
        own().contexts.push_back({first, last, length});
        return mem_alloc_copy("ctx", 4);
    };
    // Answers 4 whatever is sought, so a test can tell a search that ran from a refused one, which
    // gives 0.
    s.exhylk_find_text = [](const char* text, NodeId scope, int type, int partial, int positions, int pages,
                            int background) {
        own().searched = text;
        own().searches.push_back({static_cast<int32_t>(scope), type, partial, positions, pages, background});
        return 4;
    };
    s.imidx_get_keywords = [](NodeId, int32_t* size) {
        *size = static_cast<int32_t>(own().keywords.size());
        return mem_alloc_copy(own().keywords.data(), *size);
    };
    // Cuts in place at the first "--" and leaves the blank before it, so "Page B -- old" becomes
    // "Page B " with its trailing space.
    s.match_strip_comment = [](char* title) {
        if (char* c = std::strstr(title, "--")) *c = 0;
    };
    s.ixasset_find_node = [](NodeId icon) -> SfAssetNode* {
        if (!own().node_exists) return nullptr;
        g_node.icon = static_cast<int>(icon);
        return &g_node;
    };
    // Unlike ixasset_find_node this lookup cannot fail: it brings the node into being, and later
    // finds succeed too.
    s.ixasset_get_node = [](NodeId icon, int, SfAssetNode** out) -> int32_t {
        own().node_exists = true;
        g_node.icon = static_cast<int>(icon);
        *out = &g_node;
        return 0;
    };
    s.ixasset_get_sprite = [](SfAssetNode* node) -> SfSprite* {
        g_sprite.icon = node->icon;
        return &g_sprite;
    };
    // The entry is pushed before the answer is given, so a property the asset refuses still shows
    // up in set_props.
    s.xasset_set_prop = [](SfAssetNode*, uint32_t symbol, const ScriptValue* value) {
        own().set_props.push_back(name_of(symbol) + "=" + text_of(value));
        return own().set_answer;
    };
    s.xasset_get_prop = [](SfAssetNode*, uint32_t symbol, ScriptValue* out) {
        if (own().get_answer) return own().get_answer;
        ev_value_set_text(out, ("asset " + name_of(symbol)).c_str());
        return 0;
    };
    s.xasset_reload_media = [](SfAssetNode*) {
        ++own().reloads;
        return 0;
    };
    // The result encodes the argument count: no arguments give 100, ten give 110.
    s.xasset_call = [](SfAssetNode*, uint32_t, int argc, const ScriptValue*, ScriptValue* out) {
        own().call_argc.push_back(argc);
        ev_value_set_int(100 + argc, out);
        return 0;
    };
    s.sprite_get_prop = [](SfSprite*, uint32_t symbol, ScriptValue* out) {
        ev_value_set_text(out, ("sprite " + name_of(symbol)).c_str());
        return 0;
    };
    // Only "locH" is known, spelled exactly so; another name gets the no-property answer.
    s.sprite_set_prop = [](SfSprite*, uint32_t symbol, const ScriptValue*) {
        return name_of(symbol) == "locH" ? 0 : SF_VEA_NO_PROPERTY;
    };
    // Adds the first argument to 200, so 7 gives 207. The test of argc keeps argv[0] from being
    // read when there are no arguments.
    s.sprite_call = [](SfSprite*, uint32_t, int argc, const ScriptValue* argv, ScriptValue* out) {
        own().call_argc.push_back(argc);
        ev_value_set_int(argc ? 200 + ev_get_int(&argv[0]) : 200, out);
        return 0;
    };
    s.xasstreg_get_at = [](int n, SfAssetType* out) {
        if (n < 1 || n > static_cast<int>(own().types.size())) return 0;
        *out = own().types[static_cast<size_t>(n - 1)];
        return 1;
    };
    // Files are keyed by the first id byte written in decimal, so an id starting with byte 1 looks
    // up "1". A miss returns 1 and leaves an empty buffer; 0 means the name was written.
    s.vea_plux_file_of_type = [](const uint8_t id[16], char* buffer, int size) {
        auto f = own().files.find(std::to_string(id[0]));
        buffer[0] = 0;
        if (f == own().files.end()) return 1;
        std::snprintf(buffer, static_cast<size_t>(size), "%s", f->second.c_str());
        return 0;
    };
    return s;
}

class SfContext : public SfWorld {
protected:
    // 1 Map
    //   7 Framework: pages 8 "Page A" (holding 12 "Deep"), 9 "Page B -- old"
    //   13 Decision, 17 Display, 18 Sprite "Ball" (external media), 19 Sprite "Box"
    // 20 loose; 30 and 31 each other's parent.
    void build() {
        exhist_register();
        // Drops what an earlier test in the same process recorded or configured.
        own() = Owners{};
        tk::IconTree t = tree();
        tk::tk_add_framework(t, 7, 1, "Frame");
        tk::tk_add_map(t, 8, 7, "Page A");
        tk::tk_add_map(t, 9, 7, "Page B -- old");
        calc(t, 12, 8, "n := 3").title = "Deep";
        tk::tk_add_decision(t, 13, 1, {}, "Choose");
        t.add(17, kDisplay, 1, 2, "Show");
        // The external attribute is what sets 18 apart from 19: the file name test expects the
        // name to be kept only for 18.
        t.add(18, kSprite, 1, 2, "Ball").attrs.push_back({ND_ATTR_EXTERNAL, [](::TkBytes& b) { b.u16(1); }});
        t.add(19, kSprite, 1, 2, "Box");
        calc(t, 20, 0, "n := 5").title = "Loose";
        calc(t, 30, 0, "m := 1").title = "Loop A";
        calc(t, 31, 0, "m := 2").title = "Loop B";
        // Both icons are made without a parent and joined afterwards, since neither could name the
        // other before it exists. The tree must be complete before start(t).
        t.find(30)->parent = 31;
        t.find(31)->parent = 30;
        start(t);
    }
    // Kept apart from build() so that a test can first see what the functions do with no services,
    // the state SetUp leaves, and then install the doubles.
    void hooks() {
        SfServices s = doubles();
        evsf_set_services(&s);
    }
    static int32_t i(uint16_t n) { return static_cast<int32_t>(id(n)); }
    static constexpr uint8_t kSprite = 14;
};

// Position 1 is the newest page: 9 was added last, so it stands at 1 and page 8 at 2. A range ends
// at the oldest entry, so {1, 9} gives two titles, each closed by a carriage return. A reversed
// range such as {2, 1} gives empty text.
TEST_F(SfContext, PageHistory) {
    build();
    ASSERT_EQ(exhist_add_page(id(8), 0), 1);
    ASSERT_EQ(exhist_add_page(id(9), 0), 1);
    EXPECT_EQ(text(kHistoryTitle, {2, 1}), "");
    EXPECT_EQ(text(kHistoryTitle, {1}), "Page B -- old\r");
    EXPECT_EQ(text(kHistoryTitle, {1, 9}), "Page B -- old\rPage A\r");
    EXPECT_EQ(text(kHistoryTitle, {3}), "");
    EXPECT_EQ(num(kHistoryId, {2}), i(8));
    EXPECT_EQ(num(kHistoryId, {3}), 0);
    EXPECT_EQ(num(kHistoryId, {0}), 0);
    hooks();   // the comment cutter shortens titles
    EXPECT_EQ(text(kHistoryTitle, {1}), "Page B \r");
    EXPECT_EQ(num(kPurge), 0);
    EXPECT_EQ(num(kHistoryId, {1}), 0);
    EXPECT_EQ(text(kHistoryTitle, {1}), "");
}

// The text checks prove more than emptiness: text() returns "<not text>" for a value that is not a
// string, so these functions must answer with a real empty string even when no service is
// installed.
TEST_F(SfContext, FoundPagesWithoutASearchModule) {
    build();
    EXPECT_EQ(num(kFoundId, {1}), 0);
    EXPECT_EQ(text(kFoundTitle, {1, 3}), "");
    EXPECT_EQ(text(kTextContaining, {1}), "");
    EXPECT_EQ(num(kFindText, {"word"}), 0);
    EXPECT_EQ(text(kKeywords, {i(8)}), "");
}

TEST_F(SfContext, FoundPagesSkipPageZeroAndEndAtTheFirstMissingEntry) {
    build();
    hooks();
    // Entry 2 is the gap: {1, 9} steps over it, goes on to page 9 and stops at the missing entry
    // 4. Asked for alone, entry 3 is still number 3, so gaps keep their place in the count.
    own().found = {i(8), 0, i(9)};
    EXPECT_EQ(num(kFoundId, {1}), i(8));
    EXPECT_EQ(num(kFoundId, {3}), i(9));
    EXPECT_EQ(num(kFoundId, {4}), 0);
    EXPECT_EQ(text(kFoundTitle, {1, 9}), "Page A\rPage B \r");
    EXPECT_EQ(text(kFoundTitle, {3}), "Page B \r");
    EXPECT_EQ(text(kFoundTitle, {2, 1}), "");
}

// A title list is one block: the title that would take it past 65535 bytes
// ends it.
TEST_F(SfContext, TitleListEndsAtItsBlockLimit) {
    // build() is not used here, so own() is not reset; the assign below replaces the whole found
    // list instead.
    tk::IconTree t = tree();
    const std::string long_title(400, 'x');
    t.add(7, kDisplay, 1, 2, long_title);
    start(t);
    hooks();
    own().found.assign(200, i(7));
    std::string list = text(kFoundTitle, {1, 200});
    // A title takes 401 bytes with its carriage return. 163 of them make 65363; one more would
    // make 65764, past 65535. The list therefore ends after a whole title and never in the middle
    // of one.
    EXPECT_EQ(list.size(), 163u * 401u);
    EXPECT_LE(list.size(), 65535u);
    EXPECT_EQ(list.back(), '\r');
}

TEST_F(SfContext, TextContainingChecksTheRange) {
    build();
    hooks();
    // Valid matches are 1 to 3. A lone first match runs to the last one with length 50, and the
    // length 99999 is cut to 32767. Match 0, an end of 4 and a reversed range are refused before
    // the double is called, so only two rows are recorded.
    own().matches = 3;
    EXPECT_EQ(text(kTextContaining, {1}), "ctx");
    EXPECT_EQ(text(kTextContaining, {2, 3, 99999}), "ctx");
    EXPECT_EQ(text(kTextContaining, {0}), "");
    EXPECT_EQ(text(kTextContaining, {2, 4}), "");
    EXPECT_EQ(text(kTextContaining, {3, 2}), "");
    EXPECT_EQ(own().contexts, (std::vector<std::vector<int32_t>>{{1, 3, 50}, {2, 3, 32767}}));
}

TEST_F(SfContext, FindTextScope) {
    build();
    hooks();
    EXPECT_EQ(num(kFindText, {"word", i(17)}), 0);   // a Display is no scope
    EXPECT_EQ(num(kFindText, {"word", i(900)}), 0);
    // The scope is checked first: with an unfit or unknown icon the search never starts, so a 0
    // here is not a search without hits.
    EXPECT_TRUE(own().searches.empty());
    EXPECT_EQ(num(kFindText, {"word", i(7), 1, 1, 0, 1, 1}), 4);
    EXPECT_EQ(num(kFindText, {"other"}), 4);
    EXPECT_EQ(own().searched, "other");
    // Arguments after the text pass through in the order given, and those left out arrive as 0,
    // the scope included.
    EXPECT_EQ(own().searches,
              (std::vector<std::vector<int32_t>>{{i(7), 1, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 0}}));
}

TEST_F(SfContext, KeywordsAreSpaced) {
    build();
    hooks();
    // The length has to be spelled out, as a plain literal would end at the first zero byte. 18 is
    // 5 + 4 + 5 letters, a zero after each word and one more closing the list. The closing zeros
    // must not turn into trailing spaces.
    own().keywords = std::string("alpha\0beta\0gamma\0\0", 18);
    EXPECT_EQ(text(kKeywords, {i(8)}), "alpha beta gamma");
    // The double would answer for any icon, so the empty text shows that the icon is checked
    // before the keywords are fetched.
    EXPECT_EQ(text(kKeywords, {i(900)}), "");
}

// The climb stops at the icon whose parent is a Framework: from 12 it goes to 8, whose parent is
// 7, and the answer is 8. A page is its own answer. The optional second argument names the
// Framework to look in.
TEST_F(SfContext, PageContaining) {
    build();
    EXPECT_EQ(num(kPageContaining, {i(12)}), i(8));
    EXPECT_EQ(num(kPageContaining, {i(8)}), i(8));
    EXPECT_EQ(num(kPageContaining, {i(12), i(7)}), i(8));
    EXPECT_EQ(num(kPageContaining, {i(12), i(13)}), 0);   // not a Framework
    EXPECT_EQ(num(kPageContaining, {i(12), i(900)}), 0);
    EXPECT_EQ(num(kPageContaining, {i(17)}), 0);
    EXPECT_EQ(num(kPageContaining, {i(20)}), 0);
    EXPECT_EQ(num(kPageContaining, {i(30)}), 0);   // a parent loop ends
}

TEST_F(SfContext, ShortTitles) {
    build();
    EXPECT_EQ(text(kTitleShort, {i(9)}), "Page B -- old");   // no cutter: whole
    hooks();
    EXPECT_EQ(text(kTitleShort, {i(9)}), "Page B ");
    EXPECT_EQ(text(kTitleShort, {i(1)}), "");
    EXPECT_EQ(text(kTitleShort, {i(900)}), "");
}

TEST_F(SfContext, SpritePropertiesNeedAShownSprite) {
    build();
    // The raw value is inspected because an empty value, unlike an empty string, would come out of
    // text() as "<not text>".
    Result r;
    call(kGetSpriteProperty, {i(18), Arg::symbol("locH")}, &r);
    EXPECT_TRUE(ev_value_is_empty(&r.v));
    hooks();   // still no node: the sprite was never shown
    Result again;
    call(kGetSpriteProperty, {i(18), Arg::symbol("locH")}, &again);
    EXPECT_TRUE(ev_value_is_empty(&again.v));
    EXPECT_EQ(num(kSetSpriteProperty, {i(18), Arg::symbol("locH"), 5}), 0);
    // Stands for the sprite having been shown; from here ixasset_find_node succeeds.
    own().node_exists = true;
    EXPECT_EQ(text(kGetSpriteProperty, {i(18), Arg::symbol("locH")}), "sprite locH");
    EXPECT_EQ(num(kSetSpriteProperty, {i(18), Arg::symbol("locH"), 5}), 1);
    EXPECT_EQ(num(kSetSpriteProperty, {i(18), Arg::symbol("nothing"), 5}), 0);
    EXPECT_EQ(num(kSetSpriteProperty, {i(17), Arg::symbol("locH"), 5}), 0);   // not a Sprite
    // The icon and the symbol are not counted: the double sees two arguments, 7 and 8, and answers
    // 200 + 7.
    EXPECT_EQ(num(kCallSprite, {i(18), Arg::symbol("bounce"), 7, 8}), 207);
    EXPECT_EQ(num(kCallIcon, {i(18), Arg::symbol("play")}), 100);
    Result twelve;
    // Twelve values in all, of which the ten after the icon and the symbol must reach the asset,
    // giving 100 + 10.
    std::vector<Arg> many{i(18), Arg::symbol("play")};
    for (int k = 0; k < 10; ++k) many.push_back(k);
    call(kCallIcon, many, &twelve);
    EXPECT_EQ(twelve.integer(), 110);
    EXPECT_EQ(own().call_argc, (std::vector<int>{2, 0, 10}));
}

// An asset without a "filename" property: the name goes to the icon's
// hidden variable 8438 and the asset reloads; reading it falls back there.
TEST_F(SfContext, FileNameOfAnAssetWithoutTheProperty) {
    build();
    hooks();
    // The asset now refuses each property it is given, yet setting still answers 1: the result
    // does not report the refusal.
    own().set_answer = SF_VEA_NO_PROPERTY;
    EXPECT_EQ(num(kSetIconProperty, {i(18), Arg::symbol("filename"), "clips\\ball.avi"}), 1);
    ScriptValue stored;
    ASSERT_TRUE(exvar_get_stored_value(id(18), EXASSET_FILE_VARIABLE, &stored));
    EXPECT_EQ(text_of(&stored), "clips\\ball.avi");
    EXPECT_EQ(own().reloads, 1);
    // With the asset refusing reads too, the name can only come from the stored variable.
    own().get_answer = SF_VEA_NO_PROPERTY;
    EXPECT_EQ(text(kGetIconProperty, {i(18), Arg::symbol("filename")}), "clips\\ball.avi");
    // Another property the asset lacks changes nothing more.
    EXPECT_EQ(num(kSetIconProperty, {i(18), Arg::symbol("speed"), 3}), 1);
    EXPECT_EQ(own().reloads, 1);
    // Without external media the name is not kept.
    EXPECT_EQ(num(kSetIconProperty, {i(19), Arg::symbol("filename"), "x.avi"}), 1);
    EXPECT_FALSE(exvar_get_stored_value(id(19), EXASSET_FILE_VARIABLE, &stored));
    EXPECT_EQ(own().reloads, 1);
}

TEST_F(SfContext, IconPropertiesOfSpritesAndOthers) {
    build();
    hooks();
    EXPECT_EQ(num(kSetIconProperty, {i(19), Arg::symbol("pathname"), "a"}), 1);
    EXPECT_EQ(num(kSetIconProperty, {i(19), Arg::symbol("FileName"), "b"}), 1);
    EXPECT_EQ(num(kSetIconProperty, {i(19), Arg::symbol("speed"), 2}), 1);
    // Only the two file properties reload the asset; "speed" does not. "FileName" counts although
    // its capitals differ from "filename", while set_props shows that the symbol itself is passed
    // on unchanged.
    EXPECT_EQ(own().reloads, 2);
    EXPECT_EQ(own().set_props, (std::vector<std::string>{"pathname=a", "FileName=b", "speed=2"}));
    EXPECT_EQ(text(kGetIconProperty, {i(19), Arg::symbol("speed")}), "asset speed");
    EXPECT_EQ(num(kSetIconProperty, {i(17), Arg::symbol("speed"), 2}), 1);   // not a Sprite: nothing
    EXPECT_EQ(num(kSetIconProperty, {i(900), Arg::symbol("speed"), 2}), 0);
    EXPECT_EQ(num(kSetIconProperty, {i(19), Arg::symbol("speed")}), 0);       // no value
    // None of the last three calls reached the asset, though the one on the Display answers 1.
    EXPECT_EQ(own().set_props.size(), 3u);
    Result none;
    call(kGetIconProperty, {i(17), Arg::symbol("speed")}, &none);
    EXPECT_TRUE(ev_value_is_empty(&none.v));
}

TEST_F(SfContext, BackDoorListsSpriteTypes) {
    build();
    EXPECT_EQ(text(kBackDoor, {13}), "");
    hooks();
    SfAssetType ball, movie, box;
    ball.symbol = sym("Bouncer");
    ball.actor_type = 1;
    ball.local = 1;
    ball.class_id[0] = 1;
    std::snprintf(ball.display_name, sizeof ball.display_name, "Bouncing ball");
    movie.symbol = sym("Clip");
    movie.actor_type = 2;
    box.symbol = sym("Crate");
    box.actor_type = 1;
    box.class_id[0] = 2;
    own().types = {ball, movie, box};
    own().files["1"] = "BALL.P32";
    EXPECT_EQ(text(kBackDoor, {13}),
              "Bouncer\r    Bouncing ball\r    BALL.P32\r    local\r"
              "Crate\r    ???\r    ???\r    global\r");
}

}  // namespace sfctx_t
}  // namespace kerntest
