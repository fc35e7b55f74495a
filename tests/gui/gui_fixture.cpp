/*
 * Passes the GUI fixture's request for a folder to MakeDirs.
 */
#include "gui_fixture.h"

#include "platform/user_dirs.h"

namespace qb::test {
void GuiTest::MakeDirsForTest(const std::string& p) { MakeDirs(p); }
}  // namespace qb::test
