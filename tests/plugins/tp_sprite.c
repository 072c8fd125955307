/*
 * tp_sprite: an asset Plux for the tests ("TestSprite"), built from vea.h
 * alone.
 *
 * The asset keeps two properties, "color" (0xRRGGBB) and "count", which it
 * saves as its stored properties (with "caps" after them when set), and a pattern as its media data: its
 * bounds (top, left, bottom, right) and a stripe width, 20 bytes in all.
 * Its function "bump" adds its argument (1 without one) to the count.  It
 * watches its icon's property number 2 and remembers the last notice.
 *
 * Its actor draws the pattern: vertical stripes of the colour on white,
 * shifted by one stripe at each idle step, with one black 6x6 square per
 * click along the top edge.  It draws into a bitmap of its own (a kind-2
 * target) and blits it into the context it is given, takes clicks on its
 * rectangle, reports what changed through the update region, and keeps
 * its click count through persistence.  Slots 3-5 answer "clicks" and
 * "steps", set "clicks", and run "reset" and "add".  Each click it takes
 * also goes to the piece as the event "Clicked", with the click count as
 * its argument, through the sprite services' event interface.
 *
 * The Plux also supplies the local-file class, which reads a file from
 * its host path.  Properties the tests use as knobs: "propsize",
 * "mediasize", "mediaerror", "changed", "caps", "drawmethod", "boundscalls",
 * "ticks" (its actors keep the host's idle steps going) and "noticed"; the actor also answers "created" (notice 14 seen) and
 * "lastkey" (character x 1000 + key code of the last key event).  The
 * asset keeps its colour and count through persistence.
 *
 * Built with TP_IN_PROCESS, the entry points get the prefix tp_sprite_
 * and nothing is exported, so that a test can register the classes as an
 * in-process provider.
 */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vea.h"

#ifdef TP_IN_PROCESS
#define TS_ENTRY(name) tp_sprite_##name
#define TS_EXPORT
#else
#define TS_ENTRY(name) name
#define TS_EXPORT VEA_EXPORT
#endif

/* {7E1A0031-0000-4000-8000-0000000000xx}: 01 the asset, 02 the
   registration class, 03 the actor, 04 a second asset under the same name,
   05 an asset registered with actor type 0, 06 the same asset under the
   name "QuickTimeMedia". */
static const VeaGuid kClassAsset = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
static const VeaGuid kClassReg = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x02);
static const VeaGuid kClassActor = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x03);
static const VeaGuid kClassTwin = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x04);
static const VeaGuid kClassQuiet = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x05);
static const VeaGuid kClassMovie = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x06);
static const VeaGuid kClassFile = VEA_CLSID_LOCAL_FILE;
static const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
static const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;
static const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;
static const VeaGuid kIidAsset = VEA_IID_ASSET;
static const VeaGuid kIidActor = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x13);
static const VeaGuid kIidPersist = VEA_IID_PERSIST;
static const VeaGuid kIidFile = VEA_IID_LOCAL_FILE;
static const VeaGuid kIidStream = VEA_IID_STREAM;
static const VeaGuid kIidIcon = VEA_IID_ASSET_ICON;
static const VeaGuid kHostClass = VEA_CLSID_HOST_CALLBACK;
static const VeaGuid kIidValues = VEA_IID_VALUES;
static const VeaGuid kIidDraw = VEA_IID_DRAW_SERVICES;
static const VeaGuid kIidNotify = VEA_IID_NOTIFY;
static const VeaGuid kIidSpriteEvents = VEA_IID_SPRITE_EVENTS;
static const VeaGuid kNotifyDisplay = VEA_NOTIFY_DISPLAY;

/* Counts assets, actors and local files together: each init function raises it and the matching
   destroy function lowers it. */
static int g_live = 0;

static int same(const VeaGuid* a, const VeaGuid* b) { return memcmp(a, b, sizeof *a) == 0; }
/* The top byte is widened to unsigned first, since shifting it by 24 as a signed int could run
   into the sign bit. */
static uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
/* Writes the low byte first whatever the machine's own order, which is what get32 reads back. The
   saved data and the bitmap header both use it. */
static void put32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

/* An interface embedded in its instance, which counts for it. */
typedef struct Face {
    /* First, so that a pointer to a Face can pass as an interface pointer, whose first word is its
       method table. */
    const void* vt;
    /* The way back to the whole object. The init functions must set it before the face is handed
       out, since each method begins by following it. */
    VeaClassInstance* owner;
} Face;
/* Treats the instance itself as an interface, so its own QueryInterface, AddRef and Release do the
   work for its faces. */
static VeaUnknown* owner_of(void* self) { return (VeaUnknown*)((Face*)self)->owner; }
/* Asks the instance, so that any face can lead to the object's other interfaces. */
static VeaResult face_query(void* self, const VeaGuid* iid, void** out) {
    return owner_of(self)->vt->QueryInterface(owner_of(self), iid, out);
}
/* A face has no count of its own: a reference to it is a reference to the whole instance. */
static uint32_t face_add_ref(void* self) { return owner_of(self)->vt->AddRef(owner_of(self)); }
static uint32_t face_release(void* self) { return owner_of(self)->vt->Release(owner_of(self)); }
/* The first three entries of a method table, cast from the shared void pointer functions to the
   signatures of interface T. */
#define FACE_HEAD(T)                                                                    \
    (VeaResult (*)(T*, const VeaGuid*, void**))face_query, (uint32_t (*)(T*))face_add_ref, \
        (uint32_t (*)(T*))face_release

/* ---- the asset ----------------------------------------------------------------- */

typedef struct Asset {
    /* Has to be first in each instance type: the init and destroy functions cast the header
       pointer to the full structure. */
    VeaClassInstance header;
    Face asset;
    Face persist;
    /* The host's value services, fetched by values_of on first use and released by asset_destroy. */
    IVeaValues* values;
    IVeaAssetCallback2* services;
    int32_t color, count;
    int32_t pattern[5];   /* top, left, bottom, right, stripe */
    int media, props;
    /* Zero, which asset_init leaves in each, gives the ordinary behaviour. boundscalls is not a
       setting but a counter raised by a_bounds. */
    int32_t propsize, mediasize, mediaerror, caps, drawmethod, boundscalls, ticks;
    /* Property number and value of the latest notice, written by a_notify and read as one number
       through "noticed". */
    int32_t noticed, noticed_value;
    /* Symbols of the names, looked up through the host by learn_symbols; 0 stands for not yet
       known. */
    uint32_t sym_color, sym_count, sym_bump, sym_propsize, sym_mediasize, sym_mediaerror, sym_changed,
        sym_caps, sym_drawmethod, sym_boundscalls, sym_ticks, sym_noticed, sym_clicks, sym_steps, sym_reset, sym_add, sym_created, sym_lastkey,
        sym_clicked;
} Asset;

