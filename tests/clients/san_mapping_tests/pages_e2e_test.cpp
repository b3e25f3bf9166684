// The SAN mapping pages in the wizard on the simulated controllers of the
// SAN mapping scenario: what the page reads on its first showing, the
// mapping it edits, Edit Hosts by WWN-table index, the unreadable WWN table
// that ends the wizard, and the picture of Edit Hosts (the pages' own come
// from the program's frame, mapping_frame_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QPointer>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <QPushButton>
#include <QTableWidget>

#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_param_block.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/wwn_table_io.h"
#include "clients/san/mapping/edit_hosts_dlg.h"
#include "clients/san/mapping/list_lun_map.h"
#include "clients/san/wizard/wizard_pages.h"
#include "clients/platform/sockets.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"
#include "tests/clients/support/box_help.h"
#include "tests/clients/support/user_path.h"
#include "tests/clients/support/silent_server.h"
#include "tests/support/unix_line.h"

namespace wizardtest {
namespace {

using san::WizardPage;

struct MappingHost {
  static std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/san_mapping.json"; }
};

class MappingPages : public WizardOn<MappingHost> {
protected:
  void SetUp() override {
    WizardOn<MappingHost>::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Link().GetControllerList(), 0);
    const int count = Link().m_Buffer[8];
    for (uint8_t c = 0; c < count; ++c) {
      ASSERT_EQ(Link().GetControllerInfoNew(c), 0);
      const int word = Link().m_Buffer[29] << 8 | Link().m_Buffer[28];
      by_firmware.emplace((word >> 8) * 256 + (word & 0xFF), c); // a pair: its first controller
    }
  }
  // The wizard in Edit Configuration on the controller of the firmware
  // number, moved on to its mapping page.
  san::CRaidSheet *ToMapping(int firmware) {
    Open(by_firmware.at(firmware));
    san::CRaidSheet *sheet = RunWizardCommand();
    if (!sheet) return nullptr;
    ExpectMethod(1842);
    Click(*sheet->Page(WizardPage::kWelcome), 397);
    for (WizardPage page : {WizardPage::kDrvGroup, WizardPage::kLogDrvConf}) {
      EXPECT_EQ(sheet->Active(), page);
      if (sheet->Active() != page) return nullptr;
      Click(*sheet->Page(page), 383); // Next >
    }
    return sheet;
  }
  // The user's gestures on the page: a click on a drive's row of the LUN
  // list, a LUN chosen with the combo's keys, "Enable All Hosts" left
  // unchecked by clicks, a click on a host's cell.
  static void PickDrive(QWidget &page, int row) {
    clienttest::ClickCell(*page.findChild<QTableWidget *>("idc2556"), row, 0);
  }
  static void ChooseLun(QWidget &page, const QString &lun) {
    auto *combo = page.findChild<QComboBox *>("idc2555");
    ASSERT_TRUE(combo->isEnabled());
    clienttest::PressKey(*combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != lun; ++i)
      clienttest::PressKey(*combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), lun);
  }
  static void UncheckEnableAll(QWidget &page) {
    auto *all = page.findChild<QCheckBox *>("idc607");
    ASSERT_TRUE(all->isEnabled());
    if (!all->isChecked()) { // every host first, then the known ones
      ASSERT_TRUE(clienttest::Press(*all));
    }
    ASSERT_TRUE(clienttest::Press(*all));
    ASSERT_FALSE(all->isChecked());
  }
  static void ClickHost(QWidget &page, int row, int column) {
    clienttest::ClickCell(*page.findChild<QTableWidget *>("idc2545"), row, column);
  }
  std::map<int, uint8_t> by_firmware;
};

