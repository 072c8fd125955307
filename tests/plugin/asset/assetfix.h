// Assets in a run world: the Vea host started with the asset test Plux
// (tp_sprite) as an in-process provider beside a testkit piece whose Sprite
// icons name its asset type.  Every test gives back what it made: the
// Plux's live objects and the host's interface objects are counted.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../flow/display/dispfix.h"
#include "hostlink/inet.h"
#include "platform/backend/backend.h"
#include "platform/backend/vkeys.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "plugin/include/vea.h"
#include "plugin/exsprite.h"
#include "plugin/ixasset.h"
#include "plugin/veah.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/veakrt.h"
#include "plugin/pluxcache.h"
#include "plugin/veaval.h"
#include "plugin/xasset.h"
#include "plugin/xasstreg.h"
#include "present/color.h"
#include "shell/symd.h"

extern "C" {
VeaResult tp_sprite_DllGetClassObject(const VeaGuid* class_id, const VeaGuid* iid, void** out);
VeaResult tp_sprite_DllGetInterface(VeaClassInstance* instance, const VeaGuid* class_id, const VeaGuid* iid,
                                    void** out);
VeaResult tp_sprite_DllGetClassForm(const VeaGuid* class_id, uint32_t* size, VeaInitFn* init, VeaDestroyFn* destroy);
VeaResult tp_sprite_DllCanUnloadNow(void);
VeaResult tp_sprite_DllGetClassInfo(VeaAllocator* allocator, VeaClassInfo** out);
int tp_sprite_live(void);
}

namespace assettest {

using namespace kerntest;

constexpr uint8_t kSprite = 14;
// Sprite icons of the test piece: the test type, an unknown type, none.
constexpr uint16_t kTest = 2, kTestB = 3, kUnknown = 4, kNoType = 5;

inline const VeaGuid kAssetClass = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);

inline tk::TreeAttr text_attr(uint16_t tag, const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return tk::tk_attr_bytes(tag, bytes);
}

class AssetWorld : public DisplayWorld {
protected:
    int32_t ifaces_ = 0;

    void SetUp() override {
        DisplayWorld::SetUp();
        ASSERT_TRUE(alerts_up());
        ASSERT_EQ(color_init(), 1);
        ASSERT_EQ(vea_register_builtin_provider(tp_sprite_DllGetClassObject, tp_sprite_DllGetInterface,
                                                tp_sprite_DllGetClassForm, tp_sprite_DllCanUnloadNow,
                                                tp_sprite_DllGetClassInfo),
                  VEA_OK);
        // Started without trust, the host keeps no cache file.
        inet_test_set_trust_mode(1);
        ASSERT_EQ(vea_start_host(), VEA_OK);
        inet_test_set_trust_mode(0);
        // The in-process provider's registrations, as the folder walk
        // lists those of Plux on disk.
        VeaPluxManager* m = vea_get_plux_manager();
        m->vt->EnumRegistrations(
            m,
            [](VeaDict* reg, const VeaGuid*, const VeaGuid* iid, void*) -> int32_t {
                xasstreg_add(nullptr, reg, iid);
                return 0;
            },
            nullptr);
        tk::IconTree t = tree();
        sprite(t, kTest, "TestSprite");
        sprite(t, kTestB, "TestSprite");
        sprite(t, kUnknown, "NoSuchSprite");
        t.add(kNoType, kSprite, 1, 2, "S5").type_part.assign(8, 0);
        extend(t);
        before_start();
        start(t);
        ifaces_ = vea_iface_live_count();
    }
    void TearDown() override {
        // Sprite objects still shown go with their actors.
        for (uint16_t n = 2; n < 20; ++n) exobj_erase(id(n), 0);
        exasset_clear();
        EXPECT_EQ(vea_iface_live_count(), ifaces_) << "interface objects left";
        vea_stop_host();
        vea_clear_builtin_providers();
        EXPECT_EQ(tp_sprite_live(), 0) << "plug-in objects left";
        inet_test_set_trust_mode(-1);
        color_shutdown();
        alerts_down();
        DisplayWorld::TearDown();
    }
    // More icons of a test's own, and modules a test registers.
    virtual void extend(tk::IconTree&) {}
    virtual void before_start() {}

    static tk::TreeIcon& sprite(tk::IconTree& t, uint16_t number, const std::string& type) {
        tk::TreeIcon& s = t.add(number, kSprite, 1, 2, "S" + std::to_string(number));
        s.type_part.assign(8, 0);
        s.attrs.push_back(text_attr(XASSET_ATTR_TYPE, type));
        return s;
    }

    static uint32_t symbol(const char* name) { return symd_string_to_symbol(name, 0); }

    static AssetNode* node(uint16_t icon) {
        AssetNode* n = nullptr;
        EXPECT_EQ(ixasset_get_node(id(icon), 0, &n), VEA_OK);
        return n;
    }
    static int32_t get_int(AssetWrapper* w, const char* name) {
        ScriptValue v;
        EXPECT_EQ(xasset_get_prop(w, symbol(name), &v), VEA_OK) << name;
        const int32_t n = ev_get_int(&v);
        ev_value_free(&v);
        return n;
    }
    static VeaResult set_int(AssetWrapper* w, const char* name, int32_t n) {
        ScriptValue v;
        ev_value_set_int(n, &v);
        return xasset_set_prop(w, symbol(name), &v);
    }
    // Holds Ctrl, Alt and Shift as given, through input events.
    static void modifiers(bool ctrl, bool alt, bool shift) {
        pf::InputEvent ev;
        ev.kind = pf::InputKind::MouseMove;
        ev.mods = (ctrl ? pf::MOD_CTRL_DOWN : 0) | (alt ? pf::MOD_ALT_DOWN : 0) | (shift ? pf::MOD_SHIFT_DOWN : 0);
        pf::backend_headless()->push_input(ev);
        pf::MSG m;
        while (pf::PeekMessage(&m, 0, 0, 0, pf::PM_REMOVE)) pf::DispatchMessage(&m);
    }
};

}  // namespace assettest