/* From the asset face to its object; valid for pointers to a Face whose owner is an Asset. */
static Asset* asset_of(IVeaAsset* self) { return (Asset*)((Face*)self)->owner; }

/* Creates the service on first need and then returns the kept pointer. Without a callback, or
   after a failure, the slot stays null, so the caller must check and the next call tries again. */
static IVeaValues* values_of(VeaClassInstance* h, IVeaValues** slot) {
    void* out = NULL;
    if (!*slot && h->callback && h->callback->vt->CreateInstance(h->callback, &kHostClass, &kIidValues, &out) == VEA_OK)
        *slot = (IVeaValues*)out;
    return *slot;
}

/* Gives 0 when the value services cannot be had. */
static uint32_t sym(Asset* a, const char* name) {
    uint32_t s = 0;
    IVeaValues* v = values_of(&a->header, &a->values);
    if (v) v->vt->StringToSymbol(v, name, &s);
    return s;
}

static void learn_symbols(Asset* a) {
    /* The colour's symbol is looked up first and stands for the whole set: once it is known
       nothing is asked again, and while it is 0 each call tries anew. */
    if (a->sym_color) return;
    a->sym_color = sym(a, "color");
    a->sym_count = sym(a, "count");
    a->sym_bump = sym(a, "bump");
    a->sym_propsize = sym(a, "propsize");
    a->sym_mediasize = sym(a, "mediasize");
    a->sym_mediaerror = sym(a, "mediaerror");
    a->sym_changed = sym(a, "changed");
    a->sym_caps = sym(a, "caps");
    a->sym_drawmethod = sym(a, "drawmethod");
    a->sym_boundscalls = sym(a, "boundscalls");
    a->sym_ticks = sym(a, "ticks");
    a->sym_noticed = sym(a, "noticed");
    a->sym_clicks = sym(a, "clicks");
    a->sym_steps = sym(a, "steps");
    a->sym_reset = sym(a, "reset");
    a->sym_add = sym(a, "add");
    a->sym_created = sym(a, "created");
    a->sym_lastkey = sym(a, "lastkey");
    a->sym_clicked = sym(a, "Clicked");
}

static VeaValue int_value(int32_t n) {
    VeaValue v;
    v.type = VEA_VALUE_INTEGER;
    v.payload = (uint32_t)n;
    return v;
}

/* Leaves the output untouched when the value is missing or not an integer, so a caller can put its
   default there beforehand. */
static int int_of(const VeaValue* v, int32_t* out) {
    if (!v || v->type != VEA_VALUE_INTEGER) return 0;
    *out = (int32_t)v->payload;
    return 1;
}

/* Learns the symbols before comparing, as the other property methods do, because they are unknown
   until the first such call. */
static VeaResult a_get(IVeaAsset* self, uint32_t s, VeaValue* out) {
    Asset* a = asset_of(self);
    learn_symbols(a);
    /* "noticed" packs two numbers into one: property 2 with value 7 reads as 2007. */
    int32_t n;
    if (s == a->sym_color) n = a->color;
    else if (s == a->sym_count) n = a->count;
    else if (s == a->sym_boundscalls) n = a->boundscalls;
    else if (s == a->sym_noticed) n = a->noticed * 1000 + a->noticed_value;
    else return VEA_E_NO_PROPERTY;
    *out = int_value(n);
    return VEA_OK;
}

static VeaResult a_set(IVeaAsset* self, uint32_t s, const VeaValue* value) {
    Asset* a = asset_of(self);
    learn_symbols(a);
    int32_t n = 0;
    /* The value is checked before the name, so a non-integer is an invalid argument even for an
       unknown property. t_set checks in the opposite order. */
    if (!int_of(value, &n)) return VEA_E_INVALID_ARG;
    /* "changed" differs from the rest: it stores nothing, passes its number straight to
       MarkChanged and returns that result, or VEA_E_NOT_READY without services. */
    if (s == a->sym_color) a->color = n;
    else if (s == a->sym_count) a->count = n;
    else if (s == a->sym_propsize) a->propsize = n;
    else if (s == a->sym_mediasize) a->mediasize = n;
    else if (s == a->sym_mediaerror) a->mediaerror = n;
    else if (s == a->sym_caps) a->caps = n;
    else if (s == a->sym_drawmethod) a->drawmethod = n;
    else if (s == a->sym_ticks) a->ticks = n;
    else if (s == a->sym_changed) return a->services ? a->services->vt->MarkChanged(a->services, (uint32_t)n) : VEA_E_NOT_READY;
    else return VEA_E_NO_PROPERTY;
    /* Colour and count are saved data, so setting them marks the asset as changed. The test
       settings do not, even though "caps" is saved as well. */
    if ((s == a->sym_color || s == a->sym_count) && a->services) a->services->vt->MarkChanged(a->services, 2);
    return VEA_OK;
}

static VeaResult a_call(IVeaAsset* self, uint32_t s, int32_t count, const VeaValue* values, VeaValue* out) {
    Asset* a = asset_of(self);
    learn_symbols(a);
    if (s != a->sym_bump) return VEA_E_NO_PROPERTY;
    int32_t by = 1;
    /* The first argument sits at index 1, so a call with one argument has a count of 2. With a
       count of 5, bumping by 3 gives 8; a non-integer argument leaves the step at 1. */
    if (count > 1) int_of(&values[1], &by);
    a->count += by;
    if (a->services) a->services->vt->MarkChanged(a->services, 2);
    *out = int_value(a->count);
    return VEA_OK;
}

/* Swaps the held reference for the new services. Passing null detaches the asset, after which
   changes are no longer reported. */
static VeaResult a_set_services(IVeaAsset* self, VeaUnknown* services) {
    Asset* a = asset_of(self);
    if (a->services) a->services->vt->Release(a->services);
    a->services = (IVeaAssetCallback2*)services;
    if (!services) return VEA_OK;
    services->vt->AddRef(services);
    /* Watch the icon's property number 2. */
    void* out = NULL;
    /* The icon interface is needed only for the registration and released at once. Services that
       lack it, or an icon number of 0, just mean no watch; the call still succeeds. */
    if (services->vt->QueryInterface(services, &kIidIcon, &out) == VEA_OK && out) {
        IVeaAssetIcon* icon = (IVeaAssetIcon*)out;
        int32_t id = 0;
        if (icon->vt->GetIcon(icon, &id) == VEA_OK && id) icon->vt->WatchProperty(icon, 2, NULL);
        icon->vt->Release(icon);
    }
    return VEA_OK;
}

