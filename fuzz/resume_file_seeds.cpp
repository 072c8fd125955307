// Seeds of the resume-file target: return stacks of depth 0, 1 and 3 with
// disk and URL pieces, with and without variable lists, written by the
// stack itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flow/jmp.h"
#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "seedfile.h"
#include "store/fs.h"
#include "store/fsp.h"

namespace {

// Saves the stack as it stands and returns the raw bytes of the result. A failed write gives an
// empty vector, which seed_write turns into an empty seed file.
std::vector<uint8_t> written(const std::string& folder, FileSpec* resume) {
    if (!jmpstk_write_file(resume)) return {};
    // The same file that `resume` names as J:\RESUME.LM0, reached through the folder mapped as J.
    std::ifstream f(folder + "/RESUME.LM0", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void push(const char* piece, const char* records, const char* vars) {
    FileSpec *p = nullptr, *r = nullptr;
    if (std::string(piece).rfind("http", 0) == 0) fsp_new_url_from_text(piece, &p);
    else fsp_new_from_path(piece, &p);
    fsp_new_from_path(records, &r);
    jmpstk_push(p, r, vars);
    fsp_release(p);
    fsp_release(r);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/l6-resume-seeds-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const std::string folder = tmpl;
    pf::sys_map_drive('J', folder);
    fsp_registry_create();
    fs_init();
    inet_test_set_trust_mode(0);
    FileSpec* resume = nullptr;
    fsp_new_from_path("J:\\RESUME.LM0", &resume);
    int n = 0;
    // An empty stack: one return point pushed and popped again.
    push("C:\\A.L6R", "C:\\SAVES\\A.rec", nullptr);
    FileSpec *p = nullptr, *r = nullptr;
    jmpstk_pop(&p, &r, nullptr, 0);
    fsp_release(p);
    fsp_release(r);
    seed_write(dir, n++, written(folder, resume));
    push("C:\\COURSE\\A.L6R", "C:\\SAVES\\A.rec", "score*, n");
    seed_write(dir, n++, written(folder, resume));
    // The return point saved in the previous seed is still on the stack, so these two pushes take
    // the depth from 1 to 3.
    push("http://host/course/b.lqm", "C:\\SAVES\\b.rec", nullptr);
    push("D:\\X\\C.L6R", "D:\\SAVES\\C.rec", "a?c,\\*x");
    seed_write(dir, n++, written(folder, resume));
    jmpstk_free();
    fsp_release(resume);
    fs_free();
    fsp_registry_free();
    // rmdir removes only an empty folder, so the file goes first.
    std::remove((folder + "/RESUME.LM0").c_str());
    ::rmdir(folder.c_str());
    return 0;
}
