// The Controller Options dialog of an array controller on the old
// interface: a channel byte's controls as a table, the cluster settings'
// encoding, the dialog's reads and writes over the scripted peer, and the
// real kivserv's refusal of old-interface commands on the simulated host.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "clients/host/admin/controller_options_dlg.h"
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

// Follows an old-interface controller's parameter record into the Controller Options dialog and
// back. The channel and cluster encodings are checked first as plain functions. OldPeer then
// answers the commands from its own fields, logs them in order and keeps the bytes written, so a
// test sets the fields, answers the dialog and compares what arrived. The last test runs the same
// menu command on the simulated host, where the refusal must leave no dialog and no command
// behind.
TEST(OldControllerChannels, ShownAndStoredControls) {
  struct Case {
    const char *what;
    // Bit 0 of the capability is wide transfer and bits 2 and 3 are the rate class. Class 0 turns
    // both fast rates off, class 4 (0x05) allows 20 MHz, and class 8 (0x09) allows 40 MHz as well.
    // In the channel byte, bit 2 is narrow, bit 7 is tagged and the other low bits are the rate
    // code.
    uint8_t byte, capability, bus;
    ChannelRate rate;
    bool narrow, wide_enabled, rate20_enabled, rate40_enabled;
  } cases[] = {
      {"0x0B at rate class 4 is 10 MHz", 0x0B, 0x05, 0, ChannelRate::k10MHz, false, true, true, false},
      {"0x0B at rate class 0 drops bit 3: 20 MHz", 0x0B, 0x01, 0, ChannelRate::k20MHz, false, true, false, false},
      {"0x08 at rate class 4 is asynchronous", 0x08, 0x05, 0, ChannelRate::kAsynchronous, false, true, true, false},
      {"0x08 at rate class 8 is 40 MHz", 0x08, 0x09, 0, ChannelRate::k40MHz, false, true, true, true},
      {"bit 2 is narrow", 0x06, 0x09, 0, ChannelRate::k5MHz, true, true, true, true},
      {"no wide transfer: 8 bit, 16 bit off", 0x01, 0x08, 0, ChannelRate::k8MHz, true, false, true, true},
      {"an unknown code on bus 2 is asynchronous without 16 bit", 0x09, 0x0D, 2, ChannelRate::kAsynchronous, false,
       false, true, true},
  };
  for (const Case &c : cases) {
    const ChannelShown s = ShowChannel(c.byte, c.capability, c.bus);
    EXPECT_EQ(int(s.rate), int(c.rate)) << c.what;
    EXPECT_EQ(s.narrow, c.narrow) << c.what;
    EXPECT_EQ(s.wide_enabled, c.wide_enabled) << c.what;
    EXPECT_EQ(s.rate20_enabled, c.rate20_enabled) << c.what;
    EXPECT_EQ(s.rate40_enabled, c.rate40_enabled) << c.what;
  }
  EXPECT_TRUE(ShowChannel(0x80, 0x05, 0).tagged);
  // 0x8F is the 10 MHz code 0x0B with 0x04 for narrow and 0x80 for tagged. With no rate chosen,
  // the 10 MHz code is stored.
  EXPECT_EQ(StoreChannel(ChannelRate::k10MHz, true, true), 0x8F);
  EXPECT_EQ(StoreChannel(ChannelRate::k40MHz, false, false), 0x08);
  EXPECT_EQ(StoreChannel(ChannelRate::kNone, false, false), 0x0B);
  // The rate in MB/s is the clock times the bus width in bytes, so 20 MHz on 16 bits gives 40.
  EXPECT_EQ(TransferRateMBs(ChannelRate::k20MHz, false), 40) << "16 Bit at 20 MHz";
  EXPECT_EQ(TransferRateMBs(ChannelRate::kAsynchronous, true), 5);

  std::array<uint8_t, kClusterSettingsSize> block{};
  // Filled with a non-zero pattern, so that a byte Encode leaves untouched shows up in the checks
  // below.
  block.fill(0xEE);
  ClusterSettings off;
  off.host_id = 3;
  off.Encode(block);
  for (int i = 0; i < 3; ++i) {
    // Three records of 8 bytes start at offset 4, so the host ids lie at 4, 12 and 20. The id 3
    // set above is not written while clustering is off.
    EXPECT_EQ(block[4 + 8 * size_t(i)], kClusterOffHostId) << "clearing clustering writes host id 7";
    EXPECT_EQ(block[8 + 8 * size_t(i)], 0);
  }
  EXPECT_EQ(block[200], 0) << "the rest is zeroed";
}

