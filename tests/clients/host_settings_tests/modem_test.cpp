// kiv2cl's Settings sheet on a fake modem behind a pseudo-terminal: the
// apply's modem test and an entry's pager Test, both holding the serial
// line against a page in progress.
#include <atomic>
#include <thread>

#include "clients/host/shell/alarm_entry_dialogs.h"
#include "clients/host/shell/line_settings_page.h"
#include "tests/clients/host_settings_tests/settings_fixture.h"

using namespace host;
using namespace hostsettings;

namespace {

constexpr const char *kPortFailure = "Unable to initialize port - COM1";
// The Communication page's rate list (9600 its sixth item) and radio buttons.
constexpr int kRateList = 298, kRate9600 = 5, kPortNone = 303, kDataBits4 = 309, kDataBits8 = 313;

class ModemTest : public SettingsFixture<clienttest::PtyPair> {
protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    common::CommLineSettings line;
    line.port = 1;
    OpenChannel(line, near_);
    ASSERT_EQ(modem_.Open(far_), 0);
    ASSERT_EQ(modem_.Configure({19200, 8, 0, 0, 0}), 0);
    // Each wait of the channel: the modem hears what was sent before it
    // (a line ended by a carriage return, or the test's bare "AT") and
    // answers the "AT"; the answer has reached the client's end when the
    // wait is over.
    clock_.on_sleep = [this](uint32_t) {
      size_t from = heard_.size();
      const bool heard = clienttest::WaitUntil(
          [&] {
            char buf[128];
            const long n = modem_.Read(buf, sizeof buf, 20);
            if (n > 0) heard_.append(buf, size_t(n));
            return heard_.size() > from && (heard_.back() == '\r' || heard_.ends_with("AT"));
          },
          std::chrono::seconds(5));
      if (!heard || !heard_.ends_with("AT") || answer_.empty()) return;
      ASSERT_EQ(modem_.Write(answer_.data(), answer_.size(), 1000), long(answer_.size()));
      EXPECT_TRUE(clienttest::WaitUntil([&] { return common::TheCommChannel().port.Waiting() >= answer_.size(); }));
    };
  }

  // OK on the sheet, after the Communication page's rate list item rate
  // is chosen and its radio buttons radios clicked (none: the page is not
  // visited).
  int OkWithLine(int rate = -1, std::initializer_list<int> radios = {}) {
    return RunSheet([rate, radios](CSettingsSheet &sheet) {
      if (rate < 0 && radios.size() == 0) return true;
      Turn(sheet, 2);
      Clineset &page = *sheet.CommunicationPage();
      if (rate >= 0) Choose(Control<QComboBox>(page, kRateList), rate);
      for (int id : radios) EXPECT_TRUE(clienttest::Press(*Control<QRadioButton>(page, id)));
      return true;
    });
  }

  plat::SerialPort modem_;
  std::string heard_, answer_;
};

} // namespace

TEST_F(ModemTest, TheModemMustEchoTheAt) {
  struct Case {
    std::string answer;
    bool passes;
  };
  size_t failures = 0;
  for (const Case &c : {Case{"At", true}, Case{"at\r\nOK\r\n", true}, Case{"OK\r\n", false}, Case{"", false},
                        Case{"A", false}}) {
    answer_ = c.answer;
    heard_.clear();
    if (!c.passes) boxes_.ExpectBox(kPortFailure, plat::IDOK), ++failures;
    ASSERT_EQ(OkWithLine(), QDialog::Accepted);
    EXPECT_EQ(heard_, "AT") << c.answer;
    EXPECT_EQ(common::TheCommChannel().connected, 0) << c.answer; // closed again
    EXPECT_EQ(boxes_.Boxes().size(), failures) << c.answer;
    ASSERT_TRUE(boxes_.AllExpectedShown());
  }
}

