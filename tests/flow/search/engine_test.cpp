// The search engine over a piece: patterns and options, the walk's order
// through Framework lists and to its end marker, icon lists, descent
// stopped by a start offset, progress past 32767 icons, time slices and
// Ctrl+Break, ordinals and continuation in texts and keywords, backwards,
// boolean expressions and the index keeping icons from being scanned.
#include "platform/sys/clock.h"
#include "searchfix.h"
#include "shell/msg.h"

namespace kerntest {
namespace {

TEST_F(SearchEngine, PatternsWholeWordsAndCase) {
    tk::IconTree t = tree();
    texts(t, 2, 1, {"The cat sat."});
    texts(t, 3, 1, {"A catalog of c*ts"});
    texts(t, 4, 1, {"a CUT"});
    start(t);
    const struct {
        const char* text;
        int whole, case_sensitive;
        std::vector<uint16_t> icons;
    } cases[] = {
        {"c?t", 0, 0, {2, 3, 3, 4}},   // cat, cat(alog), c*t, CUT
        {"c?t", 0, 1, {2, 3, 3}},
        {"c\\*t", 0, 0, {3}},          // only the text c*t
        {"cat", 1, 0, {2}},            // not in catalog
        {"cat", 0, 0, {2, 3}},
        {"CUT", 1, 1, {4}},
        {"cut", 1, 1, {}},
    };
    for (const auto& c : cases) {
        SearchRequest r = request(c.text);
        r.whole_words = c.whole;
        r.case_sensitive = c.case_sensitive;
        EXPECT_EQ(icons_of(all_hits(r)), c.icons) << c.text << " whole " << c.whole << " case " << c.case_sensitive;
    }
}

// Without case every upper and lower case pair of 1252 is one letter, the
// ones beyond the accented block too; a mark is no case.
TEST_F(SearchEngine, IgnoringCaseFindsEveryLetterPairOf1252) {
    tk::IconTree t = tree();
    texts(t, 2, 1, {"\x8A" "KODA"});
    texts(t, 3, 1, {"\x9C" "uvre"});
    texts(t, 4, 1, {"\x9F" "es \x9E" "elva"});
    texts(t, 5, 1, {"Skoda"});
    start(t);
    const struct {
        const char* text;
        int case_sensitive;
        std::vector<uint16_t> icons;
    } cases[] = {
        {"\x9A" "koda", 0, {2}},
        {"\x9A" "koda", 1, {}},
        {"\x8C" "UVRE", 0, {3}},
        {"\xFF" "ES", 0, {4}},
        {"\x8E" "ELVA", 0, {4}},
        {"skoda", 0, {5}},
        {"?koda", 0, {2, 5}},
    };
    for (const auto& c : cases) {
        SearchRequest r = request(c.text);
        r.case_sensitive = c.case_sensitive;
        EXPECT_EQ(icons_of(all_hits(r)), c.icons) << c.text << " case " << c.case_sensitive;
    }
}

TEST_F(SearchEngine, WildcardWholeWordsWidenToTheWord) {
    tk::IconTree t = tree();
    texts(t, 2, 1, {"see catalogs here"});
    start(t);
    SearchRequest r = request("cat*");
    r.whole_words = 1;
    SearchContext c;
    ASSERT_EQ(fnd_start(&c, &r), 1);
    ASSERT_EQ(fnd_next(&c, &r), 1);
    EXPECT_EQ(c.match_start, 4);
    EXPECT_EQ(c.match_end, 12);
    EXPECT_STREQ(c.found_word, "catalogs");
    fnd_end(&c, &r);
}

TEST_F(SearchEngine, WalkOrderListsAndTheEndMarker) {
    build_walk("a cat");
    // Children first, then the entry pane (list 3), the exit pane (list 4),
    // then what follows the Framework; Interactions are searched too.
    EXPECT_EQ(icons_of(all_hits(request("cat"))), (std::vector<uint16_t>{2, 6, 4, 5, 7, 9}));
    // A scope walks to its end marker, which is not searched.
    SearchRequest r = request("cat", id(3));
    r.end_marker = id(7);
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{6, 4, 5}));
    // A scope without an end marker keeps to the scope.
    EXPECT_EQ(icons_of(all_hits(request("cat", id(3)))), (std::vector<uint16_t>{6, 4, 5}));
}

TEST_F(SearchEngine, IconListsAndStartOffsets) {
    build_walk("a cat");
    SearchRequest r = request("cat");
    r.use_list = 1;
    r.list = {id(7), id(8), id(2)};
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{7, 2}));
    // A start offset keeps the walk out of children (the panes are no
    // children) and starts each text there.
    SearchRequest s = request("cat", id(3));
    s.start_offset = 1;
    const std::vector<Hit> hits = all_hits(s);
    EXPECT_EQ(icons_of(hits), (std::vector<uint16_t>{4, 5}));
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].start, 2);
    s.start_offset = 3;
    EXPECT_TRUE(all_hits(s).empty());
    // A length limit stops matching at that many characters.
    SearchRequest l = request("cat", id(3));
    l.length_limit = 4;
    EXPECT_TRUE(all_hits(l).empty());
    l.length_limit = 5;
    EXPECT_EQ(icons_of(all_hits(l)), (std::vector<uint16_t>{4, 5}));
}

