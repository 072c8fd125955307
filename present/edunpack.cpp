// Reading a stored text record into a new edit record (see edpack.h).  A
// check pass over every part comes first, so that a damaged record makes
// no record at all; then the parts are applied.
#include <algorithm>

#include "present/edlayout.h"
#include "present/edpack.h"
#include "present/edscroll.h"

using namespace pf;

namespace {

// Stored words are unsigned; the cast brings back negative values, such as 0xFFF6 for -10.
int16_t s16(const uint8_t* p) { return static_cast<int16_t>(mem_get_u16(p)); }

// The pointers lead into the caller's buffer and own nothing; apply() copies what it needs.
struct Parts {
    const uint8_t* runs;
    uint32_t runs_size;
    const uint8_t* lines;
    uint32_t lines_size;
    const uint8_t* marks;
    uint32_t marks_size;
    const uint8_t* text;
    uint32_t text_size;
};

RECT read_rect(const uint8_t* p) { return RECT{s16(p), s16(p + 2), s16(p + 4), s16(p + 6)}; }

// Finds the parts and checks each against the record's length and the
// text: null-free parts or false.
bool check(const uint8_t* rec, int32_t size, Parts* out) {
    // The size is tested first because the header fields are read straight after it.
    if (size < ED_STORED_HEADER || mem_get_u32(rec) != ED_STORED_VERSION) return false;
    const uint32_t runs = mem_get_u32(rec + 26), lines = mem_get_u32(rec + 60), marks = mem_get_u32(rec + 64);
    const uint32_t reserved = mem_get_u32(rec + 68), text = mem_get_u32(rec + 38);
    // Taken in 64 bits so that large sizes cannot wrap. Once the total fits the record, all the
    // part pointers computed below lie within it.
    const uint64_t total = uint64_t{ED_STORED_HEADER} + runs + lines + marks + reserved + text;
    if (total > static_cast<uint64_t>(size) || text > ED_MAX_TEXT) return false;
    out->runs = rec + ED_STORED_HEADER;
    out->runs_size = runs;
    out->lines = out->runs + runs;
    out->lines_size = lines;
    out->marks = out->lines + lines;
    out->marks_size = marks;
    out->text = out->marks + marks + reserved;
    out->text_size = text;
    // Runs: entry size 8, at least one, from 0, rising within the text.
    if (runs < 2 + ED_STORED_RUN_SIZE || mem_get_u16(out->runs) != ED_STORED_RUN_SIZE || (runs - 2) % ED_STORED_RUN_SIZE)
        return false;
    // -1 marks the first entry, which must be 0. After it each start has to be higher than the
    // last: 0, 5, 5 is refused, while 0, 5, 12 passes for a text of 12 characters.
    int previous = -1;
    for (uint32_t at = 2; at < runs; at += ED_STORED_RUN_SIZE) {
        const int first = mem_get_u16(out->runs + at);
        if ((previous < 0 && first != 0) || first <= previous || first > static_cast<int>(text)) return false;
        previous = first;
    }
    // Lines: none (laid out again), or count + 1 rising entries within the text.
    if (lines) {
        // Two entries are the least: one line and the closing entry.
        const uint32_t entries = lines / ED_STORED_LINE_SIZE;
        if (lines % ED_STORED_LINE_SIZE || entries < 2 || entries > ED_MAX_LINES) return false;
        previous = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            const int first = mem_get_u16(out->lines + i * ED_STORED_LINE_SIZE);
            // Unlike runs, lines may repeat a start, so 0, 0, 7 is accepted.
            if (first < previous || first > static_cast<int>(text)) return false;
            previous = first;
        }
    }
    // Marks: 0 <= start <= end <= the text length.
    if (marks % ED_STORED_MARK_SIZE) return false;
    for (uint32_t at = 0; at < marks; at += ED_STORED_MARK_SIZE) {
        // Read as signed, so a stored value of 0x8000 or more turns negative and is refused.
        const int start = s16(out->marks + at), end = s16(out->marks + at + 2);
        if (start < 0 || start > end || end > static_cast<int>(text)) return false;
    }
    return true;
}

