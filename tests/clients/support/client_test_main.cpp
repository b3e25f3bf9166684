// The main of every client test program: one offscreen QApplication for
// the whole run, with a private XDG_RUNTIME_DIR and XDG_CONFIG_HOME, so Qt
// code runs without a display and leaves nothing behind. A widget still
// alive at the end fails the run (see leftover_widgets.h).
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

#include "tests/clients/support/leftover_widgets.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string runtime = (std::filesystem::temp_directory_path() / "kiv-qt-XXXXXX").string();
  if (!mkdtemp(runtime.data())) return 2;
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Qt's own settings (the file dialog's history) stay in the run's folder.
  setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
  int rc;
  {
    QApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
    const auto left = clienttest::LeftoverWidgets();
    for (const auto &widget : left) std::cerr << "Widget never deleted: " << widget << "\n";
    if (!left.empty() && rc == 0) rc = 1;
  }
  std::filesystem::remove_all(runtime);
  return rc;
}
