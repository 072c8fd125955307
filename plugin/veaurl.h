// Opening a URL in the user's browser (IVeaOpenUrl).  The browser is
// xdg-open, started with the URL as its one argument and no shell between;
// only http and https URLs are opened, since xdg-open also starts local
// programs and files.
#pragma once
#include "plugin/include/vea.h"

// The longest URL handed to the browser.
constexpr int VEAURL_MAX = 2047;

// 0 when started; VEA_E_INVALID_ARG for a URL that is not opened (and
// nothing started); VEA_E_NOT_READY when there is no browser.
VeaResult veaurl_open(const char* url);
// Start-up: fills the class table's row of the interface.
void veaurl_install();
