// Groups: deleted groups pass nothing on, members saved with their kind
// indices and loaded back (framing checked, stale handles never touched,
// 66 and 67 passed on to members), and a group resized about its frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "present/grpobj.h"
#include "present/oleobj.h"
#include "present/shapeobj.h"
#include "testkit/pig.h"
#include "tests/common/golden.h"
#include "tests/present/paint/objfix.h"
#include "tests/present/paint/reckind.h"

namespace {

using namespace pf;

// Blocks the io callback was given, by the key of the record saved.
std::map<uint32_t, std::vector<uint8_t>>& saved() {
    // The map is a function-local static, so it outlives each test. SetUp clears it, since blocks
    // left by an earlier test would otherwise still be there for a load to find.
    static std::map<uint32_t, std::vector<uint8_t>> s;
    return s;
}
// Its address serves as the caller's argument, and its value is not read. The io callback compares
// the pointer to show that the group hands it through unchanged.
int g_argument = 0;

// One callback serves both directions. With a block it is saving: the bytes are copied under the
// key and 0 comes back. With no block it is loading: the answer is a newly allocated copy of the
// bytes kept under the key, or 0 when there are none. Saved bytes therefore stay as they were,
// whatever the loader does to its block.
MemHandle io(MemHandle block, int flag, void* argument, uint32_t key) {
    EXPECT_EQ(1, flag);
    EXPECT_EQ(&g_argument, argument);
    if (block) {
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        saved()[key].assign(p, p + mem_get_size(block));
        mem_unlock(block);
        return 0;
    }
    auto it = saved().find(key);
    if (it == saved().end()) return 0;
    return mem_alloc_copy(it->second.data(), static_cast<int32_t>(it->second.size()));
}

// The group record is a plain byte vector that holds the handle of its member block. Copying the
// vector copies that handle and not the members, so a test that copies the record must decide
// which of the two frees the list.
struct GroupObj : objfix::ObjWorld {
    std::vector<uint8_t> group = std::vector<uint8_t>(GRP_RECORD_SIZE);
    void SetUp() override {
        objfix::ObjWorld::SetUp();
        saved().clear();
        reckind::calls().clear();
        // The recorder's handler is entered after the base SetUp has entered the ordinary kinds.
        // It notes the calls it gets, so a test can see which messages the group passed on.
        dobj_set_handler(reckind::kHandlerId, reckind::handler);
        grpobj_init(group.data(), Rect{}, DOBJ_DRAWS | DOBJ_LEVEL8);
        // The id goes at offset 2 of the record. The group's member block is saved under it, which
        // is why tests look up kGroupId in the saved map.
        mem_put_u32(group.data() + 2, kGroupId);
    }
    static constexpr uint32_t kGroupId = 5000;
    void TearDown() override {
        // Message 12 frees the group along with its members. It goes out before the recorder's
        // handler is removed and before the base teardown, while the members can still be
        // answered.
        dobj_send(group.data(), 12, nullptr);
        dobj_set_handler(reckind::kHandlerId, nullptr);
        objfix::ObjWorld::TearDown();
    }
    // Appends a copy of the record and returns the id the list gave it. Later that id is the key
    // under which a member saves its own data, and the id the recorder reports. The first call
    // also creates the member block.
    uint32_t add(uint8_t* member) {
        DisplayList list = grpobj_members(group.data());
        if (!list.block) dml_init(&list);
        const uint32_t id = dml_append_copy(&list, member);
        // The list was fetched by value, and creating or appending may change it, so it must be
        // written back for the group to see the new member.
        grpobj_set_members(group.data(), list);
        return id;
    }
    uint32_t add_recorder() {
        uint8_t r[reckind::kLength] = {};
        dobj_init_record(r, reckind::kLength, reckind::kHandlerId, DOBJ_DRAWS | DOBJ_LEVEL8, Rect{0, 0, 10, 10});
        return add(r);
    }
    // Walks from the first member and stops early if the list runs out, so an index past the end
    // gives null.
    uint8_t* member(int index) {
        DisplayList list = grpobj_members(group.data());
        dml_lock(&list);
        uint8_t* p = dml_first(&list);
        for (int i = 0; p && i < index; ++i) p = dml_next(p);
        dml_unlock(&list);
        return p;   // the block stays put: nothing grows it here
    }
    // Sends 66 to the group, with the outcome in the message's word, where 0 means success. An
    // ASSERT in a helper leaves the helper alone, so the calling test goes on after a failed save.
    void save() {
        DisplayMessage m;
        m.io = reinterpret_cast<void*>(io);
        m.argument = &g_argument;
        dobj_send(group.data(), 66, &m);
        ASSERT_EQ(0, m.word);
    }
    // Takes the record as a parameter because tests load into copies of the group. The result is
    // the message's word, not the return value of dobj_send: 0 for a sound block, 8 for one
    // refused.
    static int16_t load(uint8_t* r) {
        DisplayMessage m;
        m.io = reinterpret_cast<void*>(io);
        m.argument = &g_argument;
        dobj_send(r, 67, &m);
        return m.word;
    }
};

// A u16 written into a block being damaged, inside it.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    // Writes low byte first, as the block stores its lengths. An offset without room for both
    // bytes is skipped, so the vector is never written past its end.
    if (at + 2 <= b.size()) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
}

