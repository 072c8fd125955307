/*
 * tp_net: a net component Plux for the tests, built from vea.h alone.
 *
 * It serves "file:" URLs ("file:///path", "file://localhost/path" or
 * "file:/path", a path of this machine taken as it is) in pieces of 4096
 * bytes, one piece per turn of its work slot, reporting each piece with
 * the file's size as the total and finishing after the last.  A URL that
 * begins with "test-silent:" is accepted and never reported on.  Any other
 * URL, or a file that cannot be opened, fails to start.
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vea.h"

static const VeaGuid kClassNet = VEA_CLSID_NET;
static const VeaGuid kIidUnknown = VEA_IID_UNKNOWN;
static const VeaGuid kIidFactory = VEA_IID_CLASS_FACTORY;
static const VeaGuid kIidNet = VEA_IID_NET;
static const VeaGuid kIidWork = VEA_IID_NET_WORK;
static const VeaGuid kIidFileStream = VEA_IID_FILE_STREAM;

/* The size of w_work's buffer and so the most that one turn can read. A file of 10000 bytes takes
   three turns: 4096, 4096 and 1808. */
enum { kPiece = 4096 };

/* Number of Net objects alive, raised by f_create and lowered by the last release through either
   interface; DllCanUnloadNow reads it. */
static int g_live = 0;

static int same(const VeaGuid* a, const VeaGuid* b) { return memcmp(a, b, sizeof *a) == 0; }

/* One object with two interfaces, net and work, which share a single reference count: holding
   either keeps the whole object. */
typedef struct Net {
    /* Has to stay first, because of_net casts the interface pointer straight to Net. */
    IVeaNet net;
    IVeaNetWork work;
    uint32_t refs;
    int silent;
    /* Set after the last piece, so that further turns of w_work neither read nor report again. */
    int done;
    FILE* file;
    /* The file's size as reported with each piece, limited to what 32 signed bits hold. */
    int32_t total;
    IVeaStream* stream;
    /* A reference held from a successful start until a stop or the final release. n_start refuses
       while it is set, and w_work does nothing without it. */
    IVeaTransferCallback* status;
} Net;

static Net* of_net(IVeaNet* self) { return (Net*)self; }
/* The work interface sits inside the object, so its offset is taken off to get back to the start. */
static Net* of_work(IVeaNetWork* self) { return (Net*)((char*)self - offsetof(Net, work)); }

/* Clears each pointer after letting go of it, so it can run repeatedly: after a failed start, on a
   stop, and again at the final release. */
static void drop_peers(Net* n) {
    if (n->file) fclose(n->file);
    n->file = NULL;
    if (n->stream) n->stream->vt->Release(n->stream);
    n->stream = NULL;
    if (n->status) n->status->vt->Release(n->status);
    n->status = NULL;
}

/* Serves both interfaces. The unknown identifier gives the net face whichever one is asked, so the
   object keeps one identity as COM-style rules expect. */
static VeaResult n_query_of(Net* n, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidNet)) {
        *out = &n->net;
    } else if (same(iid, &kIidWork)) {
        *out = &n->work;
    } else {
        *out = NULL;
        return VEA_E_NO_INTERFACE;
    }
    ++n->refs;
    return VEA_OK;
}
static uint32_t n_release_of(Net* n) {
    uint32_t left = --n->refs;
    if (left == 0) {
        /* The file, stream and callback are let go while the object still exists, even if nobody
           called n_stop. */
        drop_peers(n);
        free(n);
        --g_live;
    }
    return left;
}

static VeaResult n_query(IVeaNet* self, const VeaGuid* iid, void** out) { return n_query_of(of_net(self), iid, out); }
static uint32_t n_add_ref(IVeaNet* self) { return ++of_net(self)->refs; }
static uint32_t n_release(IVeaNet* self) { return n_release_of(of_net(self)); }
static VeaResult n_reserved(IVeaNet* self, void* a) {
    (void)self;
    (void)a;
    return VEA_E_NOT_OFFERED;
}

