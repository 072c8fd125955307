// The web-host link: the one host channel of the process, turned into plain
// functions.  A run is hosted when the command line names a live host
// window with the option "PARENT"; then the host supplies the piece, serves
// files and URLs and sets the trust word.  Without a host every request
// answers 2 (no host channel), the trust word is 1 (non-trusting) and the
// idle loop does not step the piece.
//
// Request functions return 0 on success (a positive host status counts as
// success), 1 when the request failed (busy, aborted, closed or a negative
// host status) and 2 when there is no host channel.  Out-values are written
// only on success.
#pragma once
#include <cstdint>

// ---- start-up and shut-down ----

// Registers "netItcWinClass"; always 0.
int inet_register_class();
// Finds and removes the "PARENT" option in the command line (changed in
// place) and opens the channel to the window it names.  0: not hosted, or
// the channel is open; 2: a host was named but the channel cannot be made.
int inet_connect_host(char* command_line);
// Closes and frees the channel (the host gets "itcMsgClosed") and
// unregisters the window class.
void inet_disconnect_host();

// ---- queries (none of them talks to the host) ----

// 1 while the channel exists, is neither aborted nor closed by the host, is
// mapped and names a host window.
int inet_host_alive();
// 1 in a hosted run whose host has ended, or has said it ends (a word not
// yet dispatched); 0 without a host.
int inet_host_ending();
// 1 while a request waits for its reply.
int inet_channel_busy();
// The host window of the header; 0 when not hosted.
uint32_t inet_get_host_window();
int inet_host_wants_own_window();
int inet_host_palette_flag();
// 1 non-trusting (disk writes refused): no channel, or the host wrote 1.
int inet_get_trust_mode();
// Records the player's main window (0 for none); 2 when not hosted.
int inet_set_player_window(uint32_t window);

// ---- host files (the file layer's host streams) ----

int inet_host_open_file(const char* url, uint32_t* handle);
int inet_host_close_file(uint32_t handle);
// Reads in requests of at most 65536 bytes, stopping at a short answer.
int inet_host_read_file(uint32_t handle, void* buffer, int32_t count, int32_t* count_read);
int inet_host_seek_file(uint32_t handle, int32_t offset, int method, int32_t* new_position);
int inet_host_range_available(uint32_t handle, int32_t offset, int32_t length, int32_t* available);
int inet_host_prefetch_range(uint32_t handle, int32_t offset, int32_t length);

// ---- the other requests ----

// 0 once sent, whatever the host answers; 1 when busy or the host is gone.
int inet_host_go_to_page(const char* url, const char* target);
int inet_host_get_start_url(char* buffer, int32_t size);
int inet_host_download(const char* url, char buffer[512]);
// Sends the buffer's text as the text to post (empty: a plain fetch); the
// reply replaces it.  A word whose low 16 bits are 0 is sent with bit 0 set.
int inet_host_fetch_url(const char* url, char* buffer, int32_t size, uint32_t word);
int inet_host_download_background(const char* url, const char* local_path, int32_t* id);
int inet_host_download_percent(int32_t id, int32_t* percent);
int inet_host_download_error(int32_t id, int32_t* error);
int inet_host_download_name(int32_t id, char buffer[512]);
int inet_host_download_abort(int32_t id);
// info: flags (bit 0: the URL exists), size, modification time (seconds
// since 1970 UTC), 0.
int inet_host_url_info(const char* url, int32_t count, int32_t info[4]);
int inet_host_browser_info(int32_t which, char* buffer, int32_t size);
int inet_host_send_mode_flags(uint32_t flags);
int inet_host_get_bandwidth(int32_t traffic, int32_t argument, int32_t zero, int32_t* value);
// Asks the host where a file is: code 10 a local path, 11 a URL; phase 1
// before the player's own search, 0 after it.  1 and the text when found.
int inet_host_locate(int32_t code, const char* name, int32_t phase, char* buffer, int32_t size);

// ---- URL schemes ----

constexpr uint32_t INET_SCHEME_HTTP = 0x01, INET_SCHEME_FILE = 0x02, INET_SCHEME_HTTPS = 0x04;
constexpr uint32_t INET_SCHEME_JAVASCRIPT = 0x08, INET_SCHEME_RTSP = 0x10;
// 1 when the text has the form of a URL and its scheme is one of `bits`.
int inet_url_scheme_matches(const char* text, uint32_t bits);

// ---- the names the shell and flow code use for the same services ----

inline int inet_call_pending() { return inet_channel_busy(); }
inline void inet_close_host() { inet_disconnect_host(); }
inline int inet_get_piece_location(char* buffer, int32_t size) { return inet_host_get_start_url(buffer, size); }
inline int inet_report_mode_flags(uint32_t flags) { return inet_host_send_mode_flags(flags); }
inline int inet_get_browser_info(int32_t which, char buffer[304]) {
    return inet_host_browser_info(which, buffer, 304);
}

// Test hook: makes inet_get_trust_mode answer `mode`; -1 goes back to the
// channel's answer.
void inet_test_set_trust_mode(int mode);
// Test hook: inet_host_fetch_url answers through `fetch` instead of the
// channel; null goes back to the channel.
using InetFetchFn = int (*)(const char* url, char* buffer, int32_t size, uint32_t word);
void inet_test_set_fetch(InetFetchFn fetch);
