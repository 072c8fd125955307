// Face resolution through the alias table and fontconfig, and font
// enumeration.
#include "platform/gdi/ft/facemap.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "platform/gdi/ft/facecache.h"
#include "platform/gdi/ft/ftinternal.h"

namespace pf {

namespace {

// Turns a requested face name into an ordered list of candidate families, and those into font
// files with flags for the bold or slant the file itself lacks. face_choose builds the list from
// the alias table and the generic fallbacks, and face_take_file resolves the candidates one by one
// until its callback accepts a file. Enumeration joins the aliases that resolve with the installed
// families. Answers are looked up in process-wide maps first, then in the cache file, then asked
// of fontconfig and stored in both. Those maps are shared without locking here, and face_forget or
// face_use_cache_file empties them.
enum class Generic { Sans, Serif, Mono, JaSans, JaSerif };

// Candidate families of each generic fallback; "fc:" entries ask
// fontconfig for its best match of a pattern.
const std::vector<std::string>& face_generic(Generic g) {
    static const std::vector<std::string> sans = {"Liberation Sans", "DejaVu Sans", "fc:sans-serif"};
    static const std::vector<std::string> serif = {"Liberation Serif", "DejaVu Serif", "fc:serif"};
    static const std::vector<std::string> mono = {"Liberation Mono", "DejaVu Sans Mono", "fc:monospace"};
    static const std::vector<std::string> ja_sans = {"IPAGothic", "Noto Sans CJK JP", "VL Gothic", "TakaoGothic",
                                                     "fc:sans-serif:lang=ja"};
    static const std::vector<std::string> ja_serif = {"IPAMincho", "Noto Serif CJK JP", "TakaoMincho",
                                                      "fc:serif:lang=ja"};
    switch (g) {
    case Generic::Serif: return serif;
    case Generic::Mono: return mono;
    case Generic::JaSans: return ja_sans;
    case Generic::JaSerif: return ja_serif;
    default: return sans;
    }
}

// One row of the alias table. The targets are tried first, then the list of the generic. The
// Japanese rows already hold their whole Japanese list as targets, so their generic adds a plain
// Sans or Serif list behind it.
struct FaceAlias {
    const char* name;
    std::vector<std::string> targets;   // metric-compatible families first
    // Charset and pitch are what gets reported for the alias, taken from here and not from the
    // file that stands in for it.
    BYTE charset;
    BYTE pitch_family;
    Generic generic;
};

constexpr BYTE kSwiss = VARIABLE_PITCH | FF_SWISS;
constexpr BYTE kRoman = VARIABLE_PITCH | FF_ROMAN;
constexpr BYTE kModern = FIXED_PITCH | FF_MODERN;

// Built on the first call and never changed after, so pointers to its rows, such as those
// face_find_alias returns, stay good for the whole run.
const std::vector<FaceAlias>& face_aliases() {
    static const std::vector<FaceAlias> table = {
        {"Arial", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Helvetica", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Helv", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"MS Sans Serif", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Microsoft Sans Serif", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"MS Shell Dlg", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"System", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Small Fonts", {"Liberation Sans", "Arimo"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Arial Narrow", {"Liberation Sans Narrow"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Times New Roman", {"Liberation Serif", "Tinos"}, ANSI_CHARSET, kRoman, Generic::Serif},
        {"Times", {"Liberation Serif", "Tinos"}, ANSI_CHARSET, kRoman, Generic::Serif},
        {"Tms Rmn", {"Liberation Serif", "Tinos"}, ANSI_CHARSET, kRoman, Generic::Serif},
        {"MS Serif", {"Liberation Serif", "Tinos"}, ANSI_CHARSET, kRoman, Generic::Serif},
        {"Courier New", {"Liberation Mono", "Cousine"}, ANSI_CHARSET, kModern, Generic::Mono},
        {"Courier", {"Liberation Mono", "Cousine"}, ANSI_CHARSET, kModern, Generic::Mono},
        {"Lucida Console", {"Liberation Mono", "DejaVu Sans Mono"}, ANSI_CHARSET, kModern, Generic::Mono},
        {"Fixedsys", {"Liberation Mono", "DejaVu Sans Mono"}, ANSI_CHARSET, kModern, Generic::Mono},
        {"Terminal", {"Liberation Mono", "DejaVu Sans Mono"}, OEM_CHARSET, kModern, Generic::Mono},
        {"Tahoma", {"DejaVu Sans"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Verdana", {"DejaVu Sans"}, ANSI_CHARSET, kSwiss, Generic::Sans},
        {"Georgia", {"DejaVu Serif", "Liberation Serif"}, ANSI_CHARSET, kRoman, Generic::Serif},
        {"Comic Sans MS", {"Comic Neue", "DejaVu Sans"}, ANSI_CHARSET, VARIABLE_PITCH | FF_SCRIPT, Generic::Sans},
        {"Symbol", {"Standard Symbols PS", "OpenSymbol"}, SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE, Generic::Sans},
        {"Wingdings", {"OpenSymbol"}, SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE, Generic::Sans},
        {"MS Gothic", face_generic(Generic::JaSans), SHIFTJIS_CHARSET, kModern, Generic::Sans},
        {"MS PGothic", face_generic(Generic::JaSans), SHIFTJIS_CHARSET, kSwiss, Generic::Sans},
        {"MS UI Gothic", face_generic(Generic::JaSans), SHIFTJIS_CHARSET, kSwiss, Generic::Sans},
        {"MS Mincho", face_generic(Generic::JaSerif), SHIFTJIS_CHARSET, FIXED_PITCH | FF_ROMAN, Generic::Serif},
        {"MS PMincho", face_generic(Generic::JaSerif), SHIFTJIS_CHARSET, kRoman, Generic::Serif},
    };
    return table;
}

// Face names compare without case; blanks around them do not count, and a
// leading '@' (the platform's vertical-writing variant) is dropped.
std::string face_clean(const char* name) {
    // A face name may fill its whole array without a terminator, so the length is capped at
    // LF_FACESIZE. Longer strings given to face_enum are cut there too.
    std::string s(name, strnlen(name, LF_FACESIZE));
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    s = s.substr(a, b - a + 1);
    // Blanks go first so that the '@' is found behind them: "  @MS Gothic " becomes "MS Gothic".
    // One '@' is dropped, and a name of "@" alone becomes empty.
    if (!s.empty() && s[0] == '@') s.erase(0, 1);
    return s;
}

bool face_same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Makes the map and cache file keys, so that names differing just in case share one answer. The
// cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
std::string face_lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

const FaceAlias* face_find_alias(const std::string& name) {
    for (const FaceAlias& a : face_aliases())
        if (face_same(a.name, name)) return &a;
    return nullptr;
}

// Picks the fallback for a name that is no alias. The charset is tested first, so a Shift-JIS
// request gets Japanese fonts whatever its pitch; there the family only decides between
// Mincho-like and Gothic-like lists.
Generic face_generic_of(const LOGFONTA& lf) {
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    if (lf.lfCharSet == SHIFTJIS_CHARSET) return family == FF_ROMAN ? Generic::JaSerif : Generic::JaSans;
    if (family == FF_ROMAN) return Generic::Serif;
    // The low two bits are the pitch. A fixed pitch request gets a monospaced font even when its
    // family is not FF_MODERN, but FF_ROMAN has already won above.
    if (family == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH) return Generic::Mono;
    return Generic::Sans;
}

// Appends the names that are installed and not yet listed, keeping the first position of a
// repeated one. For "Arial" with everything installed, the two calls in face_choose give
// Liberation Sans, Arimo, DejaVu Sans, fc:sans-serif; the second Liberation Sans is dropped.
void face_add_candidates(std::vector<std::string>& out, const std::vector<std::string>& names,
                         const std::function<bool(const std::string&)>& installed) {
    for (const std::string& n : names) {
        bool fc = n.rfind("fc:", 0) == 0;
        if (!fc && !installed(n)) continue;
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
}

// The library's own start-up also parses every configuration template it
// ships, only to list their descriptions, which nothing here asks for; that
// is a third of its time.  This loads what the library's start-up loads for
// matching (the configuration in use and its fonts) and makes it current.
// Versions that do not share the current configuration by reference, and a
// configuration without a cache directory (for which the library adds one),
// take the library's own start-up.
bool face_fc_load_current() {
    // fontconfig numbers versions as major * 10000 + minor * 100 + revision, so 21400 is 2.14.0.
    if (FcGetVersion() < 21400) return false;
    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    bool ok = FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (ok) {
        FcStrList* caches = FcConfigGetCacheDirs(config);
        // One entry is enough to show that a cache directory is configured.
        ok = caches && FcStrListNext(caches) != nullptr;
        if (caches) FcStrListDone(caches);
    }
    // The short circuit matters: fonts are built only for a configuration that parsed, and it
    // becomes current only once its fonts are there. After a failure the current configuration is
    // untouched and FcInit can still run.
    ok = ok && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config);   // being current holds its own reference
    return ok;
}

bool face_fc_ready() {
    // Runs once per process, and a failure is kept as well: later calls do not try again, and
    // face_forget does not reset it.
    static bool ok = face_fc_load_current() || FcInit() == FcTrue;
    return ok;
}

// What fontconfig's answers come from: its font folders (with their
// subfolders), its configuration files and the folders that hold them.
// The cache file is trusted only while none of these has changed.
std::vector<std::string>& face_fc_sources_kept() {
    static auto* sources = new std::vector<std::string>;
    return *sources;
}

const std::vector<std::string>& face_fc_sources() {
    std::vector<std::string>* sources = &face_fc_sources_kept();
    if (!sources->empty() || !face_fc_ready()) return *sources;
    // Copies the strings out before FcStrListDone frees the list that owns them, and accepts a
    // null list.
    auto take = [sources](FcStrList* list) {
        if (!list) return;
        while (FcChar8* s = FcStrListNext(list)) sources->emplace_back(reinterpret_cast<const char*>(s));
        FcStrListDone(list);
    };
    take(FcConfigGetFontDirs(nullptr));
    take(FcConfigGetConfigDirs(nullptr));
    // Marks where the configuration files begin, so that the loop below adds parent folders for
    // these entries alone.
    const size_t files = sources->size();
    take(FcConfigGetConfigFiles(nullptr));
    // The end is fixed before the loop because the loop appends to the same vector; otherwise it
    // would go on to the parents of the parents. "/etc/fonts/fonts.conf" adds "/etc/fonts", while
    // a file directly under the root adds nothing. Since push_back may move the strings, f must
    // not be used after it.
    for (size_t i = files, n = sources->size(); i < n; ++i) {
        const std::string& f = (*sources)[i];
        const size_t slash = f.rfind('/');
        if (slash != std::string::npos && slash > 0) sources->push_back(f.substr(0, slash));
    }
    // The user's own configuration is read only where it exists: where it
    // may appear later is looked at too (a missing one has a stamp of its own).
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset, and HOME with "/.config" takes its place. With
    // neither set, config stays empty and no paths are made from it.
    const std::string config = xdg && *xdg ? xdg : home && *home ? std::string(home) + "/.config" : std::string();
    if (!config.empty())
        for (const char* tail : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
            sources->push_back(config + tail);
    if (home && *home)
        for (const char* tail : {"/.fonts.conf", "/.fonts.conf.d"}) sources->push_back(std::string(home) + tail);
    return *sources;
}

// An answer found just now goes into the cache file, when fontconfig
// worked (an answer of a library that did not start says nothing).
void face_keep(const std::string& key, const FcacheWriter& w, const std::vector<std::string>& files) {
    if (fcache_enabled() && face_fc_ready()) fcache_put(key, w.bytes, files, face_fc_sources());
}

// Whether a family is installed, by lower-case name. Negative answers are kept too, so a missing
// family is not looked up again until the map is cleared.
std::map<std::string, bool>& face_installed_cache() {
    static auto* cache = new std::map<std::string, bool>;
    return *cache;
}

// One scalable file of fontconfig's listing.
struct FcFile {
    std::string path;
    // Which face of the file is meant, since a collection holds several. It is handed to FreeType
    // unchanged.
    int index = 0;
    std::vector<std::string> families;
    int weight = 400;     // on the OpenType 100..900 scale
    bool italic = false;
    int width = FC_WIDTH_NORMAL;
};

// Copies what is needed out of the pattern, since the strings belong to it and go when it is
// destroyed. A missing property leaves the default of FcFile; an empty path or family list tells
// the caller that the entry is unusable.
FcFile face_fc_file(FcPattern* p) {
    FcFile f;
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &s) == FcResultMatch) f.path = reinterpret_cast<const char*>(s);
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        f.families.emplace_back(reinterpret_cast<const char*>(s));
    int v = 0;
    if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch) f.index = v;
    double w = 0;
    // fontconfig has a weight scale of its own, on which regular is 80 and bold is 200. Converting
    // here gives 400 and 700, so the rest of the code can compare with LOGFONT weights directly.
    if (FcPatternGetDouble(p, FC_WEIGHT, 0, &w) == FcResultMatch) f.weight = static_cast<int>(FcWeightToOpenTypeDouble(w));
    else if (FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch) f.weight = FcWeightToOpenType(v);
    // Oblique counts as italic too, so such a face gets no second, synthetic slant.
    if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch) f.italic = v != FC_SLANT_ROMAN;
    if (FcPatternGetDouble(p, FC_WIDTH, 0, &w) == FcResultMatch) f.width = static_cast<int>(w);
    else if (FcPatternGetInteger(p, FC_WIDTH, 0, &v) == FcResultMatch) f.width = v;
    return f;
}

// Scalable outline files, of one family (exact name, any case) or all.
std::vector<FcFile> face_fc_list(const std::string* family) {
    std::vector<FcFile> out;
    if (!face_fc_ready()) return out;
    FcPattern* pat = FcPatternCreate();
    if (family) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    // The null configuration means the current one, which face_fc_ready has set up before this
    // point.
    FcFontSet* set = FcFontList(nullptr, pat, os);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcFile f = face_fc_file(set->fonts[i]);
            // Callers take families[0] without looking, so an entry without a family name must not
            // get through.
            if (f.path.empty() || f.families.empty()) continue;
            if (family && std::none_of(f.families.begin(), f.families.end(),
                                       [&](const std::string& n) { return face_same(n, *family); }))
                continue;
            out.push_back(std::move(f));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    // Makes the result independent of the order in which fontconfig lists files. face_family_file
    // needs this, because it keeps the first of equally good files.
    std::sort(out.begin(), out.end(), [](const FcFile& a, const FcFile& b) {
        return a.path != b.path ? a.path < b.path : a.index < b.index;
    });
    return out;
}

bool face_wants_bold(LONG weight) { return face_round_weight(weight) >= FW_SEMIBOLD; }

// Asks for synthesis just where the file falls short. Weight 700 on a 400 file sets synth_bold, on
// a 600 file it does not; an italic file never gets synth_italic.
FaceFile face_make_file(const FcFile& f, const std::string& family, LONG weight, bool italic) {
    FaceFile out;
    out.path = f.path;
    out.index = f.index;
    out.family = family;
    out.synth_bold = face_wants_bold(weight) && f.weight < FW_SEMIBOLD;
    out.synth_italic = italic && !f.italic;
    return out;
}

// Width penalty first (a condensed face only for a condensed family), then
// italic, then the distance in weight; the path breaks ties.
long face_score(const FcFile& f, const std::string& family, LONG weight, bool italic) {
    std::string lower = face_lower(family);
    bool narrow_family = lower.find("condensed") != std::string::npos || lower.find("narrow") != std::string::npos;
    bool narrow_file = f.width < FC_WIDTH_NORMAL;
    long score = narrow_family != narrow_file ? 20000 : 0;
    if (italic != f.italic) score += 10000;
    score += std::abs(f.weight - face_round_weight(weight));
    return score;
}

// Counts calls of face_fc_match, including those that fail. Answers from memory or the cache file
// do not reach it, so tests can see whether fontconfig was asked.
int g_fc_matches = 0;

// Best match of a fontconfig pattern ("sans-serif", "serif:lang=ja").
bool face_fc_match(const std::string& pattern, LONG weight, bool italic, FaceFile* out) {
    ++g_fc_matches;
    if (!face_fc_ready()) return false;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat) return false;
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(face_round_weight(weight)));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // The library expects this order: the configuration's substitutions, then the defaults for
    // what is still unset, then the match.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    bool ok = false;
    // A match is merely the nearest font and may miss what was asked, so the result is checked
    // below for being an outline font and, for Japanese, for having kana.
    if (m) {
        FcBool outline = FcFalse;
        FcCharSet* cs = nullptr;
        bool needs_kana = pattern.find("lang=ja") != std::string::npos;
        // U+3042 is the hiragana letter A, a character that a font usable for Japanese text has.
        bool has_kana = FcPatternGetCharSet(m, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, 0x3042);
        FcFile f = face_fc_file(m);
        if (FcPatternGetBool(m, FC_OUTLINE, 0, &outline) == FcResultMatch && outline && !f.path.empty() &&
            !f.families.empty() && (!needs_kana || has_kana)) {
            *out = face_make_file(f, f.families[0], weight, italic);
            ok = true;
        }
        FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
    return ok;
}

// Answers per (candidate, weight, italic), since every new font asks for
// the same few candidates and fontconfig's listing and matching are slow.
std::map<std::string, std::pair<bool, FaceFile>>& face_candidate_cache() {
    static auto* cache = new std::map<std::string, std::pair<bool, FaceFile>>;
    return *cache;
}

// A candidate's answer from the cache file.
bool face_kept_file(const std::string& key, bool* ok, FaceFile* f) {
    // Returns whether a usable record was found, while *ok says what it answers: a kept "no file"
    // returns true with *ok false. The fields must be read in the order face_candidate_file writes
    // them. A short or overlong record, or a file answer without a path, is refused and *f is
    // reset.
    std::string bytes;
    if (!fcache_get("f:" + key, &bytes)) return false;
    FcacheReader r(bytes);
    *ok = r.u8() != 0;
    if (*ok) {
        f->path = r.text();
        f->index = static_cast<int>(r.u32());
        f->family = r.text();
        f->synth_bold = r.u8() != 0;
        f->synth_italic = r.u8() != 0;
    }
    if (r.done() && (!*ok || !f->path.empty())) return true;
    *f = FaceFile{};
    return false;
}

bool face_candidate_file(const std::string& cand, LONG weight, bool italic, FaceFile* out) {
    // "Liberation Sans" at weight 0, upright, gives "liberation sans/400/-". Rounding lets 380 and
    // 400 share an entry, which is sound because scoring, matching and the synthesis flags all use
    // the rounded weight.
    std::string key = face_lower(cand) + "/" + std::to_string(face_round_weight(weight)) + (italic ? "/i" : "/-");
    auto& cache = face_candidate_cache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        FaceFile f;
        bool ok = false;
        if (!face_kept_file(key, &ok, &f)) {
            // The three characters of "fc:" are cut off to leave the pattern. Other candidates are
            // family names and go through the scored listing.
            ok = cand.rfind("fc:", 0) == 0 ? face_fc_match(cand.substr(3), weight, italic, &f)
                                           : face_family_file(cand, weight, italic, &f);
            FcacheWriter w;
            // A miss is written as a single zero byte with no fields after it, which is the form
            // face_kept_file expects.
            w.u8(ok);
            if (ok) {
                w.text(f.path);
                w.u32(static_cast<uint32_t>(f.index));
                w.text(f.family);
                w.u8(f.synth_bold);
                w.u8(f.synth_italic);
            }
            face_keep("f:" + key, w, ok ? std::vector<std::string>{f.path} : std::vector<std::string>{});
        }
        it = cache.emplace(key, std::make_pair(ok, f)).first;
    }
    if (it->second.first) *out = it->second.second;
    return it->second.first;
}

