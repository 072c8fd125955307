/*
 * Exercises the table that turns kernel objects of several kinds into handle numbers. Objects are
 * registered with a kind and a close callback, looked up by handle and kind, then either closed,
 * which runs the callback, or unregistered, which does not. Thing counts its closings, so the
 * tests can tell a handle that was refused from one that was closed twice.
 */
#include "platform/sys/handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/lasterror.h"

namespace {

// A stand-in kernel object that records its closing.
struct Thing {
    int closed = 0;
    uint32_t close_error = 0;
};

// The table passes back the pointer given at registration. A result of 0 means success; another
// value makes CloseHandle fail with that value as the last error.
uint32_t close_thing(void* p) {
    auto* t = static_cast<Thing*>(p);
    t->closed++;
    return t->close_error;
}

TEST(HandleTable, CloseHandleClosesAnyKindOnce) {
    // Counts are compared with this starting value, so the test does not need an empty table.
    uint32_t before = pf::handle_count();
    Thing a, b;
    pf::HANDLE ha = pf::handle_register(pf::HandleKind::FileMapping, &a, close_thing);
    pf::HANDLE hb = pf::handle_register(pf::HandleKind::Event, &b, close_thing);
    ASSERT_NE(ha, 0u);
    ASSERT_NE(hb, 0u);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(pf::handle_count(), before + 2);
    EXPECT_EQ(pf::handle_object(ha, pf::HandleKind::FileMapping), &a);
    // HandleKind::None in a lookup accepts an object of whatever kind.
    EXPECT_EQ(pf::handle_object(ha, pf::HandleKind::None), &a);
    EXPECT_EQ(pf::handle_object(ha, pf::HandleKind::Event), nullptr);   // wrong kind
    EXPECT_EQ(pf::handle_kind(hb), pf::HandleKind::Event);

    EXPECT_TRUE(pf::CloseHandle(ha));
    EXPECT_EQ(a.closed, 1);
    EXPECT_FALSE(pf::CloseHandle(ha));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
    EXPECT_EQ(a.closed, 1);

    // A failing close still removes the handle and reports the error.
    b.close_error = pf::ERROR_ACCESS_DENIED;
    EXPECT_FALSE(pf::CloseHandle(hb));
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_ACCESS_DENIED);
    EXPECT_EQ(pf::handle_kind(hb), pf::HandleKind::None);
    EXPECT_EQ(pf::handle_count(), before);
}

TEST(HandleTable, StaleHandlesStayDeadWhenTheirSlotIsReused) {
    Thing t;
    std::vector<pf::HANDLE> old;
    for (int i = 0; i < 50; i++) {
        pf::HANDLE h = pf::handle_register(pf::HandleKind::Other, &t, close_thing);
        ASSERT_NE(h, 0u);
        ASSERT_NE(h, pf::INVALID_HANDLE_VALUE);
        // Each handle is closed before the next is registered, yet no number may come back within
        // these 50 rounds; otherwise an old copy would reach a new object.
        for (pf::HANDLE o : old) ASSERT_NE(h, o);
        old.push_back(h);
        ASSERT_TRUE(pf::CloseHandle(h));
    }
    for (pf::HANDLE o : old) EXPECT_EQ(pf::handle_object(o, pf::HandleKind::None), nullptr);
    EXPECT_EQ(t.closed, 50);
    for (pf::HANDLE bad : {0u, pf::INVALID_HANDLE_VALUE, 0x7FFF0000u}) {
        EXPECT_FALSE(pf::CloseHandle(bad));
        EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_HANDLE);
    }
}

// Unregistering returns the object to the caller, who must then dispose of it, since the callback
// is not run.
TEST(HandleTable, UnregisterHandsTheObjectBackWithoutClosing) {
    Thing t;
    pf::HANDLE h = pf::handle_register(pf::HandleKind::Process, &t, close_thing);
    EXPECT_EQ(pf::handle_unregister(h), &t);
    EXPECT_EQ(t.closed, 0);
    EXPECT_EQ(pf::handle_unregister(h), nullptr);
    // None cannot be registered: handle_kind reports it for a handle that is gone, and lookups use
    // it for any kind.
    EXPECT_EQ(pf::handle_register(pf::HandleKind::None, &t, close_thing), 0u);
    EXPECT_EQ(pf::GetLastError(), pf::ERROR_INVALID_PARAMETER);
}

}  // namespace
