// Message 1036 from another player: is this file open here?  The answer
// comes from the store slots in the order the players agree on: the
// running piece, its user record file, then the open libraries.
#include "shell/mainwnd.h"
#include "store/clib.h"
#include "store/exrec.h"
#include "store/fsp.h"
#include "store/open.h"
#include "store/rm.h"

namespace {

constexpr int NOT_OPEN_HERE = 2;

}  // namespace

int open_file_open_here(const char* path) {
    FileSpec* spec = nullptr;
    if (!path || fsp_new_from_path(path, &spec) != 0 || !spec) {
        fsp_release(spec);
        return 0;
    }
    int answer = rm_is_store_file(open_current_slot(), spec);
    if (answer == NOT_OPEN_HERE && exrec_slot()) answer = rm_is_store_file(exrec_slot(), spec);
    if (answer == NOT_OPEN_HERE) answer = clib_library_of_file(spec);
    fsp_release(spec);
    return answer;
}

void open_install_file_open_check() { main_set_file_open_check(open_file_open_here); }
