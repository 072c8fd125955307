// The stand-in for the print spooler: printers named in the Windows
// settings, their device settings (DEVMODE), information and printer
// device contexts, and print jobs.
//
// Printers: the default printer is "windows"/"device" ("name,driver,port");
// others may be listed in "devices" as "name=driver,port".  The driver
// chooses how pages leave:
//   - "PNGFILE": a file printer that writes each page as a PNG into the
//     folder named by the port (page1.png, page2.png ... past those there);
//     its settings come from the section "PNGFILE": "Resolution" (dpi,
//     default 300), "PaperWidth" and "PaperLength" (tenths of a millimetre,
//     default A4) and "RasterCaps" (default all bitmap capabilities);
//   - any other driver: the CUPS queue of the printer's name, at 300 dpi
//     on A4, when the program was built with libcups (otherwise there is
//     no such printer).
// A printer DC draws into a page bitmap from StartPage to EndPage; EndPage
// first calls the job's abort procedure, and a job it stops sends nothing.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gdi/gdi.h"

namespace pf {

constexpr int CCHDEVICENAME = 32;
constexpr WORD DM_SPECVERSION = 0x0401;
constexpr DWORD DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8, DM_PRINTQUALITY = 0x400, DM_YRESOLUTION = 0x2000;
// DocumentPropertiesA modes.
constexpr DWORD DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4, DM_IN_BUFFER = 8;

// A printer's device settings.  dmSize is the size of the public part,
// dmDriverExtra of the driver's private bytes after it (none here).
struct DEVMODEA {
    char dmDeviceName[CCHDEVICENAME] = {};
    WORD dmSpecVersion = DM_SPECVERSION;
    WORD dmDriverVersion = 0;
    WORD dmSize = 0;
    WORD dmDriverExtra = 0;
    DWORD dmFields = 0;
    short dmPaperLength = 0;   // tenths of a millimetre
    short dmPaperWidth = 0;
    short dmPrintQuality = 0;  // dots per inch
    short dmYResolution = 0;
};
constexpr WORD DEVMODE_SIZE = 156;

struct PRINTER_INFO_2A {
    char* pPrinterName = nullptr;
    char* pPortName = nullptr;
    char* pDriverName = nullptr;
    DEVMODEA* pDevMode = nullptr;
    DWORD Attributes = 0;
    DWORD Status = 0;
};

BOOL OpenPrinterA(const char* name, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
// Level 2 only: the record, its strings and its DEVMODE packed into the
// buffer; FALSE with *needed set when the buffer is too small.
BOOL GetPrinterA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
// Mode 0: the size of the DEVMODE.  DM_OUT_BUFFER: the current settings
// into `out` (from `in` with DM_IN_BUFFER).  DM_IN_PROMPT: the printer's
// properties dialog on them (resolution and paper size), owned by `owner`;
// the file printer asks nothing.  IDOK, IDCANCEL, or -1.
LONG DocumentPropertiesA(HWND owner, HANDLE printer, const char* device, DEVMODEA* out, const DEVMODEA* in,
                         DWORD mode);

// Information and printer contexts of (driver, device, port); 0 when no
// such printer can be reached.  GetDeviceCaps answers the printer's
// LOGPIXELSX/Y, HORZRES, VERTRES, RASTERCAPS and TECHNOLOGY (DT_RASPRINTER).
constexpr int DT_RASPRINTER = 2;
HDC CreateICA(const char* driver, const char* device, const char* port, const DEVMODEA* dm);
HDC CreateDCA(const char* driver, const char* device, const char* port, const DEVMODEA* dm);

using ABORTPROC = BOOL (*)(HDC, int);
struct DOCINFOA {
    int cbSize = 20;
    const char* lpszDocName = nullptr;
    const char* lpszOutput = nullptr;
    const char* lpszDatatype = nullptr;
    DWORD fwType = 0;
};
constexpr int SP_ERROR = -1;
int SetAbortProc(HDC dc, ABORTPROC proc);
int StartDocA(HDC dc, const DOCINFOA* doc);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

// 1 when this build can print to CUPS queues.
int prn_has_cups();

// ---- drivers (inside the module) ----
struct PrnPage;   // a finished page
namespace prn {
// The CUPS side: 1 when the queue exists; sends a PNG file as a job.
bool cups_queue_exists(const std::string& queue);
bool cups_print_png(const std::string& queue, const std::string& png_path, const std::string& title);
}  // namespace prn

}  // namespace pf
