// A resume file from outside: it is read as the return stack, peeked,
// popped until empty and written back.  A damaged file must be refused as
// a whole, with nothing read past the bytes given; a file that is taken
// must pop every return point it claims.
//
// The file lives in a folder of its own under TMPDIR (best on a tmpfs),
// mapped as drive J.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "flow/jmp.h"
#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

std::string g_folder;

void shut_down() {
    jmpstk_free();
    fs_free();
    fsp_registry_free();
    std::remove((g_folder + "/RESUME.LM0").c_str());
    ::rmdir(g_folder.c_str());
}

bool init_once() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/l6-resume-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    g_folder = tmpl;
    pf::sys_map_drive('J', g_folder);
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    std::atexit(shut_down);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = init_once();
    if (!ready) return 0;
    FILE* f = std::fopen((g_folder + "/RESUME.LM0").c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size)) std::abort();
    std::fclose(f);
    FileSpec* resume = nullptr;
    fsp_new_from_path("J:\\RESUME.LM0", &resume);
    if (!resume) std::abort();
    FileSpec* top = nullptr;
    const int peeked = jmpstk_peek_file(resume, &top);
    fsp_release(top);
    const int read = jmpstk_read_file(resume);
    if (peeked && !read) std::abort();
    if (read) {
        const int depth = jmpstk_depth();
        int popped = 0;
        char vars[64];
        for (;;) {
            FileSpec *piece = nullptr, *records = nullptr;
            if (!jmpstk_pop(&piece, &records, vars, sizeof vars)) break;
            fsp_release(piece);
            fsp_release(records);
            ++popped;
        }
        if (popped != depth) std::abort();
        if (!jmpstk_write_file(resume)) std::abort();
        if (!jmpstk_read_file(resume) || jmpstk_depth() != 0) std::abort();
    }
    jmpstk_free();
    fsp_release(resume);
    return 0;
}
