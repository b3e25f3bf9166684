// The bus scan over the simulated host: which devices become raw
// controllers, how paths and partners are recorded, and what is refused.
#include "tests/sim/sim_fixture.h"

#include "platform/bus_scan.h"
#include "platform/device_io.h"
#include "platform/raw_tables.h"

#include <cstring>

namespace {

using simtest::externalController;
using simtest::internalController;
using simtest::json;

class BusScan : public simtest::SimFixture {};

// Controllers a and b share a serial and give one record; c then takes number 1, without a gap.
// The scan's first argument selects what is looked for: these tests pass 1 for internal
// controllers, 2 for external ones, 8 for enclosures and 7 where both controller kinds are wanted.
TEST_F(BusScan, DuplicateSerialGivesOneInternalRecord) {
  load({{"controllers", json::array({internalController("a", "SAME0000SERIAL01"), internalController("b", "SAME0000SERIAL01"),
                                    internalController("c", "OTHER000SERIAL02")})}});
  EXPECT_EQ(psBusScan(7, 0), 0u);
  EXPECT_EQ(psGetNumRawControllers(), 2u);
  EXPECT_EQ(numTolvaControllers, 2u);
  EXPECT_STREQ(ctlrHandle[0].name, "/dev/rd/c0d0");
  EXPECT_EQ(ctlrHandle[0].transferPath, TRANSFERPATH_TOLVA);
  EXPECT_EQ(Controllers[0].slot, 255);
  // The 16 characters of the serial are split into two halves of eight, the first in node0 and the
  // second in node1.
  EXPECT_EQ(std::memcmp(Controllers[1].node0, "OTHER000", 8), 0);
  EXPECT_EQ(std::memcmp(Controllers[1].node1, "SERIAL02", 8), 0);
}

// Both sg nodes lead to the same controller. The first one found names the record, and the second
// adds neither a record nor a partner.
TEST_F(BusScan, TwoPathsToOneControllerGiveOneRecord) {
  load({{"controllers", json::array({externalController("x", {"sg0", "sg1"})})}});
  psBusScan(2, 0);
  ASSERT_EQ(psGetNumRawControllers(), 1u);
  EXPECT_EQ(numUlmarControllers, 1u);
  EXPECT_STREQ(ctlrHandle[0].name, "/dev/sg0");
  EXPECT_EQ(ctlrHandle[0].handle, -1);  // closed after the scan
  int hostNo = -1, partner = -1;
  uint8_t channel = 9, target = 9, lun = 9;
  ASSERT_EQ(psGetControllerLocation(0, &hostNo, &channel, &target, &lun, &partner), 0);
  EXPECT_EQ(hostNo, 1);
  // 255 stands for "no partner", as a partner is otherwise a raw controller number.
  EXPECT_EQ(partner, 255);
  EXPECT_EQ(Controllers[0].faultTolerance, 1);
}

// Node a is reached through sg0 and sg2, b through sg1. Both members belong to a pair with the
// same two node names, so the names alone cannot tell them apart, yet each must keep its own
// record, with the other's number as partner.
TEST_F(BusScan, PairMembersArePartnersAndASecondPathAddsNothing) {
  json a = externalController("a", {"sg0", "sg2"}), b = externalController("b", {"sg1"}, 1);
  for (json *c : {&a, &b}) c->erase("devices");
  a["pair"] = b["pair"] = "p";
  a["slot"] = 0;
  b["slot"] = 1;
  load({{"pairs", json::array({{{"id", "p"}, {"node_names", {"5000000000000010", "5000000000000011"}}}})},
        {"controllers", json::array({a, b})}});
  psBusScan(7, 0);
  ASSERT_EQ(psGetNumRawControllers(), 2u);
  EXPECT_STREQ(ctlrHandle[0].name, "/dev/sg0");
  EXPECT_STREQ(ctlrHandle[1].name, "/dev/sg1");
  EXPECT_EQ(Controllers[0].partner, 1);
  EXPECT_EQ(Controllers[1].partner, 0);
  EXPECT_EQ(Controllers[0].slot, 0);
  EXPECT_EQ(Controllers[1].slot, 1);
  // The target is the last argument given to externalController for b.
  EXPECT_EQ(Controllers[1].target, 1);
  EXPECT_EQ(Controllers[0].node0[7], 0x10);
  EXPECT_EQ(Controllers[0].node1[7], 0x11);
}

// Four candidates give two records: sg2 repeats the id of sg0 on another host, and the vendor of
// sg3 is not on the list. The first id byte, 0x01 or 0x11, tells which enclosure a record holds.
TEST_F(BusScan, JbodEnclosuresByDiagnosticPageAndByInquiry) {
  load({{"vendor_list", {"KIVSYS"}},
        {"controllers", json::array()},
        {"jbod_enclosures", json::array({{{"sg", "sg0"}, {"id", "0102030405060708"}},
                                         {{"sg", "sg1"}, {"mode", "inquiry"}, {"id", "1112131415161718"}},
                                         {{"sg", "sg2"}, {"id", "0102030405060708"}, {"host", 4}},
                                         {{"sg", "sg3"}, {"id", "2122232425262728"}, {"vendor", "OTHER"}}})}});
  psBusScan(8, 0);
  ASSERT_EQ(numJBODEnclosures, 2u);
  ASSERT_EQ(psGetNumRawControllers(), 2u);
  EXPECT_EQ(ctlrHandle[0].transferPath, TRANSFERPATH_ULMAR_FIBRE_ENCLOSURE);
  EXPECT_EQ(Controllers[0].node0[0], 0x01);
  EXPECT_EQ(Controllers[1].node0[0], 0x11);
}

// One external controller changed one way; none of them is a controller.
TEST_F(BusScan, CandidatesThatAreNotControllersAreRefused) {
  // Each row spoils one property of a controller that is otherwise accepted, so a refusal can be
  // traced to that property. A null vendorList means the scenario has no list at all, which is a
  // different case from a list without a match.
  struct Case {
    const char *what;
    json change;
    json vendorList;
  };
  const Case cases[] = {
      {"peripheral type", {{"inquiry", {{"0", 3}}}}, json()},
      {"company id, no vendor list", {{"company_id", 0x123456}}, json()},
      {"company id, no match", {{"company_id", 0x123456}}, {"OTHER", "KIVSY1"}},
      {"bus width", {{"info", {{"6", 32}}}}, json()},
      {"bus type", {{"info", {{"0x01", 4}}}}, json()},
      {"type code", {{"info", {{"2", 0}}}}, json()},
  };
  for (const auto &c : cases) {
    json controller = externalController("x", {"sg0"});
    // update() replaces whole top-level keys, so a row's "info" or "inquiry" object takes the
    // place of one already there instead of being merged into it.
    controller.update(c.change);
    json scenario = {{"controllers", json::array({controller})}};
    if (!c.vendorList.is_null()) scenario["vendor_list"] = c.vendorList;
    load(scenario);
    psBusScan(2, 0);
    EXPECT_EQ(psGetNumRawControllers(), 0u) << c.what;
  }
  // Internal controllers are checked for bus width too, so one with an unfit width must be refused
  // on this path as well.
  json internal = internalController("i", "SERIAL");
  internal["info"] = {{"6", 7}};
  load({{"controllers", json::array({internal})}});
  psBusScan(1, 0);
  EXPECT_EQ(psGetNumRawControllers(), 0u) << "internal bus width";
}

// A company id that would be refused by itself is let in by the vendor list. A list entry has to
// match just the start of the vendor text, so an empty entry matches anything; NOMATCH before it
// shows that the search goes on after a miss.
TEST_F(BusScan, VendorListAcceptsWithoutRegardToCaseAndAnEmptyLineAcceptsAll) {
  json zero = externalController("x", {"sg0"});
  zero["company_id"] = 0;
  zero["vendor"] = "KivSys";
  load({{"vendor_list", {"kivsys"}}, {"controllers", json::array({zero})}});
  psBusScan(2, 0);
  EXPECT_EQ(psGetNumRawControllers(), 1u);

  json other = externalController("y", {"sg0"});
  other["company_id"] = 0x654321;
  other["vendor"] = "ANYONE";
  load({{"vendor_list", {"NOMATCH", ""}}, {"controllers", json::array({other})}});
  psBusScan(2, 0);
  // The count is 1 again, not 2: the controller of the first scenario has not stayed in the table.
  EXPECT_EQ(psGetNumRawControllers(), 1u);
}

// Of 130 controllers the first 127 are kept, numbered 0 to 126. The surplus must be dropped
// without a write to record 127.
TEST_F(BusScan, StopsAt127RawControllers) {
  json controllers = json::array();
  for (int i = 0; i < 130; ++i) {
    json c = externalController("c" + std::to_string(i), {("sg" + std::to_string(i)).c_str()});
    c.erase("devices");
    controllers.push_back(c);
  }
  load({{"controllers", controllers}});
  psBusScan(2, 0);
  EXPECT_EQ(psGetNumRawControllers(), 127u);
  EXPECT_EQ(ctlrHandle[127].name[0], 0);  // the record after the last stays cleared
  EXPECT_STREQ(ctlrHandle[126].name, "/dev/sg126");
}

// A second argument of 1 asks for a rescan, in which a controller keeps the number it had. If a
// device has gone, its record stays and loses kRawFound; closing the gap would change the numbers
// callers already hold.
TEST_F(BusScan, RescanKeepsNumbersAlsoWhenTheKernelDeviceIsGone) {
  json scenario = {{"controllers", json::array({internalController("i", "SERIAL0000000001"), externalController("x", {"sg0"}),
                                                externalController("y", {"sg1"}, 3)})}};
  load(scenario);
  psBusScan(7, 0);
  ASSERT_EQ(psGetNumRawControllers(), 3u);
  EXPECT_EQ(psBusScan(7, 1), 0u);
  EXPECT_EQ(psGetNumRawControllers(), 3u);
  EXPECT_STREQ(ctlrHandle[1].name, "/dev/sg0");
  EXPECT_STREQ(ctlrHandle[2].name, "/dev/sg1");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ctlrHandle[i].status & kRawFound) << i;

  // The same external controllers, and no kernel device any more.
  scenario["controllers"].erase(0);
  auto loaded = sim::parseScenario(scenario.dump(), "test");
  auto second = std::make_unique<sim::SimHost>(std::move(loaded.host));
  // The new host is put in beneath the tables of the first scan, so the rescan meets the old
  // records.
  host::setHostDevices(second.get());
  EXPECT_EQ(psBusScan(7, 1), 0u);
  EXPECT_EQ(psGetNumRawControllers(), 3u);
  EXPECT_EQ(numTolvaControllers, 1u);
  EXPECT_EQ(numUlmarControllers, 2u);
  EXPECT_FALSE(ctlrHandle[0].status & kRawFound);
  EXPECT_TRUE(ctlrHandle[2].status & kRawFound);
  EXPECT_EQ(Controllers[2].target, 3);
  // The host layer holds a plain pointer, so the fixture's host must be back before second is
  // destroyed at the end of the test.
  host::setHostDevices(sim.get());
}

TEST_F(BusScan, WayvaneEventsAreNotSupported) { EXPECT_EQ(psGetWayvaneEvent(), 0xFF00002Au); }

} // namespace
