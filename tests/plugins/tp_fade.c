/*
 * tp_fade: a transition Plux for the tests, built from vea.h alone.
 *
 * It wipes the new picture in from the top in horizontal bands, copied
 * from the off-screen context to the window's with a plain blit: band k of
 * n appears once the elapsed time reaches k x duration / n, so its frames
 * depend only on the clock.  Its parameters are one little-endian u32,
 * the band count (4 without parameters); a count of 0 makes begin fail.
 * With L6_TEST_PLUX_LOG set, every call is logged with its elapsed time.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vea.h"

/* {7E1A5121-0000-4000-8000-000000000001}: the transition class, and
   ...02 its registration class. */
static const VeaGuid kClassFade = VEA_GUID_INIT(0x7E1A5121u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);
static const VeaGuid kClassReg = VEA_GUID_INIT(0x7E1A5121u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x02);
static const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
static const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;
static const VeaGuid kIidRegistration = VEA_IID_REGISTRATION;
static const VeaGuid kIidTransition = VEA_IID_TRANSITION;

/* Number of Fade objects alive: fade_create raises it and the last t_release lowers it. The
   factories and the registration object are static and stay out of the count, so holding them does
   not make DllCanUnloadNow refuse. */
static int g_live = 0;

/* Opens the log in append mode and closes it again on each call, so lines already logged survive
   if the process ends abruptly. An unset or empty variable, or a file that cannot be opened, drops
   the line without an error. */
