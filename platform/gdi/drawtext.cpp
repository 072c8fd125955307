// DrawText: code-page text formatted in a rectangle, as dialogs and
// controls draw their labels: line breaks, word wrapping, alignment,
// mnemonic prefixes and end ellipses.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/ft/codepage.h"
#include "platform/gdi/textpriv.h"

namespace pf::gdi {

namespace {

// One line to draw: its bytes and the byte a prefix underlines (-1: none).
struct DtLine {
    std::string text;
    int underline = -1;
};

// The bytes of the character at s[i]: two for a double-byte one, a whole
// UTF-8 sequence in UTF-8 text, else one.
size_t dt_char_size(const std::string& s, size_t i, UINT cp) {
    const int n = cp_next_char(cp, reinterpret_cast<const uint8_t*>(s.data()) + i, static_cast<int>(s.size() - i),
                               nullptr, nullptr);
    return n > 0 ? static_cast<size_t>(n) : 1;
}

// The text with its prefixes taken out: "&&" becomes "&", "&x" becomes x
// with x marked; `marks` holds the marked byte offsets.
std::string dt_strip_prefixes(const std::string& in, UINT cp, std::vector<int>& marks) {
    std::string out;
    for (size_t i = 0; i < in.size();) {
        if (in[i] == '&') {
            ++i;
            if (i >= in.size()) break;
            if (in[i] != '&') marks.push_back(static_cast<int>(out.size()));
        }
        const size_t n = dt_char_size(in, i, cp);
        out.append(in, i, n);
        i += n;
    }
    return out;
}

struct Measure {
    HDC hdc;
    int width(const std::string& s, size_t from, size_t to) const {
        SIZE sz{};
        if (to <= from) return 0;
        GetTextExtentPoint32(hdc, s.data() + from, static_cast<int>(to - from), &sz);
        return sz.cx;
    }
};

// End of the word starting at i: a double-byte character is a word of its
// own; otherwise the run of single-byte characters up to a blank.
size_t dt_word_end(const std::string& s, size_t i, size_t end, UINT cp) {
    if (i < end && cp_is_lead_byte(cp, static_cast<BYTE>(s[i]))) return std::min(i + 2, end);
    while (i < end && s[i] != ' ' && !cp_is_lead_byte(cp, static_cast<BYTE>(s[i]))) ++i;
    return i;
}

// Breaks [start, end) of a paragraph into lines no wider than `limit`
// where blanks (or double-byte characters) allow.
void dt_wrap(const std::string& s, size_t start, size_t end, int limit, UINT cp, const Measure& m,
             std::vector<std::pair<size_t, size_t>>& out) {
    size_t a = start;
    do {
        size_t fit = a, i = a;
        while (i < end) {
            size_t w0 = i;
            while (w0 < end && s[w0] == ' ') ++w0;
            size_t w1 = dt_word_end(s, w0, end, cp);
            if (w1 == w0) {   // only blanks remain
                i = end;
                if (fit == a) fit = end;
                break;
            }
            if (fit != a && m.width(s, a, w1) > limit) break;
            fit = i = w1;
        }
        size_t b = fit;
        while (b > a && s[b - 1] == ' ') --b;
        out.emplace_back(a, b);
        a = fit;
        while (a < end && s[a] == ' ') ++a;
    } while (a < end);
}

// Cuts a line so that it and "..." fit in `limit`.
void dt_ellipsis(DtLine& line, int limit, UINT cp, const Measure& m) {
    if (m.width(line.text, 0, line.text.size()) <= limit) return;
    const std::string dots = "...";
    const int room = limit - m.width(dots, 0, dots.size());
    size_t keep = 0;
    for (size_t i = 0; i < line.text.size();) {
        size_t n = dt_char_size(line.text, i, cp);
        if (m.width(line.text, 0, i + n) > room) break;
        keep = i += n;
    }
    line.text.resize(keep);
    line.text += dots;
    if (line.underline >= static_cast<int>(keep)) line.underline = -1;
}

std::vector<DtLine> dt_lines(const std::string& text, UINT fmt, int limit, UINT cp, const Measure& m) {
    std::vector<int> marks;
    const std::string s = (fmt & DT_NOPREFIX) ? text : dt_strip_prefixes(text, cp, marks);
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t a = 0;;) {
        size_t b = a;
        if (!(fmt & DT_SINGLELINE))
            while (b < s.size() && s[b] != '\r' && s[b] != '\n') ++b;
        else
            b = s.size();
        if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && b > a) dt_wrap(s, a, b, limit, cp, m, spans);
        else spans.emplace_back(a, b);
        if (b >= s.size()) break;
        a = b + ((s[b] == '\r' && b + 1 < s.size() && s[b + 1] == '\n') ? 2 : 1);
        if (a >= s.size()) break;   // a final line end opens no empty line
    }
    std::vector<DtLine> lines;
    for (auto [a, b] : spans) {
        DtLine l;
        l.text = s.substr(a, b - a);
        for (int mk : marks)
            if (mk >= static_cast<int>(a) && mk < static_cast<int>(b)) {
                l.underline = mk - static_cast<int>(a);
                break;
            }
        if (fmt & DT_END_ELLIPSIS) dt_ellipsis(l, limit, cp, m);
        lines.push_back(std::move(l));
    }
    return lines;
}

