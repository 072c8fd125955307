// Face resolution: which installed font file serves a LOGFONT.
//
// The platform's face names ("Arial", "Times New Roman", "MS Sans Serif",
// "Helv" ...) are looked up case-insensitively in an alias table that names
// metric-compatible installed families (Liberation, DejaVu).  A face that
// is installed under its own name is used directly.  Anything else falls
// back by family and pitch: FF_ROMAN to serif, FF_MODERN or FIXED_PITCH to
// mono, otherwise sans (Japanese faces for SHIFTJIS_CHARSET).  Installed
// faces are found through fontconfig; only scalable outline fonts count.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/ft/fontdefs.h"

namespace pf {

// What a LOGFONT's face name resolves to, before any file is looked at.
struct FaceChoice {
    std::string face;                   // the name the font answers to
    std::vector<std::string> families;  // candidate families, in order;
                                        // "fc:<pattern>" is a fontconfig match
    BYTE charset = ANSI_CHARSET;        // character set of an aliased face
    BYTE pitch_family = 0;              // LOGFONT-style pitch | family of an alias; 0 = from the file
    bool alias = false;                 // found in the alias table
};

// One font file to try, with the styles FreeType must simulate.
struct FaceFile {
    std::string path;
    int index = 0;            // face index inside the file
    std::string family;
    bool synth_bold = false;
    bool synth_italic = false;
};

// An answer of font enumeration.
struct FaceInfo {
    std::string name;
    BYTE charset = ANSI_CHARSET;
    BYTE pitch_family = 0;    // LOGFONT-style: FIXED_PITCH/VARIABLE_PITCH | FF_*
    UINT font_type = TRUETYPE_FONTTYPE;
};

// The decision of the alias table and the fallback rules, given a test of
// whether a family is installed (pure: tests pass their own table).
FaceChoice face_choose(const LOGFONTA& lf, const std::function<bool(const std::string&)>& installed);

// Whether fontconfig knows a scalable family of exactly this name (case-insensitive).
bool face_family_installed(const std::string& family);

// The files to try for a LOGFONT, best first: the chosen family's best
// style for the weight and italic wanted, then the further candidates.
// Empty when fontconfig finds nothing at all.
std::vector<FaceFile> face_files(const LOGFONTA& lf, FaceChoice* choice_out = nullptr);

// The files of face_files, in its order, handed one at a time to `take`
// until it accepts one (returns true); each is looked up only when the
// ones before it were refused, so a font whose first file loads never asks
// fontconfig about its further candidates.  Whether one was accepted.
bool face_take_file(const LOGFONTA& lf, const FaceChoice& choice, const std::function<bool(const FaceFile&)>& take);

// The best file of one installed family for a weight (FW_*) and italic.
bool face_family_file(const std::string& family, LONG weight, bool italic, FaceFile* out);

// Font enumeration: every face (name empty or null) or the faces answering
// to one name: alias-table names whose targets are installed, then the
// installed families.  Returns the number of answers.
int face_enum(const char* name, std::vector<FaceInfo>* out);
bool face_exists(const char* name);

// Weight rounded to the platform's steps: 0 -> 400, else the nearest
// multiple of 100 in 100..900.
LONG face_round_weight(LONG weight);

// How many families' files enumeration has opened so far (for tests).
int face_test_info_opens();
// How many fontconfig pattern matches ("fc:" candidates) were made so far (for tests).
int face_test_fc_matches();

// Forget what fontconfig answered (after fonts were installed).
void face_forget();

// Keeps fontconfig's answers in the file at `path` from run to run (see
// facecache.h), so that a start whose fonts are known never starts
// fontconfig; empty turns that off (the default).  Forgets the answers
// held in memory.
void face_use_cache_file(const std::string& path);

}  // namespace pf
