// The media layer's start-up step.
#include "media/play/mplay.h"

#include "media/play/mimpdisp.h"
#include "media/play/mimpsvc.h"
#include "media/play/dlstream.h"
#include "media/play/exsound.h"
#include "media/play/mprov.h"
#include "plugin/ixasset.h"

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
    // The one sound: Sound icons, button sounds, media sync clocks and
    // the hooks that stop or poll it.
    exsound_use_provider();
    return exsound_install();
}