TEST_F(MappingPages, At1892ThePageMapsDrivesAndEditHostsMovesAccessByIndex) {
  const size_t mark = JournalMark();
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kListLunMap);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  san::SanMapping *m = page.Model();
  ASSERT_NE(m, nullptr) << testing::PrintToString(BoxTexts());
  // The table and the map were read with the new-interface requests.
  const auto lines = JournalSince(mark);
  auto count = [&](const char *prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(prefix) == 0; });
  };
  EXPECT_EQ(count("cdb 22 00 ab"), 1) << "171 once";
  EXPECT_EQ(count("cdb 22 00 d3"), 32) << "211 for every drive";
  ASSERT_EQ(m->hosts.size(), 3u);
  EXPECT_EQ(m->rows, (std::vector<int>{0, 1}));
  auto *hosts = page.findChild<QTableWidget *>("idc2545");
  ASSERT_NE(hosts, nullptr);
  EXPECT_EQ(hosts->columnCount(), 3);
  EXPECT_EQ(hosts->item(0, 0)->text(), "21 00 00 e0 8b 00 00 01");
  EXPECT_EQ(hosts->item(1, 0)->text(), "localhost") << "the group's own server reaches the pair through entry 2";
  EXPECT_EQ(hosts->item(2, 0)->text(), "21 00 00 e0 8b 00 00 03");

  // Drive 0 at LUN 0 seen by host row 1 (entry 2) only.
  PickDrive(page, 0);
  ChooseLun(page, "0");
  EXPECT_EQ(page.findChild<QTableWidget *>("idc2556")->item(0, 1)->text(), "0");
  UncheckEnableAll(page);
  ClickHost(page, 0, 1);
  boxes.ExpectBox("LUN not accessible on this host", plat::IDOK); // entry 5 is logged in nowhere
  ClickHost(page, 2, 1);
  EXPECT_EQ(hosts->item(1, 1)->text(), "X");
  EXPECT_EQ(hosts->item(0, 1)->text(), "-");

  // Edit Hosts: the Not Connected entry 5 is replaced by the Connected
  // entry 2; on OK the table closes up and entry 2's row keeps drive 0.
  boxes.ExpectDialog("CEditHostsDlg", [](QDialog &d) {
    auto *list = d.findChild<QTableWidget *>("idc2610");
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CEditHostsDlg"));
    clienttest::ClickCell(*list, 1, 0);
    clienttest::ClickCell(*list, 2, 0);
    EXPECT_TRUE(d.findChild<QPushButton *>("idc2609")->isEnabled());
    EXPECT_TRUE(clienttest::PressId(d, 2609));
    EXPECT_EQ(list->rowCount(), 2);
    clienttest::PressId(d, 1);
    return d.result();
  });
  Click(page, 2607);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(m->hosts.size(), 2u);
  EXPECT_EQ(m->hosts[1].wwn_index, 1);
  EXPECT_EQ(m->table[12 + 7], 2) << "entry 1 now holds the former entry 2";
  const san::LunMapImage &image = Engine().LunMapState().WorkingLunMap;
  EXPECT_TRUE(san::HostBit(image, san::LunMapEntryOffset(0, 0), 1)) << "entry 5's access handed over";
  EXPECT_FALSE(san::HostBit(image, san::LunMapEntryOffset(0, 0), 0));
  EXPECT_FALSE(san::HostBit(image, san::LunMapEntryOffset(0, 0), 2)) << "no row keeps index 2";
  sheet->close();
}

