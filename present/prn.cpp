// Printing the screen (see prn.h).
#include "present/prn.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/profile.h"
#include "platform/ui/dlg.h"
#include "present/dib.h"
#include "present/scr.h"
#include "shell/mainwnd.h"
#include "shell/msg.h"
#include "shell/quit.h"
#include "shell/str.h"
#include "store/nd.h"
#include "store/open.h"

using namespace pf;

namespace {

constexpr int kItemText = 100, kItemDetail = 115;
constexpr int kTitleString = 10;   // the program's title: the document's name
// Tested on the running file's root node: reference_size takes the menu bar's height off only when
// the first is set and the second is clear.
constexpr uint32_t kPropMenuBar = 0x2000204, kPropMenuOutside = 0x2010640;

struct State {
    // Opened by prn_setup and kept open between calls; prn_release closes it together with the
    // kept DEVMODE, as both describe the same printer.
    HANDLE printer = 0;
    std::vector<uint8_t> devmode;   // the kept DEVMODE, empty when none
    // Set only while prn_print_screen runs; abort_proc tests it before passing messages to the
    // dialog.
    HWND cancel = 0;
    // Raised by the dialog or by abort_proc and cleared only when the next print begins, so each
    // later step of the same print still sees it.
    int cancelled = 0;
    // A PRN_ alert variant left by the print steps; prn_print_screen reports it at the end, unless
    // the user cancelled.
    int error = 0;
    double x = 1, y = 1;
};
State g;

// The kept settings as a DEVMODE, or null when none are kept. The pointer goes into the vector's
// storage, so clearing or reassigning g.devmode makes it invalid.
DEVMODEA* kept() { return g.devmode.size() >= sizeof(DEVMODEA) ? reinterpret_cast<DEVMODEA*>(g.devmode.data()) : nullptr; }

void report(int variant) { msg_alert(PRN_ALERT, variant); }

// One part: blanks at its start skipped, at most PRN_PART_MAX bytes.
const char* take_part(const char* p, char stop, char* out) {
    while (*p == ' ') ++p;
    size_t n = 0;
    while (p[n] && p[n] != stop) ++n;
    // An empty part fails like one that is too long. `out` must hold PRN_PART_MAX + 1 bytes, for
    // the terminator.
    if (n == 0 || n > PRN_PART_MAX) return nullptr;
    std::memcpy(out, p, n);
    out[n] = 0;
    // Points at the stop character or at the end of the text; the caller has to check which.
    return p + n;
}

intptr_t cancel_proc(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) return 1;
    // Any command from the dialog cancels. Only the flag is raised here: abort_proc turns it into
    // a stopped job, and prn_print_screen destroys the window.
    if (msg == WM_COMMAND) {
        g.cancelled = 1;
        return 1;
    }
    return 0;
}

