// The piece access class in a run world: expressions and variables of the
// running piece, Display graphics as bitmaps, palettes, files beside the
// piece, the screen, and events sent to the piece.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../flow/display/dispfix.h"
#include "interact/eevt.h"
#include "hostlink/inet.h"
#include "plugin/include/vea.h"
#include "plugin/veah.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "present/color.h"
#include "present/dib.h"
#include "present/scr.h"
#include "script/evp.h"
#include "script/lmwpost.h"
#include "store/fspec.h"

namespace piece_test_t {

using namespace kerntest;

// Checks a plug-in's view of a running piece: what each call answers, and what the runtime's
// variables, memory blocks, window pixels or event queue hold afterwards. The fixture starts the
// plug-in host and a small icon tree, then gets the piece through the host callback's player, so
// the tests call through the same tables a plug-in would. The constants are the tree's icon and
// graphic numbers, which id() turns into the ids the interface takes. Outputs are often preset to
// odd values, so that a call which leaves them alone can be told from one that clears them.
constexpr uint16_t kShow = 2, kAsk = 3, kEmpty = 4, kGraphic = 60;

class VeaPiece : public DisplayWorld {
protected:
    IVeaPiece* piece = nullptr;
    int32_t ifaces = 0;

    // The order matters: alerts and colours come up before the host, the tree is started next, and
    // the piece is fetched last because it needs a running piece to refer to.
    void SetUp() override {
        DisplayWorld::SetUp();
        ASSERT_TRUE(alerts_up());
        ASSERT_EQ(color_init(), 1);
        // Started without trust, the host keeps no cache file.
        inet_test_set_trust_mode(1);
        ASSERT_EQ(vea_start_host(), VEA_OK);
        // Mode 1 covers only the host's start; the piece and the tests run in mode 0.
        inet_test_set_trust_mode(0);
        tk::IconTree t = tree();
        // The three icons give the graphic calls their cases: a Display with a graphic, an
        // Interaction that is no Display, and a Display whose graphic number is 0.
        display(t, kShow, 1, DisplaySettings(kGraphic));
        graphic(t, kGraphic, square());
        t.add(kAsk, kInteraction, 1, 2, "Ask");
        display(t, kEmpty, 1, DisplaySettings(0));
        start(t);
        // Counted before the piece is made, so TearDown's comparison holds only if the piece and
        // whatever a test took have been released by then.
        ifaces = vea_iface_live_count();
        piece = make_piece();
    }
    // The piece is null when SetUp stopped early at a failed assertion. It is released before the
    // count is compared, and the host stops only after that. Clearing the piece folder undoes what
    // the file test sets.
    void TearDown() override {
        if (piece) piece->vt->Release(piece);
        EXPECT_EQ(vea_iface_live_count(), ifaces) << "interface objects left";
        vea_stop_host();
        color_shutdown();
        alerts_down();
        fsp_set_piece_folder("");
        DisplayWorld::TearDown();
    }

    // Asks the host callback for the player and the player for the piece, then drops the player:
    // the piece has to stay usable without it. The caller owns the returned reference. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    static IVeaPiece* make_piece() {
        const VeaGuid host = VEA_CLSID_HOST_CALLBACK, player_iid = VEA_IID_PLAYER;
        void* out = nullptr;
        EXPECT_EQ(veak_create_instance(vea_get_callback(), &host, &player_iid, &out), VEA_OK);
        auto* player = static_cast<IVeaPlayer*>(out);
        IVeaPiece* p = nullptr;
        EXPECT_EQ(player->vt->GetPiece(player, &p), VEA_OK);
        player->vt->Release(player);
        return p;
    }

    // Converts a plug-in value to the runtime's form and reads it there. The number is copied out
    // before the runtime value is freed.
    static int32_t int_of(VeaValue* v) {
        ScriptValue sv;
        EXPECT_EQ(vea_value_to_runtime(v, &sv, 1), VEA_OK);
        const int32_t n = ev_get_int(&sv);
        ev_value_free(&sv);
        return n;
    }
    // Builds the value by way of the runtime's own integer, so it has the form the host hands out.
    // The caller frees it with vea_value_free.
    static VeaValue int_value(int32_t n) {
        ScriptValue sv;
        ev_value_set_int(n, &sv);
        VeaValue v{};
        EXPECT_EQ(vea_value_from_runtime(&sv, &v, 1), VEA_OK);
        return v;
    }
};

