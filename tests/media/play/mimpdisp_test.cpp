// Imported pictures of a Display icon's graphic: the member the record
// becomes, drawn through the provider's BMP actor by the presentation,
// hit where the picture lies, saved and restored as display objects are,
// and a missing file that leaves the icon showing without media.
#include "flow/exdisp.h"
#include "flow/exidle.h"
#include "playback/mimpdisp.h"
#include "playback/mimpsvc.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/path.h"
#include "platform/win/win.h"
#include "present/scr.h"
#include "script/extrig.h"
#include "script/sfsvc.h"
#include "testkit/bmp.h"
#include "tests/media/play/mediafix.h"

namespace mimpdisp_test_t {

using namespace mediatest;

// Ids apart from the store objects 40 and 41 and the icon 2 that MediaWorld already puts in the
// tree.
constexpr uint32_t kPictureGraphic = 50, kMissingGraphic = 51, kPlacedGraphic = 52, kFileGraphic = 53,
                   kSizedGraphic = 54, kDamagedGraphic = 55;
constexpr uint16_t kPicture = 3, kMissing = 4, kPlaced = 5, kFile = 6, kSized = 7, kDamaged = 8, kDamagedToo = 9;

// A 40 x 20 picture, red left half and blue right half.
std::vector<uint8_t> picture_record(uint8_t mode = 0, uint8_t align = 0) {
    // Type 6 carries the BMP inside the record, so these pictures need no file on disk.
    return record(6, embedded_part("kVeaCfFormat_BMP", halves(40, 20)), {}, mode, align, "halves");
}

// An RLE8 picture whose stream starts with a delta past its right edge,
// beside a shape.
std::vector<uint8_t> damaged_graphic() {
    tk::BmpForm rle = tk::tk_bmp_plain();
    rle.bpp = 8;
    rle.compression = 1;
    std::vector<uint8_t> bmp = tk::tk_bmp_file(tk::tk_bmp_sample(), rle);
    // Bytes 10 to 13 of a BMP file give the offset of its pixel data. Writing from there on leaves
    // the headers as they were, so the fault appears only when the pixels are decoded.
    const uint32_t off = mem_get_u32(bmp.data() + 10);
    // In RLE8 the pair 0, 2 is a delta followed by its steps across and up, here 14 and 0, and the
    // pair 0, 1 ends the bitmap. The picture's rectangle below is only 163 - 150 = 13 wide.
    const uint8_t delta[] = {0, 2, 14, 0, 0, 1};
    std::copy(std::begin(delta), std::end(delta), bmp.begin() + off);
    const std::vector<uint8_t> r = record(6, embedded_part("kVeaCfFormat_BMP", bmp), {}, 0, 0, "damaged");
    // The green square shares the graphic so that a test can see the rest still drawn when the
    // picture fails.
    return tk::PigBuilder({0, 0, 200, 100}).fill_on().fill_color(0x00FF00).rect({0, 0, 8, 8})
        .picture({150, 70, 163, 79}, 0, {}, r).bytes();
}

// Type 1 names its file through a property of the icon. No file expression is added to the
// kMissing icon in extend, so there is no picture to find.
std::vector<uint8_t> file_record() {
    std::vector<uint8_t> r = record(1, base_part(3), {}, 0, 0, "gone");
    return r;
}

class ImportedMediaDisplay : public MediaWorld {
protected:
    pf::HWND window = 0;

