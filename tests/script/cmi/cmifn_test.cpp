// The tracking functions: every entry gets its handler, calls reach the
// plug-in under either name with the arguments as the signature left them,
// and without a plug-in the alert shows until the user silences it.
#include "cmifix.h"

namespace cmitest {
namespace {

using CmiFunctions = CmiTest;

// The start-up step puts a handler on each of the 58 tracking entries and
// on the hidden CMINewLesson, in the form of the entry's result type.
TEST_F(CmiFunctions, StartUpGivesEveryTrackingEntryItsHandler) {
    int tracking = 0;
    for (int id = SF_FIRST_ID; id < SF_FIRST_ID + SF_COUNT; ++id) {
        const SystemFunctionEntry* e = evsf_entry(id);
        if (e->category != SFC_TRACKING) continue;
        ++tracking;
        bool text = e->result_type == EV_STRING;
        EXPECT_EQ(e->handler.text != nullptr, text) << id;
        EXPECT_EQ(e->handler.integer != nullptr, !text) << id;
    }
    EXPECT_EQ(tracking, 58);
    const SystemFunctionEntry* lesson = evsf_entry(evsf_find("CMINewLesson"));
    ASSERT_NE(lesson, nullptr);
    EXPECT_NE(lesson->handler.integer, nullptr);
    for (int op = 1; op <= CMI_OPERATION_COUNT; ++op)
        EXPECT_NE(evsf_entry(evsf_find(cmi_primary_name(op))), nullptr) << cmi_primary_name(op);
}

TEST_F(CmiFunctions, NameTablesByOperation) {
    EXPECT_STREQ(cmi_primary_name(1), "CMIGetUserID");
    EXPECT_STREQ(cmi_fallback_name(1), "RZGetUserID");
    EXPECT_STREQ(cmi_primary_name(50), "CMINewLesson");
    EXPECT_STREQ(cmi_fallback_name(59), "RZGetAICCVersion");
    EXPECT_STREQ(cmi_primary_name(0), "");
    EXPECT_STREQ(cmi_fallback_name(60), "");
}

// Only the RZ names published: each of the 59 functions calls its own
// operation under its fallback name.
TEST_F(CmiFunctions, FallbackNamesServeEveryOperation) {
    bridge().publish = Publish::kRz;
    for (int op = 1; op <= CMI_OPERATION_COUNT; ++op) {
        ScriptValue r = run(cmi_primary_name(op), {});
        ev_value_free(&r);
        std::vector<std::string> names = called();
        ASSERT_EQ(names.size(), 1u) << op;
        EXPECT_EQ(names[0], cmi_fallback_name(op));
    }
    EXPECT_EQ(alerts(), 0u);
}

struct FamilyCase {
    const char* function;
    std::vector<ScriptValue (*)()> args;
    const char* method;
    int argc;
    const char* types;   // ValueType digits as the bridge receives them
    const char* result;  // the function's answer as text
};

ScriptValue i7() {
    ScriptValue v;
    ev_value_set_int(7, &v);
    return v;
}
ScriptValue s_x() {
    ScriptValue v;
    ev_value_clear(&v);
    ev_value_set_text(&v, "x");
    return v;
}
ScriptValue s_12() {
    ScriptValue v;
    ev_value_clear(&v);
    ev_value_set_text(&v, "12");
    return v;
}

// One row per family: string results, integer results, setters; each
// checks the method called and the arguments passed on.
TEST_F(CmiFunctions, EachFamilyPassesItsArgumentsAndConvertsItsResult) {
    bridge().answers["GetUserName"] = gives_text("Ada Lovelace");
    bridge().answers["GetObjID"] = gives_int(42);        // a string function given a number
    bridge().answers["GetScore"] = gives_real(87.9);     // an integer function given a real
    bridge().answers["IsPassed"] = gives_text("1");
    bridge().answers["SetObj"] = gives_int(1);
    const FamilyCase cases[] = {
        {"CMIGetUserName", {}, "CMIGetUserName", 0, "", "Ada Lovelace"},
        {"CMIGetObjID", {i7}, "CMIGetObjID", 1, "1", "42"},
        {"CMIGetObjID", {s_12}, "CMIGetObjID", 1, "1", "42"},   // "L" made the text a number
        {"CMIGetScore", {}, "CMIGetScore", 0, "", "87"},
        {"CMIIsPassed", {}, "CMIIsPassed", 0, "", "1"},
        {"CMISetLocation", {i7}, "CMISetLocation", 1, "0", "0"},  // "S" made the number a text
        {"CMISetObj", {i7, s_x, i7, s_x, i7, i7, i7, i7}, "CMISetObj", 8, "10101111", "1"},
        {"CMIAddInteraction", std::vector<ScriptValue (*)()>(10, i7), "CMIAddInteraction", 10, "0000000000", "0"},
        {"CMIAddInteractionEx", std::vector<ScriptValue (*)()>(11, s_x), "CMIAddInteractionEx", 11, "00000000000",
         "0"},
    };
    for (const FamilyCase& c : cases) {
        std::vector<ScriptValue> args;
        for (auto make : c.args) args.push_back(make());
        EXPECT_EQ(take_text(run(c.function, args)), c.result) << c.function;
        ASSERT_EQ(bridge().calls.size(), 1u) << c.function;
        const BridgeCall& call = bridge().calls[0];
        EXPECT_EQ(call.method, c.method);
        EXPECT_EQ(call.argc, c.argc) << c.function;
        EXPECT_EQ(call.types, c.types) << c.function;
        bridge().calls.clear();
    }
    // The interaction's texts reach the plug-in as they were given.
    ScriptValue r = run("CMIAddInteraction", {text_value("05/03/04"), text_value("14:07:09")});
    ev_value_free(&r);
    ASSERT_EQ(bridge().calls.size(), 1u);
    EXPECT_EQ(bridge().calls[0].texts, (std::vector<std::string>{"05/03/04", "14:07:09"}));
}

// No plug-in: "Continue" shows the alert again on the next call; "Don't
// Show Further Errors" silences it for the rest of the run.  The calls
// answer "" and 0 meanwhile.
TEST_F(CmiFunctions, WithoutAPluginTheAlertShowsUntilSilenced) {
    bridge().publish = Publish::kNone;
    EXPECT_EQ(take_text(run("CMIGetUserName", {})), "");
    ASSERT_EQ(alerts(), 1u);
    EXPECT_NE(pf::ui_shown()[0].item_text(MSG_ITEM_TEXT).find("CMI Scripting Plux was not found"), std::string::npos);
    ScriptValue score = run("CMIGetScore", {});
    EXPECT_EQ(ev_type(&score), EV_INT);
    EXPECT_EQ(ev_get_int(&score), 0);
    EXPECT_EQ(alerts(), 2u);

    alert_answer() = 2;
    ScriptValue r;
    EXPECT_EQ(cmi_call(&r, 0, CMI_GetUserID, nullptr), 2);
    EXPECT_EQ(alerts(), 3u);
    EXPECT_EQ(take_text(run("CMIGetStatus", {})), "");
    EXPECT_EQ(cmi_call(&r, 0, CMI_Flush, nullptr), 0);
    EXPECT_TRUE(ev_value_is_empty(&r));
    EXPECT_EQ(alerts(), 3u);
    EXPECT_TRUE(bridge().calls.empty());
}

// A descriptor the bridge cannot make finds no method: nothing is called
// and the alert says the plug-in is missing.
TEST_F(CmiFunctions, NoDescriptorFindsNothing) {
    SfServices s;
    s.qplux_method_desc_init = []() -> QpluxMethodDesc* { return nullptr; };
    evsf_set_services(&s);
    EXPECT_EQ(take_text(run("CMIGetUserID", {})), "");
    EXPECT_TRUE(bridge().calls.empty());
    EXPECT_EQ(alerts(), 1u);
}

}  // namespace
}  // namespace cmitest
