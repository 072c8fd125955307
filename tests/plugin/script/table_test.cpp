// Method tables: what a msgTable declares, the help texts, the alerts of
// refused tables, the start-up hooks, and the entry parser that external
// events use without markers.
#include "interact/eevt.h"
#include "plugin/veakdict.h"
#include "qpluxfix.h"

namespace table_test_t {

using namespace qpluxtest;

// The class id under which this file's tables are loaded; neither of the fixture's two providers
// uses it.
const VeaGuid kSomeClass = VEA_GUID_INIT(0x7E1A0031u, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0x01);

// Loads a table with no registration behind it. The length leaves out the NUL. The result is 1 for
// a table that was taken and 0 for one that was refused.
int load(const std::string& text) {
    return qplux_load_text(text.c_str(), static_cast<uint32_t>(text.size()), nullptr, "", &kSomeClass);
}

// Finds the method by its declared name, with case mattering, and returns its help text. A miss
// gives a text in brackets, so a failed comparison shows whether the plug-in or the method was not
// found.
std::string help_of(const char* plugin, const char* method) {
    int p = -1;
    if (qplux_find_plugin(plugin, &p) != VEA_OK) return "(no plug-in)";
    for (int m = 0; m < qplux_plugin_method_count(p); ++m) {
        char name[256], help[QPLUX_HELP_MAX];
        qplux_desc_name(qplux_plugin_method(p, m), name, sizeof name);
        qplux_desc_help(qplux_plugin_method(p, m), help, sizeof help);
        if (std::string(name) == method) return help;
    }
    return "(no method)";
}

// The pointer leads into the loaded plug-in's own method list, so the caller does not free it. It
// is null when either name is unknown.
const QpluxMethod* method_of(const char* plugin, const char* method) {
    int p = -1;
    if (qplux_find_plugin(plugin, &p) != VEA_OK) return nullptr;
    for (int m = 0; m < qplux_plugin_method_count(p); ++m) {
        char name[256];
        qplux_desc_name(qplux_plugin_method(p, m), name, sizeof name);
        if (std::string(name) == method) return qplux_plugin_method(p, m);
    }
    return nullptr;
}

// Reads the types through the method's own ops. A null method gives an empty list instead of a
// crash.
std::vector<int16_t> types_of(const QpluxMethod* m) {
    std::vector<int16_t> out;
    for (int i = 0; m && i < m->arg_count; ++i) out.push_back(m->ops->get_arg_type(m, i));
    return out;
}

using Types = std::vector<int16_t>;

TEST_F(Bridge, QpluxTableDeclaresKindsAndTypes) {
    // The marker decides the kind: "+" calls on the plug-in itself, "*" is global and none means
    // an instance. "me" has no type word, yet as the first argument of a method that is not global
    // it is read as the object.
    ASSERT_EQ(load("Plux decl\nnew me\n+count me\n*plus integer a, integer b\nadd me, any x\nuntyped me, y\n"), 1);
    struct Case {
        const char* method;
        int16_t kind;
        int16_t index;
        Types types;
    } cases[] = {
        {"new", QPLUX_INSTANCE, 0, {QPLUX_OBJECT}},
        {"count", QPLUX_PLUGIN, 1, {QPLUX_OBJECT}},
        {"plus", QPLUX_GLOBAL, 2, {QPLUX_INTEGER, QPLUX_INTEGER}},
        {"add", QPLUX_INSTANCE, 3, {QPLUX_OBJECT, QPLUX_ANY}},
        // A name without a type word after the first argument is "any".
        {"untyped", QPLUX_INSTANCE, 4, {QPLUX_OBJECT, QPLUX_ANY}},
    };
    for (const Case& c : cases) {
        const QpluxMethod* m = method_of("decl", c.method);
        ASSERT_NE(m, nullptr) << c.method;
        EXPECT_EQ(m->kind, c.kind) << c.method;
        // The index counts entries of all kinds together, so "plus" is 2 although it is the first
        // global method.
        EXPECT_EQ(m->index, c.index) << c.method;
        EXPECT_EQ(types_of(m), c.types) << c.method;
    }
    // The search for a global name ignores case, but it does not find "add", which belongs to
    // instances.
    EXPECT_EQ(qplux_find_global_method("PLUS", nullptr, nullptr), VEA_OK);
    EXPECT_EQ(qplux_find_global_method("add", nullptr, nullptr), VEA_E_NO_ENTRY);
    EXPECT_TRUE(variants().empty());
}

// Tables stay loaded from one case to the next, so the order matters: the last case is refused
// because "Upper" was taken just before it, which also shows that plug-in names are compared
// without case.
TEST_F(Bridge, QpluxTableRefusals) {
    struct Case {
        const char* text;
        int loaded;
        std::vector<int> variants;
    } cases[] = {
        // A first entry other than "new" loads nothing, without an alert.
        {"plux first\nadd me, integer a\nnew me\n", 0, {}},
        // "new" must take the object first.
        {"plux typed\nnew integer a\n", 0, {}},
        {"-- no header\nnew me\n", 0, {13}},
        {"plux\nnew me\n", 0, {13}},
        // An entry without a method name refuses the table.
        {"plux broken\nnew me\n, x\n", 0, {9}},
        // A capitalised header with a comment is accepted.
        {"PLUX Upper -- the header's comment\nnew me\n", 1, {}},
        // A name that is loaded already.
        {"plux upper\nnew me\n", 0, {10}},
    };
    for (const Case& c : cases) {
        // Cleared per case so that each list of variants belongs to one table; an empty list means
        // that the table was refused, or taken, without a word.
        g_alerts.clear();
        EXPECT_EQ(load(c.text), c.loaded) << c.text;
        EXPECT_EQ(variants(), c.variants) << c.text;
    }
}

TEST_F(Bridge, QpluxTableCommentsAndBlankLinesAreNotEntries) {
    // Empty lines, lines of blanks, comment lines and CR LF endings all lie between the entries.
    // None of them may use up an index, or "second" would come out above 1 and the plug-in's calls
    // would reach the wrong method.
    ASSERT_EQ(load("plux gaps\n\n-- a comment line\r\n\r\nnew me\n   \n  -- another\nsecond me\n\n\nthird me\n"), 1);
    EXPECT_EQ(method_of("gaps", "second")->index, 1);
    EXPECT_EQ(method_of("gaps", "third")->index, 2);
    int p = -1;
    ASSERT_EQ(qplux_find_plugin("gaps", &p), VEA_OK);
    EXPECT_EQ(qplux_plugin_method_count(p), 3);
}

TEST_F(Bridge, QpluxTableDuplicateGlobalIsReportedOnce) {
    ASSERT_EQ(load("plux one\nnew me\n*shared integer a\n"), 1);
    // A duplicate global name costs the second table that one entry and not the load, so the
    // result is still 1.
    ASSERT_EQ(load("plux two\nnew me\n*shared any b\n*other\n"), 1);
    EXPECT_EQ(variants(), std::vector<int>{11});
    ASSERT_EQ(g_alert_texts.size(), 1u);
    EXPECT_NE(g_alert_texts[0].find("\"shared\", previously defined in Plux \"one\", found and ignored in Plux \"two\""),
              std::string::npos)
        << g_alert_texts[0];
    // The first one keeps the name.
    QpluxMethod m;
    // The descriptor is made ready before the search fills it and is given back with
    // qplux_method_desc_done at the end.
    qplux_method_desc_init(&m);
    ASSERT_EQ(qplux_find_global_method("shared", &m, nullptr), VEA_OK);
    // Plux one declared an integer and Plux two an "any", so the type tells which of the two
    // entries was kept.
    EXPECT_EQ(types_of(&m), Types{QPLUX_INTEGER});
    qplux_method_desc_done(&m);
}

TEST_F(Bridge, QpluxHelpTexts) {
    // The entries cover the forms a help text can take: the two functions for creating and
    // deleting, a global call, a call on an object and one on the plug-in. In "sum" the second
    // argument has a type but no name, so it shows as the quoted type.
    ASSERT_EQ(load("plux tips\nnew me, integer start\nforget me\n*sum integer a, string\n"
                   "*noted integer a -- adds one\nrest me, integer a, * more\nadd me, integer a, object o\n"
                   "+mine me, object o\n"),
              1);
    struct Case {
        const char* method;
        const char* help;
    } cases[] = {
        {"new", "NewObject(\"tips\", start)  -- create a new instance of Plux tips"},
        {"forget", "DeleteObject(object)  -- delete an instance of Plux tips"},
        {"sum", "sum(a, \"string\")"},
        {"noted", "noted(a) -- adds one"},
        {"rest", "CallObject(object, \"rest\", a[, *])"},
        {"add", "CallObject(object, \"add\", a, object)"},
        {"mine", "CallParentObject(\"tips\", \"mine\", tips)"},
    };
    // The object that a method is called on is not listed again among the arguments: "add me,
    // integer a, object o" shows a and object after the method name.
    for (const Case& c : cases) EXPECT_EQ(help_of("tips", c.method), c.help) << c.method;
    // "new" and "forget" read as the functions that stand for them.
    const QpluxMethod* m = method_of("tips", "new");
    char shown[64];
    // The display name is what a reader sees, while the lookup above still goes by the declared
    // "new". The two flags mark these methods so that they can be told from ordinary ones.
    m->ops->get_display_name(m, shown, sizeof shown);
    EXPECT_STREQ(shown, "NewObject");
    EXPECT_EQ(m->new_flag, 1u);
    EXPECT_EQ(method_of("tips", "forget")->forget_flag, 1u);
}

TEST_F(Bridge, QpluxTheCalculatorsTableIsLoadedAndTheFunctionsAreJoined) {
    int p = -1;
    // The table came in through the calculator's registration during SetUp, not through load().
    // Asking for "TCALC" shows again that case does not matter.
    ASSERT_EQ(qplux_find_plugin("TCALC", &p), VEA_OK);
    EXPECT_EQ(qplux_plugin_method_count(p), 11);
    EXPECT_EQ(help_of("tcalc", "add"), "CallObject(object, \"add\", a, b) -- adds both to the total");
    for (int id : {31199, 31200, 31201, 31202}) {
        const SystemFunctionEntry* e = evsf_entry(id);
        ASSERT_NE(e, nullptr);
        // A system function may return an integer or a value, so one handler of the two is enough
        // for the entry to count as joined.
        EXPECT_TRUE(e->handler.integer || e->handler.value) << id;
    }
    // The script side reaches the bridge through these function pointers; one left null would mean
    // that starting the host had not joined that service.
    const SfServices& s = evsf_services();
    EXPECT_TRUE(s.qplux_method_desc_init && s.qplux_method_desc_done && s.qplux_find_global_method &&
                s.qplux_call_method);
    ASSERT_TRUE(eevt_host()->parse_entry);
}

TEST_F(Bridge, QpluxEventEntriesAreReadWithoutMarkers) {
    // Three things to read in a row: lines to pass over, a good entry, and an entry whose name is
    // missing before the comma.
    const char table[] = "\n-- events\nclicked integer x, y -- a click\n, star any a\n";
    int32_t offset = 0;
    EventDescription d;
    // offset starts at 0 and is moved past what was read, so the second call below goes on with
    // the line after "clicked". The length leaves out the table's NUL.
    ASSERT_EQ(eevt_host()->parse_entry(table, static_cast<int32_t>(sizeof table - 1), &offset, &d), 1);
    EXPECT_STREQ(d.name, "clicked");
    EXPECT_EQ(d.arg_count, 2);
    EXPECT_EQ(d.arg_types[0], QPLUX_INTEGER);
    EXPECT_EQ(d.arg_types[1], QPLUX_ANY);   // no object first without markers
    // The description is put together from the name, the argument names without their types, and
    // the entry's comment.
    EXPECT_STREQ(d.description, "clicked(x, y) -- a click");
    // An entry without a name is refused.
    EventDescription e;
    // A refused entry returns 0 and raises variant 9, the same alert as for a method table with a
    // nameless entry.
    EXPECT_EQ(eevt_host()->parse_entry(table, static_cast<int32_t>(sizeof table - 1), &offset, &e), 0);
    EXPECT_EQ(variants(), std::vector<int>{9});
}

}  // namespace table_test_t