    // MediaWorld::SetUp calls this before it starts the tree, so all graphics and icons must be
    // added here and not in the tests.
    void extend(tk::IconTree& t) override {
        graphic(t, kPictureGraphic,
                tk::PigBuilder({0, 0, 200, 100}).picture({10, 20, 50, 40}, 0, {}, picture_record()).bytes());
        graphic(t, kPlacedGraphic,
                tk::PigBuilder({0, 0, 200, 100}).picture({0, 0, 200, 100}, 0, {}, picture_record(2, 4)).bytes());
        graphic(t, kMissingGraphic,
                tk::PigBuilder({0, 0, 200, 100}).picture({10, 20, 50, 40}, 0, {}, file_record()).bytes());
        display(t, kPicture, 1, DisplaySettings{static_cast<uint16_t>(kPictureGraphic)});
        display(t, kPlaced, 1, DisplaySettings{static_cast<uint16_t>(kPlacedGraphic)});
        display(t, kMissing, 1, DisplaySettings{static_cast<uint16_t>(kMissingGraphic)});
        // A picture in a file named by the icon's file expression.
        graphic(t, kFileGraphic,
                tk::PigBuilder({0, 0, 200, 100})
                    .picture({60, 10, 100, 30}, 0, {}, record(1, base_part(XFSP_FIRST_FILE_PROPERTY)))
                    .bytes());
        // Only the expression is stored with the icon; the file itself exists once a test has made
        // it.
        tk::TreeIcon& file = display(t, kFile, 1, DisplaySettings{static_cast<uint16_t>(kFileGraphic)});
        file.attrs.push_back(tk::tk_attr_bytes(XFSP_FIRST_FILE_PROPERTY, tk::tk_compile("\"C:\\\\PIC.BMP\"", vars, 0)));
        // An empty rectangle: the picture's own size from its corner.
        graphic(t, kSizedGraphic,
                tk::PigBuilder({0, 0, 200, 100}).picture({70, 50, 70, 50}, 0, {}, picture_record()).bytes());
        display(t, kSized, 1, DisplaySettings{static_cast<uint16_t>(kSizedGraphic)});
        graphic(t, kDamagedGraphic, damaged_graphic());
        display(t, kDamaged, 1, DisplaySettings{static_cast<uint16_t>(kDamagedGraphic)});
        display(t, kDamagedToo, 1, DisplaySettings{static_cast<uint16_t>(kDamagedGraphic)});
    }
    void SetUp() override {
        MediaWorld::SetUp();
        // Done after the base SetUp, when the host is running and the tree has started. TearDown
        // takes the hooks and the handler out again.
        mimp_install();
        // At 32 bits per pixel the tests can compare the pixels they read with exact colours.
        pf::gdi_set_display_depth(32);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "MediaLike";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "MediaLike", "m", pf::WS_POPUP | pf::WS_VISIBLE, 0, 0, 320, 240, 0, 0, 0,
                                    nullptr);
        ASSERT_NE(window, 0u);
        scr_set_window(window);
        // Clears the paint left pending by creating a visible window, so the tests begin with no
        // area waiting to be drawn.
        pf::ValidateRect(window, nullptr);
    }
    void TearDown() override {
        // The objects free what they hold (a graphic its members) before
        // the registry's list goes.
        dobj_broadcast(list(), 0, 12, nullptr);
        // The presentation lets go of the window before it is destroyed.
        scr_set_window(0);
        pf::DestroyWindow(window);
        // Removed only now because message 12, sent above, has to go out while the media handler
        // is still installed. The base TearDown comes last, since it counts the interface objects
        // that are left and stops the host.
        pig_set_media_hooks(nullptr);
        dobj_set_handler(DOBJ_HANDLER_MEDIA, nullptr);
        MediaWorld::TearDown();
    }
    // Reads from the window, so a test calls scr_update_now or paints the member itself first.
    // Callers mask the result to its three colour bytes.
    pf::COLORREF pixel(int x, int y) {
        pf::HDC dc = pf::GetDC(window);
        const pf::COLORREF c = pf::GetPixel(dc, x, y);
        pf::ReleaseDC(window, dc);
        return c;
    }
};

