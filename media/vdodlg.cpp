// The video setup dialog.
#include "media/vdo.h"

int vdo_setup_dialog(VideoDriverState* s) {
    vdo_overlay_command(s, VDO_OVERLAY_CLOSE, 0);
    vdo_player_command(s, VDO_CLOSE, 0);
    return 2;
}
