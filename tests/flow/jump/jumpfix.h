// Two testkit pieces on drive C run by the real kernel, with the jump
// module, the variable store, the text matcher and the Open dialog
// answered by a test hook; user record files go to C:\SAVES.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "../kernel/kernfix.h"
#include "flow/jmp.h"
#include "interact/match.h"
#include "platform/ui/filedlg.h"
#include "present/fx.h"
#include "script/sffile.h"
#include "shell/dlg.h"
#include "shell/ini.h"
#include "shell/tagl.h"

namespace jumptest {

using namespace kerntest;

// What the modal hook answers: the Open dialog with a file name (empty:
// cancel); alerts with "Continue".
struct DialogAnswers {
    std::vector<std::string> files;   // answered in order
    std::vector<std::string> titles;  // the Open dialogs' titles seen
    int alerts = 0;
};
inline DialogAnswers& answers() {
    static DialogAnswers a;
    return a;
}

inline void answer_modal(pf::HWND w, const pf::UiShown& shown, void* data) {
    bool file_dialog = false;
    for (const pf::UiShownItem& i : shown.items) file_dialog |= i.id == pf::FILEDLG_TYPES;
    if (!file_dialog) {
        ++answers().alerts;
        (void)data;
        pf::EndDialog(w, pf::IDCANCEL);
        return;
    }
    answers().titles.push_back(shown.caption);
    std::string file;
    if (!answers().files.empty()) {
        file = answers().files.front();
        answers().files.erase(answers().files.begin());
    }
    if (!file.empty()) {
        pf::SetDlgItemText(w, pf::FILEDLG_NAME, file.c_str());
        pf::SendMessage(w, pf::WM_COMMAND, pf::IDOK, 0);
    }
    if (pf::IsWindow(w)) pf::SendMessage(w, pf::WM_COMMAND, pf::IDCANCEL, 0);
}

class JumpTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_TRUE(alerts_up());
        ASSERT_EQ(dlg_register_classes(), 1);
        pf::ui_set_modal_hook(answer_modal, nullptr);
        answers() = DialogAnswers{};
        ASSERT_EQ(ini_init(), 1);
        ::mkdir(host("SAVES").c_str(), 0700);
        ASSERT_NE(ini_write_string("Directory", INI_RECORDS_LOCATION, "C:\\SAVES"), 0);
        var_install_services();
        sffile_install();
        sfjump_install();
        match_install();
        jmp_install();
        ASSERT_EQ(fx_host_init(), 1);
        vars = {{"score", 0}, {"n", 0}, {"other", 0}};
    }

    void TearDown() override {
        close_current_piece(0);
        jmpstk_free();
        fx_host_free();
        evsf_set_services(nullptr);
        ini_close();
        alerts_down();
        KernelTest::TearDown();
    }

    // A piece of calculations 7, 8 ... under a resuming root.
    void put_piece(const std::string& name, const std::vector<std::string>& calcs, bool resumes = true) {
        tk::IconTree t = tree();
        if (!resumes) t.icons.front().type_part = {0x00, 0x00};
        for (size_t i = 0; i < calcs.size(); ++i) calc(t, static_cast<uint16_t>(7 + i), 1, calcs[i]);
        write_file(name, tk::tk_store_build(tk::tk_tree_image(t, false)));
    }

    int open(const std::string& path) {
        FileSpec* s = spec(path);
        int rc = open_piece(s, nullptr, 0, 1);
        fsp_release(s);
        return rc;
    }

    static std::string running_name() {
        char name[300] = "";
        fsp_get_name(open_running_file()->spec, name, sizeof name);
        return name;
    }

    // A user variable of the running piece by name (0 when it has none).
    static int32_t value(const char* name) {
        int id = var_find_in_file(static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16, name);
        if (!id) return 0;
        ScriptValue v;
        exvar_get_value(static_cast<uint32_t>(OPEN_PIECE_SLOT) << 16, id, 0, &v);
        int32_t r = ev_get_int(&v);
        return r;
    }

    static FileSpec* resume_in_saves() {
        FileSpec* s = spec("C:\\SAVES\\X");
        jmp_make_resume_spec(s);
        return s;
    }
};

}  // namespace jumptest
