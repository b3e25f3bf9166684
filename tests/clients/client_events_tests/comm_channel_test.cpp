// The serial alert channel over a socat pseudo-terminal pair, with a fake
// modem on the far end, and its settings dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "clients/common/events/comm_channel.h"
#include "clients/common/shell/comm_settings_dialog.h"
#include "clients/platform/window_messages.h"
#include "tests/clients/support/pty_pair.h"

using namespace common;
using clienttest::PtyPair;

namespace {

// An owner window that counts the channel's notices.
class NoticeCounter : public QObject {
public:
  // Tests the event type before the static_cast, since other Qt events are not of that class and
  // go on to QObject. Other window messages are taken as handled but not counted.
  bool event(QEvent *e) override {
    if (e->type() != plat::WindowMessageEvent::EventType()) return QObject::event(e);
    auto *m = static_cast<plat::WindowMessageEvent *>(e);
    if (m->message() == plat::WM_COMMNOTIFY) {
      ++notices;
      last_wparam = m->wparam();
      last_lparam = m->lparam();
    }
    return true;
  }
  int notices = 0;
  uintptr_t last_wparam = 0;
  intptr_t last_lparam = 0;
  // Declared last, so it is destroyed first, while the counters above still exist.
  plat::LiveWindow live{this};
};

// Sets the channel up for port 1 on device.
void InitOn(const std::string &device, QObject *owner, CommEnvironment env = {}) {
  // Slot 0 is the device of port 1, so the loader below must choose port 1 to reach it. The loader
  // changes the port alone; baud and the rest keep the start values, 19200 baud with 8 data bits.
  env.platform.com_devices[0] = device;
  InitCommChannel(owner, [](CommLineSettings &line) { line.port = 1; }, std::move(env));
}

// What the far end has received so far.
std::string Drain(plat::SerialPort &far) {
  std::string got;
  char buf[64];
  // A read that gives nothing or fails ends the loop, so the result may be just part of what was
  // sent. A caller that expects a certain length has to add up several calls.
  for (long n; (n = far.Read(buf, sizeof buf, 50)) > 0;) got.append(buf, size_t(n));
  return got;
}

} // namespace

TEST(CommChannel, StartValuesAndTheLoader) {
  InitCommChannel(nullptr, nullptr);
  // The values are port, baud, parity, data bits, stop bits and flow bits. Without a loader the
  // port is 0, which does not open.
  EXPECT_EQ(TheCommChannel().line, (CommLineSettings{0, 19200, 0, 8, 0, 2}));
  InitCommChannel(nullptr, [](CommLineSettings &line) { line = {2, 9600, 1, 7, 2, 5}; });
  EXPECT_EQ(TheCommChannel().line, (CommLineSettings{2, 9600, 1, 7, 2, 5}));
  EXPECT_EQ(TheCommChannel().connected.load(), 0);
  // Closing a channel that was never opened counts as success.
  EXPECT_EQ(CloseCommChannel(), 1);
}

TEST(CommChannel, ControlBlockFollowsTheFlowBits) {
  // The last value is a sum of flow bits: 1 for DTR/DSR, 2 for RTS/CTS, 4 for XON/XOFF. Here 5 = 1
  // + 4, so the CTS side must stay off.
  CommControlBlock b = BuildControlBlock({1, 9600, 2, 7, 2, 5}); // DTR/DSR and XON/XOFF
  EXPECT_EQ(b.baud, 9600u);
  EXPECT_EQ(b.byte_size, 7);
  EXPECT_EQ(b.parity, 2);
  EXPECT_EQ(b.stop_bits, 2);
  EXPECT_TRUE(b.out_dsr_flow);
  EXPECT_EQ(b.dtr, LineControl::Handshake);
  EXPECT_FALSE(b.out_cts_flow);
  // A line that takes no part in flow control is held on, not dropped.
  EXPECT_EQ(b.rts, LineControl::Enable);
  EXPECT_TRUE(b.out_x && b.in_x);
  EXPECT_TRUE(b.binary && b.parity_check);
  EXPECT_EQ(b.xon_char, 17);
  EXPECT_EQ(b.xoff_char, 19);
  EXPECT_EQ(b.xon_limit, 100);
  EXPECT_EQ(b.xoff_limit, 100);
  EXPECT_EQ(SerialLineOf(b).flow, 4); // DSR flow has no termios form

  CommControlBlock cts = BuildControlBlock({1, 19200, 0, 8, 0, 2});
  EXPECT_FALSE(cts.out_dsr_flow);
  EXPECT_EQ(cts.dtr, LineControl::Enable);
  EXPECT_TRUE(cts.out_cts_flow);
  EXPECT_EQ(cts.rts, LineControl::Handshake);
  EXPECT_FALSE(cts.out_x || cts.in_x);
  EXPECT_EQ(SerialLineOf(cts).flow, 2);
}