TEST_F(VeaPiece, EvaluateRunsInTheRunningPiece) {
    VeaValue out{};
    // The argument after the output is 0 for an expression and 1 for a statement list.
    EXPECT_EQ(piece->vt->Evaluate(piece, "3 * 4", &out, 0, nullptr, nullptr), VEA_OK);
    EXPECT_EQ(int_of(&out), 12);
    // A statement list with no output still runs for its effects.
    EXPECT_EQ(piece->vt->Evaluate(piece, "n := 7", nullptr, 1, nullptr, nullptr), VEA_OK);
    // Variable 1 is n, so the assignment reached the piece's own variable and not a copy; the
    // tests below find m as variable 2.
    EXPECT_EQ(var(1), 7);
    EXPECT_EQ(piece->vt->Evaluate(piece, nullptr, &out, 0, nullptr, nullptr), VEA_E_INVALID_ARG);
}

// The expected numbers come from compiling the same text directly, so the test holds whatever
// position the compiler reports for the unclosed parenthesis. The compile must leave no block,
// which also means there is nothing to free here.
TEST_F(VeaPiece, ACompileErrorFillsStartAndEndAndLeavesTheValue) {
    const char* text = "n + (3 * ";
    MemHandle block = 0;
    int32_t size = 0;
    int pos = 0, len = 0;
    const int e = evp_compile(nd_get_root(OPEN_PIECE_SLOT), text, &block, &size, 0, 0, 0, &pos, &len);
    ASSERT_NE(e, 0);
    ASSERT_EQ(block, 0u);
    // A recognisable value, so that the checks below show the failed call wrote neither its type
    // nor its payload.
    VeaValue out{VEA_VALUE_INTEGER, 4242};
    int32_t start = -1, end = -1;
    EXPECT_EQ(piece->vt->Evaluate(piece, text, &out, 0, &start, &end), vea_map_script_error(e));
    EXPECT_EQ(start, pos);
    // The compiler reports a position and a length, the interface a start and an end: position 5
    // with length 3 would come back as 5 and 8.
    EXPECT_EQ(end, pos + len);
    EXPECT_EQ(out.type, static_cast<uint32_t>(VEA_VALUE_INTEGER));
    EXPECT_EQ(out.payload, 4242u);
    // Without the outputs it still answers the error.
    EXPECT_EQ(piece->vt->Evaluate(piece, text, &out, 0, nullptr, nullptr), vea_map_script_error(e));
}

