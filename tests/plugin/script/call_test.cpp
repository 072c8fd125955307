// Calls: objects made, called and deleted by id, the argument count and
// conversion rules, the call record a plug-in receives, results checked
// like every value from a plug-in, the system functions and their refusal
// in a run that does not trust its host, and forgetting objects.
#include "qpluxfix.h"
#include "script/exvevt.h"
#include "store/fsp.h"
#include "store/open.h"

namespace call_test_t {

using namespace qpluxtest;

// These tests drive the plug-in bridge from the script side: they make an object by plug-in name,
// call methods by object id, by plug-in or globally, and then delete or forget it. Two plug-ins
// serve as targets: the calculator, whose running totals show which object was reached, and the
// spy, whose recorded calls show the exact arguments delivered. Failures do not throw; they give 0
// and raise an alert, so many tests end by comparing the list of alert variants in the order
// raised. That list grows through a test, so a later check includes earlier alerts unless the test
// clears them.
int32_t make_spy() { return qplux_new_object("spy", 0, nullptr); }

TEST_F(Bridge, QpluxCallObjectsKeepTheirOwnTotals) {
    int32_t a = make_calc(10), b = make_calc(100);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    // The object starts at 10, so adding 1 and 2 gives 13. The other starts at 100 and reaches
    // 110, and the capitals in its call show that method names match in either case.
    EXPECT_EQ(call_int(a, "add", {integer(1), integer(2)}), 13);
    EXPECT_EQ(call_int(b, "ADD", {integer(5), integer(5)}), 110);
    EXPECT_EQ(call_int(a, "total"), 13);
    EXPECT_EQ(call_int(b, "settotal", {integer(7)}), 7);
    EXPECT_EQ(call_int(b, "total"), 7);
    EXPECT_TRUE(variants().empty());
}

TEST_F(Bridge, QpluxCallDeletedIdIsReported) {
    int32_t a = make_calc(1);
    qplux_delete_object(a);
    EXPECT_EQ(call_int(a, "total"), 0);
    // The failed call gives 0, which could also be a real total, so the alert is what tells a
    // deleted object from an empty one.
    EXPECT_EQ(variants(), std::vector<int>{6});
    ASSERT_EQ(g_alert_texts.size(), 1u);
    EXPECT_NE(g_alert_texts[0].find("CallObject() of function \"total\""), std::string::npos) << g_alert_texts[0];
}

TEST_F(Bridge, QpluxCallMissingArgumentsAreZeros) {
    // add declares the object and two integers; only the object is given.
    int32_t a = make_calc(4);
    // The call goes ahead despite the shortage: 4 + 0 + 0 leaves 4. The object itself counts as an
    // argument, which is why the alert says 1 given and 3 wanted.
    EXPECT_EQ(call_int(a, "add"), 4);
    EXPECT_EQ(variants(), std::vector<int>{4});
    ASSERT_EQ(g_alert_texts.size(), 1u);
    EXPECT_NE(g_alert_texts[0].find("\"add\".  Got 1 but wanted 3."), std::string::npos) << g_alert_texts[0];
    // A global method with three declared and one given.
    g_spy_calls.clear();
    ScriptValue one = integer(9), r;
    // The one given value, 9, keeps its place and the two missing ones are filled with integer
    // zeros behind it.
    qplux_call_method(&r, 1, QPLUX_GLOBAL, nullptr, "three", 0, &one);
    ASSERT_EQ(g_spy_calls.size(), 1u);
    const SpyCall& c = g_spy_calls[0];
    ASSERT_EQ(c.argc, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.argv[i].type, static_cast<uint32_t>(VEA_VALUE_INTEGER));
    EXPECT_EQ(c.argv[0].payload, 9u);
    EXPECT_EQ(c.argv[1].payload, 0u);
    EXPECT_EQ(c.argv[2].payload, 0u);
    // One alert for each of the two short calls; both were still carried out.
    EXPECT_EQ(variants(), (std::vector<int>{4, 4}));
}

TEST_F(Bridge, QpluxCallRestConvertsEverySurplusArgument) {
    ScriptValue r;
    std::vector<ScriptValue> args = {text("a"), integer(1), text("b"), integer(22)};
    qplux_call_method(&r, 4, QPLUX_GLOBAL, nullptr, "concat", 0, args.data());
    EXPECT_EQ(text_of(&r), "a1b22");
    ev_value_free(&r);
    // Integer first, then anything: every surplus argument arrives.
    g_spy_calls.clear();
    // Only the first parameter is declared an integer, so the text "5" is converted, while each
    // later value arrives in its own type: text, integer, text.
    std::vector<ScriptValue> more = {text("5"), text("x"), integer(3), text("y")};
    qplux_call_method(&r, 4, QPLUX_GLOBAL, nullptr, "rest", 0, more.data());
    ASSERT_EQ(g_spy_calls.size(), 1u);
    const SpyCall& c = g_spy_calls[0];
    ASSERT_EQ(c.argc, 4);
    EXPECT_EQ(c.argv[0].type, static_cast<uint32_t>(VEA_VALUE_INTEGER));   // "5" became 5
    EXPECT_EQ(c.argv[0].payload, 5u);
    EXPECT_EQ(c.argv[1].type, static_cast<uint32_t>(VEA_VALUE_STRING));
    EXPECT_EQ(c.argv[2].type, static_cast<uint32_t>(VEA_VALUE_INTEGER));
    EXPECT_EQ(c.argv[3].type, static_cast<uint32_t>(VEA_VALUE_STRING));
    EXPECT_TRUE(variants().empty());
    // The call leaves the argument values with the caller, so the texts have to be freed here,
    // after the last use.
    for (ScriptValue& v : args) ev_value_free(&v);
    for (ScriptValue& v : more) ev_value_free(&v);
}

TEST_F(Bridge, QpluxCallPointStaysAndRectIsConverted) {
    int32_t s = make_spy();
    ASSERT_NE(s, 0);
    g_spy_calls.clear();
    // Both given as text: the point is passed as it is, the rect converted.
    std::vector<ScriptValue> args = {text("1,2"), text("1,2,3,4")};
    ScriptValue r;
    // The id is passed separately from the two arguments, yet the spy receives three values,
    // because the bridge puts the object in front.
    qplux_call_method(&r, 2, QPLUX_INSTANCE, nullptr, "look", s, args.data());
    ASSERT_EQ(g_spy_calls.size(), 1u);
    const SpyCall& c = g_spy_calls[0];
    ASSERT_EQ(c.argc, 3);
    EXPECT_TRUE(c.target_ok);
    // Value 0 is the object's id, never an address.
    EXPECT_EQ(c.argv[0].type, static_cast<uint32_t>(VEA_VALUE_INTEGER));
    EXPECT_EQ(static_cast<int32_t>(c.argv[0].payload), s);
    EXPECT_EQ(c.argv[1].type, static_cast<uint32_t>(VEA_VALUE_STRING));
    EXPECT_EQ(c.argv[2].type, static_cast<uint32_t>(VEA_VALUE_RECT));
    for (ScriptValue& v : args) ev_value_free(&v);
    ev_value_free(&r);
}

TEST_F(Bridge, QpluxCallParentRunsOnTheOwnObject) {
    ScriptValue r;
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    EXPECT_EQ(ev_get_int(&r), 1);
    // The count goes on from 1 to 2, so both calls reached the same own object and the plug-in's
    // name matches whatever its case.
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "TCalc", "count", 0, nullptr);
    EXPECT_EQ(ev_get_int(&r), 2);
    g_spy_calls.clear();
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "spy", "look", 0, nullptr);
    ASSERT_EQ(g_spy_calls.size(), 1u);
    EXPECT_EQ(g_spy_calls[0].argv[0].payload, 0u);   // the own object has id 0
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "nosuch", "count", 0, nullptr);
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "nosuch", 0, nullptr);
    EXPECT_EQ(ev_get_int(&r), 0);
    // The two good counts raise nothing. The spy's look without its arguments gives 4, the unknown
    // plug-in 2, and the unknown method of a known plug-in 5.
    EXPECT_EQ(variants(), (std::vector<int>{4, 2, 5}));
}

