/*
 * Runs the library against a simulated host and reads back what that host received. start() parses
 * a scenario, installs the resulting SimHost behind the host devices and initializes the library;
 * control() then sends JSON requests to the same host, and sent() turns its journal into command
 * blocks. The device pointer, raw tables and device handle are globals that outlive a test, so
 * load() and TearDown() both reset them.
 */
#include "tests/kel/kel_fixture.h"

#include "platform/host_devices.h"
#include "platform/ncmd_cdb.h"
#include "platform/raw_tables.h"
#include "platform/trace.h"
#include "sim/control.h"
#include "sim/scenario.h"

#include <fstream>
#include <sstream>
#include "tests/support/process.h"

namespace keltest {

namespace {

json readJson(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  return json::parse(in);
}

std::vector<uint8_t> unhex(const std::string &text) {
  std::vector<uint8_t> bytes;
  std::istringstream in(text);
  std::string b;
  while (in >> b) bytes.push_back(uint8_t(std::stoul(b, nullptr, 16)));
  return bytes;
}

} // namespace

json fixture(const std::string &name) { return readJson(kivtest::source_dir() + "/tests/kel/fixtures" + "/" + name + ".json"); }

json shippedScenario(const std::string &name) {
  return readJson(kivtest::source_dir() + "/etc/scenarios/" + name + ".json");
}

void KelTest::SetUp() {
  dir = std::make_unique<kivtest::TempDir>("kiv-kel-");
  redirectFileP = nullptr;
  KelTraceClassesDefault();
  ASSERT_EQ(KelTraceRedirectFile(dir->file("kel.trace").c_str()), 0u);
}

void KelTest::TearDown() {
  // Comes first, while the simulated host is still installed; the sim member itself is destroyed
  // after TearDown.
  kelTerminate();
  host::setHostDevices(nullptr);
  psResetRawTables();
  kernelDeviceHandle = -1;
  redirectFullFileName[0] = 0;
}

void KelTest::load(json scenario) {
  scenario["time_scale"] = 0;
  auto loaded = sim::parseScenario(scenario.dump(), "test");
  // The seam holds a raw pointer, so it is cleared before the assignment below destroys the former
  // host.
  host::setHostDevices(nullptr);
  sim = std::make_unique<sim::SimHost>(std::move(loaded.host));
  host::setHostDevices(sim.get());
  psResetRawTables();
  kernelDeviceHandle = -1;
}

void KelTest::start(json scenario) {
  load(std::move(scenario));
  ASSERT_EQ(kelInitialize(KEL_DEVICES_INTERNAL | KEL_DEVICES_EXTERNAL | KEL_DEVICES_JBOD), 0u);
}

// A reply without "ok" counts as a refusal; it fails the test but is still returned.
json KelTest::control(const json &request) {
  json reply = json::parse(sim::controlReply(*sim, request.dump()));
  EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
  return reply;
}

uint64_t KelTest::simNowMs() { return sim->monotonicMs(); }

std::string KelTest::trace() { return kivtest::read_file(dir->file("kel.trace")); }

sim::Unit &KelTest::unitOf(const std::string &controllerId) { return *model().controller(controllerId)->unit; }

// The argument from counts journal entries, including those skipped below, so the result may be
// shorter than the journal's growth.
std::vector<Sent> KelTest::sent(size_t from) {
  // Marks count from the oldest entry, so this limit must exceed the journal's length and match
  // the one in journalSize().
  json all = control({{"cmd", "journal"}, {"last", 100000}})["entries"];
  std::vector<Sent> out;
  for (size_t i = from; i < all.size(); ++i) {
    Sent s;
    s.where = all[i]["where"];
    s.status = uint32_t(std::stoul(all[i]["status"].get<std::string>(), nullptr, 16));
    std::vector<uint8_t> bytes = unhex(all[i]["bytes"]);
    if (all[i]["kind"] == "mailbox") {
      std::copy_n(bytes.begin(), std::min(bytes.size(), s.block.size()), s.block.begin());
    } else if (bytes.size() == 10 && bytes[0] == host::kNcmdCdbOpcode) {
      // Unpacks into the mailbox layout, so tests find the sub-code at byte 21 either way.
      host::decodeNcmdCdb(std::span<const uint8_t, 10>(bytes.data(), 10), s.block);
    } else {
      continue;  // inquiries and other SCSI commands of the bus scan
    }
    out.push_back(s);
  }
  return out;
}

size_t KelTest::journalSize() { return control({{"cmd", "journal"}, {"last", 100000}})["entries"].size(); }

size_t KelTest::countSent(uint8_t subCode, size_t from) {
  size_t n = 0;
  for (const Sent &s : sent(from)) n += s.subCode() == subCode;
  return n;
}

} // namespace keltest
