// The media layer's start-up step: registers the player's media provider
// before the Vea host starts and fills the hooks through which the
// presentation, the flow and the plug-in host reach the media code.
#pragma once

// 1 on success, 0 when a step failed.
int mplay_start();
