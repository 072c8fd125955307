// Error numbers as text: the program table, the Windows table and the
// fall-back between them.
#include <string>

#include "shell/oserr.h"
#include "uifix.h"

namespace ut {
namespace {

// Checks the two lookups that turn an error number into words. oserr_get_program_text knows only
// the program's own numbers, while oserr_get_text also falls back to the Windows texts. Each
// returns a pointer to its own buffer, which the next call of the same lookup overwrites.
TEST(ErrorTexts, ProgramAndWindowsCodes) {
    struct Case {
        int code;
        const char* program;   // oserr_get_program_text
        const char* any;       // oserr_get_text
    };
    // Codes such as 2 and 108 are known only to the Windows table, so the two columns differ. For
    // 4 and 5000 the program's text serves both lookups. Where neither table has the code, as with
    // 8004 and -1, both put the number itself into the text. Different codes may share one text,
    // as 5005 and 5007 do.
    const Case cases[] = {
        {0, "no error", "no error"},
        {2, "unknown error (2)", "no such file or directory"},
        {4, "too many open files", "too many open files"},
        {8, "unknown error (8)", "computer memory is full"},
        {30, "unknown error (30)", "bad file handle or attempt to write to read-only file"},
        {108, "unknown error (108)", "disk is write-protected"},
        {5000, "file is damaged or not an Lumora file", "file is damaged or not an Lumora file"},
        {5005, "LMM file format too old (or new)", "LMM file format too old (or new)"},
        {5007, "LMM file format too old (or new)", "LMM file format too old (or new)"},
        {5011, "internal error (ERR_REC_TOO_BIG)", "internal error (ERR_REC_TOO_BIG)"},
        {7004, "resource error", "resource error"},
        {8004, "unknown error (8004)", "unknown error (8004)"},
        {8009, "Plux failed", "Plux failed"},
        {8020, "The Lumora Web Player cannot write to the local hard disk when in non-trusting mode",
         "The Lumora Web Player cannot write to the local hard disk when in non-trusting mode"},
        {-1, "unknown error (-1)", "unknown error (-1)"},
        {1118, "unknown error (1118)",
         "the filename format is incorrect, possibly because long filenames are not supported on this "
         "volume. Please use a valid name."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(oserr_get_program_text(c.code), c.program);
        EXPECT_STREQ(oserr_get_text(c.code), c.any);
    }
}

TEST(ErrorTexts, EachLookupKeepsItsOwnBuffer) {
    const char* a = oserr_get_text(2);
    const char* b = oserr_get_program_text(5000);
    // Both texts are checked before the third lookup, because that one replaces what b points to.
    EXPECT_STREQ(a, "no such file or directory");
    EXPECT_STREQ(b, "file is damaged or not an Lumora file");
    const char* c = oserr_get_program_text(5001);
    // Pointers are compared here, not words. A caller that needs a text for longer must copy it
    // before the next call of the same lookup.
    EXPECT_EQ(b, c);   // the same lookup overwrites its buffer
    EXPECT_STREQ(a, "no such file or directory");
}

}  // namespace
}  // namespace ut
