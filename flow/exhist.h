// Navigation history: the Framework pages the user visited, most recent
// last, for going back, the Recent Pages list and the page-history system
// functions.  It is module 21 of the module-state table and lives in a
// record of the user record file, so a resumed run keeps it.
#pragma once
#include <cstdint>

#include "store/exmsg.h"

constexpr uint32_t EXHIST_CAPACITY = 100;        // pages kept
constexpr uint32_t EXHIST_BLOCK_SIZE = 400;      // bytes of the page array
constexpr int EXHIST_STATE_SIZE = 22;
// The navigation flag of a back navigation: such a page is not recorded.
constexpr uint32_t EXHIST_FLAG_BACK = 8;

// Records a page just entered; 1 when it was appended, 0 otherwise (a back
// navigation, the same page again, or no list).
int exhist_add_page(uint32_t page, uint32_t navigation_flags);
// The n-th most recent page (1 = the latest); 0 when there is none.
uint32_t exhist_get_page(uint32_t n);
// The page to go back to, one older on each call; 0 when the list is empty
// or going back has run past the oldest page.
uint32_t exhist_go_back();
// Empties the list.
void exhist_purge();

// Module 21 of the module-state table.
int exhist_module_state(ModuleStateMessage* message);
// Joins the module-state table; 0 on success.
int exhist_register();
