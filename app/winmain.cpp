// The program's entry: start-up, message loop, shut-down.
#include "app/winmain.h"
#include "app/winfx.h"
#include "app/winpres.h"
#include "app/wintext.h"

#include <cfenv>
#include <cstring>

#include "script/exbr.h"
#include "flow/exanim.h"
#include "flow/exdisp.h"
#include "flow/imidx.h"
#include "flow/stem.h"
#include "flow/exdvar.h"
#include "flow/exhist.h"
#include "flow/exhylk.h"
#include "flow/exidle.h"
#include "flow/exk.h"
#include "script/exfsp.h"
#include "flow/jmp.h"
#include "media/fm.h"
#include "hostlink/netprof.h"
#include "media/lmiml.h"
#include "media/ole.h"
#include "media/qtw.h"
#include "media/vdo.h"
#include "playback/mplay.h"
#include "playback/ucd.h"
#include "playback/exsound.h"
#include "flow/exsync.h"
#include "flow/exobj.h"
#include "flow/exseq.h"
#include "script/exstate.h"
#include "flow/exwind.h"
#include "script/extask.h"
#include "script/extrig.h"
#include "flow/exw.h"
#include "flow/xmo.h"
#include "flow/sficon.h"
#include "flow/sfgen.h"
#include "flow/sfpreload.h"
#include "flow/sfsync.h"
#include "interact/interact.h"
#include "hostlink/inet.h"
#include "plugin/lminet.h"
#include "plugin/veahost.h"
#include "platform/gdi/ft/facemap.h"
#include "platform/win/tabnote.h"
#include "plugin/xfsp.h"
#include "platform/win/win.h"
#include "present/font.h"
#include "present/txtstyle.h"
#include "script/evblk.h"
#include "script/evrec.h"
#include "script/evsf.h"
#include "script/cmi.h"
#include "script/sfeval.h"
#include "script/sflist.h"
#include "script/sffile.h"
#include "script/sfdate.h"
#include "script/sfnet.h"
#include "script/sfstr.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/sysvar.h"
#include "script/uvar.h"
#include "shell/clk.h"
#include "shell/dlg.h"
#include "shell/ini.h"
#include "shell/intl.h"
#include "shell/mainwnd.h"
#include "shell/mem.h"
#include "shell/mode.h"
#include "shell/msg.h"
#include "shell/mnsys.h"
#include "shell/nmenu.h"
#include "shell/str.h"
#include "shell/symd.h"
#include "shell/syserr.h"
#include "shell/task.h"
#include "shell/therm.h"
#include "shell/wizard.h"
#include "shell/wnd.h"
#include "shell/wndpt.h"
#include "store/clib.h"
#include "store/exrec.h"
#include "store/fs.h"
#include "store/fsp.h"
#include "store/fspec.h"
#include "store/nd.h"
#include "store/open.h"
#include "store/rm.h"

using namespace pf;

namespace {

std::vector<std::string> g_trace;
std::string g_fail_step;

// The QuickTime option: 0 undecided, 1 off by the settings, 2 started.
int g_quicktime_state = 0;
constexpr int kOptionsGroup = 6892, kOptionsSection = 8, kQuickTimeKey = 9, kNoGroup = 48, kNoIndex = 8;

// A chain step answers 1 on success.  Steps whose result the start-up
// ignores answer 1 whatever happened.
struct InitStep {
    const char* name;
    int (*run)();
};
struct FreeStep {
    const char* name;
    void (*run)();
};

int run_chain(const InitStep* steps, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        g_trace.push_back(std::string("+") + steps[i].name);
        if (g_fail_step == steps[i].name || !steps[i].run()) return 0;
    }
    return 1;
}

// What the diagnostic log says of the run it writes from: the version,
// the running piece and its user record file while that is open.
void log_context(SyserrContext* out) {
    static char version[256], course[FSP_PATH_BUFFER], records[FSP_PATH_BUFFER];
    config_get_version_text(version, sizeof version);
    course[0] = records[0] = 0;
    const RunningFile* run = open_running_file();
    if (run->slot && run->spec && fsp_get_display_name(run->spec, course, sizeof course, 2) != 0) course[0] = 0;
    if (exrec_slot() && !exrec_is_memory_only() && run->records &&
        fsp_get_full_path(run->records, records, sizeof records) != 0)
        records[0] = 0;
    out->version = version;
    out->course = course;
    out->records = records;
}

// ---- early set-up ----

const InitStep kEarly[] = {
    {"mem", [] { mem_init_budget(); return 1; }},
    {"str", [] { str_init(0, 7); return 1; }},
    {"symd", [] { return symd_create_global() == 0 ? 1 : 0; }},
    {"intl", [] { intl_init(); return 1; }},
    {"fsp", [] { return fsp_registry_create(); }},
    {"fs", [] { return fs_init(); }},
};

