// The cache file of fontconfig's answers: reading and checking it, adding
// answers and writing it again (to a temporary name, then renamed over the
// old, so that a reader never sees half a file).
#include "platform/gdi/ft/facecache.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace pf {

namespace {

constexpr char kMagic[4] = {'L', '6', 'F', 'C'};
// Must change whenever the layout in write_file does; parse then treats older files as stale
// rather than misreading them.
constexpr uint32_t kFormat = 1;
// The longest text the reader accepts. The limits here bound what a damaged length or count can
// make it do.
constexpr uint32_t kMaxText = 1 << 16;
constexpr uint32_t kMaxCount = 1 << 16;
constexpr size_t kMaxFile = 8u << 20;

// The settings that change what fontconfig reads or how it matches.
constexpr const char* kEnvironment[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",
                                        "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "LANG", "LC_ALL", "LC_CTYPE"};

// The state of a file when its answers were stored. A file that does not exist keeps -1 for time
// and size, so its appearing later counts as a change.
struct Stamp {
    std::string path;
    int64_t mtime = -1, size = -1;
    bool operator==(const Stamp&) const = default;
};

struct Cache {
    std::string path;
    bool trusted = false;   // what `answers` holds may be used and added to
    // 1 is trusted, 2 no readable file, 3 damaged and 4 stale.
    int state = 0;          // what reading the file found; 0 not read yet
    std::vector<Stamp> stamps;
    std::map<std::string, std::string> answers;
};

// Allocated once and never destroyed, so it can still be used while other static objects are being
// torn down.
Cache& cache() {
    static auto* c = new Cache;
    return *c;
}

Stamp stamp_of(const std::string& path) {
    Stamp s;
    s.path = path;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        // Time in nanoseconds: 1 second and 5 nanoseconds become 1000000005. This tells apart two
        // changes within one second where the file system records that.
        s.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s.size = static_cast<int64_t>(st.st_size);
    }
    return s;
}

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (const char* name : kEnvironment) {
        const char* v = std::getenv(name);
        // An unset variable is written as its name and "!", an empty one as its name and "=", so
        // the two compare as different.
        out.push_back(std::string(name) + (v ? "=" + std::string(v) : std::string("!")));
    }
    return out;
}

std::string program_path() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A 32-bit FNV-1a hash of the first n bytes, used to notice a damaged file.
uint32_t fnv1a(const std::string& bytes, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<uint8_t>(bytes[i])) * 16777619u;
    return h;
}

void add_stamp(std::vector<Stamp>* stamps, const std::string& path) {
    if (path.empty()) return;
    // A path is stamped once; the first stamp is kept even if the file has changed since.
    for (const Stamp& s : *stamps)
        if (s.path == path) return;
    stamps->push_back(stamp_of(path));
}

// ---- the file ----

bool slurp(const std::string& path, std::string* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[8192];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out->append(buf, n);
        // An oversized file fails with bytes already in out, by which read_file tells it from one
        // that could not be opened.
        if (out->size() > kMaxFile) ok = false;
        if (!ok) break;
    }
    std::fclose(f);
    return ok;
}

