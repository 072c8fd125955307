/* The test video driver: one player type, "Test Player", and one overlay
 * type, "Test Overlay", over a pretend videodisc.  Every command is logged
 * as a line to the file that L6_VDR_LOG names, so tests can compare what
 * the player asked for.
 *
 * The pretend disc has L6_VDR_FRAMES frames (54000 when unset).  A search
 * or play keeps the player busy for L6_VDR_BUSY polls (command 15; 2 when
 * unset).  While it plays, each poll moves the frame counter by the set
 * speed towards the end frame, which it reaches when the busy polls end.  L6_VDR_FAIL names commands to fail,
 * as a comma-separated list of numbers.
 *
 * Built three ways: the good driver; TESTVDR_VERSION set to report another
 * interface version; TESTVDR_NO_ENTRY to export no entry point. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vdo.h"

#ifndef TESTVDR_VERSION
#define TESTVDR_VERSION VDO_VERSION
#endif

#define EXPORT __attribute__((visibility("default")))

static const char* kPlayerName = "Test Player";
static const char* kOverlayName = "Test Overlay";

static struct {
    int32_t frame;
    int32_t target;
    int32_t speed;
    int32_t playing;
    int32_t busy;
} disc = {1, 1, 3, 0, 0};

static int32_t env_int(const char* name, int32_t fallback) {
    const char* v = getenv(name);
    return v && *v ? (int32_t)atol(v) : fallback;
}

static int fails(int32_t command) {
    const char* v = getenv("L6_VDR_FAIL");
    char number[16];
    while (v && *v) {
        size_t n = strcspn(v, ",");
        if (n < sizeof number) {
            memcpy(number, v, n);
            number[n] = 0;
            if (atol(number) == command) return 1;
        }
        v += n;
        if (*v == ',') ++v;
    }
    return 0;
}

static void log_line(const char* text) {
    const char* path = getenv("L6_VDR_LOG");
    FILE* f;
    if (!path || !*path) return;
    f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s\n", text);
    fclose(f);
}

static void start_busy(void) { disc.busy = env_int("L6_VDR_BUSY", 2); }

static int32_t last_frame(void) { return env_int("L6_VDR_FRAMES", 54000); }

/* One poll of a playing disc: a step of `speed` frames towards the target. */
static void advance(void) {
    if (!disc.playing) return;
    if (disc.frame < disc.target) {
        disc.frame += disc.speed;
        if (disc.frame > disc.target) disc.frame = disc.target;
    } else if (disc.frame > disc.target) {
        disc.frame -= disc.speed;
        if (disc.frame < disc.target) disc.frame = disc.target;
    }
    if (disc.frame == disc.target) disc.playing = 0;
}

static void copy_name(char* out, const char* name) {
    strncpy(out, name, VDO_NAME_CHARS);
    out[VDO_NAME_CHARS] = 0;
}

