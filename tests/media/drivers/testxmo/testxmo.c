/* A movie driver for the tests: two movie types, ".tmv" and ".tm2"/".tm3".
 * A "movie file" is text, one setting a line:
 *
 *   frames 10        rate 20         size 320 240     sound 1
 *   mouse 1          keys 1          flags 1          noshow 1
 *   keycolour 1      property 1      controller 16    instance 4660
 *   fail 11          (that command answers 9; 11 also leaves garbage)
 *   still 1          (playing, it stays on its frame)
 *
 * With L6_XMO_TYPES=long, the type names and filters fill their fields
 * with no terminating NUL.  With L6_XMO_HOST=1 its xmo_host takes the
 * player's services and it answers command 44 (whether its frame moved
 * since it last painted); otherwise xmo_host declines them and it is
 * driven as a driver without it.
 *
 * Playing moves one frame each time the player asks whether the movie
 * still plays (command 20).  Drawing paints the current frame's colour:
 * red = frame * 25, green = 255 - frame * 25, blue = 64 (mod 256).  Every
 * command is logged, one line each, to the file L6_XMO_LOG names. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xmo.h"

#define EXPORT __attribute__((visibility("default")))

/* The first rows hold settings from the movie file, the last row the playing state. The record is
   allocated zeroed, so a setting the file leaves out is 0, apart from instance, which has its own
   default. */
typedef struct Movie {
    int frames, width, height;
    double rate;
    int sound, mouse, keys, flags, noshow, keycolour, property, controller, instance, fail, still;
    int current, end, forward, playing, changed;
} Movie;

/* The attribute lets the compiler check the arguments against the format; it sits on a separate
   declaration because GCC does not take it there on a definition. */