// The spooler's abort procedure: every waiting message is handled, the
// cancel dialog's through the dialog manager; 0 once cancelled or once the
// run is ending.
BOOL abort_proc(HDC, int) {
    // A run that is ending stops the print as if cancelled.
    if (win_run_ending()) g.cancelled = 1;
    MSG m;
    while (!g.cancelled && PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit message was meant for the program's own loop, so it is posted again.
            // Leaving the loop at once is needed, as PeekMessage would otherwise fetch the same
            // message for ever.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (g.cancel && IsDialogMessage(g.cancel, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return !g.cancelled;
}

// The screen, or the top window one pixel wider and taller, as a 4-bit
// DIB with the default palette.
MemHandle capture(int whole) {
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!whole && !sim_fills_screen(1, 0)) {
        HWND top = GetTopWindow(0);
        if (!top) top = main_get_window();
        if (top && GetWindowRect(top, &r)) {
            r.right += 1;
            r.bottom += 1;
        }
    }
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return 0;
    win_flush_screen();   // the screen as it is shown now
    HDC screen = GetDC(0);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bm = mem ? CreateCompatibleBitmap(screen, w, h) : 0;
    MemHandle dib = 0;
    if (bm) {
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        // The bitmap is taken out of the dc before it is converted and deleted: GDI does not
        // delete a bitmap that is still selected.
        SelectObject(mem, old);
        dib = dib_from_bitmap(bm, 0, 4, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
        DeleteObject(bm);
    }
    if (mem) DeleteDC(mem);
    ReleaseDC(0, screen);
    return dib;
}

// The size the picture is scaled against: the screen, or the presentation
// without a menu bar drawn inside the window.
void reference_size(int whole, int* w, int* h) {
    // For a 480-high area and a 20-high menu bar, the partial case below gives 459. Without a
    // running file the area's full height is used.
    if (whole) {
        *w = GetSystemMetrics(SM_CXSCREEN);
        *h = GetSystemMetrics(SM_CYSCREEN);
        return;
    }
    const Rect a = scr_get_area();
    *w = a.right - a.left;
    *h = a.bottom - a.top;
    RunningFile* run = open_running_file();
    const NodeId root = run->slot ? nd_get_root(run->slot) : 0;
    if (root && nd_get_prop(root, kPropMenuBar) && !nd_get_prop(root, kPropMenuOutside))
        *h -= GetSystemMetrics(SM_CYMENU) + 1;
}

// Reads the size from the packed header. A negative biHeight marks a top-down DIB, so its absolute
// value is taken. On failure 0 is returned and the outputs stay as they were.
int dib_size(MemHandle dib, int* w, int* h) {
    const auto* p = static_cast<const uint8_t*>(mem_lock(dib));
    DibView v;
    const int ok = p && dib_view_packed(p, static_cast<size_t>(mem_get_size(dib)), &v) == 0;
    if (ok) {
        *w = v.h.biWidth;
        *h = v.h.biHeight < 0 ? -v.h.biHeight : v.h.biHeight;
    }
    mem_unlock(dib);
    return ok;
}

// Steps 4 to 8 once the picture is taken: the job, the cancel dialog, the
// scale and the page.  1 when the page went out.
int print_picture(MemHandle dib, int whole) {
    HDC dc = prn_printer_dc();
    char title[64] = "";
    str_load(title, sizeof title, kTitleString, 0);
    DOCINFOA doc;
    doc.lpszDocName = title;
    // The abort procedure has to be set before StartDoc so that the spooler can call it during the
    // job. The chain stops at the first call that fails.
    if (!dc || SetAbortProc(dc, abort_proc) <= 0 || StartDocA(dc, &doc) <= 0 || StartPage(dc) <= 0) {
        if (dc) DeleteDC(dc);
        report(PRN_NO_PRINTER);
        return 0;
    }
    HWND main = main_get_window();
    if (g.cancel) {
        ShowWindow(g.cancel, SW_SHOW);
        UpdateWindow(g.cancel);
    }
    // The main window is disabled while abort_proc dispatches messages, so that input cannot start
    // another command in the middle of the print. It is enabled again before the caller destroys
    // the dialog, so that activation can return to it.
    if (main) EnableWindow(main, FALSE);
    if (g.cancel) {
        char text[128] = "";
        str_load(text, sizeof text, PRN_STRING_PRINTING, 0);
        SetDlgItemText(g.cancel, kItemText, text);
        SetDlgItemText(g.cancel, kItemDetail, "");
    }
    int ref_w = 0, ref_h = 0, dib_w = 0, dib_h = 0;
    reference_size(whole, &ref_w, &ref_h);
    int sent = 0;
    if (!prn_scale(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, HORZRES),
                   GetDeviceCaps(dc, VERTRES), ref_w, ref_h, &g.x, &g.y) ||
        !dib_size(dib, &dib_w, &dib_h)) {
        // A zero-sized presentation: nothing is printed.
        g.error = PRN_NO_TOOLS;
        AbortDoc(dc);
    } else {
        // The factors come from the reference size but are applied to the captured picture's own
        // size, with the page's top left corner as origin.
        const Rect dst{0, 0, static_cast<int>(dib_w * g.x), static_cast<int>(dib_h * g.y)};
        dib_draw_block(dc, dib, Rect{0, 0, dib_w, dib_h}, dst, SRCCOPY);
        // The flag is read again after EndPage because abort_proc can run inside it. A cancelled
        // job skips EndDoc and sets no error, so it ends without an alert.
        if (!g.cancelled && EndPage(dc) > 0 && !g.cancelled && EndDoc(dc) > 0) sent = 1;
        else if (!g.cancelled) g.error = PRN_NO_COMMUNICATION;
    }
    DeleteDC(dc);
    if (main) EnableWindow(main, TRUE);
    return sent;
}

}  // namespace