TEST_F(Bridge, QpluxCallABadResultBecomesZero) {
    ScriptValue r;
    qplux_call_method(&r, 0, QPLUX_GLOBAL, nullptr, "bad", 0, nullptr);
    // The type is checked as well, because reading a value of another type as an integer could
    // also give 0.
    EXPECT_EQ(ev_type(&r), EV_INT);
    EXPECT_EQ(ev_get_int(&r), 0);
}

TEST_F(Bridge, QpluxNewObjectOfAnUnknownPlugin) {
    EXPECT_EQ(qplux_new_object("nosuch", 0, nullptr), 0);
    EXPECT_EQ(variants(), std::vector<int>{2});
    ASSERT_EQ(g_alert_texts.size(), 1u);
    EXPECT_NE(g_alert_texts[0].find("\"nosuch\" needed by function \"NewObject\""), std::string::npos)
        << g_alert_texts[0];
}

TEST_F(Bridge, QpluxReportsStopAfterTheSecondButton) {
    // The alert is answered with the second button, which turns reports off. The second failure
    // still returns 0 but adds no alert, so only one variant is listed.
    g_answer = 2;
    EXPECT_EQ(qplux_new_object("nosuch", 0, nullptr), 0);
    EXPECT_EQ(qplux_new_object("nosuch", 0, nullptr), 0);
    EXPECT_EQ(variants(), std::vector<int>{2});
    EXPECT_EQ(qplux_reports(), 0);
}

