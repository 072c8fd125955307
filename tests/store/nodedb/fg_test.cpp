// Keyed items of store objects: reads that fail quietly, setting and
// deleting items with the object's size kept exact, retyping empty
// objects, locked items and enumeration.
#include <cstring>
#include <string>
#include <vector>

#include "nd_fixture.h"
#include "shell/tagl.h"
#include "store/fg.h"

namespace l6test {
namespace {

// The tests read, set, delete, lock and enumerate tagged items inside store objects, then check
// the bytes, the object's size and its type. SetUp builds a writable store with four objects: a
// two-item list, an empty untyped object, a typed list with one item and an empty typed object.
// Calls name an object through obj(), while type_of() goes to the directory by plain number. A use
// count back at zero shows that a call gave up its hold on the object. Steps within one test build
// on each other, so their order matters.
class KeyedItemTest : public NodeDbTest {
protected:
    static constexpr int kSlot = 6;
    static uint32_t obj(uint32_t n) { return rm_make_id(kSlot, n); }

    void SetUp() override {
        NodeDbTest::SetUp();
        TkBytes list;
        // Eight bytes for each of the two items and two for the end tag make 18, the size from
        // which the later steps count.
        list.u16(1).u16(4).raw("abc", 4).u16(2).u16(4).u32(0x01020304).u16(0);
        TkBytes single;
        single.u16(9).u16(2).u16(7).u16(0);
        tk::StoreImage image;
        image.objects = {{20, 0xFFFF, list.bytes()}, {21, 0xFFFF, {}}, {22, 30, single.bytes()}, {23, 31, {}}};
        ASSERT_EQ(open_store(tk::tk_store_build(image), kSlot, RM_OPEN_WRITABLE), 0);
    }

