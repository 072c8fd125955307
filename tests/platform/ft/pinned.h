// The pinned test font: LiberationSans-Regular.ttf of the Debian package
// fonts-liberation 1:1.07.4-11 (installed by tools/dev.sh), checked by size
// and FNV-1a hash so that recorded metrics and masks fail with a clear
// message, not a puzzling mismatch, on a machine with another version.
// sha256 f8ace1f892b2bd9dc1792ba7f097fa7588f84fed48321480e04de5390828221f
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/ft/ftfont.h"
#include "platform/sys/lasterror.h"
#include "tests/common/pinned.h"

namespace ftt {

constexpr const char* kPinnedDir = "/usr/share/fonts/truetype/liberation/";
constexpr const char* kPinnedFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

using l6test::pinned_problem;

std::vector<uint8_t> read_file(const std::string& path);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

pf::LOGFONTA make_lf(int height, const char* face = "Arial", int weight = pf::FW_NORMAL, bool italic = false);

// The pinned font for a LOGFONT, without face resolution; synthetic bold
// and italic as the LOGFONT asks.
pf::FontId pinned_acquire(const pf::LOGFONTA& lf);

// Fonts acquired in a test are released at its end.
class PinnedFont : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    pf::FontId acquire(const pf::LOGFONTA& lf);
    pf::FontId acquire_files(const pf::LOGFONTA& lf, const std::vector<pf::FaceFile>& files);
    pf::FontId acquire_resolved(const pf::LOGFONTA& lf);
    std::vector<pf::FontId> held_;
};

}  // namespace ftt