TEST_F(VeaPiece, VariablesByName) {
    uint32_t id = 0;
    EXPECT_EQ(piece->vt->VariableId(piece, "n", &id), VEA_OK);
    // The id carries the piece's slot in the high 16 bits and the variable's number, 1 for n, in
    // the low 16.
    EXPECT_EQ(id, (static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16) | 1u);
    struct Case {
        const char* name;
        VeaResult r;
    } missing[] = {{"nosuch", static_cast<VeaResult>(0x8004137Au)}, {"", static_cast<VeaResult>(0x8004137Fu)}};
    // An unknown name and an empty one have different answers, and both must turn the preset 99
    // into 0, so a caller cannot go on with a stale id.
    for (const Case& c : missing) {
        id = 99;
        EXPECT_EQ(piece->vt->VariableId(piece, c.name, &id), c.r) << c.name;
        EXPECT_EQ(id, 0u);
    }

    // One value serves all the assignments below. SetVariable does not take it over, so it is
    // freed once, at the end.
    VeaValue five = int_value(5);
    // The argument before the value says whether an unknown name may be created. It is 0 here
    // because m already exists.
    EXPECT_EQ(piece->vt->SetVariable(piece, "m", 0, 0, &five), VEA_OK);
    EXPECT_EQ(five.type, static_cast<uint32_t>(VEA_VALUE_INTEGER)) << "the plug-in keeps its value";
    EXPECT_EQ(var(2), 5);
    VeaValue got{};
    EXPECT_EQ(piece->vt->GetVariable(piece, "m", 0, &got), VEA_OK);
    EXPECT_EQ(int_of(&got), 5);

    // Unknown: refused, or made when asked.
    EXPECT_EQ(piece->vt->SetVariable(piece, "fresh", 0, 0, &five), static_cast<VeaResult>(0x80041379u));
    EXPECT_EQ(piece->vt->GetVariable(piece, "fresh", 0, &got), static_cast<VeaResult>(0x80041379u));
    // A failed read leaves the output empty, so the 5 read earlier cannot be taken for the answer.
    EXPECT_EQ(got.type, static_cast<uint32_t>(VEA_VALUE_EMPTY));
    EXPECT_EQ(piece->vt->SetVariable(piece, "fresh", 0, 1, &five), VEA_OK);
    EXPECT_EQ(piece->vt->GetVariable(piece, "fresh", 0, &got), VEA_OK);
    EXPECT_EQ(int_of(&got), 5);
    // A system variable that may not be assigned.
    EXPECT_EQ(piece->vt->SetVariable(piece, "FileName", 0, 1, &five), static_cast<VeaResult>(0x8004136Fu));
    // An icon id that names no icon.
    EXPECT_EQ(piece->vt->GetVariable(piece, "IconID", 0x00017777u, &got), static_cast<VeaResult>(0x8004137Au));
    // A missing name, a missing value and a missing output are each refused, although m itself
    // exists.
    EXPECT_EQ(piece->vt->SetVariable(piece, nullptr, 0, 0, &five), VEA_E_INVALID_ARG);
    EXPECT_EQ(piece->vt->SetVariable(piece, "m", 0, 0, nullptr), VEA_E_INVALID_ARG);
    EXPECT_EQ(piece->vt->GetVariable(piece, "m", 0, nullptr), VEA_E_INVALID_ARG);
    vea_value_free(&five);
}

TEST_F(VeaPiece, VariableOfAnIconGivenById) {
    VeaValue got{};
    // The third argument picks the icon the variable is read for. Asking for IconID makes the
    // result check itself: the answer has to be the very id passed in.
    EXPECT_EQ(piece->vt->GetVariable(piece, "IconID", id(kAsk), &got), VEA_OK);
    EXPECT_EQ(int_of(&got), static_cast<int32_t>(id(kAsk)));
}

TEST_F(VeaPiece, DisplayGraphicAsAPackedBitmap) {
    // Preset to 7, a handle the call has to replace. On success the block belongs to the caller,
    // who locks it to read, then unlocks and frees it.
    uint32_t block = 7;
    EXPECT_EQ(piece->vt->GraphicAsBitmap(piece, &block, 0, id(kShow)), VEA_OK);
    ASSERT_NE(block, 0u);
    DibView v;
    const auto* p = static_cast<const uint8_t*>(mem_lock(block));
    ASSERT_EQ(dib_view_packed(p, mem_get_size(block), &v), 0);
    EXPECT_EQ(v.h.biWidth, 20);
    // A bitmap's height is negative when its rows run from the top down, so only the size is
    // compared.
    EXPECT_EQ(std::abs(v.h.biHeight), 20);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(dib_decode(v, 0, &pixels));
    // The decoded pixels lie row by row, 20 to a row: row 10, column 10 is entry 210, in the
    // middle of the square.
    EXPECT_EQ(pixels[10 * 20 + 10], 0xFF0000u);   // the red square fills its bounds
    mem_unlock(block);
    mem_free(block);

    struct Case {
        uint32_t icon;
        VeaResult r;
    } others[] = {{id(kAsk), VEA_E_INVALID_ARG}, {id(0x7777), VEA_E_INVALID_ARG}, {0, VEA_E_INVALID_ARG},
                  {id(kEmpty), VEA_OK}};
    // An icon that is no Display, an id without an icon and id 0 are refused. The Display without
    // a graphic succeeds but gives no block, so VEA_OK alone does not promise a handle.
    for (const Case& c : others) {
        block = 7;
        EXPECT_EQ(piece->vt->GraphicAsBitmap(piece, &block, 0, c.icon), c.r) << std::hex << c.icon;
        EXPECT_EQ(block, 0u);
    }
    // No metafiles: the path where drawing fails.
    block = 7;
    EXPECT_EQ(piece->vt->GraphicAsPicture(piece, &block, id(kShow)), VEA_OK);
    // As with the empty Display, success comes with a zero handle, which the caller has to check.
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(piece->vt->GraphicAsPicture(piece, &block, id(kAsk)), VEA_E_INVALID_ARG);
}

