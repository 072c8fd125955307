// The media layer's start-up step.
#include "playback/mplay.h"

#include "flow/exmovie.h"
#include "interact/eevt.h"
#include "interact/exques.h"
#include "playback/mimpdisp.h"
#include "playback/mimpsvc.h"
#include "playback/dllobj.h"
#include "playback/dlstream.h"
#include "playback/mpframes.h"
#include "playback/objfile.h"
#include "flow/xmo.h"
#include "playback/exsound.h"
#include "playback/vdoicon.h"
#include "playback/mprov.h"
#include "playback/ucd.h"
#include "playback/wmsg.h"
#include "plugin/ixasset.h"
#include "store/openobj.h"

int mplay_start() {
    // The host's download stream class, and whole URL streams for the
    // plug-in media store and the asset services' paths.
    dlstream_install();
    ixasset_set_url_opener(inet_open_url_stream);
    // The provider must be registered before the Vea host starts, which
    // adds every registered provider right after its own class table.
    if (mprov_register() != VEA_OK) return 0;
    mimp_install();
    mimpsvc_install();
    // Pieces call their user code; its libraries go with the piece.
    ucd_install();
    open_set_unload_user_code(ucd_unload_all);
    wmsg_install();
    dllobj_install();
    mpframes_install();
    // External movies: the icon's movie file and the scripting hooks.
    xmo_set_icon_file_hook(obj_get_icon_file_spec);
    xmo_set_store_file_hook(obj_store_icon_file_spec);
    xmo_install();
    // Movie icons, with the interaction layer's part in their executor.
    const ExmovieInputHooks movie_input{exques_finish_pending_erase, eevt_suspend_for_response,
                                        eevt_resume_for_response};
    exmovie_set_input_hooks(&movie_input);
    if (!exmovie_install()) return 0;
    // The one sound: Sound icons, button sounds, media sync clocks and
    // the hooks that stop or poll it.
    exsound_use_provider();
    if (!exsound_install()) return 0;
    // Video icons, the Video functions and the video controller.
    return vdo_install();
}