TEST_F(Bridge, QpluxSystemFunctions) {
    ScriptValue args[4] = {text("tcalc"), integer(40)};
    ScriptValue r;
    // Here 31199 makes an object, 31201 calls a method on it, 31202 calls the plug-in's own object
    // and 31200 deletes. The count passed says how many entries of the array are in use, so the
    // array may be longer.
    evsf_call(0, 31199, 2, args, &r);
    int32_t id = ev_get_int(&r);
    ASSERT_NE(id, 0);
    ScriptValue call[4] = {integer(id), text("add"), integer(1), integer(1)};
    evsf_call(0, 31201, 4, call, &r);
    // 40 from the creation plus 1 and 1.
    EXPECT_EQ(ev_get_int(&r), 42);
    ScriptValue parent[2] = {text("tcalc"), text("count")};
    evsf_call(0, 31202, 2, parent, &r);
    EXPECT_EQ(ev_get_int(&r), 1);
    // Taken as a base so that only the difference counts, whatever number of forgets came before.
    int forgets = tp_calc_forgets();
    ScriptValue del[1] = {integer(id)};
    evsf_call(0, 31200, 1, del, &r);
    EXPECT_EQ(tp_calc_forgets(), forgets + 1);
    EXPECT_EQ(call_int(id, "total"), 0);   // gone: variant 6
    EXPECT_EQ(variants(), std::vector<int>{6});
    // Only the text values are freed; integers hold nothing to release.
    for (ScriptValue* v : {&args[0], &call[1], &parent[0], &parent[1]}) ev_value_free(v);
}

TEST_F(Bridge, QpluxSystemFunctionsRefuseInANonTrustingRun) {
    // Made while the run still trusts its host, so that the refusals below cannot be put down to a
    // missing object.
    int32_t id = make_calc(3);
    inet_test_set_trust_mode(1);
    int forgets = tp_calc_forgets();
    ScriptValue r;
    ScriptValue n[1] = {text("tcalc")};
    evsf_call(0, 31199, 1, n, &r);
    EXPECT_EQ(ev_get_int(&r), 0);
    ScriptValue call[2] = {integer(id), text("total")};
    evsf_call(0, 31201, 2, call, &r);
    EXPECT_EQ(ev_get_int(&r), 0);
    ScriptValue parent[2] = {text("tcalc"), text("count")};
    evsf_call(0, 31202, 2, parent, &r);
    EXPECT_EQ(ev_get_int(&r), 0);
    ScriptValue del[1] = {integer(id)};
    evsf_call(0, 31200, 1, del, &r);
    // The refused delete is judged by its effect: no forget reached the calculator.
    EXPECT_EQ(tp_calc_forgets(), forgets);
    int refusals = 0;
    // Each comparison adds 1 or 0, so this counts the alerts with this number and variant, one for
    // each of the four system functions tried.
    for (const Alert& a : g_alerts) refusals += a.number == 240 && a.variant == 10;
    EXPECT_EQ(refusals, 4);
    // Trust is restored before the direct call, which then finds the object with its starting
    // total of 3.
    inet_test_set_trust_mode(0);
    EXPECT_EQ(call_int(id, "total"), 3);   // untouched
    for (ScriptValue* v : {&n[0], &call[1], &parent[0], &parent[1]}) ev_value_free(v);
}

