// The asset services and the sprite services as plug-ins see them:
// bindings, the icon's properties and their watches, external files, the
// flag, redraw requests and events sent into the piece.
#include "assetfix.h"
#include "interact/eevt.h"
#include "script/evp.h"
#include "script/extrig.h"
#include "script/exvars.h"
#include "testkit/tkbytes.h"

namespace services_test_t {

using namespace assettest;

// A stream object that notes what its slot 3 is asked to open.
struct Opened {
    // A copy of the text, so it can still be examined after the call that passed it.
    std::string path;
    int32_t kind = 0;
};
// The table pointer has to come first, since callers find an object's functions through its first
// word. What follows is the test's own.
struct FakeStream {
    const void* const* vt;
    Opened* opened;
};
VeaResult fs_query(VeaUnknown*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
// A constant count, with nothing freed: the object lives on the stack of the test that uses it.
uint32_t fs_one(VeaUnknown*) { return 1; }
VeaResult fs_open(VeaUnknown* self, const char* path, int32_t kind, int32_t, int32_t) {
    Opened* o = reinterpret_cast<FakeStream*>(self)->opened;
    o->path = path ? path : "";
    o->kind = kind;
    return VEA_OK;
}
// The order is the interface: query, add and release in slots 0 to 2, then the opening function in
// slot 3. The table is untyped, so the compiler does not check the signatures.
const void* const kFakeStream[] = {reinterpret_cast<const void*>(fs_query), reinterpret_cast<const void*>(fs_one),
                                   reinterpret_cast<const void*>(fs_one), reinterpret_cast<const void*>(fs_open)};

// A sender of events that counts its references, offered by a fake asset.
struct CountedSender {
    const IVeaEventSenderVtbl* vt;
    int refs;
};
// Valid because the table pointer is the first member, which makes the interface pointer and the
// object's address the same.
CountedSender* sender_of(IVeaEventSender* s) { return reinterpret_cast<CountedSender*>(s); }
VeaResult cs_query(IVeaEventSender*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
uint32_t cs_add_ref(IVeaEventSender* s) { return static_cast<uint32_t>(++sender_of(s)->refs); }
// Reaching 0 frees nothing, as the sender is a global. The tests read the count directly.
uint32_t cs_release(IVeaEventSender* s) { return static_cast<uint32_t>(--sender_of(s)->refs); }
// Serves all three text slots of the table. It answers an empty string, and writes only if there
// is room for the terminator.
VeaResult cs_text(IVeaEventSender*, char* b, int32_t n) {
    if (b && n > 0) b[0] = '\0';
    return VEA_OK;
}
VeaResult cs_reply(IVeaEventSender*, uint32_t, const VeaValue*, int32_t) { return VEA_OK; }
const IVeaEventSenderVtbl kSender = {cs_query, cs_add_ref, cs_release, cs_text, cs_text, cs_text, cs_reply};
// The 1 stands for the test's own reference; anything above it belongs to someone else.
CountedSender g_sender{&kSender, 1};

struct FakeAsset {
    const IVeaAssetVtbl* vt;
};
VeaResult fa_query(IVeaAsset*, const VeaGuid* iid, void** out) {
    const VeaGuid sender = VEA_IID_EVENT_SENDER;
    *out = nullptr;
    if (!veak_guid_equal(iid, &sender)) return VEA_E_NO_INTERFACE;
    // The caller receives a reference of its own and has to release it, which is what makes
    // holders countable.
    ++g_sender.refs;
    *out = &g_sender;
    return VEA_OK;
}
uint32_t fa_one(IVeaAsset*) { return 1; }
IVeaAssetVtbl fake_table() {
    // The slots not set below stay null, so this asset serves only code that does no more than
    // query it and count references.
    IVeaAssetVtbl t{};
    t.QueryInterface = fa_query;
    t.AddRef = fa_one;
    t.Release = fa_one;
    return t;
}
const IVeaAssetVtbl kFakeAsset = fake_table();

class AssetServices : public AssetWorld {
protected:
    void extend(tk::IconTree& t) override {
        // Property 1 of the asset: 42.
        tk::TreeIcon* s = t.find(kTest);
        // Property n of an asset is the icon's attribute 1599 + n: 1 is attribute 1600, and 51,
        // used further down, is 1650.
        s->attrs.push_back(tk::tk_attr_bytes(1600, tk::tk_compile("42", vars, 0)));
    }
    // The trigger module keeps the watches.
    void before_start() override { ASSERT_EQ(extrig_register(), 0); }
    // Makes a services object through its binding interface, binds it to the wrapper if there is
    // one, and returns the interface asked for. A null wrapper leaves it unbound. The caller owns
    // the one reference returned and must release it.
    template <class T>
    T* services(const VeaGuid& iid, AssetWrapper* w) {
        const VeaGuid cls = VEA_CLSID_ASSET_SERVICES, bind = VEA_IID_ASSET_BINDING;
        void* out = nullptr;
        EXPECT_EQ(veak_create_instance(vea_get_callback(), &cls, &bind, &out), VEA_OK);
        auto* b = static_cast<IVeaAssetBinding*>(out);
        if (w) {
            EXPECT_EQ(b->vt->Bind(b, w), VEA_OK);
        }
        void* iface = nullptr;
        EXPECT_EQ(b->vt->QueryInterface(b, &iid, &iface), VEA_OK);
        // The query above took its own reference, so dropping the binding's leaves the object
        // alive for the caller.
        b->vt->Release(b);
        return static_cast<T*>(iface);
    }
    // Goes through the host's own conversion, so the test also checks that the value can be turned
    // into a runtime one.
    static int32_t int_of(VeaValue* v) {
        ScriptValue sv;
        EXPECT_EQ(vea_value_to_runtime(v, &sv, 1), VEA_OK);
        const int32_t n = ev_get_int(&sv);
        ev_value_free(&sv);
        return n;
    }
    // The text goes into number 8438 of the icon, where OpenExternalFile finds it.
    static void store_file(uint16_t icon, const char* text) {
        ScriptValue v;
        ev_value_set_text(&v, text);
        exvar_store_value(id(icon), 8438, &v);
        ev_value_free(&v);
    }
};

TEST_F(AssetServices, UnboundServicesRefuseWhatNeedsTheWrapper) {
    auto* cb = services<IVeaAssetCallback2>(VEA_IID_ASSET_CALLBACK2, nullptr);
    uint32_t flags = 7;
    EXPECT_EQ(cb->vt->GetChangeFlags(cb, &flags), VEA_E_NOT_READY);
    EXPECT_EQ(cb->vt->MarkChanged(cb, 1), VEA_E_NOT_READY);
    cb->vt->Release(cb);
    auto* icon = services<IVeaAssetIcon>(VEA_IID_ASSET_ICON, nullptr);
    // Starts at 9 so that the 0 expected below must have been written by the failing call.
    int32_t got = 9;
    EXPECT_EQ(icon->vt->GetIcon(icon, &got), VEA_E_NO_ICON);
    EXPECT_EQ(got, 0);
    VeaValue v{};
    EXPECT_EQ(icon->vt->GetProperty(icon, 1, &v), VEA_E_NO_ICON);
    // A different error from the two above: the slot is not offered at all, whatever icon is
    // bound.
    EXPECT_EQ(icon->vt->Reserved4(icon, nullptr, nullptr, nullptr, nullptr, nullptr), VEA_E_NOT_OFFERED);
    icon->vt->Release(icon);
}

TEST_F(AssetServices, PropertyNumbersOneToHundredAreIconProperties) {
    AssetWrapper* w = &node(kTest)->base;
    auto* icon = services<IVeaAssetIcon>(VEA_IID_ASSET_ICON, w);
    int32_t got = 0;
    ASSERT_EQ(icon->vt->GetIcon(icon, &got), VEA_OK);
    EXPECT_EQ(static_cast<NodeId>(got), id(kTest));
    VeaValue v{};
    ASSERT_EQ(icon->vt->GetProperty(icon, 1, &v), VEA_OK);
    EXPECT_EQ(int_of(&v), 42);
    // The neighbours of the range at both ends, a negative number, and one that does not fit in 16
    // bits, which must be refused before it is narrowed to an attribute number.
    for (int32_t n : {0, 101, -1, 0x10000}) {
        EXPECT_EQ(icon->vt->GetProperty(icon, n, &v), VEA_E_INVALID_ARG) << n;
        EXPECT_EQ(icon->vt->WatchProperty(icon, n, nullptr), VEA_E_INVALID_ARG) << n;
    }
    icon->vt->Release(icon);
}

TEST_F(AssetServices, AWatchedPropertyReachesTheAssetAsItsNumber) {
    AssetWrapper* w = &node(kTest)->base;
    const NodeId s = id(kTest);
    // Properties 1650 and 1599 recomputed on event 5.
    for (uint16_t property : {1650, 1599}) {
        MemHandle block = 0;
        int32_t size = 0;
        int pos = 0, len = 0;
        // The compiled block belongs to the caller. It is locked while the attribute is filled
        // from it, then unlocked and freed.
        ASSERT_EQ(evp_compile(s, "50 + 8", &block, &size, 0, '.', ',', &pos, &len), 0);
        ASSERT_EQ(nd_set_attr(s, property, mem_lock(block), static_cast<uint32_t>(size)), 0);
        mem_unlock(block);
        mem_free(block);
        TkBytes d;
        // The trigger's data is kept under the property's number plus EXTRIG_ATTR_OFFSET. Bit 5 in
        // the third word goes with the event 5 fired below.
        d.u32(0).u32(0).u32(1u << 5).u16(5).u32(0).u32(0);
        const std::vector<uint8_t> a = d.bytes();
        ASSERT_EQ(nd_set_attr(s, static_cast<uint16_t>(property + EXTRIG_ATTR_OFFSET), a.data(),
                              static_cast<uint32_t>(a.size())),
                  0);
    }
    auto* icon = services<IVeaAssetIcon>(VEA_IID_ASSET_ICON, w);
    ASSERT_EQ(icon->vt->WatchProperty(icon, 51, nullptr), VEA_OK);
    // 1599 is below the asset's numbers: a trigger of the kind, made by hand.
    ASSERT_EQ(extrig_add(EXTRIG_KIND_ASSET, s, 1599, 0, static_cast<int32_t>(s)), 1);
    extrig_fire(5, 0);
    // The asset notes number times 1000 plus value: 51 * 1000 + 58 = 51058. Attribute 1599 would
    // have come through as number 0.
    EXPECT_EQ(get_int(w, "noticed"), 51 * 1000 + 58) << "1599 reached nothing";
    ASSERT_EQ(icon->vt->StopWatching(icon, 51), VEA_OK);
    icon->vt->Release(icon);
}

TEST_F(AssetServices, ChangeFlagsAndTheFlagBitGoThroughTheWrapper) {
    AssetWrapper* w = &node(kTest)->base;
    auto* cb = services<IVeaAssetCallback2>(VEA_IID_ASSET_CALLBACK2, w);
    ASSERT_EQ(cb->vt->MarkChanged(cb, 2), VEA_OK);
    uint32_t flags = 0;
    ASSERT_EQ(cb->vt->GetChangeFlags(cb, &flags), VEA_OK);
    // Only the bit just set is tested, as the wrapper may hold other change flags already.
    EXPECT_TRUE(flags & 2);
    cb->vt->Release(cb);
    auto* paths = services<IVeaPaths>(VEA_IID_PATHS, w);
    EXPECT_EQ(paths->vt->GetFlag(paths), 0);
    ASSERT_EQ(paths->vt->SetFlag(paths, 1), VEA_OK);
    EXPECT_EQ(paths->vt->GetFlag(paths), 1);
    ASSERT_EQ(paths->vt->SetFlag(paths, 0), VEA_OK);
    EXPECT_EQ(paths->vt->GetFlag(paths), 0);
    // No file text was stored for this icon.
    EXPECT_EQ(paths->vt->HasExternalFile(paths), 0);
    paths->vt->Release(paths);
}

TEST_F(AssetServices, AnExternalFileOpensAsAUrlOrAsADiskFile) {
    AssetWrapper* w = &node(kTest)->base;
    auto* paths = services<IVeaPaths>(VEA_IID_PATHS, w);
    struct Case {
        const char* text;
        int32_t kind;
    };
    // The text alone decides how the stream is asked to open: a URL arrives as kind 4, a disk path
    // as -1. The path is only checked for not being empty, since its final form depends on the
    // machine.
    for (const Case& c : {Case{"http://example.com/movie.bin", 4}, Case{"Z:/tmp/movie.bin", -1}}) {
        store_file(kTest, c.text);
        Opened opened;
        FakeStream stream{kFakeStream, &opened};
        ASSERT_EQ(paths->vt->OpenExternalFile(paths, reinterpret_cast<VeaUnknown*>(&stream)), VEA_OK);
        EXPECT_EQ(opened.kind, c.kind) << c.text;
        EXPECT_FALSE(opened.path.empty());
    }
    EXPECT_EQ(paths->vt->OpenExternalFile(paths, nullptr), VEA_E_INVALID_ARG);
    IVeaStream* url = nullptr;
    EXPECT_EQ(paths->vt->OpenExternalUrl(paths, &url), VEA_E_INVALID_ARG) << "no external media";
    EXPECT_EQ(url, nullptr);
    paths->vt->Release(paths);
}

using SpriteServices = AssetWorld;

// Unlike the asset services, these are asked for the wanted interface at once and come back
// unbound. The caller releases the result.
template <class T>
T* sprite_services(const VeaGuid& iid) {
    const VeaGuid cls = VEA_CLSID_SPRITE_SERVICES;
    void* out = nullptr;
    EXPECT_EQ(veak_create_instance(vea_get_callback(), &cls, &iid, &out), VEA_OK);
    return static_cast<T*>(out);
}

TEST_F(SpriteServices, RequestsBeforeTheirBindingAreRefused) {
    auto* cb = sprite_services<IVeaSpriteCallback>(VEA_IID_SPRITE_CALLBACK);
    EXPECT_EQ(cb->vt->Redraw(cb), VEA_E_NOT_READY);
    EXPECT_EQ(cb->vt->BoundsChanged(cb), VEA_E_NOT_READY);
    EXPECT_EQ(cb->vt->NotifyAsset(cb, 1, nullptr), VEA_E_NOT_READY);
    // Bound to something that is not a Sprite icon's object.
    ASSERT_EQ(cb->vt->BindSprite(cb, 4242), VEA_OK);
    EXPECT_EQ(cb->vt->Redraw(cb), VEA_E_NO_DISPLAY_OBJECT);
    EXPECT_EQ(cb->vt->BoundsChanged(cb), VEA_E_NO_DISPLAY_OBJECT);
    cb->vt->Release(cb);
}

const VeaGuid kIidEvents = VEA_IID_SPRITE_EVENTS;

TEST_F(SpriteServices, EventsCarryTheAssetsSenderWhichTheQueueGivesBack) {
    eevt_init();
    // A piece with an active Event response hears events.
    ASSERT_EQ(eevt_activate_response(id(kTest)), 1);
    auto* cb = sprite_services<IVeaSpriteCallback>(VEA_IID_SPRITE_CALLBACK);
    void* out = nullptr;
    // A second interface of the same object: an asset bound through cb is the one that events sent
    // here speak for. Each of the two pointers needs its own release.
    ASSERT_EQ(cb->vt->QueryInterface(cb, &kIidEvents, &out), VEA_OK);
    auto* events = static_cast<IVeaSpriteEvents*>(out);
    const uint32_t name = symbol("Ping");
    const VeaValue args[1] = {{VEA_VALUE_INTEGER, 5}};
    // Without an asset: no sender.
    ASSERT_EQ(events->vt->SendEvent(events, name, 1, args), VEA_OK);
    EXPECT_EQ(eevt_queue_count(), 1);
    FakeAsset asset{&kFakeAsset};
    ASSERT_EQ(cb->vt->BindAsset(cb, reinterpret_cast<IVeaAsset*>(&asset)), VEA_OK);
    // Reset after the binding, so that only references taken by sending are counted.
    g_sender.refs = 1;
    ASSERT_EQ(events->vt->SendEvent(events, name, 1, args), VEA_OK);
    ASSERT_EQ(events->vt->SendEventReply(events, name, 0, nullptr, 77), VEA_OK);
    EXPECT_EQ(eevt_queue_count(), 3);
    // The count is 1 + 2 = 3. Three events are queued, but the first was sent before an asset was
    // bound and holds no sender.
    EXPECT_EQ(g_sender.refs, 3) << "each queued event holds one";
    eevt_flush_queue();
    EXPECT_EQ(eevt_queue_count(), 0);
    // Flushing discards the events undelivered and must still release their senders, or an asset's
    // sender would be kept alive for good.
    EXPECT_EQ(g_sender.refs, 1) << "the queue gave them back";
    IVeaPiece* piece = nullptr;
    ASSERT_EQ(events->vt->GetPiece(events, &piece), VEA_OK);
    ASSERT_NE(piece, nullptr);
    piece->vt->Release(piece);
    events->vt->Release(events);
    cb->vt->Release(cb);
    eevt_close();
}

}  // namespace services_test_t
