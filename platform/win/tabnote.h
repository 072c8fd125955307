// What the shared window-message table had to mend that the learner should
// be told of: something other than a file stood where the table belongs
// and was moved aside.  The platform cannot show alerts; the program takes
// each notice once its windows exist and shows it in its own alert.
#pragma once
#include <string>

namespace pf {

// The oldest notice not yet taken: the table's real path and what was
// found and done there; false when there is none.
bool win_take_table_notice(std::string* path, std::string* cause);

}  // namespace pf