TEST_F(Bridge, QpluxTrackingFunctionsFindGlobalMethods) {
    const SfServices& s = evsf_services();
    QpluxMethodDesc* d = s.qplux_method_desc_init();
    ASSERT_NE(d, nullptr);
    void* own = nullptr;
    EXPECT_EQ(s.qplux_find_global_method("sum", d, &own), 0);
    ASSERT_NE(own, nullptr);
    // The lookup hands out a reference to the plug-in's own object, which the caller must release.
    static_cast<VeaUnknown*>(own)->vt->Release(static_cast<VeaUnknown*>(own));
    EXPECT_EQ(d->arg_count, 2);
    // Null is passed for the object here, since a failed lookup has none to hand out.
    EXPECT_NE(s.qplux_find_global_method("nosuch", d, nullptr), 0);
    s.qplux_method_desc_done(d);
    ScriptValue args[2] = {integer(2), integer(3)}, r;
    EXPECT_EQ(s.qplux_call_method(&r, 2, 0, nullptr, "sum", 0, args), 0);
    EXPECT_EQ(ev_get_int(&r), 5);
}

// ---- forgetting ---------------------------------------------------------------------------

TEST_F(Bridge, QpluxDeleteObjectSendsForgetWithReportsOff) {
    int32_t s = make_spy();
    // Cleared after the spy is made, so that the one record expected below can only come from the
    // deletion.
    g_spy_calls.clear();
    qplux_delete_object(s);
    ASSERT_EQ(g_spy_calls.size(), 1u);
    EXPECT_EQ(g_spy_calls[0].method, SPY_FORGET);
    EXPECT_EQ(g_spy_calls[0].reports, 0);
    // Reports were off only while the forget was being delivered: the spy saw 0, and afterwards
    // the setting is 1 again.
    EXPECT_EQ(qplux_reports(), 1);
    qplux_delete_object(s);   // once only
    qplux_delete_object(0);
    EXPECT_EQ(g_spy_calls.size(), 1u);
}

TEST_F(Bridge, QpluxDeletingTheRunStateKeepsOwnObjects) {
    int32_t a = make_calc(1), b = make_calc(2);
    ScriptValue r;
    // Brings the own object into use with a count of 1, which the later count of 2 builds on.
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    int forgets = tp_calc_forgets();
    const ExvarObjectHooks* h = exvar_get_object_hooks();
    ASSERT_TRUE(h->forget);
    h->forget(1);
    // Two forgets, for a and b; the own object, also in use by now, gets none.
    EXPECT_EQ(tp_calc_forgets(), forgets + 2);
    EXPECT_EQ(call_int(a, "total"), 0);
    EXPECT_EQ(call_int(b, "total"), 0);
    // Drops the alerts of the two calls on forgotten ids, so that the final check sees only the
    // one for c.
    g_alerts.clear();
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    EXPECT_EQ(ev_get_int(&r), 2);   // the own object kept its count
    // Closing a piece without keeping objects forgets them the same way.
    int32_t c = make_calc(3);
    close_current_piece(0);
    EXPECT_EQ(call_int(c, "total"), 0);
    EXPECT_EQ(variants(), std::vector<int>{6});
}

