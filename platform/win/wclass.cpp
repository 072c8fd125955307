// Window classes: registration by case-insensitive name, class data and
// class extra bytes.
#include <cstring>

#include "platform/win/state.h"

namespace pf {
namespace {

// Classes live in one list that registration fills and cls_find searches, by atom or by
// lower-cased name. Both register calls end in cls_register, and the information and class-long
// calls read or change the same record through fill_info and class_field. Windows point straight
// at their WndClass, so each record sits in its own allocation and keeps its address while the
// list grows or shrinks. A class can be unregistered once its count of live windows is back to
// zero.
std::vector<std::unique_ptr<WndClass>> g_classes;
ATOM g_next_atom = 0xC000;

std::string key_of(const char* name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return win_lower(name);
}

// Finds windows of this process; for another handle it sets the error, so callers just return 0.
WndClass* class_of(HWND hwnd) {
    Window* w = wnd_get(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w ? w->cls : nullptr;
}

ATOM cls_register(const WNDCLASSEX& wc) {
    // Integer names are refused here although cls_find accepts them, because there they mean the
    // atom of a class already registered. The cap on extra bytes bounds what a class or window can
    // make us allocate.
    if (!wc.lpszClassName || (!IS_INTRESOURCE(wc.lpszClassName) && !*wc.lpszClassName) ||
        IS_INTRESOURCE(wc.lpszClassName) || !wc.lpfnWndProc || wc.cbClsExtra < 0 ||
        wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The lookup ignores case, so "Edit" cannot be registered beside "EDIT".
    if (cls_find(wc.lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_unique<WndClass>();
    c->name = wc.lpszClassName;
    c->key = win_lower(c->name);
    c->atom = g_next_atom++;
    // The 16-bit counter overflows to 0 after 0xFFFF; starting again at 0xC000 keeps 0 free to
    // mean failure.
    if (g_next_atom == 0) g_next_atom = 0xC000;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->inst = wc.hInstance;
    c->icon = wc.hIcon;
    c->icon_small = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // A null menu name counts as an integer too, and so becomes menu_id 0, no menu.
    if (IS_INTRESOURCE(wc.lpszMenuName)) c->menu_id = reinterpret_cast<uintptr_t>(wc.lpszMenuName);
    else c->menu_name = wc.lpszMenuName;
    c->wnd_extra = wc.cbWndExtra;
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    g_classes.push_back(std::move(c));
    return g_classes.back()->atom;
}

// The name pointers lead into the class record itself, so what the caller receives is good until
// the class is unregistered or the list is reset.
void fill_info(const WndClass* c, WNDCLASSEX* out) {
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = static_cast<int>(c->extra.size());
    out->cbWndExtra = c->wnd_extra;
    out->hInstance = c->inst;
    out->hIcon = c->icon;
    out->hIconSm = c->icon_small;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->lpszMenuName = c->menu_name.empty() ? reinterpret_cast<const char*>(c->menu_id)
                                             : c->menu_name.c_str();
    out->lpszClassName = c->name.c_str();
}

// Reads or writes a class field; `set` null reads only.  Returns the old value.
ULONG_PTR class_field(WndClass* c, int index, const LONG_PTR* set, size_t width) {
    // Indexes from 0 up are byte offsets into the extra bytes, and the whole value must fit: with
    // 8 bytes and width 4, index 4 works and index 5 fails.
    if (index >= 0) {
        size_t off = static_cast<size_t>(index);
        if (off + width > c->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        ULONG_PTR old = 0;
        // Bytes are put together lowest first, so an offset needs no alignment; 0x11223344 is
        // stored as 44 33 22 11.
        for (size_t i = 0; i < width; ++i) old |= static_cast<ULONG_PTR>(c->extra[off + i]) << (8 * i);
        if (set)
            for (size_t i = 0; i < width; ++i)
                c->extra[off + i] = static_cast<uint8_t>(static_cast<ULONG_PTR>(*set) >> (8 * i));
        return old;
    }
    ULONG_PTR old = 0;
    // Named fields ignore `width`; the callers cut the result to size.
    switch (index) {
    case GCL_HBRBACKGROUND: old = c->background; if (set) c->background = static_cast<HBRUSH>(*set); break;
    case GCL_HCURSOR: old = c->cursor; if (set) c->cursor = static_cast<HCURSOR>(*set); break;
    case GCL_HICON: old = c->icon; if (set) c->icon = static_cast<HICON>(*set); break;
    case GCL_HICONSM: old = c->icon_small; if (set) c->icon_small = static_cast<HICON>(*set); break;
    case GCL_STYLE: old = c->style; if (set) c->style = static_cast<UINT>(*set); break;
    case GCL_HMODULE: old = c->inst; if (set) c->inst = static_cast<HINSTANCE>(*set); break;
    // The sizes and the atom are read-only: a set returns the current value and changes nothing,
    // without an error.
    case GCL_CBWNDEXTRA: old = static_cast<ULONG_PTR>(c->wnd_extra); break;
    case GCL_CBCLSEXTRA: old = c->extra.size(); break;
    case GCW_ATOM: old = c->atom; break;
    case GCLP_WNDPROC:
        old = reinterpret_cast<ULONG_PTR>(c->proc);
        // A null procedure is ignored, so a class keeps one that can be called.
        if (set && *set) c->proc = reinterpret_cast<WNDPROC>(*set);
        break;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

}  // namespace

// Folds ASCII letters alone, independent of the locale; other bytes, such as those of UTF-8
// characters, must match exactly.
std::string win_lower(const std::string& s) {
    std::string r = s;
    for (char& ch : r)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return r;
}

WndClass* cls_find(const char* name) {
    // Null must be caught first, since it would pass the integer test below and be looked up as
    // atom 0.
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM a = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& c : g_classes)
            if (c->atom == a) return c.get();
        return nullptr;
    }
    std::string k = key_of(name);
    for (auto& c : g_classes)
        if (c->key == k) return c.get();
    return nullptr;
}

void cls_reset() { g_classes.clear(); }

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return cls_register(*wc);
}

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEX ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return cls_register(ex);
}

// The instance is ignored: names are unique across the whole list.
BOOL UnregisterClass(const char* name, HINSTANCE) {
    WndClass* c = cls_find(name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Live windows hold a plain pointer to the class, which erasing it would leave dangling.
    if (c->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it)
        if (it->get() == c) {
            g_classes.erase(it);
            break;
        }
    return TRUE;
}

BOOL GetClassInfoEx(HINSTANCE, const char* name, WNDCLASSEX* out) {
    WndClass* c = cls_find(name);
    if (!c || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    fill_info(c, out);
    // The atom serves as TRUE, being 0xC000 or above.
    return c->atom;
}

BOOL GetClassInfo(HINSTANCE inst, const char* name, WNDCLASS* out) {
    // The strings copied out belong to the class, not to this local, so they outlive the call.
    WNDCLASSEX ex;
    if (!out || !GetClassInfoEx(inst, name, &ex)) return FALSE;
    out->style = ex.style;
    out->lpfnWndProc = ex.lpfnWndProc;
    out->cbClsExtra = ex.cbClsExtra;
    out->cbWndExtra = ex.cbWndExtra;
    out->hInstance = ex.hInstance;
    out->hIcon = ex.hIcon;
    out->hCursor = ex.hCursor;
    out->hbrBackground = ex.hbrBackground;
    out->lpszMenuName = ex.lpszMenuName;
    out->lpszClassName = ex.lpszClassName;
    return TRUE;
}

// Cuts the value to 32 bits; where pointers are wider, a window procedure needs GetClassLongPtr.
DWORD GetClassLong(HWND hwnd, int index) {
    WndClass* c = class_of(hwnd);
    return c ? static_cast<DWORD>(class_field(c, index, nullptr, 4)) : 0;
}

DWORD SetClassLong(HWND hwnd, int index, LONG value) {
    WndClass* c = class_of(hwnd);
    // For extra bytes the value is widened unsigned, -1 becoming 0xFFFFFFFF; a named field gets it
    // sign-extended.
    LONG_PTR v = index >= 0 ? static_cast<LONG_PTR>(static_cast<DWORD>(value)) : value;
    return c ? static_cast<DWORD>(class_field(c, index, &v, 4)) : 0;
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    WndClass* c = class_of(hwnd);
    return c ? class_field(c, index, nullptr, sizeof(LONG_PTR)) : 0;
}

// Here extra bytes are written at pointer width, so on a 64-bit build the offset needs 8 bytes
// behind it, not 4.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    WndClass* c = class_of(hwnd);
    return c ? class_field(c, index, &value, sizeof(LONG_PTR)) : 0;
}

int GetClassName(HWND hwnd, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    std::string name;
    if (Window* w = wnd_get(hwnd)) {
        // Gives the spelling used at registration, not the lower-cased key.
        name = w->cls->name;
    } else if (!wnd_is_local(hwnd) && ipc_foreign_text(hwnd, 2, &name) == 0) {
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        buf[0] = 0;
        return 0;
    }
    // One byte is kept for the terminator: "Button" into a buffer of 4 gives "But" and returns 3.
    // Truncation sets no error.
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buf, name.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

}  // namespace pf
