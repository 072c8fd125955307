// The "interact" start-up step.
#include "interact/exstart.h"

#include "interact/exclock.h"
#include "interact/exivar.h"
#include "interact/exscore.h"
#include "interact/match.h"

int exstart_init() {
    // The string functions and titles match with the real matcher.
    match_install();
    if (exscore_register() || exivar_register() || exclock_register()) return 0;
    return 1;
}
