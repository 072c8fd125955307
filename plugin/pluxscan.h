// The Plux scanner: new and changed Plux files are loaded and registered
// in a process of the player's own (the player started again with the
// switch below), so that a Plux whose loading crashes, hangs or ends its
// process costs the player nothing but that Plux.  The scanner loads the
// files one after the other, under a time limit each, and says what it
// found for each file on its answer pipe:
//
//   'H' u32 PLUXSCAN_MAGIC u32 PLUXSCAN_VERSION   once, first
//   'B' u32 index                                 before file `index` is loaded
//   'R' u32 index u32 status u32 length, length bytes (pluxwire.h)
//                                                 what file `index` gave
//   'E'                                           all files done
//
// (integers little-endian; status 0 is a clean scan, else the Vea result
// that kept the file from loading).  A file whose scan crashes, hangs,
// ends the scanner, or answers out of turn is bad; the files after it are
// scanned by a new scanner.  The player reads every answer as untrusted.
#pragma once
#include <cstdint>
#include <vector>

// The scanner's switch, first on its command line, followed by the
// player's process id and the files' paths, or by PLUXSCAN_FED alone: the
// scanner then starts at once and reads its files from its input, as
//
//   u32 count, then count times: u32 length, length bytes of path
//
// (at most PLUXSCAN_MAX_FILES paths of at most PLUXSCAN_MAX_PATH bytes;
// input that ends early or breaks a limit means nothing to scan).  A
// player that is sure to scan starts its scanner that way first thing, so
// that the scanner's own start runs beside the player's.
constexpr const char* PLUXSCAN_SWITCH = "--l6-plux-scan";
constexpr const char* PLUXSCAN_FED = "-";
constexpr uint32_t PLUXSCAN_MAX_FILES = 4096;
constexpr uint32_t PLUXSCAN_MAX_PATH = 4096;
constexpr uint32_t PLUXSCAN_MAGIC = 0x5350364Cu;   // "L6PS"
constexpr uint32_t PLUXSCAN_VERSION = 1;
// Longest answer of one file.
constexpr uint32_t PLUXSCAN_MAX_ANSWER = 4u << 20;
// The time one file may take, unless the test switch L6_PLUX_SCAN_MS sets
// another (50 ms to 60 s).
constexpr uint32_t PLUXSCAN_LIMIT_MS = 4000;

// Makes the Vea runtime's scans use the scanner.
void pluxscan_install();
void pluxscan_remove();
// Starts a fed scanner now, for the first scan of this run to use; the
// scan ends it when it is not needed.
void pluxscan_prestart();
// Ends a scanner started ahead that no scan used.
void pluxscan_release();
// Tests: the program started as the scanner (null or empty: this program
// itself).
void pluxscan_set_program(const char* path);
uint32_t pluxscan_limit_ms();

// Appends a word as the scanner's answers and input carry it.
void pluxscan_put_u32(std::vector<uint8_t>* out, uint32_t v);

// The scanner's own entry (argv as main has it); its exit code.
int pluxscan_child_main(int argc, char** argv);
