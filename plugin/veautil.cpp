// IVeaUtilities, IVeaDrawServices, IVeaWindows and IVeaDialogs.
#include "plugin/veautil.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "plugin/veahost.h"
#include "plugin/veakrt.h"
#include "plugin/veaslots.h"
#include "plugin/veaval.h"
#include "present/color.h"
#include "shell/mainwnd.h"
#include "shell/quit.h"

namespace {

// Fills four slot tables with the host callback class's services and makes graphics contexts. The
// same few functions stand in several tables at different slot numbers, so a plug-in gets the same
// answer through whichever interface it calls. A context gets its target in one of two ways, by
// its own retarget slot or by its setup interface, and both give the caller a context only once
// the target is taken. The tables are shared, file-wide state, empty until veautil_install builds
// them and enters them in the class table.
const VeaGuid kContextClass = VEA_CLSID_GRAPHICS_CONTEXT;
const VeaGuid kContextIid = VEA_IID_GRAPHICS_CONTEXT;
const VeaGuid kContextSetupIid = VEA_IID_GRAPHICS_CONTEXT_SETUP;
// Slots 0 to 2 of a table are query, add-ref and release, so an interface's own methods count from
// 3.
constexpr int kRetargetSlot = 6;
constexpr int kTakeTargetSlot = 3;

bool accepted_kind(uint32_t kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 7; }

// The slot of an interface, as a plug-in calls it.
template <class Fn>
Fn slot_of(void* iface, int slot) {
    // An interface pointer leads to an object whose first field is the table's address. Neither
    // the slot number nor Fn is checked against the table, so each caller must get both right.
    const VeaSlot* table = *static_cast<const VeaSlot* const*>(iface);
    return reinterpret_cast<Fn>(table[slot]);
}

void release_iface(void* iface) {
    if (iface) slot_of<uint32_t (*)(void*)>(iface, 2)(iface);
}

// ---- the palette -------------------------------------------------------------------

VeaResult nearest_index(const uint8_t* rgb, uint8_t* out) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!rgb || !out) return VEA_E_INVALID_ARG;
        const pf::HPALETTE palette = color_get_palette();
        if (!palette) return VEA_E_NOT_READY;
        // COLORREF keeps red in the low byte: the bytes 0x10, 0x20, 0x30 become 0x302010.
        const pf::COLORREF c = rgb[0] | (rgb[1] << 8) | (static_cast<uint32_t>(rgb[2]) << 16);
        *out = static_cast<uint8_t>(pf::GetNearestPaletteIndex(palette, c));
        return VEA_OK;
    });
}

// The index wraps instead of being refused: 256 reads entry 0, and -1, taken as unsigned, reads
// entry 255. On failure rgb is left unwritten.
VeaResult palette_color(int32_t index, uint8_t* rgb) {
    return vea_door(VEA_E_NOT_READY, [&] {
        if (!rgb) return VEA_E_INVALID_ARG;
        const pf::HPALETTE palette = color_get_palette();
        if (!palette) return VEA_E_NOT_READY;
        pf::PALETTEENTRY e{};
        // A palette shorter than the entry asked for has no colour to give.
        if (pf::GetPaletteEntries(palette, static_cast<uint32_t>(index) % 256, 1, &e) != 1) return VEA_E_INVALID_ARG;
        rgb[0] = e.peRed;
        rgb[1] = e.peGreen;
        rgb[2] = e.peBlue;
        return VEA_OK;
    });
}

// ---- the slots shared by several interfaces -------------------------------------------------

VeaResult new_context(void*, const void* target, void** out) {
    return vea_door(VEA_E_NOT_READY, [&] { return veautil_new_context(target, out); });
}
VeaResult nearest_slot(void*, const uint8_t* rgb, uint8_t* out) { return nearest_index(rgb, out); }
VeaResult color_slot(void*, int32_t index, uint8_t* rgb) { return palette_color(index, rgb); }

// A plug-in's dialog template and procedure have nothing to run on here:
// the dialog call's failure, and nothing shown.
int32_t modal_dialog() { return -1; }

VeaResult app_handles(void*, uint32_t* instance, uint32_t* window) {
    return vea_door(VEA_E_NOT_READY, [&] {
        // Either output may be null, for a caller that wants just one handle.
        if (instance) *instance = main_get_instance();
        if (window) *window = main_get_window();
        return VEA_OK;
    });
}

// The window services' eleven slots, in order: reserved but slot 34.
void fill_window_slots(VeaSlot* at) {
    for (int i = 0; i < 11; ++i) at[i] = vea_slot(vea_not_offered);
    // Must follow the loop, which fills this slot too. Index 4 is slot 34 when the block starts at
    // 30, and slot 7 in the windows table, where it starts at 3.
    at[4] = vea_slot(vea_ignored);
}

