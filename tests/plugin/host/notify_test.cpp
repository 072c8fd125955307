// Notification clients: clock periods under the fake clock, the sleep the
// idle pump may take, kinds announced by motion and palette changes, and
// registering twice.
#include <vector>

#include "flow/exanim.h"
#include "flow/exksvc.h"
#include "hostfix.h"
#include "platform/sys/clock.h"
#include "plugin/xnotify.h"
#include "present/color.h"

namespace hosttest {
namespace {

// A client that records what it was told.
struct Client {
    // Has to stay the first member: the functions in the client table cast the interface pointer
    // straight back to Client, which holds only while both share one address.
    IVeaNotifyClient iface;
    // Starts at 1 for the fixture's own hold. Clients are plain members of the fixture, so a
    // release only counts down and deletes nothing.
    uint32_t refs = 1;
    std::vector<int32_t> elapsed;   // clock notices
    int others = 0;
};

const IVeaNotifyClientVtbl kClientTable = {
    [](IVeaNotifyClient*, const VeaGuid*, void** out) {
        *out = nullptr;
        // Every query is refused and its output cleared, so the host has to work with the very
        // pointer it was given.
        return VEA_E_NO_INTERFACE;
    },
    [](IVeaNotifyClient* c) { return ++reinterpret_cast<Client*>(c)->refs; },
    [](IVeaNotifyClient* c) { return --reinterpret_cast<Client*>(c)->refs; },
    [](IVeaNotifyClient* c, const VeaGuid* kind, void* data) {
        // A local copy, because the comparison wants an address. Only a clock notice has its data
        // read, as an int32_t; for other kinds data is left untouched.
        const VeaGuid clock = VEA_NOTIFY_CLOCK;
        auto* self = reinterpret_cast<Client*>(c);
        if (veak_guid_equal(kind, &clock))
            self->elapsed.push_back(*static_cast<int32_t*>(data));
        else
            ++self->others;
        return VEA_OK;
    }};

class VeaNotify : public HostEnv {
protected:
    IVeaNotify* n = nullptr;
    Client a, b;
    const VeaGuid clock = VEA_NOTIFY_CLOCK, display = VEA_NOTIFY_DISPLAY, palette = VEA_NOTIFY_PALETTE;
    void SetUp() override {
        // The fake clock starts before the host environment and ends after it, so the host never
        // sees the time jump between the two clocks.
        pf::clock_use_fake(10000);
        HostEnv::SetUp();
        n = host<IVeaNotify>(VEA_IID_NOTIFY);
        a.iface.vt = &kClientTable;
        b.iface.vt = &kClientTable;
        ifaces_ = vea_iface_live_count();
    }
    void TearDown() override {
        release(n);
        ifaces_ = vea_iface_live_count();
        HostEnv::TearDown();
        // Tests may leave registrations behind, so the counts are read only after
        // HostEnv::TearDown. One registration still held would show as 2.
        EXPECT_EQ(a.refs, 1u);   // the host let its clients go
        EXPECT_EQ(b.refs, 1u);
        pf::clock_use_real();
    }
};

TEST_F(VeaNotify, WithoutClockClientsNothingIsDue) {
    // -1 means no clock client at all, as opposed to 0, which means one is overdue. Sending a
    // known kind to nobody succeeds; an unknown kind is an error.
    EXPECT_EQ(xnotify_next_due(1), -1);
    EXPECT_EQ(xnotify_send(&clock), VEA_OK);
    EXPECT_EQ(xnotify_timer_count(), 0);
    const VeaGuid nobody = vea_guid("01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(xnotify_send(&nobody), VEA_E_INVALID_ARG);
    // Missing kind, missing client and unknown kind are each refused without keeping a reference,
    // or the check in TearDown would fail.
    EXPECT_EQ(n->vt->Register(n, &a.iface, nullptr, nullptr, nullptr), VEA_E_INVALID_ARG);
    EXPECT_EQ(n->vt->Register(n, nullptr, &clock, nullptr, nullptr), VEA_E_NO_CALLBACK);
    EXPECT_EQ(n->vt->Register(n, &a.iface, &nobody, nullptr, nullptr), VEA_E_INVALID_ARG);
}

TEST_F(VeaNotify, AClockClientWithPeriodTenIsCalledEvery160Ms) {
    // Periods count units of 16 ms, so 10 gives 160 ms.
    int32_t period = 10;
    ASSERT_EQ(n->vt->Register(n, &a.iface, &clock, &period, nullptr), VEA_OK);
    EXPECT_EQ(a.refs, 2u);
    EXPECT_EQ(xnotify_timer_count(), 1);
    EXPECT_EQ(exk_services()->plugin_timer_count(), 1);
    EXPECT_EQ(xnotify_next_due(0), 160);
    EXPECT_EQ(xnotify_next_due(1), 158);
    EXPECT_EQ(exk_services()->plugin_timer_due_in(), 160u);
    // 100 of the 160 ms have passed: the send skips this client, and 60 ms remain.
    pf::clock_advance(100);
    xnotify_send(&clock);
    EXPECT_TRUE(a.elapsed.empty());
    EXPECT_EQ(xnotify_next_due(0), 60);
    pf::clock_advance(70);
    exk_services()->vea_idle();   // the idle pump's pass
    ASSERT_EQ(a.elapsed.size(), 1u);
    EXPECT_EQ(a.elapsed[0], 10);   // 170 ms in 16-ms units
    // The gap covers two and a half periods but brings a single notice. 400 / 16 is 25, and the 10
    // ms by which the first notice was late would not make a 26th unit.
    pf::clock_advance(400);
    EXPECT_EQ(xnotify_next_due(1), 0);   // overdue
    xnotify_send(&clock);
    ASSERT_EQ(a.elapsed.size(), 2u);
    EXPECT_EQ(a.elapsed[1], 25);
    EXPECT_EQ(n->vt->Unregister(n, &a.iface, &clock, &period), VEA_OK);
    EXPECT_EQ(xnotify_timer_count(), 0);
}

TEST_F(VeaNotify, AClientWithoutPeriodHearsEveryTickAndCountsAsTwelve) {
    ASSERT_EQ(n->vt->Register(n, &a.iface, &clock, nullptr, nullptr), VEA_OK);
    // Without a period the client counts as 12 units, 12 * 16 = 192 ms, when the wait is worked
    // out. That does not hold notices back: both sends below reach it with the clock standing
    // still.
    EXPECT_EQ(xnotify_next_due(0), 192);
    xnotify_send(&clock);
    xnotify_send(&clock);
    EXPECT_EQ(a.elapsed.size(), 2u);
}

TEST_F(VeaNotify, RegisteredTwiceHeardTwiceUnregisteredOnce) {
    ASSERT_EQ(n->vt->Register(n, &a.iface, &palette, nullptr, nullptr), VEA_OK);
    ASSERT_EQ(n->vt->Register(n, &a.iface, &palette, nullptr, nullptr), VEA_OK);
    EXPECT_EQ(a.refs, 3u);
    xnotify_send(&palette);
    EXPECT_EQ(a.others, 2);
    // Takes away one of the two equal registrations with its reference, so the next send adds one
    // notice, 2 + 1 = 3.
    EXPECT_EQ(n->vt->Unregister(n, &a.iface, &palette, nullptr), VEA_OK);
    EXPECT_EQ(a.refs, 2u);
    xnotify_send(&palette);
    EXPECT_EQ(a.others, 3);
    // No match is no error.
    EXPECT_EQ(n->vt->Unregister(n, &b.iface, &palette, nullptr), VEA_OK);
    // The host lets the rest go at its end (checked in TearDown).
}

TEST_F(VeaNotify, MotionTempoAndPaletteChangesReachTheirClients) {
    ASSERT_EQ(n->vt->Register(n, &a.iface, &display, nullptr, nullptr), VEA_OK);
    ASSERT_EQ(n->vt->Register(n, &b.iface, &palette, nullptr, nullptr), VEA_OK);
    // The motion task runs while display clients want notices.
    EXPECT_EQ(exmotion_step(), 1);
    pf::clock_advance(1000);
    exmotion_step();
    // Only a lower bound, since the number of display notices per step is not fixed here. The
    // palette client must hear none of them.
    EXPECT_GE(a.others, 1);
    EXPECT_EQ(b.others, 0);
    // The main window's own palette change.
    color_on_palette_changed(0);
    EXPECT_EQ(b.others, 1);
}

}  // namespace
}  // namespace hosttest
