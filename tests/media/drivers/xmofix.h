// External movies with the test driver: a running testkit piece whose
// Movie icons name movie files on drive C (10 "C:\CLIP.TMV", 11
// "C:\OTHER.TM3", 12 "C:\MISSING.TMV", 13 no file), the presentation
// registry with a presentation window, movie objects handled by the
// external movie handler, and the driver's command log.
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../flow/registry/regfix.h"
#include "flow/xmo.h"
#include "flow/xmoint.h"
#include "playback/objfile.h"
#include "plugin/xfsp.h"
#include "present/movieobj.h"
#include "present/scr.h"
#include "testkit/flowpiece.h"

namespace xmofix {

using namespace kerntest;

constexpr uint16_t kClip = 10, kOther = 11, kMissing = 12, kBare = 13;
constexpr uint32_t kXmoKind = 61;   // the external movie handler's id here

inline std::vector<uint8_t> literal(const std::string& path) {
    std::string code = "\"";
    for (char c : path) {
        if (c == '\\' || c == '"') code += '\\';
        code += c;
    }
    return tk::tk_compile(code + "\"", {}, 0);
}

// A type-33 reference record: kind, frames, rate, width, height, flags.
inline std::vector<uint8_t> reference(uint32_t frames, uint16_t rate, int16_t w, int16_t h, uint16_t flags = 0) {
    std::vector<uint8_t> r(14, 0);
    mem_put_u16(r.data(), MOVIE_KIND_EXTERNAL);
    mem_put_u32(r.data() + 2, frames);
    mem_put_u16(r.data() + 6, rate);
    mem_put_u16(r.data() + 8, static_cast<uint16_t>(w));
    mem_put_u16(r.data() + 10, static_cast<uint16_t>(h));
    mem_put_u16(r.data() + 12, flags);
    return r;
}

class DriverWorld : public Registry {
protected:
    pf::HWND window = 0;
    std::string log_path;

    void SetUp() override {
        Registry::SetUp();
        ASSERT_TRUE(alerts_up());
        pf::WNDCLASS wc;
        wc.lpfnWndProc = pf::DefWindowProc;
        wc.lpszClassName = "MovieOwner";
        pf::RegisterClass(&wc);
        window = pf::CreateWindowEx(0, "MovieOwner", "m", pf::WS_POPUP, 0, 0, 400, 300, 0, 0, 0, nullptr);
        scr_set_window(window);
        log_path = root + "/xmo.log";
        setenv("L6_XMO_LOG", log_path.c_str(), 1);
        dobj_set_handler(kXmoKind, xmo_display_proc);
        xmo_set_icon_file_hook(obj_get_icon_file_spec);
        tk::IconTree t = tree();
        t.add(kClip, ICON_MOVIE, 1, 2, "Clip").attrs.push_back(tk::tk_attr_bytes(1700, literal("C:\\CLIP.TMV")));
        t.add(kOther, ICON_MOVIE, 1, 2, "Other").attrs.push_back(tk::tk_attr_bytes(1700, literal("C:\\OTHER.TM3")));
        t.add(kMissing, ICON_MOVIE, 1, 2, "Gone").attrs.push_back(tk::tk_attr_bytes(1700, literal("C:\\MISSING.TMV")));
        t.add(kBare, ICON_MOVIE, 1, 2, "Bare");
        start(t);
        movie("CLIP.TMV", "frames 10\nrate 20\nsize 320 240\n");
        movie("OTHER.TM3", "frames 4\nrate 12.5\nsize 64 48\n");
    }

    void TearDown() override {
        if (dml_lock(list())) {
            for (uint8_t* r = dml_first(list()); r; r = dml_next(r)) dobj_send(r, 12, nullptr);
            dml_unlock(list());
        }
        xmo_shutdown();
        xmo_set_icon_file_hook(nullptr);
        xmo_set_store_file_hook(nullptr);
        dobj_set_handler(kXmoKind, nullptr);
        unsetenv("L6_XMO_LOG");
        scr_clear_window();
        alerts_down();
        Registry::TearDown();
    }

    void movie(const std::string& name, const std::string& text) {
        std::ofstream f(host(name), std::ios::trunc);
        f << text;
    }

    // The driver's log lines since the last clear.
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::ifstream f(log_path);
        for (std::string line; std::getline(f, line);) lines.push_back(line);
        return lines;
    }
    void clear_log() const { std::remove(log_path.c_str()); }
    std::string log_text() const {
        std::string s;
        for (const std::string& l : log()) s += (s.empty() ? "" : "|") + l;
        return s;
    }

    static DiskFileSpec* disk(FileSpec* s) { return static_cast<DiskFileSpec*>(s); }

    // A movie record at (10, 20) of the reference's size, with its block.
    static std::vector<uint8_t> record(NodeId icon, const std::vector<uint8_t>& ref, int16_t variant = 0) {
        std::vector<uint8_t> r(MOVIE_RECORD_SIZE, 0);
        MovieSetup s;
        s.block = xmo_new_movie_block(ref.data(), static_cast<int32_t>(ref.size()), icon, variant);
        const int16_t w = static_cast<int16_t>(mem_get_u16(ref.data() + 8)), h = static_cast<int16_t>(mem_get_u16(ref.data() + 10));
        movieobj_init(r.data(), Rect{10, 20, 10 + w, 20 + h}, s, 0);
        return r;
    }

    // Opens the icon's movie into a record: 1 on success.
    static int open(NodeId icon, std::vector<uint8_t>& r) {
        DiskFileSpec spec;
        if (xmo_get_icon_file(icon, &spec) != 0) return 0;
        return xmo_open_for_icon(icon, r.data(), &spec);
    }

    // The movie object of an opened record, registered for its icon.
    static uint32_t show(NodeId icon, std::vector<uint8_t>& r, int32_t start, int32_t end, uint16_t limit = 0) {
        mem_put_u32(r.data() + MOVIE_OFF_START, static_cast<uint32_t>(start));
        mem_put_u32(r.data() + MOVIE_OFF_CURRENT, static_cast<uint32_t>(start));
        mem_put_u32(r.data() + MOVIE_OFF_END, static_cast<uint32_t>(end));
        mem_put_u16(r.data() + MOVIE_OFF_REPEAT_LIMIT, limit);
        return exobj_create(r.data(), kXmoKind, icon, 0, 8, 1);
    }

    // Runs f on the icon's live record.
    template <class F>
    static auto with(NodeId icon, F f) {
        uint8_t* r = exobj_find(icon, 0);
        EXPECT_NE(r, nullptr);
        auto v = f(r);
        dml_unlock(list());
        return v;
    }
    static uint32_t block_u32(NodeId icon, int offset) {
        return with(icon, [&](uint8_t* r) { return xmo_block_u32(r, offset); });
    }
    static int32_t send(NodeId icon, int code, DisplayMessage* m) {
        return with(icon, [&](uint8_t* r) { return dobj_send(r, code, m); });
    }
};

}  // namespace xmofix
