// The two holder objects that start-up creates and shut-down frees.  They
// are created empty; holder A owns the objects in its first and third
// fields, holder B the nodes of its list.
#pragma once
#include <cstdint>

#include "shell/mlist.h"

struct NmenuHolderA {
    ListLink* object1;
    ListLink* object2;
    ListLink* object3;
    uint16_t word1;
    uint16_t word2;
    uint16_t word3;
};

struct NmenuHolderB {
    ListLink list;
    uint16_t word1;  // 256
    uint16_t word2;  // 1
};

int nmenu_init();
void nmenu_free_holder_a();
void nmenu_free_holder_b();
NmenuHolderA* nmenu_holder_a();
NmenuHolderB* nmenu_holder_b();
