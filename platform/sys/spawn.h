// Starting another program: an argument vector run directly, never
// through a shell, in a given working folder with the player's own
// environment.  Finished children are reaped without blocking, so that a
// program the learner closes leaves no zombie behind.
#pragma once
#include <string>
#include <vector>

namespace pf {

// Starts argv[0] with the arguments as they are (each one argument, no
// word splitting, no expansion).  A first element holding a '/' is run
// from that path; a bare name (the helpers "xdg-open" and "lp") is looked
// up on the search path.  An empty folder keeps the current one.  0 when
// the program started, else the errno of the failure (ENOENT: no such
// program).
int sys_spawn(const std::vector<std::string>& argv, const std::string& folder);

// Reaps the children this process started that have ended; the number
// reaped.  Never waits.
int sys_spawn_reap();
// Children started and not yet reaped.
int sys_spawn_running();

// Tests replace the launch: the hook sees the vector and folder and
// answers as sys_spawn would; null restores the real one.
using SpawnHook = int (*)(const std::vector<std::string>& argv, const std::string& folder);
void sys_set_spawn_hook(SpawnHook hook);

}  // namespace pf
