/*
 * Prints the journal lines and box texts that follow opening a just-saved file on a cleared
 * controller; only the clear is asserted.
 */
#include "tests/clients/san_files_tests/files_fixture.h"
#include <iostream>
namespace filestest {
TEST_F(ConfigFiles, Explore) {
  Select("fsi1");
  files.SaveTo(Path("fsi.ucf"));
  ASSERT_EQ(admin.ClearConf(), 0);
  const size_t before = Journal().size();
  files.OpenFrom(Path("fsi.ucf"));
  for (auto &l : JournalSince(before)) std::cout << l << "\n";
  for (auto &t : BoxTexts()) std::cout << "BOX: " << t << "\n";
}
}