// Fills a freshly created record from parts that check() has accepted; it does no checking of its
// own. Everything is copied, so the stored block may go afterwards.
void apply(EditRecord* r, const Parts& p) {
    r->runs.clear();
    for (uint32_t at = 2; at < p.runs_size; at += ED_STORED_RUN_SIZE) {
        EdRun run;
        run.first = static_cast<int16_t>(mem_get_u16(p.runs + at));
        run.raise = s16(p.runs + at + 2);
        run.style = mem_get_u16(p.runs + at + 4);
        run.flags = mem_get_u16(p.runs + at + 6);
        r->runs.push_back(run);
    }
    if (!p.lines_size) {
        // The lines made at creation stay in place and the whole text is marked for layout.
        r->first_dirty = ED_DIRTY_ALL;
    } else {
        r->lines.clear();
        for (uint32_t at = 0; at < p.lines_size; at += ED_STORED_LINE_SIZE) {
            EdLine l;
            l.first = mem_get_u16(p.lines + at);
            l.top = s16(p.lines + at + 2);
            l.x = s16(p.lines + at + 4);
            l.baseline = s16(p.lines + at + 6);
            r->lines.push_back(l);
        }
    }
    for (uint32_t at = 0; at < p.marks_size; at += ED_STORED_MARK_SIZE) {
        EdMarkEntry m;
        m.start = s16(p.marks + at);
        m.end = s16(p.marks + at + 2);
        m.data = mem_get_u32(p.marks + at + 4);
        m.kind = p.marks[at + 8];
        if (p.text_size == 0) {
            // An empty text keeps its styles for the next typed text.
            if (m.kind == ED_MARK_KIND_STYLE) {
                set_add(r->pending, static_cast<uint16_t>(m.data));
                r->pending_set = 1;
            }
        } else {
            r->marks.push_back(m);
        }
    }
    r->text.assign(reinterpret_cast<const char*>(p.text), p.text_size);
}

}  // namespace

EdHandle ed_unpack_record(uint8_t* rec, int32_t size, int file, HWND owner) {
    if (!rec || size < ED_STORED_HEADER) return 0;
    // check() accepts the current version only, so a version 9 record is brought up to it first,
    // in the caller's buffer. The two bytes set here are read below as origin 1 and no flags.
    if (mem_get_u32(rec) == 9) {
        mem_put_u32(rec, ED_STORED_VERSION);
        rec[72] = 1;
        rec[73] = 0;
    }
    Parts parts;
    // Nothing has been created yet, so a refused record leaves nothing to clean up.
    if (!check(rec, size, &parts)) return 0;
    const RECT layout = read_rect(rec + 12), view = read_rect(rec + 4);
    const EdHandle h = ed_create(&layout, &view, file, 0);
    EditRecord* r = ed_record(h);
    if (!r) return 0;
    r->line_spacing = mem_get_u16(rec + 22);
    r->draw_mode = s16(rec + 24);
    r->background = mem_get_u32(rec + 42);
    // A stored width of 0 or less becomes 1.
    r->frame_width = std::max<int16_t>(s16(rec + 48), 1);
    r->scrolling = mem_get_u16(rec + 56) ? 1 : 0;
    r->plugin_render = mem_get_u16(rec + 74) ? 1 : 0;
    // Must come before apply(), which marks the whole text dirty when no lines were stored; set
    // later, this would cancel that mark.
    r->first_dirty = ED_DIRTY_NONE;
    r->keep_metrics = (rec[73] & ED_STORED_KEEP_METRICS) ? 1 : 0;
    r->origin = rec[72];
    apply(r, parts);
    // The scroll record has to exist before the layout below, which chooses its arguments by it.
    if (mem_get_u16(rec + 52) == 1) ed_create_scroll(h, s16(rec + 50), 1, s16(rec + 54));
    // Needs the runs and the text, so it follows apply(). It comes before the layout so that lines
    // are measured with the translated characters. For origin 1 the call returns at once.
    if (!(rec[73] & ED_STORED_ASCII_ONLY)) ed_translate_runs(r, r->origin, file);
    // Stored lines of another origin count only when the record keeps its metrics; otherwise they
    // are replaced by a new layout here.
    if (!r->keep_metrics && r->origin != 1) {
        if (r->scroll) ed_recalc_layout(h, 0, nullptr, 1, 1, 0);
        else ed_recalc_layout(h, 0, nullptr, 0, 1, 0);
    }
    ed_set_owner_window(h, owner);
    return h;
}

// The block is locked only for the length of the call and stays the caller's. The new record holds
// copies, so it does not depend on the block afterwards.
EdHandle ed_unpack_handle(MemHandle block, int file, HWND owner) {
    auto* p = static_cast<uint8_t*>(mem_lock(block));
    if (!p) return 0;
    const EdHandle h = ed_unpack_record(p, mem_get_size(block), file, owner);
    mem_unlock(block);
    return h;
}
