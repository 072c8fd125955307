// The network system functions: pages and downloads through the web host,
// URL information, and the bandwidth of the player's own reads.  Their
// handlers join the system-function table from the start-up step.
#pragma once
#include <cstdint>

#include "script/ev.h"

void sfnet_install();

// Interns the symbols #piece, #external and #plugin (strings 64-66) while
// the function table is built; a string that cannot be loaded leaves its
// symbol 0.
void sfnet_init_symbols();
// 1 and the profile key 0, 1 or 2 of those symbols; 0 for any other.
int sfnet_symbol_to_key(uint32_t symbol, int32_t* key);

// Which word of the host's URL information a function wants.
enum SfUrlField { SFNET_EXISTS = 0, SFNET_SIZE = 1, SFNET_DATE = 2 };
// Asks the host about the URL of argument 0 (time-out argument 1, else 30
// seconds) and puts the picked field into *out.  The code, also reported in
// IOStatus: 8006 not a URL or no answer, 108 a file: URL refused in a
// non-trusting run (after alert 240 with `variant`).
int sfnet_url_info(int argc, ScriptValue* argv, int variant, SfUrlField field, uint32_t* out);

// Shared by the handlers (sfnet.cpp, sfnetdl.cpp).
constexpr uint32_t SFNET_SCHEMES = 7;   // http, file, https
void sfnet_report(int32_t code);
int32_t sfnet_download_background(int argc, ScriptValue* argv);
MemHandle sfnet_download(int argc, ScriptValue* argv);