// Apply is the commit: the page's WWN table (here with Edit Hosts' Delete)
// goes to the controller with command 175 before the 32 LUN-map records
// (212). A refused table write stops the commit before any map record and
// leaves the wizard open; the next Apply goes through, and the controller
// reads back that table, that map and its topology.
TEST_F(MappingPages, At1892ApplyWritesTheWwnTableBeforeTheMap) {
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  QPointer<san::CRaidSheet> guard(sheet);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  san::SanMapping *m = page.Model();
  ASSERT_NE(m, nullptr) << testing::PrintToString(BoxTexts());
  // The topology the commit writes: the page's, or the controller's own
  // when the page knows none.
  san::ControllerParamBlock before(Link());
  ASSERT_EQ(before.Read(), 0);
  const int topology = m->topology != san::kMappingNoTopology ? m->topology : (before.block[13] >> 4) & 7;
  // Drive 0 at LUN 0 on port 0 for the hosts of entries 2 and 5 (row 0,
  // entry 0, taken out of the list the unchecked Enable All gives).
  ASSERT_EQ(m->selected_port, 0);
  PickDrive(page, 0);
  ChooseLun(page, "0");
  UncheckEnableAll(page);
  ClickHost(page, 0, 1);
  // Drive 1 at LUN 1 for every host.
  PickDrive(page, 1);
  ChooseLun(page, "1");
  // The Not Connected entry 5 deleted: the controller's table changes.
  boxes.ExpectDialog("CEditHostsDlg", [](QDialog &d) {
    clienttest::ClickCell(*d.findChild<QTableWidget *>("idc2610"), 2, 0);
    EXPECT_TRUE(clienttest::PressId(d, 2608));
    clienttest::PressId(d, 1);
    return d.result();
  });
  Click(page, 2607);
  ASSERT_EQ(m->hosts.size(), 2u);
  const san::WwnTable table = m->table;
  EXPECT_EQ(table[5 * san::kWwnEntrySize + san::kWwnPresentByte], 0) << "entry 5 gone";
  EXPECT_EQ(table[1 * san::kWwnEntrySize + 7], 2) << "entry 1 holds the former entry 2";

  auto sent = [&](size_t mark) {
    std::vector<std::string> codes;
    for (const std::string &l : JournalSince(mark))
      if (l.rfind("cdb 22 00 af", 0) == 0 || l.rfind("cdb 22 00 d4", 0) == 0) codes.push_back(l.substr(10, 2));
    return codes;
  };
  Inject("m1892a", "sub-opcode", 175, 0x8104);
  size_t mark = JournalMark();
  ExpectTyped("YES");
  boxes.ExpectBox("LUN Map write failure.\nConfiguration save cannot be completed.", plat::IDOK);
  Click(page, 1);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(sent(mark), std::vector<std::string>{"af"}) << "no map record after the refused table";
  ASSERT_TRUE(guard && guard->isVisible());

  mark = JournalMark();
  ExpectTyped("YES");
  Click(page, 1);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  std::vector<std::string> expected{"af"};
  expected.resize(33, "d4");
  EXPECT_EQ(sent(mark), expected);
  EXPECT_TRUE(!guard || !guard->isVisible()) << "the commit closed the wizard";

  san::WwnTable read{};
  ASSERT_EQ(san::ReadWwnTable(Link(), read), 0);
  const size_t written = size_t(Link().MaxHostWwnEntries()) * san::kWwnEntrySize;
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + long(written), table.begin()));
  san::LunMapImage map{};
  ASSERT_TRUE(san::TransferLunMap(Link(), san::kLunMapRead, map, san::kWizardEdit));
  EXPECT_EQ(map, Engine().LunMapState().WorkingLunMap);
  const size_t drive0 = san::LunMapEntryOffset(0, 0);
  EXPECT_EQ(map[drive0], 0xD0);
  for (int w = 0; w < 6; ++w) EXPECT_EQ(san::HostBit(map, drive0, w), w == 1) << "only the former entry 2: " << w;
  san::ControllerParamBlock block(Link());
  ASSERT_EQ(block.Read(), 0);
  EXPECT_EQ((block.block[13] >> 4) & 7, topology);
}

// Set Sequential: the engine's default map, every planned drive on every
// port at its own number, in place of the controller's map.
TEST_F(MappingPages, SetSequentialMapsEveryDriveOnEveryPortAtItsNumber) {
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  ASSERT_NE(page.Model(), nullptr) << testing::PrintToString(BoxTexts());
  san::LunMapImage &image = Engine().LunMapState().WorkingLunMap;
  image[san::LunMapEntryOffset(1, 3)] = 0;
  Click(page, 2551);
  for (size_t d : {size_t(0), size_t(1)})
    for (size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(image[san::LunMapEntryOffset(d, p)], 0x90) << d << " " << p;
      EXPECT_EQ(image[san::LunMapEntryOffset(d, p) + san::kLunEntryLun], d) << d << " " << p;
    }
  EXPECT_EQ(page.findChild<QTableWidget *>("idc2556")->item(1, 1)->text(), "1");
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
  sheet->close();
}

TEST_F(MappingPages, At1700TheOldReadAndNoEditHosts) {
  const size_t mark = JournalMark();
  san::CRaidSheet *sheet = ToMapping(1700);
  ASSERT_NE(sheet, nullptr);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  ASSERT_NE(page.Model(), nullptr) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(CountOld(JournalSince(mark), 0xD3), 1u);
  EXPECT_FALSE(page.findChild<QPushButton *>("idc2607")->isEnabled());
  sheet->close();
}

