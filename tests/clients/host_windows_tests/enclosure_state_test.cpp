// The simulated controller's environment status from its state file's
// "env_status" store: hand-made bytes (an SES enclosure with a failed fan
// and a hot sensor) reach both tabs of the sheet through kivserv and
// kivdrvd after the host restarts on that state.
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>

#include "clients/host/admin/enclosure_sheet.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"

namespace hostwindows {
namespace {

using namespace host;

// Blocks from byte 8, the total length at bytes 5-6: an SES descriptor of
// enclosure 1 (6 slots), two fans (running, failed), one supply, one
// sensor reading 75 (55C).
std::vector<uint8_t> HandMadeReport() {
  std::vector<uint8_t> raw(8);
  auto block = [&raw](uint8_t type, std::vector<std::vector<uint8_t>> elements) {
    size_t length = 1;
    for (const auto &e : elements) length += e.size();
    raw.insert(raw.end(), {type, uint8_t(length >> 8), uint8_t(length), uint8_t(elements.size())});
    for (const auto &e : elements) raw.insert(raw.end(), e.begin(), e.end());
  };
  std::vector<uint8_t> descriptor(40);
  descriptor[0] = 0x11; // present, SES
  descriptor[1] = 6;
  descriptor[2] = 1;
  const std::string vendor = "KIVSYS", product = "STATE BAY", version = "2.1";
  std::copy(vendor.begin(), vendor.end(), descriptor.begin() + 12);
  std::copy(product.begin(), product.end(), descriptor.begin() + 20);
  std::copy(version.begin(), version.end(), descriptor.begin() + 36);
  block(6, {descriptor});
  block(1, {{1, 2, 1, 0}, {2, 0, 1, 0}});
  block(2, {{1, 0, 1, 0}});
  block(3, {{1, 75, 1, 0}});
  raw[5] = uint8_t(raw.size() >> 8);
  raw[6] = uint8_t(raw.size());
  return raw;
}

class EnclosureFromState : public WindowsTest {
protected:
  std::string StatePath() { return dir.file("host-state.json"); }
  std::string ScenarioFile() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    host["state"] = StatePath();
    const std::string path = dir.file("state-scenario.json");
    std::ofstream(path) << host.dump(2);
    return path;
  }
  // Stops the host, writes raw as pci0's environment status into its
  // state file and starts it again, signed on as before.
  void RestartWithEnvironment(const std::vector<uint8_t> &raw) {
    Step(1); // a change: the state file is written
    link.Disconnect();
    StopRealServer();
    nlohmann::json state = nlohmann::json::parse(std::ifstream(StatePath()), nullptr, false);
    ASSERT_TRUE(state.is_object() && state["units"].contains("pci0")) << "the host kept its state";
    std::string hex;
    for (uint8_t b : raw) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    state["units"]["pci0"]["stores"]["env_status"] = hex;
    std::ofstream(StatePath()) << state.dump();
    StartRealServer(ScenarioFile());
    ASSERT_FALSE(HasFatalFailure());
    app.m_DataPort = data_port();
    SignOnAsAdministrator(link);
    DescribeController(link, 0, 0x700);
  }
  static std::vector<std::string> Texts(QTreeWidget *list, int row) {
    std::vector<std::string> texts;
    for (int c = 0; c < list->columnCount(); ++c) texts.push_back(list->topLevelItem(row)->text(c).toStdString());
    return texts;
  }
};

TEST_F(EnclosureFromState, HandMadeBytesReachBothTabs) {
  RestartWithEnvironment(HandMadeReport());
  ASSERT_FALSE(HasFatalFailure());
  EnclosureSheet sheet("Enclosure Information", nullptr, 0, app);
  const EnclosureReport expected(HandMadeReport());
  const std::vector<EnclosureRow> info = InformationRows(expected), details = DetailsRows(expected);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].cells, (std::vector<std::string>{"1 Critical", "SES", " 00 00 00 00 00 00 00 00", "KIVSYS",
                                                     "STATE BAY", "2.1", "6"}));
  QTreeWidget *list = sheet.InfoTab()->List();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  std::vector<std::string> shown = Texts(list, 0);
  shown.resize(info[0].cells.size());
  EXPECT_EQ(shown, info[0].cells);

  sheet.Tabs()->setCurrentIndex(1);
  list = sheet.DetailsTab()->List();
  ASSERT_EQ(details.size(), 2u) << "a row a fan";
  ASSERT_EQ(list->topLevelItemCount(), 2);
  for (int r = 0; r < 2; ++r) {
    shown = Texts(list, r);
    shown.resize(details[size_t(r)].cells.size());
    EXPECT_EQ(shown, details[size_t(r)].cells) << r;
  }
  EXPECT_EQ(details[1].cells[2], "1 Failed");
}

} // namespace
} // namespace hostwindows