static void tp_log(const char* what, int32_t value) {
    const char* path = getenv("L6_TEST_PLUX_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "tp_fade %s %d\n", what, (int)value);
    fclose(f);
}

static int same(const VeaGuid* a, const VeaGuid* b) { return memcmp(a, b, sizeof *a) == 0; }

/* ---- the transition ---------------------------------------------------------- */

typedef struct Fade {
    /* Has to stay first: the methods cast the IVeaTransition pointer straight to Fade. */
    IVeaTransition iface;
    uint32_t refs;
    /* Set to 4 by fade_create and replaced by t_load. copy_bands divides by it, which is why
       t_begin refuses 0. */
    uint32_t bands;
    /* Bands [0, shown) are already on the window. t_begin resets it and t_step and t_end raise it
       up to bands. */
    uint32_t shown;
    IVeaGraphicsContext* window;      /* lent from begin to end */
    IVeaGraphicsContext* offscreen;
    int32_t area[4];                  /* top, left, bottom, right */
    /* The caller's structure, kept by pointer and not copied: t_step reads the elapsed time
       through it afresh each time, so it must stay valid as long as the transition is stepped or
       ended. */
    const VeaTransitionSetting* setting;
} Fade;

/* Both identifiers lead to the same pointer, and success adds a reference. fade_create relies on
   that for the object's first reference; a refusal leaves the count alone. */
static VeaResult t_query(IVeaTransition* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidTransition)) {
        ++((Fade*)self)->refs;
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
static uint32_t t_add_ref(IVeaTransition* self) { return ++((Fade*)self)->refs; }
static uint32_t t_release(IVeaTransition* self) {
    Fade* f = (Fade*)self;
    /* The new count is kept in a local because the object may be freed before it is returned. */
    uint32_t left = --f->refs;
    if (left == 0) {
        free(f);
        --g_live;
    }
    return left;
}
/* Fills the slots of the method table that this transition does not implement. */
static VeaResult t_reserved(IVeaTransition* self) {
    (void)self;
    return VEA_E_NOT_OFFERED;
}

/* Copies bands [from, to) of the area. */
static void copy_bands(Fade* f, uint32_t from, uint32_t to) {
    /* The sums run in 64 bits because height times a band number can exceed 32 bits, as can the
       difference of two extreme coordinates. */
    const int64_t top = f->area[0], height = (int64_t)f->area[2] - f->area[0];
    /* The bottom of band i comes from the same formula as the top of band i + 1, so rounding
       leaves neither gaps nor overlaps. With top 0, bottom 10 and 4 bands the edges fall at 0, 2,
       5, 7 and 10. */
    for (uint32_t i = from; i < to; ++i) {
        int32_t r[4];
        r[0] = (int32_t)(top + height * i / f->bands);
        r[1] = f->area[1];
        r[2] = (int32_t)(top + height * (i + 1) / f->bands);
        r[3] = f->area[3];
        /* One rectangle serves as source and destination: the off-screen picture is taken to lie
           at the same coordinates as on the window. */
        f->window->vt->Blit(f->window, r, f->offscreen, r, VEA_INK_COPY, NULL, 0);
    }
}

/* Logs before it checks, so a refused begin leaves a line too, with -1 when there is no setting. A
   refusal changes nothing in the object. No reference is taken on the two contexts. */
static VeaResult t_begin(IVeaTransition* self, IVeaGraphicsContext* window, IVeaGraphicsContext* offscreen,
                         const int32_t* area, VeaTransitionSetting* setting) {
    Fade* f = (Fade*)self;
    tp_log("begin", setting ? setting->duration : -1);
    if (!window || !offscreen || !area || !setting || f->bands == 0) return VEA_E_INVALID_ARG;
    f->window = window;
    f->offscreen = offscreen;
    memcpy(f->area, area, sizeof f->area);
    f->setting = setting;
    f->shown = 0;
    return VEA_OK;
}

/* Needs a successful t_begin first, since that stores the setting read here. It works out how many
   bands the clock calls for and copies the ones still lacking. */
static VeaResult t_step(IVeaTransition* self, int32_t* done) {
    Fade* f = (Fade*)self;
    const int64_t elapsed = f->setting->elapsed, duration = f->setting->duration;
    tp_log("step", (int32_t)elapsed);
    uint32_t due = f->bands;
    /* With 4 bands and a duration of 1000, an elapsed time of 250 gives 1 and 749 gives 2 (2996 /
       1000, rounded down). A duration of 0 or a time at or past the end keeps the full count set
       above. */
    if (duration > 0 && elapsed < duration) due = (uint32_t)(elapsed * f->bands / duration);
    /* If the clock jumped, several bands are copied in one step: from 1 shown to 3 due copies
       bands 1 and 2. A clock that stands still or goes back copies nothing. */
    if (due > f->shown) {
        copy_bands(f, f->shown, due);
        f->shown = due;
    }
    *done = f->shown == f->bands;
    return VEA_OK;
}

/* Copies whatever bands the steps did not reach, so a transition cut short still leaves the whole
   new picture on the window. */
static VeaResult t_end(IVeaTransition* self) {
    Fade* f = (Fade*)self;
    tp_log("end", f->setting ? f->setting->elapsed : -1);
    /* A null window means that no begin has succeeded since the object was made or last ended, so
       there is nothing to copy to. */
    if (f->window && f->shown < f->bands) copy_bands(f, f->shown, f->bands);
    f->shown = f->bands;
    /* The contexts were only lent, so they are forgotten without a Release. This also makes a
       second t_end copy nothing. */
    f->window = f->offscreen = NULL;
    return VEA_OK;
}

/* The band count changes only after four bytes have been read; a failed or short read keeps the
   earlier value. */
static VeaResult t_load(IVeaTransition* self, IVeaStream* stream) {
    Fade* f = (Fade*)self;
    uint8_t b[4];
    uint32_t done = 0;
    VeaResult r = stream->vt->Read(stream, b, 4, &done);
    if (r != VEA_OK || done != 4) return VEA_E_INVALID_ARG;
    /* Putting the bytes together by shifts gives the same result on any byte order: 08 00 00 00 is
       8. A count of 0 is stored here without complaint and refused later by t_begin. */
    f->bands = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    tp_log("load", (int32_t)f->bands);
    return VEA_OK;
}

/* Does no work of its own; its log line shows the band count in force at the time of the call. */
static VeaResult t_prepare(IVeaTransition* self) {
    tp_log("prepare", (int32_t)((Fade*)self)->bands);
    return VEA_OK;
}

/* The entries are matched by position, so their order and the number of reserved slots have to
   follow IVeaTransitionVtbl exactly. */
static const IVeaTransitionVtbl kFadeTable = {
    t_query, t_add_ref, t_release, t_reserved, t_begin, t_step, t_end,
    {t_reserved, t_reserved, t_reserved, t_reserved, t_reserved, t_reserved, t_reserved, t_reserved, t_reserved},
    t_load, {t_reserved, t_reserved, t_reserved}, t_prepare};

/* ---- factories ------------------------------------------------------------------ */

static VeaResult f_query(VeaClassFactory* self, const VeaGuid* iid, void** out) {
    /* Adds no reference, since the factories asked through here are static objects. */
    if (same(iid, &kIidUnknown) || same(iid, &kIidFactory)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
/* A constant answer: a static factory is never freed, so there is nothing to count. */
static uint32_t f_add_ref(VeaClassFactory* self) { (void)self; return 1; }
static uint32_t f_release(VeaClassFactory* self) { (void)self; return 1; }
/* Accepts the lock without recording it; DllCanUnloadNow looks at g_live alone. */
static VeaResult f_lock(VeaClassFactory* self, int32_t lock) { (void)self; (void)lock; return VEA_OK; }
static VeaResult f_unused(VeaClassFactory* self, VeaUnknown* o, const VeaGuid* i, void** out, VeaRuntimeCallback* c) {
    (void)self; (void)o; (void)i; (void)c;
    *out = NULL;
    return VEA_E_NOT_OFFERED;
}

static VeaResult fade_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    *out = NULL;
    /* calloc leaves the reference count at 0; the successful t_query below makes it 1, and that
       reference belongs to the caller. */
    Fade* f = (Fade*)calloc(1, sizeof *f);
    if (!f) return VEA_E_OUT_OF_MEMORY;
    f->iface.vt = &kFadeTable;
    f->bands = 4;
    ++g_live;
    VeaResult r = t_query(&f->iface, iid, out);
    /* After a refused interface no reference exists, so the object is freed directly; t_release
       would take the count below zero. */
    if (r != VEA_OK) {
        free(f);
        --g_live;
    }
    return r;
}
/* Differs from kRegFactory in the create slot alone; the other functions never look at which
   factory they serve. */
static const VeaClassFactoryVtbl kFadeFactory = {f_query, f_add_ref, f_release, fade_create, f_lock, f_unused};
static VeaClassFactory g_fade_factory = {&kFadeFactory};

typedef struct TpReg {
    /* The sole member, so that g_reg can be cast to VeaRegistration, whose methods are reached
       through a table pointer at the start. */
    const VeaRegistrationVtbl* vt;
} TpReg;

static VeaResult r_query(VeaRegistration* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidRegistration)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
static uint32_t r_add_ref(VeaRegistration* self) { (void)self; return 1; }
static uint32_t r_release(VeaRegistration* self) { (void)self; return 1; }
/* Each step runs only if the ones before it succeeded, so the first failure is what the caller
   gets, and entries put before it stay in the dictionary. */
static VeaResult r_register(VeaRegistration* self, VeaPluxManager* m, VeaDict* plux) {
    (void)self;
    VeaDict* reg = NULL;
    VeaResult r = m->vt->AddRegistration(m, plux, &kClassFade, &kIidTransition, &reg);
    if (r == VEA_OK) {
        int32_t actor = VEA_TRANSITION_ACTOR_TYPE;
        r = reg->vt->Put(reg, VEA_TYPE_INT32, &actor, 4, "actorType");
    }
    /* The size counts the terminating zero: five letters and one more byte make 6. */
    if (r == VEA_OK) r = reg->vt->Put(reg, VEA_TYPE_TEXT, "Bands", 6, "symbolString");
    if (r == VEA_OK) {
        const uint8_t caps[4] = {1, 0, 0, 0};
        r = reg->vt->Put(reg, VEA_TYPE_BYTES, caps, 4, "transitionCaps");
    }
    return r;
}
static const VeaRegistrationVtbl kRegTable = {r_query, r_add_ref, r_release, r_register};
static TpReg g_reg = {&kRegTable};

/* Hands out the static registration object; nothing is allocated and g_live stays as it is. */
static VeaResult rf_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    return r_query((VeaRegistration*)&g_reg, iid, out);
}
static const VeaClassFactoryVtbl kRegFactory = {f_query, f_add_ref, f_release, rf_create, f_lock, f_unused};
static VeaClassFactory g_reg_factory = {&kRegFactory};

/* ---- the entry points ------------------------------------------------------------- */

VEA_EXPORT const uint32_t VeaAbiVersion = VEA_ABI_VERSION;

/* The class picks the factory and f_query then checks the interface, so a known class with an
   unknown interface gives VEA_E_NO_INTERFACE, not VEA_E_NO_CLASS. */
VEA_EXPORT VeaResult DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    *out = NULL;
    if (same(class_id, &kClassReg)) return f_query(&g_reg_factory, iid, out);
    if (same(class_id, &kClassFade)) return f_query(&g_fade_factory, iid, out);
    return VEA_E_NO_CLASS;
}

