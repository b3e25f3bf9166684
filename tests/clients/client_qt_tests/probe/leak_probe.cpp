// What the client tests' leak checks must catch, one case a test: each
// leaves one of the clients' own objects undeleted at the end of a run in
// the client tests' main. leak_check_test.cpp runs it; ctest never does.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "clients/common/shell/comm_settings_dialog.h"
#include "clients/common/shell/splash_window.h"

// The control: a dialog that goes the way the program lets it go.
TEST(LeakProbe, NothingLeft) {
  auto *dialog = new common::CommSettingsDialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  QCoreApplication::processEvents();
  dialog->close();
}

TEST(LeakProbe, ADialogNobodyDeletes) {
  auto *dialog = new common::CommSettingsDialog;
  dialog->show();
  QCoreApplication::processEvents();
}

// A QObject of ours whose private part Qt allocates and points back from.
TEST(LeakProbe, AnEventFilterNobodyDeletes) { new common::SplashFilter; }
