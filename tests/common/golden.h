// Golden images: a surface compared pixel for pixel with a PNG kept beside
// the tests.  A mismatch writes ours (<name>.actual.png) and a diff
// (<name>.diff.png, differing pixels red on a faded copy) into the build
// tree and names them.  L6_UPDATE_GOLDEN=1 rewrites the golden and fails,
// so that no run passes by rewriting; look at it, then run again.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/backend/surface.h"

namespace golden {

inline bool update_asked() { return std::getenv("L6_UPDATE_GOLDEN") != nullptr; }

// `path` is the golden's full path; `out_dir` where ours and the diff go.
inline void check(const pf::Surface& got, const std::string& path, const std::string& out_dir) {
    if (update_asked()) {
        ASSERT_TRUE(pf::surface_save_png(got, path)) << path;
        FAIL() << "rewrote " << path << "; look at it, then run again without L6_UPDATE_GOLDEN";
    }
    pf::Surface want;
    ASSERT_TRUE(pf::surface_load_png(want, path)) << path;
    if (want.width == got.width && want.height == got.height && want.pixels == got.pixels) return;
    std::string base = path.substr(path.find_last_of('/') + 1);
    base = base.substr(0, base.size() - 4);
    const std::string actual = out_dir + "/" + base + ".actual.png";
    const std::string diff = out_dir + "/" + base + ".diff.png";
    pf::surface_save_png(got, actual);
    pf::Surface marks(got.width, got.height);
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const bool inside = x < want.width && y < want.height;
            const bool same = inside && want.at(x, y) == got.at(x, y);
            marks.set(x, y, same ? (0xFF000000u | (((got.at(x, y) >> 2) & 0x3F3F3Fu) + 0xC0C0C0u)) : 0xFFFF0000u);
        }
    pf::surface_save_png(marks, diff);
    ADD_FAILURE() << "differs from " << path << "; ours is " << actual << ", the diff " << diff;
}

}  // namespace golden