// Splits "name,driver,port": "Office,winspool,LPT1:" gives three parts, while "Office,winspool"
// fails at the second comma test. After a failure `out` may hold the parts read so far, so only
// the result tells whether it can be used.
int prn_parse_device(const char* text, PrnDevice* out) {
    *out = PrnDevice{};
    if (!text) return 0;
    const char* p = take_part(text, ',', out->name);
    if (!p || *p != ',') return 0;
    p = take_part(p + 1, ',', out->driver);
    if (!p || *p != ',') return 0;
    p = take_part(p + 1, 0, out->port);
    return p ? 1 : 0;
}

int prn_default_printer(PrnDevice* out) {
    char text[3 * (PRN_PART_MAX + 2) + 8] = "";
    const uint32_t n = GetProfileStringA("windows", "device", "", text, sizeof text);
    // A value that filled the buffer has a part longer than any allowed.
    if (n + 1 >= sizeof text) {
        *out = PrnDevice{};
        return 0;
    }
    return prn_parse_device(text, out);
}

// Shows the printer's settings dialog, starting from the settings kept from last time or else from
// the driver's defaults. Returns 1 only for OK; a cancelled dialog gives 0 without an alert.
int prn_setup() {
    PrnDevice d;
    if (!prn_default_printer(&d) || (!g.printer && !OpenPrinterA(d.name, &g.printer, nullptr))) {
        report(PRN_NO_PRINTER);
        return 0;
    }
    std::vector<BYTE> info(256);
    DWORD needed = 0;
    while (!GetPrinterA(g.printer, 2, info.data(), static_cast<DWORD>(info.size()), &needed)) {
        // A failure although the buffer was large enough is a real error; otherwise the buffer
        // grows to the size asked for and the call is repeated.
        if (needed <= info.size()) {
            report(PRN_NO_PRINTER);
            return 0;
        }
        info.resize(needed);
    }
    if (!kept()) {
        const LONG size = DocumentPropertiesA(main_get_window(), g.printer, d.name, nullptr, nullptr, 0);
        if (size < static_cast<LONG>(sizeof(DEVMODEA))) {
            report(PRN_NO_PRINTER);
            return 0;
        }
        // The size comes from the driver, since its private data follows the public DEVMODEA.
        g.devmode.assign(static_cast<size_t>(size), 0);
        new (g.devmode.data()) DEVMODEA;
        if (DocumentPropertiesA(main_get_window(), g.printer, d.name, kept(), nullptr, DM_OUT_BUFFER) < 0) {
            // Cleared so that kept() does not hand out a block the driver never filled.
            g.devmode.clear();
            report(PRN_NO_PRINTER);
            return 0;
        }
    }
    const LONG answer = DocumentPropertiesA(main_get_window(), g.printer, d.name, kept(), kept(),
                                            DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
    if (answer < 0) report(PRN_NO_PRINTER);
    return answer == IDOK ? 1 : 0;
}

void prn_release() {
    if (g.printer) ClosePrinter(g.printer);
    g.printer = 0;
    g.devmode.clear();
}

const DEVMODEA* prn_kept_settings() { return kept(); }

// Drops the kept settings when the default printer or its driver no longer matches them. A null
// section counts as a possible change, and any query that fails counts as a mismatch.
void prn_on_settings_changed(const char* section) {
    if (section && strcasecmp(section, "windows") != 0) return;
    if (!kept()) return;
    PrnDevice d;
    HANDLE h = 0;
    DEVMODEA now;
    const bool same = prn_default_printer(&d) && OpenPrinterA(d.name, &h, nullptr) &&
                      DocumentPropertiesA(0, h, d.name, &now, nullptr, DM_OUT_BUFFER) >= 0 &&
                      std::strncmp(now.dmDeviceName, kept()->dmDeviceName, CCHDEVICENAME) == 0 &&
                      now.dmSize == kept()->dmSize && now.dmDriverExtra == kept()->dmDriverExtra &&
                      now.dmDriverVersion == kept()->dmDriverVersion;
    if (h) ClosePrinter(h);
    if (!same) prn_release();
}

// A new dc for the default printer with the kept settings, or 0. The caller deletes it.
HDC prn_printer_dc() {
    PrnDevice d;
    if (!prn_default_printer(&d)) return 0;
    return CreateDCA(d.driver, d.name, d.port, kept());
}

// Scales a reference pixel to 1/96 inch, then shrinks both axes alike if the page is too small. At
// 600 dpi the factor is 6.25; a 1024 x 768 reference on a 4800 x 6400 page gives f = min(0.75,
// 1.33), so the factor becomes 6.25 * 0.99 * 0.75 = 4.64 and the width 4752, 99% of the page. A
// picture with room to spare is not enlarged.
int prn_scale(int logx, int logy, int page_w, int page_h, int ref_w, int ref_h, double* x, double* y) {
    if (ref_w <= 0 || ref_h <= 0) return 0;
    *x = logx / 96.0;
    *y = logy / 96.0;
    const double f = std::min(page_w / (ref_w * *x), page_h / (ref_h * *y));
    if (f <= 1.01) {
        *x *= 0.99 * f;
        *y *= 0.99 * f;
    }
    return 1;
}

int prn_print_screen(int whole) {
    // 1. The default printer, and whether it can take a bitmap.
    PrnDevice d;
    // An information context is enough to ask for capabilities; the dc that prints is made later
    // in print_picture.
    HDC ic = prn_default_printer(&d) ? CreateICA(d.driver, d.name, d.port, kept()) : 0;
    if (!ic) {
        report(PRN_NO_PRINTER);
        return 0;
    }
    const bool bitmaps = (GetDeviceCaps(ic, RASTERCAPS) & RC_BITBLT) != 0;
    DeleteDC(ic);
    if (!bitmaps) {
        report(PRN_NO_BITBLT);
        return 0;
    }
    // 2. The cancel dialog, shown once the job has started.
    g.cancelled = 0;
    g.error = 0;
    g.cancel = CreateDialogParam(main_get_instance(), MAKEINTRESOURCE(PRN_DIALOG_CANCEL), main_get_window(),
                                 cancel_proc, 0);
    // 3. The picture.
    const MemHandle dib = capture(whole);
    int sent = 0;
    if (!dib) g.error = PRN_NO_TOOLS;
    else sent = print_picture(dib, whole);
    mem_free(dib);
    if (g.cancel) DestroyWindow(g.cancel);
    g.cancel = 0;
    if (g.error && !g.cancelled) report(g.error);
    return sent;
}

// Returns 0 even for the message it acts on and leaves the LRESULT untouched.
int prn_window_message(HWND, UINT msg, WPARAM, LPARAM lp, LRESULT*) {
    if (msg == WM_SETTINGCHANGE) prn_on_settings_changed(reinterpret_cast<const char*>(lp));
    return 0;
}