TEST_F(VeaPiece, PaletteHandlesAreNewEachTime) {
    // No palette is installed yet, and GetPalette must still give one with entries in it.
    ASSERT_EQ(color_get_palette(), 0u);
    uint32_t a = 0, b = 0;
    EXPECT_EQ(piece->vt->GetPalette(piece, &a), VEA_OK);
    EXPECT_EQ(piece->vt->GetPalette(piece, &b), VEA_OK);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_GT(pal_entry_count(a), 0);
    // Each handle is the caller's own, so both are deleted here.
    pf::DeleteObject(a);
    pf::DeleteObject(b);
    EXPECT_EQ(piece->vt->UsePiecePalette(piece), VEA_OK);
    // Once the piece palette is in use there is an installed handle to compare with. Handing that
    // one out would let a plug-in delete the palette the colour code is using.
    const pf::HPALETTE installed = color_get_palette();
    ASSERT_NE(installed, 0u);
    EXPECT_EQ(piece->vt->GetPalette(piece, &a), VEA_OK);
    EXPECT_NE(a, installed) << "the caller gets a copy it owns";
    EXPECT_EQ(pal_entry_count(a), pal_entry_count(installed));
    pf::DeleteObject(a);
}

TEST_F(VeaPiece, LocateFileBesideThePiece) {
    // The fixture clears this folder again in TearDown.
    fsp_set_piece_folder("C:\\");
    write_file("DATA.TXT", {'x'});
    char buffer[300];
    EXPECT_EQ(piece->vt->LocateFile(piece, "DATA.TXT", buffer, sizeof buffer), VEA_OK);
    EXPECT_STREQ(buffer, "C:\\DATA.TXT");
    // A short buffer gets at most size - 1 bytes.
    char five[5] = "zzzz";
    EXPECT_EQ(piece->vt->LocateFile(piece, "DATA.TXT", five, sizeof five), VEA_OK);
    // Four characters of the path and the terminator fill the five bytes. The answer is still
    // VEA_OK, so the result does not tell the caller that the path was cut.
    EXPECT_STREQ(five, "C:\\D");
    // Missing: the buffer is left as it was.
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(piece->vt->LocateFile(piece, "MISSING.TXT", buffer, sizeof buffer), VEA_E_NOT_FOUND);
    EXPECT_STREQ(buffer, "untouched");
    const std::string longest(260, 'a'), longer(261, 'a');
    // The name limit is 260 bytes: at 260 the file is looked for and not found, at 261 the name is
    // refused.
    EXPECT_EQ(piece->vt->LocateFile(piece, longest.c_str(), buffer, sizeof buffer), VEA_E_NOT_FOUND);
    EXPECT_EQ(piece->vt->LocateFile(piece, longer.c_str(), buffer, sizeof buffer), VEA_E_INVALID_ARG);
    EXPECT_EQ(piece->vt->LocateFile(piece, "DATA.TXT", buffer, 0), VEA_E_INVALID_ARG);
    EXPECT_EQ(piece->vt->LocateFile(piece, "DATA.TXT", nullptr, 10), VEA_E_INVALID_ARG);
    EXPECT_EQ(piece->vt->LocateFile(piece, nullptr, buffer, 10), VEA_E_INVALID_ARG);
}

TEST_F(VeaPiece, NoPresentationWindowNoScreenContext) {
    ASSERT_EQ(scr_get_window(), 0u);
    // A non-null start shows that the refusal clears the output.
    void* out = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_EQ(piece->vt->ScreenContext(piece, &out), VEA_E_NO_WINDOW);
    EXPECT_EQ(out, nullptr);
}

