/* The player's interface for external movie drivers: shared objects named
 * "*.xmo" that export one entry point, xmo_entry, and play movie formats
 * the player does not decode itself.
 *
 *   int16_t xmo_entry(XmoContext* context, int32_t command, intptr_t argument)
 *
 * returns 0 for success.  The context is the driver's own 16 bytes inside
 * the player's movie handle (8-byte aligned, zeroed at open); discovery
 * commands pass a null context.  The argument is a pointer to the
 * command's record, or a plain value where the command says so.
 *
 * Fields are little-endian; pointer-sized fields stand where the records
 * of 32-bit builds held an address.  Window handles stay 32 bits.  Where
 * a 32-bit build passed a device context (command 23) the driver gets a
 * surface record: BGRA pixels it paints directly, clipped to `clip`.
 *
 * A driver may also export xmo_host (below): the player then hands it its
 * clock and a sound path into the player's one mixer, and asks it whether
 * its picture changed before painting again.  Drivers without it are
 * driven exactly as before. */
#ifndef L6_XMO_H
#define L6_XMO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XMO_ENTRY_NAME "xmo_entry"
#define XMO_INFO_VERSION 3

typedef struct XmoContext {
    uint64_t words[2];
} XmoContext;

typedef int16_t (*XmoEntry)(XmoContext* context, int32_t command, intptr_t argument);

/* The player's callback, handed over by command 4.  Code 0 asks the player
 * to give the keyboard focus to the window `value`; other codes are
 * ignored.  Answers 0. */
typedef int32_t (*XmoCallback)(XmoContext* context, int32_t code, uint32_t value);

/* Command numbers. */
enum {
    XMO_CMD_INFO = 1,          /* XmoInfo*, null context */
    XMO_CMD_TYPE = 2,          /* XmoTypeRecord*, null context */
    XMO_CMD_FILTER = 3,        /* XmoFilterRecord*, null context */
    XMO_CMD_OPEN = 4,          /* XmoOpenRecord* */
    XMO_CMD_CLOSE = 5,         /* 0 */
    XMO_CMD_CLOSE_END = 6,     /* 0 */
    XMO_CMD_MOVIE_INFO = 7,    /* XmoMovieInfo* */
    XMO_CMD_SOUND_MODE = 8,    /* XmoSoundMode* */
    XMO_CMD_PROPERTY = 9,      /* value: the icon's 16-bit property */
    XMO_CMD_FILE = 10,         /* XmoFileRecord* */
    XMO_CMD_OPTIONS = 11,      /* XmoOptions* */
    XMO_CMD_VISIBLE = 12,      /* value: 0 or 1 */
    XMO_CMD_SOUND = 13,        /* value: 3 to take the sound, else 0 */
    XMO_CMD_GET_FRAME = 14,    /* int32_t* out */
    XMO_CMD_OPTION = 15,       /* XmoOptionList* */
    XMO_CMD_PLAY_TO = 16,      /* XmoPlayTo* */
    XMO_CMD_SET_FRAME = 17,    /* value: the frame */
    XMO_CMD_STOP = 19,         /* value: the player's paused flag */
    XMO_CMD_IS_PLAYING = 20,   /* 0; answers 0 while playing */
    XMO_CMD_PLACE = 22,        /* XmoPlace* */
    XMO_CMD_DRAW = 23,         /* XmoDraw* */
    XMO_CMD_KEY_COLOUR = 24,   /* XmoKeyColour* */
    XMO_CMD_PALETTE = 25,      /* value: 1 when the movie owns the palette */
    XMO_CMD_INSTANCE = 26,     /* int32_t* out */
    XMO_CMD_MOUSE_FIRST = 27,  /* 27-36: XmoPoint* */
    XMO_CMD_MOUSE_LAST = 36,
    XMO_CMD_KEY_FIRST = 37,    /* 37-40: uint32_t* key (38: int16_t* word) */
    XMO_CMD_KEY_LAST = 40,
    XMO_CMD_REF_FLAG = 41,     /* 0 */
    XMO_CMD_PAUSE = 42,        /* value: the player's paused flag */
    XMO_CMD_KEY_MESSAGE = 43,  /* XmoKeyMessage* */
    XMO_CMD_CHANGED = 44       /* int32_t* out: 1 when the picture changed since
                                  the last command 23; sent only to drivers whose
                                  xmo_host answered XMO_CAN_CHANGED */
};