// ---- first chain: the command line is handed to the steps that read it ----

char* g_chain_command_line = nullptr;

const InitStep kSubsystems[] = {
    {"wnd", [] { return wnd_registry_init(); }},
    {"task", [] { return task_init(); }},
    {"wizard", [] { return wizard_parse_command_line(g_chain_command_line); }},
    {"ini", [] { return ini_init(); }},
    {"vdo", [] { return vdo_init(); }},
    {"sysvar", [] {
         if (!sysvar_init_table()) return 0;
         // The folder current at start-up is kept for OrigWorkingDirectory;
         // the file-location texts answer their system variables.
         exfsp_start();
         return 1;
     }},
    {"evsf", [] {
         // Compiled expressions of pieces written in the other byte order
         // are converted as their attributes load.
         ev_swap_install();
         if (!evsf_init_table()) return 0;
         sfstr_install();
         sfmath_install();
         cmi_install();
         sflist_install();
         sfeval_install();
         sffile_install();
         sfjump_install();
         sfnet_install();
         sfdate_install();
         sfsync_install();
         sfpreload_install();
         sficon_install_all();
         sfgen_install();
         // Path arguments and media icons' external files.
         xfsp_install();
         return 1;
     }},
    {"nd", [] { return nd_world_create() == 0 ? 1 : 0; }},
    {"txtstyle", [] {
         if (!txt_styles_init()) return 0;
         wintext_install();
         return 1;
     }},
    {"stem", [] {
         // The word stemmer's irregular forms, and the keyword lists of the
         // word index behind the Keywords function.
         imidx_install();
         return stem_load_forms();
     }},
    {"list", [] {
         // Script values: lists, and strings whose text is a user record.
         evrec_install();
         return list_store_init();
     }},
    {"mode", [] {
         // The host learns the piece's mode word through its channel.
         mode_set_report_fn([](uint32_t word_b) { inet_report_mode_flags(word_b); });
         return mode_init();
     }},
};

// ---- second chain ----

// The library tables, and their part in entering a file into the node
// world, following linked icons and opening a piece.
int start_libraries() {
    if (!clib_create()) return 0;
    clib_install_services();
    // The running piece's variable names come with it into the node world,
    // and other players asking whether a file is open here are answered
    // from the piece, its record file and the libraries.
    var_install_services();
    open_install_file_open_check();
    return 1;
}

int g_show_command = SW_SHOWNORMAL;

const InitStep kApplication[] = {
    // The cache of URL downloads; a run goes on without one.
    {"lminet", [] { lminet_cache_open(); return 1; }},
    {"maps", [] { return wintext_start_maps(); }},
    {"font", [] {
         // Which files serve the faces is kept in the runtime folder, so
         // that a start whose fonts are known never starts fontconfig
         // (reading its whole configuration was a third of a start).
         const std::string runtime = pf::win_runtime_dir();
         if (!runtime.empty()) pf::face_use_cache_file(runtime + "/faces.cache");
         return font_init();
     }},
    {"mainwnd", [] { return main_create_main_window(g_show_command); }},
    {"nmenu", [] { return nmenu_init(); }},
    {"mnsys", [] { return mnsys_init(); }},
    {"rm", [] { rm_startup(); return 1; }},
    // How movie masks are made: monochrome when RLE8 reaches them intact.
    {"fm", [] { return fm_probe_rle(); }},
    {"exmod", [] {
         // The stateful modules built so far join the module-state table;
         // the variable store (module 9) also becomes the interpreter's.
         ex_register_builtin_modules();
         return exvar_register() == 0 ? 1 : 0;
     }},
    {"flow", [] {
         // The flow modules: triggers, runtime tasks, runtime records,
         // display numbers and history, then the kernel, which takes
         // their hooks, the Decision, Framework and Navigate executors, and
         // the presentation registry (which erases the kernel's ranges) and
         // the presentation window's state (module 13, flushing).
         if (extrig_register() || extask_register() || exbr_register() || exseq_register() || exhist_register())
             return 0;
         // The page search, found pages and the navigation palettes (module 22).
         if (exhylk_register()) return 0;
         exk_register();
         // Media synchronisation: trigger kind 10 and the kernel's hooks.
         exsync_register();
         if (exdvar_register() || exobj_register() || exwind_register()) return 0;
         exw_register();
         // Display and Erase icons, their kinds and the kernel's erase hooks.
         exdisp_register();
         // Motion icons, the motion task and the drag tracks.
         if (exanim_register()) return 0;
         // Jumps to other pieces and back, and the resume file at quit.
         jmp_install();
         exk_trace_start_from_env();
         return 1;
     }},
    // The interaction classes, before the runtime sends the start-up
    // message to the registered modules.
    {"interact", [] { return interact_start(); }},
    {"runtime", [] { return ex_init_runtime(); }},
    {"clk", [] { clk_init(); return 1; }},
    {"clib", [] { return start_libraries(); }},
    {"dlg", [] { return dlg_register_classes(); }},
    {"therm", [] { therm_register_class(main_get_instance()); return 1; }},
    // User code: its reports shown again in every run.
    {"ucd", [] { ucd_reset_reports(); return 1; }},
    // The QuickTime option, decided once; opening a piece asks again.
    {"qtopt", [] {
         init_quicktime_option();
         OpenServices o = *open_get_services();
         o.decide_options = init_quicktime_option;
         open_set_services(&o);
         return 1;
     }},
    // Painting, then transitions and printing.
    {"present", [] { return winpres_start() && winfx_start() ? 1 : 0; }},
    // The button set, after the cursors.
    {"btn", [] { return interact_start_buttons(); }},
    // The plug-in host: built-in classes, the Plux folder and its
    // registration cache, and the bridges that use plug-ins.
    // The media layer registers its provider before the host starts.
    // The image library: absent here, so its bridge stays inactive.
    {"lmiml", [] { return lmiml_start(); }},
    {"mplay", [] { return mplay_start(); }},
    {"vea", [] { return vea_start_host() == 0 ? 1 : 0; }},
    {"lmimlctx", [] { lmiml_set_context(vea_get_callback()); return 1; }},
    // OLE stays off: no OLE server exists here.
    {"ole", [] { return ole_start(); }},
    // The network profile's report, when a marker beside the program asks.
    {"netprof", [] { return netprof_init(nullptr); }},
};

