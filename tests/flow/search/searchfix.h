// The search engine's world: a testkit piece opened with the registry and
// the Display executor's text wiring, the interactions library's matcher
// and word boundaries behind the system functions' hooks, and builders
// for Display icons with texts, signatures and keywords.
#pragma once
#include <string>
#include <vector>

#include "../sfgen/sffix.h"
#include "flow/fnd.h"
#include "flow/imidx.h"
#include "flow/stem.h"
#include "interact/match.h"
#include "testkit/sigindex.h"
#include "testkit/storedtext.h"

namespace kerntest {

class SearchWorld : public SfWorld {
protected:
    uint32_t next_graphic = 600;

    void SetUp() override {
        SfWorld::SetUp();
        ASSERT_EQ(stem_load_forms(), 1);
        match_install();
        imidx_install();
    }
    void TearDown() override {
        stem_free_forms();
        SfWorld::TearDown();
    }

    static std::vector<uint8_t> stored(const std::string& text) {
        tk::TkStoredText t;
        t.text = text;
        return tk::tk_stored_text(t, false);
    }

    // A Display icon whose graphic holds one text object per string.
    tk::TreeIcon& texts(tk::IconTree& t, uint16_t number, uint16_t parent, const std::vector<std::string>& strings,
                        int list = 2, uint8_t kind = kDisplay) {
        tk::PigBuilder b({0, 0, 200, 200});
        int16_t y = 0;
        for (const std::string& s : strings) {
            b.text({0, y, 200, static_cast<int16_t>(y + 20)}, stored(s));
            y = static_cast<int16_t>(y + 20);
        }
        const uint32_t object = next_graphic++;
        graphic(t, object, b.bytes());
        tk::TreeIcon& d = display(t, number, parent, DisplaySettings{static_cast<uint16_t>(object)}, list);
        d.kind = kind;
        return d;
    }

    static SearchRequest request(const std::string& text, NodeId scope = 0) {
        SearchRequest r;
        std::snprintf(r.text, sizeof r.text, "%s", text.c_str());
        r.mode = scope ? FND_MODE_SCOPE : FND_MODE_PIECE;
        r.start_icon = scope ? scope : id(1);
        r.search_text = 1;
        r.exclude_marked = 1;
        r.positions = 1;
        return r;
    }

    struct Hit {
        uint16_t icon;
        int32_t kind, start, end, ordinal;
        bool operator==(const Hit&) const = default;
    };
    // Every hit of a search, to the end of its walk.
    static std::vector<Hit> all_hits(const SearchRequest& r, SearchContext* out = nullptr) {
        SearchContext c;
        std::vector<Hit> hits;
        EXPECT_EQ(fnd_start(&c, &r), 1);
        for (int guard = 0; guard < 1000 && fnd_next(&c, &r); ++guard)
            hits.push_back({nd_number_of(c.found_icon), c.hit_kind, c.match_start, c.match_end, c.ordinal});
        if (out) *out = c;
        fnd_end(&c, &r);
        return hits;
    }
    static std::vector<uint16_t> icons_of(const std::vector<Hit>& hits) {
        std::vector<uint16_t> out;
        for (const Hit& h : hits) out.push_back(h.icon);
        return out;
    }
};

// Searches over a small walk of Displays, a Framework and its panes.
class SearchEngine : public SearchWorld {
protected:
    // Root Map 1: Display 2, Framework 3 (page Display 6, entry pane
    // Display 4, exit pane Display 5), Display 7 after it, then
    // Calculation 8 and Interaction 9; each Display says `text`.
    void build_walk(const std::string& text) {
        tk::IconTree t = tree();
        texts(t, 2, 1, {text});
        tk::tk_add_framework(t, 3, 1, "Frame");
        texts(t, 4, 3, {text}, 3);
        texts(t, 5, 3, {text}, 4);
        texts(t, 6, 3, {text});
        texts(t, 7, 1, {text});
        calc(t, 8, 1, "n := 1");
        texts(t, 9, 1, {text}, 2, kInteraction);
        start(t);
    }
};

inline std::ostream& operator<<(std::ostream& os, const std::vector<uint16_t>& v) {
    for (uint16_t n : v) os << n << ' ';
    return os;
}

}  // namespace kerntest