TEST_F(Bridge, QpluxShutDownForgetsEverything) {
    make_calc(1);
    make_calc(2);
    ScriptValue r;
    qplux_call_method(&r, 0, QPLUX_PLUGIN, "tcalc", "count", 0, nullptr);
    int forgets = tp_calc_forgets();
    qplux_shutdown();
    // Only the two numbered objects add to the count, although the call above used the own object
    // as well.
    EXPECT_EQ(tp_calc_forgets(), forgets + 2);
    EXPECT_EQ(qplux_plugin_count(), 0);
}

// ---- loaded functions -----------------------------------------------------------------------

TEST_F(Bridge, QpluxLoadedFunctions) {
    const VeaGuid cls = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x02);
    const char table[] = "plux kinds\nnew me\n*kinds integer a, float b, string c, symbol d, * e\n"
                         "*more object o, any a, boolean b, rect r, point p, list l\n";
    // The size leaves out the terminating zero, so the loader has to go by the length it is given.
    ASSERT_EQ(qplux_load_text(table, sizeof table - 1, nullptr, "C:\\PLUX\\KINDS.P32", &cls), 1);
    // In order: integer 8, float 5, then 18 for string, symbol and the rest marker alike. Index 5
    // lies past the last parameter and gives 255.
    const int kinds[] = {8, 5, 18, 18, 18, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(qplux_global_arg_kind("kinds", i), kinds[i]) << i;
    // A declared object takes a place like any other parameter, so index 0 is the object and index
    // 6 is the first one past the end.
    const int more[] = {11, 11, 0, 0, 0, 0, 255};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(qplux_global_arg_kind("more", i), more[i]) << i;
    EXPECT_EQ(qplux_global_arg_kind("nosuch", 0), 255);
    EXPECT_EQ(qplux_global_arg_kind("kinds", -1), 255);
    EXPECT_EQ(qplux_global_arg_count("more"), 6);
    EXPECT_EQ(qplux_global_arg_count("nosuch"), 0);
    FileSpec* spec = qplux_global_file_spec("kinds");
    ASSERT_NE(spec, nullptr);
    // A spec that was found belongs to the caller until released; for an unknown name there is
    // only null.
    fsp_release(spec);
    EXPECT_EQ(qplux_global_file_spec("nosuch"), nullptr);

    // The "X" prototype marks a Plux function; its plug-in's name follows.
    const uint8_t plux[] = {'X', 't', 'c', 'a', 'l', 'c', 0};
    // Has no terminating zero, unlike the one above, so the plug-in's name must be bounded by the
    // length passed; the alert checked at the end shows it as "gone".
    const uint8_t missing[] = {'X', 'g', 'o', 'n', 'e'};
    const uint8_t user[] = {'U', 0};
    EXPECT_TRUE(qplux_is_plux_function(plux, sizeof plux));
    EXPECT_FALSE(qplux_is_plux_function(user, sizeof user));
    EXPECT_FALSE(qplux_is_plux_function(plux, 0));
    ScriptValue args[2] = {integer(20), integer(22)}, r;
    // The prototype does not mark a Plux function, but "sum" is a known global method, so it is
    // called all the same: 20 + 22 = 42.
    EXPECT_EQ(qplux_call_loaded_function("sum", user, sizeof user, &r, 2, args), 1);
    EXPECT_EQ(ev_get_int(&r), 42);
    // With an "X" prototype the call returns 1, meaning handled, even though it fails: first with
    // variant 5 for the method, then with 2 for the plug-in. Without the mark an unknown name
    // returns 0 and raises no alert.
    EXPECT_EQ(qplux_call_loaded_function("nosuch", plux, sizeof plux, &r, 0, nullptr), 1);
    EXPECT_EQ(qplux_call_loaded_function("nosuch", missing, sizeof missing, &r, 0, nullptr), 1);
    EXPECT_EQ(qplux_call_loaded_function("nosuch", user, sizeof user, &r, 0, nullptr), 0);
    EXPECT_EQ(variants(), (std::vector<int>{5, 2}));
    ASSERT_EQ(g_alert_texts.size(), 2u);
    EXPECT_NE(g_alert_texts[1].find("\"gone\" needed by function \"nosuch\""), std::string::npos) << g_alert_texts[1];
}

}  // namespace call_test_t