TEST_F(PtyPair, CommPortsThatDoNotOpen) {
  std::atomic<bool> closing{false};
  CommEnvironment env;
  // The environment is passed on by value but carries a pointer to the flag, so changing closing
  // later in the test reaches the channel without another InitOn.
  env.closing = &closing;
  InitOn(near_, nullptr, env);
  for (uint8_t port : {uint8_t(0), uint8_t(5), uint8_t(2)}) { // COM0, TELNET, COM2 unmapped
    TheCommChannel().line.port = port;
    EXPECT_EQ(OpenCommPort(), 0) << int(port);
  }
  TheCommChannel().line.port = 1;
  TheCommChannel().line.baud = 12345; // no such speed
  EXPECT_EQ(OpenCommPort(), 0);
  // Each setting is put right before the next obstacle is set up, so each refused open has a
  // single cause.
  TheCommChannel().line.baud = 19200;
  closing = true;
  EXPECT_EQ(OpenCommPort(), 0);
  closing = false;
  {
    // The inner scope matters: holder gives the device back at the closing brace, and the open
    // that must succeed further down needs it free.
    plat::SerialPort holder; // the device is taken
    ASSERT_EQ(holder.Open(near_), 0);
    EXPECT_EQ(OpenCommPort(), 0);
  }
  EXPECT_EQ(TheCommChannel().connected.load(), 0);
  EXPECT_EQ(WriteCommPort("AT\r", 3), 0); // nothing was written
  // Succeeds only if the refused opens above left nothing behind that blocks the channel.
  ASSERT_EQ(OpenCommPort(), 1);
  EXPECT_EQ(OpenCommPort(), 0); // a second open of the open channel
  EXPECT_EQ(CloseCommChannel(), 1);
}

TEST_F(PtyPair, TalksToAModemAndNotifiesItsOwner) {
  NoticeCounter owner;
  InitOn(near_, &owner);
  char buf[19];
  plat::SerialPort far;
  ASSERT_EQ(far.Open(far_), 0);
  ASSERT_EQ(far.Configure({19200, 8, 0, 0, 0}), 0);
  ASSERT_EQ(OpenCommPort(), 1);

  // A read before any write returns at once with nothing.
  EXPECT_EQ(ReadCommPort(buf, sizeof buf), 0);
  // Notices reach the owner as Qt events, so the condition has to run the event loop itself;
  // otherwise the count would not move while the test waits.
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    QCoreApplication::processEvents();
    return owner.notices >= 2;
  }));
  EXPECT_EQ(owner.last_wparam, uintptr_t(TheCommChannel().port.Descriptor()));
  EXPECT_EQ(owner.last_lparam, 0xFFFE);

  EXPECT_EQ(WriteCommPort("ATZ\r", 4), 1);
  EXPECT_EQ(WriteCommByte('+'), 1);
  std::string heard;
  // The five bytes may arrive in pieces, so heard grows from poll to poll until "ATZ\r" and "+"
  // are both in.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return (heard += Drain(far)).size() >= 5; }));
  EXPECT_EQ(heard, "ATZ\r+");

  // 19 asked for, 2 waiting: 2.
  ASSERT_EQ(far.Write("OK", 2, 1000), 2);
  // ReadCommPort returns what is there and does not wait for more, so reading before both bytes
  // have crossed the pair could give 0 or 1.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return TheCommChannel().port.Waiting() == 2; }));
  EXPECT_EQ(ReadCommPort(buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "OK");
  ASSERT_EQ(far.Write("abcdef", 6, 1000), 6);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return TheCommChannel().port.Waiting() == 6; }));
  EXPECT_EQ(ReadCommPort(buf, 4), 4); // cut at the maximum
  // The two bytes cut off by the maximum of 4 were not lost; they stay queued for this read.
  EXPECT_EQ(ReadCommPort(buf, sizeof buf), 2);

  EXPECT_EQ(CloseCommPort(), 1);
  EXPECT_FALSE(TheCommChannel().watch_running.load()); // the watch thread has ended
  // The first pass delivers notices still queued from before the close. Only then is the count
  // taken, so a rise in the second pass would mean a notice sent after the close.
  QCoreApplication::processEvents();
  const int after_close = owner.notices;
  QCoreApplication::processEvents();
  EXPECT_EQ(owner.notices, after_close);
  EXPECT_EQ(ReadCommPort(buf, sizeof buf), 0);
  EXPECT_EQ(WriteCommPort("x", 1), 0);
}

