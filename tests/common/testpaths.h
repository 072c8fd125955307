// Where a test program finds its data folder and the build's programs
// (L6_TEST_DATA and L6_BIN_DIR expand to these calls).  Each program
// links a small generated source that answers them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
const char *l6_test_data_dir(void);
const char *l6_bin_dir(void);
/* The end-to-end program's player and golden folder (L6_PLAYER and
   L6_E2E_GOLDEN there). */
const char *l6_e2e_player(void);
const char *l6_e2e_golden_dir(void);
#ifdef __cplusplus
}
#endif