// The installed families' names, listed once; each family's enumeration
// answer is made the first time it is asked for, since making one opens
// the family's file and a start-up asks about one or two faces only.
struct EnumCache {
    // Separate from names.empty(), so that a listing that found nothing is not repeated.
    bool listed = false;
    std::vector<std::string> names;
    std::map<std::string, FaceInfo> infos;   // by lower-case name
};

EnumCache& face_enum_cache() {
    static auto* cache = new EnumCache;
    return *cache;
}

// Counts calls of face_info_of_family, the costly step that the caches are there to avoid.
int g_info_opens = 0;

// Describes a family by its regular upright file. If that cannot be found or opened, the result
// still carries the name, with variable pitch and the other defaults.
FaceInfo face_info_of_family(const std::string& family) {
    ++g_info_opens;
    FaceInfo info;
    info.name = family;
    info.pitch_family = VARIABLE_PITCH;
    FaceFile file;
    FT_Library lib = ftlib_get();
    FT_Face face = nullptr;
    // FT_New_Face returns zero on success, hence the negation. The face is released inside the
    // block, the one place where it is known to be open.
    if (lib && face_family_file(family, FW_NORMAL, false, &file) &&
        !FT_New_Face(lib, file.path.c_str(), file.index, &face)) {
        info.pitch_family = ftface_pitch_family(face);
        info.charset = ftface_natural_charset(face);
        const char* format = FT_Get_Font_Format(face);
        info.font_type = format && std::strcmp(format, "TrueType") == 0 ? TRUETYPE_FONTTYPE : 0;
        FT_Done_Face(face);
    }
    return info;
}