DrawAttributes attrs(uint32_t fill) {
    DrawAttributes a;
    gfx_init_draw_attrs(&a);
    a.fill_color = fill;
    a.line_color = RGB(0, 0, 0);
    return a;
}

TEST_F(GroupObj, ADeletedGroupPassesNothingOn) {
    add_recorder();
    add_recorder();
    // The live group goes first, to show that these four codes do reach members. Without that, the
    // empty call list expected after deletion would prove nothing.
    for (int code : {1, 6, 11, 47}) {
        DisplayMessage m;
        m.rect = Rect{0, 0, 20, 20};
        dobj_send(group.data(), code, &m);
    }
    for (int code : {1, 6, 11, 47}) {
        bool passed = false;
        for (const reckind::Call& c : reckind::calls()) passed |= c.code == code;
        EXPECT_TRUE(passed) << "a live group passes " << code;
    }
    // Forgets the live group's calls, so that whatever is recorded from here on came after the
    // deletion.
    reckind::calls().clear();
    // The deleted bit is added to the flags already there, so the group differs from the live one
    // in that bit alone.
    dobj_set_flags(group.data(), static_cast<uint16_t>(dobj_flags(group.data()) | DOBJ_DELETED));
    for (int code : {1, 6, 11, 47}) {
        DisplayMessage m;
        // The point (5, 5) lies within the 10 by 10 rects the recorders were built with, so an
        // answer of 0 is not due to a point chosen outside them.
        m.x = m.y = 5;
        EXPECT_EQ(0, dobj_send(group.data(), code, &m)) << code;
    }
    EXPECT_TRUE(reckind::calls().empty());
}

