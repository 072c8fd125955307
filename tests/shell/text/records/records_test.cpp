// Resource groups walked item by item, and icon titles: conditions rebuilt
// from their compiled form, root icons titled by the piece's file, the rest
// by their stored titles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "script/evp.h"
#include "script/title.h"
#include "shell/mem.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rgrp.h"
#include "store/rm.h"
#include "store/ver.h"
#include "testkit/icontree.h"

namespace {

// Builds small stores in memory and checks two readers on them: the walk over a resource group's
// items, and the choice and length of an icon's title. StoreTest brings up the file, resource and
// node layers and takes them down again around each test. The derived fixtures then compose a
// store image and open it in a slot. The ids used by the tests carry that slot number, so image,
// slot and id have to agree.
constexpr uint8_t kDisplay = 1, kInteraction = 4, kMap = 6;

class StoreTest : public ::testing::Test {
protected:
    // mem_budget is global, so the value found at SetUp is put back in TearDown and the 64 MiB
    // limit does not reach other tests.
    int32_t saved_budget = 0;

    void SetUp() override {
        ASSERT_EQ(fsp_registry_create(), 1);
        ASSERT_EQ(fs_init(), 1);
        inet_test_set_trust_mode(0);
        ASSERT_EQ(rm_startup(), 0);
        saved_budget = mem_budget;
        mem_budget = 64 << 20;
        ASSERT_EQ(nd_world_create(), 0);
    }

    // Undoes SetUp roughly backwards. The running file goes first, because its spec must be
    // released while the file layer still exists; resetting the record keeps the next test from
    // seeing a stale spec or slot.
    void TearDown() override {
        RunningFile* run = open_running_file();
        fsp_release(run->spec);
        *run = RunningFile{};
        nd_world_free();
        rm_close_all();
        mem_budget = saved_budget;
        fs_free();
        fsp_registry_free();
        inet_test_set_trust_mode(-1);
    }

    // Wraps the bytes in a memory-backed file and opens it as a store. The local handle and the
    // local spec are both given up here, so callers only check the result, where 0 means opened.
    static int open_store(const std::vector<uint8_t>& bytes, int slot) {
        FileSpec* spec = fsp_new_memory();
        MemHandle contents = mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
        fsp_memory_set(spec, contents, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
        mem_free(contents);
        int rc = rm_open_store(spec, slot, 0, ver_store_header, ver_code("PCRS"), 0);
        fsp_release(spec);
        return rc;
    }
};

// ---- resource groups ---------------------------------------------------------

struct Seen {
    uint16_t tag;
    std::string bytes;
};

struct Visits {
    std::vector<Seen> seen;
    // Zero ends a group and is no item's tag, so by default the walk is not stopped.
    uint16_t stop_at = 0;
};

// Records the item first and only then decides, so the item that stops the walk is in the list
// too. A result of 0 stops, nonzero goes on.
int collect(uint16_t tag, const uint8_t* data, uint16_t length, void* user) {
    auto* v = static_cast<Visits*>(user);
    v->seen.push_back({tag, std::string(reinterpret_cast<const char*>(data), length)});
    return tag != v->stop_at;
}

class ResourceGroup : public StoreTest {
protected:
    static constexpr int kSlot = 6;
    static uint32_t obj(uint32_t n) { return rm_make_id(kSlot, n); }

    void SetUp() override {
        StoreTest::SetUp();
        TkBytes group;   // tag, length, data padded to even
        // The length counts the two-byte prefix: 6 leaves 4 bytes of data. The literal is split
        // because "abcd" would otherwise be read as more hex digits of \x00.
        group.u16(3).u16(6).raw("\x01\x00" "abcd", 6);   // prefix + 4 bytes
        group.u16(4).u16(1).raw("\x09\x00", 2);          // shorter than its prefix
        group.u16(5).u16(2).raw("\x02\x00", 2);          // prefix only: empty resource
        group.u16(8).u16(3).raw("\x03\x00" "z\x00", 4);  // odd length, padded
        group.u16(0);
        TkBytes damaged;   // the second item runs past the object
        // The first item is well formed by itself, yet the test expects no visit at all: one bad
        // item rejects the group before the callback runs.
        damaged.u16(3).u16(2).raw("\x01\x00", 2).u16(4).u16(200).raw("xx", 2);
        tk::StoreImage image;
        image.objects = {{20, 0xFFFF, group.bytes()}, {21, 0xFFFF, {}}, {22, 0xFFFF, damaged.bytes()}};
        ASSERT_EQ(open_store(tk::tk_store_build(image), kSlot), 0);
    }
};

// Four items are stored but three are seen: tag 4 has length 1, less than its prefix, and is
// passed over without ending the walk. Tag 8 shows that the padding byte is stepped over but not
// handed out.
TEST_F(ResourceGroup, WalksItemsAfterTheirPrefix) {
    Visits v;
    EXPECT_EQ(rgrp_enumerate(obj(20), collect, &v), 0);
    ASSERT_EQ(v.seen.size(), 3u);
    EXPECT_EQ(v.seen[0].tag, 3);
    EXPECT_EQ(v.seen[0].bytes, "abcd");
    EXPECT_EQ(v.seen[1].tag, 5);
    EXPECT_EQ(v.seen[1].bytes, "");
    EXPECT_EQ(v.seen[2].tag, 8);
    EXPECT_EQ(v.seen[2].bytes, "z");
}

TEST_F(ResourceGroup, StopsWhereTheCallbackSays) {
    Visits v;
    v.stop_at = 5;
    // The result is the tag at which the callback stopped, whereas a complete walk gives 0.
    EXPECT_EQ(rgrp_enumerate(obj(20), collect, &v), 5);
    EXPECT_EQ(v.seen.size(), 2u);
}

TEST_F(ResourceGroup, MissingEmptyOrDamagedGroupsGiveNothing) {
    // Object 21 has no bytes, 22 is damaged and 99 is not in the image. A complete walk returns 0
    // as well, so the empty list is what tells these cases apart.
    for (uint32_t n : {21u, 22u, 99u}) {
        Visits v;
        EXPECT_EQ(rgrp_enumerate(obj(n), collect, &v), 0) << n;
        EXPECT_TRUE(v.seen.empty()) << n;
    }
    EXPECT_EQ(rgrp_enumerate(obj(20), nullptr, nullptr), 0);
}

// ---- icon titles ---------------------------------------------------------------

class IconTitle : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Has to come before the image is built, since the attribute writers below copy these
        // bytes into it.
        condition = compile("3 > 2");
        ASSERT_FALSE(condition.empty());
        tk::IconTree t;
        t.add(1, kMap, 0, 2, "Root");
        t.add(7, kInteraction, 1, 2, "Question");
        // The stored title differs from the condition's text, so the test can tell which of the
        // two was used.
        auto& cond = t.add(8, kDisplay, 7, 2, "Stored condition title");
        cond.response = 8;
        cond.attrs = {{TITLE_ATTR_EXPRESSION, [this](TkBytes& d) { d.raw(condition.data(), condition.size()); }}};
        t.add(9, kDisplay, 7, 2, "No condition").response = 8;
        auto& damaged = t.add(10, kDisplay, 7, 2, "Damaged condition");
        damaged.response = 8;
        damaged.attrs = {{TITLE_ATTR_EXPRESSION, [](TkBytes& d) { d.u16(0xFFFF).u16(1); }}};
        // Carries the same valid condition as icon 8 but another response value, which shows that
        // the response decides and not the mere presence of the attribute.
        auto& other = t.add(11, kDisplay, 7, 2, "Button");
        other.response = 1;
        other.attrs = {{TITLE_ATTR_EXPRESSION, [this](TkBytes& d) { d.raw(condition.data(), condition.size()); }}};
        t.add(12, kDisplay, 1, 2, "Intro");
        ASSERT_EQ(open_store(tk::tk_store_build(tk::tk_tree_image(t, false)), 1), 0);
        ASSERT_EQ(nd_open_file(1, 0), 0);
    }

