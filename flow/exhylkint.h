// The navigation module's parts: the search run (exhylks.cpp), the found
// list and the module's state (exhylkf.cpp), the highlight and the
// remembered dialog places (exhylk.cpp).
#pragma once
#include <cstdint>

#include "store/nd.h"

// Empties the found list without touching the highlight (a new search).
void exhylk_empty_found();
// 1 when an entry of the list names the page.
int exhylk_page_listed(int32_t page);
void exhylk_set_highlight_flag(int on);
// The remembered places of dialogs 100-102 {left, top, width, height}
// (screen coordinates); zero sizes mean none.
int32_t (*exhylk_places())[4];

// Search variables and the running search back to nothing; the hooks and
// the variables' owner in and out.
void exhylk_search_reset();
int exhylk_install_search();
void exhylk_remove_search();
