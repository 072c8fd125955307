// The host callback's utility interfaces: reserved slots, host texts, the
// progress window, the palette, alerts, the player and new graphics
// contexts refused for their targets.
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "platform/sys/folders.h"
#include "plugin/veaplay.h"
#include "plugin/veautil.h"
#include "present/color.h"
#include "script/sfsvc.h"
#include "shell/mnsys.h"
#include "shell/msg.h"
#include "shell/therm.h"
#include "tests/plugin/gfx/gfxfix.h"
#include "utilfix.h"

namespace utilities_test_t {

using VeaUtilities = hostutil_fix::UtilEnv;

using Slot = void (*)();
// Slot n of an interface, as a plug-in calls it.
template <class Fn>
Fn slot_at(void* iface, int n) {
    // An interface pointer leads to an object whose first word is the address of its slot table,
    // so this reads entry n of that table. The numbering includes the three base slots, with
    // release at 2. Fn must be the slot's real signature, interface pointer included, as the cast
    // checks nothing.
    return reinterpret_cast<Fn>((*static_cast<Slot* const*>(iface))[n]);
}

// Calls a slot with k pointer arguments that point at nothing.
int32_t call_with(void* iface, int n, int k) {
    // Not null, so a null check does not end the call early, and not a usable address, so a slot
    // that read through it would most likely crash the test.
    void* junk = reinterpret_cast<void*>(uintptr_t{0x10});
    // The count k leaves out the interface pointer. Any count other than 0 to 4 is called with
    // five arguments, the most the table below uses.
    switch (k) {
    case 0: return slot_at<int32_t (*)(void*)>(iface, n)(iface);
    case 1: return slot_at<int32_t (*)(void*, void*)>(iface, n)(iface, junk);
    case 2: return slot_at<int32_t (*)(void*, void*, void*)>(iface, n)(iface, junk, junk);
    case 3: return slot_at<int32_t (*)(void*, void*, void*, void*)>(iface, n)(iface, junk, junk, junk);
    case 4: return slot_at<int32_t (*)(void*, void*, void*, void*, void*)>(iface, n)(iface, junk, junk, junk, junk);
    default:
        return slot_at<int32_t (*)(void*, void*, void*, void*, void*, void*)>(iface, n)(iface, junk, junk, junk, junk,
                                                                                       junk);
    }
}

TEST_F(VeaUtilities, ReservedSlotsAnswerNotOfferedAndIgnoredOnesZero) {
    // Each row gives an interface, a slot, its number of arguments and the answer. The windows
    // rows repeat the utilities' answers 27 slots lower: ignored slot 34 is slot 7 there, and also
    // answers VEA_OK.
    struct Case {
        VeaGuid iid;
        int slot, args;
        int32_t answer;
    } cases[] = {
        // Utilities: 3-7, 30-33, 35-40 reserved; 34, 46, 47 ignored; the
        // modal dialogs cannot be run.
        {VEA_IID_UTILITIES, 3, 1, VEA_E_NOT_OFFERED},   {VEA_IID_UTILITIES, 4, 2, VEA_E_NOT_OFFERED},
        {VEA_IID_UTILITIES, 5, 3, VEA_E_NOT_OFFERED},   {VEA_IID_UTILITIES, 6, 4, VEA_E_NOT_OFFERED},
        {VEA_IID_UTILITIES, 7, 5, VEA_E_NOT_OFFERED},   {VEA_IID_UTILITIES, 30, 1, VEA_E_NOT_OFFERED},
        {VEA_IID_UTILITIES, 31, 1, VEA_E_NOT_OFFERED},  {VEA_IID_UTILITIES, 32, 3, VEA_E_NOT_OFFERED},
        {VEA_IID_UTILITIES, 33, 1, VEA_E_NOT_OFFERED},  {VEA_IID_UTILITIES, 34, 2, VEA_OK},
        {VEA_IID_UTILITIES, 35, 4, VEA_E_NOT_OFFERED},  {VEA_IID_UTILITIES, 36, 1, VEA_E_NOT_OFFERED},
        {VEA_IID_UTILITIES, 37, 3, VEA_E_NOT_OFFERED},  {VEA_IID_UTILITIES, 38, 1, VEA_E_NOT_OFFERED},
        {VEA_IID_UTILITIES, 39, 1, VEA_E_NOT_OFFERED},  {VEA_IID_UTILITIES, 40, 1, VEA_E_NOT_OFFERED},
        {VEA_IID_UTILITIES, 41, 3, -1},                 {VEA_IID_UTILITIES, 45, 4, -1},
        {VEA_IID_UTILITIES, 46, 1, VEA_OK},             {VEA_IID_UTILITIES, 47, 1, VEA_OK},
        // Draw services: 3-7 reserved.
        {VEA_IID_DRAW_SERVICES, 3, 1, VEA_E_NOT_OFFERED}, {VEA_IID_DRAW_SERVICES, 4, 2, VEA_E_NOT_OFFERED},
        {VEA_IID_DRAW_SERVICES, 5, 3, VEA_E_NOT_OFFERED}, {VEA_IID_DRAW_SERVICES, 6, 4, VEA_E_NOT_OFFERED},
        {VEA_IID_DRAW_SERVICES, 7, 5, VEA_E_NOT_OFFERED},
        // Windows: the utilities' slots 30-40 at 3-13.
        {VEA_IID_WINDOWS, 3, 1, VEA_E_NOT_OFFERED},  {VEA_IID_WINDOWS, 4, 1, VEA_E_NOT_OFFERED},
        {VEA_IID_WINDOWS, 5, 3, VEA_E_NOT_OFFERED},  {VEA_IID_WINDOWS, 6, 1, VEA_E_NOT_OFFERED},
        {VEA_IID_WINDOWS, 7, 2, VEA_OK},             {VEA_IID_WINDOWS, 8, 4, VEA_E_NOT_OFFERED},
        {VEA_IID_WINDOWS, 9, 1, VEA_E_NOT_OFFERED},  {VEA_IID_WINDOWS, 10, 3, VEA_E_NOT_OFFERED},
        {VEA_IID_WINDOWS, 11, 1, VEA_E_NOT_OFFERED}, {VEA_IID_WINDOWS, 12, 1, VEA_E_NOT_OFFERED},
        {VEA_IID_WINDOWS, 13, 1, VEA_E_NOT_OFFERED},
        // Dialogs: 3 and 5 modal, 6 and 7 ignored.
        {VEA_IID_DIALOGS, 3, 3, -1},     {VEA_IID_DIALOGS, 5, 4, -1},
        {VEA_IID_DIALOGS, 6, 1, VEA_OK}, {VEA_IID_DIALOGS, 7, 1, VEA_OK},
    };
    for (const Case& c : cases) {
        // The same slot number occurs under several interfaces, so a failure is labelled with the
        // first word of the interface id as well.
        SCOPED_TRACE(::testing::Message() << std::hex << c.iid.data1 << " slot " << std::dec << c.slot);
        void* iface = host<void>(c.iid);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(call_with(iface, c.slot, c.args), c.answer);
        // The pointer is untyped here, so the reference is given back through slot 2, release.
        slot_at<uint32_t (*)(void*)>(iface, 2)(iface);
    }
    // The modal slots have to answer -1 without putting up a box. The fixture's hook would have
    // closed one unseen, but it would still be in this list.
    EXPECT_TRUE(pf::ui_shown().empty()) << "a plug-in dialog showed something";
}

TEST_F(VeaUtilities, ValueSlotsAreTheValuesInterfaces) {
    auto* u = host<IVeaUtilities>(VEA_IID_UTILITIES);
    VeaValue v{};
    // The value made here is the plug-in's until it is passed to Free. Making, reading and freeing
    // all go through the utilities interface alone.
    ASSERT_EQ(u->vt->MakeString(u, "plug-in text", &v), VEA_OK);
    char buffer[32];
    EXPECT_EQ(u->vt->GetString(u, &v, buffer, sizeof buffer), VEA_OK);
    EXPECT_STREQ(buffer, "plug-in text");
    EXPECT_EQ(u->vt->Free(u, &v), VEA_OK);
    release(u);
}

TEST_F(VeaUtilities, HostInfoKinds) {
    auto* info = host<IVeaHostInfo>(VEA_IID_HOST_INFO);
    char program[1024] = {};
    // The program path and the version depend on the build and on where it runs, so the expected
    // texts are fetched at run time.
    ASSERT_GT(pf::GetModuleFileNameA(0, program, sizeof program), 0u);
    char version[256] = {};
    config_get_version_text(version, sizeof version);
    // An empty version would let the kind 6 row pass without showing anything.
    ASSERT_NE(version[0], '\0');
    struct Case {
        int32_t kind;
        VeaResult r;
        std::string text;
    } cases[] = {{-1, VEA_E_RANGE, "?"},   {0, VEA_OK, ""},       {1, VEA_OK, "Projector"},
                 {2, VEA_OK, ""},          {3, VEA_OK, ""},       {4, VEA_OK, program},
                 {5, VEA_OK, "Lumora"},    {6, VEA_OK, version},  {7, VEA_E_RANGE, "?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The "?" tells two outcomes apart: kinds -1 and 7 are out of range and leave it, while
        // kinds 0, 2 and 3 succeed and replace it with an empty text.
        char buffer[1024] = "?";
        EXPECT_EQ(info->vt->GetText(info, c.kind, buffer, sizeof buffer), c.r);
        EXPECT_EQ(std::string(buffer), c.text);
    }
    // A short buffer gets the text cut; no buffer, or no room, is refused.
    char four[4] = "xxx";
    EXPECT_EQ(info->vt->GetText(info, 1, four, sizeof four), VEA_OK);
    // Three characters of "Projector" and the terminator fill the four bytes, and the cut text
    // still counts as success.
    EXPECT_STREQ(four, "Pro");
    EXPECT_EQ(info->vt->GetText(info, 1, four, 0), VEA_E_INVALID_ARG);
    EXPECT_EQ(info->vt->GetText(info, 1, nullptr, 4), VEA_E_INVALID_ARG);
    release(info);
}

// The value is done * 1000 / total, kept at 1000 or below. For 5000000 of 10000000 the product is
// 5000000000, more than 32 bits hold, yet the answer must be 500. A total of 0 gives 0 instead of
// a division by zero, and 0xFFFFFFFF of 1 stops at 1000.
TEST(VeaUtilitiesProgress, ValueOnAScaleOfAThousandIn64Bits) {
    struct Case {
        uint32_t done, total;
        int32_t value;
    } cases[] = {{5, 0, 0},           {1, 2, 500},          {3000000000u, 4000000000u, 750},
                 {5000000, 10000000, 500}, {0, 7, 0},        {7, 7, 1000},
                 {0xFFFFFFFFu, 1, 1000}};
    for (const Case& c : cases) EXPECT_EQ(veaplay_progress_value(c.done, c.total), c.value) << c.done << "/" << c.total;
}

class VeaUtilitiesWindow : public VeaUtilities {
protected:
    // The base comes first because it installs the window system and registry that the progress
    // window's class needs. The fake clock has to be in place before a test opens the window.
    void SetUp() override {
        VeaUtilities::SetUp();
        ASSERT_EQ(therm_register_class(0), 1);
        // The progress window stays up a while before it closes.
        pf::clock_use_fake(100000);
    }
    // Closes a window that a failed test may have left open, while the clock is still the fake one
    // and the window system still exists. The base takes that system down last.
    void TearDown() override {
        therm_close();
        pf::clock_use_real();
        VeaUtilities::TearDown();
    }
    // The bar is control 103 of the dialog and keeps its value and maximum in window longs. Both
    // helpers need the dialog to be open.
    static pf::LONG bar_value() { return pf::GetWindowLong(pf::GetDlgItem(therm_dialog(), 103), THERM_VALUE); }
    static pf::LONG bar_max() { return pf::GetWindowLong(pf::GetDlgItem(therm_dialog(), 103), THERM_MAX); }
};

TEST_F(VeaUtilitiesWindow, ProgressWindowOpensOnceAndShowsTheValue) {
    auto* p = host<VeaProgress>(VEA_IID_PROGRESS);
    ASSERT_EQ(p->vt->Open(p, 1), VEA_OK);
    ASSERT_NE(therm_dialog(), 0u);
    // The maximum matches the scale of veaplay_progress_value, so a value of 500 fills half the
    // bar.
    EXPECT_EQ(bar_max(), 1000);
    // Only one progress window can be up. The second Open is refused and the first window stays,
    // as the steps below rely on it.
    EXPECT_EQ(p->vt->Open(p, 0), VEA_E_STILL_IN_USE);
    struct Step {
        uint32_t done, total;
        pf::LONG shown;
    } steps[] = {{1, 2, 500}, {5, 0, 0}, {3000000000u, 4000000000u, 750}, {5000000, 10000000, 500}};
    // The bar must follow each pair, also backwards: 5 of 0 takes it from 500 down to 0.
    for (const Step& s : steps) {
        EXPECT_EQ(p->vt->SetValue(p, s.done, s.total), VEA_OK);
        EXPECT_EQ(bar_value(), s.shown) << s.done << "/" << s.total;
    }
    // Title and text take the first 63 bytes.
    const std::string longer(100, 'w');
    EXPECT_EQ(p->vt->SetTitle(p, longer.c_str()), VEA_OK);
    EXPECT_EQ(p->vt->SetText(p, longer.c_str()), VEA_OK);
    // With room for 200 bytes the read-back can hold the full 100, so a length of 63 shows that
    // the setters did the cutting.
    char got[200] = {};
    pf::GetWindowText(therm_dialog(), got, sizeof got);
    EXPECT_EQ(std::string(got), longer.substr(0, 63));
    pf::GetDlgItemText(therm_dialog(), 102, got, sizeof got);
    EXPECT_EQ(std::string(got), longer.substr(0, 63));
    EXPECT_EQ(p->vt->Poll(p), 0);
    EXPECT_EQ(p->vt->Close(p), VEA_OK);
    // Close has taken the dialog down by the time it returns, which is what lets the next Open
    // succeed.
    EXPECT_EQ(therm_dialog(), 0u);
    // Closed, it opens again.
    EXPECT_EQ(p->vt->Open(p, 0), VEA_OK);
    EXPECT_EQ(p->vt->Close(p), VEA_OK);
    release(p);
}

TEST_F(VeaUtilitiesWindow, AlertShowsTheTextAsItIs) {
    auto* a = host<IVeaAlert>(VEA_IID_ALERT);
    EXPECT_EQ(a->vt->Show(a, nullptr), VEA_E_INVALID_ARG);
    // The missing text is refused before a box is made, so the list is still empty and the next
    // box is the first in it.
    EXPECT_TRUE(pf::ui_shown().empty());
    // A "%" in the text is shown, not read as a placeholder.
    EXPECT_EQ(a->vt->Show(a, "50% done %s"), VEA_OK);
    // Show returns because the fixture's hook answers the modal box at once. The box stays in the
    // list, where its template and text can be read.
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    EXPECT_EQ(pf::ui_shown()[0].template_id, MSG_ALERT_DIALOG);
    EXPECT_EQ(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT), "50% done %s");
    release(a);
}

TEST_F(VeaUtilitiesWindow, PaletteSlotsReadTheInstalledPalette) {
    auto* u = host<IVeaUtilities>(VEA_IID_UTILITIES);
    auto* d = host<IVeaDrawServices>(VEA_IID_DRAW_SERVICES);
    // Close to red but not equal to the entry installed below, so finding it takes a nearest match
    // and not an exact one.
    const uint8_t red[3] = {250, 4, 0};
    // Preset values that the refused calls have to leave alone.
    uint8_t index = 99, rgb[3] = {9, 9, 9};
    // None installed: not ready, outputs untouched.
    EXPECT_EQ(u->vt->NearestPaletteIndex(u, red, &index), VEA_E_NOT_READY);
    EXPECT_EQ(d->vt->NearestPaletteIndex(d, red, &index), VEA_E_NOT_READY);
    EXPECT_EQ(u->vt->PaletteColor(u, 1, rgb), VEA_E_NOT_READY);
    EXPECT_EQ(d->vt->PaletteColor(d, 1, rgb), VEA_E_NOT_READY);
    EXPECT_EQ(index, 99);
    EXPECT_EQ(rgb[0], 9);

    // Done here and not in the fixture, because the calls above need a state with no palette
    // installed.
    ASSERT_EQ(color_init(), 1);
    // Black, blue and red. The colour asked for differs from entry 2 by just 5 and 4, so index 2
    // is the nearest.
    pf::PALETTEENTRY entries[3] = {{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
    color_install(pf::gdi_create_palette(entries, 3), 0, 0, 1);
    EXPECT_EQ(u->vt->NearestPaletteIndex(u, red, &index), VEA_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(d->vt->PaletteColor(d, 258, rgb), VEA_OK);   // the index is taken modulo 256
    // 258 modulo 256 is 2, so the red entry comes back.
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_EQ(u->vt->PaletteColor(u, 1, rgb), VEA_OK);
    // Entry 1 is the blue one. Its byte is the last of the three, which confirms the order red,
    // green, blue.
    EXPECT_EQ(rgb[2], 255);
    // An entry the palette does not have gives no colour.
    EXPECT_EQ(u->vt->PaletteColor(u, 7, rgb), VEA_E_INVALID_ARG);
    color_shutdown();
    release(d);
    release(u);
}

TEST_F(VeaUtilities, NewGraphicsContextRefusesOtherTargetKinds) {
    auto* u = host<IVeaUtilities>(VEA_IID_UTILITIES);
    auto* d = host<IVeaDrawServices>(VEA_IID_DRAW_SERVICES);
    // Counted with both interfaces already held, so it changes only if a refused call leaves a
    // context behind.
    const int32_t live = vea_iface_live_count();
    for (uint32_t kind : {0u, 4u, 5u, 6u, 8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        const VeaDrawTarget target{kind, 0x1234, 0, 0, 0};
        // Not null, so the check below shows that a refusal clears the output. It is set again for
        // the second interface because the first call has already cleared it.
        void* out = reinterpret_cast<void*>(uintptr_t{1});
        EXPECT_EQ(u->vt->NewGraphicsContext(u, &target, &out), VEA_E_INVALID_ARG);
        EXPECT_EQ(out, nullptr);
        out = reinterpret_cast<void*>(uintptr_t{1});
        EXPECT_EQ(d->vt->NewGraphicsContext(d, &target, &out), VEA_E_INVALID_ARG);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(vea_iface_live_count(), live) << "something was made";
    }
    void* out = nullptr;
    EXPECT_EQ(u->vt->NewGraphicsContext(u, nullptr, &out), VEA_E_INVALID_ARG);
    // Kind 1 is not among the kinds refused above, so here the missing output is what the call has
    // to refuse.
    const VeaDrawTarget window{1, 0, 0, 0, 0};
    EXPECT_EQ(u->vt->NewGraphicsContext(u, &window, nullptr), VEA_E_INVALID_ARG);
    release(d);
    release(u);
}

// A context made through either slot holds the plug-in's own target,
// unlocked and not owned: it draws into the bitmap, the window or the
// image it was given, and leaves the device contexts to the plug-in.
class VeaUtilitiesContext : public VeaUtilities {
protected:
    using NewContext = VeaResult (*)(void*, const VeaDrawTarget*, void**);
    // One route to a new context: the interface to ask for, the slot to call on it, and a name for
    // failure messages.
    struct Way {
        const char* name;
        VeaGuid iid;
        int slot;
    };
    // The same call sits at slot 29 of the utilities and slot 8 of the draw services. Each test
    // runs over both, so the two cannot drift apart unnoticed.
    static std::vector<Way> ways() { return {{"utilities", VEA_IID_UTILITIES, 29}, {"draw", VEA_IID_DRAW_SERVICES, 8}}; }

    // A new context through the way's slot; null when it was refused.
    IVeaGraphicsContext* through(const Way& w, const VeaDrawTarget& t, VeaResult want = VEA_OK) {
        // The interface is released before the context is returned, so the tests also show that a
        // context works without the interface that made it. The caller releases the context.
        void* iface = host<void>(w.iid);
        void* out = reinterpret_cast<void*>(uintptr_t{1});
        EXPECT_EQ(slot_at<NewContext>(iface, w.slot)(iface, &t, &out), want);
        release(static_cast<VeaUnknown*>(iface));
        // A refusal must also replace the preset pointer with null, which is then what the caller
        // gets.
        if (want != VEA_OK) {
            EXPECT_EQ(out, nullptr);
        }
        return static_cast<IVeaGraphicsContext*>(out);
    }
    // Both rectangles are {top, left, bottom, right} and need exactly these four numbers, since
    // only the address of the data is passed on.
    static VeaResult blit(IVeaGraphicsContext* dst, const std::vector<int32_t>& at, IVeaGraphicsContext* src,
                          const std::vector<int32_t>& from) {
        return dst->vt->Blit(dst, at.data(), src, from.data(), 0, nullptr, 0);
    }
};

using gfxfix::kBlue;
using gfxfix::kGreen;
using gfxfix::kRed;
using gfxfix::kWhite;

// Red left column, green right column; the bottom row white.
pf::COLORREF two_by_three(int x, int y) { return y == 2 ? kWhite : x == 0 ? kRed : kGreen; }

TEST_F(VeaUtilitiesContext, ABitmapImageDrawsIntoAMemoryBitmap) {
    const gfxfix::Dib image = gfxfix::Dib::rgb(2, 3, two_by_three);
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        // New surfaces for each route, both all blue, so nothing drawn in the first round can
        // satisfy the second.
        gfxfix::Surface below(6, 5, kBlue), other(3, 3, kBlue);
        // Counted after the surfaces have made their device contexts, so a context that deleted
        // one of them, or left one of its own, would change the number.
        const int dcs = pf::gdi_dc_count();
        IVeaGraphicsContext* dst = through(w, VeaDrawTarget{VEA_TARGET_MEMORY, below.dc, below.bitmap(), 0, 0});
        IVeaGraphicsContext* src = through(w, image.target());
        ASSERT_TRUE(dst && src);
        int32_t depth = 0, bounds[4] = {};
        EXPECT_EQ(src->vt->GetDepth(src, &depth), VEA_OK);
        // The source reports the image's 24 bits and the destination the surface's 32, so the
        // blits below also convert between depths.
        EXPECT_EQ(depth, 24);
        EXPECT_EQ(dst->vt->GetDepth(dst, &depth), VEA_OK);
        EXPECT_EQ(depth, 32);
        EXPECT_EQ(dst->vt->GetBounds(dst, bounds), VEA_OK);
        // GetBounds answers {left, top, right, bottom}, here 6 wide and 5 high. That is not the
        // order Blit takes, so bounds cannot be passed to it unchanged.
        EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{0, 0, 6, 5}));
        // The image's top two rows to (2, 1)-(4, 3): {top, left, bottom, right}.
        ASSERT_EQ(blit(dst, {1, 2, 3, 4}, src, {0, 0, 2, 2}), VEA_OK);
        EXPECT_EQ(below.at(2, 1), kRed);
        EXPECT_EQ(below.at(2, 2), kRed);
        EXPECT_EQ(below.at(3, 1), kGreen);
        EXPECT_EQ(below.at(3, 2), kGreen);
        // Points just outside the four edges and in two far corners. Right and bottom are
        // exclusive: column 4 and row 3 stay blue.
        for (auto [x, y] : {std::pair{1, 1}, {4, 1}, {2, 0}, {2, 3}, {3, 3}, {0, 0}, {5, 4}})
            EXPECT_EQ(below.at(x, y), kBlue) << x << "," << y;
        // The plug-in's target may be changed: the context is not locked.
        const VeaDrawTarget next{VEA_TARGET_MEMORY, other.dc, other.bitmap(), 0, 0};
        EXPECT_EQ(dst->vt->Retarget(dst, &next), VEA_OK);
        // After the change of target the whole image, three rows of two pixels, goes to the second
        // surface's top left corner.
        ASSERT_EQ(blit(dst, {0, 0, 3, 2}, src, {0, 0, 3, 2}), VEA_OK);
        EXPECT_EQ(other.at(0, 0), kRed);
        EXPECT_EQ(other.at(1, 1), kGreen);
        EXPECT_EQ(other.at(1, 2), kWhite);
        // Column 2 lies past the image's two columns, so it keeps the surface's blue.
        EXPECT_EQ(other.at(2, 2), kBlue);
        release(dst);
        release(src);
        // Neither context owned its device context: both are still the
        // plug-in's and still draw.
        EXPECT_EQ(pf::gdi_dc_count(), dcs);
        EXPECT_EQ(below.at(2, 1), kRed);
        // Drawing directly through the surface's device context proves the handle still works
        // after both releases.
        EXPECT_EQ(pf::SetPixel(below.dc, 0, 0, kGreen) & 0xFFFFFF, kGreen);
    }
}

TEST_F(VeaUtilitiesContext, AWindowTargetDrawsOnTheWindow) {
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "PluginOwn";
    pf::RegisterClass(&wc);
    const pf::HWND window =
        pf::CreateWindowEx(0, "PluginOwn", "p", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 30, 20, 0, 0, 0, nullptr);
    ASSERT_NE(window, 0u);
    const gfxfix::Dib image = gfxfix::Dib::rgb(2, 3, two_by_three);
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        // The window is shared by both rounds, so it is painted blue again each time; otherwise
        // the first round's pixels could pass for the second's.
        const pf::HDC dc = pf::GetDC(window);
        pf::RECT all{0, 0, 30, 20};
        pf::HBRUSH blue = pf::CreateSolidBrush(kBlue);
        pf::FillRect(dc, &all, blue);
        pf::DeleteObject(blue);
        // The plug-in's own device context is already counted, so the number must be the same once
        // the contexts are released.
        const int dcs = pf::gdi_dc_count();
        IVeaGraphicsContext* dst = through(w, VeaDrawTarget{VEA_TARGET_WINDOW, dc, window, 0, 0});
        IVeaGraphicsContext* src = through(w, image.target());
        ASSERT_TRUE(dst && src);
        int32_t bounds[4] = {};
        EXPECT_EQ(dst->vt->GetBounds(dst, bounds), VEA_OK);
        // Again {left, top, right, bottom}: the window is 30 wide and 20 high.
        EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4), (std::vector<int32_t>{0, 0, 30, 20}));
        // The whole image doubled to (10, 4)-(14, 10).
        ASSERT_EQ(blit(dst, {4, 10, 10, 14}, src, {0, 0, 3, 2}), VEA_OK);
        release(dst);
        release(src);
        EXPECT_EQ(pf::gdi_dc_count(), dcs) << "the window's device context is the plug-in's";
        // Each image pixel covers a 2 by 2 block. Point (11, 7) is one column and three rows in,
        // which is image column 0, row 1: red. Row 8 is four rows in, image row 2: white. Column
        // 14 and row 10 are exclusive edges and stay blue.
        struct Pixel {
            int x, y;
            pf::COLORREF c;
        } pixels[] = {{10, 4, kRed},   {11, 7, kRed},   {12, 4, kGreen}, {13, 7, kGreen}, {10, 8, kWhite},
                      {13, 9, kWhite}, {9, 4, kBlue},   {14, 4, kBlue},  {10, 3, kBlue},  {10, 10, kBlue}};
        for (const Pixel& p : pixels) EXPECT_EQ(pf::GetPixel(dc, p.x, p.y) & 0xFFFFFF, p.c) << p.x << "," << p.y;
        // Returned by the test, which took it; the context drew through it without owning it.
        pf::ReleaseDC(window, dc);
    }
    pf::DestroyWindow(window);
}

