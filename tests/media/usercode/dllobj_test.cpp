// Display objects a library draws: made through message 0x6000 with their
// record checked before anything loads, drawn through a surface, hit,
// sent custom codes, invalidated, and freed with their library.
#include "../../flow/display/dispfix.h"
#include "flow/sfgen.h"
#include "media/include/l6usercode.h"
#include "playback/dllobj.h"
#include "playback/ucd.h"
#include "playback/wmsg.h"
#include "present/kinds.h"
#include "tests/platform/gdi/helpers.h"
#include "ucdfix.h"

namespace dllobj_test_t {

using namespace kerntest;
using namespace pf;

// Names the same file that SetUp copies in as UCDRAW.UCD, so the test and the objects load one
// module and share its counters.
const char* const kLibrary = "C:\\UCDRAW.UCD";

// Each test starts with the library on disk, a program started and one load held. The counters
// read through seen() live in the library, so they last only while some load of it remains.
class WindowMessageObjects : public DisplayWorld {
protected:
    HMODULE held = 0;   // the test's own load, so the library outlives its objects

    void SetUp() override {
        DisplayWorld::SetUp();
        ASSERT_TRUE(alerts_up());
        dobj_kinds_init();
        dllobj_install();
        // The copy has to be in place before LoadLibraryA below can find it.
        std::filesystem::copy_file(ucdtest::built("ucdraw.ucd"), host("UCDRAW.UCD"));
        tk::IconTree t = tree();
        calc(t, 7, 1, "n := 1");
        start(t);
        held = LoadLibraryA(kLibrary);
        ASSERT_NE(held, 0u);
    }
    void TearDown() override {
        // The objects free what they hold (a picture its members) before
        // the registry's list goes.
        dobj_broadcast(list(), 0, 12, nullptr);
        // Comes after message 12 has gone out, because freeing an object can call into the library
        // with code 1.
        FreeLibrary(held);
        alerts_down();
        DisplayWorld::TearDown();
    }

