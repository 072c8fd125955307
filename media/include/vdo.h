/* Video overlay drivers: the binary interface between the player and a
 * "vdr" library.  A driver exports one C entry point, vdo_entry, and answers
 * numbered commands with a 16-bit status, 0 for success.
 *
 * The player gives each driver a context area of VDO_CONTEXT_SIZE bytes
 * (the player's and the overlay's are separate), which the driver may use
 * as it likes, for example to keep a pointer there.  Discovery calls made
 * while the user picks a driver pass a null context.
 *
 * The records below keep their fields in a fixed order; texts and windows
 * take pointer-sized fields.  Records the player reads back are cleared by
 * the player before the call.  Texts a driver writes are bounded by their
 * arrays; the player copies them with those bounds whatever was written. */
#ifndef L6_VDO_H
#define L6_VDO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VDO_ENTRY_NAME "vdo_entry"
#define VDO_VERSION 2
#define VDO_CONTEXT_SIZE 8
#define VDO_NAME_CHARS 21      /* a type's name, without its NUL */
#define VDO_REPLY_SIZE 256     /* command 20's reply buffer */

/* int16_t vdo_entry(void* context, int32_t command, intptr_t argument).
 * The argument is a number or the address of the command's record. */
typedef int16_t (*VdoEntryFn)(void* context, int32_t command, intptr_t argument);

/* Commands. */
enum {
    VDO_TYPE_NAME = 0,     /* both: VdoTypeName */
    VDO_OPEN = 1,          /* player: the port text ("Com1") */
    VDO_CLOSE = 2,         /* player */
    VDO_PLAYER_INFO = 3,   /* player, discovery: VdoPlayerInfo */
    VDO_PLAY = 4,          /* player: VdoPlay */
    VDO_SEARCH = 5,        /* player: frame (at least 1) */
    VDO_STEP_FORWARD = 6,  /* player */
    VDO_STEP_BACK = 7,     /* player */
    VDO_STOP = 8,          /* player */
    VDO_SPEED = 9,         /* player: 1 slow .. 3 normal .. 5 fast */
    VDO_PICTURE = 10,      /* player: 0 off, 1 on */
    VDO_SOUND = 11,        /* player: the icon's sound setting */
    VDO_CHANNELS = 12,     /* player: bit 0 channel 1, bit 1 channel 2 */
    VDO_READY = 13,        /* player: int16_t* out word; status 0 when ready */
    VDO_FRAME = 14,        /* player: uint32_t* out, the current frame */
    VDO_BUSY = 15,         /* player: status not 0 while busy */
    VDO_LAST_FRAME = 16,   /* player: uint32_t* out, the disc's last frame */
    VDO_INFO = 17,         /* both, null context in discovery: VdoInfo */
    VDO_TEXT = 18,         /* player: VdoText */
    VDO_RESET = 19,        /* player: a run is deleted or restarted */
    VDO_SEND = 20,         /* player: VdoSend */
    VDO_OVERLAY_OPEN = 25,
    VDO_OVERLAY_CLOSE = 26,
    VDO_OVERLAY_INFO = 27, /* overlay: VdoOverlayInfo */
    VDO_CHROMA_KEY = 28,   /* overlay: VdoChromaKey */
    VDO_PLACE = 29         /* overlay: VdoPlace; a zero rectangle hides */
};

/* Type kinds of command 0. */
#define VDO_KIND_PLAYER 1
#define VDO_KIND_OVERLAY 2

/* Command 0: the name of type `index` (1-based) of the given kind. */
typedef struct VdoTypeName {
    int16_t index;
    int16_t kind;
    char name[VDO_NAME_CHARS + 1];
} VdoTypeName;

/* Command 3: a player type's description; hidden types are not offered. */
typedef struct VdoPlayerInfo {
    int16_t reserved;
    int16_t index;
    uint8_t driver_data[28];
    uint32_t hide;
} VdoPlayerInfo;

/* Command 4. */
typedef struct VdoPlay {
    uint32_t end_frame;    /* 1 to 65535 */
    uint32_t normal;       /* play at normal speed */
    uint32_t reverse;
} VdoPlay;

/* Command 17: the driver's version (VDO_VERSION) and its type counts. */
typedef struct VdoInfo {
    int16_t version;
    int16_t reserved;
    int16_t player_types;
    int16_t overlay_types;
    uint8_t driver_data[8];
} VdoInfo;

#pragma pack(push, 1)
/* Command 18: show a text. */
typedef struct VdoText {
    const char* text;
    uint16_t number;
    uint32_t sound;        /* the current Video icon's sound setting, or 0 */
} VdoText;

/* Command 27: after opening, a chroma-key word of 0 says the overlay has
 * no chroma key; in discovery, hidden types are not offered. */
typedef struct VdoOverlayInfo {
    int16_t index;
    uint32_t chroma_key;
    uint8_t driver_data[12];
    uint32_t hide;
} VdoOverlayInfo;

/* Command 28. */
typedef struct VdoChromaKey {
    uint16_t palette_index;
    uint32_t rgb;
} VdoChromaKey;
#pragma pack(pop)

/* Command 20: the driver writes its reply (at most 255 characters and a
 * NUL) into a cleared VDO_REPLY_SIZE-byte buffer. */
typedef struct VdoSend {
    const char* text;
    uint32_t number;
    char* reply;
} VdoSend;

/* Command 29: the picture's rectangle in screen coordinates, the
 * presentation window (a 32-bit window handle) and the program instance. */
typedef struct VdoPlace {
    int32_t left, top, right, bottom;
    uintptr_t window;
    uintptr_t instance;
} VdoPlace;

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(VdoTypeName) == 26, "VdoTypeName");
static_assert(sizeof(VdoPlayerInfo) == 36 && offsetof(VdoPlayerInfo, hide) == 32, "VdoPlayerInfo");
static_assert(sizeof(VdoPlay) == 12, "VdoPlay");
static_assert(sizeof(VdoInfo) == 16, "VdoInfo");
static_assert(offsetof(VdoText, number) == sizeof(void*) && sizeof(VdoText) == sizeof(void*) + 6, "VdoText");
static_assert(offsetof(VdoOverlayInfo, chroma_key) == 2 && offsetof(VdoOverlayInfo, hide) == 18 &&
              sizeof(VdoOverlayInfo) == 22, "VdoOverlayInfo");
static_assert(sizeof(VdoChromaKey) == 6, "VdoChromaKey");
static_assert(offsetof(VdoSend, reply) == 2 * sizeof(void*), "VdoSend");
static_assert(offsetof(VdoPlace, window) == 16 && sizeof(VdoPlace) == 16 + 2 * sizeof(void*), "VdoPlace");
#endif

#endif
