// Inside the transitions module: shared by its source files only.
#pragma once
#include <cstdint>

#include "present/fx.h"

// Sleeps until the tick on the platform's clock (peeking, never removing).
void fx_wait_until(uint32_t due);
// The wait of a block copy: until start + duration x copied / blocks.
void fx_wait_block(uint32_t start, uint32_t duration, int64_t copied, int64_t blocks);
void fx_poll_sound();
// The copy of one rectangle from the off-screen dc to the window, at the
// same place, through the blit in force.
void fx_copy(pf::HDC window, pf::HDC offscreen, int x, int y, int w, int h);
pf::BOOL fx_blit(pf::HDC dst, int x, int y, int w, int h, pf::HDC src, int sx, int sy, pf::DWORD rop);
// The run's random number (0 without a generator).
int fx_random();
// The presentation window's client size (0 x 0 without one).
void fx_client_size(int* width, int* height);