// The screen context draws on the presentation window at presentation
// coordinates (the window origin follows the presentation's origin), is
// locked, and gives its device context back when released.
TEST_F(VeaPiece, TheScreenContextDrawsOnThePresentationWindow) {
    pf::WNDCLASS wc;
    wc.lpfnWndProc = pf::DefWindowProc;
    wc.lpszClassName = "ScreenLike";
    pf::RegisterClass(&wc);
    const pf::HWND window =
        pf::CreateWindowEx(0, "ScreenLike", "s", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 40, 30, 0, 0, 0, nullptr);
    ASSERT_NE(window, 0u);
    const pf::COLORREF blue = pf::RGB(20, 40, 220), red = pf::RGB(200, 30, 30);
    // Takes and returns its own device context on each read, so reading leaves the context count
    // as it was. The mask keeps just the three colour bytes.
    auto pixel = [&](int x, int y) {
        const pf::HDC dc = pf::GetDC(window);
        const pf::COLORREF c = pf::GetPixel(dc, x, y) & 0xFFFFFF;
        pf::ReleaseDC(window, dc);
        return c;
    };
    {
        const pf::HDC dc = pf::GetDC(window);
        pf::RECT all{0, 0, 40, 30};
        pf::HBRUSH b = pf::CreateSolidBrush(blue);
        pf::FillRect(dc, &all, b);
        pf::DeleteObject(b);
        pf::ReleaseDC(window, dc);
    }
    scr_set_window(window);
    // A bar over the presentation's top 20 rows: presentation y 25 is
    // client row 5.
    scr_set_origin(0, 20);
    // Counted after the painting above has returned its context, so the one extra below is the
    // screen context's.
    const int dcs = pf::gdi_dc_count();
    void* out = nullptr;
    ASSERT_EQ(piece->vt->ScreenContext(piece, &out), VEA_OK);
    auto* screen = static_cast<IVeaGraphicsContext*>(out);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(pf::gdi_dc_count(), dcs + 1);
    VeaDrawTarget t{};
    ASSERT_EQ(screen->vt->GetTarget(screen, &t), VEA_OK);
    EXPECT_EQ(t.kind, static_cast<uint32_t>(VEA_TARGET_WINDOW));
    EXPECT_EQ(t.word2, window);
    EXPECT_NE(t.dc, 0u);
    EXPECT_EQ(screen->vt->Retarget(screen, &t), -1) << "the screen context is locked";
    int32_t depth = 0;
    EXPECT_EQ(screen->vt->GetDepth(screen, &depth), VEA_OK);
    EXPECT_EQ(depth, 32);

    // A 4 x 4 red image, through the utilities' own context for it.
    std::vector<uint8_t> header(40), bits(4 * 12);
    pf::BITMAPINFOHEADER bih;
    bih.biWidth = 4;
    bih.biHeight = 4;
    bih.biBitCount = 24;
    pf::gdi_write_bih(bih, header.data(), header.size());
    // A 24-bit bitmap stores blue, green, red, so 30, 30, 200 is the red above. Four pixels take
    // 12 bytes, already a multiple of four, so the rows need no padding.
    for (size_t i = 0; i < bits.size(); i += 3) bits[i] = 30, bits[i + 1] = 30, bits[i + 2] = 200;
    // The target holds the addresses of the two vectors, not their contents, so both must outlive
    // the source context and must not be resized.
    const VeaDrawTarget image{VEA_TARGET_DIB, 0, reinterpret_cast<uintptr_t>(header.data()),
                              reinterpret_cast<uintptr_t>(bits.data()), bits.size()};
    const VeaGuid host = VEA_CLSID_HOST_CALLBACK, utilities_iid = VEA_IID_UTILITIES;
    void* u = nullptr;
    ASSERT_EQ(veak_create_instance(vea_get_callback(), &host, &utilities_iid, &u), VEA_OK);
    auto* utilities = static_cast<IVeaUtilities*>(u);
    void* s = nullptr;
    ASSERT_EQ(utilities->vt->NewGraphicsContext(utilities, &image, &s), VEA_OK);
    auto* source = static_cast<IVeaGraphicsContext*>(s);
    // To presentation (10, 25)-(14, 29): {top, left, bottom, right}.
    const int32_t at[4] = {25, 10, 29, 14}, whole[4] = {0, 0, 4, 4};
    EXPECT_EQ(screen->vt->Blit(screen, at, source, whole, 0, nullptr, 0), VEA_OK);
    source->vt->Release(source);
    utilities->vt->Release(utilities);
    screen->vt->Release(screen);
    EXPECT_EQ(pf::gdi_dc_count(), dcs) << "the window's device context went back";

    // The blit covers columns 10-13 and rows 5-8, since 25 - 20 = 5. The blue points lie just past
    // each edge, and (10, 25) would be red if the origin had been ignored.
    struct Pixel {
        int x, y;
        pf::COLORREF c;
    } pixels[] = {{10, 5, red},   {13, 8, red},   {11, 6, red},   {9, 5, blue},
                  {14, 5, blue},  {10, 4, blue},  {10, 9, blue},  {10, 25, blue}};
    for (const Pixel& p : pixels) EXPECT_EQ(pixel(p.x, p.y), p.c) << p.x << "," << p.y;
    // The origin and window are global state, so both are reset before the window is destroyed.
    scr_set_origin(0, 0);
    scr_clear_window();
    pf::DestroyWindow(window);
}

