// The media layer's start-up step.
#include "media/play/mplay.h"

#include "media/play/mprov.h"

int mplay_start() {
    // The provider must be registered before the Vea host starts, which
    // adds every registered provider right after its own class table.
    return mprov_register() == VEA_OK ? 1 : 0;
}
