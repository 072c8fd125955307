// The clipboard, with the CF_TEXT mirror to SDL's clipboard.
#include "platform/ui/clipboard.h"


#include <cstring>
#include <map>

#include "platform/backend/sdlapi.h"
#include "platform/gdi/ft/codepage.h"

namespace pf {

namespace {

// The single clipboard state. opener is the window passed to OpenClipboard and becomes owner only
// through EmptyClipboard; changed decides whether closing exports anything.
struct Clipboard {
    bool open = false;
    HWND opener = 0;
    HWND owner = 0;
    bool changed = false;                        // since it was opened
    std::map<UINT, std::vector<uint8_t>> data;
    std::string exported;                        // the UTF-8 we last gave SDL
};

Clipboard& cb() {
    static Clipboard c;
    return c;
}

// Only a run whose window system is SDL's shares the desktop's clipboard;
// a run that never loaded SDL keeps its own.
bool clip_mirrored() { return sdl_api_loaded() && sdl_api().WasInit(SDL_INIT_VIDEO) != 0; }

// Takes text without its terminator and stores it with one; clip_export relies on that NUL when it
// reads the bytes back as a C string.
void clip_put_text(const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    cb().data[CF_TEXT] = std::move(bytes);
}

// Text that another program put on the desktop's clipboard replaces ours.
void clip_import() {
    if (!clip_mirrored() || !sdl_api().HasClipboardText()) return;
    char* t = sdl_api().GetClipboardText();
    if (!t) return;
    std::string utf8(t);
    sdl_api().free(t);
    Clipboard& c = cb();
    // Text equal to the last export is our own coming back. Skipping it keeps the owner and the
    // other formats, which the clear below would drop.
    if (utf8.empty() || utf8 == c.exported) return;
    c.data.clear();
    c.owner = 0;
    clip_put_text(clip_text_from_utf8(utf8));
    // Remembered so that the next import sees the same desktop text as known and does not clear
    // the table again.
    c.exported = utf8;
}

// Without a CF_TEXT entry an empty string is handed to SDL, so emptying the clipboard here also
// replaces the text that the desktop held.
void clip_export() {
    Clipboard& c = cb();
    if (!clip_mirrored()) return;
    auto it = c.data.find(CF_TEXT);
    const std::string text = it == c.data.end() ? std::string() : std::string(reinterpret_cast<const char*>(it->second.data()));
    c.exported = clip_utf8_from_text(text);
    sdl_api().SetClipboardText(c.exported.c_str());
}

// Writes one to three bytes, enough for values up to 0xFFFF, which covers code page 1252. The euro
// sign 0x20AC becomes E2 82 AC.
void utf8_put(std::string& out, uint32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The Unicode value of a 1252 byte; its five unassigned bytes stand for
// the control characters of the same number, so that every byte survives.
uint32_t cp1252_unicode(uint8_t b) {
    uint32_t u = cp_to_unicode(1252, b);
    return u ? u : b;
}

// The next UTF-8 character at s[i]; a malformed byte gives 0xFFFD and is
// stepped over alone.
uint32_t utf8_next(const std::string& s, size_t& i) {
    const auto b = static_cast<uint8_t>(s[i]);
    // n is the number of continuation bytes the lead byte announces; -1 marks a byte that cannot
    // start a character, such as a stray 0x80..0xBF.
    const int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0 || i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F for n = 1, 0x0F for n = 2 and 0x07
    // for n = 3.
    uint32_t u = n == 0 ? b : b & (0x3Fu >> n);
    for (int k = 1; k <= n; ++k) {
        const auto c = static_cast<uint8_t>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is read again: C3
            // 41 gives 0xFFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        u = (u << 6) | (c & 0x3F);
    }
    i += n + 1;
    return u;
}

}  // namespace

std::string clip_utf8_from_text(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        // Only a CR directly before an LF is dropped; a lone CR goes through.
        if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        utf8_put(out, cp1252_unicode(b));
    }
    return out;
}

std::string clip_text_from_utf8(const std::string& utf8) {
    // Built once, on the first call, by running all bytes but 0 through cp1252_unicode, so both
    // directions agree.
    static const std::map<uint32_t, uint8_t> reverse = [] {
        std::map<uint32_t, uint8_t> m;
        for (int b = 1; b < 256; ++b) m.emplace(cp1252_unicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
        return m;
    }();
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t u = utf8_next(utf8, i);
        // Adds the CR unless the text already had one: "a\nb" and "a\r\nb" both come out as
        // "a\r\nb".
        if (u == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        // A NUL inside the text would end CF_TEXT early, so it is left out.
        if (u == 0) continue;
        auto it = reverse.find(u);
        out += it == reverse.end() ? '?' : static_cast<char>(it->second);
    }
    return out;
}

BOOL OpenClipboard(HWND hwnd) {
    Clipboard& c = cb();
    if (c.open) return FALSE;
    c.open = true;
    c.opener = hwnd;
    c.changed = false;
    // Desktop text is fetched once per opening and does not set changed, so a session that only
    // reads exports nothing on closing.
    clip_import();
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& c = cb();
    if (!c.open) return FALSE;
    c.open = false;
    // Exporting waits for the close, so several changes in one session reach the desktop as one
    // update.
    if (c.changed) clip_export();
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = cb();
    if (!c.open) return FALSE;
    c.data.clear();
    c.owner = c.opener;
    c.changed = true;
    return TRUE;
}

BOOL SetClipboardData(UINT format, const void* data, size_t size) {
    Clipboard& c = cb();
    if (!c.open || format == 0 || (size > 0 && !data)) return FALSE;
    const auto* p = static_cast<const uint8_t*>(data);
    if (format == CF_TEXT) {
        // The text ends at the first NUL or, without one, at size; clip_put_text then adds the
        // terminator.
        const void* nul = size ? std::memchr(p, 0, size) : nullptr;
        const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : size;
        clip_put_text(std::string(reinterpret_cast<const char*>(p), n));
    } else {
        c.data[format] = std::vector<uint8_t>(p, p + size);
    }
    c.changed = true;
    return TRUE;
}

BOOL GetClipboardData(UINT format, std::vector<uint8_t>* out) {
    Clipboard& c = cb();
    if (!c.open || !out) return FALSE;
    auto it = c.data.find(format);
    if (it == c.data.end()) return FALSE;
    *out = it->second;
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    // Imports only while closed: during an open session a new desktop text would wipe what the
    // opener has just stored.
    if (!cb().open) clip_import();
    return cb().data.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() { return cb().owner; }

// Also forgets the last exported text, so the next import may take in desktop text that was
// exported from here. SDL's clipboard itself is not touched.
void clip_reset() { cb() = Clipboard{}; }

}  // namespace pf
