// l6host: runs a piece in runl6w32 the way the web-player host does.  It
// creates its window and its side of the host channel, starts the player
// with "-PARENT <window>", serves the piece's folder, and ends the channel
// when the player ends or on Ctrl+C.
//
//   l6host [--player PATH] [--untrusted] [--popup] [--palette] PIECE
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/lib/hst.h"
#include "platform/backend/backend.h"

extern char** environ;

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) {
    g_stop = 1;
    pf::backend().wake();   // a write to an eventfd: safe in a handler
}

// How often the serving loop looks whether the player has ended.  The
// platform's waits end for messages only and a signal handler cannot post
// one, so SIGCHLD could not cut the sleep short: a short sleep lets the
// host end soon after its player.
constexpr pf::DWORD kPlayerCheckMs = 40;

struct Options {
    std::string player;
    std::string piece;
    bool untrusted = false, popup = false, palette = false;
};

int usage() {
    std::fprintf(stderr, "usage: l6host [--player PATH] [--untrusted] [--popup] [--palette] PIECE\n");
    return 2;
}

bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--player" && i + 1 < argc) o->player = argv[++i];
        else if (a == "--untrusted") o->untrusted = true;
        else if (a == "--popup") o->popup = true;
        else if (a == "--palette") o->palette = true;
        else if (!a.empty() && a[0] != '-' && o->piece.empty()) o->piece = a;
        else return false;
    }
    return !o->piece.empty();
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The player beside this program, or one folder up (the build tree).
std::string find_player() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return {};
    self[n] = 0;
    std::string dir = folder_of(self);
    for (const std::string& p : {dir + "/runl6w32", folder_of(dir) + "/runl6w32"})
        if (access(p.c_str(), X_OK) == 0) return p;
    return {};
}

pid_t start_player(const std::string& player, pf::HWND host) {
    std::string handle = std::to_string(host);
    char* args[] = {const_cast<char*>("runl6w32"), const_cast<char*>("-PARENT"), handle.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, player.c_str(), nullptr, nullptr, args, environ) != 0) return -1;
    return pid;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1; }

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) return usage();
    char piece[PATH_MAX];
    if (!realpath(o.piece.c_str(), piece)) {
        std::fprintf(stderr, "l6host: %s: no such piece\n", o.piece.c_str());
        return 1;
    }
    std::string player = o.player.empty() ? find_player() : o.player;
    if (player.empty()) {
        std::fprintf(stderr, "l6host: runl6w32 not found (use --player PATH)\n");
        return 1;
    }
    HostConfig cfg;
    cfg.folder = folder_of(piece);
    cfg.startUrl = hfile_url(piece);
    cfg.untrusted = o.untrusted;
    cfg.ownWindow = !o.popup;
    cfg.forcePalette = o.palette;
    // The host shows nothing of its own: a headless backend keeps it from
    // opening a second, empty window beside the player's on a real
    // display.  It exists before a signal handler may wake it.
    pf::backend_install(pf::backend_create_headless());
    static HostServer hs;
    if (hst_start(&hs, cfg) != 0) {
        std::fprintf(stderr, "l6host: cannot serve %s\n", cfg.folder.c_str());
        return 1;
    }
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    pf::win_guard_process();
    pid_t pid = start_player(player, hs.window);
    hs.player = static_cast<pf::DWORD>(pid);
    if (pid < 0) {
        std::fprintf(stderr, "l6host: cannot start %s\n", player.c_str());
        hst_stop(&hs);
        return 1;
    }
    // Serve until the player has ended.  Ctrl+C ends the channel; the player
    // then ends its run the normal way, still served until it is gone.
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (g_stop) {
            g_stop = 0;
            if (!hs.closed) hst_close_channel(&hs);
        }
        if (hst_pump_for(&hs, kPlayerCheckMs) != 0 && !hs.closed) hst_close_channel(&hs);
    }
    hst_stop(&hs);
    return exit_code(status);
}
