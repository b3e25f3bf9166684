// Views the application places in the frame: a view that names itself
// keeps its title; one that does not gets the frame's title for it.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include "tests/clients/san_shell_tests/shell_fixture.h"

using namespace santest;

namespace {

TEST_F(ShellTest, TheTargetIdViewKeepsItsChannelTitleInTheFrame) {
  Seed("");
  StartUp();
  app->m_nChannel = 2;
  ASSERT_EQ(app->CreateTargetView(1), 1);
  ASSERT_TRUE(app->m_pTargetView);
  EXPECT_EQ(app->m_pTargetView->windowTitle().toStdString(), "Target ID View (Channel-2)");
  // It opens at the size its panel needs: no scroll bars, inside the area.
  auto *view = qobject_cast<QAbstractScrollArea *>(app->m_pTargetView.data());
  ASSERT_TRUE(view);
  auto *sub = qobject_cast<QMdiSubWindow *>(view->parentWidget());
  ASSERT_TRUE(sub);
  ASSERT_TRUE(Pump([&] { return sub->isVisible(); }));
  EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(view->verticalScrollBar()->isVisible());
  EXPECT_TRUE(Frame().MdiArea()->rect().contains(sub->geometry()));
  EXPECT_TRUE(clienttest::SaveScreen(*sub, "san", "CLunView", sub->width(), sub->height()));
  app->m_pTargetView->close();

  app->target_view_factory = [](int) { return new QWidget; };
  ASSERT_EQ(app->CreateTargetView(1), 1);
  EXPECT_EQ(app->m_pTargetView->windowTitle().toStdString(), "Target ID View");
  bool listed = false;
  for (QMdiSubWindow *sub : Frame().MdiArea()->subWindowList())
    listed = listed || (sub->widget() == app->m_pTargetView && sub->windowTitle() == "Target ID View");
  EXPECT_TRUE(listed) << "the frame's child shows the title";
}

} // namespace