static void logf_(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* The file is opened for appending and closed again for each line, so a line is written out by the
   time the command returns. Without a log path, or when the file cannot be opened, the line is
   dropped silently. */
static void logf_(const char* fmt, ...) {
    const char* path = getenv("L6_XMO_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
}

/* The context holds the Movie pointer as raw bytes in its words, so it is copied out rather than
   read through a cast. A zeroed context gives NULL, which xmo_entry takes as not open. */
static Movie* movie_of(XmoContext* c) {
    Movie* m = NULL;
    if (c) memcpy(&m, &c->words[0], sizeof m);
    return m;
}

/* Fails only when the file cannot be opened. A value that does not parse ends the reading but
   keeps the settings read so far, and an unknown key with a whole number is skipped. */
static int read_movie(Movie* m, const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    char key[32];
    while (fscanf(f, "%31s", key) == 1) {
        if (!strcmp(key, "size")) {
            if (fscanf(f, "%d %d", &m->width, &m->height) != 2) break;
        } else if (!strcmp(key, "rate")) {
            char text[32];
            if (fscanf(f, "%31s", text) != 1) break;
            /* A NaN rate lets a test hand the player a number for which every ordered comparison
               is false. */
            m->rate = strcmp(text, "nan") ? atof(text) : NAN;
        } else {
            int v = 0;
            if (fscanf(f, "%d", &v) != 1) break;
            if (!strcmp(key, "frames")) m->frames = v;
            else if (!strcmp(key, "sound")) m->sound = v;
            else if (!strcmp(key, "mouse")) m->mouse = v;
            else if (!strcmp(key, "keys")) m->keys = v;
            else if (!strcmp(key, "flags")) m->flags = v;
            else if (!strcmp(key, "noshow")) m->noshow = v;
            else if (!strcmp(key, "keycolour")) m->keycolour = v;
            else if (!strcmp(key, "property")) m->property = v;
            else if (!strcmp(key, "controller")) m->controller = v;
            else if (!strcmp(key, "instance")) m->instance = v;
            else if (!strcmp(key, "fail")) m->fail = v;
            else if (!strcmp(key, "still")) m->still = v;
        }
    }
    fclose(f);
    return 1;
}

/* Types are counted from 1, so entry 0 is only a filler and the index can be used as it comes. */
static const char* const kNames[3] = {"", "Test Movie", "Other Test Movie"};
static const char* const kFilters[3] = {"", "Test movies (*.tmv)|*.tmv|", "Other movies|*.tm2;*.tm3|"};

static int long_texts(void) {
    const char* v = getenv("L6_XMO_TYPES");
    return v && !strcmp(v, "long");
}

/* Answers the questions that come without a context, before any movie exists. Other commands get
   1. */
static int16_t discovery(int32_t command, intptr_t argument) {
    if (command == XMO_CMD_INFO) {
        XmoInfo* info = (XmoInfo*)argument;
        info->version = XMO_INFO_VERSION;
        info->type_count = 2;
        logf_("1");
        return 0;
    }
    if (command == XMO_CMD_TYPE) {
        XmoTypeRecord* t = (XmoTypeRecord*)argument;
        /* The index is both question and answer, so it is read before it is overwritten: asking
           for type 2 returns index 102 and value 0x1002. */
        int i = t->index;
        logf_("2 %d", i);
        if (i < 1 || i > 2) return 1;
        strcpy(t->name, kNames[i]);
        /* L6_XMO_TYPES=long: texts that fill their fields with no end. */
        if (long_texts()) memset(t->name, 'N', sizeof t->name);
        t->index = (int16_t)(100 + i);
        t->value = 0x1000u + (uint32_t)i;
        return 0;
    }
    if (command == XMO_CMD_FILTER) {
        XmoFilterRecord* r = (XmoFilterRecord*)argument;
        logf_("3 %d", r->index);
        if (r->index < 1 || r->index > 2) return 1;
        strcpy(r->filter, kFilters[r->index]);
        if (long_texts()) memset(r->filter, 'F', sizeof r->filter);
        return 0;
    }
    return 1;
}

static void paint(Movie* m, XmoDraw* d) {
    XmoSurface* s = d->surface;
    /* The casts wrap the colours: frame 3 gives red 75 and green 180, frame 11 gives red 19 (275 -
       256) and green 236 (-20 + 256). */
    const uint8_t red = (uint8_t)(m->current * 25), green = (uint8_t)(255 - m->current * 25);
    for (int y = d->top; y < d->bottom; ++y) {
        /* Both the clip and the surface's own size are tested, so a clip larger than the surface
           cannot lead to writes outside it. Right and bottom edges are exclusive. */
        if (y < s->clip_top || y >= s->clip_bottom || y < 0 || y >= s->height) continue;
        for (int x = d->left; x < d->right; ++x) {
            if (x < s->clip_left || x >= s->clip_right || x < 0 || x >= s->width) continue;
            /* Four bytes a pixel, in the order blue, green, red, alpha. The checks above leave x
               and y non-negative, so the casts keep their values. */
            uint8_t* p = s->pixels + (size_t)y * (size_t)s->pitch + (size_t)x * 4;
            p[0] = 64;
            p[1] = green;
            p[2] = red;
            p[3] = 255;
        }
    }
}

/* Handles the commands for an open movie; xmo_entry has already dealt with opening, closing and
   the commands set to fail. */
static int16_t play(Movie* m, int32_t command, intptr_t argument) {
    switch (command) {
    case XMO_CMD_MOVIE_INFO: {
        XmoMovieInfo* i = (XmoMovieInfo*)argument;
        i->left = 0;
        i->top = 0;
        i->right = m->width;
        i->bottom = m->height;
        i->frames = (uint32_t)m->frames;
        i->rate = m->rate;
        i->flags = (uint32_t)m->flags;
        logf_("7");
        return 0;
    }
    case XMO_CMD_SOUND_MODE: {
        XmoSoundMode* s = (XmoSoundMode*)argument;
        logf_("8 %d", s->mode);
        s->height = (int16_t)m->controller;
        return 0;
    }
    case XMO_CMD_OPTIONS: {
        XmoOptions* o = (XmoOptions*)argument;
        logf_("11");
        /* This failure is made here and not in xmo_entry because the record must be spoiled too: a
           player that reads it in spite of the 9 picks up garbage. */
        if (m->fail == 11) {
            memset(o, 0xA5, sizeof *o);
            return 9;
        }
        o->key_colour = (uint32_t)m->keycolour;
        o->word16 = 7;
        o->sound = (uint32_t)m->sound;
        o->property = (uint32_t)m->property;
        o->mouse = (uint32_t)m->mouse;
        o->keys = (uint32_t)m->keys;
        o->no_show = (uint32_t)m->noshow;
        return 0;
    }
    case XMO_CMD_GET_FRAME:
        *(int32_t*)argument = m->current;
        logf_("14 %d", m->current);
        return 0;
    case XMO_CMD_OPTION: {
        XmoOptionList* l = (XmoOptionList*)argument;
        logf_("15 %d %g", l->code, l->value);
        return 0;
    }
    /* Only notes the goal. No frame moves until the player polls with XMO_CMD_IS_PLAYING. */
    case XMO_CMD_PLAY_TO: {
        XmoPlayTo* p = (XmoPlayTo*)argument;
        logf_("16 %u %u", p->end, p->forward);
        m->end = (int)p->end;
        m->forward = (int)p->forward;
        m->playing = 1;
        return 0;
    }
    case XMO_CMD_SET_FRAME:
        logf_("17 %d", (int)argument);
        /* With 10 frames, 0 to 9 are accepted. A refused frame is already in the log, but the
           current one stays. */
        if (argument < 0 || argument >= m->frames) return 1;
        /* Compared before the assignment, so setting the frame already shown does not count as a
           change. */
        if (m->current != (int)argument) m->changed = 1;
        m->current = (int)argument;
        return 0;
    case XMO_CMD_STOP:
        logf_("19 %d", (int)argument);
        m->playing = 0;
        return 0;
    /* Here 0 means still playing and 1 means stopped. Playing from frame 0 to 2, two polls step to
       1 and 2 and return 0; the third finds the end and returns 1. The log shows the frame before
       the step. */
    case XMO_CMD_IS_PLAYING:
        logf_("20 %d", m->current);
        if (!m->playing) return 1;
        if (m->current == m->end) {
            m->playing = 0;
            return 1;
        }
        /* A still movie keeps answering that it plays while neither its frame nor the changed mark
           moves. */
        if (!m->still) {
            m->current += m->forward ? 1 : -1;
            m->changed = 1;
        }
        return 0;
    case XMO_CMD_PLACE: {
        XmoPlace* p = (XmoPlace*)argument;
        logf_("22 %d %d %d %d %s", p->left, p->top, p->right, p->bottom, p->window ? "window" : "none");
        return 0;
    }
    case XMO_CMD_DRAW: {
        XmoDraw* d = (XmoDraw*)argument;
        logf_("23 %d %d %d %d frame %d", d->left, d->top, d->right, d->bottom, m->current);
        paint(m, d);
        /* Only drawing clears the mark; asking with XMO_CMD_CHANGED leaves it, so repeated
           questions get the same answer. */
        m->changed = 0;
        return 0;
    }
    case XMO_CMD_KEY_COLOUR: {
        XmoKeyColour* k = (XmoKeyColour*)argument;
        logf_("24 %d 0x%06x", k->minus_one, (unsigned)k->colour);
        return 0;
    }
    case XMO_CMD_CHANGED:
        *(int32_t*)argument = m->changed;
        logf_("44 %d", m->changed);
        return 0;
    case XMO_CMD_INSTANCE:
        *(int32_t*)argument = m->instance;
        logf_("26");
        return 0;
    case XMO_CMD_KEY_MESSAGE: {
        XmoKeyMessage* k = (XmoKeyMessage*)argument;
        logf_("43 %d %d %d", k->message, k->hit, k->data);
        /* Returning the command's own number, as the mouse commands below do, lets a test tell
           that the driver's answer came back. */
        return 43;
    }
    default:
        break;
    }
    if (command >= XMO_CMD_MOUSE_FIRST && command <= XMO_CMD_MOUSE_LAST) {
        XmoPoint* p = (XmoPoint*)argument;
        logf_("%d %d %d", command, p->x, p->y);
        return (int16_t)command;
    }
    if (command >= XMO_CMD_KEY_FIRST && command <= XMO_CMD_KEY_LAST) {
        /* The argument points to a 16-bit value for this one command and to a 32-bit value for the
           others in the range, so each is read at its own width. */
        if (command == XMO_CMD_KEY_FIRST + 1) logf_("%d %d", command, *(int16_t*)argument);
        else logf_("%d 0x%x", command, *(uint32_t*)argument);
        return 0;
    }
    /* Commands with a plain value. */
    logf_("%d %ld", command, (long)argument);
    return 0;
}

/* Returning 0 declines the services. They are taken only when the variable is exactly "1" and the
   version matches; the host pointer itself is not kept. */
EXPORT uint32_t xmo_host(const XmoHost* host) {
    const char* v = getenv("L6_XMO_HOST");
    if (!v || strcmp(v, "1") || !host || host->version != XMO_HOST_VERSION) return 0;
    logf_("host");
    return XMO_CAN_CHANGED;
}

/* The order of the checks matters: no context means discovery, opening creates the Movie, and any
   other command on a context without one gets 1. */
EXPORT int16_t xmo_entry(XmoContext* context, int32_t command, intptr_t argument) {
    if (!context) return discovery(command, argument);
    Movie* m = movie_of(context);
    if (command == XMO_CMD_OPEN) {
        XmoOpenRecord* o = (XmoOpenRecord*)argument;
        logf_("4 icon %u one %d", o->icon, o->one);
        /* Refused before anything is allocated, so a bad open leaves the context untouched. */
        if (!o->callback || o->one != 1) return 1;
        m = (Movie*)calloc(1, sizeof *m);
        if (!m) return 8;
        /* 0x1234 is 4660; an instance line in the movie file replaces it. */
        m->instance = 0x1234;
        memcpy(&context->words[0], &m, sizeof m);
        return 0;
    }
    if (!m) return 1;
    if (command == XMO_CMD_FILE) {
        XmoFileRecord* f = (XmoFileRecord*)argument;
        /* Only the file name is logged, so the log does not depend on the directory a test uses. */
        const char* slash = strrchr(f->full_path, '/');
        logf_("10 %s", slash ? slash + 1 : f->full_path);
        return read_movie(m, f->full_path) ? 0 : 2;
    }
    /* This is where the Movie is freed; XMO_CMD_CLOSE only logs. Zeroing the context makes later
       commands find no movie instead of a freed one. */
    if (command == XMO_CMD_CLOSE_END) {
        logf_("6");
        free(m);
        memset(context, 0, sizeof *context);
        return 0;
    }
    if (command == XMO_CMD_CLOSE) {
        logf_("5");
        return 0;
    }
    /* Tested after the open, file and close commands, so a fail setting cannot block those or keep
       the Movie from being freed. */
    if (m->fail == command && command != XMO_CMD_OPTIONS) {
        logf_("%d failed", command);
        return 9;
    }
    return play(m, command, argument);
}
