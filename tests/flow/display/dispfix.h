// Display icons in a testkit piece: the registry's world with the display
// module registered, graphics stored as objects of the piece, and Display
// icons whose type part names their graphic, transition, layer and options.
#pragma once
#include <string>
#include <vector>

#include "../registry/regfix.h"
#include "flow/excontxt.h"
#include "flow/exdisp.h"
#include "flow/exerase.h"
#include "present/grpobj.h"
#include "present/pigutl.h"
#include "script/exstate.h"
#include "testkit/flowpiece.h"
#include "testkit/pig.h"

namespace kerntest {

// Builds pieces with Display icons for the tests and reads back what showing them left in the
// object list. A test describes an icon by its settings, has them packed into the type part,
// stores the graphic under the number the settings name, and starts the tree. After a display, the
// static readers take an icon number and copy one value out of its object. A reader that finds a
// record through exobj_find unlocks the list once it has that value, and returns no pointer into
// it.
constexpr uint8_t kErase = 3, kMovie = 9;

// A Display icon's settings, as its type part holds them.
struct DisplaySettings {
    uint16_t content = 0;
    uint8_t transition = 0;
    bool screen_only = false;
    bool erase_previous = false;
    bool no_auto_erase = false;
    uint8_t positioning = 0;
    std::string layer;          // layer expression (empty: none)

    DisplaySettings(uint16_t c = 0, uint8_t t = 0, bool only = false, bool previous = false, bool no_erase = false,
                    uint8_t pos = 0, std::string l = "")
        : content(c), transition(t), screen_only(only), erase_previous(previous), no_auto_erase(no_erase),
          positioning(pos), layer(std::move(l)) {}
};

class DisplayWorld : public Registry {
protected:
    void SetUp() override {
        Registry::SetUp();
        pig_utl_init(nullptr);
        exdisp_register();
    }
    void TearDown() override {
        // Taken down in the reverse of SetUp's order, so the module and the graphics utilities go
        // while the registry's world still stands.
        exdisp_unregister();
        pig_utl_exit();
        Registry::TearDown();
    }

    tk::TreeIcon& display(tk::IconTree& t, uint16_t number, uint16_t parent, const DisplaySettings& s, int list = 2) {
        tk::TreeIcon& d = t.add(number, kDisplay, parent, list, "D" + std::to_string(number));
        uint8_t byte3 = static_cast<uint8_t>((s.erase_previous ? 0x01 : 0) | (s.no_auto_erase ? 0x10 : 0));
        // The positioning takes the high four bits and screen-only bit 2: positioning 1 with
        // screen-only gives 0x14.
        uint8_t byte6 = static_cast<uint8_t>((s.positioning << 4) | (s.screen_only ? 0x04 : 0));
        // The graphic's number goes in low byte first: 300 (0x012C) is stored as 0x2C, 0x01.
        d.type_part = {0, 0, s.transition, byte3, static_cast<uint8_t>(s.content & 0xFF),
                       static_cast<uint8_t>(s.content >> 8), byte6, 0};
        // An empty layer adds no attribute at all, which differs from an expression that gives 0.
        if (!s.layer.empty()) d.attrs.push_back(tk::tk_attr_bytes(1044, tk::tk_compile(s.layer, vars, 0)));
        return d;
    }

    static void graphic(tk::IconTree& t, uint32_t number, const std::vector<uint8_t>& bytes) {
        tk::StoreObject o;
        o.number = number;
        o.data = bytes;
        t.extra.push_back(o);
    }

    // A red square at (10, 10)..(30, 30).
    static std::vector<uint8_t> square() {
        return tk::PigBuilder({10, 10, 30, 30}).fill_on().fill_color(0xFF0000).rect({10, 10, 30, 30}).bytes();
    }

    static uint32_t object_id(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return 0;
        uint32_t v = dml_rec_id(r);
        dml_unlock(list());
        return v;
    }
    static int seq_of(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return -1;
        int v = exobj_get_seq(r);
        dml_unlock(list());
        return v;
    }
    static int32_t layer_of(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        // Layers may be negative, so -1 could be a real answer; -99 stands for no object.
        if (!r) return -99;
        int32_t v = exobj_get_layer_of(r);
        dml_unlock(list());
        return v;
    }
    static Rect bounds_of(uint16_t icon) {
        Rect b{};
        exobj_get_bounds(id(icon), 0, &b);
        return b;
    }
    static int members_of(uint16_t icon) {
        uint8_t* r = exobj_find(id(icon), 0);
        // -1 means no object, while 0 means an object without members.
        if (!r) return -1;
        DisplayList members = grpobj_members(r);
        int n = 0;
        if (dml_lock(&members)) {
            for (uint8_t* m = dml_first(&members); m; m = dml_next(m)) ++n;
            dml_unlock(&members);
        }
        dml_unlock(list());
        return n;
    }
};

}  // namespace kerntest