// Controllers of the current server with one type code.
class TypedStatus : public hostlink::StatusList {
public:
  // Gives one entry for whatever server index is asked. The type is read at each call, so a test
  // can change it between two dialogs.
  std::vector<host::ControllerListEntry> GetControllers(size_t) const override {
    host::ControllerListEntry e;
    e.type_code = type;
    return {e};
  }
  uint8_t type = 0x30;
};

// An old-interface array controller with 12 channels behind the scripted
// peer: background initialization and clustering available.
class OldPeer : public hostlink::HostLinkTest {
protected:
  void SetUp() override {
    // The server list is copied over before the application is pointed at this status, so the
    // current server's address can still be found for Connect.
    types.servers = status.servers;
    app.m_GlobalStatus = &types;
    app.m_DataPort = fake.port();
    // Each byte gets a value tied to its offset, so a byte that is moved or lost on the way back
    // is noticed. The bytes the dialog interprets are set below.
    for (size_t i = 0; i < params.size(); ++i) params[i] = uint8_t(0x40 + i); // recognisable bytes
    params[0] = 0x02;  // active negation
    params[1] = 0x20;  // automatic rebuild (one bit)
    params[7] = 0x00;  // no read ahead
    params[8] = 12;    // rebuild rate
    params[12] = 0x0B; // channel 0: 10 MHz wide
    params[13] = 0x86; // channel 1: 5 MHz narrow, tagged
    // Devices per spin: 3 is item 2 of a combo that starts at 1.
    params[21] = 3;
    params[22] = 9;
    fake.Respond([this](const Bytes &r) { return Reply(r); });
    ASSERT_EQ(link.Connect(app.GetCurrentServerAddress()), 0);
    // 0x360 is 864, above 859, the number from which a controller with logical drives can still be
    // edited.
    link.m_FirmwareNumber = 0x360;
  }
  void TearDown() override { link.Disconnect(); }

  // Sorts by message type first, then by controller opcode. The log takes only scans and
  // controller commands, and only opcodes 43 and 104 add parameter bytes, so that their different
  // calls can be told apart.
  clienttest::Answer Reply(const Bytes &r) {
    if (r[4] == proto::KIVS_GET_CONTROLLER_INFO_NEW) {
      Bytes reply = FakeServer::ReplyTo(r, 256);
      reply[16] = 0x05; // wide, rate class 4
      reply[36] = 12;
      return FakeServer::One(reply);
    }
    if (r[4] == proto::KIVS_SCAN_SYSDEVS) {
      log.push_back("scan");
      return FakeServer::Echo(r);
    }
    if (r[4] != proto::KIVS_QRC_CMD) return FakeServer::Echo(r);
    const uint8_t op = r[proto::kQrcCmdOpcode], p1 = r[proto::kQrcCmdBytes2to7], p2 = r[proto::kQrcCmdBytes2to7 + 1];
    log.push_back(std::to_string(op) + (op == 43 || op == 104 ? " " + std::to_string(p1) : "") +
                  (op == 43 ? " " + std::to_string(p2) : ""));
    const uint32_t length = proto::get_u32le(&r[proto::kQrcCmdDataLength]);
    // Direction 1 means data comes from the controller and follows the 32-byte header of the
    // reply. Otherwise the data sits in the request after its header, and the reply is the header
    // alone.
    const bool from_controller = r[proto::kQrcCmdDirection] == 1;
    Bytes reply = FakeServer::ReplyTo(r, from_controller ? 32 + length : 32);
    switch (op) {
    case 61: std::copy(params.begin(), params.end(), reply.begin() + 32); break;
    case 28: reply[32 + kFeatureByte] = kFeatureBackgroundInit | kFeatureClustering; break;
    // This answer travels in the command status word, not in the data.
    case 43: proto::put_u16le(&reply[proto::kQrcCmdCmdStatus], uint16_t(background_on)); break;
    case 104:
      // First parameter 0 reads the cluster settings; any other value is taken as a write, and its
      // data is kept for the test.
      if (p1 == 0) {
        reply[32] = 1;  // clustering on
        reply[36] = uint8_t(host_id);
      } else {
        cluster_written = Bytes(r.begin() + 32, r.begin() + 32 + length);
      }
      break;
    case 60: written = Bytes(r.begin() + 32, r.begin() + 32 + length); break;
    }
    return FakeServer::One(reply);
  }
  // Controls are named "idc" plus their number. A wrong number or widget class gives null.
  template <typename W> W *Control(QWidget &d, int id) { return d.findChild<W *>(QString("idc%1").arg(id)); }
  // The Controller Options command's run for an older controller, its
  // dialog answered by answer; whether the dialog was shown.
  bool OpenOldOptions(const std::function<void(CControllerOptionsDlg &)> &answer) {
    // The answer has to be queued before the command runs, because it is carried out while the
    // dialog is open. d.result() passes on what the answer's own button presses decided.
    boxes.ExpectDialog("CControllerOptionsDlg", [answer](QDialog &d) {
      answer(static_cast<CControllerOptionsDlg &>(d));
      return d.result();
    });
    RunControllerOptions(app);
    return boxes.AllExpectedShown();
  }