static VeaResult a_notify(IVeaAsset* self, uint32_t code, void* data) {
    Asset* a = asset_of(self);
    /* Other notices are accepted and ignored, and so is a property notice without data. */
    if (code == VEA_NOTICE_PROPERTY && data) {
        const VeaPropertyNotice* n = (const VeaPropertyNotice*)data;
        a->noticed = (int32_t)n->number;
        int32_t v = 0;
        /* A value that is not an integer is remembered as 0, so an old value never stays beside a
           new property number. */
        a->noticed_value = int_of(n->value, &v) ? v : 0;
    }
    return VEA_OK;
}

static VeaResult a_bounds(IVeaAsset* self, int32_t* rect) {
    Asset* a = asset_of(self);
    ++a->boundscalls;
    /* Sixteen bytes are the first four numbers, the rectangle; the stripe width that follows is
       left out. */
    memcpy(rect, a->pattern, 16);
    return VEA_OK;
}

static void default_pattern(Asset* a) {
    /* A rectangle 100 high and 200 wide with stripes of 10, so twenty stripes fit across it. */
    const int32_t p[5] = {10, 20, 110, 220, 10};
    memcpy(a->pattern, p, sizeof p);
}

/* Gives a new asset its starting content. The test settings are left as they are. */
static VeaResult a_init(IVeaAsset* self, int32_t argument) {
    Asset* a = asset_of(self);
    (void)argument;
    a->color = 0x3366CC;
    a->count = 0;
    default_pattern(a);
    a->media = a->props = 1;
    return VEA_OK;
}

/* Turns a short write into an error even when the stream itself reported success, so the save
   functions need to check one result only. */
static VeaResult write_all(IVeaStream* s, const void* data, uint32_t n) {
    uint32_t done = 0;
    VeaResult r = s->vt->Write(s, data, n, &done);
    return r == VEA_OK && done != n ? VEA_E_DAMAGED : r;
}

/* Writes the true 20 bytes whatever "mediasize" claims, which lets a_media_size announce a size
   that differs from the data. */
static VeaResult a_save_media(IVeaAsset* self, IVeaStream* s) {
    Asset* a = asset_of(self);
    uint8_t b[20];
    for (int i = 0; i < 5; ++i) put32(b + 4 * i, (uint32_t)a->pattern[i]);
    return write_all(s, b, sizeof b);
}

static VeaResult a_load_media(IVeaAsset* self, IVeaStream* s) {
    Asset* a = asset_of(self);
    uint8_t b[20] = {0};
    uint32_t done = 0;
    VeaResult r = s->vt->Read(s, b, sizeof b, &done);
    /* An end-of-file result is let through because a stream may give it along with data; the byte
       count below decides whether all 20 arrived. */
    if (r != VEA_OK && r != VEA_E_END_OF_FILE) return r;
    if (done < sizeof b) return VEA_E_DAMAGED;
    for (int i = 0; i < 5; ++i) a->pattern[i] = (int32_t)get32(b + 4 * i);
    /* paint divides by the stripe width, so a stored value of 0 or less is raised to 1. */
    if (a->pattern[4] < 1) a->pattern[4] = 1;
    a->media = 1;
    return VEA_OK;
}

static VeaResult a_free_media(IVeaAsset* self) {
    /* Only the flag is cleared; the pattern keeps its numbers, so bounds and drawing still have
       something to work from. */
    asset_of(self)->media = 0;
    return VEA_OK;
}

static VeaResult a_media_size(IVeaAsset* self, int32_t* out) {
    Asset* a = asset_of(self);
    /* The error setting wins over the size setting. */
    if (a->mediaerror) return VEA_E_DAMAGED;
    *out = a->mediasize ? a->mediasize : 20;
    return VEA_OK;
}

static VeaResult a_media_save_size(IVeaAsset* self, int32_t* out) {
    (void)self;
    *out = 20;
    return VEA_OK;
}

/* Stored properties: colour and count, then the capabilities when set. */
static uint32_t props_size(const Asset* a) {
    /* The data needs 12 bytes with capabilities and 8 without. "propsize" can only enlarge that:
       without capabilities, 5 still gives 8, while 20 gives 20. */
    const uint32_t least = a->caps ? 12 : 8;
    return a->propsize > (int32_t)least ? (uint32_t)a->propsize : least;
}

static VeaResult a_save_props(IVeaAsset* self, IVeaStream* s) {
    Asset* a = asset_of(self);
    uint32_t n = props_size(a);
    /* Zeroed, so the padding asked for by "propsize" has known content. props_size gives at least
       12 when capabilities are set, which leaves room for the write at offset 8. */
    uint8_t* b = (uint8_t*)calloc(1, n);
    if (!b) return VEA_E_OUT_OF_MEMORY;
    put32(b, (uint32_t)a->color);
    put32(b + 4, (uint32_t)a->count);
    if (a->caps) put32(b + 8, (uint32_t)a->caps);
    VeaResult r = write_all(s, b, n);
    free(b);
    return r;
}

static VeaResult a_load_props(IVeaAsset* self, IVeaStream* s) {
    Asset* a = asset_of(self);
    uint8_t b[12] = {0};
    uint32_t done = 0;
    /* The result is ignored on purpose of the format: the short form has only 8 bytes, so a read
       of 12 may well reach the end. The number of bytes read decides. */
    s->vt->Read(s, b, 12, &done);
    if (done < 8) return VEA_E_DAMAGED;
    a->color = (int32_t)get32(b);
    a->count = (int32_t)get32(b + 4);
    /* Eight bytes alone leave the capabilities as they were. Padding that reaches offset 8 is read
       as capabilities of 0, and bytes past 12 are not read. */
    if (done >= 12) a->caps = (int32_t)get32(b + 8);
    a->props = 1;
    return VEA_OK;
}

static VeaResult a_free_props(IVeaAsset* self) {
    asset_of(self)->props = 0;
    return VEA_OK;
}

static VeaResult a_reserved(IVeaAsset* self) {
    (void)self;
    return VEA_E_NOT_OFFERED;
}

static VeaResult a_props_size(IVeaAsset* self, int32_t* out) {
    *out = (int32_t)props_size(asset_of(self));
    return VEA_OK;
}

