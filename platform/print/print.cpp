// Printers, their settings and print jobs (see print.h).
#include "platform/print/print.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/sys/handle.h"
#include "platform/sys/lasterror.h"
#include "platform/sys/profile.h"
#include "platform/ui/dlg.h"

namespace pf {

namespace {

// Looks printers up in the profile settings and runs print jobs on memory DCs. A Printer found by
// name goes either behind a handle, for the settings calls, or into a Job kept in g_jobs under its
// DC, where the capability and job calls find it. A job runs StartDocA, StartPage, EndPage,
// EndDoc, and the in_doc and in_page flags refuse other orders. StartPage selects a page-sized
// bitmap into the DC; EndPage reads it back and sends it as a PNG to a folder or a CUPS queue.
constexpr const char* kFileDriver = "PNGFILE";
constexpr int kAllBitmapCaps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;

struct Printer {
    std::string name, driver, port;
    bool file() const { return driver == kFileDriver; }
};

std::string trim(std::string s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string profile(const char* section, const char* key) {
    char buf[512] = {};
    GetProfileStringA(section, key, "", buf, sizeof buf);
    return buf;
}

// "driver,port" (devices) or "name,driver,port" (the default).
bool split(const std::string& text, std::string* parts, int count) {
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        // The last part takes the rest of the text, later commas included: with count 2,
        // "PNGFILE,/a,b" gives "PNGFILE" and "/a,b". Too few commas, or a part that is empty once
        // trimmed, fails the whole text.
        const size_t comma = i + 1 < count ? text.find(',', at) : std::string::npos;
        if (i + 1 < count && comma == std::string::npos) return false;
        parts[i] = trim(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (parts[i].empty()) return false;
        at = comma + 1;
    }
    return true;
}

bool find_printer(const char* name, Printer* out) {
    if (!name || !*name) return false;
    std::string d[3];
    // The default printer's own line wins over an entry of the same name in "devices".
    if (split(profile("windows", "device"), d, 3) && d[0] == name) {
        *out = Printer{d[0], d[1], d[2]};
        return true;
    }
    std::string e[2];
    if (split(profile("devices", name), e, 2)) {
        *out = Printer{name, e[0], e[1]};
        return true;
    }
    return false;
}

// A file printer counts as reachable without a look at its folder; any other driver needs a CUPS
// queue with the printer's name, whatever its port says.
bool reachable(const Printer& p) {
    if (p.file()) return true;
    return prn_has_cups() && prn::cups_queue_exists(p.name);
}

// The printer's own settings.
DEVMODEA defaults_of(const Printer& p) {
    DEVMODEA dm;
    // Copies at most 31 characters; the zeroed array supplies the terminator.
    std::strncpy(dm.dmDeviceName, p.name.c_str(), CCHDEVICENAME - 1);
    dm.dmSize = DEVMODE_SIZE;
    dm.dmDriverVersion = p.file() ? 0x0100 : 0x0200;
    dm.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PRINTQUALITY | DM_YRESOLUTION;
    const char* s = kFileDriver;
    // The clamp runs before the narrowing to short, so a large setting cannot wrap: 40000 becomes
    // 2400.
    dm.dmPrintQuality = static_cast<short>(p.file() ? std::clamp<int>(GetProfileIntA(s, "Resolution", 300), 1, 2400) : 300);
    dm.dmYResolution = dm.dmPrintQuality;
    dm.dmPaperWidth = static_cast<short>(p.file() ? std::clamp<int>(GetProfileIntA(s, "PaperWidth", 2100), 10, 10000) : 2100);
    dm.dmPaperLength = static_cast<short>(p.file() ? std::clamp<int>(GetProfileIntA(s, "PaperLength", 2970), 10, 10000) : 2970);
    return dm;
}

// ---- printer handles ----

uint32_t close_printer(void* object) {
    delete static_cast<Printer*>(object);
    return 0;
}

Printer* printer_of(HANDLE h) { return static_cast<Printer*>(handle_object(h, HandleKind::Other)); }

// ---- the properties dialog: resolution and paper size ----

constexpr int kItemName = 100, kItemDpi = 101, kItemWidth = 102, kItemLength = 103;

DlgTemplate properties_template(const std::string& name) {
    DlgTemplate t;
    t.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 200, t.cy = 104, t.points = 8, t.face = "Helv";
    t.caption = name + " Properties";
    auto item = [&](int id, const char* cls, const std::string& text, int x, int y, int cx, int cy, DWORD style) {
        t.items.push_back(DlgItemTemplate{WS_CHILD | WS_VISIBLE | style, 0, x, y, cx, cy, id, cls, text});
    };
    item(kItemName, "static", name, 8, 8, 184, 10, SS_LEFT);
    // Labels take the id -1. The edits start empty, and properties_proc fills them from the
    // DEVMODE.
    item(-1, "static", "Resolution (dpi):", 8, 26, 100, 10, SS_LEFT);
    item(kItemDpi, "edit", "", 112, 24, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    item(-1, "static", "Paper width (0.1 mm):", 8, 42, 100, 10, SS_LEFT);
    item(kItemWidth, "edit", "", 112, 40, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    item(-1, "static", "Paper length (0.1 mm):", 8, 58, 100, 10, SS_LEFT);
    item(kItemLength, "edit", "", 112, 56, 80, 12, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL);
    item(IDOK, "button", "OK", 88, 82, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON);
    item(IDCANCEL, "button", "Cancel", 142, 82, 50, 14, WS_TABSTOP | BS_PUSHBUTTON);
    return t;
}

intptr_t properties_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* dm = reinterpret_cast<DEVMODEA*>(lp);
        // lp is the address of DocumentPropertiesA's local DEVMODE, kept with the dialog for the
        // OK branch. It stays valid because the modal call returns before that local goes away.
        dlg_set_user(dlg, static_cast<LONG_PTR>(lp));
        SetDlgItemInt(dlg, kItemDpi, static_cast<UINT>(dm->dmPrintQuality), FALSE);
        SetDlgItemInt(dlg, kItemWidth, static_cast<UINT>(dm->dmPaperWidth), FALSE);
        SetDlgItemInt(dlg, kItemLength, static_cast<UINT>(dm->dmPaperLength), FALSE);
        return 1;
    }
    if (msg != WM_COMMAND) return 0;
    const int id = static_cast<int>(wp & 0xFFFF);
    if (id == IDOK) {
        auto* dm = reinterpret_cast<DEVMODEA*>(dlg_get_user(dlg));
        BOOL ok[3] = {};
        const UINT dpi = GetDlgItemInt(dlg, kItemDpi, &ok[0], FALSE);
        const UINT w = GetDlgItemInt(dlg, kItemWidth, &ok[1], FALSE);
        const UINT l = GetDlgItemInt(dlg, kItemLength, &ok[2], FALSE);
        // Each value is judged on its own: with 3000 dpi and width 2000 the old resolution stays,
        // the width changes and the dialog still closes with IDOK. The ranges are those of
        // defaults_of and fit a short.
        if (ok[0] && dpi >= 1 && dpi <= 2400) dm->dmPrintQuality = dm->dmYResolution = static_cast<short>(dpi);
        if (ok[1] && w >= 10 && w <= 10000) dm->dmPaperWidth = static_cast<short>(w);
        if (ok[2] && l >= 10 && l <= 10000) dm->dmPaperLength = static_cast<short>(l);
        EndDialog(dlg, IDOK);
    } else if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
    }
    (void)lp;
    return 1;
}

// ---- printer and information contexts ----

struct Job {
    Printer printer;
    DEVMODEA dm;
    bool info = false;         // an information context: no drawing, no jobs
    ABORTPROC abort = nullptr;
    bool in_doc = false, in_page = false;
    std::string doc;
    int pages = 0;
    // Set from StartPage until drop_page, which puts `old` back into the DC.
    HBITMAP page = 0;
    HGDIOBJ old = 0;
};
// Owns the Job of each printer or information DC. job_destroyed removes the entry, and job_of
// answers null for other DCs.
std::map<HDC, std::unique_ptr<Job>> g_jobs;

Job* job_of(HDC dc) {
    auto it = g_jobs.find(dc);
    return it == g_jobs.end() ? nullptr : it->second.get();
}

// An inch is 254 tenths of a millimetre, and the fraction is dropped: A4 at 300 dpi gives 2100 *
// 300 / 254 = 2480 pixels across and 2970 * 300 / 254 = 3507 down.
int page_width(const Job& j) { return static_cast<int>(int64_t{j.dm.dmPaperWidth} * j.dm.dmPrintQuality / 254); }
int page_height(const Job& j) { return static_cast<int>(int64_t{j.dm.dmPaperLength} * j.dm.dmYResolution / 254); }

int job_caps(HDC dc, int index) {
    const Job* j = job_of(dc);
    if (!j) return 0;
    switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case LOGPIXELSX: return j->dm.dmPrintQuality;
    case LOGPIXELSY: return j->dm.dmYResolution;
    case HORZRES: return page_width(*j);
    case VERTRES: return page_height(*j);
    case HORZSIZE: return j->dm.dmPaperWidth / 10;
    case VERTSIZE: return j->dm.dmPaperLength / 10;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case RASTERCAPS:
        return j->printer.file() ? static_cast<int>(GetProfileIntA(kFileDriver, "RasterCaps", kAllBitmapCaps))
                                 : kAllBitmapCaps;
    default: return 0;
    }
}

void drop_page(Job& j, HDC dc) {
    if (!j.page) return;
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC. Clearing j.page afterwards makes a second call do nothing.
    SelectObject(dc, j.old);
    DeleteObject(j.page);
    j.page = 0;
}

void job_destroyed(HDC dc) {
    // The page goes first, since drop_page needs the handles held in the Job that erase deletes.
    if (Job* j = job_of(dc)) drop_page(*j, dc);
    g_jobs.erase(dc);
}

const GdiDevice kPrinterDevice{job_caps, job_destroyed};

HDC make_dc(const char* device, const DEVMODEA* dm, bool info) {
    Printer p;
    if (!find_printer(device, &p) || !reachable(p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HDC dc = CreateCompatibleDC(0);
    if (!dc) return 0;
    auto j = std::make_unique<Job>();
    j->printer = p;
    j->dm = dm ? *dm : defaults_of(p);
    // One value of zero or less discards the caller's settings as a whole, not just that field, so
    // no factor of the page size is zero or negative. dmFields is not consulted.
    if (j->dm.dmPrintQuality <= 0 || j->dm.dmYResolution <= 0 || j->dm.dmPaperWidth <= 0 || j->dm.dmPaperLength <= 0)
        j->dm = defaults_of(p);
    j->info = info;
    // The Job is in the map before the device is attached, so the device's callbacks can find it
    // by DC.
    g_jobs[dc] = std::move(j);
    gdi_set_dc_device(dc, &kPrinterDevice);
    return dc;
}

// A finished page leaves through the printer's driver.
bool send_page(Job& j, HDC dc) {
    Surface s(page_width(j), page_height(j));
    (void)dc;
    const LONG bytes = static_cast<LONG>(s.pixels.size() * 4);
    std::vector<uint8_t> bits(static_cast<size_t>(bytes));
    // The buffer has four bytes for each pixel, 2480 * 3507 * 4 = 34789440 for A4 at 300 dpi. Any
    // other count read means a failure or another pixel layout, and the page is not sent.
    if (GetBitmapBits(j.page, bytes, bits.data()) != bytes) return false;
    // The bitmap holds blue, green, red and a fourth byte that is ignored; alpha is forced to
    // opaque. Bytes 10 20 30 00 (hex) become 0xFF302010.
    for (size_t i = 0; i < s.pixels.size(); ++i)
        s.pixels[i] = 0xFF000000u | (uint32_t{bits[4 * i + 2]} << 16) | (uint32_t{bits[4 * i + 1]} << 8) | bits[4 * i];
    ++j.pages;
    if (j.printer.file()) {
        // The next free page<n>.png of the folder.
        for (int n = 1; n < 100000; ++n) {
            // Numbering starts at 1 for each page and fills gaps: with page1.png and page3.png
            // there, the next page is page2.png. Pages of earlier jobs are therefore kept.
            const std::string path = j.printer.port + "/page" + std::to_string(n) + ".png";
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                std::fclose(f);
                continue;
            }
            return surface_save_png(s, path);
        }
        return false;
    }
    char tmpl[] = "/tmp/l6printXXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    // mkstemp is used to reserve a unique name; the PNG is then written by path, so the descriptor
    // is not needed.
    close(fd);
    const std::string path = std::string(tmpl);
    // Each page goes to CUPS as a print job of its own, under the document's title. The file is
    // removed whether or not saving and printing worked.
    bool ok = surface_save_png(s, path) && prn::cups_print_png(j.printer.name, path, j.doc);
    std::remove(path.c_str());
    return ok;
}

}  // namespace

BOOL OpenPrinterA(const char* name, HANDLE* out, void*) {
    if (out) *out = 0;
    Printer p;
    // Reachability is not tested here: a printer whose queue is missing still opens, and
    // GetPrinterA reports it as offline.
    if (!out || !find_printer(name, &p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = handle_register(HandleKind::Other, new Printer(p), close_printer);
    return *out != 0;
}

BOOL ClosePrinter(HANDLE h) { return printer_of(h) ? CloseHandle(h) : FALSE; }

BOOL GetPrinterA(HANDLE h, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    const Printer* p = printer_of(h);
    if (!p || level != 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The 3 counts the terminators of the three strings: "PNG", "/out" and "PNGFILE" take 3 + 4 +
    // 7 + 3 = 17 bytes. The copying below must stay in step with this sum.
    const size_t strings = p->name.size() + p->port.size() + p->driver.size() + 3;
    const DWORD want = static_cast<DWORD>(sizeof(PRINTER_INFO_2A) + sizeof(DEVMODEA) + strings);
    if (needed) *needed = want;
    if (!buffer || size < want) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* info = new (buffer) PRINTER_INFO_2A;
    auto* dm = new (buffer + sizeof(PRINTER_INFO_2A)) DEVMODEA(defaults_of(*p));
    char* at = reinterpret_cast<char*>(buffer + sizeof(PRINTER_INFO_2A) + sizeof(DEVMODEA));
    // Copies a string with its terminator, moves `at` past it and returns where it starts. The
    // record's pointers thus lead into the caller's buffer and last as long as it does.
    auto put = [&at](const std::string& s) {
        char* start = at;
        std::memcpy(at, s.c_str(), s.size() + 1);
        at += s.size() + 1;
        return start;
    };
    info->pPrinterName = put(p->name);
    info->pPortName = put(p->port);
    info->pDriverName = put(p->driver);
    info->pDevMode = dm;
    info->Status = reachable(*p) ? 0 : 0x80;   // offline
    return TRUE;
}

LONG DocumentPropertiesA(HWND owner, HANDLE h, const char*, DEVMODEA* out, const DEVMODEA* in, DWORD mode) {
    const Printer* p = printer_of(h);
    if (!p) return -1;
    if (mode == 0) return DEVMODE_SIZE;
    DEVMODEA dm = (mode & DM_IN_BUFFER) && in ? *in : defaults_of(*p);
    // Settings made for another printer are replaced by this one's defaults. Just 31 characters
    // are compared, as many as dmDeviceName holds beside its terminator.
    if (std::strncmp(dm.dmDeviceName, p->name.c_str(), CCHDEVICENAME - 1) != 0) dm = defaults_of(*p);
    LONG answer = IDOK;
    // The file printer has no settings of its own to ask about.
    if ((mode & DM_IN_PROMPT) && !p->file()) {
        // The dialog edits the local copy, so on cancel or failure the function returns before
        // `out` is touched.
        const std::vector<uint8_t> t = dlg_build_template(properties_template(p->name));
        answer = static_cast<LONG>(DialogBoxIndirectParam(0, t.data(), t.size(), owner, properties_proc,
                                                          reinterpret_cast<LPARAM>(&dm)));
        if (answer != IDOK) return answer < 0 ? -1 : answer;
    }
    if ((mode & DM_OUT_BUFFER) && out) *out = dm;
    return answer;
}

HDC CreateICA(const char*, const char* device, const char*, const DEVMODEA* dm) { return make_dc(device, dm, true); }
HDC CreateDCA(const char*, const char* device, const char*, const DEVMODEA* dm) { return make_dc(device, dm, false); }

int SetAbortProc(HDC dc, ABORTPROC proc) {
    Job* j = job_of(dc);
    if (!j || j->info) return SP_ERROR;
    j->abort = proc;
    return 1;
}

int StartDocA(HDC dc, const DOCINFOA* doc) {
    Job* j = job_of(dc);
    if (!j || j->info || j->in_doc) return SP_ERROR;
    j->in_doc = true;
    // A missing title is kept as an empty string, so `doc` may be null.
    j->doc = doc && doc->lpszDocName ? doc->lpszDocName : "";
    return 1;
}

int StartPage(HDC dc) {
    Job* j = job_of(dc);
    if (!j || !j->in_doc || j->in_page) return SP_ERROR;
    // The bitmap is made compatible with the screen, not with dc: a new memory DC holds a
    // monochrome bitmap, and one made to match it would have no colour.
    HDC screen = GetDC(0);
    j->page = CreateCompatibleBitmap(screen, page_width(*j), page_height(*j));
    ReleaseDC(0, screen);
    if (!j->page) return SP_ERROR;
    j->old = SelectObject(dc, j->page);
    // A new bitmap's content is not blank paper, so it is whitened before the caller draws.
    PatBlt(dc, 0, 0, page_width(*j), page_height(*j), WHITENESS);
    j->in_page = true;
    return 1;
}

int EndPage(HDC dc) {
    Job* j = job_of(dc);
    if (!j || !j->in_page) return SP_ERROR;
    // Cleared before the abort procedure runs, so the page counts as ended on every path below,
    // even when sending fails.
    j->in_page = false;
    // The spooler asks the abort procedure before it sends the page.
    if (j->abort && !j->abort(dc, 0)) {
        drop_page(*j, dc);
        // Stopping the page ends the document too: a later StartPage or EndDoc gets SP_ERROR until
        // StartDocA is called again. A failed send, by contrast, leaves the document open.
        j->in_doc = false;
        return SP_ERROR;
    }
    const bool sent = send_page(*j, dc);
    drop_page(*j, dc);
    return sent ? 1 : SP_ERROR;
}

int EndDoc(HDC dc) {
    Job* j = job_of(dc);
    if (!j || !j->in_doc || j->in_page) return SP_ERROR;
    // Nothing is left to send, since each page went out in its own EndPage.
    j->in_doc = false;
    return 1;
}

int AbortDoc(HDC dc) {
    Job* j = job_of(dc);
    if (!j) return SP_ERROR;
    // Discards just the page being drawn; pages already sent are not recalled. Without an open
    // document this still succeeds.
    drop_page(*j, dc);
    j->in_doc = j->in_page = false;
    return 1;
}

}  // namespace pf
