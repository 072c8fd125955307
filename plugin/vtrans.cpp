// Transition plug-ins (see vtrans.h).
#include "plugin/vtrans.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/clock.h"
#include "plugin/pluxcache.h"
#include "plugin/veabridge.h"
#include "plugin/veahost.h"
#include "plugin/veaiface.h"
#include "plugin/veakalloc.h"
#include "plugin/vgctx.h"
#include "present/scr.h"

using namespace pf;

namespace {

// Finds transition plug-ins when the host starts and plays one on request. vtrans_start has
// collect gather the matching registrations into g_found and enter each in the table of
// transitions under its 1-based position; vtrans_run turns a table index back into a registration
// through that number. A run creates an instance, loads its parameters, prepares it, wraps both
// device contexts, begins, steps at a set pace and ends. It returns 0 when the transition did not
// begin and 1 once it has, even if a later step fails.
constexpr const char* kActorType = "actorType";
constexpr const char* kSymbol = "symbolString";
constexpr const char* kCaps = "transitionCaps";
constexpr uint32_t kTextMax = 260;
constexpr uint32_t kStreamStep = 1024;

const VeaGuid kIidTransition = VEA_IID_TRANSITION;
const VeaGuid kStreamClass = VEA_CLSID_STREAM;
const VeaGuid kIidStream = VEA_IID_STREAM;
const VeaGuid kIidMemory = VEA_IID_MEMORY_STREAM;

// The transitions found; the table of transitions keeps their 1-based
// numbers as its class words.  Each holds a reference on its registration
// record until the host stops.
std::vector<VeaDict*> g_found;

void release(void* p) {
    if (p) static_cast<VeaUnknown*>(p)->vt->Release(static_cast<VeaUnknown*>(p));
}

int32_t collect(PluxLibrary*, const char*, const uint32_t*, VeaDict*, VeaDict* reg, const VeaGuid*,
                const VeaGuid* iid, void*) {
    if (!reg || !iid || !veak_guid_equal(iid, &kIidTransition)) return 0;
    if (plux_get_int(reg, kActorType) != VEA_TRANSITION_ACTOR_TYPE) return 0;
    char symbol[kTextMax];
    plux_get_text(reg, kSymbol, VEA_TYPE_TEXT, symbol, sizeof symbol);
    if (!symbol[0]) return 0;
    reg->vt->AddRef(reg);
    // Pushed before the table entry is made, so that size() is the 1-based number: the first one
    // found gets 1, and run subtracts 1 to index the vector. Reordering or erasing entries would
    // break the numbers the table holds.
    g_found.push_back(reg);
    // The table keeps the first 32 bytes of the name.
    fx_add_plugin(static_cast<uint32_t>(g_found.size()), symbol, 0);
    return 0;
}

// The registration's 4-byte "transitionCaps".
bool read_caps(VeaDict* reg, uint32_t* out) {
    int32_t type = 0, size = 0;
    uint8_t caps[4];
    // Type and size are checked before the value is fetched, so it fits the 4-byte buffer exactly.
    if (reg->vt->GetInfo(reg, &type, &size, kCaps) != VEA_OK || type != VEA_TYPE_BYTES || size != 4) return false;
    if (reg->vt->Get(reg, VEA_TYPE_BYTES, caps, sizeof caps, kCaps) != VEA_OK) return false;
    *out = mem_get_u32(caps);
    return true;
}

// The parameter block copied into a new memory stream, read from its start.
VeaResult load_parameters(IVeaTransition* t, MemHandle parameters) {
    const int32_t size = parameters ? mem_get_size(parameters) : 0;
    if (size <= 0) return VEA_OK;   // a transition without parameters
    void* s = nullptr;
    void* ms = nullptr;
    // Both pointers are needed: the memory interface sets up the storage, and the stream interface
    // opens, fills and rewinds it. Each holds a reference of its own, released at the end.
    VeaResult r = vea_create_and_query(&kStreamClass, &kIidStream, &s, &kIidMemory, &ms);
    if (r != VEA_OK) return r;
    auto* stream = static_cast<IVeaStream*>(s);
    auto* memory = static_cast<IVeaMemoryStream*>(ms);
    r = memory->vt->OpenOnMemory(memory, static_cast<uint32_t>(size), 1, 0, 0, kStreamStep);
    if (r == VEA_OK) r = stream->vt->Open(stream, 1, 1);
    if (r == VEA_OK) {
        const void* bytes = mem_lock(parameters);
        uint32_t done = 0;
        r = bytes ? stream->vt->Write(stream, bytes, static_cast<uint32_t>(size), &done) : VEA_E_OUT_OF_MEMORY;
        if (bytes) mem_unlock(parameters);
        // A short write counts as a failure, so the transition does not load a truncated block.
        if (r == VEA_OK && done != static_cast<uint32_t>(size)) r = VEA_E_OUT_OF_MEMORY;
    }
    // Writing leaves the position at the end of the data; without the rewind the transition would
    // start reading there.
    if (r == VEA_OK) r = stream->vt->SetPosition(stream, 0);
    if (r == VEA_OK) r = t->vt->LoadParameters(t, stream);
    stream->vt->Close(stream);
    release(memory);
    release(stream);
    return r;
}

// Holds what a run acquires, so that run can return at any point: members still null are skipped,
// and the contexts go before the transition that was given them.
struct Run {
    IVeaTransition* t = nullptr;
    IVeaGraphicsContext* window = nullptr;
    IVeaGraphicsContext* offscreen = nullptr;
    ~Run() {
        release(offscreen);
        release(window);
        release(t);
    }
};

void set_elapsed(VeaTransitionSetting* s, FxSetting* fx, uint32_t start) {
    // The unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // reading of 0x10 give 32 ms. Step takes no setting, so the new time goes into the structure
    // whose address Begin received.
    s->elapsed = static_cast<int32_t>(GetTickCount() - start);
    fx->elapsed = s->elapsed;
}

// Steps until the transition says it is done, a step fails, or the learner
// or the run's end cuts it short; then its end.
void drive(IVeaTransition* t, VeaTransitionSetting* s, FxSetting* fx, uint32_t start) {
    const uint32_t duration = static_cast<uint32_t>(std::clamp<int32_t>(fx->duration, 0, FX_MAX_DURATION));
    // Whole frames only, and at least one step: a duration of three and a half frames gives 3, and
    // a zero or negative duration gives 1.
    const int steps = static_cast<int>(std::max<uint32_t>(duration / VTRANS_FRAME_MS, 1));
    for (int step = 1; fx_pace(start, duration, steps, step); ++step) {
        set_elapsed(s, fx, start);
        int32_t done = 0;
        if (t->vt->Step(t, &done) != VEA_OK || done) break;
    }
    // Brought up to date once more so that the setting holds the final time at End, which is
    // called after a failed step as well.
    set_elapsed(s, fx, start);
    t->vt->End(t);
}

int run(int index, HDC window, HDC offscreen, const Rect& area, FxSetting* fx, MemHandle parameters) {
    const uint32_t number = fx_plugin_class(index);
    // Rejects numbers outside g_found, including those of an index that stands for no plug-in,
    // before the vector is read.
    if (!fx || number < 1 || number > g_found.size()) return 0;
    VeaDict* reg = g_found[number - 1];
    uint32_t caps = 0;
    VeaPluxManager* m = vea_get_plux_manager();
    if (!m || !read_caps(reg, &caps)) return 0;
    Run r;
    void* made = nullptr;
    if (m->vt->NewRegistrationInstance(m, reg, &kIidTransition, &made) != VEA_OK || !made) return 0;
    r.t = static_cast<IVeaTransition*>(made);
    if (load_parameters(r.t, parameters) != VEA_OK || r.t->vt->Prepare(r.t) != VEA_OK) return 0;
    // Without a window the offscreen side becomes a memory context. Neither wrapper owns its
    // device context, so releasing them leaves both to the caller.
    if (vea_new_graphics_context(offscreen, 0, &r.offscreen) != VEA_OK ||
        vea_new_graphics_context(window, scr_get_window(), &r.window) != VEA_OK)
        return 0;
    VeaTransitionSetting s{fx->chunk, fx->duration, fx->set, 0, fx->reserved};
    // The transition gets the area as top, left, bottom, right.
    const int32_t words[4] = {area.top, area.left, area.bottom, area.right};
    // Taken before Begin, so time spent there counts towards the duration.
    const uint32_t start = GetTickCount();
    if (r.t->vt->Begin(r.t, r.window, r.offscreen, words, &s) != VEA_OK) return 0;
    drive(r.t, &s, fx, start);
    return 1;
}

}  // namespace

void vtrans_install() {
    VeaBridge b;
    b.start = vtrans_start;
    b.stop = vtrans_stop;
    vea_set_bridge(VEA_BRIDGE_FX, b);
}

VeaResult vtrans_start() {
    // Empties the list first, so a second start numbers from 1 again and keeps no registration
    // twice.
    vtrans_stop();
    vea_enum_plux_folders(collect, nullptr, 3);
    vea_door_rethrow();
    // Set only after the search, when g_found is complete.
    fx_set_plugin_runner(vtrans_run);
    return VEA_OK;
}

void vtrans_stop() {
    fx_set_plugin_runner(nullptr);
    for (VeaDict* reg : g_found) reg->vt->Release(reg);
    g_found.clear();
}

int vtrans_run(int index, HDC window, HDC offscreen, const Rect& area, FxSetting* setting, MemHandle parameters) {
    const int began = run(index, window, offscreen, area, setting, parameters);
    // By now run has returned and released all it held, so nothing is left to free if the rethrow
    // leaves this function.
    vea_door_rethrow();
    return began;
}
