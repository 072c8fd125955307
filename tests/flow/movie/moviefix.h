// Movie icons in a running testkit piece: the display world with the
// motion task, triggers and window state, a presentation window, the
// movie display object's frames from the bitmap-frame reader, and the
// Movie module installed.  Movies are solid-coloured frames, one colour
// per frame, so a frame can be told by its pixels.
#pragma once
#include <string>
#include <vector>

#include "../display/dispfix.h"
#include "flow/exanim.h"
#include "flow/exmovie.h"
#include "flow/exwind.h"
#include "media/fm.h"
#include "platform/sys/clock.h"
#include "script/exeval.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "script/sfsvc.h"
#include "shell/task.h"
#include "store/swap.h"
#include "testkit/movie.h"

namespace movietest {

using namespace kerntest;

// What a Movie icon's type part says.
struct MovieSettings {
    int play_mode = 1;
    int concurrency = 0;       // 0 wait, 1 concurrent, 2 perpetual
    bool full_speed = false;
    uint8_t draw_mode = 3;
    bool screen_only = false;
};

// The stored trigger attribute {unused, period, mask, entries}: evaluated
// again when variable `variable` is assigned.
inline std::vector<uint8_t> trigger_on_variable(uint16_t variable) {
    std::vector<uint8_t> d(12 + 10, 0);
    d[8] = 1u << 1;
    d[12] = 1;
    d[14] = static_cast<uint8_t>(variable);
    d[15] = static_cast<uint8_t>(variable >> 8);
    return d;
}

// A movie of `frames` key frames, frame i all of colour index i % 8.
inline tk::MovieImage solid_movie(int frames, uint16_t rate = 10, int16_t width = 4, int16_t height = 2) {
    tk::MovieSpec s;
    s.width = width;
    s.height = height;
    s.rate = rate;
    s.tables = {{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00, 0x00FFFF, 0xFF00FF}};
    for (int i = 0; i < frames; ++i) {
        tk::MovieFrameSpec f;
        f.flags = FM_FRAME_KEY;
        f.bits = tk::tk_movie_rows(std::vector<uint8_t>(size_t(width) * height, uint8_t(i % 8)), width, height);
        s.frames.push_back(f);
    }
    return tk::tk_movie_build(s);
}

class MovieWorld : public DisplayWorld {
protected:
    pf::HWND window = 0;

    void SetUp() override {
        pf::clock_use_fake(1000);
        DisplayWorld::SetUp();
        ASSERT_EQ(task_init(), 1);
        ASSERT_EQ(extask_register(), 0);
        ASSERT_EQ(exwind_register(), 0);
        ASSERT_EQ(extrig_register(), 0);
        ASSERT_EQ(exanim_register(), 0);
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "MovieOwner";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "MovieOwner", "m", pf::WS_POPUP, 0, 0, 400, 300, 0, 0, 0, nullptr);
        scr_set_window(window);
        static const MovieFrameHooks hooks{[](MemHandle movie, int32_t frame, pf::HDC dc, const Rect& b) {
                                               fm_draw(movie, frame, dc, b);
                                           },
                                           fm_frame_rect, fm_close};
        movieobj_set_frame_hooks(&hooks);
        ASSERT_EQ(exmovie_install(), 1);
    }

    void TearDown() override {
        // Closing the run frees every object and its movie.
        ex_close_state();
        exmovie_uninstall();
        evsf_set_services(nullptr);
        movieobj_set_frame_hooks(nullptr);
        exanim_unregister();
        exwind_unregister();
        for (int k = 0; k < EXTASK_KIND_COUNT; ++k) extask_set_handler(k, nullptr);
        for (int k = EXTRIG_KIND_RESPONSE; k < EXTRIG_KIND_COUNT; ++k) extrig_set_handler(k, nullptr);
        exeval_set_trigger_pass(nullptr);
        swap_set_external(SWAP_EXT_TRIGGER, nullptr);
        scr_clear_window();
        DisplayWorld::TearDown();
        task_free_all();
        pf::clock_use_real();
    }

    // A Movie icon under the root holding `movie` in objects first_object..+2.
    tk::TreeIcon& movie(tk::IconTree& t, uint16_t number, const tk::MovieImage& image, uint32_t first_object,
                        const MovieSettings& s = {}, const std::vector<std::pair<uint16_t, std::string>>& exprs = {}) {
        tk::tk_movie_add(t, number, 1, image, first_object, s.draw_mode);
        tk::TreeIcon& m = *t.find(number);
        m.type_part[4] = static_cast<uint8_t>(s.play_mode & 0x0F);
        m.type_part[5] |= static_cast<uint8_t>((s.concurrency << 3) | (s.screen_only ? 0x04 : 0));
        m.type_part[6] |= s.full_speed ? 0x40 : 0;
        for (const auto& [tag, code] : exprs) m.attrs.push_back(tk::tk_attr_bytes(tag, tk::tk_compile(code, vars, 0)));
        return m;
    }

    // Time passes and the motion task steps the movies; then the kernel runs.
    void play_for(uint32_t ms) {
        pf::clock_advance(ms);
        exmotion_step();
        run();
    }

    static int32_t field(uint16_t icon, int offset, int size = 4) {
        uint8_t* r = exobj_find(id(icon), 0);
        if (!r) return -99;
        int32_t v = size == 4 ? static_cast<int32_t>(mem_get_u32(r + offset))
                  : size == 2 ? static_cast<int16_t>(mem_get_u16(r + offset))
                              : r[offset];
        dml_unlock(list());
        return v;
    }
    static int32_t current(uint16_t icon) { return field(icon, MOVIE_OFF_CURRENT); }
    static int32_t done(uint16_t icon) { return field(icon, MOVIE_OFF_ENDED, 1); }
};

// Pure functions and running icons share the suite.
class MovieIcon : public MovieWorld {};

}  // namespace movietest
