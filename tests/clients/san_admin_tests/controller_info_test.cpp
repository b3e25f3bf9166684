// The controller information dialogs opened by command 33000 from the
// frame's menu on the simulated pairs: the FSI dialog's fields, Kill
// Partner reaching the killed partner and Relinquish bringing the pair back
// to nexus (new-interface requests in the journal); the older dialog's
// fields from commands 85 and 28, its kill and relinquish through old
// commands 81 and 83; a frozen status and an unreadable record; a user's
// dialog with every partner button and the options button off.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "clients/san/admin/controller_info_dlg.h"
#include "tests/clients/san_admin_tests/partner_frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace partnertest {
namespace {

constexpr char kAskKill[] = "Do you want to kill the partner controller?";
constexpr char kAskRelinquish[] = "Do you want to relinquish the controller?";

std::string TextOf(QWidget &d, int id) {
  auto *l = d.findChild<QLabel *>(QString("idc%1").arg(id));
  return l ? l->text().toStdString() : "<none>";
}
bool On(QWidget &d, int id) {
  auto *b = d.findChild<QPushButton *>(QString("idc%1").arg(id));
  return b && b->isEnabled();
}
size_t Count(const std::vector<std::string> &sent, const std::string &what) {
  return size_t(std::count(sent.begin(), sent.end(), what));
}
// Counts the paint events a widget gets while it lives.
class PaintCounter : public QObject {
public:
  PaintCounter(QWidget &w, int &count) : count_(count) { w.installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

private:
  int &count_;
};

using Information = PartnerFrame;

// The FSI pair: the fields, Kill Partner down to the killed partner and
// Relinquish Partner back to nexus. The waits keep the program's windows
// painting (a timer and a paint of the dialog run while the kill waits,
// after its request went out), and each sequence rescans as Scan Devices
// does: the controller list follows the scan on the program's connection.
TEST_F(Information, FsiPairKillThenRelinquish) {
  Pick(kDuoA);
  std::map<int, std::string> shown;
  bool kill_after = true, relinquish_after = false, kill_end = false, relinquish_end = true;
  std::vector<std::string> during_kill, during_relinquish, after_kill, after_relinquish;
  struct Seen {
    bool fired = false, kill_sent = false;
    uint64_t waited = 0;
  } seen;
  int paints = 0;
  boxes.ExpectDialog("CFsiControllerInfoDlg", [&](QDialog &d) {
    for (int id : {121, 1715, 1919, 1950, 1945, 1947, 1917, 2511, 2536, 2535, 2537, 2538, 2539, 2512, 2534, 375,
                   1541, 1736})
      shown[id] = TextOf(d, id);
    EXPECT_EQ(d.windowTitle().toStdString(), "Controller - 0 Information");
    EXPECT_TRUE(On(d, 2272));
    EXPECT_FALSE(On(d, 2273));
    EXPECT_TRUE(On(d, 372));
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CFsiControllerInfoDlg"));
    QCoreApplication::processEvents();
    size_t mark = Mark();
    const uint64_t before = sim_clock->slept_ms;
    QTimer::singleShot(0, &d, [&, mark] {
      seen.fired = true;
      seen.waited = sim_clock->slept_ms - before;
      seen.kill_sent = Count(Commands(mark), "sub 168") == 1;
    });
    PaintCounter counter(d, paints);
    d.update();
    clienttest::PressId(d, 2272);
    during_kill = Commands(mark);
    after_kill = server.CommandsAfterScan();
    shown[-1] = TextOf(d, 2511);
    kill_after = On(d, 2272);
    relinquish_after = On(d, 2273);
    mark = Mark();
    clienttest::PressId(d, 2273);
    during_relinquish = Commands(mark);
    after_relinquish = server.CommandsAfterScan();
    shown[-2] = TextOf(d, 2511);
    kill_end = On(d, 2272);
    relinquish_end = On(d, 2273);
    d.accept();
    return d.result();
  });
  boxes.ExpectBox(kAskKill, plat::IDYES);
  boxes.ExpectBox(kAskRelinquish, plat::IDYES);
  Run(san::cmd::kControllerInformation);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(shown[121], "7.80-00");
  EXPECT_EQ(shown[1715], "KIV Ext-4109") << "the server record's model name";
  EXPECT_EQ(shown[1919], "2");
  EXPECT_EQ(shown[1950], "Fibre");
  EXPECT_EQ(shown[1947], "2 Gb/sec") << "type 'm': the port's link speed";
  EXPECT_EQ(shown[1917], "Yes");
  EXPECT_EQ(shown[2511], "Ok");
  EXPECT_EQ(shown[2536], "c0p0");
  EXPECT_EQ(shown[2535], "16");
  EXPECT_EQ(shown[2537], "N/A");
  EXPECT_EQ(shown[2538], "17");
  EXPECT_EQ(shown[2512], "500a c0de00 007000");
  EXPECT_EQ(shown[2534], "500a c0de00 007001");
  EXPECT_EQ(shown[375], "3");
  EXPECT_EQ(shown[1541], "1");
  EXPECT_EQ(shown[1736], "Yes");
  // Kill: the request, then the polls until the partner is down.
  EXPECT_EQ(Count(during_kill, "sub 168"), 1u) << testing::PrintToString(during_kill);
  EXPECT_EQ(shown[-1], "Kill partner received");
  EXPECT_FALSE(kill_after);
  EXPECT_TRUE(relinquish_after);
  // Relinquish: the request, then the polls until the pair is in nexus.
  EXPECT_EQ(Count(during_relinquish, "sub 169"), 1u) << testing::PrintToString(during_relinquish);
  EXPECT_EQ(shown[-2], "Ok");
  EXPECT_TRUE(kill_end);
  EXPECT_FALSE(relinquish_end);
  // The windows painted through the waits, and each end rescanned.
  EXPECT_TRUE(seen.fired) << "the event loop ran during the waits";
  EXPECT_TRUE(seen.kill_sent);
  EXPECT_LT(seen.waited, 30000u) << "within the first wait";
  EXPECT_GE(paints, 1) << "the dialog painted while it waited";
  for (const auto *after : {&after_kill, &after_relinquish}) {
    ASSERT_FALSE(after->empty());
    EXPECT_EQ(after->front(), "0x1") << testing::PrintToString(*after);
  }
}

TEST_F(Information, OlderPairFromItsOldCommandsKillAndRelinquishByCommands81And83) {
  Pick(kOldB);
  std::map<int, std::string> shown;
  std::vector<std::string> opened, during_kill, during_relinquish;
  const size_t open_mark = Mark();
  boxes.ExpectDialog("CControllerInfoDlg", [&](QDialog &d) {
    opened = Commands(open_mark);
    for (int id : {121, 1715, 1919, 2508, 2509, 2518, 2510, 1917, 2511, 1950, 1945, 1947, 375, 376, 1541, 119})
      shown[id] = TextOf(d, id);
    EXPECT_EQ(d.windowTitle().toStdString(), "Controller - 3 Information");
    EXPECT_TRUE(On(d, 2272));
    EXPECT_FALSE(On(d, 2273));
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CControllerInfoDlg"));
    const size_t mark = Mark();
    clienttest::PressId(d, 2272);
    during_kill = Commands(mark);
    shown[-1] = TextOf(d, 2511);
    const size_t relinquish_mark = Mark();
    clienttest::PressId(d, 2273);
    during_relinquish = Commands(relinquish_mark);
    shown[-2] = TextOf(d, 2511);
    d.accept();
    return d.result();
  });
  boxes.ExpectBox(kAskKill, plat::IDYES);
  boxes.ExpectBox(kAskRelinquish, plat::IDYES);
  Run(san::cmd::kControllerInformation);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_GE(Count(opened, "old 85"), 1u) << testing::PrintToString(opened);
  EXPECT_EQ(Count(opened, "old 28"), 1u) << testing::PrintToString(opened);
  EXPECT_EQ(shown[2508], "1");
  EXPECT_EQ(shown[2509], "0");
  EXPECT_EQ(shown[2518], "17");
  EXPECT_EQ(shown[2510], "XX XX c0 de 00 00 50 01");
  EXPECT_EQ(shown[119], "64 MB") << "a memory type the record does not name gets no brackets";
  EXPECT_EQ(shown[1917], "Yes");
  EXPECT_EQ(shown[2511], "Ok");
  EXPECT_EQ(shown[1947].find("MB/Sec") != std::string::npos || shown[1947] == "ASYNC", true) << shown[1947];
  EXPECT_EQ(Count(during_kill, "old 81"), 1u) << testing::PrintToString(during_kill);
  EXPECT_EQ(shown[-1], "Kill partner received");
  EXPECT_EQ(Count(during_relinquish, "old 83"), 1u) << testing::PrintToString(during_relinquish);
  EXPECT_EQ(shown[-2], "Ok");
}

TEST_F(Information, AFrozenPartnerStatusIsNoKillAfterTheWholeWait) {
  Pick(kDuoA);
  ASSERT_EQ(server.SimCtl({"partner", "duoa", "--freeze"}), 0);
  uint64_t waited = 0;
  bool kill_after = false;
  std::string status;
  std::vector<std::string> during_kill;
  boxes.ExpectDialog("CFsiControllerInfoDlg", [&](QDialog &d) {
    const uint64_t before = sim_clock->slept_ms;
    const size_t mark = Mark();
    clienttest::PressId(d, 2272);
    waited = sim_clock->slept_ms - before;
    during_kill = Commands(mark);
    kill_after = On(d, 2272);
    status = TextOf(d, 2511);
    d.accept();
    return d.result();
  });
  boxes.ExpectBox(kAskKill, plat::IDYES);
  boxes.ExpectBox("Kill failed to reach partner. Controllers still in nexus.", plat::IDOK);
  Run(san::cmd::kControllerInformation);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(waited, 30000u + 90u * 2000u);
  EXPECT_EQ(Count(during_kill, "sub 168"), 1u);
  EXPECT_TRUE(kill_after) << "the last status read was nexus";
  EXPECT_EQ(status, "Ok");
}

TEST_F(Information, AnUnreadableInformationRecordClosesTheControllerWindow) {
  Pick(kDuoA);
  ASSERT_EQ(server.SimCtl({"inject", "duoa", "sub-opcode", "1", "0x8105", "--count", "5"}), 0);
  // The connection tells the refusal, then the dialog gives up.
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8105.", plat::IDOK);
  boxes.ExpectBox("Server: 127.0.0.1\n\nError while connecting the server.\nPlease check the server connection and "
                  "restart the command.",
                  plat::IDOK);
  Run(san::cmd::kControllerInformation);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(PumpFor([&] { return app->m_pControllerWnd == nullptr; }, 10s)) << "the controller window closes";
}

class UserInformation : public PartnerFrame {
protected:
  bool AsUser() const override { return true; }
};

TEST_F(UserInformation, OffersNoPartnerButtonsNorOptions) {
  Pick(kDuoA);
  boxes.ExpectDialog("CFsiControllerInfoDlg", [&](QDialog &d) {
    EXPECT_FALSE(On(d, 2272));
    EXPECT_FALSE(On(d, 2273));
    EXPECT_FALSE(On(d, 372));
    EXPECT_EQ(TextOf(d, 2511), "Ok");
    d.accept();
    return d.result();
  });
  Run(san::cmd::kControllerInformation);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
}

} // namespace
} // namespace partnertest
