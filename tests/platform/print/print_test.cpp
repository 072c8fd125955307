// The spooler stand-in: printers from the Windows settings, their settings
// and properties dialog, printer contexts and their caps, and jobs of the
// file printer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend/backend.h"
#include "platform/print/print.h"
#include "platform/sys/profile.h"
#include "platform/ui/dlg.h"
#include "platform/ui/uihook.h"
#include "tests/common/printfix.h"

namespace {

using namespace pf;

// Adds nothing to its base, so the settings and file_printer helpers and the pages directory that
// the tests below use are inherited.
class PrintSpooler : public l6test::PrintWorld {};

TEST_F(PrintSpooler, PrintersComeFromTheSettings) {
    settings("[windows]\ndevice=Office,CUPS,usb:\n[devices]\nPages=PNGFILE,/tmp\n");
    HANDLE h = 0;
    ASSERT_TRUE(OpenPrinterA("Office", &h, nullptr));
    DWORD needed = 0;
    // The sizing call: with no buffer it fails but reports the bytes needed. That is more than the
    // bare structure, because the strings and the device mode its pointers lead to share the
    // buffer. So info is valid only while buf lives.
    EXPECT_FALSE(GetPrinterA(h, 2, nullptr, 0, &needed));
    ASSERT_GT(needed, sizeof(PRINTER_INFO_2A));
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterA(h, 2, buf.data(), needed, &needed));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    EXPECT_STREQ(info->pPrinterName, "Office");
    EXPECT_STREQ(info->pDriverName, "CUPS");
    EXPECT_STREQ(info->pPortName, "usb:");
    EXPECT_STREQ(info->pDevMode->dmDeviceName, "Office");
    EXPECT_TRUE(ClosePrinter(h));
    ASSERT_TRUE(OpenPrinterA("Pages", &h, nullptr)) << "a printer of the devices list";
    ClosePrinter(h);
    EXPECT_FALSE(OpenPrinterA("Nowhere", &h, nullptr));
    // h still held the closed handle of Pages, so the zero shows that a failed open clears the
    // handle.
    EXPECT_EQ(h, 0u);
}

// What the modal hook does to a dialog: the text for its resolution field, null to leave the field
// alone, and the command id of the button to press.
struct DialogAnswer {
    const char* dpi;
    int button;
};

// The hook gets the address of a DialogAnswer, which must outlive the dialog call. The text goes
// in before the button is sent, since confirming takes what the field then holds.
void answer(HWND dlg, const UiShown&, void* data) {
    const auto* a = static_cast<const DialogAnswer*>(data);
    if (a->dpi) SetDlgItemText(dlg, 101, a->dpi);
    SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(a->button), 0);
}

