/*
 * Turns an alert template into text and button positions, without touching a window. Parsing
 * splits the bytes into an icon kind, labels, text and variants, which stay pointers into those
 * bytes, so the bytes must outlive the parsed template. Expansion then copies the text, calling
 * itself for each variant and drawing on one shared row of arguments. The layout functions work
 * only on rectangles and label widths that the caller has measured.
 */
#include "shell/msg.h"

#include <algorithm>
#include <cstring>

#include "shell/str.h"

namespace {

// Variants may name each other through "%m"; past this depth an expansion
// is dropped, so a template whose variant begins with its own "%m" cannot
// recurse without end.
constexpr int kMaxDepth = 8;

struct Expander {
    const MsgTemplate* t;
    const int32_t* args;
    int count;
    int next = 0;
    char* out;
    int pos = 0;
    int counter = MSG_TEXT_SIZE;   // falls by one per byte; copying stops before 1
    bool full = false;

    // next advances even when the arguments have run out, so the count returned by msg_expand_text
    // can exceed the number passed in.
    int32_t take() { return next < count ? args[next++] : (++next, 0); }

    // From 300 the counter may fall to 2 but no lower, which keeps 298 bytes. A two-byte character
    // needs a counter of at least 4 and is otherwise dropped whole, never split.
    bool room(int bytes) { return counter - bytes > 1; }

    void copy(const char* p, int depth) {
        while (*p && !full) {
            if (p[0] == '%' && p[1] == 'm') {
                int32_t n = take();
                int index = n <= 1 ? 0 : n - 1;
                // A variant that does not exist or lies too deep adds nothing, but its argument
                // has been used up all the same.
                if (depth < kMaxDepth && index < t->variant_count) copy(t->variant[index], depth + 1);
                p += 2;
                continue;
            }
            int len = str_is_single_byte(p) ? 1 : 2;
            if (!room(len)) {
                // The flag also ends the loops of the outer levels, so nothing is added after the
                // cut.
                full = true;
                break;
            }
            for (int i = 0; i < len; ++i) out[pos++] = p[i];
            counter -= len;
            p += len;
        }
    }
};

}  // namespace

int msg_parse_template(const uint8_t* bytes, uint32_t size, MsgTemplate* out) {
    std::memset(out, 0, sizeof *out);
    if (!bytes || size < 2) return 5000;
    uint16_t icon = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    if (icon > 3) return 5000;
    out->icon = icon;
    uint32_t off = 2;
    int n = 0;
    while (off < size) {
        const void* nul = std::memchr(bytes + off, 0, size - off);
        if (!nul) return 5000;
        const char* s = reinterpret_cast<const char*>(bytes + off);
        // The first three strings are the labels, the fourth is the text and the rest are
        // variants; variants past the 64th are ignored.
        if (n < 3) out->label[n] = s;
        else if (n == 3) out->text = s;
        else if (out->variant_count < 64) out->variant[out->variant_count++] = s;
        ++n;
        off = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - bytes) + 1;
    }
    return n >= 4 ? 0 : 5000;
}

int msg_expand_text(const MsgTemplate* t, const int32_t* m_args, int m_count, char* out) {
    Expander e{t, m_args, m_count, 0, out};
    e.copy(t->text ? t->text : "", 0);
    out[e.pos] = 0;
    return e.next;
}

int msg_label_slot(const char* label) {
    if (label && label[0] >= '1' && label[0] <= '3') return label[0] - '1';
    return -1;
}

const char* msg_label_text(const char* label) {
    if (!label) return "";
    return (label[0] >= '0' && label[0] <= '9') ? label + 1 : label;
}

namespace {

int width(const pf::RECT& r) { return r.right - r.left; }

void place(pf::RECT& r, int left, int w) {
    r.left = left;
    r.right = left + w;
}

// Spreads the shown buttons over a row wide enough for their labels.
void relayout(const MsgLayoutIn* in, pf::RECT slots[3], int k, MsgLayoutOut* out) {
    int u = in->unit, M = 3 * u, G = 3 * u / 2, B = 9 * u;
    int sum = 0;
    for (int i = 0; i < 3; ++i)
        if (in->shown[i]) sum += std::max(in->label_width[i], 6 * u);
    // Each button gets 3 units more than its share of sum, which 3 * M covers for three buttons.
    // With unit 8, client width 300 and labels of 40, 40 and 100, sum is 196 and R is 316, so
    // widen is 16. The buttons then span 12 to 84, 96 to 168 and 180 to 304, leaving a gap of 12
    // at the right.
    int R = sum + (k + 1) * G + 3 * M;
    int x = (in->client_width - R) / 2;
    if (x < 0) {
        out->widen = -2 * x;
        x = 0;
    }
    x += G;
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 3; ++i) {
            if (!in->shown[i] || in->slot_of[i] != s) continue;
            int w = std::max(in->label_width[i] + M, B);
            place(slots[s], x, w);
            x += w + G;
        }
    }
}

}  // namespace

void msg_layout_buttons(const MsgLayoutIn* in, MsgLayoutOut* out) {
    pf::RECT slots[3] = {in->slot[0], in->slot[1], in->slot[2]};
    out->widen = 0;
    int k = in->shown[0] + in->shown[1] + in->shown[2];
    int W = in->client_width, G = 3 * in->unit / 2;
    if (k == 1) {
        place(slots[0], (W - (width(slots[0]) + 1)) / 2, width(slots[0]) + 1);
    } else if (k == 2) {
        int T = W / 3, w1 = width(slots[0]), w2 = width(slots[1]);
        // The buttons stand around the thirds of the width only if a gap of G remains between
        // them. Otherwise they meet around the middle: with width 300, unit 8 and two buttons of
        // 100, they span 44 to 144 and 156 to 256.
        if (T + w1 / 2 + G < 2 * T - w2 / 2) {
            place(slots[0], T - w1 / 2, w1);
            place(slots[1], 2 * T - w1 / 2, w2);
        } else {
            place(slots[0], (W - G) / 2 - w1, w1);
            place(slots[1], (W + G) / 2, w2);
        }
    }
    // A label needs 3 units of spare width in its button; a single button short of that has the
    // whole row laid out again.
    bool tight = false;
    for (int i = 0; i < 3; ++i)
        if (in->shown[i] && width(slots[in->slot_of[i]]) - in->label_width[i] < 3 * in->unit) tight = true;
    if (tight) relayout(in, slots, k, out);
    for (int i = 0; i < 3; ++i) out->rect[i] = in->shown[i] ? slots[in->slot_of[i]] : pf::RECT{};
}