    // Returns the compiled bytes, or an empty vector on failure, which SetUp asserts against. The
    // bytes are copied while the block is locked, and it is unlocked before it is freed.
    static std::vector<uint8_t> compile(const char* text) {
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        if (evp_compile(nd_make_id(1, 8), text, &block, &size, 0, '.', ',', &pos, &len) || !block) return {};
        const auto* p = static_cast<const uint8_t*>(mem_lock(block));
        std::vector<uint8_t> bytes(p, p + size);
        mem_unlock(block);
        mem_free(block);
        return bytes;
    }

    static std::string title(uint16_t number, int size = 410) {
        // Filled with a nonzero byte, so that a missing terminator is not hidden by a zeroed
        // buffer.
        std::vector<char> buffer(static_cast<size_t>(size), '\x55');
        int n = title_get_icon_title(nd_make_id(1, number), buffer.data(), size);
        std::string s(buffer.data());
        EXPECT_EQ(n, static_cast<int>(s.size())) << number;
        return s;
    }

    // Makes the named file the running piece in slot 1, where the icon store is open. The record
    // takes over the new spec and TearDown releases it; an earlier spec is overwritten, not
    // released.
    static void run_piece(const char* name) {
        RunningFile* run = open_running_file();
        run->spec = fsp_new();
        ASSERT_EQ(fsp_set_name(run->spec, name), 0);
        run->slot = 1;
    }

    std::vector<uint8_t> condition;
};

TEST_F(IconTitle, ByKindOfIcon) {
    struct Case {
        uint16_t icon;
        const char* title;
    };
    const Case cases[] = {
        {8, "3 > 2"},                 // condition rebuilt from its compiled form
        {9, "No condition"},          // no condition: its stored title
        {10, "Damaged condition"},    // unreadable condition: its stored title
        {11, "Button"},               // other responses: stored title
        {7, "Question"},
        {12, "Intro"},
    };
    for (const Case& c : cases) EXPECT_EQ(title(c.icon), c.title) << c.icon;
}

TEST_F(IconTitle, CutToTheBuffer) {
    // The size includes the terminator: 3 leaves two characters, "3 " of "3 > 2". Rebuilt and
    // stored titles are cut alike.
    EXPECT_EQ(title(8, 3), "3 ");
    EXPECT_EQ(title(12, 4), "Int");
    EXPECT_EQ(title_get_icon_title(nd_make_id(1, 12), nullptr, 10), 0);
}

TEST_F(IconTitle, InvalidIconIsEmpty) {
    // An icon number not in the tree, a slot where this fixture opens no store, and the zero id.
    // The buffer starts as "xx" to prove that it is emptied.
    for (NodeId id : {nd_make_id(1, 500), nd_make_id(3, 1), NodeId{0}}) {
        char buffer[16] = "xx";
        EXPECT_EQ(title_get_icon_title(id, buffer, sizeof buffer), 0) << id;
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(IconTitle, RootShowsThePieceFileTitle) {
    run_piece("Lesson.l6p");
    EXPECT_EQ(title(1), "Lesson");
    // At most 40 characters of a long file name.
    std::string long_name(60, 'n');
    // run_piece replaces the pointer, so the first spec must be released here; TearDown only sees
    // the second.
    fsp_release(open_running_file()->spec);
    run_piece((long_name + ".l6p").c_str());
    EXPECT_EQ(title(1), long_name.substr(0, 40));
}

}  // namespace