  TypedStatus types;
  FakeServer fake;
  host::CServerConnection &link = app.Link();
  std::array<uint8_t, kOldParamSize> params{};
  std::vector<std::string> log;
  Bytes written, cluster_written;
  int background_on = 0;
  int host_id = 6;
};

TEST_F(OldPeer, ReadsShowsAndWritesTheRecordBack) {
  EXPECT_TRUE(OpenOldOptions([&](CControllerOptionsDlg &d) {
    // By the time the dialog is answered, its reads are done: the record, the feature bits, two
    // background initialization queries and the cluster settings.
    EXPECT_EQ(log, (std::vector<std::string>{"61", "28", "43 35 0", "43 35 1", "104 0"}));
    EXPECT_EQ(Control<QComboBox>(d, 36)->count(), 8) << "12 channels reported, 8 in the record";
    EXPECT_FALSE(Control<QCheckBox>(d, 614)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(d, 2305)->isChecked());
    EXPECT_EQ(Control<QComboBox>(d, 2152)->currentIndex(), 6);
    EXPECT_TRUE(Control<QCheckBox>(d, 28)->isChecked()) << "either bit reads as on";
    // Channel 0 holds 0x0B: 66 is 10 MHz, 37 is 16 bit, and 804 shows 10 MHz times two bytes.
    EXPECT_TRUE(Control<QRadioButton>(d, 66)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 37)->isChecked());
    EXPECT_EQ(Control<QLabel>(d, 804)->text(), "20");
    EXPECT_EQ(Control<QComboBox>(d, 1690)->currentIndex(), 2);
    EXPECT_TRUE(clienttest::IsGrey(d, "OK")) << "nothing changed yet";
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CControllerOptionsDlg"));

    // The rebuild rate, typed: a value past 50 brings back the one read,
    // also after a valid edit.
    QLineEdit *rate = Control<QLineEdit>(d, 1654);
    // 20 is accepted, yet 51 brings back 12, the value read from the controller, not the last
    // valid one.
    EXPECT_TRUE(clienttest::TypeInto(*rate, "20"));
    EXPECT_TRUE(clienttest::TypeInto(*rate, "51"));
    EXPECT_EQ(rate->text(), "12");
    EXPECT_TRUE(clienttest::TypeInto(*rate, "30"));
    EXPECT_TRUE(Control<QPushButton>(d, 1)->isEnabled());

    // Channel 1 holds 0x86, shown as 5 MHz (12) and 8 bit (38). Pressing 44 and 37 makes it 20 MHz
    // and 16 bit, so its byte becomes 0x83 with the tagged bit kept.
    EXPECT_TRUE(clienttest::ChooseComboItem(*Control<QComboBox>(d, 36), 1));
    EXPECT_TRUE(Control<QRadioButton>(d, 12)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 38)->isChecked());
    for (int id : {44, 37}) EXPECT_TRUE(clienttest::PressId(d, id));
    EXPECT_EQ(Control<QLabel>(d, 804)->text(), "40");
    EXPECT_TRUE(clienttest::PressId(d, 2305)); // clustering off

    boxes.ExpectBox(kChangeSettingsQuestion, plat::IDNO);
    EXPECT_TRUE(clienttest::PressId(d, 1));
    EXPECT_TRUE(written.empty()) << "No writes nothing";
    // Drops the opening reads, so that the comparison after the dialog sees only what the
    // confirmed OK sends. Answering No left the dialog open for this second press.
    log.clear();
    boxes.ExpectBox(kChangeSettingsQuestion, plat::IDYES);
    EXPECT_TRUE(clienttest::PressId(d, 1));
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }));
  // The order counts: background initialization, then the record, a device scan, and the cluster
  // settings last.
  EXPECT_EQ(log, (std::vector<std::string>{"43 35 1", "60", "scan", "104 1"}));
  ASSERT_EQ(written.size(), kOldParamSize);
  // The peer does not apply what it is sent, so params still holds the record as read. Bytes 20
  // and 23 had the pattern values 0x54 and 0x57 and are written as 2 and 5 without an edit in this
  // test.
  std::array<uint8_t, kOldParamSize> expected = params;
  expected[1] = 0x60;  // both rebuild bits
  expected[8] = 30;
  expected[13] = 0x83; // channel 1: 20 MHz wide, tagged
  expected[20] = 2;
  expected[23] = 5;
  EXPECT_EQ(written, Bytes(expected.begin(), expected.end())) << "every other byte as read";
  ASSERT_EQ(cluster_written.size(), kClusterSettingsSize);
  EXPECT_EQ(cluster_written[4], kClusterOffHostId);
}

