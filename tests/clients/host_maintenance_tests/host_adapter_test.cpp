// The host adapter's Controller Options: the settings block's fields of
// both families read and written as a table, the dialog run by the
// command's own function over the scripted peer, since no part of the
// suite serves a host adapter's settings block (kivdrvd refuses every
// host-adapter request): what it shows, what it writes back, a failed
// re-read that writes nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

#include "clients/host/link/last_error_text.h"
#include "clients/host/admin/host_adapter_options_dlg.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/host_maintenance_tests/maintenance_fixture.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using clienttest::Bytes;
using clienttest::FakeServer;
using Block = std::array<uint8_t, kHostAdapterBlockSize>;

// Each family's fields for one target, read and written back.
TEST(HostAdapterSettings, BothFamiliesBothWays) {
  struct Case {
    const char *what;
    AdapterFamily family;
    std::vector<std::pair<size_t, uint8_t>> bytes; // the block as read
    int target;
    TargetOptions shown;
    TargetOptions stored;
    std::vector<std::pair<size_t, uint8_t>> written;
  } cases[] = {
      {"C0: wide 20 MHz with spin-up, stored as 5 MHz with disconnect",
       AdapterFamily::kC0,
       {{38 + 2, 0x83}, {34, 0x04}},
       2,
       {TargetRate::k20MHz, true, false, 1},
       {TargetRate::k5MHz, false, true, 0},
       {{38 + 2, 0x41}, {34, 0x00}}},
      {"C0: a rate code outside the buttons shows none and goes whole", AdapterFamily::kC0, {{38 + 9, 0x07}}, 9,
       {TargetRate::kNone, false, false, 0}, {TargetRate::k10MHz, true, false, 1}, {{38 + 9, 0x82}, {35, 0x02}}},
      {"C0: with no rate checked a code no button stands for stays", AdapterFamily::kC0, {{38 + 5, 0xC5}}, 5,
       {TargetRate::kNone, true, true, 0}, {TargetRate::kNone, false, true, 0}, {{38 + 5, 0x45}}},
      {"C0: bits 4-5 the dialog does not set stay as read", AdapterFamily::kC0, {{38 + 4, 0xB5}}, 4,
       {TargetRate::kNone, true, false, 0}, {TargetRate::k20MHz, false, true, 0}, {{38 + 4, 0x73}}},
      {"B0: synchronous ultra on target 9, stored as 5 MHz",
       AdapterFamily::kB0,
       {{90, 0x02}, {99, 0x02}, {88, 0x02}, {86, 0x02}},
       9,
       {TargetRate::k20MHz, true, false, 0},
       {TargetRate::k5MHz, true, false, 0},
       {{90, 0x02}, {99, 0x00}, {88, 0x00}, {86, 0x02}}},
      {"B0: not synchronous is asynchronous; fast alone is 10 MHz", AdapterFamily::kB0, {{87, 0x01}}, 0,
       {TargetRate::kAsynchronous, false, false, 0}, {TargetRate::k10MHz, false, true, 1},
       {{89, 0x01}, {87, 0x01}, {98, 0x00}, {91, 0x01}, {93, 0x01}}},
  };
  for (const Case &c : cases) {
    Block block{};
    for (auto [at, value] : c.bytes) block[at] = value;
    HostAdapterSettings s = HostAdapterSettings::Read(c.family, block);
    const TargetOptions shown = s.Target(c.target);
    EXPECT_EQ(int(shown.rate), int(c.shown.rate)) << c.what;
    EXPECT_EQ(shown.wide, c.shown.wide) << c.what;
    EXPECT_EQ(shown.disconnect, c.shown.disconnect) << c.what;
    EXPECT_EQ(shown.spin_up, c.shown.spin_up) << c.what;
    s.SetTarget(c.target, c.stored);
    Block out = block;
    out[700] = 0x5A; // a byte the dialog does not own
    s.WriteInto(out);
    for (auto [at, value] : c.written) EXPECT_EQ(int(out[at]), int(value)) << c.what << " byte " << at;
    EXPECT_EQ(out[700], 0x5A) << c.what;
  }
  HostAdapterSettings s;
  s.SetDelayMode(16, 3);
  EXPECT_EQ(s.delay_mode, 0x3F) << "Power On Concurrent after 16 seconds";
  s.SetDelayMode(1, 7);
  EXPECT_EQ(s.delay_mode, 0x00) << "a mode outside 0-3 is 0";
  EXPECT_EQ(AdapterFamilyOf(0xC5), AdapterFamily::kC0);
  EXPECT_EQ(AdapterFamilyOf(0xBF), AdapterFamily::kB0);
  EXPECT_EQ(AdapterFamilyOf(0x14), AdapterFamily::kNone);
}

