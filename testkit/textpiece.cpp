// Styled text for test pieces (see textpiece.h).
#include "testkit/textpiece.h"

#include "testkit/calc.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"
#include "testkit/tkbytes.h"

namespace tk {

namespace {

// Bits that make() sets in a style's given word. They lie above the low byte, so the small face
// bits can share the word: face 2 gives 0x4302.
constexpr uint32_t kFont = 0x100, kSize = 0x200, kColor = 0x4000;
constexpr int kStyleWord = 25;
constexpr uint16_t kStyleRecordType = 25;
constexpr uint32_t kDemoStyleObject = 45;
constexpr uint16_t kDemoPassesTag = 1100, kDemoPassesVariable = 1;

TkStyle make(uint16_t id, uint16_t font, uint16_t face, uint32_t colour) {
    TkStyle s;
    s.id = id;
    s.given = kFont | kSize | kColor | face;
    s.font_name = 1;
    s.font = font;
    s.face = face;
    s.color = colour;
    return s;
}

TkStoredFont font(int16_t points) {
    TkStoredFont f;
    f.points = points;
    // Rounds points * 4 / 3 to the nearest pixel and makes it negative, as the division drops the
    // fraction toward zero: 14 points gives -57 / 3 = -19, and 12 gives -49 / 3 = -16.
    f.height = static_cast<int16_t>(-(points * 4 + 1) / 3);
    return f;
}

}  // namespace

TkStyleTable tk_demo_styles() {
    TkStyleTable t;
    t.names = {{"", "Arial", 0}};
    // Styles refer to these fonts by position, counted from 1, so a new size belongs at the end:
    // the title's font 3 is the 24-point entry and the heading's font 4 the 18-point one.
    t.fonts = {font(12), font(14), font(24), font(18)};
    // Colours keep red in the lowest byte: 0x0000C0 is the value style's red, 0xC04000 the
    // emphasis style's blue.
    t.styles = {make(1, 1, 0, 0), make(TK_STYLE_BODY, 2, 0, 0x202020), make(TK_STYLE_EMPHASIS, 2, 2, 0xC04000),
                make(TK_STYLE_VALUE, 2, 1, 0x0000C0), make(TK_STYLE_TITLE, 3, 1, 0x603000),
                make(TK_STYLE_HEADING, 4, 1, 0x202020)};
    t.default_style = 1;
    return t;
}

void tk_add_style_table(IconTree& tree, uint32_t number, const TkStyleTable& table) {
    StoreObject o;
    o.number = number;
    o.type = kStyleRecordType;
    o.data = tk_style_table(table, false);
    tree.extra.push_back(o);
    // The header word is 16 bits wide, so a number above 65535 would be cut and name a different
    // object.
    tree.header_words.push_back({kStyleWord, static_cast<uint16_t>(number)});
}

namespace {

// Joins the pieces into one text and records where styles and embedded values start. In the
// welcome body the runs start at 0, 20, 41 and 65, and the tagged {passes} piece is marked from 65
// to 73, one past its last character. Offsets count bytes and must fit the 16-bit fields.
TkStoredText styled(TkRect16 view, const std::vector<TkTextPiece>& pieces, int16_t mode) {
    TkStoredText t;
    t.view = view;
    t.layout = TkRect16{view.left, view.top, view.right, 32000};
    t.mode = mode;
    t.runs.clear();
    for (const TkTextPiece& p : pieces) {
        const auto at = static_cast<uint16_t>(t.text.size());
        // Neighbouring pieces of the same style share a run, while a tagged piece still gets a
        // mark of its own.
        if (t.runs.empty() || t.runs.back().style != p.style) t.runs.push_back(TkTextRun{at, 0, p.style, 0});
        if (p.tag) t.marks.push_back(TkTextMark{static_cast<int16_t>(at), static_cast<int16_t>(at + p.text.size()), p.tag, 4});
        t.text += p.text;
    }
    // With no pieces the text still carries one default run.
    if (t.runs.empty()) t.runs.push_back(TkTextRun{});
    return t;
}

}  // namespace

std::vector<uint8_t> tk_styled_text(TkRect16 view, const std::vector<TkTextPiece>& pieces, int16_t mode) {
    return tk_stored_text(styled(view, pieces, mode), false);
}

// The view is as tall as the text, and the added height makes up the difference to the field: for
// the field (120, 130)-(520, 330) and 460 pixels of text the view is (120, 130)-(504, 590) and the
// added height 200 - 460 = -260.
std::vector<uint8_t> tk_scrolling_text(TkRect16 field, int16_t text_height, const std::vector<TkTextPiece>& pieces,
                                       int16_t mode) {
    constexpr int16_t kBar = 16;
    const TkRect16 view{field.left, field.top, static_cast<int16_t>(field.right - kBar),
                        static_cast<int16_t>(field.top + text_height)};
    TkStoredText t = styled(view, pieces, mode);
    t.scroll = true;
    t.scrolling = 1;
    t.added_height = static_cast<int16_t>((field.bottom - field.top) - text_height);
    t.position = 0;
    t.frame = 2;   // framed: the outline and the bar's ends lie one pixel outside the field
    return tk_stored_text(t, false);
}

// Both attribute writers capture copies, so they may run after the caller's bytes are gone. The
// trigger's attribute number is kept in 16 bits: tag 1100 gives 3100, and a tag above 63535 would
// wrap round.
void tk_add_live_value(TreeIcon& icon, uint16_t tag, const std::vector<uint8_t>& compiled, uint16_t variable_id) {
    icon.attrs.push_back({tag, [compiled](TkBytes& d) { d.raw(compiled.data(), compiled.size()); }});
    // {unused, period, event mask, entries of {u16 code, u32 first, u32 second}}: event 1, a variable.
    icon.attrs.push_back({static_cast<uint16_t>(tag + 2000), [variable_id](TkBytes& d) {
                              d.u32(0).u32(0).u32(1u << 1).u16(1).u32(variable_id).u32(0);
                          }});
}

void tk_demo_welcome_text(PigBuilder& b) {
    b.text({30, 166, 410, 200}, tk_styled_text({30, 166, 410, 200}, {{"Welcome to Lumora", TK_STYLE_TITLE}}));
    const std::vector<TkTextPiece> body = {
        {"Shapes and bitmaps, ", TK_STYLE_BODY},
        {"all from one graphic.", TK_STYLE_EMPHASIS},
        {"\rPasses counted so far: ", TK_STYLE_BODY},
        {"{passes}", TK_STYLE_VALUE, kDemoPassesTag},
    };
    b.text({30, 204, 410, 256}, tk_styled_text({30, 204, 410, 256}, body));
}

void tk_demo_page_text(PigBuilder& b, PigRect r, int page) {
    const TkRect16 v{static_cast<int16_t>(r.left + 14), static_cast<int16_t>(r.top + 12),
                     static_cast<int16_t>(r.right - 10), static_cast<int16_t>(r.bottom - 10)};
    const std::string name = "Page " + std::to_string(page);
    b.text({v.left, v.top, v.right, v.bottom},
           tk_styled_text(v, {{name, TK_STYLE_HEADING}, {"\rof the book's four", TK_STYLE_BODY}}));
}

std::vector<uint8_t> tk_demo_scrolling_page() {
    const PigRect panel{100, 60, 540, 350};
    PigBuilder b(panel);
    b.fill_on().fill_color(0xF0E8D0).line_on().pen(2, 2).line_color(0x202020).rect(panel);
    tk_demo_page_text(b, panel, 4);
    const std::vector<TkTextPiece> text = {
        {"A scrolling field", TK_STYLE_TITLE},
        {"\rThis text is taller than its field, so only its top shows, and the field has a scroll bar at "
         "its right edge. ", TK_STYLE_BODY},
        {"The rest of it waits below the field's edge.", TK_STYLE_EMPHASIS},
        {"\rStyles", TK_STYLE_HEADING},
        {"\rEvery run keeps its own style: ", TK_STYLE_BODY},
        {"bold and red", TK_STYLE_VALUE},
        {", ", TK_STYLE_BODY},
        {"italic and blue", TK_STYLE_EMPHASIS},
        {", or plain.", TK_STYLE_BODY},
        {"\rSizes", TK_STYLE_HEADING},
        {"\rHeadings are larger than the body, and the title is larger still. The lines of a paragraph "
         "are as tall as their largest run.", TK_STYLE_BODY},
        {"\rThe bar", TK_STYLE_HEADING},
        {"\rThe thumb stands at the top of the track while the text is scrolled to its start; ", TK_STYLE_BODY},
        {"the lower the text is scrolled, the lower the thumb.", TK_STYLE_EMPHASIS},
        {"\rThe end", TK_STYLE_HEADING},
        {"\rThis is the last line of the page.", TK_STYLE_VALUE},
    };
    // The height the pinned font lays this text out in.
    constexpr int16_t kTextHeight = 460;
    const TkRect16 field{120, 130, 520, 330};
    b.text({field.left, field.top, field.right, field.bottom}, tk_scrolling_text(field, kTextHeight, text));
    return b.bytes();
}

// Completes what tk_demo_welcome_text stores, since its runs hold only style numbers and its mark
// only a tag; the tag here must be the same one. The trigger has to listen to the variable the
// expression reads, or the shown count would not follow it.
void tk_add_demo_text_styles(IconTree& tree, TreeIcon& welcome) {
    tk_add_style_table(tree, kDemoStyleObject, tk_demo_styles());
    tk_add_live_value(welcome, kDemoPassesTag, tk_compile("passes", tk_flow_demo_variables(), 0), kDemoPassesVariable);
}

}  // namespace tk
