// The main of every client test program: one offscreen QApplication for
// the whole run, with a private XDG_RUNTIME_DIR and XDG_CONFIG_HOME, so Qt
// code runs without a display and leaves nothing behind. A widget still
// alive at the end fails the run (see leftover_widgets.h). The fonts are
// the project's (font_pin.h: "--font-set=<name>" picks a set, DejaVu alone
// by default); a run whose fontconfig reads anything else fails unrun.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

#include "tests/clients/support/font_pin.h"
#include "tests/clients/support/leftover_widgets.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string fonts = clienttest::FontSetArgument(argc, argv);
  clienttest::PinFonts(fonts);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string runtime = (std::filesystem::temp_directory_path() / "kiv-qt-XXXXXX").string();
  if (!mkdtemp(runtime.data())) return 2;
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Qt's own settings (the file dialog's history) stay in the run's folder.
  setenv("XDG_CONFIG_HOME", (runtime + "/config").c_str(), 1);
  int rc;
  {
    QApplication app(argc, argv);
    // Listing the tests measures nothing: the build lists them whatever fonts are installed.
    const std::string problem = GTEST_FLAG_GET(list_tests) ? "" : clienttest::FontPinProblem(fonts);
    if (!problem.empty()) {
      std::cerr << "The client tests' fonts are not the project's: " << problem << "\n";
      rc = 1;
    } else {
      rc = RUN_ALL_TESTS();
    }
    const auto left = clienttest::LeftoverWidgets();
    for (const auto &widget : left) std::cerr << "Widget never deleted: " << widget << "\n";
    if (!left.empty() && rc == 0) rc = 1;
  }
  std::filesystem::remove_all(runtime);
  return rc;
}