TEST_F(ModemTest, LineValuesThePortRefusesFailTheTestButAreStored) {
  boxes_.ExpectBox(kPortFailure, plat::IDOK);
  ASSERT_EQ(OkWithLine(kRate9600, {kDataBits4}), QDialog::Accepted);
  EXPECT_EQ(common::TheCommChannel().line.data_bits, 4);
  EXPECT_EQ(common::TheCommChannel().line.baud, 9600u);
  EXPECT_EQ(heard_, "");
  // Port NONE: no test at all.
  ASSERT_EQ(OkWithLine(-1, {kPortNone, kDataBits8}), QDialog::Accepted);
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
}

TEST_F(ModemTest, TheModemTestWaitsForAPageInProgress) {
  answer_ = "At";
  AlertSettings alerts;
  alerts.pagers = {{"ATDT", "5551234", "#", ",,,,", "ATZ", "ATH0", "", "", "", 0, 1}};
  app_.SetAlerts(alerts);
  std::atomic<bool> paging{false}, sheet_open{false};
  auto hear = clock_.on_sleep;
  clock_.on_sleep = [&](uint32_t ms) {
    hear(ms);
    if (ms != 1000 || heard_ != "ATZ\r") return;
    // The page has the port: let the sheet come to its apply meanwhile.
    paging = true;
    EXPECT_TRUE(clienttest::WaitUntil([&] { return sheet_open.load(); }));
  };
  std::thread page([&] { app_.DispatchAlerts(1, 7, 'I', "a", "s", "d"); });
  ASSERT_TRUE(clienttest::WaitUntil([&] { return paging.load(); }));
  ASSERT_EQ(RunSheet([&](CSettingsSheet &) {
              sheet_open = true;
              return true;
            }),
            QDialog::Accepted);
  page.join();
  EXPECT_EQ(heard_, "ATZ\rATDT5551234#,,,,7\rATH0\rAT");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ModemTest, PagerTestSendsOnePageWithTheEnteredText) {
  // A new pager entry, its number and modem set-up typed, and Test pressed.
  RunEntryDialog(CAlarmSetup::kPager, -1, "CPagerRecipientDlg", [&](QDialog &pager) {
    Retype(pager, 126, "5551234");
    Retype(pager, 177, "ATZ");
    boxes_.ExpectDialog("CAlarmTestDlg", [](QDialog &d) {
      EXPECT_EQ(static_cast<CAlarmTestDlg &>(d).Text(), "1234");
      return Close(d, true);
    });
    EXPECT_TRUE(clienttest::Press(pager, "Test"));
    return Close(pager, false);
  });
  EXPECT_EQ(heard_, "ATZ\rATDT5551234,,,,1234#\r+++ ATH0\r");
  EXPECT_EQ(common::TheCommChannel().connected, 0);
}

// The line closes during a pager Test, once the modem has heard its set-up
// line (the far end goes): the Test says that the page did not go out.
TEST_F(ModemTest, APagerTestOverALineThatClosesIsTold) {
  RunEntryDialog(CAlarmSetup::kPager, -1, "CPagerRecipientDlg", [&](QDialog &pager) {
    Retype(pager, 126, "5551234");
    Retype(pager, 177, "ATZ");
    boxes_.ExpectDialog("CAlarmTestDlg", [](QDialog &d) { return Close(d, true); });
    clock_.on_sleep = [this](uint32_t) {
      if (!socat_->running()) return;
      EXPECT_TRUE(clienttest::WaitUntil([&] {
        char buf[128];
        const long n = modem_.Read(buf, sizeof buf, 20);
        if (n > 0) heard_.append(buf, size_t(n));
        return heard_.ends_with("\r");
      }));
      modem_.Close();
      socat_->stop(SIGTERM, std::chrono::seconds(5));
    };
    boxes_.ExpectBox("Pager transmission didn't succeed: the line to the modem closed or stopped taking the page.",
                     plat::IDOK);
    EXPECT_TRUE(clienttest::Press(pager, "Test"));
    EXPECT_TRUE(boxes_.AllExpectedShown());
    return Close(pager, false);
  });
  EXPECT_EQ(heard_, "ATZ\r");
  EXPECT_EQ(common::TheCommChannel().connected, 0);
}