namespace table_test_t {

// A registration record whose "msgTable" lost its NUL (a damaged record)
// is passed over; the same text whole is loaded.
TEST_F(Bridge, QpluxTableWithoutItsNulIsPassedOver) {
    VeaRuntime* rt = vea_get_callback();
    const VeaGuid scripting = VEA_IID_SCRIPTING;
    // The damaged round has to come first. Once "nonul" is loaded, a second table of that name
    // would be refused as a duplicate, and the result 0 would prove nothing about the NUL.
    for (bool damaged : {true, false}) {
        VeaDict* reg = veak_dict_new(veak_runtime_allocator(rt), rt->keys, 4);
        ASSERT_NE(reg, nullptr);
        const char text[] = "plux nonul\nnew me\n";
        // sizeof counts the NUL, so the stored text is whole at this point; the damage is done to
        // the stored copy afterwards.
        ASSERT_EQ(reg->vt->Put(reg, VEA_TYPE_TEXT, text, sizeof text, "msgTable"), VEA_OK);
        ASSERT_EQ(reg->count, 1);
        VeaDictEntry& e = reg->entries[0];
        ASSERT_GT(e.size, 4);
        // Overwrites the last byte, the NUL, so the text no longer ends within its stored size.
        if (damaged) static_cast<char*>(e.value.block)[e.size - 1] = 'x';
        EXPECT_EQ(qplux_load_plugin(reg, "", &kSomeClass, &scripting), damaged ? 0 : 1);
        EXPECT_EQ(qplux_find_plugin("nonul", nullptr), damaged ? VEA_E_NO_ENTRY : VEA_OK);
        // Puts the NUL back before the record is released, so that it is whole again when it is
        // freed.
        if (damaged) static_cast<char*>(e.value.block)[e.size - 1] = '\0';
        reg->vt->Release(reg);
    }
    // A record without its NUL is passed over silently, unlike the refused tables that raise an
    // alert.
    EXPECT_TRUE(variants().empty());
}

}  // namespace table_test_t
