// The kernel-message column shared by the media icons that play beside
// their synchronised children (Movie and Sound): the icon's media-sync
// level, its children's branches and pauses, and the wait for the media
// or the next synchronised child.  Each icon kind brings what differs.
#pragma once
#include "flow/exk.h"

struct ExnodesMediaOps {
    void (*play)(NodeId icon) = nullptr;
    // Puts the kernel in the wait when the icon holds the flow until its
    // media ends and the media still plays.
    void (*wait_while_playing)(NodeId icon) = nullptr;
    // Optional: a pending response erase finished on leaving and before a
    // child runs.
    void (*finish_response_erase)() = nullptr;
    // Optional: plug-in events held and given back around a child response.
    void (*suspend_events)(NodeId response) = nullptr;
    void (*resume_events)(NodeId response, int force) = nullptr;
};

int exnodes_media(KernelMessage* message, const ExnodesMediaOps& ops);