TEST_F(PrintSpooler, ThePropertiesDialogChangesTheSettingsWhenConfirmed) {
    settings("[windows]\ndevice=Office,CUPS,usb:\n");
    HANDLE h = 0;
    ASSERT_TRUE(OpenPrinterA("Office", &h, nullptr));
    EXPECT_EQ(DocumentPropertiesA(0, h, "Office", nullptr, nullptr, 0), DEVMODE_SIZE);
    DEVMODEA dm;
    ASSERT_EQ(DocumentPropertiesA(0, h, "Office", &dm, nullptr, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(dm.dmPrintQuality, 300);
    DialogAnswer ok{"600", IDOK};
    ui_set_modal_hook(answer, &ok);
    // dm is both input and output: it enters with 300 and leaves with the 600 typed into the
    // field, in both resolution members.
    EXPECT_EQ(DocumentPropertiesA(0, h, "Office", &dm, &dm, DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.dmYResolution, 600);
    // One entry proves that the two earlier calls, made without DM_IN_PROMPT, showed no dialog.
    ASSERT_EQ(ui_shown().size(), 1u);
    EXPECT_EQ(ui_shown()[0].caption, "Office Properties");
    DialogAnswer cancel{"1200", IDCANCEL};
    ui_set_modal_hook(answer, &cancel);
    EXPECT_EQ(DocumentPropertiesA(0, h, "Office", &dm, &dm, DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER), IDCANCEL);
    EXPECT_EQ(dm.dmPrintQuality, 600) << "cancelled: unchanged";
    ClosePrinter(h);
}

TEST_F(PrintSpooler, AFilePrinterWritesEachPageAsAPng) {
    file_printer(500, 300);   // 50 x 30 mm at 96 dpi
    HDC ic = CreateICA("PNGFILE", "Pages", pages.c_str(), nullptr);
    ASSERT_NE(ic, 0u);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 96);
    // Sizes are in tenths of a millimetre and pixels are rounded down: 50 / 25.4 * 96 = 188.98
    // gives 188, and 30 / 25.4 * 96 = 113.4 gives 113.
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 188);
    EXPECT_EQ(GetDeviceCaps(ic, VERTRES), 113);
    EXPECT_NE(GetDeviceCaps(ic, RASTERCAPS) & RC_BITBLT, 0);
    EXPECT_EQ(StartDocA(ic, nullptr), SP_ERROR) << "an information context prints nothing";
    DeleteDC(ic);

    HDC dc = CreateDCA("PNGFILE", "Pages", pages.c_str(), nullptr);
    ASSERT_NE(dc, 0u);
    DOCINFOA doc;
    doc.lpszDocName = "Lumora";
    ASSERT_GT(StartDocA(dc, &doc), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        RECT r{10, 10, 50, 30};
        HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
        FillRect(dc, &r, b);
        DeleteObject(b);
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    Surface s;
    ASSERT_TRUE(surface_load_png(s, pages + "/page1.png"));
    EXPECT_EQ(s.width, 188);
    EXPECT_EQ(s.height, 113);
    // (20, 20) lies inside the filled rectangle, and (60, 60) lies past its right and bottom
    // edges, so it shows the untouched white paper.
    EXPECT_EQ(s.at(20, 20), pixel_from_colorref(RGB(200, 0, 0)));
    EXPECT_EQ(s.at(60, 60), pixel_from_colorref(RGB(255, 255, 255)));
    EXPECT_TRUE(std::filesystem::exists(pages + "/page2.png"));
}

// A global, because an abort procedure receives no user data through which a test could pass its
// answer.
BOOL g_abort_answer = TRUE;
BOOL abort_answer(HDC, int) { return g_abort_answer; }

TEST_F(PrintSpooler, AnAbortProcedureThatSaysStopSendsNothing) {
    file_printer(500, 300);
    HDC dc = CreateDCA("PNGFILE", "Pages", pages.c_str(), nullptr);
    ASSERT_NE(dc, 0u);
    g_abort_answer = FALSE;
    EXPECT_GT(SetAbortProc(dc, abort_answer), 0);
    ASSERT_GT(StartDocA(dc, nullptr), 0);
    ASSERT_GT(StartPage(dc), 0);
    // The refusal surfaces here, not at StartPage, and it ends the whole job, so EndDoc fails as
    // well and no page file is left.
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR) << "the job is over";
    DeleteDC(dc);
    EXPECT_FALSE(std::filesystem::exists(pages + "/page1.png"));
    g_abort_answer = TRUE;
}

TEST_F(PrintSpooler, UnreachablePrintersHaveNoContexts) {
    settings("[windows]\ndevice=Ghost,SomeDriver,LPT9:\n");
    // With CUPS present the outcome is left unchecked.
    if (!prn_has_cups()) {
        EXPECT_EQ(CreateICA("SomeDriver", "Ghost", "LPT9:", nullptr), 0u);
    }
    // The file driver and an existing directory are not enough: the settings above list only
    // Ghost, so the name Missing is refused.
    EXPECT_EQ(CreateDCA("PNGFILE", "Missing", "/tmp", nullptr), 0u);
}

}  // namespace