/* Declared ahead because the table below needs it, while its body needs the Actor type defined
   further on. */
static VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out);

/* Filled by position, so the order must follow IVeaAssetVtbl, with the three shared functions in
   front. */
static const IVeaAssetVtbl kAssetTable = {
    FACE_HEAD(IVeaAsset), a_get,          a_set,          a_call,        a_set_services, a_notify,
    a_bounds,             a_init,         a_save_media,   a_load_media,  a_free_media,   a_media_size,
    a_media_save_size,    a_save_props,   a_load_props,   a_free_props,  a_reserved,     a_props_size,
    a_new_actor};

/* The asset's own state across a resume: its colour and count. */
static Asset* asset_of_persist(IVeaPersist* self) { return (Asset*)((Face*)self)->owner; }
/* Must match the 8 bytes that ap_save writes and ap_load demands. */
static VeaResult ap_size(IVeaPersist* self, int32_t* out) {
    (void)self;
    *out = 8;
    return VEA_OK;
}
/* Narrower than a_save_props: the capabilities and the padding are not part of this state. */
static VeaResult ap_save(IVeaPersist* self, IVeaStream* s) {
    Asset* a = asset_of_persist(self);
    uint8_t b[8];
    put32(b, (uint32_t)a->color);
    put32(b + 4, (uint32_t)a->count);
    return write_all(s, b, 8);
}
static VeaResult ap_load(IVeaPersist* self, IVeaStream* s) {
    Asset* a = asset_of_persist(self);
    uint8_t b[8] = {0};
    uint32_t done = 0;
    s->vt->Read(s, b, 8, &done);
    /* Checked before any assignment, so a short stream leaves both numbers as they were. */
    if (done < 8) return VEA_E_DAMAGED;
    a->color = (int32_t)get32(b);
    a->count = (int32_t)get32(b + 4);
    return VEA_OK;
}
static const IVeaPersistVtbl kAssetPersist = {FACE_HEAD(IVeaPersist), ap_size, ap_save, ap_load};

static VeaResult asset_init(VeaClassInstance* h) {
    Asset* a = (Asset*)h;
    /* The header is skipped because it arrives already filled in: its callback and reference count
       are used later but not set here. */
    memset((uint8_t*)a + sizeof a->header, 0, sizeof *a - sizeof a->header);
    a->asset.vt = &kAssetTable;
    a->asset.owner = h;
    a->persist.vt = &kAssetPersist;
    a->persist.owner = h;
    /* Gives the asset usable bounds and a stripe width even before a_init or a_load_media has run. */
    default_pattern(a);
    ++g_live;
    return VEA_OK;
}

/* Gives back the references the asset holds but does not free its memory, which it did not
   allocate either. */
static void asset_destroy(VeaClassInstance* h) {
    Asset* a = (Asset*)h;
    if (a->services) a->services->vt->Release(a->services);
    if (a->values) a->values->vt->Release(a->values);
    a->services = NULL;
    a->values = NULL;
    --g_live;
}

/* ---- the actor ----------------------------------------------------------------- */

typedef struct Actor {
    VeaClassInstance header;
    Face actor;
    Face persist;
    Asset* asset;                  /* a reference held */
    /* A reference held, replaced by t_set_services; null until then, so users of it check first. */
    IVeaSpriteCallback* services;
    /* Created by the first t_draw that needs it and kept until the actor is destroyed. */
    IVeaDrawServices* draw;
    /* steps shifts the stripes, and dirty says that the picture has changed since t_region last
       ran. */
    int32_t clicks, steps, dirty, created, lastkey;
    /* With the asset's "ticks" set: a client of the host's display
       notices, which keeps the motion task, and so the idle steps, going. */
    IVeaNotify* notify;
    /* Part of the actor's own memory, so it must be unregistered before that memory goes. */
    IVeaNotifyClient ticker;
} Actor;

/* Takes a void pointer because it serves both faces, which carry the same owner. */
static Actor* actor_of(void* self) { return (Actor*)((Face*)self)->owner; }

static VeaResult t_get(IVeaActor* self, uint32_t s, VeaValue* out) {
    Actor* t = actor_of(self);
    /* The symbols are kept in the asset, so its actors share one set. This is also why an actor
       needs its asset before any property call. */
    learn_symbols(t->asset);
    if (s == t->asset->sym_clicks) *out = int_value(t->clicks);
    else if (s == t->asset->sym_steps) *out = int_value(t->steps);
    else if (s == t->asset->sym_created) *out = int_value(t->created);
    else if (s == t->asset->sym_lastkey) *out = int_value(t->lastkey);
    else return VEA_E_NO_PROPERTY;
    return VEA_OK;
}

static void changed(Actor* t) {
    /* Marked before the request, so a t_region call made from within Redraw already finds it.
       Without services the mark waits for the next t_region. */
    t->dirty = 1;
    if (t->services) t->services->vt->Redraw(t->services);
}

static VeaResult t_set(IVeaActor* self, uint32_t s, const VeaValue* value) {
    Actor* t = actor_of(self);
    learn_symbols(t->asset);
    int32_t n = 0;
    if (s != t->asset->sym_clicks) return VEA_E_NO_PROPERTY;
    if (!int_of(value, &n)) return VEA_E_INVALID_ARG;
    t->clicks = n;
    changed(t);
    return VEA_OK;
}

static VeaResult t_call(IVeaActor* self, uint32_t s, int32_t count, const VeaValue* values, VeaValue* out) {
    Actor* t = actor_of(self);
    learn_symbols(t->asset);
    int32_t by = 1;
    /* "reset" ignores its arguments. "add" uses the value at index 1 as a_call does, or 1 without
       one. Both answer with the new click count. */
    if (s == t->asset->sym_reset) t->clicks = 0;
    else if (s == t->asset->sym_add) {
        if (count > 1) int_of(&values[1], &by);
        t->clicks += by;
    } else {
        return VEA_E_NO_PROPERTY;
    }
    changed(t);
    *out = int_value(t->clicks);
    return VEA_OK;
}

/* The actor holds one reference on its services at a time and may be given null to detach. */
static VeaResult t_set_services(IVeaActor* self, VeaUnknown* services) {
    Actor* t = actor_of(self);
    if (t->services) t->services->vt->Release(t->services);
    t->services = (IVeaSpriteCallback*)services;
    if (services) services->vt->AddRef(services);
    return VEA_OK;
}

static VeaResult t_notice(IVeaActor* self, int32_t code, intptr_t argument) {
    (void)argument;
    if (code == 14) actor_of(self)->created = 1;
    return VEA_OK;
}

