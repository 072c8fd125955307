// Calculations run by the built player: a piece whose flowline is one
// Calculation a row, each assigning the row's variable, played under the
// stand-in host until its flow ends; then the texts its variables held
// when the run state was saved, read back in this process.
#pragma once
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2efix.h"
#include "tests/e2e/session.h"

namespace e2e {

struct CalcRow {
    const char* name;   // the variable the calculation assigns
    const char* calc;
    const char* text;   // its value as text when the run ends
};

// Runs the rows as the piece `name` (served as name.l6r, copied to drive C
// in upper case) with the window title `title`, and checks each variable.
// The run's step trace goes to *trace_out when asked; `adjust` may add to
// the piece before it is written.
inline void check_calculations(EndToEndTest& t, const std::string& name, const std::string& title,
                               const std::vector<CalcRow>& rows, std::string* trace_out = nullptr,
                               const std::function<void(tk::IconTree&)>& adjust = {}) {
    tk::PieceFlow flow;
    for (const CalcRow& r : rows) {
        flow.variables.push_back({r.name, 0});
        flow.calcs.push_back(r.calc);
    }
    tk::PieceOptions o;
    o.title = title;
    tk::IconTree tree = tk::tk_flow_piece_tree(o, flow);
    if (adjust) adjust(tree);
    std::vector<uint8_t> bytes = tk::tk_store_build(tk::tk_tree_image(tree, false));
    std::string trace = t.run_piece_to_end(name + ".l6r", title, bytes);
    if (trace_out) *trace_out = trace;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    std::vector<std::string> texts = resume_texts(("C:\\" + upper + ".L6R").c_str(),
                                                  ("C:\\SAVES\\" + name + ".rec").c_str(),
                                                  static_cast<int>(rows.size()));
    ASSERT_EQ(texts.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(texts[i], rows[i].text) << rows[i].calc;
}

}  // namespace e2e