// Values outside what the controls show go back as read when not edited.
TEST_F(OldPeer, ValuesOutOfRangeGoBackAsRead) {
  // Setting these after SetUp is early enough, since the peer reads its fields at each request.
  params[8] = 60;  // rebuild rate past 50
  params[21] = 0;  // devices per spin outside 1-8
  host_id = 20;    // a host id the combo does not list
  EXPECT_TRUE(OpenOldOptions([&](CControllerOptionsDlg &d) {
    // OK stays grey until something changes, so one unrelated edit is needed to get a write at
    // all.
    EXPECT_TRUE(clienttest::PressId(d, 41));
    boxes.ExpectBox(kChangeSettingsQuestion, plat::IDYES);
    EXPECT_TRUE(clienttest::PressId(d, 1));
  }));
  ASSERT_EQ(written.size(), kOldParamSize);
  EXPECT_EQ(written[8], 60);
  EXPECT_EQ(written[21], 0);
  EXPECT_EQ(written[0], 0x00) << "the edit itself: active negation off";
  ASSERT_EQ(cluster_written.size(), kClusterSettingsSize);
  // Clustering stays on here, so the id read is written back and not the one used for clustering
  // off.
  EXPECT_EQ(cluster_written[4], 20);
}

TEST_F(OldPeer, OlderFirmwareWithLogicalDrivesOnlyShowsAndSomeTypesHaveNoReadAhead) {
  // 858 is one below the limit. Together with a logical drive it greys the settings; 859 with the
  // same drive count enables them again further down.
  link.m_FirmwareNumber = 858;
  link.m_LogicalDriveCount = 1;
  EXPECT_TRUE(OpenOldOptions([&](CControllerOptionsDlg &d) {
    for (int id : {28, 41, 1654, 567, 1690, 614, 2305, 1656, 37})
      EXPECT_FALSE(d.findChild<QWidget *>(QString("idc%1").arg(id))->isEnabled()) << id;
    EXPECT_TRUE(clienttest::IsGrey(d, "OK"));
    EXPECT_TRUE(clienttest::PressId(d, 2));
  }));
  link.m_FirmwareNumber = 859;
  // Types 19 to 21 grey the read-ahead box and 22 does not, while automatic rebuild stays
  // available for all four.
  for (uint8_t type : {19, 20, 21, 22}) {
    types.type = type;
    EXPECT_TRUE(OpenOldOptions([&](CControllerOptionsDlg &d) {
      EXPECT_EQ(Control<QCheckBox>(d, 31)->isEnabled(), type == 22) << int(type);
      EXPECT_TRUE(Control<QCheckBox>(d, 28)->isEnabled());
      EXPECT_TRUE(clienttest::PressId(d, 2));
    }));
  }
}

// kivdrvd takes no old-interface command for its internal controllers.
class OldOnSim : public SimMaintenance {};

TEST_F(OldOnSim, TheRefusalOpensNothingAndWritesNothing) {
  boxes.on_unexpected = [](const std::string &) {};
  // The journal may already hold commands from the set-up, so only those after this point count.
  const size_t first = Ran();
  RunControllerOptions(app);
  EXPECT_TRUE(boxes.Dialogs().empty());
  EXPECT_FALSE(boxes.Boxes().empty());
  // Empty means that not even a read reached the controller.
  EXPECT_TRUE(SubOpcodesSince(first).empty());
}

} // namespace
} // namespace hostmaintenance