// The dialog on the scripted peer: a family 0xC0 adapter at id 7.
class AdapterPeer : public hostlink::HostLinkTest {
protected:
  void SetUp() override {
    app.m_DataPort = fake.port();
    block[24] = 7;         // own id
    block[18] = 0x21;      // delay 2, mode 2
    block[38 + 0] = 0x83;  // target 0: wide, 20 MHz
    block[34] = 0x01;      // target 0 spins up
    block[600] = 0xA5;     // not the dialog's
    fake.Respond([this](const Bytes &r) {
      if (r[4] == proto::KIVS_GET_CONTROLLER_INFO_NEW) return FakeServer::One(FakeServer::ReplyTo(r, 256));
      if (r[4] == proto::KIVS_HBA_CMD && r[proto::kHbaDirection] == 1) {
        Bytes reply = FakeServer::ReplyTo(r, proto::kHbaFrameSize + kHostAdapterBlockSize);
        std::copy(block.begin(), block.end(), reply.begin() + proto::kHbaData);
        if (failing_reads > 0 && reads++ >= good_reads) reply[proto::kHbaResult] = 1;
        return FakeServer::One(reply);
      }
      if (r[4] == proto::KIVS_HBA_CMD) {
        written.push_back(Bytes(r.begin() + proto::kHbaData, r.begin() + proto::kHbaData + kHostAdapterBlockSize));
        return FakeServer::One(FakeServer::ReplyTo(r, proto::kHbaFrameSize));
      }
      if (r[4] == proto::KIVS_SCAN_SYSDEVS) ++scans;
      return FakeServer::Echo(r);
    });
    ASSERT_EQ(link.Connect(app.GetCurrentServerAddress()), 0);
  }
  void TearDown() override { link.Disconnect(); }
  template <typename W> static W *Control(QWidget &d, int id) { return d.findChild<W *>(QString("idc%1").arg(id)); }
  // The target chosen from the dialog's list, as the user picks it.
  static void ChooseTarget(QWidget &d, int target) {
    EXPECT_TRUE(clienttest::ChooseComboItem(*Control<QComboBox>(d, 1865), target)) << target;
  }
  // The command's own function for a family 0xC0 adapter: steps run while
  // its dialog is open.
  void WithAdapterOptions(const std::function<void(CHostAdapterOptionsDlg &)> &steps) {
    boxes.ExpectDialog("CHostAdapterOptionsDlg", [&steps](QDialog &d) {
      steps(dynamic_cast<CHostAdapterOptionsDlg &>(d));
      if (d.isVisible()) {
        EXPECT_TRUE(clienttest::Press(d, "Cancel"));
      }
      return d.result();
    });
    RunHostAdapterOptions(app, 0xC3);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
  }

  FakeServer fake;
  host::CServerConnection &link = app.Link();
  Block block{};
  std::vector<Bytes> written;
  int scans = 0, reads = 0, good_reads = 0, failing_reads = 0;
};

TEST_F(AdapterPeer, ShowsEachTargetAndWritesTheChangesIntoAFreshBlock) {
  WithAdapterOptions([&](CHostAdapterOptionsDlg &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CHostAdapterOptionsDlg"));
    EXPECT_EQ(Control<QComboBox>(d, 1865)->currentIndex(), 0);
    EXPECT_TRUE(Control<QRadioButton>(d, 44)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(d, 1855)->isChecked());
    EXPECT_EQ(Control<QComboBox>(d, 1689)->currentIndex(), 1);
    EXPECT_EQ(Control<QLineEdit>(d, 567)->text(), "2");

    ChooseTarget(d, 7); // the adapter's own id
    EXPECT_FALSE(Control<QRadioButton>(d, 1656)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(d, 1855)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(d, 1689)->currentText(), "No Spin up");
    EXPECT_TRUE(Control<QLineEdit>(d, 567)->text().isEmpty());

    ChooseTarget(d, 0);
    EXPECT_TRUE(Control<QRadioButton>(d, 1656)->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(d, 567)->text(), "2");
    ChooseTarget(d, 3);
    EXPECT_TRUE(clienttest::PressId(d, 12));
    EXPECT_TRUE(clienttest::PressId(d, 1852));
    EXPECT_TRUE(Control<QCheckBox>(d, 1852)->isChecked());
    EXPECT_TRUE(clienttest::ChooseComboItem(*Control<QComboBox>(d, 1689), 3));
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 567), "16"));
    EXPECT_TRUE(clienttest::PressId(d, 1656));
    EXPECT_FALSE(Control<QCheckBox>(d, 1855)->isChecked()) << "asynchronous drops wide negotiation";
    EXPECT_TRUE(clienttest::PressId(d, 12));
    block[600] = 0xA6; // changed on the adapter since the dialog read it
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    EXPECT_FALSE(d.isVisible());
  });
  ASSERT_EQ(written.size(), 1u);
  const Bytes &w = written[0];
  EXPECT_EQ(w[38 + 3], 0x41) << "5 MHz with disconnect";
  EXPECT_EQ(w[38 + 0], 0x83) << "target 0 as read";
  EXPECT_EQ(w[18], 0x3F) << "Power On Concurrent after 16 seconds";
  EXPECT_EQ(w[34], 0x09) << "targets 0 and 3 spin up";
  EXPECT_EQ(w[600], 0xA6) << "the fresh block's own bytes";
  EXPECT_EQ(scans, 1);
}

TEST_F(AdapterPeer, AFailedReadShowsTheErrorAndWritesNothing) {
  failing_reads = 1;
  good_reads = 1; // the dialog's first read goes through, the one at OK fails
  WithAdapterOptions([&](CHostAdapterOptionsDlg &d) {
    boxes.ExpectBox(kCommunicationError, plat::IDOK);
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    EXPECT_TRUE(boxes.AllExpectedShown());
  });
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(scans, 0);

  good_reads = 0;
  reads = 0;
  const size_t dialogs = boxes.Dialogs().size();
  boxes.ExpectBox(kCommunicationError, plat::IDOK);
  RunHostAdapterOptions(app, 0xC3);
  EXPECT_EQ(boxes.Dialogs().size(), dialogs) << "an unreadable block opens no dialog";
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// kivdrvd's refusal of every host-adapter request, as the user meets it
// from the Administration menu: host_adapter_frame_test.cpp.

} // namespace
} // namespace hostmaintenance
