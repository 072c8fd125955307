// Text blocks, splicing bytes inside a block, and the queue polls.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/backend/backend.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/util.h"

namespace {

// Checks text copies into memory blocks, byte splicing within a block, and the polls that look at
// the message queue, the break key and the cursor. Block contents are read back through this
// helper, which holds the lock just long enough to copy n bytes, so embedded zeros survive and the
// handle can be resized or freed afterwards. The Queue fixture builds a headless window system
// with a fake clock and one window, and empties the queue so that each poll sees just what its
// test posts.
std::string bytes_of(MemHandle h, int32_t n) {
    auto* p = static_cast<const char*>(mem_lock(h));
    std::string s(p, static_cast<size_t>(n));
    mem_unlock(h);
    return s;
}

TEST(Block, DuplicateText) {
    MemHandle h = str_dup_block("hello");
    ASSERT_NE(h, 0u);
    // Five characters and the terminating zero. The comparison strings are built with an explicit
    // length so that this zero is compared too.
    EXPECT_EQ(mem_get_size(h), 6);
    EXPECT_EQ(bytes_of(h, 6), std::string("hello", 6));
    mem_free(h);
    h = str_dup_block_n("abcdef", 3);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(bytes_of(h, 4), std::string("abc", 4));
    mem_free(h);
    // A negative length yields the null handle, so nothing has to be freed.
    EXPECT_EQ(str_dup_block_n("x", -1), 0u);
}

TEST(Block, SpliceTable) {
    struct Case {
        const char* start;
        int32_t offset, old_len;
        const char* insert;   // null: zeros
        int32_t new_len;
        // The offset just past the inserted bytes, after the offset has been limited to the data:
        // inserting 3 bytes at 3 gives 6, and offset 50 in 10 bytes becomes 10 + 2 = 12.
        int32_t result;
        // A std::string because the zero-fill case contains zeros and needs its length of 12
        // spelled out. That literal is split in two so the digit after the second \0 isn't read as
        // part of an octal escape.
        std::string want;
    } cases[] = {
        {"0123456789ABCDEF", 2, 10, "", 0, 2, "01CDEF"},        // 10 bytes removed, block shrinks
        {"0123456789", 3, 2, "xyz", 3, 6, "012xyz56789"},
        {"0123456789", 10, 0, "ab", 2, 12, "0123456789ab"},     // append
        {"0123456789", 50, 0, "ab", 2, 12, "0123456789ab"},     // offset beyond: at the end
        {"0123456789", 8, 9, "Z", 1, 9, "01234567Z"},           // removal cut at the end
        {"0123456789", 0, 0, nullptr, 2, 2, std::string("\0\0" "0123456789", 12)},
    };
    for (const Case& c : cases) {
        int32_t n = static_cast<int32_t>(std::strlen(c.start));
        MemHandle h = mem_alloc_copy(c.start, n);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(util_splice_block(h, n, c.offset, c.old_len, c.insert, c.new_len), c.result) << c.start;
        int32_t size = static_cast<int32_t>(c.want.size());
        EXPECT_EQ(bytes_of(h, size), c.want);
        // The exact block size is checked from 8 bytes up; the 6-byte result is compared by
        // content alone.
        if (size >= 8) {
            EXPECT_EQ(mem_get_size(h), size);
        }
        mem_free(h);
    }
}

TEST(Block, SpliceRefusals) {
    MemHandle h = mem_alloc_copy("0123456789", 10);
    EXPECT_EQ(util_splice_block(h, -1, 0, 0, "ab", 2), 2);   // -1: the block's size
    EXPECT_EQ(mem_get_size(h), 12);
    // Both refusals return -1 and must leave the 12 bytes from the first splice as they were.
    EXPECT_EQ(util_splice_block(h, 12, -1, 0, "ab", 2), -1);
    EXPECT_EQ(util_splice_block(h, 12, 0, 0, nullptr, MEM_MAX_BOUNDED), -1);   // beyond the bounded size
    EXPECT_EQ(mem_get_size(h), 12);
    EXPECT_EQ(bytes_of(h, 12), "ab0123456789");
    mem_free(h);
}

// A headless window system of our own for the queue polls.
class Queue : public ::testing::Test {
protected:
    std::string dir_;
    pf::HWND wnd_ = 0;

