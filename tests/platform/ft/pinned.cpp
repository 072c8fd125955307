/*
 * Supplies the font tests with file helpers, a request builder and the fixture that owns their
 * fonts. Each acquiring method of the fixture records its id in held_, and TearDown releases them
 * all, so a test must not release such an id itself.
 */
#include "pinned.h"

#include <fstream>
#include <iterator>

namespace ftt {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

pf::LOGFONTA make_lf(int height, const char* face, int weight, bool italic) {
    pf::LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    // Copies at most 31 characters, so the last byte of the name is not touched.
    std::strncpy(lf.lfFaceName, face, pf::LF_FACESIZE - 1);
    return lf;
}

pf::FontId pinned_acquire(const pf::LOGFONTA& lf) {
    pf::FaceFile f;
    f.path = kPinnedFont;
    f.family = "Liberation Sans";
    // One regular file serves all styles, so bold and italic are synthesised from the request;
    // weights 700 and 900 both count as bold.
    f.synth_bold = pf::face_round_weight(lf.lfWeight) >= pf::FW_SEMIBOLD;
    f.synth_italic = lf.lfItalic != 0;
    return pf::ft_font_acquire_files(lf, {f});
}

void PinnedFont::SetUp() {
    std::string problem = pinned_problem();
    // A fatal failure in SetUp makes the framework skip the test body.
    if (!problem.empty()) FAIL() << problem;
}

void PinnedFont::TearDown() {
    for (pf::FontId id : held_) pf::ft_font_release(id);
    held_.clear();
}

pf::FontId PinnedFont::acquire(const pf::LOGFONTA& lf) {
    pf::FontId id = pinned_acquire(lf);
    held_.push_back(id);
    return id;
}

pf::FontId PinnedFont::acquire_files(const pf::LOGFONTA& lf, const std::vector<pf::FaceFile>& files) {
    pf::FontId id = pf::ft_font_acquire_files(lf, files);
    held_.push_back(id);
    return id;
}

pf::FontId PinnedFont::acquire_resolved(const pf::LOGFONTA& lf) {
    pf::FontId id = pf::ft_font_acquire(lf);
    held_.push_back(id);
    return id;
}

}  // namespace ftt
