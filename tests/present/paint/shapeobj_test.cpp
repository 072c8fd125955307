// Line, rectangle and ellipse objects: message 32's answer, a line's ends
// moved by message 11, hit tests, bounds with pen and arrows, and drawing
// clipped to the draw list.
#include <gtest/gtest.h>

#include "present/shapeobj.h"
#include "tests/present/paint/objfix.h"

namespace {

using namespace pf;

struct ShapeObj : objfix::ObjWorld {};

// The attribute block is initialised first and then overridden, since the initialiser would
// otherwise wipe the values set here. One pen value serves as width and height.
DrawAttributes attrs(int fill_on, uint8_t mode, int pen = 1) {
    DrawAttributes a;
    gfx_init_draw_attrs(&a);
    a.fill_on = static_cast<int16_t>(fill_on);
    a.mode = mode;
    a.pen_width = a.pen_height = static_cast<int16_t>(pen);
    a.fill_color = RGB(0, 0x80, 0);
    a.line_color = RGB(0, 0, 0x80);
    return a;
}

// Message 32 answers 1 only when a rectangle is filled and its mode is 0 or 4. Modes 1 to 3, a
// missing fill or an ellipse each turn the answer to 0.
TEST_F(ShapeObj, Message32AnswersOnlyForFilledOpaqueRectangles) {
    const struct {
        uint32_t handler;
        int fill_on;
        uint8_t mode;
        int32_t answer;
    } rows[] = {
        {DOBJ_HANDLER_RECT, 1, 4, 1},    {DOBJ_HANDLER_RECT, 1, 0, 1},   {DOBJ_HANDLER_RECT, 0, 4, 0},
        {DOBJ_HANDLER_RECT, 1, 2, 0},    {DOBJ_HANDLER_RECT, 1, 1, 0},   {DOBJ_HANDLER_RECT, 1, 3, 0},
        {DOBJ_HANDLER_ELLIPSE, 1, 4, 0}, {DOBJ_HANDLER_ELLIPSE, 1, 0, 0},
    };
    for (const auto& row : rows) {
        uint8_t r[SHAPE_RECORD_SIZE];
        shapeobj_init_rect(r, row.handler, attrs(row.fill_on, row.mode), Rect{0, 0, 10, 10}, DOBJ_DRAWS);
        EXPECT_EQ(row.answer, dobj_send(r, 32, nullptr))
            << "handler " << row.handler << " fill " << row.fill_on << " mode " << int(row.mode);
    }
}

// The three moves work on one record, so each step starts from the ends and the anchor that the
// step before it left.
TEST_F(ShapeObj, Message11MovesALinesEnds) {
    uint8_t r[LINE_RECORD_SIZE];
    shapeobj_init_line(r, attrs(0, 4), Point{10, 10}, Point{50, 30}, DOBJ_DRAWS);
    ASSERT_EQ(1, mem_get_u16(r + LINE_OFF_ANCHOR)) << "the start at the top left";
    DisplayMessage m;
    m.word = LINE_MOVE_START;
    m.x = 70;
    m.y = 40;
    dobj_send(r, 11, &m);
    EXPECT_EQ(70, lineobj_start(r).x);
    EXPECT_EQ(40, lineobj_start(r).y);
    EXPECT_EQ(50, lineobj_end(r).x) << "the end stays";
    EXPECT_EQ(30, lineobj_end(r).y);
    // The start (70,40) now lies below and to the right of the end (50,30), so the anchor of 1 no
    // longer fits. The rect move further down depends on this new anchor.
    EXPECT_EQ(rect_get_corner_anchor(70, 40, 50, 30), mem_get_u16(r + LINE_OFF_ANCHOR)) << "the anchor follows";
    const Rect b = dobj_get_rect(r, DOBJ_OFF_BOUNDS);
    EXPECT_EQ((Rect{50, 30, 70, 40}), b) << "the bounds follow";

    DisplayMessage e;
    e.word = LINE_MOVE_END;
    e.x = 0;
    e.y = 0;
    // Moving the end to (0,0) keeps the start at the bottom right, so the bounds grow to
    // (0,0)-(70,40).
    dobj_send(r, 11, &e);
    EXPECT_EQ(70, lineobj_start(r).x);
    EXPECT_EQ(0, lineobj_end(r).x);
    EXPECT_EQ((Rect{0, 0, 70, 40}), dobj_get_rect(r, DOBJ_OFF_BOUNDS));

    // A rect: the start goes to the corner of its anchor, the end opposite.
    DisplayMessage q;
    q.rect = Rect{100, 100, 120, 140};
    dobj_send(r, 11, &q);
    // The start was the bottom right corner before this move, so it takes (120,140) and the end
    // takes (100,100).
    EXPECT_EQ(120, lineobj_start(r).x);
    EXPECT_EQ(140, lineobj_start(r).y);
    EXPECT_EQ(100, lineobj_end(r).x);
    EXPECT_EQ(100, lineobj_end(r).y);
}

// A hit answers -1 and puts the record in argument; a miss answers 0 with a null argument. The
// line is hit one pixel off its path, the unfilled rect only on its edge, and the filled ellipse
// not at (1,1), which is inside its bounds but outside its curve.
TEST_F(ShapeObj, HitTestsAnswerTheRecord) {
    uint8_t line[LINE_RECORD_SIZE], rect[SHAPE_RECORD_SIZE], ell[SHAPE_RECORD_SIZE];
    shapeobj_init_line(line, attrs(0, 4), Point{10, 10}, Point{50, 10}, DOBJ_DRAWS);
    shapeobj_init_rect(rect, DOBJ_HANDLER_RECT, attrs(0, 4), Rect{0, 0, 40, 40}, DOBJ_DRAWS);
    shapeobj_init_rect(ell, DOBJ_HANDLER_ELLIPSE, attrs(1, 4), Rect{0, 0, 40, 40}, DOBJ_DRAWS);
    const struct {
        uint8_t* r;
        int x, y;
        bool hit;
    } rows[] = {
        {line, 30, 11, true}, {line, 30, 20, false}, {rect, 0, 20, true}, {rect, 20, 20, false},
        {ell, 20, 20, true},  {ell, 1, 1, false},
    };
    for (const auto& row : rows) {
        // Each row gets a new message, so a hit in one row cannot leave its record in argument for
        // the next.
        DisplayMessage m;
        m.x = row.x;
        m.y = row.y;
        const int32_t answer = dobj_send(row.r, 1, &m);
        EXPECT_EQ(row.hit ? -1 : 0, answer) << row.x << "," << row.y;
        EXPECT_EQ(row.hit ? row.r : nullptr, m.argument);
    }
}

TEST_F(ShapeObj, LineBoundsTakeThePenAndArrows) {
    uint8_t r[LINE_RECORD_SIZE];
    DrawAttributes a = attrs(0, 4, 5);
    a.arrows = 3;
    shapeobj_init_line(r, a, Point{20, 20}, Point{80, 20}, DOBJ_DRAWS);
    DisplayMessage m;
    dobj_send(r, 25, &m);
    Rect want;
    gfx_line_bounds(&want, 20, 20, 80, 20, 5, 3);
    EXPECT_EQ(want, m.rect);
    // The line is horizontal at y 20, so a top of 20 would mean that pen and arrows were left out.
    EXPECT_LT(m.rect.top, 20) << "wider than the points";
    EXPECT_EQ(5, dobj_send(r, 41, nullptr)) << "the pen width";
    dobj_send(r, 7, nullptr);
    Rect listed{};
    ASSERT_TRUE(rl_bounds(mem_get_u16(r + DOBJ_OFF_DRAW), &listed));
    EXPECT_EQ(want, listed) << "message 7 marks the line with its pen";
}

// The rect spans x 10 to 50 and the draw list ends at x 30, so x 40 is inside the object but must
// keep the white of the DC.
TEST_F(ShapeObj, DrawingStaysInTheDrawList) {
    gdit::MemDc d(60, 60);
    uint8_t r[SHAPE_RECORD_SIZE];
    shapeobj_init_rect(r, DOBJ_HANDLER_RECT, attrs(1, 4), Rect{10, 10, 50, 50}, DOBJ_DRAWS);
    objfix::draw_record(r, d.dc, Rect{0, 0, 30, 60});
    EXPECT_EQ(GetPixel(d.dc, 20, 20), RGB(0, 0x80, 0)) << "inside the list";
    EXPECT_EQ(GetPixel(d.dc, 10, 20), RGB(0, 0, 0x80)) << "the outline";
    EXPECT_EQ(GetPixel(d.dc, 40, 20), RGB(255, 255, 255)) << "outside the list";
}

}  // namespace