TEST_F(VeaUtilitiesContext, AnImageLibraryTargetIsTakenButHasNoBoundsAndADamagedBitmapIsRefused) {
    const int32_t live = vea_iface_live_count();
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        // The number 5 travels in the target's dc field. It is accepted when the context is made,
        // and the target reads back unchanged, but asking for bounds answers not ready.
        IVeaGraphicsContext* image = through(w, VeaDrawTarget{VEA_TARGET_IMAGE, 5, 0, 0, 0});
        ASSERT_NE(image, nullptr);
        VeaDrawTarget got{};
        EXPECT_EQ(image->vt->GetTarget(image, &got), VEA_OK);
        EXPECT_EQ(got.kind, static_cast<uint32_t>(VEA_TARGET_IMAGE));
        EXPECT_EQ(got.dc, 5u);
        int32_t bounds[4] = {};
        EXPECT_EQ(image->vt->GetBounds(image, bounds), VEA_E_NOT_READY);
        release(image);
        // Bits one byte short of what the header needs.
        gfxfix::Dib short_bits = gfxfix::Dib::rgb(2, 3, two_by_three);
        VeaDrawTarget t = short_bits.target();
        // The last word is the size of the bits. Two 24-bit pixels take 6 bytes, padded to 8 per
        // row, so three rows need 24 and 23 must be refused.
        t.word4 -= 1;
        EXPECT_EQ(through(w, t, VEA_E_INVALID_ARG), nullptr);
        // Both the released image context and the refused one must be gone, so the count is back
        // where it was before the loop.
        EXPECT_EQ(vea_iface_live_count(), live) << "a refused context was kept";
    }
}

