// The PrintScreen system function: refused in non-trusting mode (alert 240,
// variant 14); otherwise, while the run is not suspended and the printer's
// properties are confirmed, pending changes are painted and the
// presentation printed.
#pragma once

constexpr int SF_PRINT_SCREEN = 31079;
// Joins the system-function table (start-up).
void sfprint_register();
