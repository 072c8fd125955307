// The player's side of the host channel: a hidden window of class
// "netItcWinClass", four registered messages and one shared block of 65596
// bytes, handed to the host's process alone and opened there under the
// name "itc%08x" after that window.  The player is always the
// caller: it fills a request into the block, sends "itcMsgCall" to the host
// window and waits until the host has put its reply into the same block,
// either inside the send or later with "itcMsgReturn".
//
// Only the web-host link (inet.cpp) uses this module; it keeps the one
// channel of the process.
#pragma once
#include <cstdint>

#include "platform/win/win.h"

// Size and layout of the shared block: a 60-byte header, then the data area.
constexpr uint32_t ITC_BLOCK_SIZE = 0x1003C;   // 65596
constexpr uint32_t ITC_DATA_SIZE = 65536;
constexpr uint32_t ITC_OFF_OWN_WINDOW = 0x08;
constexpr uint32_t ITC_OFF_FORCE_PALETTE = 0x0C;
constexpr uint32_t ITC_OFF_TRUST = 0x10;
constexpr uint32_t ITC_OFF_PLAYER_WINDOW = 0x14;
constexpr uint32_t ITC_OFF_CHANNEL_WINDOW = 0x18;
constexpr uint32_t ITC_OFF_HOST_WINDOW = 0x1C;
constexpr uint32_t ITC_OFF_CALL_CODE = 0x20;
constexpr uint32_t ITC_OFF_STATUS = 0x24;
constexpr uint32_t ITC_OFF_HANDLE = 0x2C;
constexpr uint32_t ITC_OFF_ARG1 = 0x30;
constexpr uint32_t ITC_OFF_ARG2 = 0x34;
constexpr uint32_t ITC_OFF_ARG3 = 0x38;
constexpr uint32_t ITC_OFF_DATA = 0x3C;

// Results of the channel operations besides the host's own status.
constexpr int32_t ITC_FAIL = -1;
constexpr int32_t ITC_BAD_ARG = -2;      // seek method outside 0-2; open of a dead host window
constexpr int32_t ITC_REENTERED = -12;   // a call is already waiting

// Reply buffer sizes the callers use.
constexpr int32_t ITC_TEXT_PATH = 512;      // codes 7, 8, 17
constexpr int32_t ITC_TEXT_FETCH = 30001;   // code 9
constexpr int32_t ITC_TEXT_LOCAL = 261;     // code 10
constexpr int32_t ITC_TEXT_URL = 300;       // code 11
constexpr int32_t ITC_TEXT_BROWSER = 304;   // code 20

// Where the reply rule of the request under way stores what it takes.
struct ItcReplyTarget {
    int32_t* value = nullptr;     // one word (handle, position, id, percent ...)
    char* text = nullptr;         // a reply text, cut to textSize (NUL kept)
    int32_t textSize = 0;
    int32_t* words = nullptr;     // code 19: four words
    uint8_t* bytes = nullptr;     // code 3: destination of the read data
    int32_t asked = 0;            // code 3: bytes asked for
    int32_t delivered = 0;        // code 3: bytes taken
};

struct HostChannel {
    pf::HWND channelWindow = 0;
    pf::HWND playerWindow = 0;
    pf::HWND hostWindow = 0;      // the host window the channel was opened to
    pf::DWORD hostProcess = 0;    // the process that owns it: the only one whose word is taken
    bool hostHere = false;        // that process is this one (no watch on it)
    bool strangerLogged = false;  // a message from another process was ignored and said so
    uint32_t msgOpened = 0, msgClosed = 0, msgCall = 0, msgReturn = 0;
    uint32_t aborted = 0;         // Ctrl+Q ended a wait; never cleared
    uint32_t closedByHost = 0;    // "itcMsgClosed" arrived; never cleared
    uint32_t busy = 0;
    pf::HANDLE mapping = 0;
    uint8_t* block = nullptr;
    ItcReplyTarget* target = nullptr;
    int32_t result = 0;
};

// Registers "netItcWinClass"; always 0.
int inet_channel_register_class();
void inet_channel_unregister_class();

void inet_channel_init(HostChannel* ch);
// 0 on success, -2 when the host window is not a live window, -1 otherwise.
int inet_channel_open(HostChannel* ch, pf::HWND host);
// Ends the channel; safe on a channel whose open failed.
void inet_channel_close(HostChannel* ch);
void inet_channel_set_player_window(HostChannel* ch, pf::HWND player);
// The header's hostWindow word; 0 when no block is mapped.
pf::HWND inet_channel_host_window(const HostChannel* ch);
int inet_channel_busy(const HostChannel* ch);
// 1 when the host has ended the channel or its process, or its word that it
// has is waiting in the queue (not yet dispatched).  Cheap enough for every
// step of a transition: it asks the host's process nothing, unless a word
// that the host's process ended is waiting and must be checked.
int inet_channel_ending(const HostChannel* ch);
// Sends the filled request and waits for its reply: 0 when a reply was
// taken or the host closed meanwhile, -1 when busy, aborted or quit.
int inet_channel_call(HostChannel* ch);
pf::LRESULT inet_channel_wndproc(pf::HWND hwnd, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp);

// The words of the header that the host owns (0 when no block).
uint32_t inet_channel_get_word(const HostChannel* ch, uint32_t offset);

// One request per call code.  Each answers -12 while a call waits, -1 when
// aborted, closed, unmapped or without host window, the call's failure, or
// else the result that the reply rule set (the host's status).
int32_t inet_channel_open_file(HostChannel* ch, const char* path, int32_t* handle);
int32_t inet_channel_close_file(HostChannel* ch, int32_t handle);
// Split read: *count receives the bytes delivered when the result is 0.
int32_t inet_channel_read_file(HostChannel* ch, int32_t handle, void* dest, int32_t count, int32_t* delivered);
int32_t inet_channel_seek_file(HostChannel* ch, int32_t handle, int32_t offset, int32_t method, int32_t* position);
int32_t inet_channel_prefetch(HostChannel* ch, int32_t handle, int32_t offset, int32_t length);
int32_t inet_channel_go_to_page(HostChannel* ch, const char* url, const char* target);
int32_t inet_channel_start_url(HostChannel* ch, char* buffer, int32_t size);
int32_t inet_channel_download(HostChannel* ch, const char* url, char* buffer, int32_t size);
int32_t inet_channel_fetch_url(HostChannel* ch, const char* url, char* buffer, int32_t size, uint32_t word);
int32_t inet_channel_locate(HostChannel* ch, int32_t code, const char* name, int32_t phase, char* buffer,
                            int32_t size);
int32_t inet_channel_download_background(HostChannel* ch, const char* url, const char* path, int32_t* id);
int32_t inet_channel_download_percent(HostChannel* ch, int32_t id, int32_t* percent);
int32_t inet_channel_download_error(HostChannel* ch, int32_t id, int32_t* error);
int32_t inet_channel_download_name(HostChannel* ch, int32_t id, char* buffer, int32_t size);
int32_t inet_channel_download_abort(HostChannel* ch, int32_t id);
int32_t inet_channel_url_info(HostChannel* ch, const char* url, int32_t count, int32_t words[4]);
int32_t inet_channel_browser_info(HostChannel* ch, int32_t which, char* buffer, int32_t size);
int32_t inet_channel_range_available(HostChannel* ch, int32_t handle, int32_t offset, int32_t length,
                                     int32_t* available);
int32_t inet_channel_send_mode_flags(HostChannel* ch, uint32_t flags);
int32_t inet_channel_bandwidth(HostChannel* ch, int32_t traffic, int32_t argument, int32_t* value);