TEST_F(SearchEngine, ProgressCountsPast32767Icons) {
    build_walk("a cat");
    SearchRequest r = request("zebra");
    r.use_list = 1;
    r.list.assign(40000, id(8));
    SearchContext c;
    ASSERT_EQ(fnd_start(&c, &r), 1);
    EXPECT_EQ(c.total, 40000);
    EXPECT_EQ(fnd_percent_done(&c), 0);
    EXPECT_EQ(fnd_next(&c, &r), 0);
    EXPECT_EQ(c.visited, 40000);
    EXPECT_EQ(fnd_percent_done(&c), 100);
    fnd_end(&c, &r);
    SearchContext empty;
    EXPECT_EQ(fnd_percent_done(&empty), 100);
    // The tree's own count: every icon of the scope once.
    SearchRequest whole = request("zebra");
    ASSERT_EQ(fnd_start(&c, &whole), 1);
    EXPECT_EQ(c.total, 9);
    EXPECT_EQ(fnd_next(&c, &whole), 0);
    EXPECT_EQ(fnd_percent_done(&c), 100);
    fnd_end(&c, &whole);
}

TEST_F(SearchEngine, TimeSlicesOnTheFakeClock) {
    build_walk("a dog");
    pf::clock_use_fake(1000);
    SearchRequest r = request("dog");
    r.background = 1;
    SearchContext c;
    ASSERT_EQ(fnd_start(&c, &r), 1);
    EXPECT_EQ(c.slice_length, FND_FIRST_SLICE);
    pf::clock_advance(1999);   // the first slice has 2000 ms
    ASSERT_EQ(fnd_next(&c, &r), 1);
    EXPECT_EQ(nd_number_of(c.found_icon), 2);
    EXPECT_EQ(c.slice_length, FND_SLICE);
    // 1999 ms since the slice began: the next icon ends it.
    EXPECT_EQ(fnd_next(&c, &r), 0);
    EXPECT_EQ(c.slice_status, 1);
    // A new slice: 50 ms from now, enough while the clock stands.
    ASSERT_EQ(fnd_next(&c, &r), 1);
    EXPECT_EQ(nd_number_of(c.found_icon), 6);
    EXPECT_EQ(c.slice_status, 0);
    pf::clock_advance(49);
    ASSERT_EQ(fnd_next(&c, &r), 1);
    EXPECT_EQ(nd_number_of(c.found_icon), 4);
    pf::clock_advance(1);
    EXPECT_EQ(fnd_next(&c, &r), 0);
    EXPECT_EQ(c.slice_status, 1);
    fnd_end(&c, &r);
}

void key(int vk, bool down) {
    pf::InputEvent ev;
    ev.kind = down ? pf::InputKind::KeyDown : pf::InputKind::KeyUp;
    ev.vk = vk;
    ev.mods = pf::MOD_CTRL_DOWN;
    pf::backend_headless()->push_input(ev);
    pf::MSG m;
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
}

TEST_F(SearchEngine, CtrlBreakStopsOnlyTheForeground) {
    build_walk("a dog");
    key(0x11, true);   // Ctrl
    key(0x03, true);   // Break
    for (int background = 0; background < 2; ++background) {
        SearchRequest r = request("dog");
        r.background = background;
        SearchContext c;
        ASSERT_EQ(fnd_start(&c, &r), 1);
        EXPECT_EQ(fnd_next(&c, &r), background) << background;
        EXPECT_EQ(c.slice_status, background ? 0 : -1);
        fnd_end(&c, &r);
    }
    key(0x03, false);
    key(0x11, false);
}

TEST_F(SearchEngine, OrdinalsAndContinuation) {
    tk::IconTree t = tree();
    texts(t, 2, 1, {"no", "cat and cat", "cat"}).keywords = tk::tk_keyword_item({"dog", "cat", "cats", "cat"});
    start(t);
    SearchRequest r = request("cat");
    r.search_keywords = 1;
    const std::vector<Hit> forward = all_hits(r);
    const std::vector<Hit> expected = {
        {2, FND_HIT_TEXT, 0, 3, 2},     {2, FND_HIT_TEXT, 8, 11, 2},     {2, FND_HIT_TEXT, 0, 3, 3},
        {2, FND_HIT_KEYWORDS, 0, 3, 2}, {2, FND_HIT_KEYWORDS, 0, 3, 3}, {2, FND_HIT_KEYWORDS, 0, 3, 4},
    };
    EXPECT_EQ(forward, expected);
    // Backwards: keywords first, last to first, then the texts.
    r.backwards = 1;
    const std::vector<Hit> backward = all_hits(r);
    const std::vector<Hit> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(backward, reversed);
}

