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

/* Window messages to the presentation window (the runtime record's
 * window), sent from within the player's process only. */
#define L6UC_MSG_CREATE_OBJECT 0x6000   /* wParam layer, lParam L6ucCreate* */
#define L6UC_MSG_DELETE_OBJECT 0x6001   /* lParam the object's id */
#define L6UC_MSG_COMMAND 0x6002         /* wParam code, lParam L6ucCommand* */
#define L6UC_MSG_INVALIDATE 0x6003      /* lParam L6ucInvalidate* */
#define L6UC_MSG_GET_PALETTE 0x6004
#define L6UC_MSG_SET_PALETTE 0x6005     /* wParam palette, lParam flags */
#define L6UC_MSG_PIECE_PALETTE 0x6006
#define L6UC_MSG_COMPILE 0x6007         /* lParam L6ucExpression* */
#define L6UC_MSG_EVALUATE 0x6008
#define L6UC_MSG_COMPILE_EVALUATE 0x6009
#define L6UC_MSG_ERASE_FLAG 0x600A      /* wParam flag, lParam icon number */
#define L6UC_MSG_GET_VARIABLE 0x600B    /* lParam L6ucVariable* */
#define L6UC_MSG_SET_VARIABLE 0x600C
#define L6UC_MSG_STOP_SOUND 0x600D

/* Value kinds of expressions and variables. */
#define L6UC_KIND_TEXT 0
#define L6UC_KIND_INTEGER 1
#define L6UC_KIND_REAL 2
#define L6UC_KIND_ANY 3

typedef union L6ucValue {
    L6ucHandle handle;      /* text read: a block the library frees */
    const char* text;       /* text assigned */
    int32_t integer;
    double real;
} L6ucValue;

/* A display object drawn by a library's entry point. */
typedef struct L6ucCreate {
    uint32_t size;          /* sizeof(L6ucCreate), or without `name` */
    const char* path;       /* the library */
    const char* entry;      /* its entry point ("@n": ordinal n) */
    int32_t bounds[4];      /* left, top, right, bottom */
    int32_t kind;
    const void* data;
    uint32_t length;        /* of the data, at most 1024 */
    const char* name;
} L6ucCreate;

typedef struct L6ucCommand {
    uint32_t object;
    uint32_t value;         /* low 16 bits, sign extended */
    int32_t argument;
} L6ucCommand;

typedef struct L6ucInvalidate {
    uint32_t object;
    uint32_t list;          /* 2 the first update list, else the second */
    int32_t rect[4];
} L6ucInvalidate;

typedef struct L6ucExpression {
    const char* text;
    L6ucHandle block;       /* the compiled block */
    uint32_t block_size;
    uint32_t error_position;
    uint32_t error_length;
    int32_t kind;
    L6ucValue value;
} L6ucExpression;

typedef struct L6ucVariable {
    const char* name;
    const char* title;      /* the icon whose variable is meant, or null */
    uint32_t icon;          /* that icon's id when no title is given, or 0 */
    uint32_t flags;         /* bit 0: create it when assigning */
    int32_t kind;
    L6ucValue value;
} L6ucVariable;

/* What a library-drawn display object draws into (code 2): 32-bit BGRA
 * pixels of the object's bounds, rows `pitch` pixels apart, and the part
 * to draw (left, top, right, bottom; object coordinates). */
typedef struct L6ucSurface {
    uint32_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
    int32_t clip[4];
} L6ucSurface;

/* The parameter block the object's entry point receives with each code:
 * intptr_t (*entry)(L6ucObject* block, int32_t code). */
typedef struct L6ucObject {
    uint32_t size;          /* sizeof(L6ucObject) */
    uint32_t object;        /* the display object's id */
    int32_t icon;           /* the owning icon's number */
    uint32_t window;        /* the presentation window */
    intptr_t value;         /* by code: for code 2 an L6ucSurface* */
    int32_t argument;
    int32_t bounds[4];
    const void* data;
    uint32_t length;
    const char* name;
    uint32_t reserved;      /* 0 */
} L6ucObject;

typedef intptr_t (*L6ucObjectEntry)(L6ucObject* block, int32_t code);

/* The value of codes 10 (set a property) and 11 (get one; the answer is a
 * text handle from l6uc_mem_alloc, or 0), sent to the object whose name
 * the piece's SetProperty or GetProperty names. */
typedef struct L6ucProperty {
    const char* property;
    const char* value;      /* code 10 only */
} L6ucProperty;

#ifdef __cplusplus
}
static_assert(sizeof(L6ucRuntime) == 20, "the runtime record keeps its size");
#else
_Static_assert(sizeof(L6ucRuntime) == 20, "the runtime record keeps its size");
#endif

#endif
