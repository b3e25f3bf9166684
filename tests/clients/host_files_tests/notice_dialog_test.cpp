// The event file notice on the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/host/shell/event_file_notice_dlg.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

using namespace host;

TEST(HostEventFileNotice, ShowsThePathAndKeepsTheChoice) {
  const std::string path = "/data/kiv/kiv2cl.kef";
  // The choice counts only if the box is ticked and the dialog is left with OK. Escape drops the
  // tick, so the reminder stays 1.
  struct {
    bool check_box;
    bool ok;
    int reminder_after;
  } cases[] = {{true, true, 0}, {false, true, 1}, {true, false, 1}};
  for (const auto &c : cases) {
    int reminder = 1;
    // The dialog writes its result into the caller's variable, which is therefore declared first
    // and outlives it.
    CEventFileNoticeDlg dialog(nullptr, path, reminder);
    dialog.show();
    auto *text = dialog.findChild<QPlainTextEdit *>("idc2574");
    auto *box = dialog.findChild<QCheckBox *>("idc2573");
    // The pointers are used right below, so a missing control has to stop the test here.
    ASSERT_TRUE(text && box);
    EXPECT_EQ(text->toPlainText().toStdString(), "Reading event definitions from event file <" + path + ">.");
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->text().toStdString(), "Don't display this dialog again.");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Kiv Manager");
    if (c.check_box) {
      EXPECT_TRUE(clienttest::Press(*box));
    }
    if (c.ok) {
      // Control id 1 is the OK button.
      EXPECT_TRUE(clienttest::PressId(dialog, 1));
    } else {
      clienttest::PressKey(dialog, Qt::Key_Escape);
    }
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(reminder, c.reminder_after) << "box " << c.check_box << " ok " << c.ok;
  }

  // A new, untouched dialog, because those of the loop have been closed and partly ticked.
  int reminder = 1;
  CEventFileNoticeDlg dialog(nullptr, path, reminder);
  dialog.show();
  EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CEventFileNoticeDlg"));
}