TEST_F(SearchEngine, BooleanExpressionsReportEachTerm) {
    tk::IconTree t = tree();
    texts(t, 2, 1, {"cat and dog"});
    texts(t, 3, 1, {"cat alone"});
    texts(t, 4, 1, {"dog alone"});
    start(t);
    SearchRequest r = request("cat dog");
    r.boolean = 1;
    r.whole_words = 1;
    const std::vector<Hit> hits = all_hits(r);
    EXPECT_EQ(hits, (std::vector<Hit>{{2, FND_HIT_TEXT, 0, 3, 1}, {2, FND_HIT_TEXT, 8, 11, 1}}));
    // "|" short-circuits: where cat holds, dog is not a collected term.
    r = request("cat | dog");
    r.boolean = 1;
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{2, 3, 4}));
    r = request("!cat");
    r.boolean = 1;
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{1, 4}));   // the icon itself is the hit
    // Without positions each icon that holds is one hit.
    r = request("cat | dog");
    r.boolean = 1;
    r.positions = 0;
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{2, 3, 4}));
    // A quoted phrase must stand in a text as it is.
    r = request("\"and dog\"");
    r.boolean = 1;
    r.whole_words = 1;
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{2}));
}

TEST_F(SearchEngine, ExpressionErrorsEndTheSearchWithAlert232) {
    build_walk("a cat");
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {{"(cat", "Search Failed - missing right parenthesis."},
                 {"a ( b", "Search Failed - problems with end of search criteria"},
                 {"cat)", "Search Failed - missing left parenthesis."}};
    for (const auto& c : cases) {
        for (int report = 0; report < 2; ++report) {
            pf::ui_clear_shown();
            SearchRequest r = request(c.text);
            r.boolean = 1;
            r.report_errors = report;
            EXPECT_TRUE(all_hits(r).empty()) << c.text;
            ASSERT_EQ(pf::ui_shown().size(), static_cast<size_t>(report)) << c.text;
            if (report) {
                EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT), c.shown);
            }
        }
    }
}

TEST_F(SearchEngine, TheIndexKeepsIconsFromBeingScanned) {
    tk::IconTree t = tree();
    texts(t, 2, 1, {"a cat"}).signature = tk::tk_signature_of_text("a cat");
    texts(t, 3, 1, {"a dog"}).signature = tk::tk_signature_of_text("a dog");
    texts(t, 4, 1, {"a cat"});   // no signature: scanned
    start(t);
    SearchRequest r = request("dog");
    r.whole_words = 1;
    r.use_list = 1;
    const struct {
        std::vector<NodeId> list;
        std::vector<uint16_t> hits;
        int scans;
    } cases[] = {
        {{id(2)}, {}, 0},         // the signature lacks the word
        {{id(4)}, {}, 1},         // no signature
        {{id(3)}, {3}, 2},        // the hit, then going on after it
        {{id(2), id(2)}, {}, 0},
    };
    for (const auto& k : cases) {
        r.list = k.list;
        SearchContext c;
        EXPECT_EQ(icons_of(all_hits(r, &c)), k.hits);
        EXPECT_EQ(c.scans, k.scans) << k.list.size();
    }
    // Without positions an icon whose signature holds every word is a hit
    // unscanned.
    r.positions = 0;
    r.list = {id(3)};
    SearchContext c;
    EXPECT_EQ(icons_of(all_hits(r, &c)), (std::vector<uint16_t>{3}));
    EXPECT_EQ(c.scans, 0);
    // Wildcards are no words: the index is not asked.
    r = request("d?g");
    r.whole_words = 1;
    r.use_list = 1;
    r.list = {id(2)};
    EXPECT_TRUE(all_hits(r, &c).empty());
    EXPECT_EQ(c.scans, 1);
}

TEST_F(SearchEngine, MarkedIconsAreSkipped) {
    tk::IconTree t = tree();
    texts(t, 2, 1, {"cat"}).type_part[3] |= 0x04;
    texts(t, 3, 1, {"cat"});
    start(t);
    SearchRequest r = request("cat");
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{3}));
    r.exclude_marked = 0;
    EXPECT_EQ(icons_of(all_hits(r)), (std::vector<uint16_t>{2, 3}));
}

TEST_F(SearchEngine, StartFailsWithoutAValidStartIcon) {
    build_walk("cat");
    SearchContext c;
    SearchRequest r = request("cat", id(900));
    EXPECT_EQ(fnd_start(&c, &r), 0);
    r = request("cat");
    r.mode = 6;
    EXPECT_EQ(fnd_start(&c, &r), 0);
    r = request("cat");
    ASSERT_EQ(fnd_start(&c, &r), 1);
    EXPECT_EQ(std::string(fnd_last_request()->text), "cat");
    fnd_end(&c, &r);
}

TEST_F(SearchEngine, LongTextsAreCutAt409Bytes) {
    build_walk("cat");
    SearchRequest r = request(std::string(408, 'x') + "cat");
    SearchContext c;
    ASSERT_EQ(fnd_start(&c, &r), 1);
    EXPECT_EQ(c.pattern.size(), 409u);
    fnd_end(&c, &r);
}

}  // namespace
}  // namespace kerntest