// The prefix underline: one pixel row under the baseline, in the text colour.
void dt_underline(HDC hdc, const RECT& bar, const RECT* clip) {
    RECT r = bar;
    if (clip && !IntersectRect(&r, &r, clip)) return;
    HBRUSH b = CreateSolidBrush(GetTextColor(hdc));
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

}  // namespace

}  // namespace pf::gdi

namespace pf {

using namespace gdi;

int DrawText(HDC hdc, const char* text, int len, RECT* rect, UINT fmt) {
    TEXTMETRICA tm;
    FontId id = font_of_dc(hdc);
    if (!rect || !id || !GetTextMetrics(hdc, &tm) || (!text && len != 0)) return 0;
    const std::string s = len < 0 ? std::string(text) : std::string(text ? text : "", static_cast<size_t>(len));
    const UINT cp = ft_font_codepage(id);
    const Measure m{hdc};
    const int line_h = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const RECT box = *rect;
    std::vector<DtLine> lines;
    if (!s.empty()) lines = dt_lines(s, fmt, box.right - box.left, cp, m);

    int y = box.top;
    if ((fmt & DT_SINGLELINE) && (fmt & DT_VCENTER)) y = box.top + (box.bottom - box.top - line_h) / 2;
    else if ((fmt & DT_SINGLELINE) && (fmt & DT_BOTTOM)) y = box.bottom - line_h;
    const int height = y - box.top + line_h * static_cast<int>(lines.size());

    if (fmt & DT_CALCRECT) {
        int widest = 0;
        for (const DtLine& l : lines) widest = std::max(widest, m.width(l.text, 0, l.text.size()));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + line_h * static_cast<int>(lines.size());
        return height;
    }
    const UINT old_align = SetTextAlign(hdc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const bool clip = !(fmt & DT_NOCLIP);
    for (const DtLine& l : lines) {
        const int w = m.width(l.text, 0, l.text.size());
        int x = box.left;
        if (fmt & DT_CENTER) x = box.left + (box.right - box.left - w) / 2;
        else if (fmt & DT_RIGHT) x = box.right - w;
        ExtTextOut(hdc, x, y, clip ? ETO_CLIPPED : 0, &box, l.text.data(), static_cast<UINT>(l.text.size()),
                   nullptr);
        if (l.underline >= 0) {
            const size_t u = static_cast<size_t>(l.underline);
            const size_t n = dt_char_size(l.text, u, cp);
            const int ux = x + m.width(l.text, 0, u);
            RECT bar{ux, y + tm.tmAscent + 1, ux + m.width(l.text, u, u + n), y + tm.tmAscent + 2};
            dt_underline(hdc, bar, clip ? &box : nullptr);
        }
        y += line_h;
    }
    SetTextAlign(hdc, old_align);
    return height;
}

}  // namespace pf