// Reads the count and the names into a local list first, so that *names is untouched unless the
// record fits exactly. The loop also stops once the reader fails, so a wrong count cannot keep it
// running.
bool face_kept_names(std::vector<std::string>* names) {
    std::string bytes;
    if (!fcache_get("n", &bytes)) return false;
    FcacheReader r(bytes);
    std::vector<std::string> got;
    for (uint32_t n = r.u32(), i = 0; r.ok && i < n; ++i) got.push_back(r.text());
    if (!r.done()) return false;
    *names = std::move(got);
    return true;
}

const std::vector<std::string>& face_installed_names() {
    EnumCache& c = face_enum_cache();
    if (c.listed) return c.names;
    // Set before the work, so a failed or empty listing is final until face_drop_answers.
    c.listed = true;
    if (face_kept_names(&c.names)) return c.names;
    for (const FcFile& f : face_fc_list(nullptr)) {
        // Only the first family name of each file is listed. Files of one family, such as regular
        // and bold, give one entry, compared without case.
        const std::string& fam = f.families[0];
        if (std::none_of(c.names.begin(), c.names.end(), [&](const std::string& n) { return face_same(n, fam); }))
            c.names.push_back(fam);
    }
    std::sort(c.names.begin(), c.names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    FcacheWriter w;
    w.u32(static_cast<uint32_t>(c.names.size()));
    for (const std::string& n : c.names) w.text(n);
    face_keep("n", w, {});
    return c.names;
}

// The prefixes "f:", "i:" and "x:" and the plain "n" keep the kinds of answer apart in the one
// cache file. The field order here must match the writer in face_installed_info.
bool face_kept_info(const std::string& key, FaceInfo* info) {
    std::string bytes;
    if (!fcache_get("x:" + key, &bytes)) return false;
    FcacheReader r(bytes);
    FaceInfo got;
    got.name = r.text();
    got.charset = static_cast<BYTE>(r.u8());
    got.pitch_family = static_cast<BYTE>(r.u8());
    got.font_type = r.u32();
    if (!r.done()) return false;
    *info = got;
    return true;
}

// The reference points into a std::map, so it survives later insertions, but not face_forget or
// face_use_cache_file.
const FaceInfo& face_installed_info(const std::string& family) {
    auto& infos = face_enum_cache().infos;
    const std::string key = face_lower(family);
    auto it = infos.find(key);
    if (it != infos.end()) return it->second;
    FaceInfo info;
    if (!face_kept_info(key, &info)) {
        info = face_info_of_family(family);
        FcacheWriter w;
        w.text(info.name);
        w.u8(info.charset);
        w.u8(info.pitch_family);
        w.u32(info.font_type);
        face_keep("x:" + key, w, {});
    }
    return infos.emplace(key, info).first->second;
}

// Asks about the row's own targets, not its generic fallback: with no target present, "Tahoma" is
// not enumerated even though face_choose still finds it a substitute. The Japanese rows have an
// "fc:" target, so a kana font found by matching is enough for them.
bool face_alias_available(const FaceAlias& a) {
    FaceFile f;
    for (const std::string& t : a.targets)
        if (face_candidate_file(t, FW_NORMAL, false, &f)) return true;
    return false;
}

}  // namespace