// The right and bottom edges lie outside the picture: {10, 20, 50, 40} covers x 10 to 49 and y 20
// to 39. Red gives way to blue at 10 + 40 / 2 = 30.
TEST_F(ImportedMediaDisplay, EmbeddedPictureDrawsWhereItsRecordSays) {
    ASSERT_GT(exdisp_show_icon(id(kPicture), 6), 0);
    EXPECT_EQ(members_of(kPicture), 1);
    scr_update_now();
    struct Case {
        int x, y;
        pf::COLORREF colour;
    };
    const Case cases[] = {
        {10, 20, 0x0000FF}, {29, 39, 0x0000FF},   // red (COLORREF is 0x00BBGGRR)
        {30, 20, 0xFF0000}, {49, 39, 0xFF0000},   // blue
        {9, 20, 0xFFFFFF},  {50, 30, 0xFFFFFF}, {20, 40, 0xFFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(pixel(c.x, c.y) & 0xFFFFFF, c.colour) << c.x << "," << c.y;
}

// Mode 2 with alignment 4 keeps the picture's own size and centres it: (200 - 40) / 2 = 80 and
// (100 - 20) / 2 = 40. The pixels tested lie just inside and just outside those edges.
TEST_F(ImportedMediaDisplay, PlacedByAlignmentInItsRectangle) {
    ASSERT_GT(exdisp_show_icon(id(kPlaced), 6), 0);
    scr_update_now();
    // 40 x 20 centred in 200 x 100: from (80, 40) to (120, 60).
    EXPECT_EQ(pixel(80, 40) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixel(119, 59) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixel(79, 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixel(120, 59) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ImportedMediaDisplay, HitOnlyInsideThePicture) {
    ASSERT_GT(exdisp_show_icon(id(kPicture), 6), 0);
    uint8_t* r = exobj_find(id(kPicture), 0);
    ASSERT_NE(r, nullptr);
    DisplayList members = grpobj_members(r);
    ASSERT_NE(dml_lock(&members), nullptr);
    uint8_t* member = dml_first(&members);
    // Message 1 is the hit test, which answers -1 for a hit and 0 for a miss. (49, 39) is the last
    // pixel inside and (50, 39) the first to its right.
    for (const auto& [x, y, want] : {std::tuple{15, 25, -1}, {49, 39, -1}, {50, 39, 0}, {5, 5, 0}}) {
        DisplayMessage m;
        m.x = x;
        m.y = y;
        EXPECT_EQ(dobj_send(member, 1, &m), want) << x << "," << y;
    }
    // The member list has its own lock, released first; the unlock of the main list answers
    // exobj_find, as in the other tests here.
    dml_unlock(&members);
    dml_unlock(list());
}

// The icon still shows and its picture still becomes a member with an ImportedMedia behind it;
// only the actor that would draw is null. Code that handles members must therefore expect an
// object without an actor.
TEST_F(ImportedMediaDisplay, MissingFileKeepsAnObjectWithoutMedia) {
    ASSERT_GT(exdisp_show_icon(id(kMissing), 6), 0);
    ASSERT_EQ(members_of(kMissing), 1);
    uint8_t* r = exobj_find(id(kMissing), 0);
    ASSERT_NE(r, nullptr);
    DisplayList members = grpobj_members(r);
    ASSERT_NE(dml_lock(&members), nullptr);
    const uint8_t* member = dml_first(&members);
    EXPECT_EQ(dobj_flags(member), DOBJ_LEVEL4 | DOBJ_DRAWS);
    EXPECT_NE(mimp_object_of(member), nullptr);
    EXPECT_EQ(mimp_actor_of(member), nullptr);
    dml_unlock(&members);
    dml_unlock(list());
    scr_update_now();   // draws nothing, and does not fail
}

// A picture that cannot be decoded is not a silent blank: the display
// error's alert names the icon, once a run; the rest of the graphic shows.
TEST_F(ImportedMediaDisplay, ADamagedPictureReportsTheDisplayErrorOnce) {
    // A local object, so it is withdrawn at the end of the test before it goes out of scope.
    ExIdleHost host;
    host.host_alive = [] { return 1; };
    ex_set_idle_host(&host);
    pf::ui_clear_shown();
    ASSERT_GT(exdisp_show_icon(id(kDamaged), 6), 0);
    // Unlike a missing file, a picture that fails to decode does not stay as a member, though
    // showing the icon still succeeds.
    EXPECT_EQ(members_of(kDamaged), 0);
    ASSERT_EQ(pf::ui_shown().size(), 1u);
    std::string text;
    for (const pf::UiShownItem& i : pf::ui_shown()[0].items) text += i.text + "\n";
    EXPECT_NE(text.find("Unable to display"), std::string::npos) << text;
    EXPECT_NE(text.find("an unknown error occurred"), std::string::npos) << text;
    // Another icon with the same graphic, so the silence comes from the alert already shown in
    // this run and not from the icon having been seen before.
    ASSERT_GT(exdisp_show_icon(id(kDamagedToo), 6), 0);
    EXPECT_EQ(pf::ui_shown().size(), 1u) << "a second display error in the run is silent";
    scr_update_now();
    // Pure green reads the same in 0xRRGGBB and in COLORREF order, so no swap is needed.
    EXPECT_EQ(pixel(2, 2) & 0xFFFFFF, 0x00FF00u) << "the graphic's own square";
    EXPECT_EQ(pixel(155, 75) & 0xFFFFFF, 0xFFFFFFu) << "no picture";
    ex_set_idle_host(nullptr);
}

TEST_F(ImportedMediaDisplay, SavedMemberRestoresAndShowsTheSame) {
    ASSERT_GT(exdisp_show_icon(id(kPicture), 6), 0);
    uint8_t* r = exobj_find(id(kPicture), 0);
    ASSERT_NE(r, nullptr);
    DisplayList members = grpobj_members(r);
    uint8_t* member = dml_first(&members);
    ASSERT_NE(dml_lock(&members), nullptr);
    member = dml_first(&members);
    // Static because the callback below becomes a plain function pointer and so cannot capture a
    // local variable.
    static MemHandle saved = 0;
    DisplayMessage save;
    // One callback serves both directions. Given a block, it keeps a copy and returns 0; given 0,
    // it returns the kept copy. The unary plus turns the lambda into the function pointer that the
    // cast needs.
    save.io = reinterpret_cast<void*>(+[](MemHandle block, int, void*, uint32_t) -> MemHandle {
        if (block) saved = mem_alloc_copy(mem_lock(block), mem_get_size(block));
        if (block) mem_unlock(block);
        if (!block) {
            // The copy is handed out once and then forgotten, so the block belongs to the code
            // that asked for it.
            const MemHandle give = saved;
            saved = 0;
            return give;
        }
        return 0;
    });
    // Message 66 saves the member through the callback and message 67 further down restores it. A
    // word of 0 marks success in both.
    EXPECT_EQ(dobj_send(member, 66, &save), 0);
    EXPECT_EQ(save.word, 0);
    ASSERT_NE(saved, 0u);
    // The saved record as another run's would hold it: ids of nothing.
    uint8_t copy[MIMP_DISPLAY_SIZE];
    // The copy is taken while the list is still locked, because member points into it.
    std::memcpy(copy, member, sizeof copy);
    dml_unlock(&members);
    dml_unlock(list());
    // With an object id that fits nothing, the object found after loading must come from the saved
    // block and not from the member still on display.
    mem_put_u32(copy + MIMP_D_OBJECT, 999);
    DisplayMessage load;
    load.io = save.io;
    dobj_send(copy, 67, &load);
    EXPECT_EQ(load.word, 0);
    ImportedMedia* o = mimp_object_of(copy);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->name, "halves");
    EXPECT_NE(mimp_actor_of(copy), nullptr);
    DisplayMessage hit;
    // Inside {10, 20, 50, 40}, so the restored record has kept its place as well as its media.
    hit.x = 12;
    hit.y = 22;
    EXPECT_EQ(dobj_send(copy, 1, &hit), -1);
    // The copy lives on the stack and in no display list, so the broadcast in TearDown does not
    // reach it. Without this message its media would be left over when the base TearDown counts
    // interface objects.
    dobj_send(copy, 12, nullptr);
    EXPECT_EQ(mimp_object_of(copy), nullptr);
}

TEST_F(ImportedMediaDisplay, PictureFromTheIconsFileAndReloaded) {
    // The file has to exist before the icon is shown, since showing it is what opens the picture.
    l6test::tt_make_file(pf::sys_drive_root('C'), "PIC.BMP", std::string(reinterpret_cast<const char*>(halves(40, 20).data()), halves(40, 20).size()));
    ASSERT_GT(exdisp_show_icon(id(kFile), 6), 0);
    ASSERT_EQ(members_of(kFile), 1);
    scr_update_now();
    EXPECT_EQ(pixel(60, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(pixel(99, 29) & 0xFFFFFF, 0xFF0000u);
    // A new file under the same name shows when the object reloads.
    const std::vector<uint8_t> green = bmp_file(40, 20, [](int, int) { return 0x00FF00u; });
    l6test::tt_make_file(pf::sys_drive_root('C'), "PIC.BMP", std::string(reinterpret_cast<const char*>(green.data()), green.size()));
    uint8_t* r = exobj_find(id(kFile), 0);
    ASSERT_NE(r, nullptr);
    DisplayList members = grpobj_members(r);
    ASSERT_NE(dml_lock(&members), nullptr);
    uint8_t* member = dml_first(&members);
    // The refresh takes the member's id, not its address, so the id is read while the list is
    // locked and both locks are released before the reload.
    const uint32_t member_id = dml_rec_id(member);
    dml_unlock(&members);
    dml_unlock(list());
    // The file name's trigger names the member, which reloads.
    media_imported_refresh(id(kFile), XFSP_FIRST_FILE_PROPERTY, nullptr, static_cast<int32_t>(member_id));
    // The record and the member are looked up afresh; pointers from before the reload are not used
    // again.
    r = exobj_find(id(kFile), 0);
    ASSERT_NE(r, nullptr);
    members = grpobj_members(r);
    ASSERT_NE(dml_lock(&members), nullptr);
    member = dml_first(&members);
    EXPECT_NE(mimp_actor_of(member), nullptr);
    // Message 10 paints the member straight into the given device context, so the new picture is
    // seen without an update of the whole window.
    DisplayMessage paint;
    pf::HDC dc = pf::GetDC(window);
    paint.dc = dc;
    dobj_send(member, 10, &paint);
    pf::ReleaseDC(window, dc);
    dml_unlock(&members);
    dml_unlock(list());
    EXPECT_EQ(pixel(60, 10) & 0xFFFFFF, 0x00FF00u);
}

// The record's rectangle {70, 50, 70, 50} gives only a corner. Adding the picture's 40 x 20 makes
// the bounds {70, 50, 110, 70}.
TEST_F(ImportedMediaDisplay, EmptyRectangleTakesThePicturesSize) {
    ASSERT_GT(exdisp_show_icon(id(kSized), 6), 0);
    uint8_t* r = exobj_find(id(kSized), 0);
    ASSERT_NE(r, nullptr);
    DisplayList members = grpobj_members(r);
    ASSERT_NE(dml_lock(&members), nullptr);
    const Rect b = dobj_get_rect(dml_first(&members), DOBJ_OFF_BOUNDS);
    dml_unlock(&members);
    dml_unlock(list());
    EXPECT_EQ(b.left, 70);
    EXPECT_EQ(b.top, 50);
    EXPECT_EQ(b.right, 110);
    EXPECT_EQ(b.bottom, 70);
}

// A null record is an error, but an object without a source is not.
TEST_F(ImportedMediaDisplay, MediaInformationOfAPicture) {
    ImportedMedia* o = media_imported_new();
    o->ops->set_icon(o, id(kPicture));
    uint8_t info[MIMP_INFO_SIZE];
    EXPECT_EQ(media_imported_get_info(o, nullptr, 0), MOBJ_ERR_NULL);
    EXPECT_EQ(media_imported_get_info(o, info, sizeof info), 0) << "no source";
    const std::vector<uint8_t> pic = picture_record();
    ASSERT_EQ(o->ops->load(o, pic.data(), static_cast<uint32_t>(pic.size())), 0);
    // A picture has a size and a format but no sound properties.
    std::memset(info, 0xEE, sizeof info);
    // The call fails for want of sound properties, yet it has already written to the record. The
    // 0xEE fill makes that visible, so a caller cannot count on its old contents after an error.
    EXPECT_EQ(media_imported_get_info(o, info, sizeof info), MOBJ_ERR_FAILED);
    EXPECT_EQ(info[0], 0) << "the record is cleared first";
    o->ops->destroy(o, 1);
}

TEST_F(ImportedMediaDisplay, PreloadReachesThePicturesMedia) {
    EXPECT_EQ(pig_preload_media(id(kPicture)), 0);
    // The preload returns the media error in its mapped form, so the expected value goes through
    // the same mapping.
    EXPECT_EQ(pig_preload_media(id(kMissing)), pig_map_media_error(MOBJ_ERR_FAILED)) << "no file to cache";
}

TEST_F(ImportedMediaDisplay, ScriptHooksNameTheReaderAndTheFile) {
    // Fills in the script services that the test then calls directly; they are reset at the end so
    // that later tests do not find them.
    mimpsvc_install();
    const SfServices& s = evsf_services();
    ASSERT_NE(s.media_reader_class_name, nullptr);
    const std::vector<uint8_t> pic = picture_record();
    char out[64] = {};
    EXPECT_EQ(s.media_reader_class_name(id(kPicture), pic.data(), static_cast<uint32_t>(pic.size()), out, sizeof out), 1);
    EXPECT_STREQ(out, "kVeaCfFormat_BMP");
    // The picture is embedded, so there is no file name to give and the answer is 0.
    EXPECT_EQ(s.xfsp_extfile_get_text(id(kPicture), pic.data(), static_cast<uint32_t>(pic.size()), out, sizeof out), 0);
    // Sixty bytes hold the whole 56-byte header but only 4 bytes of the source part it announces,
    // so no reader can be named.
    const std::vector<uint8_t> damaged(pic.begin(), pic.begin() + 60);
    EXPECT_EQ(s.media_reader_class_name(id(kPicture), damaged.data(), 60, out, sizeof out), 0);
    evsf_set_services(nullptr);
}

}  // namespace mimpdisp_test_t
