// Helpers shared by the file, URL and jump functions.
#pragma once
#include <cstdint>

#include "script/ev.h"
#include "shell/mem.h"
#include "store/fspec.h"
#include "store/nd.h"

// Alert 240 ("Function %m not allowed in non-trusting mode"): the variant
// names the refused function.
constexpr int SFFILE_ALERT_REFUSED = 240;
enum SfRefusal : int {
    SFR_APPEND = 1, SFR_WRITE = 2, SFR_DELETE = 3, SFR_CREATE_FOLDER = 4, SFR_RENAME = 5,
    SFR_JUMP_RETURN = 9, SFR_READ = 11, SFR_CATALOG = 12, SFR_FILE_TYPE = 13, SFR_READ_URL = 20,
    SFR_POST_URL = 21,
};

// Outcomes reported in IOStatus beside the file layer's own codes.
constexpr int SFFILE_NO_MEMORY = 8;
constexpr int SFFILE_REFUSED = 108;
constexpr int SFFILE_UNREACHABLE = 1005;
constexpr int SFFILE_BAD_NAME = 1118;
constexpr int SFFILE_FETCH_FAILED = 5006;

// Texts read from a file or a URL are cut at this many bytes.
constexpr int SFFILE_TEXT_LIMIT = 30000;
// Path buffers: 261 bytes, 2048 for a text that may be a URL.
constexpr int SFFILE_PATH_SIZE = 261;
constexpr int SFFILE_URL_SIZE = 2048;

// Releases a spec when it goes out of scope.
struct SfSpecHold {
    FileSpec* spec = nullptr;
    SfSpecHold() = default;
    SfSpecHold(const SfSpecHold&) = delete;
    SfSpecHold& operator=(const SfSpecHold&) = delete;
    ~SfSpecHold();
};

// 1 when the web host does not trust the piece (also without a host).
int sffile_untrusted();
// Shows the refusal of a function in non-trusting mode.
void sffile_refuse(int variant);
// Stores a code in IOStatus, in the scope of the icon that called.
void sffile_report(NodeId icon, int code);
// The file layer's last error, taken; `fallback` when it holds none, so
// that a failure is never reported as success.
int sffile_last_error(int fallback);

// An argument's text as a Windows path (through the path hook); false when
// the value gives no text.
bool sffile_local_path(int argc, const ScriptValue* argv, int i, char* buffer, int size);
// True when the path names neither a folder nor a drive: a bare name.
bool sffile_is_bare_name(const char* path);
// A spec of the path, or for a bare name of that name in the folder of the
// user record file; as a folder spec (the whole text is the folder) when
// `folder`.  The result of making it; *out may be set even on failure.
int sffile_spec_in_records(const char* path, bool folder, FileSpec** out);
// The running user record file's spec (not owned), null without one.
FileSpec* sffile_records_spec();

// Ends a text read into a block: CR LF and lone LF become CR and the block
// shrinks to the text.  The block, or 0 when it holds no text.
MemHandle sffile_finish_text(MemHandle block);

// Asks the web host for a URL (posting `post` when not null) and answers
// its reply as a text block, 0 for the empty text; reports the outcome.
MemHandle sfurl_read_reply(NodeId icon, const char* url, const char* post, uint32_t word);

void sffile_install_folders();
void sfurl_install();
