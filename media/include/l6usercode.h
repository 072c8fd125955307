/* The player's interface for user code libraries: what a library may call
 * back into the player, and the records it is handed.  User code is an ELF
 * shared object loaded into the player's process; these functions are the
 * only symbols the player program exports to it.
 *
 * Memory handles are the player's movable blocks: 32-bit numbers, locked
 * around use.  A function that returns text gives back a handle allocated
 * here holding a NUL-terminated string, and the player takes it over.
 * Handles the player hands out to user code (the text of an expression's
 * or a variable's value) are freed by the library with l6uc_mem_free.
 *
 * Fields are little-endian; pointer-sized fields stand where the records
 * of 32-bit builds held an address.  Window handles stay 32 bits. */
#ifndef L6USERCODE_H
#define L6USERCODE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t L6ucHandle;

/* Allocation flags: movable is implied; zero-fill on request. */
#define L6UC_MEM_ZEROINIT 0x40u

/* A new block of `size` bytes (0 gives an 8-byte block); 0 when out of
 * memory. */
L6ucHandle l6uc_mem_alloc(uint32_t flags, uint32_t size);
/* The block's address until the matching unlock; null for a handle that
 * was not given to user code, or is already freed. */
void* l6uc_mem_lock(L6ucHandle handle);
/* 1 when a lock was dropped, else 0. */
int l6uc_mem_unlock(L6ucHandle handle);
/* The block's size in bytes; 0 for a handle that is not user code's. */
uint32_t l6uc_mem_size(L6ucHandle handle);
/* Frees the block: 0 when freed, else the handle given back. */
L6ucHandle l6uc_mem_free(L6ucHandle handle);
/* Sends a window message within the process and returns its result. */
intptr_t l6uc_send_message(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* The runtime record a function whose prototype starts with "A" receives
 * as its first argument: 20 bytes. */
typedef struct L6ucRuntime {
    uint32_t size;          /* 20 */
    uint32_t window;        /* the presentation window */
    uint32_t reserved[3];   /* 0 */
} L6ucRuntime;

#ifdef __cplusplus
}
static_assert(sizeof(L6ucRuntime) == 20, "the runtime record keeps its size");
#else
_Static_assert(sizeof(L6ucRuntime) == 20, "the runtime record keeps its size");
#endif

#endif