TEST_F(MappingPages, At1500TheOlderPageShowsItsEightPlaces) {
  boxes.ExpectBox("Scanning the network for all servers may take several minutes", plat::IDOK);
  san::CRaidSheet *sheet = ToMapping(1500);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->Active(), WizardPage::kListLunMapPage);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMapPage));
  ASSERT_NE(page.Model(), nullptr) << testing::PrintToString(BoxTexts());
  EXPECT_FALSE(page.findChild<QPushButton *>("idc2607")->isEnabled());
  EXPECT_EQ(page.findChild<QTableWidget *>("idc2545")->horizontalHeaderItem(0)->text(), "Hosts");
  PickDrive(page, 0);
  EXPECT_EQ(page.findChild<QComboBox *>("idc2555")->count(), 9) << "0-7 and None";
  sheet->close();
}

TEST_F(MappingPages, AnUnreadableWwnTableEndsTheWizard) {
  Inject("m1892a", "sub-opcode", 171, 0x8104);
  boxes.ExpectBox("Can't read WWNtable.", plat::IDOK);
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  EXPECT_FALSE(page.findChild<QPushButton *>("idc1")->isEnabled()) << "the page is out of the wizard";
  EXPECT_EQ(page.Model(), nullptr);
  QPointer<san::CRaidSheet> guard(sheet);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (guard && guard->isVisible() && std::chrono::steady_clock::now() < until)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(!guard || !guard->isVisible()) << "the posted close ended the wizard";
}

// Another server on an address of the same data port: kivdrvd on a
// simulated host of its own, kivserv through socat.
class OtherServer : public clienttest::RealServer {
public:
  void Start(const std::string &scenario, const std::string &address, uint16_t port) {
    Stack stack;
    stack.scenario = scenario;
    stack.address = address;
    stack.port = port;
    StartRealServer(stack);
  }
  void Stop() { StopRealServer(); }
  using clienttest::RealServer::ServerLog;
  // The commands its controllers received: "cdb 20 00 d4 ...".
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    const auto line = kivtest::unix_request_line(dir.file("sim.sock"), R"({"cmd":"journal","last":100000})");
    if (!line) return out;
    const nlohmann::json reply = nlohmann::json::parse(*line, nullptr, false);
    if (!reply.contains("entries")) return out;
    for (const nlohmann::json &e : reply["entries"])
      if (e["kind"] == "cdb") out.push_back("cdb " + e["bytes"].get<std::string>());
    return out;
  }
};

// The names the socket table's reverse look-up gives the other servers.
const plat::HostEntry *NamedAddress(const void *address, int length, int) {
  static thread_local plat::HostEntry entry;
  uint32_t a = 0;
  if (length != 4) return nullptr;
  std::memcpy(&a, address, 4);
  if (a == inet_addr("127.0.0.2")) entry.name = "hosta";
  else if (a == inet_addr("127.0.0.3")) entry.name = "hostb";

  else return nullptr;
  entry.addresses = {a};
  return &entry;
}