// Globals, because the sound hook is a plain function pointer and its lambda can capture nothing.
// The force starts at -1, which neither 0 nor 1 can be mistaken for.
int g_stops = 0;
int g_force = -1;

TEST_F(VeaUtilities, PlayerStopsSoundThroughTheHookAndHasNoPieceBeforeOne) {
    auto* p = host<IVeaPlayer>(VEA_IID_PLAYER);
    // The services table is shared state. The copy kept here supplies the other entries of both
    // test tables and is put back at the end.
    const SfServices saved = evsf_services();
    // No sound layer yet: nothing to stop.
    SfServices none = saved;
    // Only the stop hook is taken out. StopSound has to notice that it is null and still answer
    // VEA_OK.
    none.exsound_stop = nullptr;
    evsf_set_services(nullptr);
    evsf_set_services(&none);
    EXPECT_EQ(p->vt->StopSound(p), VEA_OK);
    SfServices with = saved;
    with.exsound_stop = [](int force) {
        ++g_stops;
        g_force = force;
    };
    evsf_set_services(&with);
    // Reset just before the call, so the check counts this call alone even if the test runs more
    // than once in a process.
    g_stops = 0;
    EXPECT_EQ(p->vt->StopSound(p), VEA_OK);
    EXPECT_EQ(g_stops, 1);
    // StopSound takes no force argument; the hook gets 1 from the host.
    EXPECT_EQ(g_force, 1);
    evsf_set_services(nullptr);
    // The saved table goes back before the test's own tables go out of scope, so later tests find
    // the services as they were.
    evsf_set_services(&saved);

    IVeaPiece* piece = reinterpret_cast<IVeaPiece*>(uintptr_t{1});
    // This fixture starts no piece, so the player has none to give. The preset pointer must become
    // null, or a caller that skipped the result would use a bad address.
    EXPECT_EQ(p->vt->GetPiece(p, &piece), VEA_E_NOT_FOUND);
    EXPECT_EQ(piece, nullptr);
    EXPECT_EQ(p->vt->GetPiece(p, nullptr), VEA_E_INVALID_ARG);
    release(p);
}

}  // namespace utilities_test_t