// ---- shut-down, in its fixed order ----

const FreeStep kShutdown[] = {
    {"lminet", [] { lminet_cache_close(); }},
    {"qtopt", [] { quit_quicktime_option(); }},
    {"menus", [] { interact_free_menus(); }},
    {"mnsys", [] { mnsys_shutdown(); }},
    {"ini", [] { ini_close(); }},
    {"font", [] { font_shutdown(); }},
    {"sound", [] { exsound_shutdown(); }},
    {"vdo", [] { vdo_shutdown(); }},
    {"task", [] { task_free_all(); }},
    {"piece", [] { close_current_piece(0); }},
    {"jmpstk", [] { jmpstk_free(); }},
    {"present", [] {
         winfx_free();
         winpres_free();
     }},
    {"btn", [] { interact_free_buttons(); }},
    {"interact", [] { interact_free(); }},
    {"exrec", [] { exrec_reset(); }},
    {"rm", [] { rm_close_all(); }},
    {"xmo", [] { xmo_shutdown(); }},
    {"fm", [] { fm_shutdown(); }},
    {"clk", [] { clk_shutdown(); }},
    {"ole", [] { ole_stop(); }},
    {"fs", [] { quit_close_all_files(); }},
    {"txtstyle", [] { txt_styles_shutdown(); }},
    {"stem", [] { stem_free_forms(); }},
    {"clib", [] { clib_free(); }},
    {"nd", [] { nd_world_free(); }},
    {"lmiml", [] { lmiml_stop(); }},
    {"vea", [] { vea_stop_host(); }},
    {"evsf", [] { evsf_free_table(); }},
    {"sysvar", [] {
         sysvar_free_table();
         exfsp_free();
     }},
    {"wizard", [] { wizard_free(); }},
    {"fsp", [] { fsp_registry_free(); }},
    {"wndpt", [] { wndpt_free(); }},
    {"maps", [] { wintext_shutdown_maps(); }},
    {"list", [] { list_store_free(); }},
    {"mode", [] { mode_shutdown(); }},
    {"symd", [] { symd_free_global(); }},
    {"trace", [] { exk_trace_close(); }},
    {"keys", [] { interact_free_keys(); }},
};

void run_shutdown_steps() {
    for (const FreeStep& s : kShutdown) {
        g_trace.push_back(std::string("-") + s.name);
        s.run();
    }
}

// The target hears that the run ends, then the run is ended.
void teardown(HWND main) {
    g_trace.push_back("teardown");
    wizard_handover(main, 0);
    exw_end_run(main);
}

// What the platform had to mend in the shared window-message table, which
// it cannot say itself: told once the main window exists (and later, when
// the table is first touched during the run), with the table's real path
// and the cause.
void tell_table_notices() {
    std::string path, cause;
    while (pf::win_take_table_notice(&path, &cause)) msg_alert(15, 1, path.c_str(), cause.c_str());
}

void mask_fp_exceptions() {
    // Plug-ins and drivers may unmask them; the engine expects every
    // floating-point exception masked.
    fedisableexcept(FE_ALL_EXCEPT);
}

}  // namespace

