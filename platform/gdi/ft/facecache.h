// The file that keeps fontconfig's answers between runs, so that a start
// whose fonts are already known never reads fontconfig's configuration.
//
// Answers are byte strings under text keys.  With each set of answers the
// file keeps what they were found from: the time and size of every font
// folder, configuration folder and configuration file fontconfig used, of
// each font file an answer names and of the program itself, plus the
// fontconfig version and the environment settings that steer it.  A file
// whose stamps do not all match what is on disk now, or that is damaged in
// any way (its checksum, a count or length past its end), is never
// trusted: its answers are dropped and found again.
//
// Layout, little-endian, written and read field by field:
//   "L6FC", u32 format, u32 fontconfig version,
//   u32 n, n x text (the environment settings, "NAME=value"),
//   u32 n, n x (text path, i64 mtime in ns, i64 size; -1, -1 for missing),
//   u32 n, n x (text key, text answer),
//   u32 FNV-1a of every byte before it.
// A text is a u32 length and its bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// Where the file lives; empty (the default) turns the cache off.  Setting
// it forgets what an earlier file held.
void fcache_set_path(const std::string& path);
bool fcache_enabled();

// The answer under `key` from a file that passed its checks, read on the
// first question.  False when there is none (or no file in use).
bool fcache_get(const std::string& key, std::string* answer);

// Adds an answer found just now and writes the file again.  `files` are
// the font files it names.  A cache that held nothing trusted starts anew,
// its stamps taken from `sources` (what fontconfig read) and the program.
void fcache_put(const std::string& key, const std::string& answer, const std::vector<std::string>& files,
                const std::vector<std::string>& sources);

// Drops what was read (the file stays until the next answer rewrites it).
void fcache_forget();

// What the last read of the file found (for tests): 0 none read yet or no
// file, 1 trusted, 2 missing, 3 damaged, 4 stale.
int fcache_test_state();

// Building and reading an answer's fields.
struct FcacheWriter {
    std::string bytes;
    void u8(uint32_t v);
    void u32(uint32_t v);
    void text(const std::string& s);
};

struct FcacheReader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    explicit FcacheReader(const std::string& b) : bytes(b) {}
    uint32_t u8();
    uint32_t u32();
    std::string text();
    bool done() const { return ok && at == bytes.size(); }
};

}  // namespace pf
