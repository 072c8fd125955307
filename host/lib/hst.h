// The stand-in web-player host: a window that a player is started on with
// "-PARENT <window>", the host's side of the channel (it maps the block the
// player names with "itcMsgOpened" and answers "itcMsgCall"), and answers
// for every call: files from one served folder, the start URL, and the
// values a browser host would give.  Fault switches let tests drive a host
// that misbehaves.
#pragma once
#include <chrono>
#include <csignal>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/lib/hfile.h"
#include "platform/win/win.h"

struct HostFaults {
    int32_t shortRead = 0;     // > 0: a read delivers at most this many bytes ...
    int32_t shortReadFrom = 1; // ... from this read request on (1: every read)
    int32_t excessRead = 0;    // > 0: a read claims this many bytes more than asked
    int32_t lyingSize = 0;     // != 0: a seek to the end answers the size plus this
    int32_t closeAfter = 0;    // > 0: call number N is left pending and the channel closed
    bool noTrust = false;      // never write the trust word
    bool late = false;         // answer every call "pending", the reply following with "itcMsgReturn"
    bool silent = false;       // with late: the reply never follows
    bool refuseOpen = false;   // answer "itcMsgOpened" with 1
    pf::HWND nudge = 0;        // while a late reply is due: send it WM_APP (channel, code) first
    bool longText = false;     // reply texts fill the room they are given, with no NUL
};

struct HostConfig {
    std::string folder;        // the served folder
    std::string startUrl;      // the answer to call 7
    bool untrusted = false;    // trust word 1 instead of 0
    bool ownWindow = true;     // the player opens a captioned window of its own
    bool forcePalette = false;
    HostFaults faults;
};

struct HostServer {
    HostConfig cfg;
    HostFolder served;
    pf::HWND window = 0;
    pf::HWND channel = 0;        // the player's channel window; 0 when none
    pf::DWORD player = 0;        // the player process whose channel is taken; 0: whoever opens first
    pf::DWORD channelProcess = 0;   // the process that opened the channel
    pf::HANDLE mapping = 0;
    uint8_t* block = nullptr;
    uint32_t msgOpened = 0, msgClosed = 0, msgCall = 0, msgReturn = 0;
    int32_t calls = 0;           // calls received
    int32_t reads = 0;           // read requests received
    std::vector<std::pair<int32_t, int32_t>> callLog;   // (code, arg2) of every call
    std::vector<int32_t> callHandles;   // the handle word of every call, in callLog's order
    int32_t lastCode = 0;        // code of the last call
    int32_t lateCode = 0;        // code of the call whose reply is due; 0 none
    bool everOpened = false;
    bool strangerLogged = false;   // a channel message from another process was reported
    bool closed = false;         // the channel has ended (either side)
    uint32_t modeFlags = 0;      // call 22
    int64_t bytesServed = 0;     // call 23
    uint32_t statStart = 0;
    std::string lastPage;        // call 6
    int32_t nextDownload = 1;
    std::map<int32_t, std::string> downloads;   // background downloads by id
    volatile std::sig_atomic_t* stop = nullptr;   // set (e.g. by a signal) to end hst_run
    std::chrono::steady_clock::time_point nextLiveCheck{};   // when the channel window is next asked after
};

// Creates the host window over the served folder; 0, or -1.
int hst_start(HostServer* hs, const HostConfig& cfg);
// Serves messages until the channel has been opened and has ended, or
// WM_QUIT arrives, or *stop is set; 0 after a closed channel, 1 otherwise.
int hst_run(HostServer* hs);
// Serves the messages waiting now, then sleeps until more come (at most
// half a second); 1 after WM_QUIT, else 0.
int hst_pump(HostServer* hs);
// The same, sleeping at most `wait_ms`.  Whether the player's channel
// window still exists is asked at most every half second, however short
// the sleeps: each question wakes the player.
int hst_pump_for(HostServer* hs, pf::DWORD wait_ms);
// Ends the channel from the host's side ("itcMsgClosed").
void hst_close_channel(HostServer* hs);
// Closes the files, unmaps the block and destroys the window.
void hst_stop(HostServer* hs);