// Step 12: the loop, until WM_QUIT.  Returns its wParam.
int main_run_loop() {
    MSG m;
    // The flowline runs in the idle pump after every dispatched message,
    // and once before the first wait so that a piece starts at once.
    ex_idle_loop(EX_IDLE_ALL_EVENTS);
    for (;;) {
        BOOL got = GetMessage(&m, 0, 0, 0);
        if (got == 0) return static_cast<int>(m.wParam);
        if (got < 0) return 0;
        mask_fp_exceptions();
        main_dispatch_message(&m);
        if (quit_session_ending()) {
            // The session ends now: the run is saved and torn down, every
            // subsystem shut down once, and the loop left without waiting
            // for the messages still queued.
            if (main_get_window()) teardown(main_get_window());
            quit_shutdown_all(0);
            g_trace.push_back("left-after-endsession");
            return 0;
        }
        ex_idle_loop(EX_IDLE_ALL_EVENTS);
        tell_table_notices();
        winpres_snapshot_times();
        if (!inet_host_alive()) {
            main_set_quit_flag();
            if (!main_get_window()) PostQuitMessage(0);
        }
        if (main_get_quit_flag() && main_get_window()) teardown(main_get_window());
    }
}

namespace {

// Steps 4 to 13 under the recovery point.  Returns the exit code.
int run_program(char* command_line, int show_command) {
    inet_register_class();
    if (inet_connect_host(command_line) != 0) {
        quit_shutdown_all(0);
        return 0;
    }
    if (inet_host_alive()) g_trace.push_back("hosted");
    g_chain_command_line = command_line;
    if (!init_subsystems(command_line)) syserr_internal_error("%s, %d", "main2_w", 245);
    if (!init_application(show_command)) syserr_internal_error("%s, %d", "main2_w", 276);
    tell_table_notices();
    // Started for another player's window: come to the front above it.
    // (Done once the main window exists.)
    HWND main = main_get_window();
    if (wizard_target_window() && wizard_target_window() != main) {
        SetWindowPos(main, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(main);
    }
    wizard_handover(main, 1);
    g_trace.push_back("open");
    if (main_open_start_piece(command_line) == 0 && open_current_slot()) exk_run_resume_icon();
    g_trace.push_back("loop");
    int code = main_run_loop();
    quit_shutdown_all(0);
    return code;
}

}  // namespace

int main_open_start_piece(const char* command_line) { return open_start_piece(command_line); }

int init_early() {
    quit_set_shutdown_steps(run_shutdown_steps);
    syserr_set_context_fn(log_context);
    return run_chain(kEarly, std::size(kEarly));
}

int init_subsystems(char* command_line) {
    g_chain_command_line = command_line;
    return run_chain(kSubsystems, std::size(kSubsystems));
}

int init_application(int show_command) {
    g_show_command = show_command;
    return run_chain(kApplication, std::size(kApplication));
}

void quit_close_all_files() { fs_free(); }

int WinMain(HINSTANCE instance, HINSTANCE, const char* command_line, int show_command) {
    winpres_start_clock();
    main_clear_quit_flag();
    main_set_instance(instance);
    quit_clear_shutdown_done();
    if (!init_early()) return 0;
    // The host-channel option is taken out of the text in place; the
    // buffer has room for the whole command line.
    std::string text = command_line ? command_line : "";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(std::max<size_t>(buffer.size() + 1, 512), 0);
    int code = 0;
    if (syserr_recover([&] { code = run_program(buffer.data(), show_command); }) != 0) {
        g_trace.push_back("recovered");
        quit_shutdown_all(0);
        code = 0;
    }
    // The channel is the entry's own: closed on every way out, the
    // internal-error path included.
    inet_close_host();
    g_trace.push_back("host-closed");
    return code;
}

void init_quicktime_option() {
    if (g_quicktime_state != 0) return;
    char value[64] = {}, no[16] = {};
    ini_read_by_id(value, sizeof value, kOptionsGroup, kOptionsSection, kQuickTimeKey, "");
    str_load(no, sizeof no, kNoGroup, kNoIndex);
    if (no[0] && str_compare_nocase(value, no) == 0) {
        g_quicktime_state = 1;
        return;
    }
    qtw_initialize(nullptr);
    g_quicktime_state = 2;
}

void quit_quicktime_option() {
    if (g_quicktime_state == 2) qtw_terminate();
}

int quicktime_option_state() { return g_quicktime_state; }
void quicktime_option_reset() { g_quicktime_state = 0; }

const std::vector<std::string>& winmain_trace() { return g_trace; }
void winmain_clear_trace() { g_trace.clear(); }
void winmain_fail_step(const char* name) { g_fail_step = name ? name : ""; }
