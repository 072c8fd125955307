// Fixture of the font, map and style tests: the headless display (fonts
// are measured on it) and fresh font and character maps.
#pragma once
#include <gtest/gtest.h>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "present/cmap.h"
#include "present/fmap.h"
#include "present/fname.h"
#include "shell/str.h"

namespace textfix {

// The system code page (932: a multi-byte system).
inline void use_code_page(unsigned cp) {
    str_set_code_page(cp);
    str_init(7, 0);
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::win_reset();
        pf::backend_install(pf::backend_create_headless(320, 240));
        pf::gdi_reset();
        ASSERT_EQ(fmap_init(), 0);
        ASSERT_EQ(cmap_init(), 0);
    }
    void TearDown() override {
        use_code_page(1252);
        fname_free_all();
        tfont_free_all();
        cmap_shutdown();
        fmap_shutdown();
        pf::win_reset();
        pf::gdi_reset();
    }
};

}  // namespace textfix
