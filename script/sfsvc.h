// Hooks of the system functions into modules that are built elsewhere and
// may not be part of the program yet.  Each owner installs its hooks from
// its start-up step; tests install doubles.  A hook that is not set gives
// the answer of a run without its owner, as each comment says.
#pragma once
#include <cstdint>

struct ScriptValue;
// A method descriptor of the scripting plug-in bridge: its own record.
struct QpluxMethodDesc;

struct SfServices {
    // Text matching.  match_wildcard: when the pattern matches at the start
    // of [text, end), the address just after the matched part, else null
    // ("?" one character, "*" a run, "\" makes the next character literal;
    // the flags ask for ignoring case and punctuation and for the longest
    // match).  match_next_word: the start of the next word of [text, end)
    // with its length in bytes, null when none is left.  match_count_words:
    // the number of words.  Unset: nothing matches and there are no words.
    const char* (*match_wildcard)(const char* text, const char* end, const char* pattern, int ignore_case,
                                  int ignore_punct, int longest) = nullptr;
    const char* (*match_next_word)(const char* text, const char* end, int* length) = nullptr;
    int (*match_count_words)(const char* text) = nullptr;

    // The scripting plug-in bridge (tracking functions).  desc_init: a new
    // empty method descriptor (null when memory is short), which desc_done
    // destroys.  find_global_method: fills the descriptor with the global
    // method of that name and, when `plugin` is not null, hands out the
    // publishing plug-in's own object; 0 when found.  call_method: calls a
    // method by name (kind 0 a global method, no plug-in name or object),
    // converting the arguments and the result; the result is the integer 0
    // unless the call succeeds; answers the bridge's code.  Unset: no
    // plug-in publishes any method.
    QpluxMethodDesc* (*qplux_method_desc_init)() = nullptr;
    void (*qplux_method_desc_done)(QpluxMethodDesc* desc) = nullptr;
    int (*qplux_find_global_method)(const char* name, QpluxMethodDesc* desc, void** plugin) = nullptr;
    int (*qplux_call_method)(ScriptValue* result, int argc, int kind, const char* plugin, const char* method,
                             int32_t object, ScriptValue* argv) = nullptr;
};

// Hooks that are set in `s` replace the current ones, null ones keep them;
// a null `s` clears them all.
void evsf_set_services(const SfServices* s);
const SfServices& evsf_services();
