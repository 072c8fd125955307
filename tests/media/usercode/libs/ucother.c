/* A second user code library: the target of a header's redirect, and the
 * ".u32" twin a missing ".ucd" falls back on. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t elsewhere(int32_t v) { return v + 1000; }
EXPORT int32_t twin_fn(void) { return 32; }
