// Calls of the file, URL and jump functions through the function table in
// a running testkit piece: a temporary folder is drive D:, the user record
// file lives in D:\SAVES, alerts are answered at once and listed in the
// step trace ("alert 240 variant 2").
#pragma once
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "../../flow/kernel/kernfix.h"
#include "hostlink/inet.h"
#include "platform/sys/path.h"
#include "script/evrun.h"
#include "script/sffile.h"
#include "script/sfsvc.h"
#include "script/svid.h"
#include "shell/str.h"

namespace fftest {

using kerntest::trace;
using SfArg = std::variant<std::string, int32_t>;

// What a call gave: the result as text, and IOStatus after it.
struct SfCall {
    std::string text;
    int32_t io = 0;
};

// Host folder contents: relative path -> bytes; a path ending in '/' is a
// folder.
using Tree = std::map<std::string, std::string>;

// Answers every alert with its first button, as its only one may be.
inline void first_button(pf::HWND dlg, const pf::UiShown&, void*) { pf::EndDialog(dlg, 1); }

class SfFileTest : public kerntest::KernelTest {
protected:
    std::string ddir;

    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_TRUE(kerntest::alerts_up());
        pf::ui_set_modal_hook(first_button, nullptr);
        sffile_install();
        sfjump_install();
        ddir = root + "/drive_d";
        std::filesystem::create_directories(ddir + "/SAVES");
        pf::sys_map_drive('D', ddir);
        tk::IconTree t = tree();
        start(t);
        open_running_file()->records = spec("D:\\SAVES\\USER.REC");
        trace().clear();
    }

    void TearDown() override {
        inet_test_set_fetch(nullptr);
        inet_test_set_trust_mode(0);
        evsf_set_services(nullptr);
        if (open_running_file()->records) fsp_release(open_running_file()->records);
        open_running_file()->records = nullptr;
        str_japanese_font = 0;
        ev_set_error(0);
        kerntest::alerts_down();
        KernelTest::TearDown();
    }

    static void trusting(bool on) { inet_test_set_trust_mode(on ? 0 : 1); }

    static int32_t io_status() {
        ScriptValue v;
        exvar_get_value(0, SVID_IOStatus, 0, &v);
        int32_t r = ev_type(&v) == EV_INT ? ev_get_int(&v) : -999;
        ev_value_free(&v);
        return r;
    }
    static void set_io_status(int32_t value) { exvar_set_int(0, SVID_IOStatus, 0, value); }

    // Calls a function by name; the result as text and IOStatus.
    static SfCall call(const char* name, const std::vector<SfArg>& args) {
        std::vector<ScriptValue> argv(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            ev_value_clear(&argv[i]);
            if (auto* s = std::get_if<std::string>(&args[i])) ev_value_set_text(&argv[i], s->c_str());
            if (auto* n = std::get_if<int32_t>(&args[i])) ev_value_set_int(*n, &argv[i]);
        }
        ScriptValue result;
        ev_value_clear(&result);
        int id = evsf_find(name);
        EXPECT_GE(id, SF_FIRST_ID) << name;
        evsf_call(0, id, static_cast<int>(argv.size()), argv.data(), &result);
        for (ScriptValue& v : argv) ev_value_free(&v);
        ev_value_convert(&result, EV_STRING);
        SfCall c;
        c.text = exvar_lock_text(&result);
        exvar_unlock_text(&result);
        ev_value_free(&result);
        c.io = io_status();
        return c;
    }

    // The alerts of the trace, "240 2" for alert 240 variant 2.
    static std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const std::string& l : lines("alert ")) {
            int number = 0, variant = 0;
            if (std::sscanf(l.c_str(), "alert %d variant %d", &number, &variant) == 2)
                out.push_back(std::to_string(number) + " " + std::to_string(variant));
        }
        return out;
    }

    std::string host_d(const std::string& rel) const { return ddir + "/" + rel; }

    void put(const std::string& rel, const std::string& bytes) const {
        std::filesystem::path p(host_d(rel));
        if (!rel.empty() && rel.back() == '/') {
            std::filesystem::create_directories(p);
            return;
        }
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }

    void put_tree(const Tree& t) const {
        for (const auto& [rel, bytes] : t) put(rel, bytes);
    }

    // Everything under D: (files with their bytes, folders with '/').
    Tree snapshot() const {
        Tree t;
        for (const auto& e : std::filesystem::recursive_directory_iterator(ddir)) {
            std::string rel = std::filesystem::relative(e.path(), ddir).string();
            if (e.is_directory()) {
                t[rel + "/"] = "";
            } else {
                std::ifstream f(e.path(), std::ios::binary);
                t[rel] = std::string(std::istreambuf_iterator<char>(f), {});
            }
        }
        return t;
    }
};

}  // namespace fftest
