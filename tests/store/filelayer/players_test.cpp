// Asking other players' main windows whether a file is open there.
#include <cstring>

#include "filelayer_fixture.h"
#include "platform/backend/backend.h"
#include "platform/win/win.h"

namespace {

// A stand-in player main window: it answers message 1036 from a table of
// paths it has open, and records what it was asked.
struct Player {
    static inline std::string open_path;
    static inline pf::LRESULT answer_other = 2;
    static inline int asked = 0;

    static pf::LRESULT proc(pf::HWND h, pf::UINT msg, pf::WPARAM wp, pf::LPARAM lp) {
        if (msg != 1036) return pf::DefWindowProc(h, msg, wp, lp);
        ++asked;
        char name[300] = {};
        pf::GlobalGetAtomName(static_cast<pf::ATOM>(wp), name, sizeof name);
        return std::strcmp(name, open_path.c_str()) == 0 ? 0x70001 : answer_other;
    }
};

class OtherPlayers : public l6test::FileLayer {
protected:
    void SetUp() override {
        FileLayer::SetUp();
        pf::backend_install(pf::backend_create_headless(320, 200));
        Player::asked = 0;
        Player::answer_other = 2;
        for (const char* cls : {"LMWMainClass", "SomethingElse"}) {
            pf::WNDCLASS wc;
            wc.lpfnWndProc = Player::proc;
            wc.lpszClassName = cls;
            ASSERT_NE(pf::RegisterClass(&wc), 0);
        }
    }
    static pf::HWND make(const char* cls) {
        return pf::CreateWindow(cls, "", pf::WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    }
};

TEST_F(OtherPlayers, OnlyPlayerMainWindowsAreAskedAndTheLowWordCounts) {
    l6test::Spec s("C:\\Course\\Piece.l6r");
    EXPECT_EQ(fs_is_open_elsewhere(s, 0), 0);   // nobody to ask
    Player::open_path = "C:\\Course\\Piece.l6r";
    ASSERT_NE(make("SomethingElse"), 0u);
    EXPECT_EQ(fs_is_open_elsewhere(s, 0), 0);
    EXPECT_EQ(Player::asked, 0);   // other classes are not asked
    ASSERT_NE(make("LMWMainClass"), 0u);
    EXPECT_EQ(fs_is_open_elsewhere(s, 0), 32);
    EXPECT_EQ(Player::asked, 1);
    l6test::Spec other("C:\\Course\\Other.l6r");
    EXPECT_EQ(fs_is_open_elsewhere(other, 0), 0);
    Player::answer_other = 0x10000;   // low word 0: counts only with the flag
    EXPECT_EQ(fs_is_open_elsewhere(other, 0), 0);
    EXPECT_EQ(fs_is_open_elsewhere(other, 1), 32);
    EXPECT_EQ(pf::GlobalFindAtom("C:\\Course\\Other.l6r"), 0);   // the atom is deleted again
}

}  // namespace
