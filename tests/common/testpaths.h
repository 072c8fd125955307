// Where a test program finds its data folder and the build's programs
// (L6_TEST_DATA and L6_BIN_DIR expand to these calls).  Each program
// links a small generated source that answers them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
const char *l6_test_data_dir(void);
const char *l6_bin_dir(void);
#ifdef __cplusplus
}
#endif