TEST(CommChannel, DelaysWaitForTheWriteThenSleepOnTheTick) {
  // The fake clock lists the sleeps asked for, so the test compares amounts and does not have to
  // sit through 19 seconds.
  plat::FakeClock clock;
  CommEnvironment env;
  env.clock = &clock;
  InitCommChannel(nullptr, nullptr, env);
  EXPECT_EQ(CommDelay(1000), 1); // no write yet: the flag starts set
  WaitTicks(18000);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 18000}));

  // A delay asked for while a write runs starts once the write has ended.
  CommChannel &c = TheCommChannel();
  // Clearing the flag by hand plays the part of a running write, so no port is needed.
  c.write_idle = 0;
  std::atomic<bool> write_ended{false}, delay_ended_early{false};
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before write_idle, so a delay that waited properly finds it true on return. In the other
    // order CommDelay could return in between and look early.
    write_ended = true;
    {
      // The flag changes under the lock so that a waiter cannot check it, miss the notify and then
      // sleep for good.
      std::lock_guard<std::mutex> hold(c.idle_lock);
      c.write_idle = 1;
    }
    c.idle_cv.notify_all();
  });
  CommDelay(5000);
  // Taken before the join, because after it write_ended is true whatever CommDelay did.
  delay_ended_early = !write_ended.load();
  writer.join();
  EXPECT_FALSE(delay_ended_early.load());
  EXPECT_EQ(clock.Sleeps().back(), 5000u);
  // Sets the channel up again with a default environment, since the one in use points at this
  // test's local clock, which is about to be destroyed.
  InitCommChannel(nullptr, nullptr);
}

TEST(CommSettingsDialog, ShowsAndStoresTheLine) {
  CommSettingsDialog dialog;
  // The second argument says whether the port is open; true locks the port box.
  dialog.Init({2, 9600, 2, 7, 1, 5}, true);
  auto *port = dialog.findChild<QComboBox *>("idc517");
  auto *baud = dialog.findChild<QComboBox *>("idc518");
  auto *bits = dialog.findChild<QComboBox *>("idc519");
  auto *parity = dialog.findChild<QComboBox *>("idc520");
  auto *stop = dialog.findChild<QComboBox *>("idc521");
  ASSERT_TRUE(port && baud && bits && parity && stop);
  EXPECT_EQ(port->count(), 5);
  EXPECT_EQ(port->currentText(), "COM2");
  EXPECT_FALSE(port->isEnabled()); // not while the port is open
  EXPECT_EQ(baud->count(), 10);
  EXPECT_EQ(baud->itemText(0), "110");
  EXPECT_EQ(baud->itemText(9), "115200");
  EXPECT_EQ(baud->currentText(), "9600");
  EXPECT_EQ(bits->currentText(), "7");
  EXPECT_EQ(parity->currentText(), "Even");
  EXPECT_EQ(stop->currentText(), "1.5");
  // Flow value 5 is bits 1 and 4, shown by boxes 522 and 524; box 523 stands for bit 2.
  EXPECT_TRUE(dialog.findChild<QCheckBox *>("idc522")->isChecked());
  EXPECT_FALSE(dialog.findChild<QCheckBox *>("idc523")->isChecked());
  EXPECT_TRUE(dialog.findChild<QCheckBox *>("idc524")->isChecked());
  EXPECT_EQ(dialog.Store(), (CommLineSettings{2, 9600, 2, 7, 1, 5}));

  port->setCurrentIndex(4); // TELNET
  // The parity box does not list its entries in the order of the stored numbers: Odd is index 2
  // but is stored as 1, and Even is stored as 2. Ports differ by one, so index 4 is stored as 5.
  parity->setCurrentIndex(2); // Odd
  stop->setCurrentIndex(2);
  dialog.findChild<QCheckBox *>("idc523")->setChecked(true);
  // Ticking box 523 adds 2 to the flow value 5, giving 7; baud and data bits were not touched and
  // come back as they were.
  EXPECT_EQ(dialog.Store(), (CommLineSettings{5, 9600, 1, 7, 2, 7}));
  dialog.Init({1, 19200, 0, 8, 0, 2}, false);
  EXPECT_TRUE(port->isEnabled());
  EXPECT_EQ(parity->currentText(), "None");
}