    // Returns how often the library was called with this code. A missing export gives -1, which no
    // test expects, so it can't pass for a count of 0.
    int32_t seen(int code) {
        auto f = reinterpret_cast<int32_t (*)(int32_t)>(GetProcAddress(held, "ucdraw_seen"));
        return f ? f(code) : -1;
    }
    static LRESULT dispatch(UINT msg, WPARAM wp, const void* record) {
        // -99 is a result no test expects, so a handler that takes the message without setting a
        // result shows up.
        LRESULT r = -99;
        EXPECT_EQ(wmsg_dispatch(0, msg, wp, reinterpret_cast<LPARAM>(record), &r), 1);
        return r;
    }
    // Builds a valid record that a test spoils in one or two places. The bounds run left, top,
    // right, bottom. The default length of 4 is the size of the colour; a larger one claims more
    // bytes than data points to, so it suits only calls refused before the data is read.
    static L6ucCreate record(const char* path, const char* entry, uint32_t length = 4) {
        // Static because the returned record keeps its address. Red is the high colour byte here,
        // while in the RGB() values compared later it is the low one.
        static const uint32_t red = 0xFFFF0000u;
        L6ucCreate c{};
        c.size = sizeof c;
        c.path = path;
        c.entry = entry;
        c.bounds[0] = 10;
        c.bounds[1] = 10;
        c.bounds[2] = 30;
        c.bounds[3] = 20;
        c.data = &red;
        c.length = length;
        c.name = "Chart";
        return c;
    }
};

TEST_F(WindowMessageObjects, TheRecordIsCheckedBeforeAnythingLoads) {
    struct Case {
        const char* what;
        L6ucCreate c;
        LRESULT want;
    };
    // The first case also names a library that doesn't exist. Its -3, where a missing library
    // alone gives 0, shows that the length is checked before the load.
    const Case cases[] = {
        {"1025 bytes of data", record("C:\\NONE.UCD", "draw_entry", 1025), -3},
        {"no path", record(nullptr, "draw_entry"), 0},
        {"an empty path", record("", "draw_entry"), 0},
        {"no entry name", record(kLibrary, nullptr), -1},
        {"no such entry", record(kLibrary, "nothing_here"), -1},
        {"no such library", record("C:\\NONE.UCD", "draw_entry"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dispatch(L6UC_MSG_CREATE_OBJECT, 1, &c.c), c.want) << c.what;
    EXPECT_EQ(seen(0), 0) << "no object was made";
}

TEST_F(WindowMessageObjects, AnObjectDrawsThroughItsSurfaceAndAnswers) {
    const L6ucCreate c = record(kLibrary, "draw_entry");
    const LRESULT id = dispatch(L6UC_MSG_CREATE_OBJECT, 1, &c);
    ASSERT_GT(id, 0);
    EXPECT_EQ(seen(0), 1) << "code 0 just after creation";

    // Covers the object's whole bounds. The draw below reaches the library only because this puts
    // something on the update list.
    L6ucInvalidate inv{static_cast<uint32_t>(id), 2, {10, 10, 30, 20}};
    dispatch(L6UC_MSG_INVALIDATE, 0, &inv);
    gdit::MemDc d(40, 40);
    DisplayMessage draw;
    draw.word = 8;
    draw.dc = d.dc;
    dobj_send_by_id(static_cast<uint32_t>(id), 0, &draw);
    EXPECT_EQ(seen(2), 1);
    // The bounds span x from 10 to 30, so the halves meet at 20: x 12 falls in the left one and x
    // 25 in the right.
    EXPECT_EQ(GetPixel(d.dc, 12, 12), RGB(255, 0, 0)) << "the left half in the data's colour";
    EXPECT_EQ(GetPixel(d.dc, 25, 18), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(d.dc, 5, 5), RGB(255, 255, 255)) << "nothing outside its bounds";
    // x 30 is the right edge itself, which lies outside the object.
    EXPECT_EQ(GetPixel(d.dc, 30, 15), RGB(255, 255, 255));
    dobj_send_by_id(static_cast<uint32_t>(id), 0, &draw);
    EXPECT_EQ(seen(2), 1) << "its update list was emptied";

    // 0x10007 keeps only 7, and the answer 17 is the same one a plain 7 gets in the save test.
    L6ucCommand cmd{static_cast<uint32_t>(id), 0x10007, 3};   // low 16 bits of the value
    EXPECT_EQ(dispatch(L6UC_MSG_COMMAND, 100, &cmd), 17);

    DisplayMessage hit;
    hit.x = 12;
    hit.y = 12;
    EXPECT_EQ(static_cast<int32_t>(dobj_send_by_id(static_cast<uint32_t>(id), 1, &hit)), -1);
    DisplayMessage miss;
    // x 25 is inside the bounds yet misses, so the answer comes from the library's own test and
    // not from the rectangle. Both questions reach it, hence the count of 2 for code 14.
    miss.x = 25;
    miss.y = 12;
    EXPECT_EQ(static_cast<int32_t>(dobj_send_by_id(static_cast<uint32_t>(id), 1, &miss)), 0);
    EXPECT_EQ(seen(14), 2);

    // GetProperty reaches the object by its name, in any case.
    SfWindowRequest get;
    get.window = "CHART";
    get.property = "title";
    DisplayMessage ask;
    ask.argument = &get;
    EXPECT_EQ(dobj_send_by_id(static_cast<uint32_t>(id), SFGEN_MSG_GET_PROPERTY, &ask), 1u);
    ASSERT_NE(get.answer, 0u);
    // The answer is a memory handle that passes to the asker, who must unlock and free it.
    EXPECT_STREQ(static_cast<const char*>(mem_lock(get.answer)), "title of Chart");
    mem_unlock(get.answer);
    mem_free(get.answer);
    SfWindowRequest other;
    // Another name leaves the request unanswered and never reaches the library: code 11 stays at
    // 1.
    other.window = "Graph";
    DisplayMessage nobody;
    nobody.argument = &other;
    EXPECT_EQ(dobj_send_by_id(static_cast<uint32_t>(id), SFGEN_MSG_GET_PROPERTY, &nobody), 0u);
    EXPECT_EQ(other.answer, 0u);
    EXPECT_EQ(seen(11), 1);

    dobj_send_by_id(static_cast<uint32_t>(id), 12, nullptr);
    EXPECT_EQ(seen(1), 1) << "code 1 when freed";
}

TEST_F(WindowMessageObjects, ARecordReadBackCallsNothing) {
    const L6ucCreate c = record(kLibrary, "draw_entry");
    const LRESULT id = dispatch(L6UC_MSG_CREATE_OBJECT, 1, &c);
    ASSERT_GT(id, 0);
    DisplayMessage load;
    // No io callback is set, so there is no saved data to restore, and the object comes back
    // without a usable module.
    dobj_send_by_id(static_cast<uint32_t>(id), 67, &load);
    // The run that made the object ends, and its load of the library with it.
    FreeLibrary(held);
    L6ucCommand cmd{static_cast<uint32_t>(id), 7, 3};
    EXPECT_EQ(dispatch(L6UC_MSG_COMMAND, 100, &cmd), 0) << "its module is another run's";
    dobj_send_by_id(static_cast<uint32_t>(id), 12, nullptr);
    EXPECT_EQ(seen(1), 0);
    // Only one load is left, so if message 12 had freed the library too, this lookup would fail.
    EXPECT_NE(GetProcAddress(held, "draw_entry"), nullptr) << "the test's own load is not freed for it";
}

MemHandle g_saved = 0;
// Serves both directions: a nonzero block is being saved and is copied, leaving the caller's own
// block alone; a zero block asks for the saved one back.
MemHandle keep(MemHandle block, int, void*, uint32_t) {
    if (block) {
        const void* p = mem_lock(block);
        g_saved = mem_alloc_copy(p, mem_get_size(block));
        mem_unlock(block);
        return 0;
    }
    const MemHandle b = g_saved;
    // Clearing the global hands the copy over to the reader, so it is given out only once.
    g_saved = 0;
    return b;
}

TEST_F(WindowMessageObjects, AnObjectIsSavedAndReadBackWithItsData) {
    const L6ucCreate c = record(kLibrary, "draw_entry");
    const LRESULT id = dispatch(L6UC_MSG_CREATE_OBJECT, 1, &c);
    ASSERT_GT(id, 0);
    DisplayMessage save;
    save.io = reinterpret_cast<void*>(&keep);
    dobj_send_by_id(static_cast<uint32_t>(id), 66, &save);
    ASSERT_NE(g_saved, 0u);
    EXPECT_EQ(seen(3), 1);
    DisplayMessage load;
    load.io = reinterpret_cast<void*>(&keep);
    dobj_send_by_id(static_cast<uint32_t>(id), 67, &load);
    // The run that made the object ends, and its load of the library with it.
    FreeLibrary(held);
    EXPECT_EQ(seen(4), 1);
    auto restored = reinterpret_cast<const char* (*)()>(GetProcAddress(held, "ucdraw_restored"));
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(restored(), "state:7") << "code 4 gets what code 3 gave";
    L6ucCommand cmd{static_cast<uint32_t>(id), 7, 3};
    EXPECT_EQ(dispatch(L6UC_MSG_COMMAND, 100, &cmd), 17) << "its library loaded again";
}

TEST_F(WindowMessageObjects, AShortRecordOfTheKindIsLeftToTheDefault) {
    // A group's member of kind 2 read back from an older stored form: only
    // the common header.
    std::vector<uint8_t> r(DOBJ_HEADER_SIZE, 0);
    // The buffer ends with the header, so a handler that reached for this kind's further fields
    // would read past it.
    dobj_init_record(r.data(), DOBJ_HEADER_SIZE, DOBJ_HANDLER_DLL, DOBJ_DRAWS, Rect{0, 0, 10, 10});
    gdit::MemDc d(20, 20);
    DisplayMessage draw;
    draw.dc = d.dc;
    EXPECT_EQ(dobj_send(r.data(), 0, &draw), 0);
    DisplayMessage hit;
    // The point (5, 5) is inside the 10 by 10 bounds, so the 0 below isn't merely a miss of the
    // rectangle.
    hit.x = hit.y = 5;
    EXPECT_EQ(dobj_send(r.data(), 1, &hit), 0);
    dobj_send(r.data(), 12, nullptr);
    EXPECT_EQ(seen(1), 0);
}

}  // namespace dllobj_test_t