// The pair's server on 127.0.0.1 and two more in the current group: hosta
// reaches its controller through the adapter of WWN-table entry 0, hostb
// its two controllers through the adapters of entries 2 and 5.
class MappingWithServers : public MappingPages {
protected:
  // The group in rukcl's settings file: the pair's server, hosta, hostb.
  MappingWithServers() { group = "Lab=127.0.0.1;127.0.0.2;127.0.0.3;"; }
  void StartNeighbours() override {
    servers_[0].Start(Scenario("hosta", {"01"}), "127.0.0.2", server.data_port());
    ASSERT_FALSE(HasFatalFailure());
    servers_[1].Start(Scenario("hostb", {"02", "03"}), "127.0.0.3", server.data_port());
  }
  void SetUp() override {
    MappingPages::SetUp();
    if (HasFatalFailure()) return;
    // The network's names of the other servers; nothing on loopback
    // serves reverse look-ups.
    sockets_ = plat::BsdSocketTable();
    sockets_.gethostbyaddr = &NamedAddress;
    ASSERT_EQ(plat::LoadSocketLibrary(&sockets_), 0);
  }
  void TearDown() override {
    plat::LoadSocketLibrary();
    MappingPages::TearDown();
    for (OtherServer &s : servers_) s.Stop();
  }
  // A simulated host with one controller of type 109 for each adapter,
  // whose connection record names WWN 21:00:00:e0:8b:00:00:<last>.
  std::string Scenario(const std::string &name, const std::vector<std::string> &lasts) {
    nlohmann::json s = nlohmann::json::parse(std::ifstream(kivtest::source_dir() + "/etc/scenarios/san_mapping.json"));
    nlohmann::json model;
    for (const nlohmann::json &c : s["controllers"])
      if (c["id"] == "m1862") model = c;
    nlohmann::json controllers = nlohmann::json::array();
    for (size_t i = 0; i < lasts.size(); ++i) {
      nlohmann::json c = model;
      c["id"] = name + std::to_string(i);
      c["serial"] = "KS0000000000990" + std::to_string(i);
      c["paths"] = nlohmann::json::array({{{"sg", "sg" + std::to_string(i)}, {"host", int(i) + 1}, {"channel", 0},
                                           {"target", 0}, {"lun", 0}}});
      c["fibre_connection"] = "21 00 00 e0 8b 00 00 " + lasts[i] + " 30 31 32 33 34 35 36 37 40 41 42 43 44 45 46 47";
      controllers.push_back(c);
    }
    s["controllers"] = controllers;
    s.erase("pairs");
    const std::string path = dir.file(name + ".json");
    std::ofstream(path) << s.dump(2);
    return path;
  }
  OtherServer servers_[2];
  plat::SocketTable sockets_{};
};

// The page on the pair names its hosts after the servers that reach it,
// asks them without signing on (no pair of theirs is kept), and the drives
// mapped to those hosts reach the controller by WWN-table index.
TEST_F(MappingWithServers, HostsFoundOnTwoServersAreMappedAndReadBack) {
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  san::SanMapping *m = page.Model();
  ASSERT_NE(m, nullptr) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(m->hosts.size(), 3u);
  auto *hosts = page.findChild<QTableWidget *>("idc2545");
  const char *names[] = {"hosta", "hostb(1)", "hostb(2)"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m->hosts[size_t(r)].state, san::kHostFound) << r;
    EXPECT_EQ(hosts->item(r, 0)->text().toStdString(), names[r]);
  }
  // Each server was asked old command 212 for every controller, never the
  // record that needs a sign-on, and saw no sign-on.
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<std::string> sent = servers_[i].Commands();
    auto count = [&](const char *prefix) {
      return std::count_if(sent.begin(), sent.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("cdb 20 00 d4"), long(i + 1)) << i;
    EXPECT_EQ(count("cdb 22 00 a1"), 0) << i;
    EXPECT_EQ(servers_[i].ServerLog().find("kiv_passwordcheck"), std::string::npos) << i;
  }

  // Drive 0 for hosta and hostb(2), drive 1 for both of hostb's adapters.
  for (int drive : {0, 1}) {
    PickDrive(page, drive);
    ChooseLun(page, QString::number(drive));
    UncheckEnableAll(page);
    ClickHost(page, drive == 0 ? 1 : 0, drive + 1);
  }
  ExpectTyped("YES");
  Click(page, 1);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  san::LunMapImage map{};
  ASSERT_TRUE(san::TransferLunMap(Link(), san::kLunMapRead, map, san::kWizardEdit));
  const std::vector<int> seen[] = {{0, 5}, {2, 5}};
  for (size_t d = 0; d < 2; ++d) {
    const size_t at = san::LunMapEntryOffset(d, 0);
    EXPECT_EQ(map[at + san::kLunEntryLun], d);
    for (int w = 0; w < 6; ++w)
      EXPECT_EQ(san::HostBit(map, at, w), std::count(seen[d].begin(), seen[d].end(), w) == 1) << d << " " << w;
  }
  EXPECT_EQ(Link().GetControllerList(), 0) << "the current connection still works";
}

// The group: the pair's server, a server that never answers, hosta.
class SilentServerFirst : public MappingWithServers {
protected:
  SilentServerFirst() { group = "Lab=127.0.0.1;127.0.0.4;127.0.0.2;"; }
};

