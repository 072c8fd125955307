// ReadURL and PostURL, and the reading of a text reply from the web host
// that ReadExtFile shares: in Japanese mode the reply becomes Shift-JIS.
#include <cstring>

#include "hostlink/inet.h"
#include "script/evsf.h"
#include "script/exvar.h"
#include "script/sffileint.h"
#include "script/sjis.h"
#include "shell/str.h"
#include "shell/url.h"

namespace {

// Size of the blocks in bytes, including the closing NUL, so a reply holds at most 30000 bytes of
// text. The text of a post passes through the same block and is limited by it too.
constexpr int32_t kReplySize = 30001;
constexpr int32_t kDefaultTimeOut = 30;
constexpr uint32_t kPostBit = 0x10000;
constexpr uint32_t kPostDefaultFlags = 0x20000;

// A block of the reply size, locked for the fetch.
struct ReplyBlock {
    MemHandle block = 0;
    char* text = nullptr;
    // A failed allocation and a failed lock both show as a null text, so the caller tests only
    // that. A block that was allocated but could not be locked is still freed by drop().
    explicit ReplyBlock(bool want) {
        if (!want) return;
        block = mem_alloc(kReplySize, MEM_MOVEABLE);
        text = block ? static_cast<char*>(mem_lock(block)) : nullptr;
        if (text) text[0] = 0;
    }
    ~ReplyBlock() { drop(); }
    // Clearing the pointer makes a second call harmless: take() unlocks, and the destructor comes
    // through here again.
    void unlock() {
        if (text) mem_unlock(block);
        text = nullptr;
    }
    void drop() {
        unlock();
        if (block) mem_free(block);
        block = 0;
    }
    // Ownership passes to the caller. Zeroing the member keeps the destructor from freeing the
    // block that was just given away.
    MemHandle take() {
        unlock();
        MemHandle b = block;
        block = 0;
        return b;
    }
};

// The URL argument, at most 2047 characters.
void url_arg(int argc, ScriptValue* argv, char* buffer) {
    buffer[0] = 0;
    if (argc < 1) return;
    str_copy(buffer, exvar_lock_text(&argv[0]), SFFILE_URL_SIZE);
    exvar_unlock_text(&argv[0]);
}

int32_t int_arg(int argc, ScriptValue* argv, int i, int32_t dflt) {
    // Only a value of integer type counts; a real or a string gives the default, even when it
    // looks like a number.
    return i < argc && ev_type(&argv[i]) == EV_INT ? ev_get_int(&argv[i]) : dflt;
}

bool web_scheme(const char* url) { return url_has_scheme(url, "http") || url_has_scheme(url, "https"); }

MemHandle sf_read_url(int argc, ScriptValue* argv) {
    const NodeId icon = evsf_calling_icon();
    int32_t time_out = kDefaultTimeOut;
    sffile_report(icon, 0);
    char url[SFFILE_URL_SIZE];
    url_arg(argc, argv, url);
    // The default of -1 stands for a missing or non-integer argument, so such values and negative
    // ones keep 30 seconds, while 0 is passed on.
    if (argc == 2 && int_arg(argc, argv, 1, -1) >= 0) time_out = int_arg(argc, argv, 1, -1);
    if (!inet_url_scheme_matches(url, INET_SCHEME_HTTP | INET_SCHEME_FILE | INET_SCHEME_HTTPS | INET_SCHEME_JAVASCRIPT))
        return sffile_report(icon, SFFILE_BAD_NAME), 0;
    if (sffile_untrusted() && !web_scheme(url) && !url_has_scheme(url, "javascript")) {
        sffile_refuse(SFR_READ_URL);
        return sffile_report(icon, SFFILE_REFUSED), 0;
    }
    return sfurl_read_reply(icon, url, nullptr, static_cast<uint32_t>(time_out));
}

// The request word of a post: the time-out's low 16 bits, bit 16, and
// bits 17 and 18 from bits 1 and 2 of the flags (bit 17 alone without).
uint32_t post_word(int argc, ScriptValue* argv) {
    int32_t time_out = kDefaultTimeOut;
    if (argc >= 3 && int_arg(argc, argv, 2, -1) >= 0) time_out = int_arg(argc, argv, 2, -1);
    // With a time-out of 60 (0x3C), flags 6 give 0x7003C, flags 1 give 0x1003C since bit 0 is
    // masked off, and no flags argument gives 0x3003C.
    uint32_t flags = argc >= 4 ? (static_cast<uint32_t>(int_arg(argc, argv, 3, 0)) & 0x6u) << 16 : kPostDefaultFlags;
    return (static_cast<uint32_t>(time_out) & 0xFFFFu) | kPostBit | flags;
}

MemHandle sf_post_url(int argc, ScriptValue* argv) {
    const NodeId icon = evsf_calling_icon();
    sffile_report(icon, 0);
    char url[SFFILE_URL_SIZE];
    url_arg(argc, argv, url);
    uint32_t word = post_word(argc, argv);
    if (!inet_url_scheme_matches(url, INET_SCHEME_HTTP | INET_SCHEME_FILE | INET_SCHEME_HTTPS))
        return sffile_report(icon, SFFILE_BAD_NAME), 0;
    if (sffile_untrusted() && !web_scheme(url)) {
        sffile_refuse(SFR_POST_URL);
        return sffile_report(icon, SFFILE_REFUSED), 0;
    }
    // A post without text passes "" and not null, because null tells sfurl_read_reply that there
    // is nothing to post. The text stays locked until that call returns, as it is copied inside
    // it.
    const char* post = argc > 1 ? exvar_lock_text(&argv[1]) : "";
    MemHandle reply = sfurl_read_reply(icon, url, post, word);
    if (argc > 1) exvar_unlock_text(&argv[1]);
    return reply;
}

}  // namespace

MemHandle sfurl_read_reply(NodeId icon, const char* url, const char* post, uint32_t word) {
    const bool japanese = str_is_japanese_mode() != 0;
    // In Japanese mode the reply arrives in a second block and is converted into the first;
    // otherwise it arrives in the first directly. The early returns free both through the
    // destructors.
    ReplyBlock result(true), receive(japanese);
    if (!result.text || (japanese && !receive.text)) return sffile_report(icon, SFFILE_NO_MEMORY), 0;
    char* buffer = japanese ? receive.text : result.text;
    // One buffer serves both ways: it carries the post text in and the reply out. Without a post
    // it holds the empty string from the constructor.
    if (post) str_copy(buffer, post, kReplySize - 1);
    if (inet_host_fetch_url(url, buffer, kReplySize, word) != 0) return sffile_report(icon, SFFILE_FETCH_FAILED), 0;
    buffer[kReplySize - 1] = 0;
    if (japanese) {
        int32_t n = 0;
        int32_t length = static_cast<int32_t>(strnlen(receive.text, SFFILE_TEXT_LIMIT));
        sjis_convert_reply(reinterpret_cast<const uint8_t*>(receive.text), reinterpret_cast<uint8_t*>(result.text),
                           length, kReplySize, &n);
        // The converters write at most kReplySize - 1 bytes and no NUL, so this index stays inside
        // the block.
        result.text[n] = 0;
    }
    return sffile_finish_text(result.take());
}

void sfurl_install() {
    evsf_set_handler(31193, {.text = sf_read_url});
    evsf_set_handler(31049, {.text = sf_post_url});
}