TEST_F(GroupObj, MembersSaveWithTheirKindIndices) {
    uint8_t line[LINE_RECORD_SIZE], rect[SHAPE_RECORD_SIZE], ell[SHAPE_RECORD_SIZE], ole[OLE_RECORD_SIZE];
    shapeobj_init_line(line, attrs(0), Point{0, 0}, Point{5, 5}, DOBJ_DRAWS);
    shapeobj_init_rect(rect, DOBJ_HANDLER_RECT, attrs(0), Rect{0, 0, 5, 5}, DOBJ_DRAWS);
    shapeobj_init_rect(ell, DOBJ_HANDLER_ELLIPSE, attrs(0), Rect{0, 0, 5, 5}, DOBJ_DRAWS);
    oleobj_init(ole, DOBJ_DRAWS);
    add(line);
    add(rect);
    add(ell);
    add(ole);
    // The recorder's handler is not among the kinds that have an index, which makes it the unknown
    // member of the list.
    const uint32_t unknown = add_recorder();
    save();
    ASSERT_EQ(1u, saved().count(kGroupId));
    const std::vector<uint8_t>& block = saved()[kGroupId];
    // The framing has to hold before the walk below, because that loop goes by the stored lengths
    // and has no end check except the zero word.
    ASSERT_TRUE(grpobj_check_block(block.data(), static_cast<uint32_t>(block.size()), static_cast<uint32_t>(block.size())));
    std::vector<uint32_t> indices;
    // Records start after the leading zero word, at offset 2. Each begins with its own length and
    // is followed by a 2-byte copy of it, so the step is length + 2. A length of 0 ends the list.
    for (size_t at = 2; mem_get_u16(block.data() + at); at += mem_get_u16(block.data() + at) + 2u)
        indices.push_back(mem_get_u32(block.data() + at + DOBJ_OFF_HANDLER));
    // Line, rect, ellipse and OLE give 0, 1, 3 and 5. The recorder's 0 is the same number as the
    // line's, so a saved index of 0 does not tell the two apart.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 3, 5, 0}), indices) << "the unknown handler saves as 0";
    // Handlers are turned into indices in the saved bytes. Were the live records changed too, the
    // group could no longer reach its members after a save.
    EXPECT_EQ(DOBJ_HANDLER_LINE, mem_get_u32(member(0) + DOBJ_OFF_HANDLER)) << "the live list keeps its handlers";
    bool recorder_saved = false;
    for (const reckind::Call& c : reckind::calls()) recorder_saved |= c.id == unknown && c.code == 66;
    EXPECT_TRUE(recorder_saved) << "each member gets 66 after the block";
    // The conditional turns this into a test that the default handler's index is 0: any other
    // index puts -1 on the right-hand side.
    EXPECT_EQ(GRP_KIND_DLL, grpobj_kind_index(DOBJ_HANDLER_DEFAULT) == 0 ? GRP_KIND_DLL : -1);
    EXPECT_EQ(DOBJ_HANDLER_DLL, grpobj_kind_handler(GRP_KIND_DLL)) << "library-drawn objects";
    EXPECT_EQ(GRP_KIND_DLL, grpobj_kind_index(DOBJ_HANDLER_DLL));
    // An index that stands for no kind gives the default handler, the same rule the load test
    // relies on with index 42.
    EXPECT_EQ(DOBJ_HANDLER_DEFAULT, grpobj_kind_handler(7));
}