/* The path of a "file:" URL, or null for another scheme. */
static const char* file_path(const char* url) {
    /* The two accepted "//" forms are tested before the general one, which would otherwise refuse
       them too. */
    if (strncmp(url, "file:", 5) != 0) return NULL;
    const char* p = url + 5;
    /* Twelve characters are matched but eleven skipped, to keep the slash that begins the path:
       "//localhost/tmp/a" becomes "/tmp/a". */
    if (strncmp(p, "//localhost/", 12) == 0) return p + 11;
    /* Skips two of the three slashes, so "///tmp/a" also becomes "/tmp/a". */
    if (strncmp(p, "///", 3) == 0) return p + 2;
    if (strncmp(p, "//", 2) == 0) return NULL;   /* another machine */
    return p;
}

/* The status callback is stored last, so w_work stays idle until everything else has succeeded.
   Each failure after the file is open goes through drop_peers, which leaves no file or stream
   behind. */
static VeaResult n_start(IVeaNet* self, const char* url, VeaUnknown* stream, IVeaTransferCallback* status) {
    Net* n = of_net(self);
    if (!url || !stream || !status || n->status) return VEA_E_INVALID_ARG;
    if (strncmp(url, "test-silent:", 12) == 0) {
        n->silent = 1;
    } else {
        const char* path = file_path(url);
        if (!path) return VEA_E_INVALID_ARG;
        n->file = fopen(path, "rb");
        if (!n->file) return VEA_E_NOT_FOUND;
        /* Finds the size by going to the end; the seek back to the start afterwards is needed so
           that w_work reads from the first byte. */
        if (fseek(n->file, 0, SEEK_END) == 0) {
            long size = ftell(n->file);
            /* A failed ftell (-1) counts as 0, and a file of 3 GB, where long can hold that, is
               reported as INT32_MAX. This limits the reported total, not the bytes read. */
            n->total = size < 0 ? 0 : size > INT32_MAX ? INT32_MAX : (int32_t)size;
        }
        fseek(n->file, 0, SEEK_SET);
        void* s = NULL;
        if (stream->vt->QueryInterface(stream, &kIidFileStream, &s) != VEA_OK || !s) {
            drop_peers(n);
            return VEA_E_NO_INTERFACE;
        }
        /* The reference gained from QueryInterface is kept here and given back by drop_peers. */
        n->stream = (IVeaStream*)s;
        /* The stream has to be open before w_work writes to it; if it refuses, the file and the
           stream are both let go. */
        if (n->stream->vt->Open(n->stream, 2, 0) != VEA_OK) {
            drop_peers(n);
            return VEA_E_INVALID_ARG;
        }
        status->vt->Started(status, 0);
    }
    status->vt->AddRef(status);
    n->status = status;
    return VEA_OK;
}

/* Ends the transfer without calling Finished: with the file, stream and callback gone, later turns
   return at once. */
static VeaResult n_stop(IVeaNet* self, int32_t flags) {
    (void)flags;
    drop_peers(of_net(self));
    return VEA_OK;
}

static const IVeaNetVtbl kNetTable = {n_query, n_add_ref, n_release, n_start, n_reserved, n_reserved, n_stop};

static VeaResult w_query(IVeaNetWork* self, const VeaGuid* iid, void** out) { return n_query_of(of_work(self), iid, out); }
static uint32_t w_add_ref(IVeaNetWork* self) { return ++of_work(self)->refs; }
static uint32_t w_release(IVeaNetWork* self) { return n_release_of(of_work(self)); }
static VeaResult w_reserved(IVeaNetWork* self, void* a) {
    (void)self;
    (void)a;
    return VEA_E_NOT_OFFERED;
}

/* One piece a turn. */
static VeaResult w_work(IVeaNetWork* self) {
    Net* n = of_work(self);
    /* A turn with nothing to do is not an error, so silent, finished, stopped and not yet started
       objects all answer OK. */
    if (n->silent || n->done || !n->file || !n->stream || !n->status) return VEA_OK;
    uint8_t buffer[kPiece];
    size_t got = fread(buffer, 1, sizeof buffer, n->file);
    /* Tested before anything is written, so the bytes of a failed read do not reach the stream;
       the callback gets status 1. */
    if (ferror(n->file)) {
        n->status->vt->SetStatus(n->status, 1);
        return VEA_OK;
    }
    uint32_t written = 0;
    /* An empty read skips the write and leaves written at 0, which the progress report below then
       passes on. */
    if (got) n->stream->vt->Write(n->stream, buffer, (uint32_t)got, &written);
    n->status->vt->Progress(n->status, 0, 0, 0, n->total, 0, (int32_t)written);
    /* A stream that took less than it was given also counts as a failure, and Finished is not sent
       for this turn. */
    if (written < got) {
        n->status->vt->SetStatus(n->status, 1);
        return VEA_OK;
    }
    /* A short read marks the end. A file of exactly 8192 bytes fills two pieces, and a third turn
       reads 0 bytes and finishes. */
    if (got < sizeof buffer || feof(n->file)) {
        /* Set before the callback runs, so a turn started from within Finished would return at
           once. The stream is closed first, so it is complete when the callback hears of it. */
        n->done = 1;
        n->stream->vt->Close(n->stream);
        n->status->vt->Finished(n->status, 0);
    }
    return VEA_OK;
}

