// Stored text records for tests (see storedtext.h).
#include "testkit/storedtext.h"

#include "testkit/tkbytes.h"

namespace tk {

namespace {

// Writes a text record as a header with sizes, followed by runs, lines, marks and text, in either
// byte order, and makes sample texts to put in it. tk_stored_text builds the variable parts in
// buffers of their own first, because the header in front of them states their lengths.
// tk_sample_text fills a TkStoredText from a fixed random sequence, and the caller can change its
// fields before passing it on. Rectangles differ between the two orders in the sequence of their
// fields as well as in their bytes.
void rect(TkBytes& b, const TkRect16& r) {
    // The other order keeps each rectangle as top, left, bottom, right.
    if (b.other_order())
        b.u16(static_cast<uint16_t>(r.top)).u16(static_cast<uint16_t>(r.left)).u16(static_cast<uint16_t>(r.bottom)).u16(static_cast<uint16_t>(r.right));
    else
        b.u16(static_cast<uint16_t>(r.left)).u16(static_cast<uint16_t>(r.top)).u16(static_cast<uint16_t>(r.right)).u16(static_cast<uint16_t>(r.bottom));
}

}  // namespace

std::vector<uint8_t> tk_stored_text(const TkStoredText& t, bool other) {
    TkBytes runs(other), lines(other), marks(other);
    // The entry size leads the runs and counts in their length: one run gives 2 + 8 = 10 bytes.
    // Changing run_entry_size alters just this word, since a run is still written as four 16-bit
    // values.
    runs.u16(t.run_entry_size);
    for (const TkTextRun& r : t.runs) runs.u16(r.first).u16(static_cast<uint16_t>(r.raise)).u16(r.style).u16(r.flags);
    for (const TkTextLine& l : t.lines)
        lines.u16(l.first).u16(static_cast<uint16_t>(l.top)).u16(static_cast<uint16_t>(l.x)).u16(static_cast<uint16_t>(l.baseline));
    for (const TkTextMark& m : t.marks) {
        marks.u16(static_cast<uint16_t>(m.start)).u16(static_cast<uint16_t>(m.end));
        if (m.kind == 3) {
            // Not a number: the same bytes in either order.
            TkBytes raw(false);
            // The value goes through a buffer of fixed order and is copied as raw bytes, so
            // `marks` does not reorder it.
            raw.u32(m.data);
            marks.raw(raw.bytes().data(), 4);
        } else {
            marks.u32(m.data);
        }
        marks.u8(m.kind).u8(0);
    }
    TkBytes b(other);
    b.u32(t.version);
    rect(b, t.view);
    rect(b, t.layout);
    b.u16(0).u16(t.spacing).u16(static_cast<uint16_t>(t.mode));
    // An override replaces the stated size alone; the part itself is still written in full. The
    // same holds for the text, line and mark sizes below.
    b.u32(t.runs_size.value_or(static_cast<uint32_t>(runs.size()))).u32(0).u32(0);
    b.u32(t.text_size.value_or(static_cast<uint32_t>(t.text.size())));
    b.u32(t.background).u16(0).u16(static_cast<uint16_t>(t.frame));
    b.u16(static_cast<uint16_t>(t.added_height)).u16(t.scroll ? 1 : 0).u16(static_cast<uint16_t>(t.position));
    b.u16(t.scrolling).u16(0);
    b.u32(t.lines_size.value_or(static_cast<uint32_t>(lines.size())));
    b.u32(t.marks_size.value_or(static_cast<uint32_t>(marks.size())));
    // No bytes are written for this part, so a nonzero override states a size that nothing in the
    // record fills.
    b.u32(t.reserved_size.value_or(0));
    b.u8(t.origin).u8(t.flags).u16(t.render);
    // The parts follow the header in this order with no offsets stored, so a reader finds each by
    // adding up the sizes before it.
    b.append(runs).append(lines).append(marks);
    b.raw(t.text.data(), t.text.size());
    return b.bytes();
}

TkStoredText tk_sample_text(int bytes, int width) {
    static const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                                         "elit", "sed", "do", "eiusmod", "tempor", "incididunt", "ut", "labore"};
    TkStoredText t;
    t.view = t.layout = TkRect16{0, 0, static_cast<int16_t>(width), 100};
    t.runs.clear();
    // The fixed seed makes the same arguments give the same text on each call. Drawing in another
    // order, or once more, would change everything after it.
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // Drawn styles are 2 to 4, so 0 differs from the first one and the first pass opens a run at
    // offset 0.
    uint16_t style = 0;
    // The length is tested between passes, so the text can overshoot: with 1000 bytes asked, a
    // last pass may start at 983 and add up to ten words of 12 bytes with their separators, plus a
    // CR. Run starts are 16-bit, so the text must stay within 65536 bytes.
    while (static_cast<int>(t.text.size()) < bytes - 16) {
        const uint16_t s = static_cast<uint16_t>(2 + next() % 3);
        if (s != style) {
            t.runs.push_back(TkTextRun{static_cast<uint16_t>(t.text.size()), 0, s, 0});
            style = s;
        }
        const int words = 3 + static_cast<int>(next() % 8);
        for (int w = 0; w < words; ++w) {
            t.text += kWords[next() % 15];
            t.text += (next() % 23 == 0) ? '\t' : ' ';
        }
        if (next() % 6 == 0) t.text += '\r';
    }
    // With `bytes` at 16 or less the loop does not run, and this default run in style 2 keeps a
    // run at offset 0 for the empty text.
    if (t.runs.empty() || t.runs.front().first != 0) t.runs.insert(t.runs.begin(), TkTextRun{});
    return t;
}

}  // namespace tk