// A group read back holds the handle of another run: loading replaces it
// without freeing it.  Damaged blocks leave the list empty.
TEST_F(GroupObj, LoadChecksTheBlocksFraming) {
    uint8_t rect[SHAPE_RECORD_SIZE];
    shapeobj_init_rect(rect, DOBJ_HANDLER_RECT, attrs(0), Rect{0, 0, 5, 5}, DOBJ_DRAWS);
    add(rect);
    add(rect);
    save();
    // Kept as a copy and not a reference, because the map entry under this key is overwritten for
    // every case below.
    const std::vector<uint8_t> good = saved()[kGroupId];
    // Offset of the second record's length word: 2 for the leading zero, the first record, then 2
    // for the trailing copy of its length.
    const size_t second = 2 + SHAPE_RECORD_SIZE + 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each case starts again from the sound block, so it carries its own damage and none from the
    // case before.
    auto with = [&](const char* what, auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        cases.push_back({what, b});
    };
    with("odd length", [&](std::vector<uint8_t>& b) { put16(b, 2, SHAPE_RECORD_SIZE + 1); });
    with("shorter than a header", [&](std::vector<uint8_t>& b) {
        // The length 20 is written at 2 and its trailing copy at 2 + 20 = 22. The two agree, so
        // what remains to object to is that 20 is too short for a record header.
        put16(b, 2, 20);
        put16(b, 22, 20);
    });
    // The front length stays right and the copy behind the record says 12, so the two ends of the
    // frame disagree.
    with("trailing copy differs", [&](std::vector<uint8_t>& b) { put16(b, 2 + SHAPE_RECORD_SIZE, 12); });
    with("no terminator", [&](std::vector<uint8_t>& b) {
        // The last two bytes are the zero word that closes the list.
        b.pop_back();
        b.pop_back();
    });
    with("past the end", [&](std::vector<uint8_t>& b) { put16(b, second, 2000); });
    with("bytes after the terminator", [&](std::vector<uint8_t>& b) {
        // The records and the zero word stay sound, but the list now ends four bytes before the
        // block does.
        for (int i = 0; i < 4; ++i) b.push_back(0);
    });
    with("no leading zero", [&](std::vector<uint8_t>& b) { b[0] = 1; });
    for (const Case& c : cases) {
        saved()[kGroupId] = c.bytes;
        // The load works on a copy of the record. The real member list stays with the original
        // group, and TearDown frees it from there.
        std::vector<uint8_t> copy = group;
        // A handle from another run, never to be freed or read.
        DisplayList stale{0x7777, nullptr, 500, 0};
        grpobj_set_members(copy.data(), stale);
        EXPECT_EQ(8, load(copy.data())) << c.what;
        EXPECT_EQ(0u, grpobj_members(copy.data()).block) << c.what << ": the list is empty";
    }
    // The sound block loads, handlers looked up and lists emptied.
    std::vector<uint8_t> good_copy = good;
    const size_t first_draw = 2 + DOBJ_OFF_DRAW;
    // A draw list handle saved with a member means nothing in a later run. The made-up 0x1234 must
    // come back as 0 and not be taken for a live list.
    mem_put_u16(good_copy.data() + first_draw, 0x1234);
    mem_put_u32(good_copy.data() + second + DOBJ_OFF_HANDLER, 42);   // no such kind
    saved()[kGroupId] = good_copy;
    std::vector<uint8_t> copy = group;
    grpobj_set_members(copy.data(), DisplayList{0x7777, nullptr, 500, 0});
    EXPECT_EQ(0, load(copy.data()));
    DisplayList list = grpobj_members(copy.data());
    ASSERT_NE(0u, list.block);
    // The block stays locked while a and b are read, since both point into it.
    dml_lock(&list);
    uint8_t* a = dml_first(&list);
    uint8_t* b = dml_next(a);
    EXPECT_EQ(DOBJ_HANDLER_RECT, mem_get_u32(a + DOBJ_OFF_HANDLER));
    EXPECT_EQ(0, mem_get_u16(a + DOBJ_OFF_DRAW)) << "draw lists emptied";
    EXPECT_EQ(DOBJ_HANDLER_DEFAULT, mem_get_u32(b + DOBJ_OFF_HANDLER)) << "an unknown index: the default handler";
    EXPECT_TRUE(dobj_flags(b) & DOBJ_DELETED) << "and deleted";
    dml_unlock(&list);
    // The loaded members belong to the copy, which TearDown does not know of, so the test frees
    // them itself.
    dobj_send(copy.data(), 12, nullptr);
}