static const IVeaNetWorkVtbl kWorkTable = {w_query, w_add_ref, w_release, w_reserved, w_work};

/* ---- the factory ---------------------------------------------------------------- */

static VeaResult f_query(VeaClassFactory* self, const VeaGuid* iid, void** out) {
    if (same(iid, &kIidUnknown) || same(iid, &kIidFactory)) {
        *out = self;
        return VEA_OK;
    }
    *out = NULL;
    return VEA_E_NO_INTERFACE;
}
/* The factory is static and never freed, so the count is a constant. */
static uint32_t f_add_ref(VeaClassFactory* self) { (void)self; return 1; }
static uint32_t f_release(VeaClassFactory* self) { (void)self; return 1; }
static VeaResult f_lock(VeaClassFactory* self, int32_t lock) { (void)self; (void)lock; return VEA_OK; }
static VeaResult f_unused(VeaClassFactory* self, VeaUnknown* o, const VeaGuid* i, void** out, VeaRuntimeCallback* c) {
    (void)self; (void)o; (void)i; (void)c;
    *out = NULL;
    return VEA_E_NOT_OFFERED;
}
static VeaResult f_create(VeaClassFactory* self, VeaUnknown* outer, const VeaGuid* iid, void** out) {
    (void)self;
    (void)outer;
    *out = NULL;
    Net* n = (Net*)calloc(1, sizeof *n);
    if (!n) return VEA_E_OUT_OF_MEMORY;
    n->net.vt = &kNetTable;
    n->work.vt = &kWorkTable;
    ++g_live;
    /* The object starts with no references; a successful query gives the caller the first one. */
    VeaResult r = n_query_of(n, iid, out);
    /* Nothing has been started yet, so there are no peers to drop and plain free is enough. */
    if (r != VEA_OK) {
        free(n);
        --g_live;
    }
    return r;
}
static const VeaClassFactoryVtbl kFactory = {f_query, f_add_ref, f_release, f_create, f_lock, f_unused};
static VeaClassFactory g_factory = {&kFactory};

/* ---- the entry points ------------------------------------------------------------- */

VEA_EXPORT const uint32_t VeaAbiVersion = VEA_ABI_VERSION;

VEA_EXPORT VeaResult DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    *out = NULL;
    if (same(class_id, &kClassNet)) return f_query(&g_factory, iid, out);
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

/* No class form: the component is made by its factory. */
VEA_EXPORT VeaResult DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    (void)class_id;
    (void)size;
    (void)init;
    (void)destroy;
    return VEA_E_NO_CLASS;
}

VEA_EXPORT VeaResult DllCanUnloadNow(void) { return g_live == 0 ? VEA_OK : VEA_E_STILL_IN_USE; }

VEA_EXPORT VeaResult DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out) {
    /* Three records are filled and the fourth is left as Alloc returned it, so the end mark rests
       on the memory being zeroed. */
    VeaClassInfo* t = (VeaClassInfo*)allocator->vt->Alloc(allocator, 4 * sizeof(VeaClassInfo));
    *out = t;
    if (!t) return VEA_E_OUT_OF_MEMORY;
    t[0].class_id = kClassNet;
    t[0].interface_id = kIidFactory;
    t[1].class_id = kClassNet;
    t[1].interface_id = kIidNet;
    t[2].class_id = kClassNet;
    t[2].interface_id = kIidWork;
    return VEA_OK;   /* t[3], zeroed, ends the table */
}