// Rounds to the nearest hundred from 100 to 900, with halves going up: 549 gives 500, 550 gives
// 600, and 30 rounds to 0 and is raised to 100. Zero and negative weights mean "don't care" and
// give 400. Capping at 1000 before adding 50 keeps huge values from overflowing.
LONG face_round_weight(LONG weight) {
    if (weight <= 0) return FW_NORMAL;
    LONG w = (weight > 1000 ? 1000 : weight) + 50;
    w = w / 100 * 100;
    return std::clamp<LONG>(w, FW_THIN, FW_HEAVY);
}

FaceChoice face_choose(const LOGFONTA& lf, const std::function<bool(const std::string&)>& installed) {
    FaceChoice c;
    std::string name = face_clean(lf.lfFaceName);
    // The alias table is asked before the installed fonts, so a name in it takes its row's
    // targets, and c.face gets the table's spelling whatever case was asked for.
    if (const FaceAlias* a = name.empty() ? nullptr : face_find_alias(name)) {
        c.face = a->name;
        c.alias = true;
        c.charset = a->charset;
        c.pitch_family = a->pitch_family;
        face_add_candidates(c.families, a->targets, installed);
        face_add_candidates(c.families, face_generic(a->generic), installed);
        return c;
    }
    if (!name.empty() && installed(name)) {
        c.face = name;
        c.families.push_back(name);
    }
    face_add_candidates(c.families, face_generic(face_generic_of(lf)), installed);
    // The name is neither an alias nor installed, so the first real family stands for it; an "fc:"
    // pattern is no face name. If patterns are all there is, the requested name stays, and it may
    // be empty.
    if (c.face.empty()) {
        auto first = std::find_if(c.families.begin(), c.families.end(),
                                  [](const std::string& f) { return f.rfind("fc:", 0) != 0; });
        c.face = first != c.families.end() ? *first : name;
    }
    return c;
}

