// Shared between the cursor module's files.
#pragma once
#include "platform/win/types.h"

// A new cursor of the program's own resource id (120 to 123), else 0.
pf::HCURSOR curs_make_program_cursor(int id);