    static uint16_t type_of(uint32_t id) {
        StoreDirEntry e;
        int32_t index = rmdir_find(kSlot, rm_id_number(id));
        // An object that is not in the directory answers 0, so an expected type also proves that
        // the object exists.
        return index >= 0 && rmdir_get(kSlot, index, &e) == 0 ? e.type : 0;
    }
};

TEST_F(KeyedItemTest, ReadsCopyItemsAndFailQuietly) {
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(fg_get_block(obj(20), 2, buffer, sizeof buffer), 4u);
    // The item fills four bytes and the read clears the other four, so nothing of the 0xEE filling
    // remains.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{4, 3, 2, 1, 0, 0, 0, 0}));
    uint8_t message[MEM_MSG_BLOCK_SIZE];
    std::memset(message, 0xEE, sizeof message);
    EXPECT_EQ(fg_get_block(obj(99), 2, message, sizeof message), 0u);
    EXPECT_EQ(std::vector<uint8_t>(message, message + sizeof message), std::vector<uint8_t>(sizeof message, 0));
    EXPECT_EQ(rm_last_error(), 0);
    EXPECT_EQ(fg_get_item_size(obj(20), 1), 4);
    EXPECT_EQ(fg_get_item_size(obj(20), 3), 0);
    EXPECT_EQ(fg_get_item_size(obj(21), 1), 0);
    char text[3];
    // Three bytes of room hold two characters and the terminator, and the result counts only the
    // characters.
    EXPECT_EQ(fg_get_str(obj(20), 1, text, sizeof text), 2u);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(fg_get_str(obj(99), 1, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    // The handle belongs to the caller, who must unlock and free it. The object itself is no
    // longer held by then.
    MemHandle copy = fg_get_hand_g(obj(20), 1);
    ASSERT_NE(copy, 0u);
    EXPECT_STREQ(static_cast<char*>(mem_lock(copy)), "abc");
    mem_unlock(copy);
    mem_free(copy);
    EXPECT_EQ(fg_get_hand_g(obj(20), 5), 0u);
    EXPECT_EQ(rm_get_users(obj(20)), 0);
}

TEST_F(KeyedItemTest, SettingItemsKeepsTheListSizeExact) {
    struct Step {
        const char* what;
        uint32_t object;
        uint16_t type, tag;
        std::string data;
        int32_t size;      // the object's size afterwards (-1: gone)
        uint16_t kept_type;
    } steps[] = {
        {"three bytes take four", 20, 5, 3, "xyz", 18 + 8, 0xFFFF},
        {"a shorter item in place", 20, 5, 1, "q", 26 - 2, 0xFFFF},
        {"a new object", 30, 12, 4, std::string("hello", 6), 2 + 4 + 6, 12},
        {"an empty object starts a list", 21, 7, 2, "ab", 2 + 4 + 2, 0xFFFF},
        {"the typed object keeps its type", 22, 99, 9, "wxyz", 8 + 2, 30},
        {"length zero deletes", 20, 5, 3, "", 24 - 8, 0xFFFF},
        {"deleting the only item deletes the object", 22, 5, 9, "", -1, 0},
        {"object number 0 does nothing", 0, 5, 1, "a", -1, 0},
    };
    // The steps run on the same store, so each size starts from the one before. Object 20 goes 18,
    // then 26 (four bytes of head, three of data, one of padding), then 24 when "abc" with its
    // terminator shrinks to a padded "q", then 16.
    for (const Step& s : steps) {
        EXPECT_EQ(fg_set_item(obj(s.object), s.type, s.tag, s.data.data(), static_cast<uint32_t>(s.data.size())), 0)
            << s.what;
        if (s.size < 0) {
            EXPECT_LT(rmdir_find(kSlot, s.object), 0) << s.what;
            continue;
        }
        EXPECT_EQ(rm_get_object_size(obj(s.object), 1), s.size) << s.what;
        EXPECT_EQ(type_of(obj(s.object)), s.kept_type) << s.what;
        // The item reports its unpadded length: "xyz" gives 3 although it takes four bytes in the
        // list.
        EXPECT_EQ(fg_get_item_size(obj(s.object), s.tag), s.data.size()) << s.what;
        EXPECT_LE(rm_get_users(obj(s.object)), 0) << s.what;
    }
    char text[8];
    fg_get_str(obj(30), 4, text, sizeof text);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(fg_get_item_size(obj(20), 2), 4);   // untouched neighbour
}

TEST_F(KeyedItemTest, DeletingFromAnEmptyObjectRetypesIt) {
    struct Case {
        uint32_t object;
        uint16_t type, after;
    } cases[] = {{21, 0xFFFF, 0xFFFF}, {21, 17, 17}, {23, 17, 31}};
    // Object 21 must still be untyped when the second case gives it type 17. Object 23 already has
    // type 31 and keeps it.
    for (const Case& c : cases) {
        EXPECT_EQ(fg_delete_item_typed(obj(c.object), 1, c.type), 0);
        EXPECT_EQ(type_of(obj(c.object)), c.after) << c.object << " " << c.type;
    }
    EXPECT_EQ(fg_delete_item(obj(20), 7), 0);   // absent item
    EXPECT_EQ(fg_get_item_size(obj(20), 1), 4);
}

TEST_F(KeyedItemTest, LockedItemsAreStoredBackWhenChanged) {
    uint16_t length = 0;
    uint8_t* item = fg_lock_item(obj(20), 2, &length);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(rm_get_users(obj(20)), 1);
    item[0] = 0x55;
    // The same pointer goes back with the changed flag set, and the later read finds 0x55 in the
    // store.
    fg_unlock_item(obj(20), 2, 1, item);
    EXPECT_EQ(rm_get_users(obj(20)), 0);
    uint8_t buffer[4];
    fg_get_block(obj(20), 2, buffer, sizeof buffer);
    EXPECT_EQ(buffer[0], 0x55);
    // A failed lock leaves no use count behind, so it needs no unlock.
    EXPECT_EQ(fg_lock_item(obj(20), 8, &length), nullptr);
    EXPECT_EQ(rm_get_users(obj(20)), 0);
}

int bump_until_tag_two(uint16_t tag, uint8_t* data, uint16_t, void* argument, int* changed) {
    ++*static_cast<int*>(argument);
    data[0] = static_cast<uint8_t>(data[0] + 1);
    *changed = 1;
    // Returning 0 at tag 2 ends the enumeration after that item, whose change still counts.
    return tag != 2;
}

TEST_F(KeyedItemTest, EnumerationStoresChangedLists) {
    int visits = 0;
    EXPECT_EQ(fg_enumerate_items(obj(20), bump_until_tag_two, &visits), 2);
    EXPECT_EQ(visits, 2);
    char text[4];
    fg_get_str(obj(20), 1, text, sizeof text);
    // Only the first byte of the item was raised, from 'a' to 'b'.
    EXPECT_STREQ(text, "bbc");
    EXPECT_EQ(fg_enumerate_items(obj(99), bump_until_tag_two, &visits), 0);
    EXPECT_EQ(visits, 2);
}

}  // namespace
}  // namespace l6test
