// Any arguments as the program's: NUL-separated UTF-8 texts become the
// command line WinMain reads, which is then taken apart the way start-up
// does (the options' values, the piece's name, the target link's options).
// Nothing may read past a text or a buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/winmain.h"
#include "shell/mainwnd.h"
#include "shell/wizard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> words(1, "runl6w32");
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i]) {
            word += static_cast<char>(data[i]);
        } else {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string line = main_command_line(static_cast<int>(words.size()), argv.data());
    // The raw bytes as a command line too: a host may pass anything.
    std::string raw(reinterpret_cast<const char*>(data), size);
    raw = raw.substr(0, std::strlen(raw.c_str()));
    for (const std::string* text : {&line, &raw}) {
        char value[64], name[260];
        for (const char* option : {"-PARENT", "-TARGETWINDOW", "-TARGETICON", "-CMD", "-"})
            main_get_option_value(option, text->c_str(), value, sizeof value);
        main_get_option_value("-PARENT", text->c_str(), value, 1);
        main_start_piece_name(text->c_str(), name, sizeof name);
        main_start_piece_name(text->c_str(), name, 1);
        wizard_parse_command_line(text->c_str());
        wizard_free();
    }
    return 0;
}
