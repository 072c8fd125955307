// Menu geometry and drawing: the bar in the window's menu strip and the
// pop-ups, in the menu font, in either interface look.  A bar item is its
// text's width plus padding of (widest character + 1) / 2 + 1 on each side,
// or its bitmap's width, so the engine's own model of the bar matches what
// is drawn.
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/menuint.h"

namespace pf {
namespace {

// Measures menus and paints them from the item table, without changing any item. The layout
// functions turn a menu into rectangles, and the drawing functions call them again at each paint,
// so what is drawn and what the mouse is tested against come from the same sums. Both measure and
// draw in the cached font of menu_font, which follows the system's settings. The look is read
// afresh on each call, so sizes and colours change together when it is switched.
HFONT g_font = 0;
// The description g_font was made from. menu_font compares it with the current settings to see
// whether the cached font still fits.
LOGFONTA g_font_made;

struct Metrics {
    // These stand in when the DC gives no metrics, so a layout still has rows of a usable height.
    int height = 13, max_width = 10;
};

Metrics measure(HDC dc) {
    Metrics m;
    TEXTMETRICA tm;
    if (GetTextMetrics(dc, &tm)) {
        m.height = tm.tmHeight;
        m.max_width = tm.tmMaxCharWidth;
    }
    return m;
}

SIZE text_size(HDC dc, const std::string& text) {
    SIZE s{0, 0};
    // Measured as shown: the "&" marks and anything after a tab do not count.
    std::string plain = menu_plain_text(text, nullptr);
    GetTextExtentPoint32(dc, plain.c_str(), static_cast<int>(plain.size()), &s);
    return s;
}

SIZE bitmap_size(HBITMAP bm) {
    BITMAP b;
    // A missing or unreadable bitmap measures 0 by 0, so its item still gets a rectangle in the
    // layout.
    if (!bm || !GetObject(bm, sizeof b, &b)) return SIZE{0, 0};
    return SIZE{b.bmWidth, b.bmHeight};
}

// A screen-compatible DC with the menu font selected.
struct FontDc {
    // The order of these two members matters: `dc` must be made before `old` selects the font into
    // it.
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = dc ? SelectObject(dc, menu_font()) : 0;
    ~FontDc() {
        if (!dc) return;
        // The menu font is shared and outlives this DC, so it is taken out before the DC goes.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
};

// Room for the edge lines of menu_draw_popup: two drawn lines and one plain pixel on the newer
// look, a single line on the older one.
int border() { return ui_win95_look() ? 3 : 1; }
// A font 13 pixels high gives rows of 19 on the newer look and 15 on the older one.
int row_height(const Metrics& m) { return m.height + (ui_win95_look() ? 6 : 2); }
int separator_height() { return ui_win95_look() ? 8 : 2; }
constexpr int kCheckRoom = 16;   // the check mark's column at each side

void fill(HDC dc, RECT r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

// The platform's check mark: a short down stroke and a long up stroke.
void draw_check(HDC dc, int x, int y, int colour) {
    // The top of each one-pixel column. The columns are 3 high and the largest offset is 4, so the
    // mark fills a square of 7 by 7.
    static const int kRise[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i) fill(dc, RECT{x + i, y + kRise[i], x + i + 1, y + kRise[i] + 3}, colour);
}

void draw_arrow(HDC dc, int x, int y, int colour) {
    // The columns are 7, 5, 3 and 1 pixels high, which makes a triangle pointing right.
    for (int i = 0; i < 4; ++i) fill(dc, RECT{x + i, y + i, x + i + 1, y + 7 - i}, colour);
}

void draw_item_text(HDC dc, const std::string& text, RECT r, int colour, UINT align) {
    SetTextColor(dc, GetSysColor(colour));
    size_t tab = text.find('\t');
    // Without a tab `tab` is npos, and the label is then the whole text.
    std::string label = text.substr(0, tab);
    DrawText(dc, label.c_str(), static_cast<int>(label.size()), &r, align | DT_SINGLELINE | DT_VCENTER);
    if (tab != std::string::npos) {
        std::string keys = text.substr(tab + 1);
        RECT k = r;
        // The key text ends 12 pixels short of the item's right edge, inside the column kept
        // there.
        k.right -= kCheckRoom - 4;
        DrawText(dc, keys.c_str(), static_cast<int>(keys.size()), &k, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    }
}

// Grey text: etched on the newer look (white one pixel down and right,
// then the shadow), plain grey on the older one.
void draw_grey_text(HDC dc, const std::string& text, RECT r, UINT align) {
    if (ui_win95_look()) {
        RECT w = r;
        OffsetRect(&w, 1, 1);
        // The white copy goes first so that the shadow text covers it where they overlap.
        draw_item_text(dc, text, w, COLOR_BTNHIGHLIGHT, align);
        draw_item_text(dc, text, r, COLOR_BTNSHADOW, align);
    } else {
        draw_item_text(dc, text, r, COLOR_GRAYTEXT, align);
    }
}

void draw_bitmap(HDC dc, HBITMAP bm, int x, int y) {
    SIZE s = bitmap_size(bm);
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return;
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
    // The bitmap belongs to the menu item's creator, so it is released from the DC before that is
    // deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void draw_popup_item(HDC dc, const MenuItem& it, RECT r, bool hot) {
    if (it.flags & MF_SEPARATOR) {
        // A newer-look separator from 0 to 8 gets its shadow line at 3 and its light line at 4. An
        // older one from 0 to 2 gets one line at 1.
        int y = (r.top + r.bottom) / 2 - (ui_win95_look() ? 1 : 0);
        fill(dc, RECT{r.left + (ui_win95_look() ? 1 : 0), y, r.right - (ui_win95_look() ? 1 : 0), y + 1},
             ui_win95_look() ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME);
        if (ui_win95_look()) fill(dc, RECT{r.left + 1, y + 1, r.right - 1, y + 2}, COLOR_BTNHIGHLIGHT);
        return;
    }
    bool grey = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    // The newer look lights a disabled item under the pointer too; the older one leaves it plain.
    bool lit = hot && !(grey && !ui_win95_look());
    if (lit) fill(dc, r, COLOR_HIGHLIGHT);
    int text_colour = lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    int mid = (r.top + r.bottom) / 2;
    // The item's own bitmap wins in either state. draw_check is used for a checked item that has
    // none.
    HBITMAP mark = (it.flags & MF_CHECKED) ? it.checked : it.unchecked;
    if (mark) draw_bitmap(dc, mark, r.left + 2, mid - bitmap_size(mark).cy / 2);
    else if (it.flags & MF_CHECKED) draw_check(dc, r.left + 5, mid - 4, grey ? COLOR_GRAYTEXT : text_colour);
    if (it.sub) draw_arrow(dc, r.right - 10, mid - 4, grey ? COLOR_GRAYTEXT : text_colour);
    if (it.flags & MF_BITMAP) {
        draw_bitmap(dc, it.bitmap, r.left + kCheckRoom, r.top + 1);
        return;
    }
    RECT tr{r.left + kCheckRoom + 2, r.top, r.right, r.bottom};
    // Etched text is for an unlit item. A lit grey item, which occurs on the newer look alone,
    // gets flat grey on the highlight.
    if (grey && !lit) draw_grey_text(dc, it.text, tr, DT_LEFT);
    else if (grey) draw_item_text(dc, it.text, tr, COLOR_GRAYTEXT, DT_LEFT);
    else draw_item_text(dc, it.text, tr, text_colour, DT_LEFT);
}

}  // namespace

HFONT menu_font() {
    NONCLIENTMETRICS m;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // The font is kept while the system's description is byte for byte the same, so a changed
    // setting takes effect at the next menu drawn.
    if (g_font && std::memcmp(&g_font_made, &m.lfMenuFont, sizeof g_font_made) == 0) return g_font;
    if (g_font) DeleteObject(g_font);
    g_font = CreateFontIndirect(&m.lfMenuFont);
    g_font_made = m.lfMenuFont;
    // If creation failed g_font is 0, so the stock font serves for now and the next call tries
    // again.
    return g_font ? g_font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

void menu_drop_font() {
    if (g_font) DeleteObject(g_font);
    // Cleared so that menu_font makes a new font instead of answering the deleted one.
    g_font = 0;
}

std::string menu_plain_text(const std::string& text, char* mnemonic) {
    std::string out;
    if (mnemonic) *mnemonic = 0;
    for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
        // "S&ave && quit\tCtrl+S" gives "Save & quit" and the mnemonic 'a'. A doubled "&" shows
        // one and sets no mnemonic, the first mnemonic wins, and an "&" at the very end is shown
        // as it is.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && mnemonic && !*mnemonic) *mnemonic = text[i];
        }
        out += text[i];
    }
    return out;
}

std::vector<RECT> menu_bar_layout(HWND hwnd, HMENU menu) {
    std::vector<RECT> out;
    Menu* m = menu_get(menu);
    RECT wr;
    if (!m || !GetWindowRect(hwnd, &wr)) return out;
    LONG style = GetWindowLong(hwnd, GWL_STYLE), ex = GetWindowLong(hwnd, GWL_EXSTYLE);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(ex));
    // AdjustWindowRectEx grows an empty rectangle outwards, so its left and top are negative.
    // Negated, they are the frame's thickness and the top of the strip below the caption; the
    // FALSE keeps the bar itself out of the sum.
    int left = -frame.left, top = -frame.top;
    int h = GetSystemMetrics(SM_CYMENU);
    FontDc fd;
    Metrics mt = measure(fd.dc);
    // A widest character of 10 gives a padding of 6, so a text 30 wide makes an item of 42.
    int pad = (mt.max_width + 1) / 2 + 1;
    int x = left;
    for (const MenuItem& it : m->items) {
        int w = (it.flags & MF_BITMAP) ? bitmap_size(it.bitmap).cx : text_size(fd.dc, it.text).cx + 2 * pad;
        // The last row of the strip is left out, as menu_draw_bar draws the parting line there.
        out.push_back(RECT{x, top, x + w, top + h - 1});
        x += w;
    }
    return out;
}

SIZE menu_popup_layout(HMENU menu, std::vector<RECT>* items) {
    Menu* m = menu_get(menu);
    if (items) items->clear();
    if (!m) return SIZE{0, 0};
    FontDc fd;
    Metrics mt = measure(fd.dc);
    int b = border(), label = 0, keys = 0, y = b;
    std::vector<int> heights;
    for (const MenuItem& it : m->items) {
        int h = row_height(mt);
        if (it.flags & MF_SEPARATOR) h = separator_height();
        else if (it.flags & MF_BITMAP) {
            SIZE s = bitmap_size(it.bitmap);
            h = std::max(s.cy + 2, h);
            label = std::max(label, static_cast<int>(s.cx));
        } else {
            size_t tab = it.text.find('\t');
            // Label and keys are measured apart because text_size stops at a tab. Each column
            // takes its widest entry, so the keys line up across items.
            label = std::max(label, static_cast<int>(text_size(fd.dc, it.text.substr(0, tab)).cx));
            if (tab != std::string::npos)
                keys = std::max(keys, static_cast<int>(text_size(fd.dc, it.text.substr(tab + 1)).cx) + mt.max_width);
        }
        heights.push_back(h);
    }
    // On the newer look a label of 60 and keys of 40 plus a character of 10 give 16 + 2 + 60 + 50
    // + 16 = 144, and 150 with the borders.
    int width = kCheckRoom + 2 + label + keys + kCheckRoom;
    // A second pass, since the width is known only after the last item. Separators get a rectangle
    // too, so rectangle and item indexes agree.
    for (int h : heights) {
        if (items) items->push_back(RECT{b, y, b + width, y + h});
        y += h;
    }
    return SIZE{width + 2 * b, y + b};
}

void menu_draw_popup(HDC dc, HMENU menu, int hot) {
    std::vector<RECT> rects;
    SIZE s = menu_popup_layout(menu, &rects);
    Menu* m = menu_get(menu);
    if (!m) return;
    fill(dc, RECT{0, 0, s.cx, s.cy}, COLOR_MENU);
    if (ui_win95_look()) {
        // Raised edge: light outside top-left, dark outside bottom-right.
        fill(dc, RECT{0, 0, s.cx, 1}, COLOR_BTNFACE);
        fill(dc, RECT{0, 0, 1, s.cy}, COLOR_BTNFACE);
        fill(dc, RECT{1, 1, s.cx - 1, 2}, COLOR_BTNHIGHLIGHT);
        fill(dc, RECT{1, 1, 2, s.cy - 1}, COLOR_BTNHIGHLIGHT);
        fill(dc, RECT{0, s.cy - 1, s.cx, s.cy}, COLOR_WINDOWFRAME);
        fill(dc, RECT{s.cx - 1, 0, s.cx, s.cy}, COLOR_WINDOWFRAME);
        fill(dc, RECT{1, s.cy - 2, s.cx - 1, s.cy - 1}, COLOR_BTNSHADOW);
        fill(dc, RECT{s.cx - 2, 1, s.cx - 1, s.cy - 1}, COLOR_BTNSHADOW);
    } else {
        HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
        RECT all{0, 0, s.cx, s.cy};
        FrameRect(dc, &all, frame);
    }
    HGDIOBJ old = SelectObject(dc, menu_font());
    SetBkMode(dc, TRANSPARENT);
    // The caller's `hot` is an item index; -1 matches none and lights nothing.
    for (size_t i = 0; i < rects.size() && i < m->items.size(); ++i)
        draw_popup_item(dc, m->items[i], rects[i], static_cast<int>(i) == hot);
    SelectObject(dc, old);
}

void menu_draw_bar(HWND hwnd, int hot) {
    HMENU menu = GetMenu(hwnd);
    Menu* m = menu_get(menu);
    if (!m) return;
    std::vector<RECT> rects = menu_bar_layout(hwnd, menu);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    RECT strip = rects.empty() ? RECT{} : rects[0];
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)));
    // Window coordinates, across the whole inside width: the bar's background also covers the part
    // to the right of the last item.
    strip = RECT{-frame.left, -frame.top, (wr.right - wr.left) - frame.right,
                 -frame.top + GetSystemMetrics(SM_CYMENU)};
    fill(dc, RECT{strip.left, strip.top, strip.right, strip.bottom - 1}, COLOR_MENU);
    // The line that parts the bar from the client area.
    fill(dc, RECT{strip.left, strip.bottom - 1, strip.right, strip.bottom},
         ui_win95_look() ? COLOR_MENU : COLOR_WINDOWFRAME);
    HGDIOBJ old = SelectObject(dc, menu_font());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < rects.size(); ++i) {
        const MenuItem& it = m->items[i];
        RECT r = rects[i];
        bool lit = static_cast<int>(i) == hot;
        bool grey = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (lit) {
            if (ui_win95_look()) {
                // A sunken box around the open item.
                fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, COLOR_BTNSHADOW);
                fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNSHADOW);
                fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_BTNHIGHLIGHT);
                fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, COLOR_BTNHIGHLIGHT);
            } else {
                fill(dc, r, COLOR_HIGHLIGHT);
            }
        }
        if (it.flags & MF_BITMAP) {
            draw_bitmap(dc, it.bitmap, r.left, r.top);
            continue;
        }
        // The newer look marks the open item with a box and no fill, so its text keeps the normal
        // colour.
        int colour = lit && !ui_win95_look() ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
        if (grey) draw_grey_text(dc, it.text, r, DT_CENTER);
        else draw_item_text(dc, it.text, r, colour, DT_CENTER);
    }
    // The window's DC must not keep the cached font, which menu_font may delete later.
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
}

}  // namespace pf