static VeaResult t_caps(IVeaActor* self, VeaActorCaps* out) {
    Actor* t = actor_of(self);
    memset(out, 0, sizeof *out);
    /* Without a "caps" setting the flags are 0x43. A set value is cut to its low 8 bits, so 0x143
       also gives 0x43. */
    out->flags = (uint8_t)(t->asset->caps ? t->asset->caps : 0x43);
    out->draw_method_a = t->asset->drawmethod;
    return VEA_OK;
}

static VeaResult t_region(IVeaActor* self, const VeaSpriteInfo* info, IVeaUpdateRegion* region) {
    Actor* t = actor_of(self);
    /* Several changes between two calls merge into one invalidation of the whole rectangle, since
       the mark is cleared afterwards. */
    if (t->dirty && region && info) region->vt->Invalidate(region, info->rect);
    t->dirty = 0;
    return VEA_OK;
}

static int inside(const int32_t* rect, const int32_t* point) {
    /* Both are vertical first. The top and left edges belong to the rectangle, the bottom and
       right do not: in 10, 20, 110, 220 the point (10, 20) is inside and (110, 20) is not. */
    return point[0] >= rect[0] && point[0] < rect[2] && point[1] >= rect[1] && point[1] < rect[3];
}

static VeaResult t_hit(IVeaActor* self, const VeaSpriteInfo* info, const int32_t* point, int32_t* hit) {
    (void)self;
    *hit = info && point && inside(info->rect, point) ? 1 : 0;
    return VEA_OK;
}

/* The pattern into a 24-bit bottom-up bitmap of the rectangle's size. */
static void paint(Actor* t, uint8_t* bits, int32_t w, int32_t h, int32_t row) {
    const uint32_t c = (uint32_t)t->asset->color;
    /* The division below must not see 0, so a missing width counts as 1. */
    const int32_t stripe = t->asset->pattern[4] > 0 ? t->asset->pattern[4] : 1;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = bits + (size_t)(h - 1 - y) * (size_t)row;
        for (int32_t x = 0; x < w; ++x) {
            /* With stripes of 10 and no steps, x 0 to 9 is coloured and 10 to 19 white; after one
               step the two swap. */
            int on = ((x / stripe) + t->steps) % 2 == 0;
            int block = y >= 2 && y < 8 && x >= 2 && (x - 2) % 8 < 6 && (x - 2) / 8 < t->clicks;
            uint32_t rgb = block ? 0 : on ? c : 0xFFFFFF;
            /* A 24-bit bitmap stores blue, green, red, so 0x3366CC is written as CC 66 33. */
            p[3 * x] = (uint8_t)rgb;
            p[3 * x + 1] = (uint8_t)(rgb >> 8);
            p[3 * x + 2] = (uint8_t)(rgb >> 16);
        }
    }
}

static VeaResult t_draw(IVeaActor* self, const VeaSpriteInfo* info, IVeaGraphicsContext* gc) {
    Actor* t = actor_of(self);
    if (!info || !gc) return VEA_E_INVALID_ARG;
    const int32_t w = info->rect[3] - info->rect[1], h = info->rect[2] - info->rect[0];
    /* An empty or very large rectangle draws nothing and is not an error. The limit also keeps the
       row and buffer sizes below well within 32 bits. */
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return VEA_OK;
    void* out = NULL;
    /* The drawing services are asked for once; a failure leaves the pointer null, so the next draw
       tries again. */
    if (!t->draw) {
        VeaRuntimeCallback* cb = t->header.callback;
        if (!cb || cb->vt->CreateInstance(cb, &kHostClass, &kIidDraw, &out) != VEA_OK) return VEA_E_NOT_READY;
        t->draw = (IVeaDrawServices*)out;
    }
    /* Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16. */
    const int32_t row = (w * 3 + 3) & ~3;
    uint8_t header[40] = {0};
    /* The 40-byte Windows bitmap header: its own size, width, height, one plane and 24 bits per
       pixel. The positive height means bottom-up rows, as paint writes them. */
    put32(header, 40);
    put32(header + 4, (uint32_t)w);
    put32(header + 8, (uint32_t)h);
    header[12] = 1;
    header[14] = 24;
    uint8_t* bits = (uint8_t*)calloc((size_t)row, (size_t)h);
    if (!bits) return VEA_E_OUT_OF_MEMORY;
    paint(t, bits, w, h, row);
    VeaDrawTarget target;
    memset(&target, 0, sizeof target);
    target.kind = VEA_TARGET_DIB;
    /* The target carries the addresses of the header and the pixels, so both are kept until the
       context made from it has been released. */
    target.word2 = (uintptr_t)header;
    target.word3 = (uintptr_t)bits;
    target.word4 = (uintptr_t)row * (uintptr_t)h;
    out = NULL;
    VeaResult r = t->draw->vt->NewGraphicsContext(t->draw, &target, &out);
    if (r == VEA_OK && out) {
        IVeaGraphicsContext* src = (IVeaGraphicsContext*)out;
        /* The whole bitmap, counted from its own corner. It has the size of the sprite's
           rectangle, so the copy does not scale. */
        const int32_t from[4] = {0, 0, h, w};
        r = gc->vt->Blit(gc, info->rect, src, from, VEA_INK_COPY, NULL, 0);
        src->vt->Release(src);
    }
    /* Comes after the source context is released, and is reached on success and failure alike. */
    free(bits);
    return r;
}

/* Tells the piece of a click: the event "Clicked" with the click count.
   Services without the event interface (a host that takes no events)
   leave it untold. */
static void send_clicked(Actor* t) {
    void* out = NULL;
    /* The query gives a reference of its own, which is released at the end. */
    if (!t->services || t->services->vt->QueryInterface(t->services, &kIidSpriteEvents, &out) != VEA_OK || !out) return;
    IVeaSpriteEvents* events = (IVeaSpriteEvents*)out;
    learn_symbols(t->asset);
    const VeaValue count = int_value(t->clicks);
    /* An unknown symbol (0) means there is no event name to send, so the click goes untold. */
    if (t->asset->sym_clicked) events->vt->SendEvent(events, t->asset->sym_clicked, 1, &count);
    events->vt->Release(events);
}

