// The controller-operation notices: the nine messages' texts and windows,
// the count in a message window's caption, closing (OK or Escape) and
// reopening, and the bad-data-block list.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/global_status_wnd.h"
#include "clients/host/shell/notice_dialogs.h"
#include "clients/platform/window_messages.h"
#include "tests/clients/host_status_tests/status_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace hoststatus;

namespace {

// Sends controller-operation messages to a status view and checks the windows that open for them.
// The fixture lists one server, alpha at index 0, and Post delivers a message to the view as a Qt
// event before it returns. The view keeps at most one window of each kind and hands it out through
// CheckMessage, RebuildMessage and BadDataBlocks, which give null once the window is closed and
// deleted. Deletion is deferred, so a test must flush those events before it looks for null.
class NoticeTest : public StatusTest {
protected:
  NoticeTest() {
    app.m_ServerNames.Record(Address("127.0.0.2"), "alpha");
    Add("127.0.0.2");
  }
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    plat::WindowMessageEvent event(message, wparam, lparam);
    QApplication::sendEvent(&view, &event);
    QApplication::processEvents();
  }
  // processEvents does not by itself carry out a deleteLater posted at this loop level, so the
  // deferred deletes are sent by hand. Without that the view could still hold the closed window.
  static void Close(QWidget *window) {
    window->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  host::CGlobalStatusWnd view{app, list};
};

} // namespace

// For a check, wparam is the logical drive; for a rebuild its high byte is the channel and its low
// byte the target, so 0x0203 reads Channel:2 / Target:3. The low word of lparam is the controller
// and the high word the server, 0 for alpha throughout.
TEST_F(NoticeTest, EachMessageShowsItsTextInItsWindow) {
  const std::string check = "Consistency Check Message", rebuild = "Rebuild Message";
  const std::string see = "  See error table.", source = "  due to errors on source drive.  See error table";
  struct Case {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    const std::string &window;
    std::string text;
  } cases[] = {
      {host::WM_CC_CANCELLED, 1, 0, check, "alpha [Controller-0]:\n\nConsistency check was cancelled on logical drive 1."},
      {host::WM_CC_FAILED, 2, 0, check, "alpha [Controller-0]:\n\nConsistency check has failed on logical drive 2."},
      {host::WM_CC_COMPLETED, 1, 0, check, "alpha [Controller-0]:\n\nConsistency check has completed on logical drive 1."},
      {host::WM_CC_FAILED_WITH_ERRORS, 3, 1, check,
       "alpha [Controller-1]:\n\nConsistency check has failed due to errors on logical drive 3." + see},
      {host::WM_REBUILD_FAILED, 0x0102, 0, rebuild, "alpha [Controller-0]:\n\nRebuild has failed on Channel:1 / Target:2."},
      {host::WM_REBUILD_SOURCE_FAILED, 0x0203, 1, rebuild,
       "alpha [Controller-1]:\n\nRebuild has failed on Channel:2 / Target:3." + source},
      {host::WM_REBUILD_CANCELLED, 0x0001, 2, rebuild,
       "alpha [Controller-2]:\n\nRebuild was cancelled on Channel:0 / Target:1."},
      {host::WM_REBUILD_COMPLETED, 0x0100, 0, rebuild,
       "alpha [Controller-0]:\n\nRebuild has completed on Channel:1 / Target:0."},
  };
  for (const Case &c : cases) {
    Post(c.message, c.wparam, c.lparam);
    // Compares addresses, not texts: Case::window is a reference to one of the two title strings
    // above, so the address tells which window the case belongs to.
    host::CMessageDlg *window = &c.window == &check ? view.CheckMessage() : view.RebuildMessage();
    ASSERT_TRUE(window) << c.text;
    // The window is reused, and its text is the newest message alone, not a list of those before.
    EXPECT_EQ(window->Text(), c.text);
    EXPECT_TRUE(window->isVisible());
  }
  // Four of each arrived: the caption counts them.
  EXPECT_EQ(view.CheckMessage()->windowTitle().toStdString(), "Consistency Check Message # 4");
  EXPECT_EQ(view.RebuildMessage()->windowTitle().toStdString(), "Rebuild Message # 4");
  EXPECT_TRUE(clienttest::SaveOpened(*view.RebuildMessage(), "host", "CMessageDlg"));
}