void fill_generic(VeaSlot* at) {
    at[0] = vea_slot(vea_iface_query);
    at[1] = vea_slot(vea_iface_add_ref);
    at[2] = vea_slot(vea_iface_release);
}

// Holds nothing but the slots, so a table's address is also that of its slot 0.
template <int N>
struct Table {
    VeaSlot slots[N];
};

Table<48> g_utilities;
Table<11> g_draw;
Table<14> g_windows;
Table<8> g_dialogs;

void build_tables() {
    // The value methods come from the values interface's own table.
    std::memcpy(g_utilities.slots, veaval_utilities_table(), sizeof g_utilities.slots);
    // Slots 0 to 28 stay as copied, while 29 to 47 are all replaced below, so the copy has to come
    // first. It takes 48 slots, which the source table must have.
    VeaSlot* u = g_utilities.slots;
    u[29] = vea_slot(new_context);
    fill_window_slots(u + 30);
    u[41] = vea_slot(modal_dialog);
    u[42] = vea_slot(app_handles);
    u[43] = vea_slot(nearest_slot);
    u[44] = vea_slot(color_slot);
    u[45] = vea_slot(modal_dialog);
    u[46] = u[47] = vea_slot(vea_ignored);

    // Slots 8, 9 and 10 here are the utilities' 29, 43 and 44.
    VeaSlot* d = g_draw.slots;
    fill_generic(d);
    for (int i = 3; i < 8; ++i) d[i] = vea_slot(vea_not_offered);
    d[8] = vea_slot(new_context);
    d[9] = vea_slot(nearest_slot);
    d[10] = vea_slot(color_slot);

    fill_generic(g_windows.slots);
    fill_window_slots(g_windows.slots + 3);

    VeaSlot* g = g_dialogs.slots;
    fill_generic(g);
    // Slots 3 to 7 repeat the utilities' 41, 42, 45, 46 and 47, in that order.
    g[3] = g[5] = vea_slot(modal_dialog);
    g[4] = vea_slot(app_handles);
    g[6] = g[7] = vea_slot(vea_ignored);
}

}  // namespace

VeaResult veautil_new_context(const void* target, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    if (!target) return VEA_E_INVALID_ARG;
    uint32_t kind = 0;
    // The kind is the target's first four bytes, copied out so that the pointer needs no
    // particular alignment.
    std::memcpy(&kind, target, sizeof kind);
    if (!accepted_kind(kind)) return VEA_E_INVALID_ARG;
    if (!vea_get_callback()) return VEA_E_NOT_READY;
    void* context = nullptr;
    if (VeaResult r = veak_create_instance(vea_get_callback(), &kContextClass, &kContextIid, &context)) return r;
    // Retargeting answers -1 for a locked context: any non-zero is a failure.
    const int32_t r = slot_of<int32_t (*)(void*, const void*)>(context, kRetargetSlot)(context, target);
    if (r != VEA_OK) {
        // Gives back the reference just created, then passes the slot's own code on, so a locked
        // context's -1 reaches the caller unchanged.
        release_iface(context);
        return r;
    }
    *out = context;
    return VEA_OK;
}

// Unlike veautil_new_context, tests neither the target nor its kind here: the setup slot's result
// decides.
VeaResult veautil_setup_context(const void* target, int owned, int locked, void** out) {
    if (!out) return VEA_E_INVALID_ARG;
    *out = nullptr;
    void* context = nullptr;
    void* setup = nullptr;
    if (VeaResult r = vea_create_and_query(&kContextClass, &kContextIid, &context, &kContextSetupIid, &setup))
        return r;
    using Take = VeaResult (*)(void*, const void*, int32_t, int32_t);
    const VeaResult r = slot_of<Take>(setup, kTakeTargetSlot)(setup, target, owned, locked);
    // Released on success and failure alike, before the result is looked at. The context lives on
    // through its own reference, which goes to the caller or is released below.
    release_iface(setup);
    if (r != VEA_OK) {
        release_iface(context);
        return r;
    }
    *out = context;
    return VEA_OK;
}

void veautil_install() {
    // Comes before the tables are registered, so that no row leads to empty slots.
    build_tables();
    const VeaGuid host = VEA_CLSID_HOST_CALLBACK;
    const VeaGuid utilities = VEA_IID_UTILITIES, draw = VEA_IID_DRAW_SERVICES, windows = VEA_IID_WINDOWS,
                  dialogs = VEA_IID_DIALOGS;
    vea_set_interface_table(&host, &utilities, &g_utilities);
    vea_set_interface_table(&host, &draw, &g_draw);
    vea_set_interface_table(&host, &windows, &g_windows);
    vea_set_interface_table(&host, &dialogs, &g_dialogs);
}