static VeaResult t_event(IVeaActor* self, const VeaSpriteInfo* info, const VeaSpriteEvent* e, int32_t* handled) {
    Actor* t = actor_of(self);
    (void)info;
    /* The output handled is written for kinds 3, 11 and 12 alone; for the rest the caller's value
       stays. */
    if (!e) return VEA_E_INVALID_ARG;
    if (e->kind == 3) {
        /* The count goes up first, so both the redraw and the event sent to the piece use the new
           number. */
        ++t->clicks;
        changed(t);
        send_clicked(t);
        if (handled) *handled = 1;
    } else if (e->kind == 0 || e->kind == 13) {
        /* One step moves the stripes by one width, as paint adds the step count to the stripe's
           index. */
        ++t->steps;
        changed(t);
    } else if (e->kind == 9) {
        /* Character 97 with key code 5 is kept as 97005. A key does not change the picture, so no
           redraw is asked for. */
        t->lastkey = e->character * 1000 + e->key_code;
    } else if (e->kind == 22) {
        changed(t);
    } else if (e->kind == 11 || e->kind == 12) {
        if (handled) *handled = 1;   /* takes and gives up the keyboard focus */
    }
    return VEA_OK;
}

/* Filled by position in the order of IVeaActorVtbl. */
static const IVeaActorVtbl kActorTable = {FACE_HEAD(IVeaActor), t_get,   t_set,    t_call,
                                          t_set_services,        t_notice, t_caps,   t_region,
                                          t_hit,                 t_draw,   t_event};

static VeaResult p_size(IVeaPersist* self, int32_t* out) {
    (void)self;
    *out = 4;
    return VEA_OK;
}
static VeaResult p_save(IVeaPersist* self, IVeaStream* s) {
    uint8_t b[4];
    /* Only the clicks are kept; the step count starts again at 0 in a new actor. */
    put32(b, (uint32_t)actor_of(self)->clicks);
    return write_all(s, b, 4);
}
static VeaResult p_load(IVeaPersist* self, IVeaStream* s) {
    uint8_t b[4] = {0};
    uint32_t done = 0;
    s->vt->Read(s, b, 4, &done);
    /* A short stream is refused before the click count is touched. */
    if (done < 4) return VEA_E_DAMAGED;
    actor_of(self)->clicks = (int32_t)get32(b);
    return VEA_OK;
}
static const IVeaPersistVtbl kPersistTable = {FACE_HEAD(IVeaPersist), p_size, p_save, p_load};

/* The ticker lives inside its actor, which unregisters it before it goes:
   it counts no references of its own. */
