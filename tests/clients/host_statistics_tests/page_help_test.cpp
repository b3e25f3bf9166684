// F1 on a control of each page of the real sheet asks the application's
// help routine for that control's context, which has a topic page; under
// the launcher the request reaches it over the bridge.
#include <QApplication>
#include <QKeyEvent>
#include <mutex>

#include "clients/host/statistics/statistics_help.h"
#include "launcher/help_topics.h"
#include "tests/clients/host_statistics_tests/sheet_fixture.h"
#include "tests/clients/support/scripted_launcher.h"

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
    ASSERT_TRUE(clienttest::ClickTab(*sheet->Tabs(), c.tab));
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

// The program started by its launcher (a scripted one): the pages' help
// goes over the bridge as a help-topic request (type 10) with the
// control's context.
class SettingsPageUnderTheLauncher : public SettingsPage {
protected:
  void SetUp() override {
    app->m_Start.bridge = launcher_.Config();
    launcher_.OpenRequestEnd();
    SettingsPage::SetUp();
    ASSERT_TRUE(app->m_BridgeOpen);
    launcher_.Serve([this](const clienttest::BridgeMsgHeader &h, const std::string &) {
      std::lock_guard<std::mutex> hold(lock_);
      if (h.type == 10) topics_.push_back(h.parameter);
      return clienttest::HeaderBytes({h.type, h.parameter, 0, 0});
    });
  }
  void TearDown() override {
    SettingsPage::TearDown();
    launcher_.Leave();
  }
  std::vector<uint32_t> Topics() {
    std::lock_guard<std::mutex> hold(lock_);
    return topics_;
  }
  clienttest::ScriptedLauncher launcher_;
  std::mutex lock_;
  std::vector<uint32_t> topics_;
};

TEST_F(SettingsPageUnderTheLauncher, F1OnAPageControlAsksTheLauncherForItsTopic) {
  host::CSSettings &page = Open();
  sheet->activateWindow();
  QApplication::setActiveWindow(sheet);
  const std::pair<int, uint32_t> cases[] = {{632, 0x20F80}, {686, 0x20F8F}};
  size_t asked = 0;
  for (auto [control, topic] : cases) {
    QWidget *w = Idc<QWidget>(page, control);
    ASSERT_NE(w, nullptr);
    w->setFocus();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&page, &f1);
    ++asked;
    ASSERT_TRUE(clienttest::WaitUntil([&] { return Topics().size() == asked; })) << control;
    EXPECT_EQ(Topics().back(), topic) << control;
  }
}

} // namespace