// A server that takes the connection and never answers comes before hosta
// in the group. The walk runs off the window's thread: while it waits on
// that server, the "Checking groups" popup names it and its Cancel ends
// the walk at once; hosta, next in the group, is never asked, and the page
// opens with its rows as the WWN table gave them.

TEST_F(SilentServerFirst, CancelInTheCheckingPopupEndsAWalkHeldByASilentServer) {
  // It starts taking connections once rukcl has found nothing there.
  clienttest::SilentServer mute(inet_addr("127.0.0.4"), server.data_port());
  const std::string naming_it = "Checking for controllers on server 127.0.0.4...";
  std::string shown;
  bool pressed = false;
  QTimer user;
  // The user waits until the silent server holds the walk and the popup
  // names it: the walk's thread posts the new name after it connects, so
  // the accept alone does not say the label changed. Past the usual
  // deadline the user presses Cancel anyway, so a popup that never names
  // it fails below instead of holding the walk.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (pressed) return;
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (mute.Accepted() == 0 && !late) return;
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *cancel = w->objectName() == "dialog766" && w->isVisible() ? w->findChild<QPushButton *>("idc2") : nullptr;
      if (!cancel) continue;
      shown = w->findChild<QLabel *>("idc2691")->text().toStdString();
      if (shown != naming_it && !late) continue;
      pressed = clienttest::Press(*cancel);
    }
  });
  user.start(20);
  san::CRaidSheet *sheet = ToMapping(1892);
  user.stop();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(pressed) << "the popup answered while the walk waited";
  EXPECT_EQ(shown, naming_it);
  EXPECT_GE(mute.Accepted(), 1) << "the walk waited on the silent server";
  auto &page = *static_cast<san::CSanMappingPage *>(sheet->Page(WizardPage::kListLunMap));
  san::SanMapping *m = page.Model();
  ASSERT_NE(m, nullptr) << testing::PrintToString(BoxTexts());
  // Only the pair's own server, asked before the silent one, found a host:
  // itself, through the adapter of WWN-table entry 2.
  ASSERT_EQ(m->hosts.size(), 3u);
  auto *hosts = page.findChild<QTableWidget *>("idc2545");
  for (int r = 0; r < 3; ++r) EXPECT_EQ(m->hosts[size_t(r)].state == san::kHostFound, r == 1) << r;
  EXPECT_EQ(hosts->item(1, 0)->text().toStdString(), "127.0.0.1");
  const std::vector<std::string> sent = servers_[0].Commands();
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string &c) { return c.rfind("cdb 20 00 d4", 0) == 0; }),
            0)
      << "hosta was not asked";
  for (QWidget *w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == "dialog766" && w->isVisible()) << "the popup is gone";
  EXPECT_EQ(Link().GetControllerList(), 0) << "the current connection still works";
}

// F1 in the "Checking groups" popup, while the walk waits on the silent
// server, opens the mapping page's help as F1 on the page does; the popup
// stays until its Cancel.
TEST_F(SilentServerFirst, F1InTheCheckingPopupOpensTheMappingPagesHelp) {
  clienttest::SilentServer mute(inet_addr("127.0.0.4"), server.data_port());
  clienttest::HelpBrowser browser(data, dir.path());
  const std::string naming_it = "Checking for controllers on server 127.0.0.4...";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The popup once it names the silent server (past the deadline, as it is).
  clienttest::F1InBox help(
      browser,
      [&]() -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
          if (w->objectName() != "dialog766" || !w->isVisible() || !w->findChild<QPushButton *>("idc2")) continue;
          if (w->findChild<QLabel *>("idc2691")->text().toStdString() == naming_it ||
              std::chrono::steady_clock::now() >= deadline)
            return w;
        }
        return nullptr;
      },
      [](QWidget &popup) { clienttest::Press(*popup.findChild<QPushButton *>("idc2")); });
  san::CRaidSheet *sheet = ToMapping(1892);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(help.Pressed());
  EXPECT_EQ(help.Page(), browser.WindowPageOf(0x20E00));
  EXPECT_EQ(browser.Pages().size(), 1u);
}

} // namespace
} // namespace wizardtest