// A sender a plug-in holds: counts its references.
struct Sender {
    // The interface has to stay the first member: the table's functions turn the interface pointer
    // back into a Sender. The count starts at 1 for the test's own reference.
    IVeaEventSender iface;
    uint32_t refs = 1;
};
// The entries follow the interface's slot order: query, add reference, release, then the sender's
// own calls. Release only counts down and frees nothing, because the Sender lives on the test's
// stack.
const IVeaEventSenderVtbl kSender = {
    [](IVeaEventSender*, const VeaGuid*, void** out) {
        *out = nullptr;
        return VEA_E_NO_INTERFACE;
    },
    [](IVeaEventSender* s) { return ++reinterpret_cast<Sender*>(s)->refs; },
    [](IVeaEventSender* s) { return --reinterpret_cast<Sender*>(s)->refs; },
    [](IVeaEventSender*, char* b, int32_t n) { return b && n > 0 ? VEA_OK : VEA_E_INVALID_ARG; },
    [](IVeaEventSender*, char* b, int32_t n) { return b && n > 0 ? VEA_OK : VEA_E_INVALID_ARG; },
    [](IVeaEventSender*, char* b, int32_t n) {
        std::strncpy(b, "Tester", static_cast<size_t>(n) - 1);
        return VEA_OK;
    },
    [](IVeaEventSender*, uint32_t, const VeaValue*, int32_t) { return VEA_OK; }};

TEST_F(VeaPiece, SentEventsHoldTheirOwnSenderReference) {
    eevt_init();
    Sender s;
    s.iface.vt = &kSender;
    const uint32_t name = symd_string_to_symbol("Clicked", 1);
    VeaValue args[2] = {int_value(3), int_value(4)};
    // No Event response is active: the piece does not hear it, and the
    // event's reference is let go.
    EXPECT_EQ(piece->vt->SendEvent(piece, name, &s.iface, 2, args), VEA_OK);
    EXPECT_EQ(s.refs, 1u);
    EXPECT_EQ(eevt_queue_count(), 0);

    // With a response active for the Interaction, the same send is queued instead of dropped.
    ASSERT_EQ(eevt_activate_response(id(kAsk)), 1);
    EXPECT_EQ(piece->vt->SendEvent(piece, name, &s.iface, 2, args), VEA_OK);
    EXPECT_EQ(piece->vt->SendEventReply(piece, name, &s.iface, 1, args, 77), VEA_OK);
    EXPECT_EQ(eevt_queue_count(), 2);
    // The test's own reference plus two queued events make 3. The refused sends below must not add
    // to that.
    EXPECT_EQ(s.refs, 3u) << "each queued event holds one";
    EXPECT_EQ(args[0].type, static_cast<uint32_t>(VEA_VALUE_INTEGER)) << "the plug-in keeps its values";
    EXPECT_EQ(piece->vt->SendEvent(piece, name, &s.iface, -1, args), VEA_E_INVALID_ARG);
    EXPECT_EQ(piece->vt->SendEvent(piece, name, &s.iface, 1, nullptr), VEA_E_INVALID_ARG);
    // Flushing drops the queued events and their references, which takes the count from 3 back to
    // 1.
    eevt_flush_queue();
    EXPECT_EQ(s.refs, 1u);
    eevt_close();
    for (VeaValue& v : args) vea_value_free(&v);
}

}  // namespace piece_test_t
