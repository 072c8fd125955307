/*
 * Keeps one error code per thread, starting at 0, until overwritten.
 */
#include "platform/sys/lasterror.h"

namespace pf {
namespace {
thread_local uint32_t t_last_error = 0;
}

uint32_t GetLastError() { return t_last_error; }
void SetLastError(uint32_t code) { t_last_error = code; }

}  // namespace pf