/* Command 1: the first word must be XMO_INFO_VERSION; the third is the
 * number of movie types. */
typedef struct XmoInfo {
    uint16_t version;
    uint16_t reserved;
    uint16_t type_count;
    uint16_t reserved2;
} XmoInfo;

/* Command 2: `index` (1..count) in, the type id out in the same word; the
 * type's name (at most 21 characters) and a value of the driver's. */
typedef struct XmoTypeRecord {
    int16_t index;
    char name[22];
    uint32_t value;
} XmoTypeRecord;

/* Command 3, after command 2 of the same index: the type's file filter in
 * the form "Description|*.ext;*.ext2|", at most 79 characters. */
typedef struct XmoFilterRecord {
    int16_t index;
    uint16_t reserved;
    char filter[80];
} XmoFilterRecord;

/* Command 4. */
typedef struct XmoOpenRecord {
    uintptr_t instance;      /* the program instance */
    uint32_t window;         /* the main window */
    uint32_t icon;           /* the Movie icon's id */
    XmoCallback callback;
    int32_t one;             /* 1 */
    int32_t zero;            /* 0 */
} XmoOpenRecord;

/* Command 7: the movie's rectangle, frame count, rate and flags (bit 0:
 * the movie wants command 23 for its drawing).  The rate sits at byte 20,
 * so the record is packed to 4. */
#pragma pack(push, 4)
typedef struct XmoMovieInfo {
    int32_t left, top, right, bottom;
    uint32_t frames;
    double rate;
    uint32_t flags;
} XmoMovieInfo;
#pragma pack(pop)

/* Command 8: 1 when the icon's sound mode is 5, else 2, in; the height of
 * the controller below the movie out. */
typedef struct XmoSoundMode {
    int16_t mode;
    int16_t height;
} XmoSoundMode;

/* Command 10: the file as a path of the host the driver runs on, and as
 * the player names it (a Windows path). */
typedef struct XmoFileRecord {
    const char* full_path;
    const char* short_path;
} XmoFileRecord;

/* Command 11, filled by the driver (the player clears it first). */
typedef struct XmoOptions {
    uint32_t word0, word4;
    uint32_t key_colour;   /* 8: not 0 asks for command 24 */
    uint32_t word12;
    uint32_t word16;       /* kept by the player */
    uint32_t sound;        /* 20: not 0: the movie has sound */
    uint32_t word24;
    uint32_t property;     /* 28: not 0 asks for command 9 */
    uint32_t mouse;        /* 32: not 0: commands 27-36 wanted */
    uint32_t keys;         /* 36: not 0: commands 37-40 and 43 wanted */
    uint32_t no_show;      /* 40: the movie shows itself */
} XmoOptions;

/* Command 15: an option for the movie.  XMO_OPTION_RATE gives the rate in
 * frames a second (negative: backwards, 0: stopped); XMO_OPTION_NONE is
 * sent at start when no rate was given. */
enum { XMO_OPTION_NONE = 0, XMO_OPTION_RATE = 1 };
typedef struct XmoOptionList {
    int32_t code;
    int32_t reserved;
    double value;
} XmoOptionList;

/* Command 16: play on to `end`; `forward` is 1 when the start frame is
 * below the end frame. */
typedef struct XmoPlayTo {
    uint32_t end;
    uint32_t forward;
} XmoPlayTo;

/* Command 22: the movie's rectangle in window coordinates and the window
 * (all zero when hidden). */
typedef struct XmoPlace {
    int32_t left, top, right, bottom;
    uint32_t window;
} XmoPlace;

/* Command 23: the surface to paint and the movie's rectangle on it.  The
 * surface holds the movie's rectangle only (its top-left pixel is the
 * rectangle's), so the rectangle is (0, 0, width, height); pixels outside
 * the clip must stay as they are. */
typedef struct XmoSurface {
    uint8_t* pixels;       /* B, G, R, A bytes per pixel */
    int32_t pitch;         /* bytes per row */
    int32_t width, height;
    int32_t clip_left, clip_top, clip_right, clip_bottom;
} XmoSurface;
typedef struct XmoDraw {
    XmoSurface* surface;
    int32_t left, top, right, bottom;
} XmoDraw;

