// Authoring functions with fixed answers.  Editing, saving and packaging
// belong to the authoring environment, so in the player they answer as if
// nothing was there to act on.
#include "script/sfauth.h"

#include "script/evsf.h"
#include "script/exvars.h"
#include "script/list.h"
#include "script/svid.h"

namespace {

int32_t answer_zero(int, ScriptValue*) { return 0; }

MemHandle answer_empty_text(int, ScriptValue*) { return 0; }

// Functions that report through IOStatus report success.
int32_t answer_io_ok(int, ScriptValue*) {
    exvar_set_int(evsf_calling_icon(), SVID_IOStatus, 0, 0);
    return 0;
}

ScriptValue* answer_empty_value(ScriptValue* result, int, ScriptValue*) {
    ev_value_clear(result);
    return result;
}

// A new empty linear list on every call.
ScriptValue* answer_new_list(ScriptValue* result, int, ScriptValue*) {
    ev_value_clear(result);
    list_value_new(EV_LIST, 0, result);
    return result;
}

struct Fixed {
    int id;
    SfHandler handler;
};

constexpr SfHandler kZero{.integer = answer_zero};
constexpr SfHandler kIoOk{.integer = answer_io_ok};
constexpr SfHandler kEmpty{.value = answer_empty_value};
constexpr SfHandler kList{.value = answer_new_list};

const Fixed kFixed[] = {
    // Integer 0.
    {31246, kZero},   // SetVariable
    {31248, kZero},   // SetInitialValue
    {31249, kZero},   // SetIconTitle
    {31250, kZero},   // SelectIcon
    {31251, kZero},   // CutIcons
    {31252, kZero},   // CopyIcons
    {31253, kZero},   // PasteIcons
    {31254, kZero},   // ClearIcons
    {31340, kZero},   // GroupIcons
    {31341, kZero},   // UngroupIcons
    {31353, kZero},   // CommandRefresh
    {31354, kZero},   // KORefresh
    {31255, kZero},   // SetPasteHand
    {31348, kZero},   // GetPasteHand
    {31257, kZero},   // SetCalc
    {31259, kZero},   // SetEmpty
    {31315, kZero},   // SetPostPoint
    {31355, kZero},   // OpenIcon
    {31324, kZero},   // NewVariable
    {31326, kZero},   // SetFileProperty
    {31332, kZero},   // OpenFile
    {31333, kZero},   // OpenLibrary
    {31327, kZero},   // SaveFile
    {31334, kZero},   // SaveLibrary
    {31335, kZero},   // PackageFile
    {31336, kZero},   // PackageLibrary
    {31343, kZero},   // IsCourseChanged
    {31344, kZero},   // IsLibraryChanged
    {31352, kZero},   // InsertIcon
    {31356, kZero},   // SetTargetModal
    // The empty string.
    {31256, {.text = answer_empty_text}},   // GetCalc
    // IOStatus 0, integer 0.
    {31360, kIoOk},   // LaunchCommand
    {31244, kIoOk},   // PasteModel
    {31258, kIoOk},   // ImportMedia
    // The empty value.
    {31245, kEmpty},   // GetVariable
    {31247, kEmpty},   // GetInitialValue
    {31325, kEmpty},   // GetFileProperty
    {31338, kEmpty},   // GetFunctionList
    {31339, kEmpty},   // GetVariableList
    // A new empty linear list.
    {31337, kList},   // GetLibraryInfo
    {31342, kList},   // GetExternalMedia
    {31347, kList},   // GetSelectedIcons
};

}  // namespace

void sfauth_install_fixed() {
    for (const Fixed& f : kFixed) evsf_set_handler(f.id, f.handler);
}
