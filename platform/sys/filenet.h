// Network resource enumeration.  The player runs with no network
// connections of its own (network roots are mapped with sys_map_share), so
// every enumeration is empty: it opens, reports ERROR_NO_MORE_ITEMS and
// closes.
#pragma once
#include <cstdint>

#include "platform/sys/handle.h"

namespace pf {

constexpr DWORD NO_ERROR = 0;
constexpr DWORD RESOURCE_CONNECTED = 0x1;
constexpr DWORD RESOURCE_GLOBALNET = 0x2;
constexpr DWORD RESOURCE_REMEMBERED = 0x3;
constexpr DWORD RESOURCETYPE_ANY = 0x0;
constexpr DWORD RESOURCETYPE_DISK = 0x1;
constexpr DWORD RESOURCETYPE_PRINT = 0x2;

struct NETRESOURCEA {
    DWORD dwScope = 0;
    DWORD dwType = 0;
    DWORD dwDisplayType = 0;
    DWORD dwUsage = 0;
    char* lpLocalName = nullptr;
    char* lpRemoteName = nullptr;
    char* lpComment = nullptr;
    char* lpProvider = nullptr;
};

// These return the error number (and set it as the last error).
DWORD WNetOpenEnumA(DWORD scope, DWORD type, DWORD usage, const NETRESOURCEA* resource,
                    HANDLE* enumeration);
// Always ERROR_NO_MORE_ITEMS with *count 0 for an open enumeration.
DWORD WNetEnumResourceA(HANDLE enumeration, DWORD* count, void* buffer, DWORD* buffer_size);
DWORD WNetCloseEnum(HANDLE enumeration);

}  // namespace pf