// An OLE member holds a wrapper and a picture: the group's 66 and 67
// reach it, and it rebuilds both from its own saved form.
TEST_F(GroupObj, MembersSaveAndLoadTheirOwnData) {
    const std::vector<uint8_t> dib = tk::tk_dib_packed(2, 2, 24, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    std::vector<uint8_t> stored(OLE_STORED_HEADER, 0);
    const uint8_t data[4] = {1, 2, 3, 4};
    // The header gives offset and length for two parts: the data at 34 and 38, the picture at 26
    // and 30. The 4 data bytes come straight after the header, so the picture starts at header +
    // 4.
    mem_put_u32(stored.data() + 34, OLE_STORED_HEADER);
    mem_put_u32(stored.data() + 38, 4);
    mem_put_u32(stored.data() + 26, OLE_STORED_HEADER + 4);
    mem_put_u32(stored.data() + 30, static_cast<uint32_t>(dib.size()));
    mem_put_u16(stored.data() + 14, 20);
    mem_put_u16(stored.data() + 16, 20);
    stored.insert(stored.end(), data, data + 4);
    stored.insert(stored.end(), dib.begin(), dib.end());
    // The total length goes in last, because it is known once both parts have been appended.
    mem_put_u32(stored.data(), static_cast<uint32_t>(stored.size()));
    uint8_t ole[OLE_RECORD_SIZE];
    oleobj_init(ole, DOBJ_DRAWS | DOBJ_LEVEL8);
    ASSERT_EQ(1, oleobj_load_record(stored.data(), stored.size(), ole));
    const uint32_t ole_id = add(ole);
    save();
    ASSERT_EQ(1u, saved().count(kGroupId)) << "the member block under the group's id";
    ASSERT_EQ(1u, saved().count(ole_id)) << "the member's stored form under its own id";
    // What the record file gives back holds this run's handles, stale by
    // the time it is read: the original is freed first.
    std::vector<uint8_t> copy = group;
    const int wrappers = ole_wrapper_count();
    dobj_send(group.data(), 12, nullptr);
    EXPECT_EQ(wrappers - 1, ole_wrapper_count()) << "freeing the group freed the member's wrapper";
    // The record still holds the handles just freed. Starting it afresh leaves TearDown an empty
    // group, so message 12 does not free them a second time.
    grpobj_init(group.data(), Rect{}, DOBJ_DRAWS | DOBJ_LEVEL8);
    ASSERT_EQ(0, load(copy.data()));
    EXPECT_EQ(wrappers, ole_wrapper_count()) << "the member rebuilt its wrapper from its own data";
    gdit::MemDc d(30, 30);
    objfix::draw_record(copy.data(), d.dc, Rect{0, 0, 30, 30});
    // The 2 x 2 picture fills bounds of 20 x 20, so each of its pixels covers a 10 x 10 square:
    // (2, 2) is in the red one, (12, 2) in the green and (2, 12) in the blue.
    EXPECT_EQ(GetPixel(d.dc, 2, 2), RGB(0xFF, 0, 0)) << "the picture drawn (top row: red, green)";
    EXPECT_EQ(GetPixel(d.dc, 12, 2), RGB(0, 0xFF, 0));
    EXPECT_EQ(GetPixel(d.dc, 2, 12), RGB(0, 0, 0xFF)) << "bottom row: blue, white";
    dobj_send(copy.data(), 12, nullptr);
}

TEST_F(GroupObj, GoldenResizedGroup) {
    uint8_t rect[SHAPE_RECORD_SIZE], ell[SHAPE_RECORD_SIZE], line[LINE_RECORD_SIZE];
    shapeobj_init_rect(rect, DOBJ_HANDLER_RECT, attrs(RGB(0xC0, 0, 0)), Rect{10, 10, 30, 30}, DOBJ_DRAWS | DOBJ_LEVEL8);
    shapeobj_init_rect(ell, DOBJ_HANDLER_ELLIPSE, attrs(RGB(0, 0xA0, 0)), Rect{30, 10, 50, 30}, DOBJ_DRAWS | DOBJ_LEVEL8);
    shapeobj_init_line(line, attrs(0), Point{10, 40}, Point{50, 30}, DOBJ_DRAWS | DOBJ_LEVEL8);
    add(rect);
    add(ell);
    add(line);
    dobj_send(group.data(), 20, nullptr);   // bounds from the members
    // The two shapes reach to (50, 30). The line runs to x = 50 and y = 40, and since right and
    // bottom lie one past the last pixel, the union ends at (51, 41).
    EXPECT_EQ((Rect{10, 10, 51, 41}), dobj_get_rect(group.data(), DOBJ_OFF_BOUNDS));
    dobj_send(group.data(), 13, nullptr);   // every frame saved
    // Twice as wide and one and a half times as tall, from (20, 20).
    DisplayMessage m;
    m.word = 5;
    // The old frame is 41 wide and 31 tall. Twice 41 is 82, and one and a half times 31 is 46.5,
    // taken as 46, so the new frame runs from (20, 20) to (102, 66).
    m.rect = Rect{20, 20, 102, 66};
    dobj_send(group.data(), 11, &m);
    gdit::MemDc d(120, 80);
    objfix::draw_record(group.data(), d.dc, Rect{0, 0, 120, 80});
    golden::check(objfix::surface_of(d.dc, 120, 80), std::string(L6_TEST_DATA) + "/resized_group.png", L6_BIN_DIR);
    const Rect r = dobj_get_rect(member(0), DOBJ_OFF_BOUNDS);
    EXPECT_EQ(20, r.left);
    EXPECT_EQ(20, r.top);
    // Across, x becomes 20 + 2 * (x - 10), so the rect's 10 to 30 turns into 20 to 60 and the
    // ellipse's 30 to 50 into 60 to 100. The points at x = 40 and 80 are the middles of those
    // spans.
    EXPECT_EQ(GetPixel(d.dc, 40, 30), RGB(0xC0, 0, 0)) << "the rect, scaled";
    EXPECT_EQ(GetPixel(d.dc, 80, 30), RGB(0, 0xA0, 0)) << "the ellipse's middle";
    EXPECT_EQ(GetPixel(d.dc, 15, 30), RGB(255, 255, 255)) << "left of the new frame";
}

}  // namespace