TEST_F(NoticeTest, AClosedWindowReopensWithTheBareTitle) {
  Post(host::WM_CC_COMPLETED, 1, 0);
  Post(host::WM_CC_COMPLETED, 2, 0);
  Post(host::WM_CC_COMPLETED, 3, 0);
  ASSERT_TRUE(view.CheckMessage());
  // The caption has a number only from the second message on; the text is that of the last one,
  // drive 3.
  EXPECT_EQ(view.CheckMessage()->windowTitle().toStdString(), "Consistency Check Message # 3");
  EXPECT_NE(view.CheckMessage()->Text().find("logical drive 3."), std::string::npos);

  // OK closes it for good.
  EXPECT_TRUE(clienttest::PressId(*view.CheckMessage(), 1));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(view.CheckMessage());
  Post(host::WM_CC_COMPLETED, 4, 0);
  ASSERT_TRUE(view.CheckMessage());
  EXPECT_EQ(view.CheckMessage()->windowTitle().toStdString(), "Consistency Check Message");
  // The count belongs to the window, not to the view: after three messages and a close, the next
  // one is number 1 again.
  EXPECT_EQ(view.CheckMessage()->MessageCount(), 1);

  // Escape does the same.
  clienttest::PressKey(*view.CheckMessage(), Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(view.CheckMessage());
  Post(host::WM_CC_FAILED, 5, 0);
  ASSERT_TRUE(view.CheckMessage());
  EXPECT_EQ(view.CheckMessage()->windowTitle().toStdString(), "Consistency Check Message");
}

TEST_F(NoticeTest, BadDataBlocksListTheNewestFirstAndAnUnknownServerHasNoName) {
  // The high word of lparam is the server's index and the low word the controller, so this is
  // server 0, controller 1, and wparam 4 is the logical drive.
  Post(host::WM_BAD_DATA_BLOCKS, 4, intptr_t(0u << 16 | 1));
  Post(host::WM_BAD_DATA_BLOCKS, 7, intptr_t(0xFFFFu << 16 | 2)); // a server the view does not list
  ASSERT_TRUE(view.BadDataBlocks());
  QTreeWidget *rows = view.BadDataBlocks()->List();
  ASSERT_EQ(rows->topLevelItemCount(), 2);
  auto row = [&](int i) {
    std::vector<std::string> cells;
    for (int c = 0; c < 3; ++c) cells.push_back(rows->topLevelItem(i)->text(c).toStdString());
    return cells;
  };
  // Name, controller, drive. Index 0xFFFF is past the list, so the name cell stays empty, but the
  // row is still added.
  EXPECT_EQ(row(0), (std::vector<std::string>{"", "2", "7"}));
  EXPECT_EQ(row(1), (std::vector<std::string>{"alpha", "1", "4"}));
  // As it opens: every column whole ("Logical Drive" too), side by side.
  host::CBadDataBlockDlg &dialog = *view.BadDataBlocks();
  EXPECT_TRUE(clienttest::SaveOpened(dialog, "host", "CBadDataBlockDlg"));
  // The columns together must fit the visible width, or the list would open with part of a column
  // scrolled out of sight.
  EXPECT_LE(rows->columnWidth(0) + rows->columnWidth(1) + rows->columnWidth(2), rows->viewport()->width());

  Close(view.BadDataBlocks());
  EXPECT_FALSE(view.BadDataBlocks());
  Post(host::WM_BAD_DATA_BLOCKS, 1, 0);
  ASSERT_TRUE(view.BadDataBlocks());
  // The rows went with the closed window; the new one starts with this message only.
  EXPECT_EQ(view.BadDataBlocks()->List()->topLevelItemCount(), 1);

  // Past the list: the notice still shows, without a name.
  Post(host::WM_REBUILD_COMPLETED, 0x0100, intptr_t(9u << 16));
  ASSERT_TRUE(view.RebuildMessage());
  // rfind with position 0 only tries the start of the text, so this checks a prefix: an empty
  // name, then the space and the bracket.
  EXPECT_EQ(view.RebuildMessage()->Text().rfind(" [Controller-0]:", 0), 0u);
}
