/*
 * Finds out whether a serial port can be opened at this moment by opening its device, claiming it
 * exclusively and closing it again. A replacement probe, when set, answers instead of the device.
 */
#include "platform/sys/comport.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/sys/lasterror.h"

namespace pf {

namespace {

ComProbeFn g_probe = nullptr;

// The port number of "COMn" (any case), 0 when the name is not one.
int port_number(const char* name) {
    if (!name) return 0;
    const std::string n(name);
    // Three letters and one to three digits, so COM1 to COM999 fit and v cannot overflow.
    if (n.size() < 4 || n.size() > 6) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(n[i])) != "COM"[i]) return 0;
    int v = 0;
    for (size_t i = 3; i < n.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(n[i]))) return 0;
        v = v * 10 + (n[i] - '0');
    }
    return v;
}

uint32_t real_probe(const char* name) {
    const int n = port_number(name);
    // "COM0" parses to 0 and is refused here together with names that are no port.
    if (n < 1) return ERROR_INVALID_NAME;
    const std::string device = "/dev/ttyS" + std::to_string(n - 1);
    // COM1 opens /dev/ttyS0. O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY
    // keeps the port from becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_FILE_NOT_FOUND
                                                                               : ERROR_ACCESS_DENIED;
    // Exclusive while it is held: a second open then fails with EBUSY.
    const int held = ::ioctl(fd, TIOCEXCL);
    ::close(fd);
    return held == 0 ? 0 : ERROR_ACCESS_DENIED;
}

}  // namespace

uint32_t sys_probe_com_port(const char* name) { return g_probe ? g_probe(name) : real_probe(name); }

void sys_set_com_probe(ComProbeFn fn) { g_probe = fn; }

}  // namespace pf
