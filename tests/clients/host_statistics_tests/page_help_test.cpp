// F1 on a control of each page of the real sheet asks the application's
// help routine for that control's context, which has a topic page.
#include <QApplication>
#include <QKeyEvent>

#include "clients/host/statistics/statistics_help.h"
#include "launcher/help_topics.h"
#include "tests/clients/host_statistics_tests/sheet_fixture.h"

namespace {

using namespace stattest;

TEST_F(SettingsPage, F1OnAPageControlAsksItsContext) {
  plat::HelpRouter router(launcher::kiv2cl_help_topics(), ShellTest::dir.path());
  std::vector<uint32_t> topics;
  router.SetBridge([&](const plat::HelpRequest &r) {
    topics.push_back(plat::HelpTopicFor(r).value_or(0));
    return 0;
  });
  app->m_HelpRouter = &router;
  Open();
  struct Case {
    int tab, control;
    uint32_t topic;
  };
  const Case cases[] = {{0, 632, 0x20F80}, {1, 1823, 0x20FA5}, {2, 64, 0x20690}, {3, 345, 0x2068D}};
  sheet->activateWindow();
  QApplication::setActiveWindow(sheet);
  for (const Case &c : cases) {
    sheet->Tabs()->setCurrentIndex(c.tab);
    QWidget *page = sheet->Tabs()->widget(c.tab);
    QWidget *control = Idc<QWidget>(*page, c.control);
    ASSERT_NE(control, nullptr) << c.control;
    topics.clear();
    control->setFocus();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(page, &f1);
    EXPECT_EQ(topics, std::vector<uint32_t>{c.topic}) << c.control;
  }
  app->m_HelpRouter = nullptr;
}

} // namespace