VEA_EXPORT VeaResult DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid,
                                     void** out) {
    (void)instance;
    (void)class_id;
    (void)iid;
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}

/* No class form: the transition is made by its factory. */
VEA_EXPORT VeaResult DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    (void)class_id;
    (void)size;
    (void)init;
    (void)destroy;
    return VEA_E_NO_CLASS;
}

VEA_EXPORT VeaResult DllCanUnloadNow(void) { return g_live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }

VEA_EXPORT VeaResult DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out) {
    /* Four records are filled and the fifth is never written here, so the end mark rests on Alloc
       returning zeroed memory. A new row needs a larger count as well. */
    VeaClassInfo* t = (VeaClassInfo*)allocator->vt->Alloc(allocator, 5 * sizeof(VeaClassInfo));
    *out = t;
    if (!t) return VEA_E_OUT_OF_MEMORY;
    /* Each class is listed twice, once with the factory interface and once with the interface its
       objects offer. */
    t[0].class_id = kClassReg;
    t[0].interface_id = kIidFactory;
    t[1].class_id = kClassReg;
    t[1].interface_id = kIidRegistration;
    t[2].class_id = kClassFade;
    t[2].interface_id = kIidFactory;
    t[3].class_id = kClassFade;
    t[3].interface_id = kIidTransition;
    return VEA_OK;   /* t[4], zeroed, ends the table */
}
