// The bundled demo piece (see demo.h).
#include "testkit/demo.h"

#include <sndfile.h>

#include <string>

#include "testkit/calc.h"
#include "testkit/demomenu.h"
#include "testkit/demoquiz.h"
#include "testkit/movie.h"
#include "testkit/flowpiece.h"
#include "testkit/picture.h"
#include "testkit/piece.h"
#include "testkit/pig.h"
#include "testkit/sndenc.h"
#include "testkit/quizpiece.h"
#include "testkit/sound.h"
#include "testkit/storeimg.h"
#include "testkit/textpiece.h"
#include "testkit/waitpiece.h"

namespace tk {

namespace {

constexpr uint16_t kTimeLimit = 1007;   // a Wait icon's limit expression

std::string seconds(int ms) { return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100); }

std::vector<uint8_t> finished_panel() {
    const PigRect r{kDemoFinishLeft, kDemoFinishTop, kDemoFinishRight, kDemoFinishBottom};
    PigBuilder b(r);
    b.fill_on().fill_color(0xFFF4D8).line_on().pen(2, 2).line_color(0x202020).rect(r);
    const TkRect16 v{static_cast<int16_t>(r.left + 16), static_cast<int16_t>(r.top + 14),
                     static_cast<int16_t>(r.right - 12), static_cast<int16_t>(r.bottom - 10)};
    b.text({v.left, v.top, v.right, v.bottom},
           tk_styled_text(v, {{"The demo has finished", TK_STYLE_TITLE},
                              {"\rDrag the yellow disc about the window. ", TK_STYLE_BODY},
                              {"Close the window to leave; the next start shows this page again.",
                               TK_STYLE_EMPHASIS}}));
    const PigRect photo{kDemoPhotoLeft, kDemoPhotoTop, kDemoPhotoRight, kDemoPhotoBottom};
    const std::vector<uint8_t> jpeg =
        tk_jpeg(tk_photo(photo.right - photo.left, photo.bottom - photo.top, kDemoPhotoSeed), 85);
    b.picture(photo, 0, {}, tk_embedded_picture(jpeg, "kVeaCfFormat_JPEG", "photograph"));
    return b.bytes();
}

constexpr uint16_t kHeardTag = 1101;   // the strip's events panel's live value

std::vector<uint8_t> heard_panel() {
    const PigRect r{kDemoHeardLeft, kDemoHeardTop, kDemoHeardRight, kDemoHeardBottom};
    PigBuilder b(r);
    b.fill_on().fill_color(kDemoHeardFill).line_on().pen(1, 1).line_color(0x202020).rect(r);
    const TkRect16 v{static_cast<int16_t>(r.left + 10), static_cast<int16_t>(r.top + 6),
                     static_cast<int16_t>(r.right - 8), static_cast<int16_t>(r.bottom - 4)};
    b.text({v.left, v.top, v.right, v.bottom},
           tk_styled_text(v, {{"Events this page took from the strip: ", TK_STYLE_BODY},
                              {"{heard}", TK_STYLE_VALUE, kHeardTag}}));
    return b.bytes();
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void tk_add_demo_sprite(IconTree& t, uint16_t number, uint16_t parent, uint32_t media) {
    // The asset's media: its bounds (top, left, bottom, right) and stripe
    // width; its stored properties: colour, count and capabilities (mouse
    // events and notices, no idle steps, so that the strip stays still).
    StoreObject o;
    o.number = media;
    for (uint32_t v : {kDemoSpriteTop, kDemoSpriteLeft, kDemoSpriteBottom, kDemoSpriteRight, 10})
        put_u32(o.data, static_cast<uint32_t>(v));
    t.extra.push_back(std::move(o));
    std::vector<uint8_t> props;
    for (uint32_t v : {kDemoSpriteColour, 0u, 0x42u}) put_u32(props, v);
    TreeIcon& s = t.add(number, 14, parent, 2, "Stripes");
    // Its content object, and "initialised": the piece holds its data.
    s.type_part = {0, 0, 0, 0, static_cast<uint8_t>(media & 0xFF), static_cast<uint8_t>(media >> 8), 0, 0x80};
    const std::string type = "TestSprite";
    s.attrs.push_back(tk_attr_bytes(74, std::vector<uint8_t>(type.begin(), type.end() + 1)));
    s.attrs.push_back(tk_attr_bytes(76, props));
    const std::string id = std::to_string((1 << 16) | number);
    tk_add_calc(t, static_cast<uint16_t>(number + 1), parent, "Count",
                tk_compile("SetSpriteProperty(" + id + ", #clicks, CallObject(NewObject(\"tcalc\", 1), \"add\", 1, 2))",
                           {}, 1));
}

void tk_add_demo_strip_events(IconTree& t, uint16_t number, uint16_t parent, uint16_t sprite, uint32_t graphic,
                              const std::vector<PieceVariable>& vars) {
    StoreObject o;
    o.number = graphic;
    o.data = heard_panel();
    t.extra.push_back(std::move(o));
    // Its erase option 2 (as it is left, which it never is) keeps its Event
    // response listening: erasing the interaction's displays as a response
    // is taken would also take the response off the active list.
    tk_set_interaction_erase(tk_add_interaction(t, number, parent, "Strip"), 2);
    // Each event it takes counts, and the panel shows the count; it stays
    // (erase option 3) while the page waits for the next one.
    const auto on_click = static_cast<uint16_t>(number + 1);
    TreeIcon& r = tk_add_response(t, on_click, number, TK_RESP_EVENT, {false, TK_TRY_AGAIN, 0, 3}, "Clicked");
    tk_set_sprite_events(r, sprite, {"Clicked"});
    tk_add_calc(t, static_cast<uint16_t>(number + 2), on_click, "Count", tk_compile("heard := heard + 1", vars));
    TreeIcon& shown = tk_add_display(t, static_cast<uint16_t>(number + 3), on_click, static_cast<uint16_t>(graphic), "Heard");
    uint16_t heard = 0;
    for (size_t i = 0; i < vars.size(); ++i)
        if (vars[i].name == "heard") heard = static_cast<uint16_t>(i + 1);
    tk_add_live_value(shown, kHeardTag, tk_compile("heard", vars, 0), heard);
}

TreeIcon& tk_add_demo_beat(IconTree& t, uint16_t number, uint16_t parent) {
    TreeIcon& w = tk_add_wait(t, number, parent, {}, "Beat");
    return tk_set_time_limit(w, kTimeLimit, seconds(kDemoBeatMs), 0, 0, {});
}

TreeIcon& tk_add_demo_page_wait(IconTree& t, uint16_t number, uint16_t parent) {
    TreeIcon& w = tk_add_wait(t, number, parent, {.button = true, .key = true, .countdown = true}, "Read");
    tk_set_wait_place(w, {kDemoButtonLeft, kDemoButtonTop, kDemoButtonRight, kDemoButtonBottom});
    return tk_set_time_limit(w, kTimeLimit, seconds(kDemoPageMs), kDemoClockX, kDemoClockY, {});
}

void tk_add_demo_finish(IconTree& t, uint16_t number, uint16_t parent, uint32_t graphic) {
    StoreObject o;
    o.number = graphic;
    o.data = finished_panel();
    t.extra.push_back(std::move(o));
    TreeIcon& shown = tk_add_display(t, number, parent, static_cast<uint16_t>(graphic), "Finished");
    shown.type_part[2] = 18;   // dissolves in
    tk_add_drag_picture(t, static_cast<uint16_t>(number + 1), parent, graphic + 1);
}

IconTree tk_demo_tree() {
    PieceOptions options;
    options.title = "Lumora demo";
    options.background = 0x00A06020;   // a mid blue (red 0x20, green 0x60, blue 0xA0)
    tk_window_below_menu_bar(options);
    IconTree tree = tk_piece_tree(options);
    std::vector<PieceVariable> vars = tk_flow_demo_variables();
    for (const PieceVariable& v : tk_demo_quiz_variables()) vars.push_back(v);
    vars.push_back({"heard", 0});
    tk_add_variables(tree, vars);
    tk_set_wait_label(*tree.find(1), "Continue");
    tk_add_demo_menu(tree, 230, 1, 580);   // first, so that its item is there throughout
    tk_add_display_demo(tree, 1, 100, 500, [&](IconTree& t) {
        tk_add_demo_quiz(t, 1, vars);
        ExternalMovie movie;
        movie.file = kDemoMovieFile;
        movie.frames = kDemoMovieFrames;
        movie.rate = kDemoMovieRate;
        movie.width = kDemoMovieWidth;
        movie.height = kDemoMovieHeight;
        movie.x = kDemoMovieLeft;
        movie.y = kDemoMovieTop;
        tk_add_external_movie_icon(t, 254, 1, movie, "Movie");
        tk_add_erase_all(t, 255, 1, "Movie gone");
        // A short chime as the last page comes, played beside the flow: an
        // IMA ADPCM WAVE file embedded in the icon's sound record.
        TreeIcon& chime = tk_add_sound(t, 250, 1, {.concurrency = 1}, {}, 0, "Chime");
        chime.attrs.push_back(tk_attr_bytes(
            54, tk_embedded_sound_record("kVeaCfFormat_WAVE", tk_sndfile_tone(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                                                                              kDemoChimeRate, 1, kDemoChimeFrames))));
    });
    tk_add_demo_sprite(tree, 240, 1, 620);
    tk_add_demo_strip_events(tree, 242, 1, 240, 621, vars);
    return tree;
}

std::vector<uint8_t> tk_demo_piece() {
    IconTree tree = tk_demo_tree();
    return tk_store_build(tk_tree_image(tree, false));
}

}  // namespace tk