bool face_family_installed(const std::string& family) {
    if (family.empty()) return false;
    auto& cache = face_installed_cache();
    std::string key = face_lower(family);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::string kept;
    // The record is a single byte; one of another length is ignored and the family is listed
    // again.
    if (fcache_get("i:" + key, &kept) && kept.size() == 1) return cache[key] = kept[0] != 0;
    const std::vector<FcFile> files = face_fc_list(&family);
    const bool found = !files.empty();
    FcacheWriter w;
    w.u8(found);
    // The paths go along so that the cache file can stamp the fonts this answer rests on.
    std::vector<std::string> paths;
    for (const FcFile& f : files) paths.push_back(f.path);
    face_keep("i:" + key, w, paths);
    cache[key] = found;
    return found;
}

// Lists the family afresh at each call and keeps nothing itself; face_candidate_file does the
// remembering. *out is untouched when the family has no usable file.
bool face_family_file(const std::string& family, LONG weight, bool italic, FaceFile* out) {
    std::vector<FcFile> files = face_fc_list(&family);
    const FcFile* best = nullptr;
    long best_score = 0;
    for (const FcFile& f : files) {
        long s = face_score(f, family, weight, italic);
        // Strictly less, so the first file in path order wins a tie.
        if (!best || s < best_score) {
            best = &f;
            best_score = s;
        }
    }
    if (!best) return false;
    // The family as the font itself spells it.
    auto named = std::find_if(best->families.begin(), best->families.end(),
                              [&](const std::string& n) { return face_same(n, family); });
    *out = face_make_file(*best, named != best->families.end() ? *named : family, weight, italic);
    return true;
}

