// The clipboard of edit records: CF_TEXT only, with line ends as CR here
// and CR LF on the clipboard.
#include <algorithm>
#include <string>

#include "platform/ui/clipboard.h"
#include "present/ed.h"
#include "shell/mainwnd.h"
#include "shell/therm.h"

using namespace pf;

// Puts the selection on the clipboard as text and pastes clipboard text over the selection.
// Copying adds an LF after a CR and pasting drops it again. Pasting deletes and inserts through
// ed_delete_selection and ed_insert_text, so marks and runs are shifted there and not here.
int ed_copy_selection(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    if (!r) return 0;
    const int s = std::clamp<int>(r->sel_start, 0, r->length());
    const int e = std::clamp<int>(r->sel_end, s, r->length());
    if (e <= s) return 0;
    if (!OpenClipboard(main_get_window())) return 0;
    std::string out;
    out.reserve(static_cast<size_t>(e - s) * 2);
    for (int i = s; i < e; ++i) {
        const char c = r->text[static_cast<size_t>(i)];
        out.push_back(c);
        // A CR already followed by LF inside the selection gets no second one: "a", CR, "b" goes
        // out as four bytes.
        if (c == ED_CR && (i + 1 >= e || r->text[static_cast<size_t>(i + 1)] != '\n')) out.push_back('\n');
    }
    EmptyClipboard();
    const BOOL ok = SetClipboardData(CF_TEXT, out.c_str(), out.size() + 1);
    CloseClipboard();
    return ok ? 1 : 0;
}

void ed_paste(EdHandle handle) {
    EditRecord* r = ed_record(handle);
    if (!r) return;
    waitcurs_begin();
    ed_delete_selection(handle);
    std::vector<uint8_t> data;
    if (OpenClipboard(main_get_window())) {
        if (!GetClipboardData(CF_TEXT, &data)) data.clear();
        CloseClipboard();
    }
    std::string text(data.begin(), std::find(data.begin(), data.end(), uint8_t{0}));
    if (text.size() > 32767) text.resize(ED_MAX_TEXT);
    std::string cut;
    cut.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        cut.push_back(text[i]);
        if (text[i] == ED_CR && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    // Measured after the deletion, so the space of the replaced text counts as free.
    const int room = ED_MAX_TEXT - r->length();
    if (static_cast<int>(cut.size()) > room) cut.resize(static_cast<size_t>(std::max(room, 0)));
    if (!cut.empty()) ed_insert_text(handle, cut.data(), static_cast<int>(cut.size()));
    waitcurs_end();
}