static VeaResult tick_query(IVeaNotifyClient* self, const VeaGuid* iid, void** out) {
    (void)self;
    (void)iid;
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
static uint32_t tick_ref(IVeaNotifyClient* self) {
    (void)self;
    return 1;
}
static VeaResult tick_notify(IVeaNotifyClient* self, const VeaGuid* kind, void* data) {
    (void)self;
    (void)kind;
    (void)data;
    return VEA_OK;
}
/* One function serves both AddRef and Release, since the count is a constant. */
static const IVeaNotifyClientVtbl kTickerTable = {tick_query, tick_ref, tick_ref, tick_notify};

static VeaResult actor_init(VeaClassInstance* h) {
    Actor* t = (Actor*)h;
    /* Clears the actor's own part and leaves the header, which holds the callback that t_draw uses
       later. */
    memset((uint8_t*)t + sizeof t->header, 0, sizeof *t - sizeof t->header);
    t->actor.vt = &kActorTable;
    t->actor.owner = h;
    t->persist.vt = &kPersistTable;
    t->persist.owner = h;
    /* Starts as changed, so that the first t_region invalidates the sprite's rectangle. */
    t->dirty = 1;
    ++g_live;
    return VEA_OK;
}

static void actor_destroy(VeaClassInstance* h) {
    Actor* t = (Actor*)h;
    /* Unregistering goes before the release, as it needs the notify interface and the ticker
       inside the actor must not be called once its memory is gone. */
    if (t->notify) {
        t->notify->vt->Unregister(t->notify, &t->ticker, &kNotifyDisplay, NULL);
        t->notify->vt->Release(t->notify);
        t->notify = NULL;
    }
    if (t->services) t->services->vt->Release(t->services);
    if (t->draw) t->draw->vt->Release(t->draw);
    /* Gives back the reference taken by a_new_actor. It may be the asset's last one, so the asset
       is not touched after this. */
    if (t->asset) face_release(&t->asset->asset);
    t->services = NULL;
    t->draw = NULL;
    t->asset = NULL;
    --g_live;
}

static VeaResult a_new_actor(IVeaAsset* self, IVeaActor** out) {
    Asset* a = asset_of(self);
    VeaRuntimeCallback* cb = a->header.callback;
    void* made = NULL;
    *out = NULL;
    if (!cb) return VEA_E_NOT_READY;
    /* Made through the host, not allocated here, so that the actor gets a filled header and
       actor_init runs. */
    VeaResult r = cb->vt->CreateInstance(cb, &kClassActor, &kIidActor, &made);
    if (r != VEA_OK) return r;
    Actor* t = actor_of(made);
    /* Set before the actor is handed out, because its methods follow this pointer without a check.
       The reference keeps the asset alive for as long as the actor. */
    t->asset = a;
    face_add_ref(&a->asset);
    /* Looked at only here: changing "ticks" later does not affect actors that already exist. If
       the notify interface cannot be had, the actor is still returned, without a ticker. */
    if (a->ticks) {
        void* n = NULL;
        if (cb->vt->CreateInstance(cb, &kHostClass, &kIidNotify, &n) == VEA_OK && n) {
            t->notify = (IVeaNotify*)n;
            t->ticker.vt = &kTickerTable;
            t->notify->vt->Register(t->notify, &t->ticker, &kNotifyDisplay, NULL, NULL);
        }
    }
    *out = (IVeaActor*)made;
    return VEA_OK;
}

/* ---- the local-file class ------------------------------------------------------ */

typedef struct LocalFile {
    VeaClassInstance header;
    Face file;
    Face stream;
    /* One open file behind both faces, so they share its position. It is null until l_open
       succeeds. */
    FILE* f;
} LocalFile;

static LocalFile* file_of(void* self) { return (LocalFile*)((Face*)self)->owner; }

static VeaResult l_reserved(IVeaLocalFile* self) {
    (void)self;
    return VEA_E_NOT_OFFERED;
}
static VeaResult l_open(IVeaLocalFile* self, const char* path, int32_t mode) {
    LocalFile* l = file_of(self);
    /* Takes mode 1 alone, and an object opens one file in its life: l->f is not cleared before it
       is destroyed. */
    if (!path || mode != 1 || l->f) return VEA_E_INVALID_ARG;
    l->f = fopen(path, "rb");
    return l->f ? VEA_OK : VEA_E_NOT_FOUND;
}
static VeaResult l_stream(IVeaLocalFile* self, uint32_t size, IVeaStream** out) {
    LocalFile* l = file_of(self);
    (void)size;
    *out = NULL;
    if (!l->f) return VEA_E_NOT_READY;
    /* The stream is part of the object, so each call returns the same one with the same position,
       and the reference taken counts for the whole object. */
    face_add_ref(&l->stream);
    *out = (IVeaStream*)&l->stream;
    return VEA_OK;
}
/* Not const: file_init fills it, since its reserved slots are arrays that a loop can set. */
static IVeaLocalFileVtbl g_file_table;

static VeaResult s_ok(IVeaStream* self) {
    (void)self;
    return VEA_OK;
}
static VeaResult s_open(IVeaStream* self, int32_t mode, int32_t seek) {
    (void)self;
    (void)seek;
    /* The file is already open through l_open, so nothing happens here but a check that the caller
       wants mode 0, the one s_modes reports. */
    return mode == 0 ? VEA_OK : VEA_E_BAD_MODE;
}
static VeaResult s_read(IVeaStream* self, void* buffer, uint32_t count, uint32_t* done) {
    LocalFile* l = file_of(self);
    size_t n = l->f ? fread(buffer, 1, count, l->f) : 0;
    if (done) *done = (uint32_t)n;
    /* Fewer bytes than asked give an end-of-file result along with the data: asking for 100 with
       30 left delivers 30. Callers therefore have to look at the count as well. */
    return n < count ? VEA_E_END_OF_FILE : VEA_OK;
}
/* Fills a table slot for an operation this stream does not offer: it reports 0 bytes done and
   VEA_E_ACCESS. */
static VeaResult s_none_rw(IVeaStream* self, void* b, uint32_t c, uint32_t* d) {
    (void)self; (void)b; (void)c;
    if (d) *d = 0;
    return VEA_E_ACCESS;
}
/* The stream is read only, so nothing is taken from the buffer. */
static VeaResult s_write(IVeaStream* self, const void* b, uint32_t c, uint32_t* d) {
    (void)self; (void)b; (void)c;
    if (d) *d = 0;
    return VEA_E_ACCESS;
}
static VeaResult s_get_pos(IVeaStream* self, uint32_t* out) {
    LocalFile* l = file_of(self);
    *out = l->f ? (uint32_t)ftell(l->f) : 0;
    return VEA_OK;
}
static VeaResult s_set_pos(IVeaStream* self, uint32_t p) {
    LocalFile* l = file_of(self);
    /* Positions count from the start of the file. Without an open file, or if the seek fails, the
       answer is VEA_E_POSITION. */
    return l->f && fseek(l->f, (long)p, SEEK_SET) == 0 ? VEA_OK : VEA_E_POSITION;
}
static VeaResult s_size(IVeaStream* self, uint32_t* out) {
    LocalFile* l = file_of(self);
    /* The position is noted and restored around the trip to the end, so asking for the size does
       not disturb reading. */
    long at = l->f ? ftell(l->f) : 0;
    if (l->f) fseek(l->f, 0, SEEK_END);
    *out = l->f ? (uint32_t)ftell(l->f) : 0;
    if (l->f) fseek(l->f, at, SEEK_SET);
    return VEA_OK;
}
static VeaResult s_modes(IVeaStream* self, int32_t* mode, int32_t* seek) {
    (void)self;
    if (mode) *mode = 0;
    if (seek) *seek = 1;
    return VEA_OK;
}
static const IVeaStreamVtbl kStreamTable = {FACE_HEAD(IVeaStream), s_open,    s_ok,   s_read, s_none_rw, s_write,
                                            s_get_pos,             s_set_pos, s_size, s_ok,   s_modes};

static VeaResult file_init(VeaClassInstance* h) {
    LocalFile* l = (LocalFile*)h;
    /* The table is shared by all file objects and filled by the first; a set Open entry shows that
       this has been done. */
    if (!g_file_table.Open) {
        g_file_table.QueryInterface = (VeaResult (*)(IVeaLocalFile*, const VeaGuid*, void**))face_query;
        g_file_table.AddRef = (uint32_t (*)(IVeaLocalFile*))face_add_ref;
        g_file_table.Release = (uint32_t (*)(IVeaLocalFile*))face_release;
        for (int i = 0; i < 3; ++i) g_file_table.Reserved3[i] = l_reserved;
        g_file_table.Open = l_open;
        for (int i = 0; i < 17; ++i) g_file_table.Reserved7[i] = l_reserved;
        g_file_table.GetStream = l_stream;
    }
    l->file.vt = &g_file_table;
    l->file.owner = h;
    l->stream.vt = &kStreamTable;
    l->stream.owner = h;
    l->f = NULL;
    ++g_live;
    return VEA_OK;
}
static void file_destroy(VeaClassInstance* h) {
    LocalFile* l = (LocalFile*)h;
    /* The stream face counts on the same instance, so the file stays open while anyone still holds
       the stream. */
    if (l->f) fclose(l->f);
    l->f = NULL;
    --g_live;
}

/* ---- registration ---------------------------------------------------------------- */

static VeaResult r_query(VeaRegistration* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidRegistration)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
/* Serves as both AddRef and Release of the static registration object, which is never freed. */
static uint32_t r_one(VeaRegistration* self) { (void)self; return 1; }

/* Registers one asset class; the first failure skips the remaining entries and is returned. */
static VeaResult add_asset(VeaPluxManager* m, VeaDict* plux, const VeaGuid* cls, int32_t actor, const char* name) {
    VeaDict* reg = NULL;
    VeaResult r = m->vt->AddRegistration(m, plux, cls, &kIidAsset, &reg);
    if (r == VEA_OK) r = reg->vt->Put(reg, VEA_TYPE_INT32, &actor, 4, "actorType");
    /* The size includes the terminating zero, so "TestSprite" is stored as 11 bytes. */
    if (r == VEA_OK) r = reg->vt->Put(reg, VEA_TYPE_TEXT, name, (uint32_t)strlen(name) + 1, "symbolString");
    if (r == VEA_OK) {
        const uint8_t caps[4] = {0, 0, 0, 0};
        r = reg->vt->Put(reg, VEA_TYPE_BYTES, caps, 4, "assetCaps");
    }
    return r;
}

static VeaResult r_register(VeaRegistration* self, VeaPluxManager* m, VeaDict* plux) {
    (void)self;
    /* The classes are added in this order and the first failure stops the rest, though those
       already added stay registered. */
    VeaResult r = add_asset(m, plux, &kClassAsset, VEA_ASSET_ACTOR_TYPE, "TestSprite");
    if (r == VEA_OK) r = add_asset(m, plux, &kClassTwin, VEA_ASSET_ACTOR_TYPE, "TestSprite");
    if (r == VEA_OK) r = add_asset(m, plux, &kClassQuiet, 0, "QuietSprite");
    if (r == VEA_OK) r = add_asset(m, plux, &kClassMovie, VEA_ASSET_ACTOR_TYPE, "QuickTimeMedia");
    return r;
}
static const VeaRegistrationVtbl kRegTable = {r_query, r_one, r_one, r_register};
static VeaRegistration g_reg = {&kRegTable};

static VeaResult f_query(VeaClassFactory* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidFactory)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
static uint32_t f_one(VeaClassFactory* self) { (void)self; return 1; }
static VeaResult f_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    /* This factory makes nothing new: each request gets the static registration object. */
    return r_query(&g_reg, iid, out);
}
static VeaResult f_lock(VeaClassFactory* self, int32_t lock) { (void)self; (void)lock; return VEA_OK; }
static VeaResult f_unused(VeaClassFactory* self, VeaUnknown* o, const VeaGuid* i, void** out, VeaRuntimeCallback* c) {
    (void)self; (void)o; (void)i; (void)c;
    *out = NULL;
    return VEA_E_NOT_OFFERED;
}
static const VeaClassFactoryVtbl kRegFactory = {f_query, f_one, f_one, f_create, f_lock, f_unused};
static VeaClassFactory g_reg_factory = {&kRegFactory};

