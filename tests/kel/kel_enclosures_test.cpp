// Enclosure services over the simulated controller: the environment status
// buffer, enumerations and indexed reads, temperature offsets, thresholds
// and alarms written back, and malformed status pages.
#include "tests/kel/kel_fixture.h"

#include "kel/kel_config.h"
#include "protocol/bytes.h"

namespace {

using namespace keltest;

constexpr uint8_t kSetEnvParms = 217, kLocate = 148;

class Enclosures : public KelTest {
protected:
  // Enclosure 1 (wide offset) with one fan, enclosure 2 with two fans and
  // a probe, on an internal or an external controller.
  void startWith(bool external, json second = {}) {
    json e1 = {{"channel", 0}, {"target", 15}, {"fans", 1}, {"supplies", 1}, {"sensors", 1}, {"type_bit", true},
               {"temperature", 45}, {"speakers", 1}};
    json e2 = {{"channel", 1}, {"target", 15}, {"fans", 2}, {"supplies", 0}, {"sensors", 1}, {"temperature", 45}};
    if (!second.is_null()) e2.update(second);
    json c = {{"id", "c"}, {"type", 20}, {"channels", 2}, {"devices", {{{"channel", 0}, {"target", 0}}, {{"channel", 1}, {"target", 0}}}},
              {"enclosures", {e1, e2}}};
    if (external) {
      c["interface"] = "external";
      c["type"] = 100;
      c["paths"] = {{{"sg", "sg0"}, {"host", 1}}};
    } else {
      c["interface"] = "internal";
    }
    start({{"controllers", {c}}});
  }
  void setStatus(std::vector<uint8_t> bytes) {
    bytes.resize(KEL_ENV_BUFFER_SIZE);
    unitOf("c").stores["env_status"] = bytes;
  }
};

TEST_F(Enclosures, CountsEnumerationsAndIndexedReads) {
  startWith(false);
  std::array<uint8_t, 7> counts{};
  EXPECT_EQ(kelGetNumEnclosureElements(0, counts), KEL_ERR_UNINITIALIZED_BUFFER);
  ASSERT_EQ(kelRefreshEnvStatus(0), 0u);
  ASSERT_EQ(kelGetNumEnclosureElements(0, counts), 0u);
  // Enclosures, fans, supplies, UPS units, errors, probes, alarms.
  EXPECT_EQ(counts, (std::array<uint8_t, 7>{2, 3, 1, 0, 0, 2, 1}));

  std::array<uint8_t, 4> fan{};
  uint8_t first = 1;
  ASSERT_EQ(kelEnumerateFans(0, 2, fan, first), 0u);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(fan[0], 1);  // the records belong to enclosures 1, 2, 2
  EXPECT_EQ(fan[1], 2);
  ASSERT_EQ(kelEnumerateFans(0, 2, fan, first), 0u);
  EXPECT_EQ(fan[0], 2);
  EXPECT_EQ(kelEnumerateFans(0, 2, fan, first), KEL_ERR_DEVICE_NOT_FOUND);

  std::array<uint8_t, 40> enclosure{};
  first = 1;
  ASSERT_EQ(kelEnumerateEnclosures(0, enclosure, first), 0u);
  EXPECT_EQ(enclosure[1], 1);
  EXPECT_EQ(enclosure[3], 0x11);  // flags: well, wide offset
  ASSERT_EQ(kelEnumerateEnclosures(0, enclosure, first), 0u);
  EXPECT_EQ(enclosure[1], 2);
  EXPECT_EQ(kelEnumerateEnclosures(0, enclosure, first), KEL_ERR_DEVICE_NOT_FOUND);

  std::array<uint8_t, 3> supply{};
  ASSERT_EQ(kelGetPowerSupplyData(0, 0, supply), 0u);
  EXPECT_EQ(supply, (std::array<uint8_t, 3>{0, 1, 1}));
  EXPECT_EQ(kelGetPowerSupplyData(0, 1, supply), KEL_ERR_INDEX_OUT_OF_BOUNDS);
  std::array<uint8_t, 3> ups{};
  EXPECT_EQ(kelGetUPSData(0, 0, ups), KEL_ERR_INDEX_OUT_OF_BOUNDS);
  ASSERT_EQ(kelFreeEnvStatus(0), 0u);
  EXPECT_EQ(kelFreeEnvStatus(0), KEL_ERR_UNINITIALIZED_BUFFER);
  EXPECT_EQ(kelGetPowerSupplyData(0, 0, supply), KEL_ERR_UNINITIALIZED_BUFFER);
  first = 1;
  EXPECT_EQ(kelEnumerateFans(0, 2, fan, first), KEL_ERR_UNINITIALIZED_BUFFER);
}

TEST_F(Enclosures, TemperaturesTakeTheOffsetOfTheirEnclosure) {
  for (bool external : {false, true}) {
    SCOPED_TRACE(external ? "external" : "internal");
    startWith(external);
    // Enclosure 2's thresholds as stored: bytes 3, 4, 5, 6.
    unitOf("c").stores["enclosure_2_thresholds"] = {60, 70, 0xFF, 80};
    ASSERT_EQ(kelRefreshEnvStatus(0), 0u);
    KelTempProbe wide, narrow;
    ASSERT_EQ(kelGetTempProbeData(0, 0, wide), 0u);
    ASSERT_EQ(kelGetTempProbeData(0, 1, narrow), 0u);
    EXPECT_EQ(wide.temperature, 25);    // 45 - 20
    EXPECT_EQ(narrow.temperature, 35);  // 45 - 10
    EXPECT_EQ(narrow.thresholds[0], 0xFF);  // unchanged on any path
    EXPECT_EQ(narrow.thresholds[1], external ? 70 : 80);
    EXPECT_EQ(narrow.thresholds[2], 50);
    EXPECT_EQ(narrow.thresholds[3], 60);
    KelTempProbe probe;
    uint8_t first = 1;
    ASSERT_EQ(kelEnumerateTempProbes(0, 2, probe, first), 0u);
    EXPECT_EQ(probe.index, 1);
    EXPECT_EQ(probe.temperature, 35);
    kelTerminate();
  }
}

TEST_F(Enclosures, ThresholdsAndAlarmsAreWrittenAsParameterPages) {
  startWith(false);
  ASSERT_EQ(kelSetTemperatureThresholds(0, 2, 50, 55, 40, 45), 0u);
  // Stored as bytes 3..6 of the probe's record in the order sent: o + t3, o + t4, o + t2, o + t1.
  EXPECT_EQ(unitOf("c").stores["enclosure_2_thresholds"], (std::vector<uint8_t>{50, 55, 65, 60}));
  size_t from = journalSize();
  EXPECT_EQ(kelSetTemperatureThresholds(0, 2, 250, 55, 40, 45), KEL_ERR_INVALID_PARAMETER);
  EXPECT_EQ(countSent(kSetEnvParms, from), 0u);
  ASSERT_EQ(kelSetAlarm(0, 1, 1), 0u);
  ASSERT_EQ(kelRefreshEnvStatus(0), 0u);
  std::array<uint8_t, 3> alarm{};
  ASSERT_EQ(kelGetAlarmData(0, 0, alarm), 0u);
  EXPECT_EQ(alarm[1] & 0x10, 0) << "bit 4 sent enables the alarm; the status's bit 4 says disabled";
  // Enclosure 2 has no alarms: a page of no records is still sent.
  from = journalSize();
  ASSERT_EQ(kelSetAlarm(0, 2, 0), 0u);
  EXPECT_EQ(countSent(kSetEnvParms, from), 1u);
  // Enclosure 2 houses the disk at (1, 0); no disk reports enclosure 5.
  from = journalSize();
  ASSERT_EQ(kelLocateEnclosure(0, 2), 0u);
  EXPECT_EQ(kelLocateEnclosure(0, 5), KEL_ERR_DEVICE_NOT_FOUND);
  EXPECT_EQ(countSent(kLocate, from), 1u);
}

TEST_F(Enclosures, OnePageOfNoRecordsIsNoSesDevice) {
  startWith(false);
  setStatus({1, 0, 0, 0, 0, 0, 12, 0, 6, 0, 1, 0});
  EXPECT_EQ(kelRefreshEnvStatus(0), 0x98167u);
  std::array<uint8_t, 7> counts{};
  EXPECT_EQ(kelGetNumEnclosureElements(0, counts), KEL_ERR_UNINITIALIZED_BUFFER);
}

// Malformed status pages read cleanly: a page past the buffer ends the
// walk, a count is cut to what its page's length holds.
TEST_F(Enclosures, MalformedPagesReadCleanly) {
  startWith(false);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 7> counts;
  };
  auto page = [](uint8_t code, uint16_t length, uint8_t count) {
    return std::vector<uint8_t>{code, uint8_t(length >> 8), uint8_t(length), count};
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b{2, 0, 0, 0, 0, 0, 0, 0};
    auto p1 = page(1, 1 + 8, 200);  // 200 fans in room for 2
    b.insert(b.end(), p1.begin(), p1.end());
    b.resize(b.size() + 8, 1);
    auto p2 = page(3, 4090, 9);  // runs past the 4096 bytes
    b.insert(b.end(), p2.begin(), p2.end());
    cases.push_back({"count cut and a page past the end", b, {0, 2, 0, 0, 0, 0, 0}});
  }
  {
    std::vector<uint8_t> b{255, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 1000; ++k) {
      auto p = page(7, 1, 5);  // five errors in a page holding none
      b.insert(b.end(), p.begin(), p.end());
    }
    cases.push_back({"many empty pages", b, {0, 0, 0, 0, 0, 0, 0}});
  }
  {
    std::vector<uint8_t> b{1, 0, 0, 0, 0, 0, 0, 0};
    auto p = page(9, 2, 1);  // an unknown code
    b.insert(b.end(), p.begin(), p.end());
    cases.push_back({"unknown page", b, {0, 0, 0, 0, 0, 0, 0}});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    setStatus(c.bytes);
    ASSERT_EQ(kelRefreshEnvStatus(0), 0u);
    std::array<uint8_t, 7> counts{};
    ASSERT_EQ(kelGetNumEnclosureElements(0, counts), 0u);
    EXPECT_EQ(counts, c.counts);
    std::array<uint8_t, 4> fan{};
    for (uint32_t i = 0; i < 3; ++i) kelGetFanData(0, i, fan);
    std::array<uint8_t, 7> error{};
    uint8_t first = 1;
    while (kelEnumerateEnvErrors(0, 0, error, first) == 0) {
    }
  }
}

} // namespace
