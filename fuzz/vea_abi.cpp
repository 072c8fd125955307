// The host's interfaces as a hostile plug-in uses them: every record,
// handle, position, count, size and type it hands in comes from the fuzz
// bytes.  Each run drives the value, list, handle-table and stream
// interfaces with values made in the run, copied, freed and forged; puts
// and gets dictionary entries; registers class-info tables in a registry;
// creates instances from a provider whose class forms give fuzzed sizes;
// registers notification clients; and asks for host texts, symbol names
// and located files into buffers of fuzzed sizes, each exactly as large as
// it claims.  It also hands graphics contexts targets and bitmap headers
// with their sizes, blits between them with rectangles, inks, colour
// records and clips from the bytes, asks for masks, and reports
// update-region rectangles.  As an asset plug-in it answers bounds,
// capability records, hit tests, events and the sizes of its data as it
// likes, and sometimes makes no actor at all, while the host draws its
// actors' objects, sends them the presentation's messages and saves and
// restores them.  As a net component it reports statuses, counts and
// totals of its choosing to a download.  A run gives back all it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostlink/inet.h"
#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "interact/eevt.h"
#include "plugin/include/vea.h"
#include "plugin/exsprite.h"
#include "plugin/ixasset.h"
#include "plugin/lminet.h"
#include "plugin/qplux.h"
#include "plugin/qpluxint.h"
#include "plugin/veah.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veakreg.h"
#include "plugin/veakrt.h"
#include "plugin/veaval.h"
#include "plugin/vgctx.h"
#include "plugin/viewer.h"
#include "plugin/vurgn.h"
#include "plugin/xasset.h"
#include "present/dml.h"
#include "present/dobj.h"
#include "present/scr.h"
#include "plugin/xnotify.h"
#include "script/list.h"
#include "shell/mem.h"
#include "shell/str.h"
#include "shell/symd.h"
#include "store/fspec.h"
#include "store/rm.h"
#include "platform/sys/clock.h"
#include "platform/win/win.h"