void put_u64(FcacheWriter* w, int64_t v) {
    w->u32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    w->u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

int64_t get_u64(FcacheReader* r) {
    // The low half comes first, as put_u64 writes it. Separate declarators guarantee that order of
    // reading.
    uint64_t lo = r->u32(), hi = r->u32();
    return static_cast<int64_t>(lo | (hi << 32));
}

// Parses the file's bytes; 1 trusted, 3 damaged, 4 stale.
int parse(const std::string& bytes, std::vector<Stamp>* stamps, std::map<std::string, std::string>* answers,
          uint32_t fc_version) {
    // The length test comes first, because the magic and the checksum at the end are read on the
    // strength of it.
    if (bytes.size() < 8 + 4 || !std::equal(kMagic, kMagic + 4, bytes.begin())) return 3;
    const size_t body = bytes.size() - 4;
    FcacheReader tail(bytes);
    tail.at = body;
    // The checksum covers all but the last four bytes and is checked before any field is
    // interpreted.
    if (tail.u32() != fnv1a(bytes, body)) return 3;
    const std::string head = bytes.substr(0, body);
    FcacheReader r(head);
    r.at = 4;
    if (r.u32() != kFormat) return 4;
    // A different library version is noted here but acted on after the whole file is read, so that
    // damage is reported as 3 ahead of staleness as 4.
    const bool same_fc = r.u32() == fc_version;
    std::vector<std::string> env;
    for (uint32_t n = r.u32(), i = 0; r.ok && i < n && i < kMaxCount; ++i) env.push_back(r.text());
    // A failed read returns 0 and clears r.ok, so a truncated file ends these loops early.
    for (uint32_t n = r.u32(), i = 0; r.ok && i < n; ++i) {
        if (i >= kMaxCount) r.ok = false;
        Stamp s;
        s.path = r.text();
        s.mtime = get_u64(&r);
        s.size = get_u64(&r);
        stamps->push_back(s);
    }
    for (uint32_t n = r.u32(), i = 0; r.ok && i < n; ++i) {
        if (i >= kMaxCount) r.ok = false;
        std::string key = r.text();
        (*answers)[key] = r.text();
    }
    if (!r.done()) return 3;
    if (!same_fc || env != environment()) return 4;
    // One changed file makes the whole cache stale, since answers are not tied to single files.
    for (const Stamp& s : *stamps)
        if (!(stamp_of(s.path) == s)) return 4;
    return 1;
}

void read_file(Cache* c, uint32_t fc_version) {
    std::string bytes;
    if (!slurp(c->path, &bytes)) {
        c->state = bytes.empty() ? 2 : 3;
        return;
    }
    c->state = parse(bytes, &c->stamps, &c->answers, fc_version);
    c->trusted = c->state == 1;
    // parse may have filled both containers before it found the fault, so they are emptied.
    if (!c->trusted) {
        c->stamps.clear();
        c->answers.clear();
    }
}

// Writes the fields in the order parse reads them; the two must change together. A failure is
// silent, and the answers remain usable in memory.
void write_file(const Cache& c, uint32_t fc_version) {
    FcacheWriter w;
    w.bytes.append(kMagic, 4);
    w.u32(kFormat);
    w.u32(fc_version);
    const std::vector<std::string> env = environment();
    w.u32(static_cast<uint32_t>(env.size()));
    for (const std::string& e : env) w.text(e);
    w.u32(static_cast<uint32_t>(c.stamps.size()));
    for (const Stamp& s : c.stamps) {
        w.text(s.path);
        put_u64(&w, s.mtime);
        put_u64(&w, s.size);
    }
    w.u32(static_cast<uint32_t>(c.answers.size()));
    for (const auto& a : c.answers) {
        w.text(a.first);
        w.text(a.second);
    }
    // The hash is computed before u32 appends it, so it covers everything written so far and not
    // itself.
    w.u32(fnv1a(w.bytes, w.bytes.size()));
    // A name of this process's own, so that two players starting together
    // never write into one temporary file.
    const std::string tmp = c.path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    size_t done = 0;
    while (done < w.bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t n = ::write(fd, w.bytes.data() + done, w.bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // close comes first in the test so that the descriptor is closed even after a short write.
    const bool ok = ::close(fd) == 0 && done == w.bytes.size();
    // On any failure the old file stays in place and the temporary one is removed.
    if (!ok || ::rename(tmp.c_str(), c.path.c_str()) != 0) ::unlink(tmp.c_str());
}

}  // namespace

// ---- fields ----

void FcacheWriter::u8(uint32_t v) { bytes.push_back(static_cast<char>(v & 0xFF)); }

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void FcacheWriter::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void FcacheWriter::text(const std::string& s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes += s;
}

// Once a read fails, ok stays false and later reads return 0 or an empty text, so parse can check
// after a run of fields.
uint32_t FcacheReader::u8() {
    if (!ok || at + 1 > bytes.size()) {
        ok = false;
        return 0;
    }
    return static_cast<uint8_t>(bytes[at++]);
}

uint32_t FcacheReader::u32() {
    if (!ok || at + 4 > bytes.size()) {
        ok = false;
        return 0;
    }
    uint32_t v = 0;
    // The cast to uint8_t stops a byte such as 0xFF from being sign-extended over the higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    at += 4;
    return v;
}

std::string FcacheReader::text() {
    const uint32_t n = u32();
    if (!ok || n > kMaxText || at + n > bytes.size()) {
        ok = false;
        return {};
    }
    std::string s = bytes.substr(at, n);
    at += n;
    return s;
}

// ---- the cache ----

namespace {
// The library's version, which is asked without starting the library.
uint32_t g_fc_version = static_cast<uint32_t>(FcGetVersion());
}  // namespace

// Replaces the whole cache, so state is 0 and the next get or put reads the file at the new path.
// An empty path turns the cache off.
void fcache_set_path(const std::string& path) {
    Cache& c = cache();
    c = Cache{};
    c.path = path;
}

bool fcache_enabled() { return !cache().path.empty(); }

bool fcache_get(const std::string& key, std::string* answer) {
    Cache& c = cache();
    if (c.path.empty()) return false;
    // The file is read at the first question, not when the path is set.
    if (!c.state) read_file(&c, g_fc_version);
    if (!c.trusted) return false;
    auto it = c.answers.find(key);
    if (it == c.answers.end()) return false;
    *answer = it->second;
    return true;
}

void fcache_put(const std::string& key, const std::string& answer, const std::vector<std::string>& files,
                const std::vector<std::string>& sources) {
    Cache& c = cache();
    if (c.path.empty()) return;
    if (!c.state) read_file(&c, g_fc_version);
    // A file that was not trusted left nothing behind: start anew.
    if (!c.trusted) {
        // Stamping the program itself makes a rebuilt program discard older answers. The sources
        // are stamped only when a cache is started; a trusted one already carries its stamps.
        add_stamp(&c.stamps, program_path());
        for (const std::string& s : sources) add_stamp(&c.stamps, s);
        c.trusted = true;
    }
    for (const std::string& f : files) add_stamp(&c.stamps, f);
    c.answers[key] = answer;
    // The whole file is rewritten for each new answer.
    write_file(c, g_fc_version);
}

// The copy is needed: fcache_set_path takes a reference and clears the cache before it uses the
// path, which would empty the cache's own string.
void fcache_forget() { fcache_set_path(std::string(cache().path)); }

int fcache_test_state() { return cache().state; }

}  // namespace pf
