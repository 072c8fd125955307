#include "platform/sys/filenet.h"

#include "platform/sys/lasterror.h"

namespace pf {
namespace {

// An enumeration holds nothing; the handle only has to be real so that it
// can be checked and closed like any other.
struct NetEnum {
    DWORD scope = 0;
};

uint32_t close_enum(void* object) {
    delete static_cast<NetEnum*>(object);
    return 0;
}

DWORD result(DWORD err) {
    SetLastError(err);
    return err;
}

}  // namespace

DWORD WNetOpenEnumA(DWORD scope, DWORD /*type*/, DWORD /*usage*/, const NETRESOURCEA* /*resource*/,
                    HANDLE* enumeration) {
    if (!enumeration || scope < RESOURCE_CONNECTED || scope > RESOURCE_REMEMBERED)
        return result(ERROR_INVALID_PARAMETER);
    auto* e = new NetEnum{scope};
    HANDLE h = handle_register(HandleKind::NetEnum, e, close_enum);
    if (!h) {
        delete e;
        return result(ERROR_NOT_ENOUGH_MEMORY);
    }
    *enumeration = h;
    return result(NO_ERROR);
}

DWORD WNetEnumResourceA(HANDLE enumeration, DWORD* count, void* /*buffer*/, DWORD* buffer_size) {
    if (!handle_object(enumeration, HandleKind::NetEnum)) return result(ERROR_INVALID_HANDLE);
    if (!count || !buffer_size) return result(ERROR_INVALID_PARAMETER);
    *count = 0;
    return result(ERROR_NO_MORE_ITEMS);
}

DWORD WNetCloseEnum(HANDLE enumeration) {
    if (handle_kind(enumeration) != HandleKind::NetEnum) return result(ERROR_INVALID_HANDLE);
    return CloseHandle(enumeration) ? result(NO_ERROR) : GetLastError();
}

}  // namespace pf
