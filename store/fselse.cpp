// Asking the other running players whether they have a file open.
#include <string>

#include "store/fs.h"
#include "store/fsint.h"
#include "store/fspint.h"

namespace {

int ask_nobody(const char*, int) { return 0; }

FsOtherPlayersQuery g_query = ask_nobody;

}  // namespace

void fs_set_other_players_query(FsOtherPlayersQuery query) { g_query = query ? query : ask_nobody; }

int fs_is_open_elsewhere(FileSpec* spec, int zero_counts) {
    if (!spec || spec->kind() != FSP_KIND_DISK) return 0;
    auto* d = static_cast<DiskFileSpec*>(spec);
    if (!fsp_disk_check_name(d)) return fs_set_error(FS_ERR_BAD_NAME);
    std::string path = d->path_string();
    constexpr int kSharingViolation = 32;
    return g_query(path.c_str(), zero_counts) ? kSharingViolation : 0;
}