static int16_t answer(void* context, int32_t command, intptr_t argument, char* line, size_t size) {
    switch (command) {
    case VDO_TYPE_NAME: {
        VdoTypeName* t = (VdoTypeName*)argument;
        copy_name(t->name, t->kind == VDO_KIND_PLAYER ? kPlayerName : kOverlayName);
        snprintf(line, size, "%s 0 %d %d", context ? "ctx" : "null", t->index, t->kind);
        return 0;
    }
    case VDO_OPEN:
        snprintf(line, size, "player 1 %s", (const char*)argument);
        return 0;
    case VDO_PLAYER_INFO:
    case VDO_OVERLAY_INFO:
        if (command == VDO_OVERLAY_INFO) ((VdoOverlayInfo*)argument)->chroma_key = 1;
        snprintf(line, size, "%s %d", context ? "overlay" : "null", command);
        return 0;
    case VDO_PLAY: {
        const VdoPlay* p = (const VdoPlay*)argument;
        disc.target = (int32_t)p->end_frame;
        disc.playing = 1;
        start_busy();
        snprintf(line, size, "player 4 %u %u %u", p->end_frame, p->normal, p->reverse);
        return 0;
    }
    case VDO_SEARCH:
        disc.frame = disc.target = (int32_t)argument;
        disc.playing = 0;
        start_busy();
        snprintf(line, size, "player 5 %ld", (long)argument);
        return 0;
    case VDO_STEP_FORWARD:
    case VDO_STEP_BACK:
        disc.frame += command == VDO_STEP_FORWARD ? 1 : -1;
        snprintf(line, size, "player %d", command);
        return 0;
    case VDO_STOP:
        disc.playing = 0;
        disc.busy = 0;
        snprintf(line, size, "player 8");
        return 0;
    case VDO_SPEED:
        disc.speed = (int32_t)argument;
        snprintf(line, size, "player 9 %ld", (long)argument);
        return 0;
    case VDO_READY:
        if (argument) *(int16_t*)argument = 0;
        snprintf(line, size, "player 13");
        return 0;
    case VDO_FRAME:
        if (argument) *(uint32_t*)argument = (uint32_t)disc.frame;
        snprintf(line, size, "player 14 %d", disc.frame);
        return 0;
    case VDO_BUSY:
        advance();
        if (disc.busy > 0 && --disc.busy == 0 && disc.playing) {
            disc.frame = disc.target;   /* the play is done */
            disc.playing = 0;
        }
        snprintf(line, size, "player 15 %d%s", disc.frame, disc.busy > 0 ? " busy" : "");
        return (int16_t)(disc.busy > 0 ? 1 : 0);
    case VDO_LAST_FRAME:
        if (argument) *(uint32_t*)argument = (uint32_t)last_frame();
        snprintf(line, size, "player 16");
        return 0;
    case VDO_INFO: {
        VdoInfo* i = (VdoInfo*)argument;
        i->version = TESTVDR_VERSION;
        i->player_types = 1;
        i->overlay_types = 1;
        snprintf(line, size, "%s 17", context ? "ctx" : "null");
        return 0;
    }
    case VDO_TEXT: {
        const VdoText* t = (const VdoText*)argument;
        snprintf(line, size, "player 18 %s %u %u", t->text, t->number, t->sound);
        return 0;
    }
    case VDO_SEND: {
        const VdoSend* s = (const VdoSend*)argument;
        /* The reply fills the whole buffer: the player must bound it. */
        memset(s->reply, 'r', VDO_REPLY_SIZE);
        memcpy(s->reply, "ok ", 3);
        snprintf(line, size, "player 20 %s %u", s->text, s->number);
        return 0;
    }
    case VDO_CHROMA_KEY: {
        const VdoChromaKey* k = (const VdoChromaKey*)argument;
        snprintf(line, size, "overlay 28 %u %06x", k->palette_index, k->rgb);
        return 0;
    }
    case VDO_PLACE: {
        const VdoPlace* p = (const VdoPlace*)argument;
        snprintf(line, size, "overlay 29 %d %d %d %d", p->left, p->top, p->right, p->bottom);
        return 0;
    }
    default:
        snprintf(line, size, "%s %d %ld", command >= VDO_OVERLAY_OPEN ? "overlay" : "player", command,
                 (long)argument);
        return 0;
    }
}

/* Without the entry the same code is exported under another name. */
#ifndef TESTVDR_NO_ENTRY
#define TESTVDR_ENTRY vdo_entry
#else
#define TESTVDR_ENTRY testvdr_entry
#endif

EXPORT int16_t TESTVDR_ENTRY(void* context, int32_t command, intptr_t argument) {
    char line[400] = "";
    int16_t status = answer(context, command, argument, line, sizeof line);
    if (fails(command)) {
        status = 7;
        strncat(line, " failed", sizeof line - strlen(line) - 1);
    }
    if (line[0]) log_line(line);
    return status;
}
