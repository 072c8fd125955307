// Shared pieces of the container tests: an allocator and key table per
// test, a reference-counting object, and temporary files by Windows path.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/sys/file.h"
#include "plugin/veakalloc.h"
#include "plugin/veakdict.h"
#include "plugin/veaksym.h"
#include "tests/common/tmptree.h"

namespace plugtest {

// Another process holding a file open with no sharing until the holder
// ends: hold() answers once the child holds it (false if it could not).
class OtherProcessHolds {
public:
    bool hold(const std::string& win_path) {
        int ready[2], go[2];
        if (::pipe(ready) != 0) return false;
        if (::pipe(go) != 0) return false;
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            pf::HANDLE h = pf::CreateFileA(win_path.c_str(), pf::GENERIC_READ, 0, nullptr, pf::OPEN_EXISTING, 0, 0);
            char said = h == pf::INVALID_HANDLE_VALUE ? '0' : '1';
            if (::write(ready[1], &said, 1) != 1) ::_exit(1);
            char c;
            while (::read(go[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        ready_ = ready[0];
        go_ = go[1];
        char said = '0';
        return ::read(ready_, &said, 1) == 1 && said == '1';
    }
    // Lets the child go and waits for it.
    void release() {
        if (pid_ <= 0) return;
        ::close(go_);
        ::close(ready_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~OtherProcessHolds() { release(); }

private:
    pid_t pid_ = -1;
    int ready_ = -1, go_ = -1;
};

// An object that only counts its references.
struct Counted {
    const VeaUnknownVtbl* vt;
    uint32_t refs;
};

inline VeaResult counted_query(VeaUnknown*, const VeaGuid*, void** out) {
    *out = nullptr;
    return VEA_E_NO_INTERFACE;
}
inline uint32_t counted_add_ref(VeaUnknown* u) { return ++reinterpret_cast<Counted*>(u)->refs; }
inline uint32_t counted_release(VeaUnknown* u) { return --reinterpret_cast<Counted*>(u)->refs; }
inline const VeaUnknownVtbl kCountedTable = {counted_query, counted_add_ref, counted_release};

class Containers : public ::testing::Test {
protected:
    VeaAllocator* a = nullptr;
    VeaSymbolTable* keys = nullptr;
    std::string root;

    void SetUp() override {
        a = veak_alloc_new(0, 0, nullptr, 0);
        ASSERT_EQ(veak_sym_new(&keys), VEA_OK);
        root = l6test::tt_make_temp("veadict");
    }
    void TearDown() override {
        veak_sym_free(&keys);
        a->vt->Release(a);
        l6test::tt_remove_tree(root);
        veak_alloc_refuse_system(SIZE_MAX, SIZE_MAX);
    }
    // The Windows name of a file in the test's folder.
    std::string win(const std::string& name) const { return "Z:" + root + "/" + name; }
    std::string host(const std::string& name) const { return root + "/" + name; }
};

}  // namespace plugtest