/* ---- the entry points ------------------------------------------------------------ */

TS_EXPORT const uint32_t TS_ENTRY(VeaAbiVersion) = VEA_ABI_VERSION;

TS_EXPORT VeaResult TS_ENTRY(DllGetClassObject)(const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    *out = NULL;
    /* Only the registration class has a factory here. The other classes are made from the size and
       functions that DllGetClassForm gives, so they get VEA_E_NO_CLASS. */
    if (same(class_id, &kClassReg)) return f_query(&g_reg_factory, iid, out);
    return VEA_E_NO_CLASS;
}

/* The four classes share the Asset structure and its functions and differ only in how they are
   registered. Another asset class has to be added here, in r_register and in DllGetClassInfo. */
static int is_asset_class(const VeaGuid* c) {
    return same(c, &kClassAsset) || same(c, &kClassTwin) || same(c, &kClassQuiet) || same(c, &kClassMovie);
}

TS_EXPORT VeaResult TS_ENTRY(DllGetInterface)(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid,
                                              void** out) {
    *out = NULL;
    /* The class decides which structure the instance is cast to, so it must be the class the
       instance was made as. */
    if (is_asset_class(class_id) && same(iid, &kIidAsset)) *out = &((Asset*)instance)->asset;
    else if (is_asset_class(class_id) && same(iid, &kIidPersist)) *out = &((Asset*)instance)->persist;
    else if (same(class_id, &kClassActor) && same(iid, &kIidActor)) *out = &((Actor*)instance)->actor;
    else if (same(class_id, &kClassActor) && same(iid, &kIidPersist)) *out = &((Actor*)instance)->persist;
    else if (same(class_id, &kClassFile) && same(iid, &kIidFile)) *out = &((LocalFile*)instance)->file;
    else if (same(class_id, &kClassFile) && same(iid, &kIidStream)) *out = &((LocalFile*)instance)->stream;
    else return VEA_E_NO_INTERFACE;
    /* The reference for the caller is added to the instance itself, since the faces have no count;
       the refusal above returns before it. */
    ++instance->refs;
    return VEA_OK;
}

TS_EXPORT VeaResult TS_ENTRY(DllGetClassForm)(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init,
                                              VeaDestroyFn* destroy) {
    /* The size covers the header and the type's own fields, and the three outputs belong together:
       each init function clears and fills exactly the structure whose size is given. */
    if (is_asset_class(class_id)) {
        *size = sizeof(Asset);
        *init = asset_init;
        *destroy = asset_destroy;
    } else if (same(class_id, &kClassActor)) {
        *size = sizeof(Actor);
        *init = actor_init;
        *destroy = actor_destroy;
    } else if (same(class_id, &kClassFile)) {
        *size = sizeof(LocalFile);
        *init = file_init;
        *destroy = file_destroy;
    } else {
        return VEA_E_NO_CLASS;
    }
    return VEA_OK;
}

TS_EXPORT VeaResult TS_ENTRY(DllCanUnloadNow)(void) { return g_live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }

TS_EXPORT VeaResult TS_ENTRY(DllGetClassInfo)(VeaAllocator* allocator, VeaClassInfo** out) {
    /* One row for each class and interface pair. The record count below follows from the array, so
       a new row needs no other change here. */
    const VeaGuid* rows[][2] = {
        {&kClassReg, &kIidFactory},   {&kClassReg, &kIidRegistration}, {&kClassAsset, &kIidFactory},
        {&kClassAsset, &kIidAsset},   {&kClassTwin, &kIidFactory},     {&kClassTwin, &kIidAsset},
        {&kClassQuiet, &kIidFactory}, {&kClassQuiet, &kIidAsset},      {&kClassActor, &kIidFactory},
        {&kClassActor, &kIidActor},   {&kClassActor, &kIidPersist},    {&kClassFile, &kIidFactory},
        {&kClassFile, &kIidFile},     {&kClassFile, &kIidStream},      {&kClassMovie, &kIidFactory},
        {&kClassMovie, &kIidAsset},   {&kClassAsset, &kIidPersist},    {&kClassTwin, &kIidPersist},
        {&kClassMovie, &kIidPersist}};
    const int n = (int)(sizeof rows / sizeof rows[0]);
    /* One record more than there are rows: 19 rows make 20 records. The last is not written here,
       so the end mark rests on Alloc returning zeroed memory. */
    VeaClassInfo* t = (VeaClassInfo*)allocator->vt->Alloc(allocator, (uint32_t)(n + 1) * sizeof(VeaClassInfo));
    *out = t;
    if (!t) return VEA_E_OUT_OF_MEMORY;
    for (int i = 0; i < n; ++i) {
        t[i].class_id = *rows[i][0];
        t[i].interface_id = *rows[i][1];
    }
    return VEA_OK; /* the last record, zeroed, ends the table */
}

#ifdef TP_IN_PROCESS
/* What the in-process tests look at: live objects. */
int tp_sprite_live(void) { return g_live; }
#endif