/* Command 24: the piece's transparent colour (0x00BBGGRR). */
typedef struct XmoKeyColour {
    int16_t minus_one;
    int32_t colour;
} XmoKeyColour;

/* Commands 27-36: the mouse point. */
typedef struct XmoPoint {
    int32_t x, y;
} XmoPoint;

/* Command 43. */
typedef struct XmoKeyMessage {
    int32_t message;
    int32_t hit;
    int32_t data;
} XmoKeyMessage;

/* The player's services for drivers that export xmo_host:
 *
 *   uint32_t xmo_host(const XmoHost* host)
 *
 * called each time the player loads the library, before any movie is
 * opened; it answers the XMO_CAN_ bits of what the driver does with them.
 * The record stays valid while the library is loaded.  All calls belong to
 * the thread that calls xmo_entry. */
#define XMO_HOST_NAME "xmo_host"
#define XMO_HOST_VERSION 1
enum { XMO_CAN_CHANGED = 1 };

/* Sound goes to the player's mixer as a streamed voice of 16-bit signed
 * interleaved samples (1 or 2 channels) of `frames` frames in all.  The
 * voice asks for what it has room for (sound_room: how many frames, and
 * from which frame of the sound); the driver hands them over with
 * sound_put.  A voice starts paused at frame 0.  Voice 0 is never a
 * voice; calls with an unknown voice do nothing. */
typedef struct XmoHost {
    uint32_t size;      /* sizeof(XmoHost) */
    uint32_t version;   /* XMO_HOST_VERSION */
    uint32_t (*ticks)(void);   /* the player's millisecond clock */
    uint32_t (*sound_open)(uint32_t rate, uint32_t channels, uint32_t frames);
    uint32_t (*sound_room)(uint32_t voice, uint32_t* frame);
    int32_t (*sound_put)(uint32_t voice, uint32_t frame, const int16_t* samples, uint32_t frames);
    int32_t (*sound_play)(uint32_t voice);    /* starts, or resumes after sound_pause */
    int32_t (*sound_pause)(uint32_t voice);
    int32_t (*sound_seek)(uint32_t voice, uint32_t frame);
    uint32_t (*sound_position)(uint32_t voice);   /* the frame playing now */
    void (*sound_close)(uint32_t voice);
} XmoHost;
typedef uint32_t (*XmoHostEntry)(const XmoHost* host);

#ifdef __cplusplus
}
static_assert(sizeof(XmoContext) == 16 && alignof(XmoContext) == 8, "driver context");
static_assert(sizeof(XmoInfo) == 8, "info record");
static_assert(sizeof(XmoTypeRecord) == 28 && offsetof(XmoTypeRecord, name) == 2 &&
                  offsetof(XmoTypeRecord, value) == 24, "type record");
static_assert(sizeof(XmoFilterRecord) == 84 && offsetof(XmoFilterRecord, filter) == 4, "filter record");
static_assert(sizeof(XmoOpenRecord) == 32 && offsetof(XmoOpenRecord, callback) == 16, "open record");
static_assert(sizeof(XmoMovieInfo) == 32 && offsetof(XmoMovieInfo, frames) == 16 &&
                  offsetof(XmoMovieInfo, rate) == 20 && offsetof(XmoMovieInfo, flags) == 28, "movie information");
static_assert(sizeof(XmoSoundMode) == 4, "sound mode");
static_assert(sizeof(XmoFileRecord) == 16, "file record");
static_assert(sizeof(XmoOptions) == 44 && offsetof(XmoOptions, word16) == 16 && offsetof(XmoOptions, sound) == 20 &&
                  offsetof(XmoOptions, property) == 28 && offsetof(XmoOptions, no_show) == 40, "options record");
static_assert(sizeof(XmoOptionList) == 16, "option list");
static_assert(sizeof(XmoPlayTo) == 8, "play-to record");
static_assert(sizeof(XmoPlace) == 20, "place record");
static_assert(sizeof(XmoSurface) == 40 && sizeof(XmoDraw) == 24, "draw record");
static_assert(sizeof(XmoKeyColour) == 8 && offsetof(XmoKeyColour, colour) == 4, "key colour");
static_assert(sizeof(XmoPoint) == 8 && sizeof(XmoKeyMessage) == 12, "event records");
#endif

#endif