namespace {

// Members built at level 2 (as a graphic's members are) draw with their
// group when it is painted at the upper level or on the window.
TEST_F(GroupObj, ADrawWithoutMembersGivesTheDrawListBack) {
    // No member block, an empty block, and a member that draws outside the
    // area: each answers the draw list it was given and leaves the member
    // list as it was.
    for (int members : {-1, 0, 1}) {
        SCOPED_TRACE(members);
        // For -1 the group has no block, for 0 it gets an empty one, and for 1 that same block
        // gains a recorder. The recorder's rect ends at 10 and the area starts at 20, so they do
        // not meet.
        if (members >= 0) {
            DisplayList list = grpobj_members(group.data());
            if (!list.block) dml_init(&list);
            grpobj_set_members(group.data(), list);
        }
        if (members == 1) add_recorder();
        const std::vector<uint8_t> before = group;
        gdit::MemDc d(40, 40);
        const RectList area = rl_add_rect(0, Rect{20, 20, 30, 30});
        mem_put_u16(group.data() + DOBJ_OFF_DRAW, area);
        DisplayMessage m;
        m.word = 8;
        m.dc = d.dc;
        EXPECT_EQ(dobj_send(group.data(), 0, &m), area);
        // The test itself changed the draw field after taking the snapshot. Putting the old value
        // back lets the comparison cover the whole record, the member list's handle included.
        mem_put_u16(group.data() + DOBJ_OFF_DRAW, mem_get_u16(before.data() + DOBJ_OFF_DRAW));
        EXPECT_EQ(group, before);
    }
}

TEST_F(GroupObj, MembersDrawWithTheirGroupAtEveryLevel) {
    uint8_t rect[SHAPE_RECORD_SIZE];
    shapeobj_init_rect(rect, DOBJ_HANDLER_RECT, attrs(RGB(0xC0, 0, 0)), Rect{10, 10, 30, 30}, DOBJ_DRAWS | DOBJ_LEVEL2);
    add(rect);
    for (int16_t mask : {2, 4, 8}) {
        // A new dc for each mask, so a red pixel cannot be left over from the round before.
        gdit::MemDc d(40, 40);
        objfix::draw_record(group.data(), d.dc, Rect{0, 0, 40, 40}, mask);
        EXPECT_EQ(GetPixel(d.dc, 20, 20), RGB(0xC0, 0, 0)) << "mask " << mask;
    }
}

}  // namespace