// Offers files in order of preference and stops when take returns true; false means that none was
// accepted. Candidates without a file are passed over.
bool face_take_file(const LOGFONTA& lf, const FaceChoice& choice, const std::function<bool(const FaceFile&)>& take) {
    std::vector<FaceFile> offered;
    bool italic = lf.lfItalic != 0;
    for (const std::string& cand : choice.families) {
        FaceFile f;
        if (!face_candidate_file(cand, lf.lfWeight, italic, &f)) continue;
        // Different candidates often lead to one file, as when "fc:sans-serif" matches Liberation
        // Sans. A file already refused is not offered twice.
        bool dup = std::any_of(offered.begin(), offered.end(),
                               [&](const FaceFile& g) { return g.path == f.path && g.index == f.index; });
        if (dup) continue;
        offered.push_back(f);
        if (take(f)) return true;
    }
    return false;
}

std::vector<FaceFile> face_files(const LOGFONTA& lf, FaceChoice* choice_out) {
    FaceChoice choice = face_choose(lf, face_family_installed);
    std::vector<FaceFile> files;
    // The callback refuses each file, so the walk goes through the whole list and collects it.
    face_take_file(lf, choice, [&](const FaceFile& f) {
        files.push_back(f);
        return false;
    });
    if (choice_out) *choice_out = choice;
    return files;
}