    static pf::LRESULT proc(pf::HWND h, pf::UINT m, pf::WPARAM w, pf::LPARAM l) {
        // DefWindowProc would destroy the window on WM_CLOSE, and the tests go on using wnd_ after
        // draining that message.
        if (m == pf::WM_CLOSE) return 0;   // stays open
        return pf::DefWindowProc(h, m, w, l);
    }

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // rather than a pointer to a literal.
        char tmpl[] = "/tmp/l6textXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("L6_RUNTIME_DIR", (dir_ + "/rt").c_str(), 1);
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(640, 480));
        pf::clock_use_fake(100000);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "TextPoll";
        ASSERT_NE(pf::RegisterClass(&wc), 0);
        wnd_ = pf::CreateWindowEx(0, "TextPoll", "poll", pf::WS_POPUP | pf::WS_VISIBLE, 10, 20, 100, 100, 0, 0,
                                  0, nullptr);
        ASSERT_NE(wnd_, 0u);
        // Creating a visible window can leave messages behind, and the first poll expects an empty
        // queue.
        drain();
    }
    void TearDown() override {
        pf::win_reset();
        pf::clock_use_real();
        std::error_code ec;
        // The error_code overload reports failure without throwing, so a leftover directory can't
        // break the teardown.
        std::filesystem::remove_all(dir_, ec);
    }
    static void drain() {
        pf::MSG m;
        while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    }
    // Feeds the key in as backend input, not as a posted message, and drains what it produces. The
    // key's state remains while the queue is empty again.
    static void key(int vk, bool down, uint32_t mods) {
        pf::InputEvent ev;
        ev.kind = down ? pf::InputKind::KeyDown : pf::InputKind::KeyUp;
        ev.vk = vk;
        ev.mods = mods;
        pf::backend_headless()->push_input(ev);
        drain();
    }
};

TEST_F(Queue, MessagesWaiting) {
    EXPECT_EQ(util_has_message(), 0);
    EXPECT_EQ(util_close_pending(wnd_), 0);
    pf::PostMessage(wnd_, pf::WM_CLOSE, 0, 0);
    EXPECT_EQ(util_has_message(), 1);
    EXPECT_EQ(util_close_pending(wnd_), 1);
    EXPECT_EQ(util_close_pending(wnd_), 1);   // only looked at
    drain();
    pf::PostMessage(wnd_, pf::WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(util_take_escape(wnd_), 0);
    // The 'A' was refused, not removed, so it has to be drained before Escape is posted.
    drain();
    pf::PostMessage(wnd_, pf::WM_KEYDOWN, 0x1B, 0);
    EXPECT_EQ(util_take_escape(wnd_), 1);
    EXPECT_EQ(util_has_message(), 0);   // taken
}

TEST_F(Queue, UserBreakDropsInput) {
    EXPECT_EQ(util_check_user_break(), 0);
    key(0x11, true, pf::MOD_CTRL_DOWN);   // Ctrl
    key(0x03, true, pf::MOD_CTRL_DOWN);   // Break
    // These two stand for typed and clicked input that piled up before the break was noticed; the
    // WM_USER message must outlive them.
    pf::PostMessage(wnd_, pf::WM_KEYDOWN, 'A', 0);
    pf::PostMessage(wnd_, pf::WM_LBUTTONDOWN, 0, 0);
    pf::PostMessage(wnd_, pf::WM_USER, 0, 0);
    EXPECT_EQ(util_check_user_break(), 1);
    pf::MSG m;
    ASSERT_TRUE(pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE));
    EXPECT_EQ(m.message, pf::WM_USER);   // only input was dropped
    // Letting go of Break is enough to end the condition, even with Ctrl still down.
    key(0x03, false, pf::MOD_CTRL_DOWN);
    EXPECT_EQ(util_check_user_break(), 0);
}

TEST_F(Queue, CursorInClientCoordinates) {
    pf::SetCursorPos(50, 70);
    pf::POINT p;
    util_get_cursor_pos(wnd_, &p);
    // The window is a popup at (10, 20), so screen point (50, 70) becomes (50 - 10, 70 - 20).
    EXPECT_EQ(p, (pf::POINT{40, 50}));
    EXPECT_EQ(util_is_button_still_down(), 0);
}

}  // namespace
