// Program launch with posix_spawn: no shell ever sees the arguments.
#include "platform/sys/spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace pf {

namespace {

SpawnHook g_hook = nullptr;
// Process ids that launch has started and sys_spawn_reap has not yet collected. A launch answered
// by the hook adds nothing here, so it does not count in sys_spawn_running.
std::vector<pid_t> g_children;

int launch(const std::vector<std::string>& argv, const std::string& folder) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
    // The folder change is a file action, so it happens in the child and this process keeps its
    // own working folder.
    int rc = folder.empty() ? 0 : posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    // The pointers refer to the strings inside argv, which outlive the call; posix_spawn takes
    // char* but does not write through it.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (rc == 0) {
        const bool named = argv[0].find('/') == std::string::npos;
        rc = named ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                   : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) g_children.push_back(pid);
    return rc;
}

}  // namespace

int sys_spawn(const std::vector<std::string>& argv, const std::string& folder) {
    sys_spawn_reap();
    if (argv.empty() || argv[0].empty()) return ENOENT;
    return g_hook ? g_hook(argv, folder) : launch(argv, folder);
}

int sys_spawn_reap() {
    int reaped = 0;
    for (size_t i = 0; i < g_children.size();) {
        int status = 0;
        pid_t r = waitpid(g_children[i], &status, WNOHANG);
        // waitpid gives 0 while the child still runs. ECHILD means there is no such child left to
        // wait for, so its entry goes too. After an erase the next entry slides into place i,
        // hence no increment.
        if (r == g_children[i] || (r < 0 && errno == ECHILD)) {
            g_children.erase(g_children.begin() + static_cast<long>(i));
            ++reaped;
        } else {
            ++i;
        }
    }
    return reaped;
}

int sys_spawn_running() { return static_cast<int>(g_children.size()); }

void sys_set_spawn_hook(SpawnHook hook) { g_hook = hook; }

}  // namespace pf