// Aliases come first, then the installed families that are not aliases, so no name appears twice.
// A null or blank name asks for all. The count is returned even when out is null.
int face_enum(const char* name, std::vector<FaceInfo>* out) {
    std::vector<FaceInfo> found;
    std::string want = name ? face_clean(name) : std::string();
    for (const FaceAlias& a : face_aliases()) {
        if (!want.empty() && !face_same(want, a.name)) continue;
        if (!face_alias_available(a)) continue;
        found.push_back(FaceInfo{a.name, a.charset, a.pitch_family, TRUETYPE_FONTTYPE});
    }
    for (const std::string& family : face_installed_names()) {
        if (!want.empty() && !face_same(want, family)) continue;
        // Tested before face_installed_info, which may have to open the family's font file.
        if (face_find_alias(family)) continue;
        found.push_back(face_installed_info(family));
    }
    int n = static_cast<int>(found.size());
    if (out) *out = std::move(found);
    return n;
}

bool face_exists(const char* name) {
    // An empty name must be refused here, because face_enum would take it as a request for all
    // faces.
    if (!name || face_clean(name).empty()) return false;
    return face_enum(name, nullptr) > 0;
}

int face_test_info_opens() { return g_info_opens; }

int face_test_fc_matches() { return g_fc_matches; }

namespace {

// Drops the answers held in memory, so the next questions go to the cache
// file or to fontconfig again.
void face_drop_answers() {
    face_installed_cache().clear();
    face_candidate_cache().clear();
    // Clears the names, the infos and the listed flag together, which ends the life of references
    // handed out earlier.
    face_enum_cache() = EnumCache{};
}

}  // namespace

void face_forget() {
    face_drop_answers();
    // Lets fontconfig notice changed fonts or configuration. The source list is cleared
    // afterwards, so it is collected again from the refreshed configuration.
    if (face_fc_ready()) FcInitBringUptoDate();
    face_fc_sources_kept().clear();
    fcache_forget();
}

void face_use_cache_file(const std::string& path) {
    // Answers still in memory would be served without asking the new file and would never be
    // written to it.
    face_drop_answers();
    fcache_set_path(path);
}

}  // namespace pf

// GCC says it builds with AddressSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define L6_FACEMAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(L6_FACEMAP_ASAN)
// fontconfig 2.14 loses a few bytes while it parses its configuration
// files; that is not ours to fix, so sanitizer builds do not report it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
