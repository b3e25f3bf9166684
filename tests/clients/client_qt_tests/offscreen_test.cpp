// The Qt stand-ins on the offscreen platform: real boxes, boxes asked for
// by a worker, posted window messages, and the scripted interaction.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "clients/platform/interaction.h"
#include "clients/platform/window_messages.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

using namespace plat;

namespace {

// Clicks `button` of the next box that shows, and notes the thread it showed on.
struct BoxClicker {
  QMessageBox::StandardButton button;
  QString text;
  bool on_gui_thread = false;
  QTimer timer;
  // Arms itself at once, so it has to exist before the ShowBox call it answers: that call returns
  // only after the press, and the timer fires from the event loop that runs meanwhile.
  explicit BoxClicker(QMessageBox::StandardButton b) : button(b) {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      // No box is up yet, so the timer stays on and looks again 10 ms later.
      if (!box) return;
      // Stopped before the press, so one clicker answers one box; each further box needs a new
      // clicker.
      timer.stop();
      text = box->text();
      on_gui_thread = box->thread() == qApp->thread() && QThread::currentThread() == qApp->thread();
      EXPECT_TRUE(clienttest::Press(*box->button(button)));
    });
    timer.start(10);
  }
};

// A window that takes window messages while it lives.
class MessageWindow : public QWidget {
public:
  std::vector<uint32_t> received;

protected:
  bool event(QEvent *e) override {
    if (e->type() == WindowMessageEvent::EventType()) {
      received.push_back(static_cast<WindowMessageEvent *>(e)->message());
      return true;
    }
    return QWidget::event(e);
  }

private:
  // A member is destroyed before the QWidget base, so the registration ends while the QObject part
  // still exists.
  LiveWindow live_{this};
};

BoxRequest TextBox(const char *text) {
  BoxRequest box;
  box.text = text;
  return box;
}

// Runs queued events on the calling thread in five rounds of at most 20 ms, so events that
// handlers post in turn are delivered too.
void Drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(Offscreen, ARealBoxReturnsTheClickedAnswer) {
  QtInteraction ui;
  struct Case {
    BoxButtons buttons;
    QMessageBox::StandardButton click;
    int answer;
  } cases[] = {{BoxButtons::YesNo, QMessageBox::No, IDNO},
               {BoxButtons::YesNoCancel, QMessageBox::Yes, IDYES},
               {BoxButtons::RetryCancel, QMessageBox::Cancel, IDCANCEL},
               {BoxButtons::Ok, QMessageBox::Ok, IDOK}};
  for (const auto &c : cases) {
    BoxClicker clicker(c.click);
    BoxRequest box{"Would you like to continue?", "rukcl", c.buttons, BoxIcon::Question, 1};
    EXPECT_EQ(ui.ShowBox(box), c.answer);
    EXPECT_EQ(clicker.text, "Would you like to continue?");
  }
}

TEST(Offscreen, AWorkersBoxShowsOnTheGuiThread) {
  QtInteraction ui;
  BoxClicker clicker(QMessageBox::Ok);
  // Zero means no answer yet; the worker's store of IDOK ends the wait below.
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = ui.ShowBox(TextBox("Event Listener: Listen socket() error")); });
  // The GUI thread has to process events here. Joining the worker first would block the thread
  // that must show its box, and neither would go on.
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answer.load() != 0;
  }));
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
  EXPECT_TRUE(clicker.on_gui_thread);
  EXPECT_EQ(clicker.text, "Event Listener: Listen socket() error");
}

TEST(Offscreen, PostedMessagesReachLiveWindowsOnly) {
  auto *window = new MessageWindow;
  EXPECT_TRUE(IsLiveWindow(window));
  std::thread worker([&] {
    EXPECT_TRUE(PostWindowMessage(window, 0x406));
    EXPECT_TRUE(PostWindowMessage(window, WM_CLOSE));
    EXPECT_FALSE(PostWindowMessage(window, 0x500)); // not a client message
  });
  // Both posts are queued once the worker is joined, so the drain can check their order as well as
  // their arrival.
  worker.join();
  Drain();
  EXPECT_EQ(window->received, (std::vector<uint32_t>{0x406, WM_CLOSE}));

  // Queued, then the window goes before delivery: dropped with it.
  EXPECT_TRUE(PostWindowMessage(window, 0x412));
  // Keeps the address for asking about the window after its deletion.
  QObject *gone = window;
  delete window;
  EXPECT_FALSE(IsLiveWindow(gone));
  EXPECT_FALSE(PostWindowMessage(gone, 0x406));
  Drain(); // nothing may reach freed memory (ASan would say)
}

TEST(Scripted, AnswersFromTheQueueAndReportsTheUnexpected) {
  ScriptedInteraction ui;
  std::vector<std::string> unexpected;
  ui.on_unexpected = [&](const std::string &what) { unexpected.push_back(what); };
  ui.ExpectBox("Delete?", IDYES);
  ui.ExpectFile(std::string("/tmp/a.ucf"));
  EXPECT_EQ(ui.ShowBox({"Delete?", "", BoxButtons::YesNo, BoxIcon::Question, 0}), IDYES);
  EXPECT_EQ(ui.ChooseFile({false, "Open Configuration", "Config Files (*.ucf)|*.ucf||", "", ""}), "/tmp/a.ucf");
  EXPECT_TRUE(ui.AllExpectedShown());
  // The queue is empty by now, so this box gets the cancel answer and goes to on_unexpected.
  EXPECT_EQ(ui.ShowBox(TextBox("Surprise")), IDCANCEL);
  ASSERT_EQ(unexpected.size(), 1u);
  EXPECT_NE(unexpected[0].find("Surprise"), std::string::npos);
  ui.BeginWaitCursor();
  EXPECT_EQ(ui.WaitCursorDepth(), 1);
  ui.EndWaitCursor();
  // Counts both boxes, the expected and the unexpected one, but not the file choice.
  EXPECT_EQ(ui.Boxes().size(), 2u);
}

TEST(Scripted, FileFilterInQtForm) {
  // Names and patterns alternate between the bars. The blanks around the first bar are dropped,
  // and the closing double bar adds no empty filter.
  EXPECT_EQ(QtFileFilter("Config Files (*.ucf) | *.ucf|All Files (*.*)|*.*||"), "Config Files (*.ucf);;All Files (*.*)");
}