namespace {

// The fuzz bytes, read as the plug-in's answers; zeros once used up.
struct Bytes {
    // The read cursor. p and n move together, and each driver takes Bytes by reference, so all of
    // them draw from one sequence and a byte is used once.
    const uint8_t* p;
    size_t n;
    // Once n is 0 this returns 0 without touching p, so code that asks for more than is left goes
    // on with zeros. A driver may therefore start with one byte left and still finish.
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    // The cast on the last byte matters: a uint8_t promotes to int, and shifting 0x80 or more left
    // by 24 would overflow a signed int.
    uint32_t u32() { return u8() | u8() << 8 | u8() << 16 | static_cast<uint32_t>(u8()) << 24; }
    // Gives 0 to most, both included, and uses four bytes even for a tiny range. most must not be
    // negative and must stay below INT32_MAX, since 1 is added to it. For example small(3) with
    // the number 10 gives 10 % 4 = 2; with the bytes used up it gives 0, which ends loops counted
    // by it.
    int32_t small(int32_t most) { return static_cast<int32_t>(u32() % static_cast<uint32_t>(most + 1)); }
    bool done() const { return n == 0; }
};

// The fuzzer calls the entry point many times in one process. The global stores are built on the
// first call and shared by the later ones.
bool g_ready = false;
// Declared ahead because setup() uses the drawing set-up and the net component, whose code stands
// further down.
void setup_drawing();
VeaResult fnet_object(const VeaGuid*, const VeaGuid*, void** out);
VeaResult fnet_interface(VeaClassInstance* i, const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult fnet_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult fnet_can_unload();
VeaResult fnet_info(VeaAllocator* a, VeaClassInfo** out);

void setup() {
    if (g_ready) return;
    g_ready = true;
    str_init(0, 7);
    mem_init_budget();
    symd_create_global();
    list_store_init();
    inet_test_set_trust_mode(1);   // no cache file
    fsp_registry_create();         // file specs of located names
    rm_startup();                  // the download cache's scratch store
    lminet_cache_open();
    // Makes FuzzNet available as a built-in class, so that a download in drive_download is served
    // by a component whose reports come from the fuzz bytes.
    vea_register_builtin_provider(fnet_object, fnet_interface, fnet_form, fnet_can_unload, fnet_info);
    vea_start_host();
    setup_drawing();
    // Puts one symbol in the table, so that drivers asking for symbol numbers below 64 do not meet
    // an empty table.
    symd_string_to_symbol("alpha", 1);
    // The lambda captures nothing, which lets it convert to the plain function pointer that atexit
    // takes. The download cache closes before the rm store that holds its data. This runs once at
    // process end, while each run cleans up its own objects at the end of the entry point.
    std::atexit([] {
        lminet_cache_close();
        rm_close_all();
        dml_free(scr_list());   // the drawing set-up's display object
        vea_stop_host();
        list_store_free();
        symd_free_global();
        fsp_registry_free();
    });
}

// Asks for an interface of the host callback class. The pointer travels as void*, so iid must be
// the id of T itself: a mismatch compiles but calls through the wrong table. The caller owns the
// reference and gives it back with release().
template <class T>
T* host(const VeaGuid& iid) {
    const VeaGuid cls = VEA_CLSID_HOST_CALLBACK;
    void* out = nullptr;
    veak_create_instance(vea_get_callback(), &cls, &iid, &out);
    return static_cast<T*>(out);
}

// The same for any class. Gfx calls it three times with one class id to have three separate
// contexts. T and iid must match here as well.
template <class T>
T* instance(const VeaGuid& cls, const VeaGuid& iid) {
    void* out = nullptr;
    veak_create_instance(vea_get_callback(), &cls, &iid, &out);
    return static_cast<T*>(out);
}

// Accepts null, so a pointer that was never filled can be passed. It does not clear the caller's
// pointer, so a pointer that may be released again must be set to null by the caller, as net_drop
// does.
template <class T>
void release(T* p) {
    if (p) p->vt->Release(p);
}

// The plug-in's value records: made by the host, copied, or forged.
struct Pool {
    // Slots start as zero records, and the end of the run passes all eight to vea_value_free,
    // whether or not a driver ever wrote to them.
    VeaValue v[8] = {};
    // Returns a reference, so a host call given this slot as its output changes the pool, and
    // later steps can use the result.
    VeaValue& pick(Bytes& b) { return v[b.u8() % 8]; }
    // A record as a plug-in may hand it in.
    VeaValue forged(Bytes& b) {
        // A plain copy of the record's bits, with no new hold on what it names. Freeing through
        // the copy leaves the slot naming something already freed, which is a state the host has
        // to cope with.
        VeaValue x = pick(b);
        // Five equally likely forms. In the handle case one bit is flipped: payload 5 with bit 1
        // becomes 5 ^ 2 = 7, a near neighbour that may name another live value or none.
        switch (b.u8() % 5) {
            case 0: return x;                                                   // as made
            case 1: return {static_cast<uint32_t>(b.u8() % 12), x.payload};     // another type
            case 2: return {x.type, x.payload ^ (1u << (b.u8() % 32))};         // a stale or forged handle
            case 3: return {static_cast<uint32_t>(b.u8() % 12), b.u32()};       // made up
            default: return {VEA_VALUE_SYMBOL, b.u32() % 64};
        }
    }
};

// Makes one call per step. slot is a pool record that receives results, and in is a possibly
// forged argument. Sequences such as make, copy, free and use again arise because the pool lasts
// for the whole run.
void drive_values(Bytes& b, Pool& pool, IVeaValues* values, IVeaValueConvert* convert) {
    char buffer[300];
    int32_t words[4];
    // A new result simply replaces what the slot held, without a free. Values lost this way stay
    // in the host's table until veah_clear at the end of the run.
    VeaValue& slot = pool.pick(b);
    VeaValue in = pool.forged(b);
    // Cases 0 to 13 take one number each, and the default takes 14 and 15, so making a string from
    // a handle is drawn twice as often as any other call.
    switch (b.u8() % 16) {
        case 0: values->vt->MakeInteger(values, static_cast<int32_t>(b.u32()), &slot); break;
        case 1: values->vt->MakeReal(values, b.u32(), b.u32(), &slot); break;
        case 2: {
            char text[32];
            // At most 31 characters, which leaves the last of the 32 places for the NUL. Setting
            // the low bit of each character keeps it from being zero, so the text is exactly n
            // long.
            int n = b.small(31);
            for (int i = 0; i < n; ++i) text[i] = static_cast<char>(b.u8() | 1);
            text[n] = '\0';
            values->vt->MakeString(values, text, &slot);
            break;
        }
        case 3:
            for (int32_t& w : words) w = static_cast<int32_t>(b.u32());
            if (b.u8() & 1)
                values->vt->MakePoint(values, words, &slot);
            else
                values->vt->MakeRect(values, words, &slot);
            break;
        case 4: values->vt->OwnCopy(values, &slot); break;
        case 5: values->vt->Free(values, &in); break;
        // The claimed size runs from 1 to 300, so it never passes the real buffer, while small
        // claims force the host to cut the text short.
        case 6: values->vt->GetString(values, &in, buffer, 1 + b.small(sizeof buffer - 1)); break;
        case 7: {
            const char* text = nullptr;
            // Unlock is called only after a successful lock, to keep the two balanced. The
            // volatile read makes the compiler really fetch the first character, so a bad pointer
            // shows up at this point.
            if (values->vt->LockString(values, &in, &text) == VEA_OK) {
                volatile char c = text[0];
                (void)c;
                values->vt->UnlockString(values, &in);
            }
            break;
        }
        // Puts one record through every getter, so at most a few of them suit its type. The
        // outputs are not initialised and not read: what matters is how the host treats a record
        // of the wrong type.
        case 8: {
            int32_t i;
            double d;
            uint32_t u;
            values->vt->GetInteger(values, &in, &i);
            values->vt->GetReal(values, &in, &d);
            values->vt->StringLength(values, &in, &u);
            values->vt->GetSymbol(values, &in, &u);
            values->vt->GetPoint(values, &in, words);
            values->vt->GetRect(values, &in, words);
            values->vt->ValueKind(values, &in, &i);
            break;
        }
        case 9: values->vt->SymbolToString(values, b.u32() % 64, buffer, 1 + b.small(63)); break;
        case 10: vea_value_format(buffer, 1 + b.small(sizeof buffer - 1), &in); break;
        case 11: {
            VeaValue out{};
            // Only a successful conversion hands out a value, and that value belongs to this code,
            // so it is freed here and nowhere else.
            if (convert->vt->Convert(convert, &in, b.small(8), &out) == VEA_OK) vea_value_free(&out);
            break;
        }
        // The slot's value goes into the script runtime's form and back into the same slot. sv is
        // freed whichever way the flags went, so the take form must leave it in a state that can
        // be freed.
        case 12: {
            ScriptValue sv;
            // There and back, each way taking or copying.
            if (vea_value_to_runtime(&slot, &sv, b.u8() & 1) == VEA_OK) {
                vea_value_from_runtime(&sv, &slot, b.u8() & 1);
                ev_value_free(&sv);
            }
            break;
        }
        case 13: slot = in; break;   // the plug-in copies a record bit for bit
        // Block numbers below 40 overlap the range below 48 that drive_handles uses. Through
        // cb_values they can reach blocks that cb allocated earlier in the run.
        default: values->vt->MakeStringFromHandle(values, b.u32() % 40, &slot); break;
    }
}

// The list argument is a pool slot taken by reference, so New can fill it and later steps can
// extend it. Nothing checks that the slot holds a list, and the items may be forged or may be the
// list itself.
void drive_lists(Bytes& b, Pool& pool, IVeaLinearLists* linear, IVeaPropertyLists* props, IVeaListServices* s) {
    VeaValue& list = pool.pick(b);
    VeaValue a = pool.forged(b), c = pool.forged(b);
    VeaValue out{}, out2{};
    // Runs from -1 to 5, which covers a negative position, the first places of a short list and
    // places past its end.
    int32_t at = b.small(6) - 1;
    int32_t pos = 0;
    switch (b.u8() % 14) {
        case 0: linear->vt->New(linear, &list); break;
        case 1: props->vt->New(props, &list); break;
        case 2: linear->vt->Append(linear, &list, &a); break;
        case 3: linear->vt->InsertAt(linear, &list, at, &a); break;
        case 4: linear->vt->SetAt(linear, &list, at, &a); break;
        case 5: linear->vt->DeleteAt(linear, &list, at); break;
        case 6: linear->vt->Find(linear, &list, &a, &pos); break;
        case 7: props->vt->AddProp(props, &list, &a, &c); break;
        case 8: props->vt->SetProp(props, &list, &a, &c); break;
        case 9: props->vt->InsertPairAt(props, &list, at, &a, &c); break;
        case 10: props->vt->SetPairAt(props, &list, at, &a, &c); break;
        case 11: props->vt->DeleteProp(props, &list, &a); break;
        case 12:
            // A successful call hands out two values, key and value, and both must be freed. A
            // failed one hands out none.
            if (props->vt->GetPairAt(props, &list, at, &out, &out2) == VEA_OK) {
                vea_value_free(&out);
                vea_value_free(&out2);
            }
            break;
        default:
            // out is used for three calls in turn, so each success is freed before the next call
            // overwrites the record.
            s->vt->Count(s, &list);
            if (s->vt->GetAt(s, &list, at, &out) == VEA_OK) vea_value_free(&out);
            if (s->vt->GetValueAt(s, &list, at, &out) == VEA_OK) vea_value_free(&out);
            if (s->vt->GetProp(s, &list, &a, &out) == VEA_OK) vea_value_free(&out);
            break;
    }
}

// cb and detach are two interfaces of one object and share its handle table. The handles that the
// New calls return are ignored: later steps reach the blocks by drawing small numbers, which hits
// live, freed and never used entries alike.
void drive_handles(Bytes& b, IVeaCallback* cb, IVeaHandleDetach* detach) {
    uint32_t n = b.u8() % 48;
    switch (b.u8() % 8) {
        case 0: cb->vt->NewHandle(cb, b.small(512)); break;
        case 1: cb->vt->NewClearedHandle(cb, b.small(512)); break;
        case 2: cb->vt->FreeHandle(cb, n); break;
        case 3: cb->vt->Resize(cb, n, b.small(2048)); break;
        case 4:
            // Writing the last byte tests that the block is really as large as GetSize says. The
            // check for zero is needed because size - 1 would wrap to 0xFFFFFFFF. Unlock sits
            // inside the if, since a null pointer means no lock was taken.
            if (auto* p = static_cast<uint8_t*>(cb->vt->Lock(cb, n))) {
                uint32_t size = cb->vt->GetSize(cb, n);
                if (size) p[size - 1] = b.u8();
                cb->vt->Unlock(cb, n);
            }
            break;
        case 5:
            // Detach takes the block out of the handle table and passes its ownership to this
            // code, so it is freed with mem_free and not with FreeHandle.
            if (MemHandle block = detach->vt->Detach(detach, n)) mem_free(block);
            break;
        case 6: cb->vt->AvailableMemory(cb); break;
        // Here the handle is any 32-bit number, not just a small one, to test numbers far outside
        // the table.
        default: cb->vt->GetSize(cb, b.u32()); break;
    }
}

// One draw in eight gives a position near a signed or unsigned limit, the others 0 to 65536. From
// 0xFFFFFFF0 an access of 512 bytes would end at 496 in 32-bit arithmetic, which looks like a
// small valid end unless the host checks for the wrap.
uint32_t position_of(Bytes& b) {
    static const uint32_t kFar[] = {0x7FFFFFF0u, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
    return b.u8() % 8 == 0 ? kFar[b.u8() % 4] : static_cast<uint32_t>(b.small(1 << 16));
}

// s and m are two interfaces of the same stream object, so a block opened through m is what s then
// reads, writes and positions. Calls come in any order, including reads before an open and a
// second open.
void drive_stream(Bytes& b, IVeaStream* s, IVeaMemoryStream* m) {
    uint8_t buffer[512] = {};
    uint32_t done = 0;
    switch (b.u8() % 10) {
        case 0: {
            MemHandle block = 0;
            // The length told to the stream and the size of the block are drawn separately, so the
            // claim can be larger than the block, for instance 256 for a block of 10 bytes.
            uint32_t length = b.small(256);
            if (b.u8() & 1) block = mem_alloc(b.small(256), MEM_MOVEABLE | MEM_ZEROINIT);
            // A successful open passes the block to the stream. After a failure it still belongs
            // to this code and is freed here, so each outcome has exactly one owner.
            if (m->vt->OpenOnMemory(m, b.small(1024), b.small(3) - (b.u8() & 1), block, length, b.small(4096)) !=
                VEA_OK)
                mem_free(block);
            break;
        }
        case 1: s->vt->Open(s, b.small(3) - (b.u8() % 2), b.small(3)); break;
        case 2: s->vt->Close(s); break;
        case 3: s->vt->Read(s, buffer, b.small(sizeof buffer), &done); break;
        case 4: s->vt->Peek(s, buffer, b.small(sizeof buffer), &done); break;
        // The place for the count is optional in this call, so half the writes pass null.
        case 5: s->vt->Write(s, buffer, b.small(sizeof buffer), b.u8() & 1 ? &done : nullptr); break;
        case 6: s->vt->SetPosition(s, position_of(b)); break;
        case 7: {
            uint32_t block = 0, size = 0;
            // TakeBlock is the reverse of OpenOnMemory: on success the block leaves the stream and
            // must be freed by the caller.
            if (m->vt->TakeBlock(m, &block, &size) == VEA_OK) mem_free(block);
            break;
        }
        case 8: {
            void* p = nullptr;
            if (m->vt->LockBlock(m, &p) == VEA_OK) m->vt->UnlockBlock(m);
            break;
        }
        default: {
            uint32_t u;
            int32_t x, y;
            s->vt->GetPosition(s, &u);
            s->vt->GetSize(s, &u);
            s->vt->GetModes(s, &x, &y);
            s->vt->IsOpen(s);
            break;
        }
    }
}

// Dictionary entries of every stored type, keys and sizes from the bytes.
void drive_dict(Bytes& b, VeaDict* d) {
    uint8_t data[80];
    char key[12];
    // Keys have 1 to 4 letters out of four, which makes 4 + 16 + 64 + 256 = 340 possible keys. So
    // few keys also make a Get likely to meet an earlier Put.
    int k = 1 + b.small(3);   // a few hundred keys: interned keys stay for the host's life
    for (int i = 0; i < k; ++i) key[i] = static_cast<char>('a' + b.u8() % 4);
    key[k] = '\0';
    int32_t type = 3 + b.small(9);   // the stored types (3-12)
    uint32_t length = static_cast<uint32_t>(b.small(sizeof data));
    for (uint32_t i = 0; i < length; ++i) data[i] = b.u8();
    // A text given without a length is a C string: it ends in the buffer.
    data[sizeof data - 1] = 0;
    if (b.u8() & 1) {
        d->vt->Put(d, type, data, length, key);
    } else {
        // The type and the room offered are drawn afresh, so an entry is often asked for as
        // another type than it was stored with, or into too little space. The room is at most 80,
        // the size of data.
        d->vt->Get(d, type, data, static_cast<uint32_t>(b.small(sizeof data)), key);
        int32_t t, n;
        d->vt->GetInfo(d, &t, &n, key);
        if (b.u8() % 4 == 0) d->vt->Remove(d, key);
    }
}

// A class-info table of up to 12 records of four ids, always ended.
void drive_registry(Bytes& b, VeaAllocator* a) {
    // With four ids on each side there are only 16 pairs, so duplicates within and between tables,
    // and lookups that match, are common.
    static const VeaGuid ids[4] = {VEA_IID_CLASS_FACTORY, VEA_CLSID_GENERIC, VEA_IID_VALUES,
                                   vea_guid("7E1A0001-0000-4000-8000-00000000000A")};
    VeaClassRegistry* reg = nullptr;
    if (veak_reg_new(&reg, a) != VEA_OK) return;
    // All tables are built before any is added. The registry receives pointers to their records,
    // so the tables must neither move nor go away before veak_reg_free.
    std::vector<std::vector<VeaClassInfo>> tables;
    for (int t = 0, nt = 1 + b.small(2); t < nt; ++t) {
        // Between 1 and 13 entries, the last of which is the zeroed end mark. A size of 1 is an
        // empty table with just that mark. The loop compares i + 1 with the size to leave the last
        // entry alone.
        std::vector<VeaClassInfo> table(1 + b.small(12));
        for (size_t i = 0; i + 1 < table.size(); ++i)
            table[i] = {ids[b.u8() % 4], b.small(3), ids[b.u8() % 4], b.small(3)};
        table.back() = {};
        tables.push_back(table);
    }
    for (auto& t : tables) {
        bool dup = false;
        // The owner given is the address of the tables, cast. It is no PluxLibrary, so the
        // registry must treat it as a mark and not look inside. All tables share it.
        veak_reg_add_provider(reg, a, t.data(), reinterpret_cast<PluxLibrary*>(&tables), &dup);
    }
    const VeaGuid* matched = nullptr;
    veak_reg_lookup(reg, &ids[b.u8() % 4], &ids[b.u8() % 4], &matched);
    veak_reg_free(&reg, a);
}

// Notification clients registered and unregistered at random.
struct Client {
    // Must stay the first member: the functions of kClient turn the interface pointer into a
    // Client pointer by a plain cast.
    IVeaNotifyClient iface;
    uint32_t refs;
};
// AddRef and Release only count. The clients live on the stack of the entry point, so reaching
// zero must not delete anything. The count starts at 1, and the end of the run checks that it is
// back there.
const IVeaNotifyClientVtbl kClient = {
    [](IVeaNotifyClient*, const VeaGuid*, void** out) {
        *out = nullptr;
        return VEA_E_NO_INTERFACE;
    },
    [](IVeaNotifyClient* c) { return ++reinterpret_cast<Client*>(c)->refs; },
    [](IVeaNotifyClient* c) { return --reinterpret_cast<Client*>(c)->refs; },
    [](IVeaNotifyClient*, const VeaGuid*, void*) { return VEA_OK; }};

void drive_notify(Bytes& b, IVeaNotify* n, Client* clients, int32_t* period) {
    // The sixth id is an interface id and not a notification kind, so registering for an unknown
    // kind is tried too.
    static const VeaGuid kinds[6] = {VEA_NOTIFY_CLOCK, VEA_NOTIFY_DISPLAY, VEA_NOTIFY_PALETTE, VEA_NOTIFY_WINDOW_A,
                                     VEA_NOTIFY_WINDOW_B, VEA_IID_VALUES};
    Client* c = &clients[b.u8() % 2];
    const VeaGuid* kind = &kinds[b.u8() % 6];
    // The value does not follow the kind: a clock client may come without a period, and another
    // kind with one. The pointer refers to a variable of the entry point, which outlives the
    // registrations because xnotify_free runs before the return.
    void* value = b.u8() & 1 ? period : nullptr;
    switch (b.u8() % 4) {
        case 0: n->vt->Register(n, &c->iface, kind, value, nullptr); break;
        // The client, kind and value are drawn anew, so this often names a registration that was
        // never made or is already gone.
        case 1: n->vt->Unregister(n, &c->iface, kind, value); break;
        case 2: n->vt->Notify(n, kind, nullptr); break;
        default: xnotify_next_due(b.u8() & 1); break;
    }
}


// ---- graphics contexts, masks and update regions ---------------------------------

// What the drawing calls work on: two small surfaces, a plug-in's bitmap
// (header with colour table, and bits) whose every field comes from the
// bytes, and a display object to bind regions to.
struct Drawing {
    pf::HDC dc[2] = {};
    pf::HBITMAP bm[2] = {};
    // 40 bytes of bitmap header followed by room for 256 colours of 4 bytes each.
    uint8_t header[40 + 1024] = {};
    uint8_t bits[256] = {};
    uint32_t object = 0;
};
Drawing g_drawing;

void setup_drawing() {
    pf::backend_install(pf::backend_create_headless(64, 64));
    pf::HDC screen = pf::GetDC(0);
    for (int i = 0; i < 2; ++i) {
        g_drawing.dc[i] = pf::CreateCompatibleDC(screen);
        // The two surfaces differ on purpose: the first has the screen's format, the second has
        // one bit per pixel, so blits between them have to convert.
        g_drawing.bm[i] = i ? pf::CreateBitmap(8, 8, 1, 1, nullptr) : pf::CreateCompatibleBitmap(screen, 8, 8);
        pf::SelectObject(g_drawing.dc[i], g_drawing.bm[i]);
    }
    pf::ReleaseDC(0, screen);
    // The display object is built as a record on the stack and copied into the list, which returns
    // its id. drive_regions binds update regions to that id, so the object lasts until the process
    // ends.
    dml_init(scr_list());
    uint8_t r[DOBJ_HEADER_SIZE] = {};
    dobj_init_record(r, DOBJ_HEADER_SIZE, DOBJ_HANDLER_DEFAULT, DOBJ_LEVEL8, Rect{0, 0, 8, 8});
    g_drawing.object = dml_append_copy(scr_list(), r);
}

// A bitmap header as a plug-in may hand one in: mostly plausible fields,
// any of which the bytes may bend; the size of the bits never claims more
// than the buffer holds.
uintptr_t fuzzed_bitmap(Bytes& b) {
    pf::BITMAPINFOHEADER h;
    static const uint16_t kBits[] = {1, 4, 8, 16, 24, 32, 0, 2};
    // Three in four widths and heights lie between -2 and 38, the rest are any 32-bit number. A
    // negative height is a legal way to mark a bitmap stored from the top down.
    h.biWidth = b.u8() % 4 == 0 ? static_cast<int32_t>(b.u32()) : b.small(40) - 2;
    h.biHeight = b.u8() % 4 == 0 ? static_cast<int32_t>(b.u32()) : b.small(40) - 2;
    h.biBitCount = kBits[b.u8() % 8];
    h.biCompression = b.u8() % 4 == 0 ? b.small(5) : 0;
    // Up to 299 colours, more than the 256 the buffer has room for: 299 colours would need 1196
    // bytes where 1024 are present. The host must limit the count itself.
    h.biClrUsed = b.u8() % 4 == 0 ? b.u32() % 300 : 0;
    h.biPlanes = b.u8() % 8 == 0 ? 2 : 1;
    pf::gdi_write_bih(h, g_drawing.header, sizeof g_drawing.header);
    // The first four bytes of a bitmap header hold its own size, so this overwrites that field
    // after the other fields are in place.
    if (b.u8() % 8 == 0) mem_put_u32(g_drawing.header, b.u32());   // the header's own size
    // The offsets run from 40 to 1063, inside the array and past the header. Only up to 16 bytes
    // of the colour table and of the bits change in a call; the rest keeps what earlier calls
    // wrote.
    for (int i = 0, n = b.small(16); i < n; ++i) g_drawing.header[40 + b.small(1023)] = b.u8();
    for (int i = 0, n = b.small(16); i < n; ++i) g_drawing.bits[b.small(255)] = b.u8();
    // The size, 0 to 256, does not depend on the dimensions. A bitmap of 38 by 38 with 32 bits per
    // pixel needs 38 * 4 * 38 = 5776 bytes, so the host has to compare the need with this size
    // before it reads.
    return static_cast<uintptr_t>(b.small(sizeof g_drawing.bits));
}

VeaDrawTarget fuzzed_target(Bytes& b) {
    VeaDrawTarget t{};
    // Three in four kinds are 1 to 3, the others 0 to 8, so that most targets get past the check
    // of the kind and into the code behind it.
    t.kind = b.u8() % 4 == 0 ? b.u8() % 9 : (b.u8() % 3) + 1;
    const int which = b.u8() % 3;
    // Two in three targets use a real device context, and the rest use a small number that may or
    // may not be a live handle.
    t.dc = which < 2 ? g_drawing.dc[which] : b.u32() % 64;
    if (t.kind == VEA_TARGET_DIB) {
        // The bitmap must be made before the target is used, since the call fills the global
        // header and bits that the two pointers name. A target kept by a context sees the next
        // bitmap written there too.
        t.word4 = fuzzed_bitmap(b);
        t.word2 = reinterpret_cast<uintptr_t>(g_drawing.header);
        t.word3 = reinterpret_cast<uintptr_t>(g_drawing.bits);
    } else if (t.kind == VEA_TARGET_MEMORY) {
        t.word2 = b.u8() & 1 ? g_drawing.bm[b.u8() % 2] : b.u32() % 64;
    } else {
        t.word2 = b.u32() % 64;
    }
    return t;
}

// A plug-in's own context: it answers whatever target the bytes made.
struct Foreign {
    // First member, because foreign_target casts the interface pointer to Foreign.
    IVeaGraphicsContext iface;
    VeaDrawTarget target;
};
VeaResult foreign_target(IVeaGraphicsContext* self, VeaDrawTarget* out) {
    *out = reinterpret_cast<Foreign*>(self)->target;
    return VEA_OK;
}

// Mostly -16 to 32, around surfaces of 8 by 8, so rectangles fall inside, across and outside the
// edges. One in sixteen is extreme: a width from INT32_MIN to INT32_MAX does not fit in 32 bits.
int32_t coordinate(Bytes& b) {
    static const int32_t kFar[] = {INT32_MIN, INT32_MAX, -100000, 100000, 0x7FFF, -0x8000};
    return b.u8() % 16 == 0 ? kFar[b.u8() % 6] : b.small(48) - 16;
}

// The four numbers are not put in order, so a rectangle may be empty or inverted, such as left 30
// and right -5.
void fuzzed_rect(Bytes& b, int32_t* r) {
    for (int i = 0; i < 4; ++i) r[i] = coordinate(b);
}

// ctx[i] and setup[i] belong to one object, but the two are drawn separately, so a step can give
// one context a target while later steps draw into another. Contexts keep their targets between
// steps.
void drive_graphics(Bytes& b, IVeaGraphicsContext** ctx, IVeaGraphicsContextSetup** setup, Foreign* foreign) {
    IVeaGraphicsContext* c = ctx[b.u8() % 3];
    IVeaGraphicsContextSetup* s = setup[b.u8() % 3];
    int32_t words[4];
    switch (b.u8() % 6) {
        case 0: {
            const VeaDrawTarget t = fuzzed_target(b);
            s->vt->TakeTarget(s, &t, 0, b.u8() & 1);
            break;
        }
        case 1: {
            const VeaDrawTarget t = fuzzed_target(b);
            c->vt->Retarget(c, &t);
            break;
        }
        case 2: c->vt->GetBounds(c, words); c->vt->GetDepth(c, words); break;
        // The foreign context's target changes only here and is zero before. A later blit or mask
        // call then meets it as a source.
        case 3: foreign->target = fuzzed_target(b); break;
        // Takes two of the six numbers, so a third of the steps are blits. The source may be the
        // destination context itself, another context or the foreign one.
        default: {
            int32_t dst[4], src[4];
            fuzzed_rect(b, dst);
            fuzzed_rect(b, src);
            VeaBlitColours colours{{b.u8(), b.u8(), b.u8()}, static_cast<uint8_t>(b.u8() % 3),
                                   {b.u8(), b.u8(), b.u8()}, static_cast<uint8_t>(b.u8() % 3)};
            pf::HRGN clip = 0;
            // Kind 1 is a real region, kind 2 a number that may name no region or a handle of some
            // other sort, and 0 and 3 mean no clip.
            const uint8_t clip_kind = b.u8() % 4;
            if (clip_kind == 1) clip = pf::CreateRectRgn(coordinate(b), coordinate(b), coordinate(b), coordinate(b));
            if (clip_kind == 2) clip = b.u32() % 64;
            IVeaGraphicsContext* from = b.u8() % 4 == 0 ? &foreign->iface : ctx[b.u8() % 3];
            const int32_t ink = b.u8() % 4 == 0 ? static_cast<int32_t>(b.u32()) : b.small(40);
            c->vt->Blit(c, dst, from, src, ink, b.u8() & 1 ? &colours : nullptr, clip);
            // Only the region made above is deleted. The number of kind 2 was never ours and might
            // name one of the shared surfaces.
            if (clip_kind == 1) pf::DeleteObject(clip);
            break;
        }
    }
}

void drive_masks(Bytes& b, IVeaMaskServices* m, IVeaGraphicsContext** ctx, Foreign* foreign) {
    IVeaGraphicsContext* out = nullptr;
    const int32_t polarity = b.u8() & 1;
    switch (b.u8() % 4) {
        case 0: {
            const uintptr_t size = fuzzed_bitmap(b);
            m->vt->EdgeMaskOfBitmap(m, g_drawing.header, g_drawing.bits, size, &out, polarity);
            break;
        }
        case 1: {
            const uintptr_t size = fuzzed_bitmap(b);
            m->vt->ColourMaskOfBitmap(m, g_drawing.header, g_drawing.bits, size, &out, polarity);
            break;
        }
        case 2: m->vt->EdgeMaskOfContext(m, b.u8() & 1 ? &foreign->iface : ctx[b.u8() % 3], &out, polarity); break;
        default: m->vt->ColourMaskOfContext(m, b.u8() & 1 ? &foreign->iface : ctx[b.u8() % 3], &out, polarity); break;
    }
    // Tests the pointer and not the result code, so a mask handed out in any way is measured once
    // and then released, or the live count at the end of the run would show it.
    if (out) {
        int32_t words[4];
        out->vt->GetBounds(out, words);
        release(out);
    }
}

void drive_regions(Bytes& b, IVeaUpdateRegion* region, IVeaUpdateRegionSetup* setup) {
    int32_t words[4];
    for (int32_t& w : words) w = static_cast<int32_t>(b.u32());
    switch (b.u8() % 3) {
        // Half the binds use the object made by setup_drawing and the others any 32-bit id.
        // Invalidate and MarkDrawn may come before any bind, with rectangles of four unrestricted
        // numbers.
        case 0: setup->vt->Bind(setup, b.u8() & 1 ? g_drawing.object : b.u32()); break;
        case 1: region->vt->Invalidate(region, words); break;
        default: region->vt->MarkDrawn(region, words); break;
    }
}

// The drawing interfaces of one run, made and given back together.
struct Gfx {
    IVeaGraphicsContext* ctx[3] = {};
    IVeaGraphicsContextSetup* setup[3] = {};
    IVeaMaskServices* masks = nullptr;
    IVeaUpdateRegion* region = nullptr;
    IVeaUpdateRegionSetup* region_setup = nullptr;
    // Only GetTarget is filled in, the other entries are null. The host may therefore ask a source
    // context for its target and nothing else; any other call on it would jump to address zero.
    IVeaGraphicsContextVtbl foreign_table{};
    Foreign foreign{};

    // The object must stay where it is made, since the foreign context points to a table inside
    // it. Each second interface is queried from the first, so the pair share one object but hold a
    // reference each.
    Gfx() {
        const VeaGuid cls = VEA_CLSID_GRAPHICS_CONTEXT, iid = VEA_IID_GRAPHICS_CONTEXT,
                      setup_iid = VEA_IID_GRAPHICS_CONTEXT_SETUP, rcls = VEA_CLSID_UPDATE_REGION,
                      riid = VEA_IID_UPDATE_REGION, rsetup = VEA_IID_UPDATE_REGION_SETUP;
        void* p = nullptr;
        for (int i = 0; i < 3; ++i) {
            ctx[i] = instance<IVeaGraphicsContext>(cls, iid);
            ctx[i]->vt->QueryInterface(ctx[i], &setup_iid, &p);
            setup[i] = static_cast<IVeaGraphicsContextSetup*>(p);
        }
        masks = host<IVeaMaskServices>(VEA_IID_MASK_SERVICES);
        region = instance<IVeaUpdateRegion>(rcls, riid);
        region->vt->QueryInterface(region, &rsetup, &p);
        region_setup = static_cast<IVeaUpdateRegionSetup*>(p);
        foreign_table.GetTarget = foreign_target;
        foreign.iface.vt = &foreign_table;
    }
    // Gives back both references of each pair. The entry point deletes this object before it reads
    // the live count.
    ~Gfx() {
        release(region_setup);
        release(region);
        release(masks);
        for (int i = 0; i < 3; ++i) {
            release(setup[i]);
            release(ctx[i]);
        }
    }
    // Splits the drawing steps evenly between contexts, masks and regions.
    void drive(Bytes& b) {
        switch (b.u8() % 3) {
            case 0: drive_graphics(b, ctx, setup, &foreign); break;
            case 1: drive_masks(b, masks, ctx, &foreign); break;
            default: drive_regions(b, region, region_setup); break;
        }
    }
};
// ---- asset plug-ins ------------------------------------------------------------

// A hostile asset and its actors: every result, the bounds, the
// capability records, the hit and event answers and every size they
// report come from the bytes; a new actor may be no actor at all.  Both
// count what lives, so that a run ends with none of them.
struct HostileAsset;
// One object with two interfaces and one reference count. iface must be first for the plain cast
// in actor_of, while persist is found by its offset. asset is not a counted reference, so the
// asset has to outlive its actors.
struct HostileActor {
    IVeaActor iface;
    IVeaPersist persist;
    uint32_t refs;
    HostileAsset* asset;
    VeaUnknown* services;
};
struct HostileAsset {
    IVeaAsset iface;
    uint32_t refs;
    Bytes* b;
    VeaUnknown* services;
    int actors;
};

// Seven in eight calls succeed, so the host usually gets deep into a sequence before something
// fails. The other answers are any 32-bit code.
VeaResult answer(Bytes& b) { return b.u8() % 8 == 0 ? static_cast<VeaResult>(b.u32()) : VEA_OK; }

// A reported size is the host's first reservation for the data: claims
// stay within a megabyte (a plug-in claiming gigabytes gets them reserved,
// which is its own memory to spend), and may be far off what is written.
int32_t reported_size(Bytes& b) {
    // A third of the answers are -1, zero or far below it, a sixth go up to 1048576, and half lie
    // between 0 and 600.
    switch (b.u8() % 6) {
        case 0: return -1;
        case 1: return b.u8() & 1 ? INT32_MIN : -b.small(100000);
        case 2: return b.small(1 << 20);
        default: return b.small(600);
    }
}

// Writes as many bytes as the bytes say, whatever size was reported.
VeaResult write_some(Bytes& b, IVeaStream* s) {
    static const uint8_t kData[700] = {1, 2, 3};
    uint32_t done = 0;
    // Up to 700 bytes, more than the 600 that most reports stay within. An asset may report 10 and
    // write 700, so the host must go by what arrives and not by the reported size.
    if (s) s->vt->Write(s, kData, static_cast<uint32_t>(b.small(sizeof kData)), &done);
    return answer(b);
}
VeaResult read_some(Bytes& b, IVeaStream* s) {
    uint8_t buffer[700];
    uint32_t done = 0;
    if (s) s->vt->Read(s, buffer, static_cast<uint32_t>(b.small(sizeof buffer)), &done);
    return answer(b);
}

// The new object is held before the old one is let go. If both are the same object and this is its
// last reference, the other order would free it before it is stored. Passing null just empties the
// slot.
void keep(VeaUnknown** slot, VeaUnknown* services) {
    if (services) services->vt->AddRef(services);
    if (*slot) (*slot)->vt->Release(*slot);
    *slot = services;
}

HostileActor* actor_of(IVeaActor* a) { return reinterpret_cast<HostileActor*>(a); }
// An interface pointer to persist points into the middle of the actor, so the member's offset is
// taken off to get back to its start.
HostileActor* actor_of(IVeaPersist* p) {
    return reinterpret_cast<HostileActor*>(reinterpret_cast<char*>(p) - offsetof(HostileActor, persist));
}
Bytes& bytes_of(IVeaActor* a) { return *actor_of(a)->asset->b; }

// Serves both of the actor's interfaces. The services reference goes first and the asset's count
// of actors drops before the delete, because both are reached through t.
uint32_t actor_release(HostileActor* t) {
    if (--t->refs) return t->refs;
    keep(&t->services, nullptr);
    --t->asset->actors;
    delete t;
    return 0;
}

// The second interface passes queries on to the first and counts on the same refs, so the actor
// lives as long as either one is held.
const IVeaPersistVtbl kActorPersist = {
    [](IVeaPersist* p, const VeaGuid* iid, void** out) {
        return actor_of(p)->iface.vt->QueryInterface(&actor_of(p)->iface, iid, out);
    },
    [](IVeaPersist* p) { return ++actor_of(p)->refs; },
    [](IVeaPersist* p) { return actor_release(actor_of(p)); },
    [](IVeaPersist* p, int32_t* out) {
        *out = reported_size(*actor_of(p)->asset->b);
        return answer(*actor_of(p)->asset->b);
    },
    [](IVeaPersist* p, IVeaStream* s) { return write_some(*actor_of(p)->asset->b, s); },
    [](IVeaPersist* p, IVeaStream* s) { return read_some(*actor_of(p)->asset->b, s); }};

const IVeaActorVtbl kHostileActor = {
    [](IVeaActor* a, const VeaGuid* iid, void** out) {
        const VeaGuid persist = VEA_IID_PERSIST;
        *out = nullptr;
        // The byte is read only when the persist interface was asked for. One in eight of those
        // queries is refused, so the host must manage with actors that cannot be saved.
        if (!veak_guid_equal(iid, &persist) || bytes_of(a).u8() % 8 == 0) return VEA_E_NO_INTERFACE;
        ++actor_of(a)->refs;
        *out = &actor_of(a)->persist;
        return VEA_OK;
    },
    [](IVeaActor* a) { return ++actor_of(a)->refs; },
    [](IVeaActor* a) { return actor_release(actor_of(a)); },
    [](IVeaActor* a, uint32_t, VeaValue*) { return answer(bytes_of(a)); },
    [](IVeaActor* a, uint32_t, const VeaValue*) { return answer(bytes_of(a)); },
    [](IVeaActor* a, uint32_t, int32_t, const VeaValue*, VeaValue*) { return answer(bytes_of(a)); },
    [](IVeaActor* a, VeaUnknown* services) {
        // The services are held even when the answer is a failure. The reference is then given
        // back by actor_release, not by the host.
        keep(&actor_of(a)->services, services);
        return answer(bytes_of(a));
    },
    [](IVeaActor* a, int32_t, intptr_t) { return answer(bytes_of(a)); },
    [](IVeaActor* a, VeaActorCaps* out) {
        Bytes& b = bytes_of(a);
        out->flags = b.u8();
        out->quiet = b.u8();
        // Mostly 0 to 3, otherwise any number, which the host must not use as an index or a case
        // without a check.
        out->draw_method_a = b.u8() % 4 == 0 ? static_cast<int32_t>(b.u32()) : b.small(3);
        out->draw_method_b = b.u8() % 4 == 0 ? static_cast<int32_t>(b.u32()) : b.small(3);
        return answer(b);
    },
    [](IVeaActor* a, const VeaSpriteInfo*, IVeaUpdateRegion* region) {
        Bytes& b = bytes_of(a);
        // Calls back into the host while the host is inside its own call to the actor, with a
        // rectangle that may be inverted or extreme.
        if (region && b.u8() & 1) {
            int32_t r[4];
            fuzzed_rect(b, r);
            region->vt->Invalidate(region, r);
        }
        return answer(b);
    },
    [](IVeaActor* a, const VeaSpriteInfo*, const int32_t*, int32_t* hit) {
        Bytes& b = bytes_of(a);
        // Half the time the answer is left unwritten, so the host sees whatever it stored there
        // before the call. A written answer can be any number, not just 0 or 1.
        if (hit && b.u8() & 1) *hit = static_cast<int32_t>(b.u32());
        return answer(b);
    },
    [](IVeaActor* a, const VeaSpriteInfo*, IVeaGraphicsContext*) { return answer(bytes_of(a)); },
    [](IVeaActor* a, const VeaSpriteInfo*, const VeaSpriteEvent*, int32_t* handled) {
        Bytes& b = bytes_of(a);
        if (handled && b.u8() & 1) *handled = static_cast<int32_t>(b.u32());
        return answer(b);
    }};

HostileAsset* asset_of(IVeaAsset* a) { return reinterpret_cast<HostileAsset*>(a); }
Bytes& bytes_of(IVeaAsset* a) { return *asset_of(a)->b; }

const IVeaAssetVtbl kHostileAsset = {
    [](IVeaAsset*, const VeaGuid*, void** out) {
        *out = nullptr;
        return VEA_E_NO_INTERFACE;
    },
    [](IVeaAsset* a) { return ++asset_of(a)->refs; },
    [](IVeaAsset* a) {
        // At zero the services are let go but the asset itself is not deleted: drive_asset reads
        // refs and actors afterwards and then deletes it.
        if (--asset_of(a)->refs == 0) keep(&asset_of(a)->services, nullptr);
        return asset_of(a)->refs;
    },
    [](IVeaAsset* a, uint32_t, VeaValue*) { return answer(bytes_of(a)); },
    [](IVeaAsset* a, uint32_t, const VeaValue*) { return answer(bytes_of(a)); },
    [](IVeaAsset* a, uint32_t, int32_t, const VeaValue*, VeaValue*) { return answer(bytes_of(a)); },
    [](IVeaAsset* a, VeaUnknown* services) {
        keep(&asset_of(a)->services, services);
        return answer(bytes_of(a));
    },
    [](IVeaAsset* a, uint32_t, void*) { return answer(bytes_of(a)); },
    [](IVeaAsset* a, int32_t* rect) {
        // The rectangle is written before the answer is chosen, so a failing call leaves numbers
        // in the host's record as well.
        fuzzed_rect(bytes_of(a), rect);
        return answer(bytes_of(a));
    },
    [](IVeaAsset* a, int32_t) { return answer(bytes_of(a)); },
    [](IVeaAsset* a, IVeaStream* s) { return write_some(bytes_of(a), s); },
    [](IVeaAsset* a, IVeaStream* s) { return read_some(bytes_of(a), s); },
    [](IVeaAsset* a) { return answer(bytes_of(a)); },
    [](IVeaAsset* a, int32_t* out) {
        *out = reported_size(bytes_of(a));
        return answer(bytes_of(a));
    },
    [](IVeaAsset* a, int32_t* out) {
        *out = reported_size(bytes_of(a));
        return answer(bytes_of(a));
    },
    [](IVeaAsset* a, IVeaStream* s) { return write_some(bytes_of(a), s); },
    [](IVeaAsset* a, IVeaStream* s) { return read_some(bytes_of(a), s); },
    [](IVeaAsset* a) { return answer(bytes_of(a)); },
    [](IVeaAsset* a) { return answer(bytes_of(a)); },
    [](IVeaAsset* a, int32_t* out) {
        *out = reported_size(bytes_of(a));
        return answer(bytes_of(a));
    },
    [](IVeaAsset* a, IVeaActor** out) {
        Bytes& b = bytes_of(a);
        *out = nullptr;
        switch (b.u8() % 4) {
            case 0: return VEA_OK;   // no actor, yet success
            // Setting the top bit keeps the code from ever being zero and makes it negative, a
            // failure in the usual reading of such results. out stays null.
            case 1: return static_cast<VeaResult>(b.u32() | 0x80000000u);
            default: {
                // A failing call hands out nothing: that actor is its own.
                const VeaResult r = answer(b);
                if (r != VEA_OK) return r;
                // The first reference belongs to the host, which ends it through Release. The
                // asset counts the actor from here until actor_release.
                auto* t = new HostileActor{{&kHostileActor}, {&kActorPersist}, 1, asset_of(a), nullptr};
                ++asset_of(a)->actors;
                *out = &t->iface;
                return VEA_OK;
            }
        }
    }};

// The saved blocks of message 66 are dropped; message 67 reads back a
// block of the bytes' making.
MemHandle asset_io(MemHandle block, int, void* argument, uint32_t) {
    // A block handed in means something is being saved, and 0 is returned. With no block this is a
    // read, answered with up to 12 bytes from the fuzz input, or with 0 when the length comes out
    // as none.
    if (block) return 0;
    Bytes& b = *static_cast<Bytes*>(argument);
    std::vector<uint8_t> bytes(static_cast<size_t>(b.small(12)));
    for (uint8_t& c : bytes) c = b.u8();
    return bytes.empty() ? 0 : mem_alloc_copy(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The sprite messages a presentation sends, to the object at `at`.
void drive_sprite_object(Bytes& b, DisplayList* list) {
    static const int kCodes[] = {1, 4, 6, 50, 51, 79, 80, 81, 84, 61, 62, 63, 64, 65, 38, 39, 82, 83, 15, 66, 67, 85};
    // The record pointers are used only while the list is locked, and the lock is given back
    // whether or not a record was found.
    if (!dml_lock(list)) return;
    uint8_t* r = dml_first(list);
    // Steps up to three records ahead. r becomes null when the list is shorter, and then no
    // message is sent.
    for (int k = b.small(3); r && k > 0; --k) r = dml_next(r);
    if (r) {
        DisplayMessage m;
        m.x = coordinate(b);
        m.y = coordinate(b);
        m.word = static_cast<int16_t>(b.small(2));
        m.key = b.u32();
        // The function travels as a plain pointer and gets &b back as its argument, which is how
        // asset_io reads from the same cursor.
        m.io = reinterpret_cast<void*>(asset_io);
        m.argument = &b;
        exasset_sprite_proc(r, kCodes[b.u8() % (sizeof kCodes / sizeof *kCodes)], &m);
    }
    dml_unlock(list);
}

// Runs one asset through its whole life: attach, up to 16 steps, then the objects, the node and
// the asset in that order. The list, the node and the asset all belong to this call.
void drive_asset(Bytes& b) {
    auto* a = new HostileAsset{{&kHostileAsset}, 1, &b, nullptr, 0};
    auto* node = new AssetNode{};
    xasset_init(&node->base);
    DisplayList list{};
    dml_init(&list);
    // The steps need an attached asset. When the attach fails they are skipped, but the clean-up
    // below still runs in full.
    if (xasset_attach(&node->base, &a->iface, b.u32()) == VEA_OK) {
        for (int i = 0, n = 1 + b.small(15); i < n; ++i) {
            MemHandle block = 0;
            uint32_t size = 0;
            switch (b.u8() % 8) {
                case 0: {
                    AssetRect first{}, again{};
                    // The asset would give new random bounds if it were asked again, so two equal
                    // answers show that the second came from the host's own copy. Forgetting the
                    // bounds lets a later step fetch them anew.
                    if (xasset_get_bounds(&node->base, &first) == VEA_OK &&
                        (xasset_get_bounds(&node->base, &again) != VEA_OK ||
                         std::memcmp(&first, &again, sizeof first) != 0))
                        std::abort();   // the bounds are kept once known
                    if (b.u8() & 1) xasset_forget_bounds(&node->base);
                    break;
                }
                case 1:
                case 2: {
                    const bool props = b.u8() & 1;
                    VeaResult r = props ? xasset_props_to_block(&node->base, &block, &size)
                                        : xasset_media_to_block(&node->base, &block, &size);
                    // The size handed out with a block must fit inside it, whatever sizes the
                    // asset reported while it was written.
                    if (r == VEA_OK && block && mem_get_size(block) < static_cast<int32_t>(size)) std::abort();
                    if (r != VEA_OK && block) std::abort();   // a failure hands nothing out
                    // The block goes straight back in, so the asset reads what it wrote. After a
                    // failure this is an empty block of size 0, which must be accepted as well.
                    // The block is not freed here.
                    if (props) xasset_props_from_block(&node->base, block, size);
                    else xasset_media_from_block(&node->base, block, size);
                    break;
                }
                case 3: {
                    uint8_t record[EXSPRITE_RECORD_SIZE] = {};
                    dobj_init_record(record, EXSPRITE_RECORD_SIZE, EXSPRITE_HANDLER, 0, Rect{0, 0, 8, 8});
                    uint32_t id = 0;
                    // The asset may answer success and give no actor, so the result is ignored and
                    // the later steps use whatever objects the list has.
                    viewer_make_actor_object(&list, record, node, &id);
                    break;
                }
                case 4:
                case 5: drive_sprite_object(b, &list); break;
                case 6: xasset_notify_actors(&node->base, b.small(30), 0); break;
                default:
                    xasset_first_init(&node->base, static_cast<int32_t>(b.u32()));
                    xasset_ensure_media(&node->base);
                    if (b.u8() & 1) xasset_free_media(&node->base);
                    break;
            }
        }
    }
    // The objects go (their actors with them), then the asset.
    if (dml_lock(&list)) {
        // Each object gets message 12 while the list is locked. The loop asks for the next record
        // after the call, so the handler must leave the record in the list; dml_free removes them
        // all afterwards.
        for (uint8_t* r = dml_first(&list); r; r = dml_next(r)) exasset_sprite_proc(r, 12, nullptr);
        dml_unlock(&list);
    }
    dml_free(&list);
    exasset_clear();   // the update region the steps reuse goes too
    xasset_done(&node->base);
    delete node;
    a->iface.vt->Release(&a->iface);
    // refs can still be read because the asset's Release does not delete. It reaches 0 only if
    // xasset_done gave back all that the attach took and this function then released its own.
    if (a->refs != 0 || a->actors != 0) std::abort();   // every reference given back
    delete a;
}

// ---- scripting plug-ins ------------------------------------------------------

// A hostile scripting object: its Call fills the result, and overwrites
// the host's argument values, with records made from the fuzz bytes.
struct Hostile {
    // First member, as hostile_call and the counting functions cast the interface pointer to
    // Hostile.
    IVeaScripting iface;
    uint32_t refs;
    Bytes* b;
    Pool* pool;
};
VeaResult hostile_call(IVeaScripting* s, VeaCallRecord* call) {
    auto* h = reinterpret_cast<Hostile*>(s);
    Bytes& b = *h->b;
    if (b.u8() & 1) call->result = h->pool->forged(b);
    // The test for argc also guards the remainder against division by zero. The forged record may
    // name a value that a pool slot names too, so the host's clean-up of its arguments can free
    // something still in the pool.
    if (call->argc > 0 && b.u8() % 4 == 0) call->argv[b.u32() % static_cast<uint32_t>(call->argc)] = h->pool->forged(b);
    // The result code is independent of what was filled in, so the host meets failures with a
    // result present and successes without one.
    return static_cast<VeaResult>(b.u32());
}
const IVeaScriptingVtbl kHostile = {
    [](IVeaScripting*, const VeaGuid*, void** out) {
        *out = nullptr;
        return VEA_E_NO_INTERFACE;
    },
    [](IVeaScripting* s) { return ++reinterpret_cast<Hostile*>(s)->refs; },
    [](IVeaScripting* s) { return --reinterpret_cast<Hostile*>(s)->refs; }, hostile_call};

// The id under which the object is entered. Calls that use 5 instead look for an object that is
// not there.
constexpr int32_t kHostileId = 77;
// Four methods with different shapes: any takes one value of no fixed type, rest has one typed
// argument followed by an open end, and glob is called without an object and names nine arguments
// of nine types.
const char kHostileTable[] =
    "plux hostile\nnew me\nany me, any a\nrest me, integer a, * r\n"
    "*glob integer a, string s, float f, symbol y, rect r, list l, point p, boolean b, object o\n";

// The hostile plug-in's table, with the object entered under its id.
void load_hostile(Hostile* h) {
    const VeaGuid cls = vea_guid("7E1A0041-0000-4000-8000-000000000001");
    // The size leaves out the closing NUL. Without this table the call drivers would reach
    // nothing, so a failed load stops the run at once.
    if (!qplux_load_text(kHostileTable, sizeof kHostileTable - 1, nullptr, "", &cls)) std::abort();
    QpluxPlugin* p = qplux_plugin_named("hostile");
    // Counts the reference that the instance table now holds. qplux_shutdown gives it back, and
    // the run then checks that refs is 1 again.
    ++h->refs;
    p->instances.push_back({kHostileId, reinterpret_cast<VeaUnknown*>(&h->iface)});
}

// A msgTable text from the bytes, loaded as a plug-in's and read as an
// event table's entries.
void drive_msg_table(Bytes& b) {
    // Half the texts begin like a real table, so that the parser gets past its first word and into
    // the method lines.
    std::string text = b.u8() & 1 ? "plux " : "";
    for (int32_t i = 0, n = b.small(300); i < n; ++i) {
        static const char kChars[] = "plux new me,integer*+-/ \t\r\nanystring*restxyz0";
        uint8_t c = b.u8();
        // Bytes with the top bit set go in as they are. The others pick a character that occurs in
        // such tables, so byte 0 gives p and byte 4 a space. The remainder leaves out the array's
        // closing NUL.
        text += c & 0x80 ? static_cast<char>(c) : kChars[c % (sizeof kChars - 1)];
    }
    const VeaGuid cls = vea_guid("7E1A0041-0000-4000-8000-000000000002");
    qplux_load_text(text.data(), static_cast<uint32_t>(text.size()), nullptr, "", &cls);
    // The offset is kept from one call to the next, so each reads on where the last one ended. At
    // most four entries are read, and the first failure ends the loop.
    int32_t offset = 0;
    for (int k = 0; k < 4; ++k) {
        EventDescription d;
        if (!eevt_host()->parse_entry || !eevt_host()->parse_entry(text.c_str(), static_cast<int32_t>(text.size()), &offset, &d))
            break;
    }
}

// Calls of every kind with the results the hostile object hands back.
void drive_call_results(Bytes& b) {
    static const char* const kMethods[] = {"any", "rest", "glob", "new", "nosuch"};
    ScriptValue arg, r;
    ev_value_set_int(static_cast<int32_t>(b.u32()), &arg);
    int kind = b.small(2);
    // The kind, the method and the object are drawn separately, so most calls do not match the
    // table: an unknown method, a wrong id or a kind that does not suit. Those that match reach
    // hostile_call. Only r needs freeing, since arg is an integer.
    qplux_call_method(&r, 1, kind, "hostile", kMethods[b.u8() % 5], b.u8() & 1 ? kHostileId : 5, &arg);
    ev_value_free(&r);
}

// Argument counts from none to past the most a method declares, of
// values that convert well and badly.
void drive_arg_counts(Bytes& b) {
    static const char* const kTexts[] = {"5", "a", "1,2", "1,2,3,4", "[1, 2]", "2.5", ""};
    static const char* const kMethods[] = {"any", "rest", "glob"};
    // From 0 to 40 arguments, where the longest method names nine, so both missing and surplus
    // ones occur.
    std::vector<ScriptValue> args(static_cast<size_t>(b.small(40)));
    for (ScriptValue& a : args) {
        switch (b.u8() % 3) {
            case 0: ev_value_set_int(static_cast<int32_t>(b.u32()), &a); break;
            // Dividing by 7 gives mostly numbers with a fraction, for instance 10 / 7 = 1.428...,
            // which an integer parameter has to convert.
            case 1: ev_value_set_real(static_cast<int32_t>(b.u32()) / 7.0, &a); break;
            default: ev_value_set_text(&a, kTexts[b.u8() % 7]); break;
        }
    }
    ScriptValue r;
    int kind = b.u8() % 3 == 0 ? QPLUX_GLOBAL : QPLUX_INSTANCE;
    // No plug-in name is given, so the method has to be found by its own name. The arguments
    // remain ours after the call, even where the object overwrote its copies, and are freed one by
    // one below.
    qplux_call_method(&r, static_cast<int>(args.size()), kind, nullptr, kMethods[b.u8() % 3], kHostileId, args.data());
    ev_value_free(&r);
    for (ScriptValue& a : args) ev_value_free(&a);
}

// ---- a net component's reports ---------------------------------------------------

// A net component whose every report comes from the bytes: statuses,
// counts (negative, huge, more than it wrote), totals, done with or
// without data, Esc; each turn moves the fake clock on, so every download
// ends.  The download hands out no more than the stream holds.
const VeaGuid kFuzzNet = VEA_CLSID_NET;
// The component is created by the host, so its functions have no other way to the run's bytes. It
// is set only while drive_download runs, and net_start and net_work rely on it not being null.
Bytes* g_net_bytes = nullptr;
// Counts what the stream took during the present download. drive_download compares the size it is
// handed with this number.
uint32_t g_net_written = 0;

struct FuzzNet;
// The table pointer comes first, so its address can pass as an interface pointer. The owner
// pointer leads back to the component from either interface, with no need for offsets.
struct FuzzNetIf {
    const void* vt;
    FuzzNet* owner;
};
// header must be first, because the host deals in VeaClassInstance pointers that are cast to
// FuzzNet. stream and status are counted references, dropped by net_drop.
struct FuzzNet {
    VeaClassInstance header;
    FuzzNetIf net;
    FuzzNetIf work;
    IVeaStream* stream;
    IVeaTransferCallback* status;
};

// Both interfaces pass queries and counting on to the instance in the header, so the component has
// one count and one identity.
VeaUnknown* net_unknown(void* i) { return reinterpret_cast<VeaUnknown*>(&static_cast<FuzzNetIf*>(i)->owner->header); }
VeaResult net_query(void* i, const VeaGuid* iid, void** out) {
    return net_unknown(i)->vt->QueryInterface(net_unknown(i), iid, out);
}
uint32_t net_add_ref(void* i) { return net_unknown(i)->vt->AddRef(net_unknown(i)); }
uint32_t net_release(void* i) { return net_unknown(i)->vt->Release(net_unknown(i)); }
VeaResult net_unused(void*, void*) { return VEA_E_NOT_OFFERED; }

// Runs on a stop and again when the instance is destroyed. Setting both pointers to null makes the
// second time do nothing.
void net_drop(FuzzNet* n) {
    release(n->stream);
    release(n->status);
    n->stream = nullptr;
    n->status = nullptr;
}

VeaResult net_start(IVeaNet* self, const char*, VeaUnknown* stream, IVeaTransferCallback* status) {
    FuzzNet* n = reinterpret_cast<FuzzNetIf*>(self)->owner;
    Bytes& b = *g_net_bytes;
    // The code may by chance mean success although nothing was stored. net_work then finds no
    // status object and does nothing but move the clock.
    if (b.u8() % 8 == 0) return static_cast<VeaResult>(b.u32());   // refuses to start
    const VeaGuid file = VEA_IID_FILE_STREAM;
    void* s = nullptr;
    // The query's reference is kept as n->stream until net_drop. Without a file interface the
    // download goes on with no stream, and no data is written.
    if (stream->vt->QueryInterface(stream, &file, &s) == VEA_OK) n->stream = static_cast<IVeaStream*>(s);
    // One in four downloads leaves the stream unopened, and the modes are drawn too, so later
    // writes may be refused.
    if (n->stream && b.u8() % 4) n->stream->vt->Open(n->stream, b.small(3), b.small(3));
    n->status = status;
    status->vt->AddRef(status);
    return VEA_OK;
}

VeaResult net_stop(IVeaNet* self, int32_t) {
    net_drop(reinterpret_cast<FuzzNetIf*>(self)->owner);
    return VEA_OK;
}

// A quarter are any number, a quarter lie between -5000 and 0, and half between 0 and 5000.
int32_t fuzz_count(Bytes& b) {
    switch (b.u8() % 4) {
        case 0: return static_cast<int32_t>(b.u32());
        case 1: return -b.small(5000);
        default: return b.small(5000);
    }
}

VeaResult net_work(IVeaNetWork* self) {
    FuzzNet* n = reinterpret_cast<FuzzNetIf*>(self)->owner;
    Bytes& b = *g_net_bytes;
    // Moves on by 1000 to 3000 on each turn. A component that never reports an end therefore still
    // reaches the host's time limit, in few turns and without real waiting.
    pf::clock_advance(1000 + static_cast<uint32_t>(b.small(2000)));
    IVeaTransferCallback* st = n->status;
    if (!st) return VEA_OK;
    const int32_t status = b.u8() % 8 == 0 ? static_cast<int32_t>(b.u32()) : 0;
    switch (b.u8() % 7) {
        case 0:
        case 1: {
            static const uint8_t kData[5000] = {};
            uint32_t done = 0;
            if (n->stream) n->stream->vt->Write(n->stream, kData, static_cast<uint32_t>(b.small(5000)), &done);
            // Adds what the stream accepted and not what was offered, because only that may show
            // up in the finished download.
            g_net_written += done;
            // Half the writes are not reported at all. The reported ones give the true count for
            // this turn but a total from the bytes.
            if (b.u8() & 1) st->vt->Progress(st, status, 0, 0, fuzz_count(b), 0, static_cast<int32_t>(done));
            break;
        }
        case 2: st->vt->Progress(st, status, 0, 0, fuzz_count(b), 0, fuzz_count(b)); break;
        case 3: st->vt->Finished(st, status); break;
        case 4: st->vt->SetStatus(st, status); break;
        case 5: st->vt->Started(st, status); break;
        default:
            // Posts an Esc key press, which the host can find in its message queue during the
            // download and take as a cancel.
            if (b.u8() % 4 == 0) pf::PostMessage(0, pf::WM_KEYDOWN, 27, 0);
            break;
    }
    return VEA_OK;
}

// The shared functions take untyped pointers and are cast to each table's types. The entries must
// stand in the order the interface declares, since calls go by position.
const IVeaNetVtbl kFuzzNetTable = {reinterpret_cast<VeaResult (*)(IVeaNet*, const VeaGuid*, void**)>(net_query),
                                   reinterpret_cast<uint32_t (*)(IVeaNet*)>(net_add_ref),
                                   reinterpret_cast<uint32_t (*)(IVeaNet*)>(net_release),
                                   net_start,
                                   reinterpret_cast<VeaResult (*)(IVeaNet*, void*)>(net_unused),
                                   reinterpret_cast<VeaResult (*)(IVeaNet*, void*)>(net_unused),
                                   net_stop};
const IVeaNetWorkVtbl kFuzzWorkTable = {
    reinterpret_cast<VeaResult (*)(IVeaNetWork*, const VeaGuid*, void**)>(net_query),
    reinterpret_cast<uint32_t (*)(IVeaNetWork*)>(net_add_ref), reinterpret_cast<uint32_t (*)(IVeaNetWork*)>(net_release),
    reinterpret_cast<VeaResult (*)(IVeaNetWork*, void*)>(net_unused), net_work};

// Both interfaces point back at the instance, so it must stay at the address it has here. The
// pointers start as null because a destroy may come with no start before it.
VeaResult fnet_init(VeaClassInstance* i) {
    auto* n = reinterpret_cast<FuzzNet*>(i);
    n->net = {&kFuzzNetTable, n};
    n->work = {&kFuzzWorkTable, n};
    n->stream = nullptr;
    n->status = nullptr;
    return VEA_OK;
}
void fnet_destroy(VeaClassInstance* i) { net_drop(reinterpret_cast<FuzzNet*>(i)); }
VeaResult fnet_object(const VeaGuid*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_CLASS;
}
// Both interfaces are members of the one instance, so a query just picks an address and counts a
// reference for the caller. out is null after a refusal.
VeaResult fnet_interface(VeaClassInstance* i, const VeaGuid* class_id, const VeaGuid* iid, void** out) {
    const VeaGuid inet = VEA_IID_NET, iwork = VEA_IID_NET_WORK;
    *out = nullptr;
    auto* n = reinterpret_cast<FuzzNet*>(i);
    if (!veak_guid_equal(class_id, &kFuzzNet)) return VEA_E_NO_INTERFACE;
    if (veak_guid_equal(iid, &inet)) *out = &n->net;
    else if (veak_guid_equal(iid, &iwork)) *out = &n->work;
    else return VEA_E_NO_INTERFACE;
    ++i->refs;
    return VEA_OK;
}
// Tells the host how much memory an instance takes and which functions begin and end it; the host
// allocates the memory itself.
VeaResult fnet_form(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy) {
    if (!veak_guid_equal(class_id, &kFuzzNet)) return VEA_E_NO_CLASS;
    *size = sizeof(FuzzNet);
    *init = fnet_init;
    *destroy = fnet_destroy;
    return VEA_OK;
}
VeaResult fnet_can_unload() { return VEA_E_STILL_IN_USE; }
// Three rows for the one class and a zeroed row to end them. The table is copied into memory from
// the caller's allocator because it is handed over, while rows is local.
VeaResult fnet_info(VeaAllocator* a, VeaClassInfo** out) {
    const VeaGuid factory = VEA_IID_CLASS_FACTORY, inet = VEA_IID_NET, iwork = VEA_IID_NET_WORK;
    const VeaClassInfo rows[] = {{kFuzzNet, 0, factory, 0}, {kFuzzNet, 0, inet, 0}, {kFuzzNet, 0, iwork, 0}, {}};
    auto* t = static_cast<VeaClassInfo*>(a->vt->Alloc(a, sizeof rows));
    if (!t) return VEA_E_OUT_OF_MEMORY;
    std::memcpy(t, rows, sizeof rows);
    *out = t;
    return VEA_OK;
}

// One download (or probe) with the caller's limit from the bytes; a
// success is cached, found and forgotten.
void drive_download(Bytes& b) {
    g_net_bytes = &b;
    g_net_written = 0;
    // The clock starts at any 32-bit number, so time limits are also tested where the counter
    // passes its highest value and begins again at 0.
    pf::clock_use_fake(b.u32());
    inet_test_set_trust_mode(0);
    // A probe passes no place for the data. The limit is 0 in at least half the calls and
    // otherwise up to 60000.
    const bool probe = b.u8() % 4 == 0;
    const int32_t limit = b.u8() & 1 ? b.small(60000) : 0;
    MemHandle block = 0;
    // Begins as -1 so that a size the download did not set is noticed: the checks below accept a
    // positive size with a block, or exactly 0 without one.
    int32_t size = -1;
    int cancelled = -1;
    char name[16];
    int rc = lminet_download("http://m.example.com/a\\b/c.wav", limit, probe ? nullptr : &block, name, sizeof name,
                             &size, &cancelled);
    inet_test_set_trust_mode(1);
    pf::MSG m;
    // Empties the message queue. An Esc left over from this download would otherwise cancel the
    // next one.
    while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) {}
    if (rc == 0 && block) {
        if (size <= 0 || static_cast<uint32_t>(size) > g_net_written || size > mem_get_size(block) ||
            std::strcmp(name, "c.wav") != 0)
            std::abort();   // data the component never wrote
        // The entry now holds the block. If the cache does not take the entry it is freed here,
        // otherwise it belongs to the cache.
        DownloadEntry* e = lminet_download_init("http://m.example.com/a\\b/c.wav", nullptr, block, size);
        if (lminet_cache_download(lminet_cache(), e) != 0) lminet_download_free(e);
        DownloadEntry* found = nullptr;
        // The address differs from the stored one only in the case of its scheme, so it must find
        // the same entry. An entry found must hold exactly the bytes that were downloaded. It is
        // then removed, so no later download meets it.
        if (lminet_find_cached_download(lminet_cache(), "HTTP://m.example.com/a\\b/c.wav", &found) == 0 &&
            rm_get_object_size(lminet_entry_object(found), 1) != size)
            std::abort();
        lminet_forget_cached_download(lminet_cache(), "http://m.example.com/a\\b/c.wav");
    } else if (block || size != 0) {
        std::abort();   // a failure hands nothing out
    }
    pf::clock_use_real();
    g_net_bytes = nullptr;
}

// ---- buffers the plug-in sizes ----------------------------------------------------

// A buffer of exactly the size the plug-in claims; for a size of 0 or less
// either none or one byte that must stay as it was.
void drive_host_buffers(Bytes& b, IVeaHostInfo* info, IVeaValues* values, IVeaPiece* piece) {
    // From -2 to 298. The vector has exactly the claimed size, so a write beyond it leaves the
    // allocation and a memory checker sees it.
    const int32_t size = b.small(300) - 2;
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 1, '#');
    // With no room the host gets either null or the address of the single # byte, and it must
    // write to neither.
    char* at = size > 0 || (b.u8() & 1) ? buffer.data() : nullptr;
    switch (b.u8() % 3) {
        case 0: info->vt->GetText(info, b.small(10) - 2, at, size); break;
        // This call takes an unsigned size, so negative sizes become 0 and are not turned into
        // huge ones.
        case 1: values->vt->SymbolToString(values, b.u32() % 64, at, static_cast<uint32_t>(size < 0 ? 0 : size)); break;
        default: {
            // Names around the 260-byte limit, of any bytes but NUL.
            std::string name(static_cast<size_t>(b.small(270)), 'a');
            for (char& c : name) c = static_cast<char>(b.u8() | 1);
            piece->vt->LocateFile(piece, name.c_str(), at, size);
            break;
        }
    }
    // Covers just the case without room. When the size is positive the allocation's own end is the
    // check.
    if (size <= 0 && buffer[0] != '#') std::abort();   // written with no room
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup();
    Bytes b{data, size};
    // The interfaces are made afresh for each run and used without a null check, since the host is
    // expected to offer every one of them.
    auto* values = host<IVeaValues>(VEA_IID_VALUES);
    auto* convert = host<IVeaValueConvert>(VEA_IID_VALUE_CONVERT);
    auto* linear = host<IVeaLinearLists>(VEA_IID_LINEAR_LISTS);
    auto* props = host<IVeaPropertyLists>(VEA_IID_PROPERTY_LISTS);
    auto* services = host<IVeaListServices>(VEA_IID_LIST_SERVICES);
    auto* cb = host<IVeaCallback>(VEA_IID_HOST_CALLBACK);
    void* p = nullptr;
    const VeaGuid detach_iid = VEA_IID_HANDLE_DETACH, values_iid = VEA_IID_VALUES, memory_iid = VEA_IID_MEMORY_STREAM;
    // Queried from cb, so that it detaches blocks from the table that cb allocates in.
    cb->vt->QueryInterface(cb, &detach_iid, &p);
    auto* detach = static_cast<IVeaHandleDetach*>(p);
    // The values that make strings from handles reach this table.
    cb->vt->QueryInterface(cb, &values_iid, &p);
    // A second interface for values, tied to cb. Steps choose between it and values, whose object
    // has a handle table of its own.
    auto* cb_values = static_cast<IVeaValues*>(p);
    auto* stream = instance<IVeaStream>(VEA_CLSID_STREAM, VEA_IID_STREAM);
    stream->vt->QueryInterface(stream, &memory_iid, &p);
    // The same object as stream, as drive_stream needs.
    auto* memory = static_cast<IVeaMemoryStream*>(p);
    auto* notify = host<IVeaNotify>(VEA_IID_NOTIFY);
    auto* info = host<IVeaHostInfo>(VEA_IID_HOST_INFO);
    auto* piece = instance<IVeaPiece>(VEA_CLSID_PIECE_ACCESS, VEA_IID_PIECE);
    VeaRuntime* rt = vea_get_callback();
    VeaDict* dict = veak_dict_new(veak_runtime_allocator(rt), rt->keys, b.small(8));
    // Both counts start at 1 for the run itself, so anything above that is a registration.
    Client clients[2] = {{{&kClient}, 1}, {{&kClient}, 1}};
    int32_t period = b.small(20);
    Pool pool;
    auto* gfx = new Gfx;
    Hostile hostile = {{&kHostile}, 1, &b, &pool};
    qplux_set_reports(0);
    load_hostile(&hostile);
    // Each pass uses at least the byte that picks the step, so the loop ends after at most as many
    // passes as there are bytes.
    while (!b.done()) {
        // Changing the number of steps changes what every stored input does, because the choice is
        // a remainder by 14.
        switch (b.u8() % 14) {
            case 0: drive_values(b, pool, b.u8() & 1 ? values : cb_values, convert); break;
            case 1: drive_lists(b, pool, linear, props, services); break;
            case 2: drive_handles(b, cb, detach); break;
            case 3: drive_stream(b, stream, memory); break;
            case 4:
                if (dict) drive_dict(b, dict);
                break;
            case 5: drive_registry(b, veak_runtime_allocator(rt)); break;
            case 6: gfx->drive(b); break;
            case 7: drive_msg_table(b); break;
            case 8: drive_call_results(b); break;
            case 9: drive_arg_counts(b); break;
            case 10: drive_host_buffers(b, info, b.u8() & 1 ? values : cb_values, piece); break;
            case 11: drive_download(b); break;
            case 12: drive_asset(b); break;
            default: drive_notify(b, notify, clients, &period); break;
        }
    }
    // The bridge's tables go with the run: the object is let go.
    qplux_shutdown();
    // The shutdown above must have released the instance table's reference, leaving the run's own.
    if (hostile.refs != 1) std::abort();
    // Slots may hold copies of one record, forged handles or values already freed, so
    // vea_value_free has to bear all of these. It runs while the host's tables still exist.
    for (VeaValue& v : pool.v) vea_value_free(&v);
    delete gfx;
    // Drops the registrations still open, which must happen before the client counts are read and
    // before the clients and the period leave the stack.
    xnotify_free();
    if (clients[0].refs != 1 || clients[1].refs != 1) std::abort();   // every client let go
    // The second interfaces are released alongside the first. The order within a pair does not
    // matter, as each holds its own reference.
    release(dict);
    release(piece);
    release(info);
    release(notify);
    release(memory);
    release(stream);
    release(cb_values);
    release(detach);
    release(cb);
    release(services);
    release(props);
    release(linear);
    release(convert);
    release(values);
    // A value the plug-in lost stays in the table until the host ends; a
    // run's values are all gone with it.
    veah_clear();
    // Must come after every release above: one interface reference left over in the host or in a
    // driver makes the count differ from zero and stops the run.
    if (vea_iface_live_count() != 0) std::abort();
    return 0;
}
